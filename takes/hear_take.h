// One take heard by the recogniser's own path, as tamrin hears a sound file given with --mic:
// the file is the microphone, the card records it at 8000 Hz and the end-point rule cuts the
// utterance. Or, for --whole, all of the file as the card hears it, without the rule. The
// machine must be fresh from power-on (platform::wire_board), as for a new run of tamrin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "voicelib/sample_rate.h"

namespace programs {

// The rate the card records a take at, in Hz: a fresh machine's rate, the one tamrin starts
// with (time constant 131).
inline constexpr std::uint16_t card_rate_hz = starting_rate;

// What hearing a take found.
struct HEARING {
    std::uint16_t samples = 0;  // the samples of the utterance
    bool ended_by_rule = true;  // false: the rule never ended it; the end of the file did
};

// Hears the sound file at path into buffer (sample_buffer_bytes long). false, with the reason in
// error, when the file cannot be the microphone. When heard is given, every sample the card took
// from the microphone is appended to it, in card format (128 being silence). A recording is
// heard for at most longest_us of the card's time (0: to its end): past it the keys pass, so the
// end of input ends it, and it counts as not ended by the rule.
bool hear_take(const std::string& path, bool whole, std::int8_t* buffer, HEARING& hearing,
               std::string& error, std::vector<std::uint8_t>* heard = nullptr,
               std::uint64_t longest_us = 0);

// As hear_take, in a process of its own forked from this one (whose machine must be wired and
// its card never run), with standard input closed to it: what it heard comes back here, the
// recording's samples and every sample the card took. This process's machine stays fresh, and
// no key of this process's console ends the recording.
bool hear_apart(const std::string& path, bool whole, std::vector<std::int8_t>& recording,
                HEARING& hearing, std::vector<std::uint8_t>& heard, std::string& error);

// The same here, in this process, without a process of its own: the machine and the program's
// state are reset first as they are when a program starts (as tameval's workers reset them
// between takes), the console's input counts as ended, as the closed standard input of
// hear_apart's process does, and both are reset again after it, so that the machine is as fresh
// as before and the keys are read again.
bool hear_here(const std::string& path, bool whole, std::vector<std::int8_t>& recording,
               HEARING& hearing, std::vector<std::uint8_t>& heard, std::string& error);

// From here on every sample the card takes from the microphone is appended to log, up to
// log_limit samples (the earlier ones are kept); the log is the caller's to clear. nullptr stops
// it.
inline constexpr std::size_t log_limit = std::size_t{1} << 24;
void log_microphone(std::vector<std::uint8_t>* log);

}  // namespace programs
