// One take through the recogniser's own path, as tamrin hears a sound file given with --mic:
// the file is the microphone, the card records it at 8000 Hz, the end-point rule cuts the
// utterance, and the cut samples are analysed into a feature matrix. Every take runs in a
// process of its own, forked from a machine wired once, so each is heard by a card fresh from
// power-on, exactly as by a new run of tamrin; the takes run as many at a time as asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tameval {

enum class OUTCOME : std::uint8_t {
    analysed,   // feature holds the matrix of the utterance
    too_short,  // fewer samples than tamrin analyses ("Your voice is too short.")
    skipped,    // the file cannot be heard; reason says why
};

struct ANALYSIS {
    OUTCOME outcome = OUTCOME::skipped;
    bool ended_by_rule = true;   // false: the rule never ended it; the end of the file did
    std::uint16_t samples = 0;   // the samples of the utterance
    float feature[15][10] = {};  // its feature matrix, when analysed
    std::string reason;          // why a take was skipped
};

// The fewest samples tamrin analyses.
inline constexpr std::uint16_t shortest_utterance = 800;

// Wires the machine that every take is heard by: the board powered on, the key test an
// interrupt window, the microphone's key gate. Called once, before analyse_takes.
void wire_machine();

// In this process: hears the sound file at path as one recording (or, when whole, takes all of
// the file as the card hears it, up to the 40000 samples the buffer holds, without the rule) and
// analyses it. The machine must be fresh: analyse_takes runs this in a new process each time.
ANALYSIS analyse_here(const std::string& path, bool whole);

// Analyses each file of paths in a process of its own, at most jobs at once, and calls done in
// this process with each take's index and analysis as it finishes (in the order they finish).
void analyse_takes(const std::vector<std::string>& paths, bool whole, int jobs,
                   const std::function<void(std::size_t, ANALYSIS&&)>& done);

}  // namespace tameval
