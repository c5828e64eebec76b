/*
 * Checks save_confusion_png by saving pictures into temporary folders and decoding them with
 * libpng, so that the tests judge sizes and colours instead of file bytes. Most tests build a
 * CONFUSION_PICTURE, save it and pass the file to read_png, whose Image they then measure. The
 * folder's contents are compared too, to see that a save leaves nothing but its picture, and a
 * failed one nothing at all. Each test works in its own TempDir, so no state passes between them.
 */
#include "tameval/confusion_png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/unit/temp_dir.h"

namespace {

using tameval::CONFUSION_PICTURE;
using test_support::TempDir;
namespace fs = std::filesystem;

// A PNG file as libpng reads it back, converted to 8-bit RGB; empty when it cannot be read.
struct Image {
    int width = 0, height = 0;
    // -1 stands for nothing read, because 0 is a real PNG colour type (grey).
    int color_type = -1, bit_depth = 0;
    // Three bytes a pixel, rows from the top down with no padding between them.
    std::vector<std::uint8_t> rgb;

    // The caller keeps x and y inside the picture; nothing is checked here. In a picture 640 wide,
    // pixel (2, 1) starts at byte (1 * 640 + 2) * 3 = 1926.
    std::array<int, 3> at(int x, int y) const {
        const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

Image read_png(const std::string& path) {
    Image image;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return image;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    // libpng reports a fatal error by jumping back here with a non-zero value. A fresh Image is
    // returned because the one being filled may already have a size.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return Image{};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    image.color_type = png_get_color_type(png, info);
    image.bit_depth = png_get_bit_depth(png, info);
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    // Only an 8-bit RGB file is decoded. Any other keeps its size, type and depth, with rgb left
    // at the zeros from resize, so a test can still report what the file was.
    if (image.color_type == PNG_COLOR_TYPE_RGB && image.bit_depth == 8) {
        // The row pointers lead into rgb, so rgb must have its final size before this loop and
        // keep it until the image is read.
        for (int y = 0; y < image.height; ++y)
            rows.push_back(image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3);
        png_read_image(png, rows.data());
        // Reads on to the end of the PNG, so that damage after the pixels is also an error.
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return image;
}

// The order of a directory_iterator is unspecified; the callers expect a single name, so they need
// no sorting.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

CONFUSION_PICTURE digits() {
    CONFUSION_PICTURE p;
    p.title = "tameval: 173 of 200 correct (86.5%)";
    for (int i = 0; i < 10; ++i) {
        p.rows.push_back(std::to_string(i));
        p.columns.push_back(std::to_string(i));
    }
    p.columns.push_back("none");
    for (int r = 0; r < 10; ++r) {
        std::vector<long> row(11, 0);
        row[r] = 17;
        row[(r + 3) % 11] = 2;
        // Added, not assigned, because in row 7 the column (7 + 3) % 11 is 10 too: that cell
        // becomes 2 + 1 = 3. Every row thus sums to 20.
        row[10] += 1;
        p.counts.push_back(row);
    }
    return p;
}

TEST(ConfusionPng, WritesAnRgbPictureThatLibpngReadsBack) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(tameval::save_confusion_png(digits(), dir.file("m.png"), error)) << error;
    const Image image = read_png(dir.file("m.png"));
    EXPECT_EQ(image.color_type, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(image.bit_depth, 8);
    // Eleven columns and ten rows of cells that hold a 2x glyph each, and no more than a screen.
    EXPECT_GE(image.width, 11 * 3 * 16);
    EXPECT_GE(image.height, 10 * 16);
    EXPECT_LE(image.width, 1600);
    EXPECT_LE(image.height, 1200);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"m.png"});
}

// Two pictures that differ only in which of the two cells of the one row holds which count have
// the same layout, so the pixels that differ are those of the two cells: the left cell's shade is
// the commonest colour on the left of them.
TEST(ConfusionPng, AHigherShareOfTheRowIsADarkerShade) {
    struct Case {
        long low, high;
    };
    // The pairs run from an empty cell, through shares of 40% and 60%, to 49% against 51%, where
    // the shades must still differ.
    for (const Case& c : {Case{0, 5}, Case{1, 3}, Case{2, 3}, Case{1, 1999999}, Case{49, 51}}) {
        SCOPED_TRACE(std::to_string(c.low) + " against " + std::to_string(c.high));
        TempDir dir;
        std::string error;
        CONFUSION_PICTURE p;
        p.title = "shares";
        p.rows = {"x"};  // no column is "x": the row's accuracy is the same in both
        p.columns = {"a", "b"};
        p.counts = {{c.low, c.high}};
        ASSERT_TRUE(tameval::save_confusion_png(p, dir.file("low.png"), error)) << error;
        // The files are named after the left cell: low.png has the low count there, high.png the
        // high one.
        p.counts = {{c.high, c.low}};
        ASSERT_TRUE(tameval::save_confusion_png(p, dir.file("high.png"), error)) << error;
        const Image low = read_png(dir.file("low.png")), high = read_png(dir.file("high.png"));
        ASSERT_EQ(low.width, high.width);
        ASSERT_EQ(low.height, high.height);
        ASSERT_FALSE(low.rgb.empty());

        // These starting values make identical pictures fail the check after the loop. last is
        // overwritten at every difference, so it ends as the rightmost differing column of the
        // lowest row that has one.
        int first = low.width, last = -1;
        for (int y = 0; y < low.height; ++y)
            for (int x = 0; x < low.width; ++x)
                if (low.at(x, y) != high.at(x, y)) first = std::min(first, x), last = x;
        ASSERT_LT(first, last);
        // Only the left half of the differing span is counted, which is the left cell: with first
        // 100 and last 299, columns 100 to 198. The digits differ as well as the shade, hence the
        // vote for the commonest colour.
        std::map<std::array<int, 3>, int> low_colors, high_colors;
        for (int y = 0; y < low.height; ++y)
            for (int x = first; x < (first + last) / 2; ++x)
                if (low.at(x, y) != high.at(x, y))
                    ++low_colors[low.at(x, y)], ++high_colors[high.at(x, y)];
        // Needs a map that is not empty. On a tie the colour that sorts first wins, as only a
        // higher count replaces it.
        auto commonest = [](const std::map<std::array<int, 3>, int>& colors) {
            auto best = colors.begin();
            for (auto it = colors.begin(); it != colors.end(); ++it)
                if (it->second > best->second) best = it;
            return best->first;
        };
        auto brightness = [](std::array<int, 3> rgb) { return rgb[0] + rgb[1] + rgb[2]; };
        const auto light = commonest(low_colors), dark = commonest(high_colors);
        EXPECT_GT(brightness(light), brightness(dark));
        if (c.low == 0) {
            EXPECT_EQ(light, (std::array<int, 3>{255, 255, 255}));
        }
        EXPECT_GT(dark[2], dark[0]) << "a share is a shade of blue";
    }
}

TEST(ConfusionPng, AFailedWriteSaysWhyAndLeavesNothingBehind) {
    TempDir dir;
    // A folder that already has the target's name makes the save fail at a path whose parent
    // exists.
    fs::create_directory(dir.path() / "folder.png");
    struct Case {
        std::string target, reason;
    };
    for (const Case& c : {Case{dir.file("missing/m.png"), "No such file or directory"},
                          Case{dir.file("folder.png"), "Is a directory"}}) {
        SCOPED_TRACE(c.target);
        std::string error;
        EXPECT_FALSE(tameval::save_confusion_png(digits(), c.target, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // The same list fits both cases: the missing folder must not have been created, and no
        // partly written file may remain.
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"folder.png"});
        EXPECT_TRUE(fs::is_empty(dir.path() / "folder.png"));
    }
}

// Matrices at the edges of what tameval hands over still give a picture that reads back.
TEST(ConfusionPng, OddMatricesStillGiveAPicture) {
    struct Case {
        const char* what;
        CONFUSION_PICTURE picture;
    };
    const std::string long_name(200, 'w');
    // Each picture gives title, rows, columns and counts. The short counts have one number for two
    // rows of three columns, and the row of zeros has no total to take shares of. The bytes that
    // are not UTF-8 include sequences cut off early, such as \xe2\x80 without its third byte.
    const std::vector<Case> cases = {
        {"no rows and no columns", {"tameval: 0 of 0 correct", {}, {}, {}}},
        {"no rows", {"tameval: 0 of 0 correct", {}, {"none"}, {}}},
        {"rows without columns", {"t", {"a", "b"}, {}, {{}, {}}}},
        {"counts shorter than the columns", {"t", {"a", "b"}, {"a", "b", "none"}, {{4}}}},
        {"a row of zeros", {"t", {"a"}, {"a", "none"}, {{0, 0}}}},
        {"millions", {"t", {"a", "b"}, {"a", "b"}, {{2000000000L, 1}, {999999, 3000000}}}},
        {"names that are not UTF-8",
         {"\xff\xfe", {"\xc3", "\xe2\x80"}, {"\xc3", "b"}, {{1, 2}, {3, 4}}}},
        {"a long name", {std::string(500, 't'), {long_name}, {long_name, "none"}, {{7, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string error;
        ASSERT_TRUE(tameval::save_confusion_png(c.picture, dir.file("m.png"), error)) << error;
        const Image image = read_png(dir.file("m.png"));
        EXPECT_GT(image.width, 0);
        EXPECT_GT(image.height, 0);
        EXPECT_LE(image.width, 2000) << "long names and titles are cut";
        EXPECT_FALSE(image.rgb.empty());
    }
}

// A name is cut to a sane width: one much longer than that makes no wider picture than one just
// longer than that.
TEST(ConfusionPng, LongNamesAreCut) {
    TempDir dir;
    std::vector<int> widths;
    for (std::size_t length : {30, 300}) {
        const std::string name(length, 'n');
        CONFUSION_PICTURE p{"t", {name, "b"}, {name, "b", "none"}, {{3, 1, 0}, {0, 4, 0}}};
        std::string error;
        ASSERT_TRUE(tameval::save_confusion_png(p, dir.file("m.png"), error)) << error;
        // The width is taken now because the next round saves over the same file.
        widths.push_back(read_png(dir.file("m.png")).width);
    }
    EXPECT_EQ(widths[0], widths[1]);
    // An unreadable picture has width 0, so two failed reads would pass the comparison above.
    EXPECT_GT(widths[0], 0);
}

}  // namespace
