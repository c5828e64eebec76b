// The sound files of the load and save commands that both programs share: a name that ends in
// .wav (in any case) is a WAV file, any other name a VOC file.
#pragma once

#include <cstdint>
#include <string>

// Loads the sound in the file name into buffer (at most 40000 samples). A WAV file is converted
// to the nearest rate the card has, which becomes sample_rate, its channels mixed to one; when
// the file holds more than the buffer takes, one line on standard error says how much of it was
// kept. Returns the number of samples, 0 when the load fails, and then changes nothing. The
// reason of a failed load goes to *why (when given), for the caller to say after its own line
// with report_load_failure (a VOC file's loader prints the format's own lines before it).
std::uint16_t load_sound(const std::string& name, std::int8_t* buffer, std::uint16_t* length,
                         std::string* why = nullptr);

// One line on standard error: why the file name did not load; nothing when why is empty.
void report_load_failure(const std::string& name, const std::string& why);

// Saves buffer[0 .. length - 1] at sample_rate; a failure says "VOC file saving error.". When
// standard error is a terminal, a save that worked says there what was written where.
void save_sound(const std::string& name, const std::int8_t* buffer, std::uint16_t length);
