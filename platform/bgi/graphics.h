// The graphics subset that the programs draw with: a 640 x 480 screen in the 16 colours of the
// PC palette, shown in a window, in the terminal, or nowhere.
//
// Text that the program writes while graphics mode is on (and the echo of typed line input) is
// drawn on the screen from its top left, line by line, in an 8-pixel-wide console font. Each
// time the program waits for input on a shown screen, the screen is shown and, with --screen
// DIR, saved as DIR/screen-NNNN.png.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/bgi/framebuffer.h"
#include "platform/conio/conio.h"

// Driver and mode numbers: DETECT asks initgraph to find the hardware, which is a VGA in its
// 640 x 480 16-colour mode.
inline constexpr int DETECT = 0;
inline constexpr int VGA = 9;
inline constexpr int VGAHI = 2;

// Enters graphics mode: the screen cleared, the drawing defaults set. With *graphdriver DETECT
// (or a driver or mode this screen does not have) it writes back VGA and VGAHI. The driver
// path is accepted and not used.
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
// The mode of graphics mode, -1 before graphics mode was ever entered.
int getgraphmode();
// Sets the mode again (-1 keeps the current one): the screen cleared, the drawing defaults
// restored. Nothing outside graphics mode.
void setgraphmode(int mode);
// Leaves graphics mode: back to the text screen as it was.
void closegraph();
// The drawing colour, 0 to 15 (taken modulo 16); 15 (white) by default.
void setcolor(int color);
int getmaxx();  // 639, the rightmost column
int getmaxy();  // 479, the bottom row
// A line between two points, both included, in the drawing colour, clipped to the screen.
void line(int x1, int y1, int x2, int y2);

namespace bgi {
// Says what the screen's columns show: count samples at rate_hz over its first columns (see
// TimeAxis). Nothing is drawn; the terminal shows a time axis under its picture from it.
// Nothing outside graphics mode.
void set_time_axis(std::uint32_t count, std::uint32_t rate_hz, int columns);
}  // namespace bgi

namespace bgi {

class Backend;

// Where the screen goes, as the platform's start-up chose it. Nothing is opened here: the
// backend is made at the first initgraph (none made, or none given: the screen is shown
// nowhere), and with a screen_dir each shown screen is saved through save_picture.
struct DisplaySetup {
    std::function<std::unique_ptr<Backend>()> make_backend;
    std::string screen_dir;
    std::function<bool(const Framebuffer& screen, const std::string& path)> save_picture;
};
void configure(DisplaySetup setup);

// The console's seams into graphics mode (connected once by the platform's start-up; outside
// graphics mode each does nothing). console_output: text written in graphics mode goes on the
// screen; the answer says whether it also goes to standard output. console_wait: the program
// waits on what it shows: the screen is shown and saved. console_pump: the window's keys into
// the console (and a terminal picture redrawn at a new size); false when the backend
// needs no pumping. console_event_fd: the window's connection to
// wait on, or -1.
bool console_output(std::string_view text, bool echo);
void console_wait();
bool console_pump();
int console_event_fd();
// The program continues after a stop (Ctrl-Z, fg): the picture is drawn again.
void console_resume();
// console_awaiting: what a read waits for on the picture, for the window's title.
// console_clear: the console's clear screen, which clears the text screen that a window shows
// out of graphics mode (the window, once shown, stays with the console's text and keys).
void console_awaiting(conio::Awaiting what);
void console_clear();

// A short status (the live input level) where the picture is shown: the window's title, once a
// window has been made.
void show_status(const std::string& text);

// The graphics screen as drawn so far.
const Framebuffer& screen();

// Whether graphics mode is on.
bool in_graphics_mode();

// The backend chosen at the first initgraph ("window", "terminal", "none"), "" before.
const char* backend_name();

// Milliseconds from the most recent initgraph to the first time its screen was shown (the
// window or terminal updated, or for "none" the moment it would have been); -1 before.
double first_frame_ms();

}  // namespace bgi
