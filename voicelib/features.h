// Speech features and template matching.
//
// One frame of 300 samples becomes 10 LPC-cepstrum coefficients: pre-emphasis (0.95) and the
// analysis window (filtering), autocorrelation at lags 0 to 10, the Levinson-Durbin recursion of
// order 10 (lpc) and the predictor-to-cepstrum recursion (cepstrum); get_feature runs the four.
// An utterance becomes a feature matrix of 15 such frames spread evenly over it
// (voicelib::features). Up to ten matrices are kept as templates 0 to 9 (TEMPLATE_SET);
// voicelib::decide picks the trained template at the smallest squared Euclidean distance
// (distortion) below distance_bound, the lowest number winning ties, or 10 when none is chosen.
//
// Everything here is a value or a pure function. The program's own store, the matrix of its
// last utterance and the routines that work on them (recognize, signal_feature, calfeature1)
// are in recognizer.h.
//
// Precision: every stored value and every running sum is a 32-bit float, rounded after each
// addition, in the order given at each routine; the products and quotients within one term are
// formed in double (64-bit IEEE, not an extended format) before they are added.
#pragma once

#include <cstdint>
#include <span>

// The sizes of a feature matrix, frame_count rows of feature_order coefficients, and of the
// template store.
inline constexpr int frame_count = 15;
inline constexpr int feature_order = 10;
inline constexpr int template_slots = 10;

// What a decision answers when no template is trained or none is near enough.
inline constexpr std::int16_t no_template = 10;

// The fewest samples the programs analyse as an utterance: a shorter recording is too short
// ("Your voice is too short.").
inline constexpr std::uint16_t shortest_utterance = 800;

// The shortest sound that has a feature print of its own: its frame step (length - 300) / 14 is
// at least 1. A shorter one is analysed as if silence padded it to this length.
inline constexpr std::uint16_t shortest_feature_print = 314;

// The analysis window (300 floats, a constant table; see window_table.cpp).
extern const float window[300];

// The ten trained templates of a recogniser, and which of them are trained.
struct TEMPLATE_SET {
    float reference[template_slots][frame_count][feature_order] = {};  // each slot's matrix
    std::uint8_t in_use[template_slots] = {};  // non-zero for a trained slot
};

// sw[0..299] from sound[starting_point .. starting_point + 299]:
//   sw[0] = w[0] x[0];  sw[j] = w[j] (x[j] - 0.95 x[j-1]) for j = 1 to 299.
// The first sample of the frame is not pre-emphasised; the sample before the frame is not read.
void filtering(const std::int8_t* sound, std::uint16_t starting_point, float* sw);

// r[i] = sum over k = 0 to 299 - i of sw[k] sw[k + i], for lags i = 0 to 10.
void autocorrelation(const float* sw, float* r);

// Levinson-Durbin, order 10, from r[0..10]; writes lpc_coeff[1..10] (entry 0 is not touched).
// The predictor is x[t] ~ a1 x[t-1] + ... + a10 x[t-10]. Works in the caller's 11 x 11 matrix
// a: a[j][i] is coefficient j of the predictor of order i (rows and columns 1 to 10 used).
void lpc(const float* r, float* lpc_coeff, float (*a)[11]);

// c_n = a_n + sum over k = 1 to n - 1 of (c_k k a_(n-k)) / n, n = 1 to 10, from the predictor
// coefficients lpc_coeff[1..10]; writes c1 to c10 into ceps[0..9].
void cepstrum(const float* lpc_coeff, float* ceps);

// The 10 cepstral coefficients of the frame s[starting_point .. starting_point + 299].
// Reads exactly those 300 samples; lpc works in a.
void get_feature(const std::int8_t* s, std::uint16_t starting_point, float* frame_vector,
                 float (*a)[11]);

// Squared Euclidean distance of two feature matrices: the float sum of (f1 - f2)^2 over rows 0
// to 14 and, within a row, columns 0 to 9.
float distortion(const float (*f1)[feature_order], const float (*f2)[feature_order]);

namespace voicelib {

// A distance must be below this for its template to be chosen.
inline constexpr float distance_bound = 100000.0f;

// The feature matrix of an utterance: frame_count rows of feature_order coefficients.
struct FeatureMatrix {
    float row[frame_count][feature_order] = {};
};

// The feature matrix of the utterance samples[0 .. length - 1], of at most 65535 samples (a
// longer span is analysed as its first 65535). Frame f starts at f * shift with
// shift = (length - 300) / 14 (16-bit unsigned, rounded down), f = 0 to 14. Never reads past the
// span: a shorter sound than shortest_feature_print is analysed as if silence padded it to that.
// Its work matrix is on its own stack, so any number of threads may call it at once.
FeatureMatrix features(std::span<const std::int8_t> samples);

// What the recogniser decides of a matrix against a template set.
struct Decision {
    // The trained template nearest to the matrix, 0 to 9, or no_template when none is trained
    // or none is nearer than distance_bound; ties go to the lowest number.
    std::int16_t slot = no_template;
    float distance[template_slots] = {};  // to each template, NaN where it is not trained
    int nearest = -1;                     // the nearest trained template, bound or not (-1: none)
    int runner_up = -1;                   // the next nearest (-1: fewer than two trained)
    // The runner-up's distance less the nearest's, in double (NaN without a runner-up).
    double margin() const;
};

Decision decide(const FeatureMatrix& matrix, const TEMPLATE_SET& set);

// The same over a store of template_slots matrices and their flags (non-zero: trained), for a
// caller that keeps its own; the matrix of an untrained slot is not read.
Decision decide(const float (*matrix)[feature_order],
                const float (*templates)[frame_count][feature_order], const std::uint8_t* trained);

// The same from the distances already measured, for a caller that keeps them: distance[k] is
// read only where trained[k].
Decision decide(std::span<const float, template_slots> distance,
                std::span<const bool, template_slots> trained);

}  // namespace voicelib
