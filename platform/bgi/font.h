// The bitmap font of text written in graphics mode: a console font that the host side reads
// (console_font.cpp), once at the first use.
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

// The font in use: the host's console font (load_console_font); without one, a built-in font
// of hollow boxes that at least shows where the text stands.
const Font& console_font();

// Defined on the host side (console_font.cpp, platform_host), which reads the font files: the
// first console font found of the usual 8 x 8 ones (then 8 x 16 ones), read into font; false
// without any.
bool load_console_font(Font& font);

}  // namespace bgi
