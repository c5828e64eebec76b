// Small unsigned 8-bit WAV files for the tests of the file microphone and speaker folder.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/file_devices.h"
#include "tests/unit/temp_dir.h"

namespace card_test {

using unit_test::TempDir;

// Writes samples (memory format) as an unsigned 8-bit mono WAV file.
inline void write_u8_wav(const std::string& path, const std::vector<std::int8_t>& samples,
                         int rate_hz) {
    SF_INFO info{};
    info.samplerate = rate_hz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<std::uint8_t> bytes;
    for (std::int8_t s : samples) bytes.push_back(static_cast<std::uint8_t>(s + 128));
    sf_write_raw(f, bytes.data(), static_cast<sf_count_t>(bytes.size()));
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

}  // namespace card_test
