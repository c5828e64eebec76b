// The feature matrix of a VOC file, printed as tamrin's key 8 prints it: a program outside the
// tree, built with pkg-config against an installed voicelib.
#include <voicelib/features.h>
#include <voicelib/vocfile.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const voicelib::VocSound sound = voicelib::read_voc(argv[1]);
    if (sound.samples.empty()) return 1;
    const voicelib::FeatureMatrix matrix = voicelib::features(sound.samples);
    for (int f = 0; f < 15; ++f) {
        std::printf("FRAME %2d FEA=", f);
        for (int j = 0; j < 10; ++j) std::printf("%2.2f ", static_cast<double>(matrix.row[f][j]));
        std::printf("\n");
    }
}
