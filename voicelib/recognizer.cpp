// The program's recogniser over voicelib::features and voicelib::decide: see recognizer.h.
#include "voicelib/recognizer.h"

#include <cstring>

float (*reference)[frame_count][feature_order] = nullptr;
std::uint8_t in_use[template_slots] = {};
float feature[frame_count][feature_order] = {};

void signal_feature(const std::int8_t* s, std::uint16_t length,
                    float (*frame_feature)[feature_order]) {
    const voicelib::FeatureMatrix m = voicelib::features({s, length});
    // The size comes from m.row because frame_feature is a pointer, whose sizeof would not be the
    // matrix size.
    std::memcpy(frame_feature, m.row, sizeof m.row);
}

std::int16_t recognize() {
    return voicelib::decide(feature, reference, in_use).slot;
}

void calfeature(std::uint16_t voclh, std::int16_t i, const std::int8_t* vocbuffer) {
    // Writes straight into the store, so reference must be assigned first; feature keeps the last
    // test utterance.
    signal_feature(vocbuffer, voclh, reference[i]);
    in_use[i] = 1;
}

std::int16_t calfeature1(std::uint16_t voclh, std::int16_t, const std::int8_t* vocbuffer) {
    signal_feature(vocbuffer, voclh, feature);
    return recognize();
}

void ini() {
    for (auto& flag : in_use) {
        // Only the flags are cleared; the old coefficients stay in the store but count as
        // untrained.
        flag = 0;
    }
}

void use_templates(const TEMPLATE_SET& set) {
    for (int k = 0; k < template_slots; ++k) {
        in_use[k] = set.in_use[k] != 0 ? 1 : 0;
        // An untrained slot keeps its old matrix, which the flag of 0 puts out of use.
        if (in_use[k] != 0) std::memcpy(reference[k], set.reference[k], sizeof reference[k]);
    }
}

TEMPLATE_SET templates_in_use() {
    TEMPLATE_SET set;
    for (int k = 0; k < template_slots; ++k) {
        // Skipping here means that reference is not read at all when no template is trained.
        if (in_use[k] == 0) continue;
        std::memcpy(set.reference[k], reference[k], sizeof set.reference[k]);
        set.in_use[k] = 1;
    }
    return set;
}
