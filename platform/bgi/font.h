// The bitmap font of text written in graphics mode: a console font that the host side reads
// (console_font.cpp) through the loader set at start-up, once at the first use.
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

// Fills a font from wherever the host keeps one; false without any.
using FONT_LOADER = bool (*)(Font& font);

// Where console_font() reads the font from, set once at start-up before the first text is
// drawn (the host side's load_console_font, console_font.h). The emulation reads no files.
void set_font_loader(FONT_LOADER loader);

// The font in use: what the loader gave at the first use; without a loader or a font, a
// built-in font of hollow boxes that at least shows where the text stands.
const Font& console_font();

}  // namespace bgi
