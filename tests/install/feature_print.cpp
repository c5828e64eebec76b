// The feature matrix of a VOC file, printed as tamrin's key 8 prints it: a program outside the
// tree, built with pkg-config against an installed voicelib.
#include <voicelib/features.h>
#include <voicelib/vocfile.h>

#include <cstdio>

int main(int argc, char** argv) {
    static std::int8_t sound[40000];
    std::uint16_t length = 0;
    if (argc != 2 || load_voc(argv[1], sound, &length) == 0) return 1;
    float matrix[15][10];
    signal_feature(sound, length, matrix);
    for (int f = 0; f < 15; ++f) {
        std::printf("FRAME %2d FEA=", f);
        for (int j = 0; j < 10; ++j) std::printf("%2.2f ", static_cast<double>(matrix[f][j]));
        std::printf("\n");
    }
}
