// Saving the graphics screen as a PNG picture (8-bit palette of the 16 PC colours).
#pragma once

#include <string>

#include "platform/bgi/framebuffer.h"

namespace bgi {

// Writes the screen to path through a temporary file beside it, so that a failed write never
// leaves half a picture; false when it cannot be written.
bool save_png(const Framebuffer& screen, const std::string& path);

}  // namespace bgi
