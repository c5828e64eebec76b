// The graphics subset that the programs draw with: a 640 x 480 screen in the 16 colours of the
// PC palette, shown in a window, in the terminal, or nowhere.
//
// Text that the program writes while graphics mode is on (and the echo of typed line input) is
// drawn on the screen from its top left, line by line, in an 8-pixel-wide console font. Each
// time the program waits for input on a shown screen, the screen is shown and, with --screen
// DIR, saved as DIR/screen-NNNN.png.
#pragma once

#include <cstdint>

#include "platform/bgi/framebuffer.h"
#include "platform/options.h"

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

// Chooses the display backend from the options (called by platform_start). Nothing is opened
// here: the backend is chosen and started at the first initgraph.
void configure(const platform::Options& options);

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
