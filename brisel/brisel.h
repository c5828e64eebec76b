// The voice editor's state for one run, owned by main, and its commands.
#pragma once

#include <cstdint>
#include <string>

#include "voicelib/menu.h"

struct Brisel {
    std::int8_t* vocbuffer = nullptr;  // the sample buffer, 40000 signed samples
    std::uint16_t voclh = 0;           // samples in the current sound; 0 until the first one
    std::uint16_t samplingr = 8000;    // the rate shown under every waveform (the playback rate)
    std::uint8_t nosound = 1;          // 1 while no sound has been recorded or loaded
    std::uint8_t over = 0;             // set by the quit key
    std::int8_t q = 0;                 // the menu key just read
    std::string filename;              // the file name typed for load and save
    std::int16_t crtmode = 0;          // the graphics mode found at start-up
    int drive = 0;                     // the graphics driver and mode, written by initgraph
    int mode = 0;
    std::int16_t ii = 0;  // the numbers typed for the edit commands
    std::int16_t jj = 0;
};

using MenuEntry = MENU_ENTRY<Brisel>;

// The nineteen menu entries, in menu order.
extern const MenuEntry brisel_menu[19];

inline constexpr std::uint16_t sample_buffer_bytes = 40000;
