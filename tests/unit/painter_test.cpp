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

// A grid drawn at once is the pixels of its cells drawn one after another with rect: columns
// at fractions of a pixel, cells overlapping, shorter than a pixel, at the picture's edges and
// past them, in colours of whole bytes and between them, smoothed or not; and a grid of a
// spectrogram's size, whose bands of rows are filled at once.
TEST(Painter, AGridIsItsCellsPixelForPixel) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto one_by_one = [](bgi::Painter& p, double x0, int columns,
                               const std::vector<bgi::Painter::ROW>& rows,
                               const std::vector<bgi::INK>& inks) {
        for (int c = 0; c < columns; ++c)
            for (std::size_t r = 0; r < rows.size(); ++r)
                p.rect(x0 + c, rows[r].y, 1.0, rows[r].h, inks[c * rows.size() + r]);
    };
    struct Grid {
        int width, height, columns, rows;
        bool smooth;
    };
    std::vector<Grid> grids;
    for (int i = 0; i < 30; ++i) grids.push_back({64, 44, 1 + i * 3 % 70, 1 + i % 12, i % 3 != 0});
    grids.push_back({170, 160, 160, 129, true});
    for (const Grid& g : grids) {
        SCOPED_TRACE(testing::Message() << g.columns << " x " << g.rows << ", smooth " << g.smooth);
        const double x0 = unit(random) * 10 - 4;
        std::vector<bgi::Painter::ROW> rows;
        for (int r = 0; r < g.rows; ++r) {
            if (g.columns == 160) {  // the spectrogram's: rows up from the bottom, overlapping
                rows.push_back({150.2 - r * 1.13, 1.13 + 0.5});
            } else {
                rows.push_back({unit(random) * 54 - 5,
                                unit(random) * (r % 3 == 0 ? 0.7 : 9.0) + (r % 4 == 0 ? 0.5 : 0)});
            }
        }
        std::vector<bgi::INK> inks;
        for (int i = 0; i < g.columns * g.rows; ++i)
            inks.push_back(i % 3 == 0 ? bgi::ink_of(static_cast<std::uint32_t>(random() & 0xFFFFFF))
                                      : bgi::INK{unit(random), unit(random), unit(random)});
        bgi::Painter single(g.width, g.height, g.smooth), grid(g.width, g.height, g.smooth);
        single.rect(3.25, 2.5, 40.6, 30.1, 0x5555FF);
        grid.rect(3.25, 2.5, 40.6, 30.1, 0x5555FF);
        one_by_one(single, x0, g.columns, rows, inks);
        grid.grid(x0, g.columns, rows,
                  [&](int c, int r) { return inks[static_cast<std::size_t>(c * g.rows + r)]; });
        ASSERT_EQ(grid.pixels(), single.pixels());
    }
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
