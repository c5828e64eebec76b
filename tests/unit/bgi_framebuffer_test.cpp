#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/bgi/console_font.h"
#include "platform/bgi/font.h"
#include "platform/bgi/framebuffer.h"

namespace {

using bgi::Framebuffer;
using bgi::screen_height;
using bgi::screen_width;

std::vector<std::pair<int, int>> lit_pixels(const Framebuffer& fb) {
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (fb.pixel(x, y) != 0) lit.emplace_back(x, y);
    return lit;
}

struct ClipCase {
    const char* what;
    int x1, y1, x2, y2;
    int expect_count;
    std::pair<int, int> first, last;  // in row-major order
};

TEST(FramebufferLine, DrawsInsideAndClipsAtEveryEdge) {
    const ClipCase cases[] = {
        {"single point", 3, 4, 3, 4, 1, {3, 4}, {3, 4}},
        {"row across both side edges", -100, 10, 700, 10, 640, {0, 10}, {639, 10}},
        {"column across top and bottom", 5, -50, 5, 1000, 480, {5, 0}, {5, 479}},
        {"reversed column", 639, 479, 639, 470, 10, {639, 470}, {639, 479}},
        {"diagonal from outside the corner", -10, -10, 10, 10, 11, {0, 0}, {10, 10}},
        {"wholly right of the screen", 700, 0, 800, 0, 0, {}, {}},
        {"wholly below the screen", 0, 480, 639, 480, 0, {}, {}},
        {"extreme coordinates", INT_MIN, 0, INT_MAX, 0, 640, {0, 0}, {639, 0}},
        {"extreme column", 0, INT_MAX, 0, INT_MIN, 480, {0, 0}, {0, 479}},
    };
    for (const ClipCase& c : cases) {
        Framebuffer fb;
        fb.reset();
        fb.line(c.x1, c.y1, c.x2, c.y2);
        const auto lit = lit_pixels(fb);
        ASSERT_EQ(static_cast<int>(lit.size()), c.expect_count) << c.what;
        if (lit.empty()) continue;
        EXPECT_EQ(lit.front(), c.first) << c.what;
        EXPECT_EQ(lit.back(), c.last) << c.what;
    }
}

TEST(FramebufferLine, UsesTheDrawingColourAndResetRestoresDefaults) {
    Framebuffer fb;
    fb.reset();
    fb.set_color(4);
    fb.line(0, 0, 0, 0);
    fb.set_color(19);  // colours are taken modulo 16
    fb.line(1, 0, 1, 0);
    EXPECT_EQ(fb.pixel(0, 0), 4);
    EXPECT_EQ(fb.pixel(1, 0), 3);
    fb.reset();
    EXPECT_EQ(fb.color(), bgi::default_color);
    EXPECT_TRUE(lit_pixels(fb).empty());
}

// Whether the 8-pixel cell at text column `col`, text row `row` holds exactly the glyph of c.
bool cell_shows(const Framebuffer& fb, int col, int row, char c) {
    const bgi::Font& font = bgi::console_font();
    const std::uint8_t* rows = font.glyph(static_cast<unsigned char>(c));
    for (int r = 0; r < font.height; ++r)
        for (int b = 0; b < 8; ++b) {
            const bool on = fb.pixel(col * 8 + b, row * font.height + r) != 0;
            if (on != ((rows[r] & (0x80 >> b)) != 0)) return false;
        }
    return true;
}

TEST(FramebufferText, LandsAtTheTopLeftLineByLine) {
    Framebuffer fb;
    fb.reset();
    fb.line(0, 0, 639, 0);  // the text cell is written whole, over what was drawn
    fb.put_text("Hi\nA\tB");
    EXPECT_TRUE(cell_shows(fb, 0, 0, 'H'));
    EXPECT_TRUE(cell_shows(fb, 1, 0, 'i'));
    EXPECT_EQ(fb.pixel(16, 0), 15);  // the line beyond the text is untouched
    EXPECT_TRUE(cell_shows(fb, 0, 1, 'A'));
    EXPECT_TRUE(cell_shows(fb, 8, 1, 'B'));
    const int h = bgi::console_font().height;
    for (int y = 2 * h; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) ASSERT_EQ(fb.pixel(x, y), 0) << x << "," << y;
}

TEST(FramebufferText, WrapsErasesAndScrolls) {
    const int rows = screen_height / bgi::console_font().height;
    Framebuffer fb;
    fb.reset();
    fb.put_text(std::string(80, 'M') + "W");  // the 81st character starts the next line
    EXPECT_TRUE(cell_shows(fb, 79, 0, 'M'));
    EXPECT_TRUE(cell_shows(fb, 0, 1, 'W'));

    fb.reset();
    fb.put_text("AB\b \b");  // the echo of a backspace removes the character
    EXPECT_TRUE(cell_shows(fb, 0, 0, 'A'));
    EXPECT_TRUE(cell_shows(fb, 1, 0, ' '));

    fb.reset();
    fb.put_text("X" + std::string(rows - 1, '\n') + "Y");  // the last text line, no scroll yet
    EXPECT_TRUE(cell_shows(fb, 0, 0, 'X'));
    EXPECT_TRUE(cell_shows(fb, 0, rows - 1, 'Y'));
    fb.put_text("\nZ");  // one more line: everything moves up one text line
    EXPECT_TRUE(cell_shows(fb, 0, rows - 2, 'Y'));
    EXPECT_TRUE(cell_shows(fb, 0, rows - 1, 'Z'));
    EXPECT_FALSE(cell_shows(fb, 0, 0, 'X'));
}

TEST(ConsoleFont, IsAnEightPixelFontWithPrintableAscii) {
    const bgi::Font& font = bgi::console_font();
    ASSERT_TRUE(font.height == 8 || font.height == 16) << font.source;
    // Distinct letters have distinct glyphs (a font read with the wrong layout would not).
    EXPECT_NE(std::string(reinterpret_cast<const char*>(font.glyph('A')), font.height),
              std::string(reinterpret_cast<const char*>(font.glyph('B')), font.height))
        << font.source;
    bgi::Font none;
    EXPECT_FALSE(bgi::load_psf("/nonexistent/font.psf", none));
    EXPECT_FALSE(bgi::load_psf(VOICE_FIXTURES, none));  // a folder, not a font
}

}  // namespace
