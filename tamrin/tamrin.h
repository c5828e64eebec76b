// The recogniser's state for one run, owned by main, and its commands.
#pragma once

#include <cstdint>
#include <string>

#include "voicelib/menu.h"

struct Tamrin {
    std::int8_t* micbuffer = nullptr;  // the sample buffer, 40000 signed samples
    std::uint16_t length = 0;          // samples in the current sound; 0 until the first one
    std::uint8_t nosound = 1;          // 1 while no sound has been recorded or loaded
    std::uint8_t over = 0;             // set by the quit key
    std::int8_t q = 0;                 // the menu key just read
    std::string filename;              // the file name typed for load and save
    std::int16_t crtmode = 0;          // the graphics mode found at start-up
    int drive = 0;                     // the graphics driver and mode, written by initgraph
    int mode = 0;
    std::int16_t i = 0;   // template number, recognition result, frame counter
    std::int16_t ii = 0;  // the numbers typed for the edit commands
    std::int16_t jj = 0;
};

using MenuEntry = MENU_ENTRY<Tamrin>;

// The twenty menu entries, in menu order.
extern const MenuEntry tamrin_menu[20];

inline constexpr std::uint16_t sample_buffer_bytes = 40000;
inline constexpr unsigned template_store_bytes = 6000;
