// The graphics subset that the programs draw with: a 640 x 480 screen in the 16 colours of the
// PC palette, shown in a window, in the terminal, or nowhere.
#pragma once

#include "platform/options.h"

void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
int getgraphmode();
void setgraphmode(int mode);
void closegraph();
void setcolor(int color);
int getmaxx();
int getmaxy();
void line(int x1, int y1, int x2, int y2);

namespace bgi {

// Chooses the display backend from the options (called by platform_start).
void configure(const platform::Options& options);

}  // namespace bgi
