// Runs one edit operation of the library on a VOC file, for the black-box tests to compare
// with what the programs' menu commands leave.
//
//   voiceop IN.voc OUT.voc a|c|d|e|f|h
//   voiceop IN.voc OUT.voc b A B      (volume A/B)
//   voiceop IN.voc OUT.voc g RATIO DELAY
//   voiceop IN.voc OUT.voc j LOW HIGH
//   voiceop IN.voc OUT.voc rate HZ    (save at another rate)

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "voicelib/editops.h"
#include "voicelib/sample_rate.h"
#include "voicelib/vocfile.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: voiceop IN.voc OUT.voc OP [ARGS]\n");
        return 2;
    }
    std::vector<std::int8_t> buffer(40000);
    std::uint16_t count = 0;
    if (load_voc(argv[1], buffer.data(), &count) == 0) {
        std::fprintf(stderr, "voiceop: cannot load %s\n", argv[1]);
        return 1;
    }
    const std::string op = argv[3];
    auto arg = [&](int n) { return argc > 3 + n ? std::atoi(argv[3 + n]) : 0; };
    std::int8_t* s = buffer.data();
    if (op == "a")
        high_pass_filter(s, count);
    else if (op == "b")
        volume_extension(s, count, static_cast<std::int16_t>(arg(1)),
                         static_cast<std::int16_t>(arg(2)));
    else if (op == "c")
        binary_operation(s, count);
    else if (op == "d")
        contrast_enhancement(s, count);
    else if (op == "e")
        delete_small_energy(s, count);
    else if (op == "f")
        reverse_voice(s, count);
    else if (op == "g")
        echo_voice(s, count, static_cast<std::int16_t>(arg(1)), static_cast<std::uint16_t>(arg(2)));
    else if (op == "h")
        fade_voice(s, count);
    else if (op == "j")
        count = cut_voice(s, count, static_cast<std::uint16_t>(arg(1)),
                          static_cast<std::uint16_t>(arg(2)));
    else if (op == "rate")
        sample_rate = static_cast<std::uint16_t>(arg(1));
    else {
        std::fprintf(stderr, "voiceop: unknown operation %s\n", op.c_str());
        return 2;
    }
    save_voc(argv[2], s, count);
    return 0;
}
