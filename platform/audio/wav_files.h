// WAV files at the programs' load and save prompts (libsndfile). The library of the programs'
// sound knows nothing of host libraries, so the commands come here for a name that ends in .wav.
//
// A load reads any rate and any format libsndfile reads, its channels mixed to one (their
// mean), resampled to the nearest rate the card has and quantised to memory format. A save writes
// unsigned 8-bit mono at the rate given, in one piece (platform::replace_file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace audio {

// True when name ends in ".wav", in any case.
bool is_wav_name(const std::string& name);

// What a load found besides its samples, for the caller to tell the user.
struct WavLoadNote {
    std::string error;        // why nothing was loaded (libsndfile's reason, or the system's)
    bool cut = false;         // the file holds more sound than was loaded
    double kept_seconds = 0;  // the length of what was loaded
    double file_seconds = 0;  // the file's length; 0 when libsndfile does not know it
};

// Reads at most capacity samples of the WAV (or other libsndfile) file path into buffer: its
// channels mixed to one (the mean of each frame, as sox -c 1 mixes them), resampled
// (audio::Resampler, a chunk at a time, so memory stays bounded whatever the file's length)
// from the file's rate to the nearest card rate (unchanged when the two are equal), then
// clamp(round(128 x), -128, 127). The rest of the file is not read. Returns the number of
// samples and stores the card rate through rate_hz. Returns 0, prints nothing and changes
// nothing (buffer, *rate_hz) when the name holds a zero byte, names no regular file (a FIFO or a
// device is never opened), the file cannot be read or holds no sample. What was found goes to
// *note when one is given.
std::uint16_t load_wav(const std::string& path, std::int8_t* buffer, std::uint16_t capacity,
                       std::uint16_t* rate_hz, WavLoadNote* note = nullptr);

// Writes the first length samples of buffer as an unsigned 8-bit mono WAV file at rate_hz,
// replacing path in one piece (platform::replace_file: only a regular file the process may
// write, and a failure leaves it as it was). False, with nothing printed, on any failure, a
// rate of 0 or a name that holds a zero byte.
bool save_wav(const std::string& path, const std::int8_t* buffer, std::uint16_t length,
              std::uint16_t rate_hz);

// Writes count card bytes (unsigned 8-bit samples) as a mono WAV file at rate_hz, replacing path
// in one piece (platform::replace_file). False on any failure, with the reason in error. The
// writer of save_wav and of the speaker folder's files.
bool write_card_wav(const std::string& path, const std::uint8_t* bytes, std::size_t count,
                    int rate_hz, std::string& error);

}  // namespace audio
