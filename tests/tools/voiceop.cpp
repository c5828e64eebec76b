// Runs one edit command of the programs' menus on a VOC file, by the operation of the table
// that their menus run, for the black-box tests to compare with what the programs leave.
//
//   voiceop IN.voc OUT.voc KEY [N1 N2]  an edit key but i, with the numbers its dialogue asks
//                                       in the order it asks them:
//                                       b A B (volume A/B), g RATIO DELAY, j LOW HIGH
//   voiceop IN.voc OUT.voc rate HZ      (save at another rate)

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "voicelib/edit_commands.h"
#include "voicelib/sample_rate.h"
#include "voicelib/vocfile.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: voiceop IN.voc OUT.voc KEY|rate [NUMBERS]\n");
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
    const EDIT_COMMAND* command = op.size() == 1 ? find_edit_command(op[0]) : nullptr;
    if (command != nullptr && command->operation != nullptr) {
        std::int16_t ii = 0, jj = 0;
        place_answers(*command, static_cast<std::int16_t>(arg(1)),
                      static_cast<std::int16_t>(arg(2)), ii, jj);
        count = command->operation(buffer.data(), count, ii, jj);
    } else if (op == "rate") {
        sample_rate = static_cast<std::uint16_t>(arg(1));
    } else {
        std::fprintf(stderr, "voiceop: unknown operation %s\n", op.c_str());
        return 2;
    }
    save_voc(argv[2], buffer.data(), count);
    return 0;
}
