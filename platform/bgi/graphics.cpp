// Placeholder until the framebuffer and its backends exist: no graphics mode is ever started.
#include "platform/bgi/graphics.h"

void initgraph(int*, int*, const char*) {}
int getgraphmode() { return -1; }
void setgraphmode(int) {}
void closegraph() {}
void setcolor(int) {}
int getmaxx() { return 639; }
int getmaxy() { return 479; }
void line(int, int, int, int) {}

namespace bgi {
void configure(const platform::Options&) {}
}  // namespace bgi
