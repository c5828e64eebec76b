// Prints the feature matrix of a VOC file, one frame a line, each value exactly (%a), for the
// Python module's tests to compare bit for bit.
#include <cstdio>
#include <vector>

#include "voicelib/features.h"
#include "voicelib/program_sound.h"
#include "voicelib/recognizer.h"
#include "voicelib/vocfile.h"

int main(int argc, char** argv) {
    std::vector<std::int8_t> sound(40000);
    std::uint16_t length = 0;
    if (argc != 2 || load_voc(argv[1], sound.data(), &length) == 0) return 1;
    float matrix[15][10];
    signal_feature(sound.data(), length, matrix);
    for (const auto& frame : matrix) {
        for (float v : frame) std::printf(" %a", static_cast<double>(v));
        std::printf("\n");
    }
}
