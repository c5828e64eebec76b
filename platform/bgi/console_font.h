// The console font read from the host's files (platform_host): a Linux console font, PSF
// version 1 or 2, 8 pixels wide, gzip-compressed or not.
#pragma once

#include <string>

#include "platform/bgi/font.h"

namespace bgi {

// Reads a PSF font file; false (and the font left empty) when it is missing, not a PSF font, or
// not 8 pixels wide.
bool load_psf(const std::string& path, Font& font);

// The first console font found of the usual 8 x 8 ones (then 8 x 16 ones), read into font;
// false without any. The loader that start-up gives set_font_loader.
bool load_console_font(Font& font);

}  // namespace bgi
