// One take through the recogniser's own path, as tamrin hears a sound file given with --mic:
// the file is the microphone, the card records it at 8000 Hz, the end-point rule cuts the
// utterance, and the cut samples are analysed into a feature matrix. A take is heard by a card
// fresh from power-on, exactly as by a new run of tamrin: the machine is reset in place before
// each (platform::reset_machine), so that a worker (workers.h) hears one take after another.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "voicelib/features.h"

namespace tameval {

enum class OUTCOME : std::uint8_t {
    analysed,   // feature holds the matrix of the utterance
    too_short,  // fewer samples than tamrin analyses ("Your voice is too short.")
    skipped,    // the file cannot be heard; reason says why
};

// What hearing a take found, but its matrix and the reason: a fixed layout, which the workers
// send through their pipes as it is and each take's RESULT (report.h) keeps.
struct HEARD {
    OUTCOME outcome = OUTCOME::skipped;
    bool ended_by_rule = true;  // false: the rule never ended it; the end of the file did
    std::uint16_t samples = 0;  // the samples of the utterance
};
static_assert(std::is_trivially_copyable_v<HEARD>);

struct ANALYSIS {
    HEARD heard;
    float feature[frame_count][feature_order] = {};  // its feature matrix, when analysed
    std::string reason;  // why a take was skipped; of one too short, that no block was loud
    std::vector<std::int8_t> samples;  // the utterance's samples, when asked for (and analysed)
};

// The longest a take is heard by default: a minute of sound as the card hears it. A take the rule
// has not ended by then is not ended by the rule, and the rest of it is not heard.
inline constexpr std::uint64_t default_longest_us = 60'000'000;

// In this process: resets the machine, hears the sound file at path as one recording, for at
// most longest_us of the card's time (0: to its end), or, when whole, takes all of the file as
// the card hears it, up to the 40000 samples the buffer holds, without the rule; and analyses it.
// Standard input must be at its end (the end of input is the key that ends a recording once the
// file has been heard). The board must have been wired (platform::wire_board).
// keep_samples: the analysis holds the utterance's samples too.
ANALYSIS analyse_here(const std::string& path, bool whole,
                      std::uint64_t longest_us = default_longest_us, bool keep_samples = false);

}  // namespace tameval
