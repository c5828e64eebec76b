// One take through the recogniser's own path, as tamrin hears a sound file given with --mic:
// the file is the microphone, the card records it at 8000 Hz, the end-point rule cuts the
// utterance, and the cut samples are analysed into a feature matrix. A take is heard by a card
// fresh from power-on (platform::wire_board), exactly as by a new run of tamrin: workers.h runs
// each in a process of its own, forked from a machine wired once.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "voicelib/features.h"

namespace tameval {

enum class OUTCOME : std::uint8_t {
    analysed,   // feature holds the matrix of the utterance
    too_short,  // fewer samples than tamrin analyses ("Your voice is too short.")
    skipped,    // the file cannot be heard; reason says why
};

// What hearing a take found, but the reason: a fixed layout, which the workers send through
// their pipes as it is.
struct HEARD {
    OUTCOME outcome = OUTCOME::skipped;
    bool ended_by_rule = true;  // false: the rule never ended it; the end of the file did
    std::uint16_t samples = 0;  // the samples of the utterance
    float feature[frame_count][feature_order] = {};  // its feature matrix, when analysed
};
static_assert(std::is_trivially_copyable_v<HEARD>);

struct ANALYSIS : HEARD {
    std::string reason;  // why a take was skipped
};

// In this process: hears the sound file at path as one recording (or, when whole, takes all of
// the file as the card hears it, up to the 40000 samples the buffer holds, without the rule) and
// analyses it. The machine must be fresh: analyse_takes runs this in a new process each time.
ANALYSIS analyse_here(const std::string& path, bool whole);

}  // namespace tameval
