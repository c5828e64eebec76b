// Speech features and template matching.
//
// One frame of 300 samples becomes 10 LPC-cepstrum coefficients: pre-emphasis (0.95) and the
// analysis window (filtering), autocorrelation at lags 0 to 10, the Levinson-Durbin recursion of
// order 10 (lpc) and the predictor-to-cepstrum recursion (cepstrum); get_feature runs the four.
// An utterance becomes a feature matrix of 15 such frames spread evenly over it
// (signal_feature). Up to ten matrices are kept as templates 0 to 9; recognize picks the trained
// template at the smallest squared Euclidean distance (distortion) below 100000.0, the lowest
// number winning ties, or 10 when none is chosen.
//
// Precision: every stored value and every running sum is a 32-bit float, rounded after each
// addition, in the order given at each routine; the products and quotients within one term are
// formed in double (64-bit IEEE, not an extended format) before they are added.
#pragma once

#include <cstdint>

struct TEMPLATE_SET;

// The sizes of a feature matrix, frame_count rows of feature_order coefficients, and of the
// template store.
inline constexpr int frame_count = 15;
inline constexpr int feature_order = 10;
inline constexpr int template_slots = 10;

// What recognize() answers when no template is trained or none is near enough.
inline constexpr std::int16_t no_template = 10;

// The fewest samples the programs analyse as an utterance: a shorter recording is too short
// ("Your voice is too short.").
inline constexpr std::uint16_t shortest_utterance = 800;

// The analysis window (300 floats, a constant table; see window_table.cpp).
extern const float window[300];

// Template store: ten feature matrices of 15 frames x 10 coefficients (6000 bytes). The program
// allocates the block with farmalloc at start-up and assigns it here; it is held to the end.
extern float (*reference)[frame_count][feature_order];

// in_use[k] is non-zero when template k holds a trained matrix. Cleared by ini().
extern std::uint8_t in_use[template_slots];

// The matrix of the last analysed test utterance; recognize() compares it with the templates.
extern float feature[frame_count][feature_order];

namespace voicelib {
// The LPC work matrix, 11 x 11: a[j][i] is coefficient j of the predictor of order i (rows and
// columns 1 to 10 used). signal_feature points it at a matrix on its own stack for the 15 frames
// of one utterance; lpc (and so get_feature) may only run while it points at such storage.
extern float (*a)[11];
}  // namespace voicelib

// sw[0..299] from sound[starting_point .. starting_point + 299]:
//   sw[0] = w[0] x[0];  sw[j] = w[j] (x[j] - 0.95 x[j-1]) for j = 1 to 299.
// The first sample of the frame is not pre-emphasised; the sample before the frame is not read.
void filtering(const std::int8_t* sound, std::uint16_t starting_point, float* sw);

// r[i] = sum over k = 0 to 299 - i of sw[k] sw[k + i], for lags i = 0 to 10.
void autocorrelation(const float* sw, float* r);

// Levinson-Durbin, order 10, from r[0..10]; writes lpc_coeff[1..10] (entry 0 is not touched).
// The predictor is x[t] ~ a1 x[t-1] + ... + a10 x[t-10]. Works in voicelib::a.
void lpc(const float* r, float* lpc_coeff);

// c_n = a_n + sum over k = 1 to n - 1 of (c_k k a_(n-k)) / n, n = 1 to 10, from the predictor
// coefficients lpc_coeff[1..10]; writes c1 to c10 into ceps[0..9].
void cepstrum(const float* lpc_coeff, float* ceps);

// The 10 cepstral coefficients of the frame s[starting_point .. starting_point + 299].
// Reads exactly those 300 samples. Needs voicelib::a set.
void get_feature(const std::int8_t* s, std::uint16_t starting_point, float* frame_vector);

// The feature matrix of the utterance s[0 .. length - 1]. Frame f starts at f * shift with
// shift = (length - 300) / 14 (16-bit unsigned, rounded down), f = 0 to 14. Never reads at or
// past s[length]: a sound shorter than 314 samples is analysed as if silence padded it to 314.
void signal_feature(const std::int8_t* s, std::uint16_t length,
                    float (*frame_feature)[feature_order]);

// Squared Euclidean distance of two feature matrices: the float sum of (f1 - f2)^2 over rows 0
// to 14 and, within a row, columns 0 to 9.
float distortion(const float (*f1)[feature_order], const float (*f2)[feature_order]);

// The trained template nearest to `feature`, 0 to 9, or 10 when no template is trained or
// none is nearer than 100000.0. Ties go to the lowest number.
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
