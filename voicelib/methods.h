// Recognition methods beside the default one, and template sets of several named takes a slot.
//
// A method turns an utterance into a feature print and measures the distance of two prints:
//
//   seed        the 15 frames spread evenly over the utterance (voicelib::features), compared
//               frame by frame: the squared Euclidean distance (distortion), exactly as today.
//   dtw         the same 15 x 10 prints, aligned by dynamic time warping (warp below).
//   dtw-frames  one frame of 300 samples every 80 samples (the same windowing, pre-emphasis and
//               order-10 LPC cepstra), (length - 300) / 80 + 1 frames, aligned by the same warp.
//
// Cepstral mean normalisation (cmn) subtracts from each coefficient its mean over the print's
// frames; it is a switch for any method.
//
// Dynamic time warping (Sakoe and Chiba 1978, the "symmetric2" step pattern): with d(i, j) the
// squared Euclidean distance of frame i of the take and frame j of the reference,
//   g(0, 0) = 2 d(0, 0)
//   g(i, j) = min(g(i-1, j) + d(i, j), g(i-1, j-1) + 2 d(i, j), g(i, j-1) + d(i, j))
// and the distance is g(N-1, M-1) x frame_count / (N + M). A diagonal step weighs twice, so
// every path from corner to corner weighs N + M in all and the normalisation is by the path's
// weight; the factor frame_count puts it on the scale of the seed's distance: two 15-frame
// prints matched on the diagonal give exactly the seed's sum. The local distances are float
// sums in column order, as distortion forms them; g is summed in double and the distance
// rounded to float once.
//
// Everything here is a value or a pure function: any number of threads may call them at once.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "voicelib/features.h"

namespace voicelib {

enum class Method { seed, dtw, dtw_frames };

// "seed", "dtw", "dtw-frames".
const char* method_name(Method method);
// The method of that name; false for an unknown one.
bool parse_method(std::string_view name, Method& method);
// Every method, in the order of their table.
std::vector<Method> all_methods();

struct MethodSettings {
    Method method = Method::seed;
    bool cmn = false;  // cepstral mean normalisation of each print
    bool operator==(const MethodSettings&) const = default;
};

// The frame step of dtw-frames, in samples.
inline constexpr int frames_step = 80;

// A feature print: frames() rows of feature_order coefficients, row after row.
struct Print {
    std::vector<float> values;
    int frames() const { return static_cast<int>(values.size()) / feature_order; }
    const float* row(int frame) const { return values.data() + frame * feature_order; }
    bool operator==(const Print&) const = default;
};

// The print of samples[0 .. length - 1] (at most 65535, as voicelib::features) under settings.
// seed and dtw: the 15 rows of voicelib::features; dtw-frames: frame f starts at f x 80, a sound
// shorter than 300 samples is analysed as if silence padded it to 300 (one frame).
Print print(std::span<const std::int8_t> samples, const MethodSettings& settings);

// A 15-row feature matrix as a print (a version 1 template), with cmn applied when asked.
Print print_of(const FeatureMatrix& matrix, bool cmn = false);

// Subtracts from each coefficient of print its mean over the frames (the mean summed in double,
// each result rounded to float).
void normalise_means(Print& print);

// The warp of a take's print against a reference's: the distance, and on request the matrices
// and the path.
struct Warp {
    float distance = 0;
    int rows = 0, columns = 0;        // the take's frames, the reference's frames
    std::vector<float> local;         // d(i, j) at i x columns + j (only with the path)
    std::vector<double> accumulated;  // g(i, j) likewise
    // The path from (0, 0) to (rows - 1, columns - 1), as (i, j) pairs; of equal costs the
    // diagonal step is taken first, then (i-1, j), then (i, j-1).
    std::vector<std::pair<int, int>> path;
};
Warp warp(const Print& take, const Print& reference, bool with_path = false);

// The distance of a take's print from a reference's under method: seed, distortion of the two
// 15-row matrices (a print of another size is refused by an assertion); dtw and dtw-frames,
// warp(...).distance.
float distance(const Print& take, const Print& reference, Method method);

// The most takes a slot of a template set holds.
inline constexpr int most_takes = 64;

// No rejection: every nearest take is accepted (the default).
inline constexpr float no_rejection = std::numeric_limits<float>::infinity();

// A template set of several takes a slot, with the method that made them and a rejection
// threshold. A slot without takes is untrained.
struct VOCABULARY {
    MethodSettings settings;
    float reject = no_rejection;  // a nearest take farther than this decides no_template
    struct SLOT {
        std::string name;  // empty: the slot's number is its name
        std::vector<Print> takes;
        bool operator==(const SLOT&) const = default;
    };
    SLOT slot[template_slots];
    bool operator==(const VOCABULARY&) const = default;

    // The slot's name: its own, or its number.
    std::string name(int slot) const;
    // The slot of that name (or number), or -1.
    int find(std::string_view name) const;
};

// A version 1 template set as a vocabulary (seed, one take a slot, no names, no rejection), and
// back: false when the vocabulary holds something version 1 cannot (another method, cmn, a
// threshold, a name, more than one take a slot, a print of other than 15 rows).
VOCABULARY vocabulary_of(const TEMPLATE_SET& set);
bool fits_version_1(const VOCABULARY& vocabulary);
bool template_set_of(const VOCABULARY& vocabulary, TEMPLATE_SET& set);

// A take's decision over a vocabulary. The Decision's distance of a slot is that of its nearest
// take (NaN for an untrained slot); slot is no_template when no slot is trained, none is nearer
// than distance_bound, or the nearest is farther than the threshold (rejected, true then).
struct Choice : Decision {
    int take[template_slots] = {};  // the nearest take of each trained slot
    bool rejected = false;          // the nearest slot was farther than the threshold
};
Choice decide(const Print& take, const VOCABULARY& vocabulary);

// The same with the threshold given (no_rejection: none).
Choice decide(const Print& take, const VOCABULARY& vocabulary, float reject);

}  // namespace voicelib
