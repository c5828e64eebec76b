// Command-line options of the programs: those that set up the platform that stands in for the
// PC (memory size, the sound devices and the display), and any a program takes of its own.
#pragma once

#include <span>
#include <string>

#include "platform/arguments.h"

namespace platform {

struct Options {
    long far_heap_bytes = -1;   // --far-heap BYTES; -1 keeps the full far heap
    std::string display;        // --display window|terminal|none; empty chooses by itself
    std::string screen_dir;     // --screen DIR: each shown screen saved as DIR/screen-NNNN.png
    std::string mic_file;       // --mic FILE: the microphone hears this file, then silence
    std::string speaker_dir;    // --speaker DIR: each playback saved as DIR/play-NNNN.wav
    std::string input_device;   // --input NAME: the capture device whose name holds NAME
    std::string output_device;  // --output NAME: the playback device whose name holds NAME
    bool list_devices = false;  // --list-devices: print the sound devices and exit
    double mic_gain_db = 0;     // --mic-gain DB: the microphone's input level
};

// Parses the options, the platform's rows and the program's own (shown first in --help, under a
// heading of the program's name), reporting a bad one in one line on standard error (exit
// status 2) and answering --help and --list-devices (exit status 0), then wires the machine: the
// console, the memory, the board, the sound devices and the clock, the display. Called first
// thing in each program's main.
void platform_start(int argc, char** argv, const char* program, std::span<const OPTION> own = {});

// The display part of that start-up alone, for a program that wires the rest itself: display as
// --display takes it (empty chooses by itself), screens saved in screen_dir when it is given.
void start_display(const std::string& display, const std::string& screen_dir = {});

}  // namespace platform
