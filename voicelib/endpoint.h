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
#include <string>
#include <string_view>
#include <vector>

namespace endpoint {

inline constexpr std::uint16_t block_size = 80;
inline constexpr std::uint16_t loud_threshold = 200;  // energy above it: a loud block
inline constexpr std::uint16_t speech_minimum = 15;   // blocks before quiet ones may count
inline constexpr std::uint16_t end_run = 10;          // more quiet blocks than this end it

// Which mark a block's energy is judged against: the fixed loud_threshold (seed), or one
// relative to the recording's noise floor (floor): max(floor_least_mark, 2 x the floor), the
// floor the lowest mean energy of floor_blocks blocks in a row judged so far in the recording
// (the quietest 80 ms), in whole numbers (the sum of the blocks' energies / 4). A minimum only
// falls, so speech at the start of a recording cannot raise it; until floor_blocks blocks are
// judged the mark is floor_least_mark.
enum class Mark { seed, floor };
inline constexpr std::uint16_t floor_least_mark = 100;
inline constexpr std::uint16_t floor_blocks = 8;
// "seed", "floor"; false for another name.
const char* mark_name(Mark mark);
bool parse_mark(std::string_view name, Mark& mark);

// The energy of block[0 .. 79]: the sum of |sample|, read signed (at most 10240).
std::uint16_t block_energy(const std::int8_t* block);

enum class Verdict {
    go_on,    // the block is part of the utterance; judge the next one
    restart,  // the recording starts again with the samples that arrive next
    end,      // the utterance is over
};

// What the rule saw over one recording, kept as it judges: enough to tell a user afterwards why
// a take came out too short or lost its start.
struct Seen {
    std::uint16_t loudest = 0;                   // the highest energy judged
    std::uint32_t judged = 0;                    // the blocks judged
    std::uint32_t loud_blocks = 0;               // of them, the loud ones
    std::uint32_t false_starts = 0;              // loud runs that a pause restarted
    std::uint16_t longest_false_start = 0;       // the loud blocks of the longest of them
    std::uint16_t last_false_start = 0;          // and of the last one
    std::uint32_t blocks_after_false_start = 0;  // blocks dropped since the last one ended
    // The loud blocks of a false start that began with the recording's first block: a sound
    // that was already on when the recording began (0: none).
    std::uint16_t false_start_at_once = 0;
    bool device_lost = false;  // the microphone was lost meanwhile (its device has said so)
};

// The rule's state while one recording runs.
struct Rule {
    Mark kind = Mark::seed;
    std::uint16_t blocks = 0;     // blocks in the utterance so far: the next one judged
    std::uint16_t quiet_run = 0;  // quiet blocks in a row
    bool run_at_once = false;     // the loud run so far began with the first block judged
    Seen seen;
    // The floor's state: the last floor_blocks energies (a ring), their sum, how many were
    // judged, the least sum of floor_blocks in a row (UINT32_MAX: none yet).
    std::uint16_t recent[floor_blocks] = {};
    std::uint32_t recent_sum = 0;
    std::uint32_t recent_count = 0;
    std::uint32_t least_sum = UINT32_MAX;
    // The mark the next block is judged against.
    std::uint16_t mark() const;
    Verdict judge(std::uint16_t energy);
};

// One decision of the rule that changed the recording: a restart, or the end.
struct Decision {
    Verdict verdict = Verdict::end;  // restart or end
    std::size_t block = 0;           // the block judged, counted in whole blocks of the samples
    std::size_t sample = 0;  // restart: where the recording starts again; end: the cut's end
    // restart: the loud blocks the utterance held, which it dropped (0: a restart in silence,
    // while the rule waits for speech)
    std::uint16_t loud_blocks = 0;
};

// How a recording stopped: the rule ended it, or a key did (also one after a full recording).
enum class Stop { rule, key };

// Why a take went wrong, from what the rule saw, in words a user acts on (one line, no line
// end). too_short: the program found the take of kept samples too short; the line then names
// the cause: nothing reached the mark (the microphone is quiet or muted), the sound was already
// on when the recording began, the level reached the mark only now and then (the peak, the
// mark and a gain to try), a pause cut the word, a key, or a word too short. Otherwise the line
// says whether the recording started again at a pause just before the word it kept (the word's
// start is then lost). Empty when the rule saw nothing to say: no sound at all, or a device
// that was lost (it says so itself). rate_hz: the recording's rate.
std::string why(const Seen& seen, Stop stop, std::size_t kept, double rate_hz, bool too_short);

// A level whose loudest block stays under this many times the mark is a level problem when the
// take came out too short: its sound dips under the mark between the loud blocks.
inline constexpr unsigned weak_peak_times = 4;

// The rule over samples[0 .. count - 1] taken as one recording of at most max_samples samples.
struct Cut {
    std::size_t start = 0;   // where the utterance begins in the samples
    std::size_t length = 0;  // its samples: what the recording would hold
    bool ended = false;      // false when the samples ran out (or the room) before the end
    std::vector<std::uint16_t> energies;  // the energy of every whole block of the samples
    std::vector<std::uint16_t> marks;     // the mark each block was judged against, or for a
                                          // block not judged, the mark in force then
    std::vector<Decision> decisions;      // each restart, then the end (when it came), in order
    Seen seen;                            // what the rule saw, as the recording's own run keeps it
};
Cut cut(const std::int8_t* samples, std::size_t count, std::size_t max_samples = 40000,
        Mark mark = Mark::seed);

}  // namespace endpoint
