// The state both programs keep for one run, owned by main: the sound, the flags of the menu
// cycle, the file name, the plot display and the numbers typed for the edit commands. Each
// program's own state adds its fields to it.
#pragma once

#include <cstdint>
#include <string>

#include "voicelib/plot.h"

inline constexpr std::uint16_t sample_buffer_bytes = 40000;

struct VOICE_STATE {
    VOICE_STATE() = default;
    // One state a run: the programs' states give its fields their own names as references,
    // which a copy would leave naming the original.
    VOICE_STATE(const VOICE_STATE&) = delete;
    VOICE_STATE& operator=(const VOICE_STATE&) = delete;

    std::int8_t* buffer = nullptr;  // the sample buffer, 40000 signed samples
    std::uint16_t count = 0;        // samples in the current sound; 0 until the first one
    std::uint8_t nosound = 1;       // 1 while no sound has been recorded or loaded
    std::uint8_t over = 0;          // set by the quit key
    std::int8_t q = 0;              // the menu key just read
    std::string filename;           // the file name typed for load and save
    PLOT_DISPLAY display;           // the graphics mode found at start-up, the driver and mode
    std::int16_t ii = 0;            // the numbers typed for the edit commands, kept from one
    std::int16_t jj = 0;            // command to the next
};

// The start-up both programs share: the graphics mode found now, the driver left to be
// detected, and the sample buffer from the far heap. False, with "Memory error." said, when
// the heap cannot give the buffer.
bool start_voice_state(VOICE_STATE& state);
