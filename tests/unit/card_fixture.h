// A fresh PC and sound card for each test: devices at power-on, the virtual clock at 0, null
// sound devices, no key waiting, sbaudio's state as at program start. No host library: the
// tests of the emulated PC use it too.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/clock/clock.h"
#include "platform/conio/conio.h"
#include "platform/pc/board.h"
#include "platform/pc/memory.h"
#include "platform/pc/ports.h"
#include "platform/wiring.h"
#include "voicelib/program_sound.h"
#include "voicelib/sample_rate.h"
#include "voicelib/sbaudio.h"

namespace test_support {

// Takes every key the console holds (the ordinary read also ends bioskey's one-key rule).
inline void drain_console_keys() {
    constexpr std::uint8_t sentinel = 0xFE;
    conio::push_key(sentinel);
    while (getch() != sentinel) {
    }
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
        audio::set_microphone(nullptr);
        audio::set_speaker(nullptr);
        // The machine as the programs wire it.
        platform::wire_board();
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

}  // namespace test_support
