// WAV files for the tests: written in any format from the samples a case needs, and the
// unsigned 8-bit files of the speaker folder read back.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/file_devices.h"
#include "tests/unit/temp_dir.h"

namespace test_support {

// Writes interleaved frames as a WAV file of a libsndfile subformat (SF_FORMAT_PCM_U8,
// SF_FORMAT_PCM_16, SF_FORMAT_FLOAT...). Each value is a sample as the file holds it, neither
// scaled nor clipped: -128 to 127 in an 8-bit file (the card's memory format), -32768 to 32767
// in a 16-bit one, -1 to 1 (and beyond, or not a number) in a float one.
template <typename Sample>
void write_wav(const std::string& path, int rate_hz, int subformat,
               const std::vector<Sample>& frames, int channels = 1) {
    SF_INFO info{};
    info.samplerate = rate_hz;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | subformat;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_command(f, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    // In pieces, so that a long sound takes no second copy of itself.
    std::vector<double> piece;
    const std::size_t piece_values = 4096 * static_cast<std::size_t>(channels);
    for (std::size_t at = 0; at < frames.size(); at += piece_values) {
        const std::size_t n = std::min(piece_values, frames.size() - at);
        piece.assign(frames.begin() + static_cast<std::ptrdiff_t>(at),
                     frames.begin() + static_cast<std::ptrdiff_t>(at + n));
        const auto count = static_cast<sf_count_t>(n) / channels;
        ASSERT_EQ(sf_writef_double(f, piece.data(), count), count) << sf_strerror(f);
    }
    sf_close(f);
}

// The bytes and rate of an unsigned 8-bit WAV file.
struct Wav {
    int rate_hz = 0;
    std::vector<std::uint8_t> bytes;
};
inline Wav read_u8_wav(const std::string& path) {
    SF_INFO info{};
    Wav wav;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) return wav;
    wav.rate_hz = info.samplerate;
    wav.bytes.resize(static_cast<std::size_t>(info.frames));
    sf_read_raw(f, wav.bytes.data(), static_cast<sf_count_t>(wav.bytes.size()));
    sf_close(f);
    return wav;
}

}  // namespace test_support
