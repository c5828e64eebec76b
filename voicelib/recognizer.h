// The recogniser as tamrin and brisel keep it: one template store, the matrix of the last
// analysed utterance, and the routines that read and write them. Each is a few lines over the
// values and pure functions of features.h (voicelib::features, voicelib::decide), which every
// other caller uses instead.
#pragma once

#include <cstdint>

#include "voicelib/features.h"

// Template store: ten feature matrices of 15 frames x 10 coefficients (6000 bytes). The program
// allocates the block with farmalloc at start-up and assigns it here; it is held to the end.
extern float (*reference)[frame_count][feature_order];

// in_use[k] is non-zero when template k holds a trained matrix. Cleared by ini().
extern std::uint8_t in_use[template_slots];

// The matrix of the last analysed test utterance; recognize() compares it with the templates.
extern float feature[frame_count][feature_order];

// voicelib::features of s[0 .. length - 1], into frame_feature.
void signal_feature(const std::int8_t* s, std::uint16_t length,
                    float (*frame_feature)[feature_order]);

// The slot voicelib::decide chooses for `feature` among the trained templates of the store:
// 0 to 9, or 10 when no template is trained or none is nearer than distance_bound. The store is
// not read when no template is trained.
std::int16_t recognize();

// Trains template i (0 to 9) from vocbuffer[0 .. voclh - 1].
void calfeature(std::uint16_t voclh, std::int16_t i, const std::int8_t* vocbuffer);

// Analyses vocbuffer[0 .. voclh - 1] into `feature` and returns recognize(); unused is not read.
std::int16_t calfeature1(std::uint16_t voclh, std::int16_t unused, const std::int8_t* vocbuffer);

// Marks every template as untrained (the programs call it at start-up).
void ini();

// The template store and a templates file's set (templates_file.h), each way. use_templates
// makes the trained slots of set the templates, and only those: a slot set does not have is
// marked untrained. The store (reference) must be there. templates_in_use is the trained
// templates as a set.
void use_templates(const TEMPLATE_SET& set);
TEMPLATE_SET templates_in_use();
