/*
 * Holds the one font that graphics text is drawn with, loaded at the first call of console_font,
 * and finds a character's rows in it.
 */
#include "platform/bgi/font.h"

#include <cstdio>

namespace bgi {

// The pointer leads to height bytes inside bitmaps, so it is valid only while the font is
// unchanged.
const std::uint8_t* Font::glyph(std::uint32_t code_point) const {
    auto it = glyph_of.find(code_point);
    if (it == glyph_of.end()) it = glyph_of.find('?');
    const int g = it == glyph_of.end() ? 0 : it->second;
    return bitmaps.data() + static_cast<std::size_t>(g) * static_cast<std::size_t>(height);
}

namespace {
FONT_LOADER font_loader = nullptr;
}  // namespace

void set_font_loader(FONT_LOADER loader) {
    font_loader = loader;
}

const Font& console_font() {
    static const Font font = [] {
        Font f;
        // Runs once, so a loader set later has no effect. A failing loader must leave f empty,
        // since emplace below would not replace its entries.
        if (font_loader != nullptr && font_loader(f)) return f;
        // Built-in: every glyph but the blank one is a hollow 6 x 6 box in an 8 x 8 cell.
        f.height = 8;
        f.bitmaps = {0, 0, 0, 0, 0, 0, 0, 0, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0};
        for (std::uint32_t c = 0x21; c < 0x7F; ++c) f.glyph_of.emplace(c, 1);
        f.glyph_of.emplace(' ', 0);
        f.glyph_of.emplace('?', 1);
        f.source = "built-in";
        std::fprintf(stderr,
                     "No console font found: text on the graphics screen is drawn as boxes.\n");
        return f;
    }();
    return font;
}

}  // namespace bgi
