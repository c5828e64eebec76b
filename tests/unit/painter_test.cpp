#include "platform/bgi/painter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

// The box of the pixels that are not black: left, top, right, bottom (inclusive); all -1 when
// there are none.
struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
};
Box inked(bgi::Painter& painter) {
    const std::vector<std::uint32_t> pixels = painter.pixels();
    Box b;
    for (int y = 0; y < painter.height(); ++y)
        for (int x = 0; x < painter.width(); ++x)
            if (pixels[static_cast<std::size_t>(y) * painter.width() + x] != 0) {
                if (b.left < 0 || x < b.left) b.left = x;
                if (b.top < 0) b.top = y;
                b.right = std::max(b.right, x);
                b.bottom = y;
            }
    return b;
}

// Hard edges (the screen's pictures, which draw no text) leave no colour but those drawn, shapes
// at fractions of a pixel and dashes included.
TEST(Painter, WithoutSmoothingOnlyTheColoursDrawnAppear) {
    bgi::Painter p(120, 60, false);
    p.rect(0.5, 0.5, 30.25, 20.75, 0xAA00AA);
    p.line(3.3, 50.2, 110.7, 7.9, 0x55FF55, 1.5, true);
    p.frame(40, 30, 50, 20, 0xFFFF55);
    p.polyline({{0, 59}, {60, 40}, {119, 59}}, 0x5555FF, 1.0);
    const std::vector<std::uint32_t> pixels = p.pixels();
    const std::set<std::uint32_t> colours(pixels.begin(), pixels.end());
    EXPECT_EQ(colours, (std::set<std::uint32_t>{0x000000, 0xAA00AA, 0x55FF55, 0xFFFF55, 0x5555FF}));
}

// Cells drawn at once are the pixels of the same rectangles drawn one after another: at
// fractions of a pixel, overlapping, thinner and shorter than a pixel, at the picture's edges
// and past them, in colours of whole bytes and between them, smoothed or not.
TEST(Painter, CellsAreTheirRectanglesPixelForPixel) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const bool smooth : {true, false}) {
        for (int picture = 0; picture < 40; ++picture) {
            SCOPED_TRACE(testing::Message() << "smooth " << smooth << ", picture " << picture);
            std::vector<bgi::Painter::CELL> cells;
            for (int i = 0; i < 60; ++i) {
                bgi::INK ink{unit(random), unit(random), unit(random)};
                if (i % 3 == 0) ink = bgi::ink_of(static_cast<std::uint32_t>(random() & 0xFFFFFF));
                const double w = i % 4 == 0 ? 1.0 : unit(random) * (i % 2 ? 0.8 : 12.0);
                const double h = unit(random) * (i % 5 == 0 ? 0.6 : 9.0) + (i % 7 == 0 ? 0.5 : 0.0);
                cells.push_back({unit(random) * 70 - 6, unit(random) * 50 - 5, w, h, ink});
            }
            bgi::Painter one_by_one(64, 44, smooth), at_once(64, 44, smooth);
            one_by_one.rect(3.25, 2.5, 40.6, 30.1, 0x5555FF);
            at_once.rect(3.25, 2.5, 40.6, 30.1, 0x5555FF);
            for (const auto& c : cells) one_by_one.rect(c.x, c.y, c.w, c.h, c.ink);
            at_once.cells(cells);
            ASSERT_EQ(at_once.pixels(), one_by_one.pixels());
        }
    }
    // Enough cells for bands of rows filled at once: a spectrogram's columns of overlapping
    // cells, each a pixel wide at a fraction of a pixel.
    std::vector<bgi::Painter::CELL> cells;
    for (int column = 0; column < 160; ++column)
        for (int bin = 0; bin < 129; ++bin)
            cells.push_back({3.37 + column,
                             150.2 - bin * 1.13,
                             1.0,
                             1.13 + 0.5,
                             {unit(random), unit(random), unit(random)}});
    bgi::Painter one_by_one(170, 160, true), at_once(170, 160, true);
    for (const auto& c : cells) one_by_one.rect(c.x, c.y, c.w, c.h, c.ink);
    at_once.cells(cells);
    EXPECT_EQ(at_once.pixels(), one_by_one.pixels());
}

// A text turned a quarter left stands as tall as the same text lies wide, and ends at the point
// it starts from: its baseline runs up from there, its glyphs to the left of it.
TEST(Painter, TextUpReadsFromTheBottomUp) {
    const std::string word = "spoken";
    bgi::Painter across(200, 200, true), up(200, 200, true);
    across.text(20, 100, word, 20, 0xFFFFFF);
    up.text_up(100, 180, word, 20, 0xFFFFFF);
    const Box a = inked(across), u = inked(up);
    ASSERT_GE(a.left, 0);
    ASSERT_GE(u.left, 0);
    EXPECT_NEAR(u.bottom - u.top, a.right - a.left, 2);
    EXPECT_NEAR(u.right - u.left, a.bottom - a.top, 2);
    EXPECT_LE(u.bottom, 181);
    EXPECT_LE(u.right, 101 + 20 / 4);  // the descent of 'p' only
    EXPECT_GT(u.left, 100 - 20);
    const bgi::TEXT_SIZE size = across.measure(word, 20);
    EXPECT_GE(size.advance, a.right - a.left);  // the ink, and the bearings either side
    EXPECT_LT(size.advance, a.right - a.left + 8);
    EXPECT_GT(size.ascent, 0);
}

}  // namespace
