#include "voicelib/plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "display_fixture.h"
#include "platform/bgi/graphics.h"
#include "platform/conio/conio.h"

namespace {

class PlotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::use_backend_none();
        int drive = DETECT, mode = 0;
        initgraph(&drive, &mode, "c:\\tc");
    }
    void TearDown() override { closegraph(); }

    // The top and bottom lit rows of a column, or nothing when it is empty.
    static std::optional<std::pair<int, int>> column(int x) {
        std::optional<std::pair<int, int>> extent;
        for (int y = 0; y < bgi::screen_height; ++y) {
            if (bgi::screen().pixel(x, y) == 0) continue;
            if (!extent) extent = std::make_pair(y, y);
            extent->second = y;
        }
        return extent;
    }
};

// A sound with something in every stretch: a rising and falling ramp with a spike on the
// last sample, which must be visible in the last column.
std::vector<std::int8_t> test_sound(int count) {
    std::vector<std::int8_t> s(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j) s[j] = static_cast<std::int8_t>((j * 7) % 201 - 100);
    if (count > 0) s.back() = 127;
    return s;
}

TEST_F(PlotTest, NoSamplesDrawNothing) {
    const std::int8_t sample = 50;
    plot_wave(&sample, 0);
    drawwave(&sample, 0);
    for (int x = 0; x < bgi::screen_width; ++x) ASSERT_FALSE(column(x)) << x;
}

TEST_F(PlotTest, ConstantSoundsGiveTheDocumentedRows) {
    struct Case {
        std::int8_t value;
        int top, bottom;
    };
    // 0 is the centre row 239, one row per amplitude step; -128 spans two rows because the
    // largest sample of a column starts at -127.
    for (const Case c :
         {Case{0, 239, 239}, Case{-128, 366, 367}, Case{127, 112, 112}, Case{-1, 240, 240}}) {
        setgraphmode(-1);
        const std::vector<std::int8_t> s(300, c.value);
        plot_wave(s.data(), 300);
        for (int x = 0; x < 300; ++x) {
            ASSERT_EQ(column(x), std::make_pair(c.top, c.bottom)) << int{c.value} << " x " << x;
        }
        EXPECT_FALSE(column(300)) << "300 samples give columns 0 to 299 only";
    }
}

TEST_F(PlotTest, LongSoundsFillTheWidthAndEveryColumnHoldsItsExtremes) {
    for (const int count : {641, 1000, 1278, 3000, 40000}) {
        setgraphmode(-1);
        const std::vector<std::int8_t> s = test_sound(count);
        plot_wave(s.data(), static_cast<std::uint16_t>(count));
        // Column x stands for the samples j with floor(j * 640 / count) = x, that is
        // ceil(x * count / 640) <= j < ceil((x + 1) * count / 640).
        for (int x = 0; x < 640; ++x) {
            const long first = (static_cast<long>(x) * count + 639) / 640;
            const long end = (static_cast<long>(x + 1) * count + 639) / 640;
            ASSERT_LT(first, end) << count << " column " << x << " has no samples";
            int max = -127, min = 128;
            for (long j = first; j < end; ++j) {
                max = std::max<int>(max, s[j]);
                min = std::min<int>(min, s[j]);
            }
            ASSERT_EQ(column(x), std::make_pair(239 - max, 239 - min)) << count << " x " << x;
        }
        EXPECT_EQ(column(639)->first, 239 - 127) << count << ": the last sample is shown";
    }
}

TEST_F(PlotTest, DrawwaveIsTheSamePictureTenRowsLower) {
    const std::vector<std::int8_t> s = test_sound(3000);
    plot_wave(s.data(), 3000);
    std::vector<std::uint8_t> upper(bgi::screen().data(), bgi::screen().data() + 640 * 480);
    setgraphmode(-1);
    drawwave(s.data(), 3000);
    const std::uint8_t* lower = bgi::screen().data();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::uint8_t above = y >= 10 ? upper[(y - 10) * 640 + x] : 0;
            ASSERT_EQ(lower[y * 640 + x], above) << x << "," << y;
        }
}

TEST(PlotColumn, MapsSamplesAsThePlotDrawsThem) {
    struct Case {
        std::uint32_t position;
        std::uint16_t count;
        std::uint16_t column;
    };
    // clang-format off
    const Case cases[] = {
        {0, 300, 0},      {299, 300, 299},    {300, 300, 300},  // one column per sample
        {639, 640, 639},  {640, 640, 639},                       // the end of a full screen
        {9000, 10000, 576}, {5000, 10000, 320},                  // position x 640 / count
        {39999, 40000, 639}, {40000, 40000, 639}, {0, 40000, 0},
        {5, 0, 0},                                               // no sound
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(sample_column(c.position, c.count), c.column) << c.position << " of " << c.count;
}

TEST_F(PlotTest, PlotDisplayRunsItsStepsWithThePictureUp) {
    closegraph();
    PLOT_DISPLAY display;
    display.crtmode = -1;
    const std::vector<std::int8_t> s(100, 0);
    bool worked = false;
    conio::push_key('x');  // the key that ends the picture
    conio::push_key('y');  // the next key, left for the program
    const auto look = [&] {
        worked = bgi::in_graphics_mode();
        EXPECT_EQ(bgi::screen().pixel(50, 249), 4);  // drawn 10 rows lower, red
        EXPECT_EQ(bgi::screen().pixel(50, 239), 0);
    };
    plot_display(display, s.data(), 100, {.color = 4, .lower = true, .work = look});
    EXPECT_TRUE(worked);
    EXPECT_FALSE(bgi::in_graphics_mode());
    EXPECT_EQ(display.drive, VGA);  // written back by initgraph for the next plot displays
    EXPECT_EQ(display.mode, VGAHI);
    EXPECT_EQ(getch(), 'y');

    // Without a key wait (the cut dialogue reads its answer in the work instead), and in the
    // default colour.
    plot_display(display, s.data(), 100,
                 {.work = [] { EXPECT_EQ(bgi::screen().pixel(50, 239), bgi::default_color); },
                  .wait_key = false});
    EXPECT_FALSE(bgi::in_graphics_mode());
    int drive = DETECT, mode = 0;
    initgraph(&drive, &mode, "c:\\tc");  // for TearDown
}

}  // namespace
