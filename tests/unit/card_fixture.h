// A fresh PC and sound card for each test: devices at power-on, the virtual clock at 0, null
// sound devices, no key waiting, sbaudio's state as at program start.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/conio/conio.h"
#include "platform/pc/board.h"
#include "platform/pc/clock.h"
#include "platform/pc/memory.h"
#include "platform/pc/ports.h"
#include "tests/unit/temp_dir.h"
#include "voicelib/sample_rate.h"
#include "voicelib/sbaudio.h"

namespace card_test {

// Takes every key the console holds (the ordinary read also ends bioskey's one-key rule).
inline void drain_console_keys() {
    constexpr std::uint8_t sentinel = 0xFE;
    conio::push_key(sentinel);
    while (getch() != sentinel) {
    }
}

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

// The bytes written to the DSP's write port, from a trace.
inline std::vector<std::uint8_t> dsp_bytes(const std::vector<pc::PortAccess>& trace) {
    std::vector<std::uint8_t> out;
    for (const auto& a : trace) {
        if (a.write && a.port == 0x22C) out.push_back(a.value);
    }
    return out;
}

class CardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::set_time_source(nullptr);
        // The machine as the programs wire it: the board, and bioskey as an interrupt window.
        pc::power_on();
        conio::set_poll_hook([] { pc::interrupt_window(); });
        audio::set_microphone(nullptr);
        audio::set_speaker(nullptr);
        conio::set_key_gate(audio::keys_pass);
        drain_console_keys();
        pc::poke(0, 0x3C, 0);
        pc::poke(0, 0x3E, 0);
        sbaudio::reset_sbc = 0;
        sample_rate = 8000;
    }
    void TearDown() override {
        pc::stop_trace();
        audio::set_microphone(nullptr);
        audio::set_speaker(nullptr);
        conio::set_key_gate(audio::keys_pass);
        drain_console_keys();
    }
};

}  // namespace card_test
