// The end-point rule of recording: which blocks of 80 samples make an utterance.
//
// Samples come in blocks of 80. Block n is judged once block n + 1 has begun to arrive, by its
// energy, the sum of |sample| over its 80 samples. A loud block (energy above 200) joins the
// utterance. A quiet one restarts the recording while fewer than 15 blocks are in (what has
// arrived is dropped, the block after it too), is counted while the quiet run is at most 10
// long, and ends the recording as the 11th in a row; the utterance then holds every block up to
// the ending one and the one after it.
//
// Rule judges one block at a time (the card's recording loop runs it as blocks arrive); cut
// runs it over a whole buffer of samples as the card would hear them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace endpoint {

inline constexpr std::uint16_t block_size = 80;
inline constexpr std::uint16_t loud_threshold = 200;  // energy above it: a loud block
inline constexpr std::uint16_t speech_minimum = 15;   // blocks before quiet ones may count
inline constexpr std::uint16_t end_run = 10;          // more quiet blocks than this end it

// The energy of block[0 .. 79]: the sum of |sample|, read signed (at most 10240).
std::uint16_t block_energy(const std::int8_t* block);

enum class Verdict {
    go_on,    // the block is part of the utterance; judge the next one
    restart,  // the recording starts again with the samples that arrive next
    end,      // the utterance is over
};

// The rule's state while one recording runs.
struct Rule {
    std::uint16_t blocks = 0;     // blocks in the utterance so far: the next one judged
    std::uint16_t quiet_run = 0;  // quiet blocks in a row
    Verdict judge(std::uint16_t energy);
};

// One decision of the rule that changed the recording: a restart, or the end.
struct Decision {
    Verdict verdict = Verdict::end;  // restart or end
    std::size_t block = 0;           // the block judged, counted in whole blocks of the samples
    std::size_t sample = 0;  // restart: where the recording starts again; end: the cut's end
};

// The rule over samples[0 .. count - 1] taken as one recording of at most max_samples samples.
struct Cut {
    std::size_t start = 0;   // where the utterance begins in the samples
    std::size_t length = 0;  // its samples: what the recording would hold
    bool ended = false;      // false when the samples ran out (or the room) before the end
    std::vector<std::uint16_t> energies;  // the energy of every whole block of the samples
    std::vector<Decision> decisions;      // each restart, then the end (when it came), in order
};
Cut cut(const std::int8_t* samples, std::size_t count, std::size_t max_samples = 40000);

}  // namespace endpoint
