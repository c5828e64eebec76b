// The bitmap font of text written in graphics mode: a Linux console font (PSF version 1 or 2,
// 8 pixels wide, gzip-compressed or not), read once at the first use.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace bgi {

struct Font {
    int height = 0;                     // rows of a glyph; every glyph is 8 pixels wide
    std::vector<std::uint8_t> bitmaps;  // glyph g, row r: bitmaps[g * height + r], bit 7 leftmost
    std::unordered_map<std::uint32_t, int> glyph_of;  // Unicode code point -> glyph number
    std::string source;                               // the file read, or "built-in"

    // The rows of the glyph of a code point; "?" (or a box) for one the font lacks.
    const std::uint8_t* glyph(std::uint32_t code_point) const;
};

// Reads a PSF font file; false (and the font left empty) when it is missing, not a PSF font, or
// not 8 pixels wide.
bool load_psf(const std::string& path, Font& font);

// The font in use: the first console font found of the usual 8 x 8 ones (then 8 x 16 ones);
// without any, a built-in font of hollow boxes that at least shows where the text stands.
const Font& console_font();

}  // namespace bgi
