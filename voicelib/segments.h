// A long recording cut into its utterances: the end-point rule run from the start of the
// samples, and run again, as a fresh recording, over what follows each utterance it cut.
//
// Everything here is a value or a pure function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "voicelib/endpoint.h"

namespace endpoint {

// One utterance of a long recording.
struct Piece {
    std::size_t start = 0;   // its first sample in the recording
    std::size_t length = 0;  // its samples
    // true: the rule ended it; false: it filled the room of a recording (max_samples) without
    // an end, or the samples ran out first
    bool ended = true;
};

// The utterances of samples[0 .. count - 1], in order and without overlap: cut() from the start,
// then from the end of each piece it gives. A recording that fills max_samples without an end
// (a sound that never stops) is a piece of max_samples, not ended, and the next recording starts
// after it. When the samples run out before the rule ends a recording, what it held is a last
// piece, not ended, unless it holds nothing (the rule was still waiting for speech).
std::vector<Piece> cut_all(const std::int8_t* samples, std::size_t count,
                           std::size_t max_samples = 40000, Mark mark = Mark::seed);

}  // namespace endpoint
