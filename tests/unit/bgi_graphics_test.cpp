/*
 * Checks drawing, console text and picture saving in graphics mode by reading back pixels, the
 * mode and the PNG files written. A test picks its backend with use_backend_none, which can name a
 * folder for the pictures, then calls initgraph, draws and calls closegraph. The screen and the
 * waiting keys outlive a single test, so each one sets up its own start.
 */
#include "platform/bgi/graphics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "display_fixture.h"
#include "platform/conio/conio.h"
#include "platform/report.h"

namespace {

namespace fs = std::filesystem;

using test_support::use_backend_none;

// The rectangle is half-open: (0, 0, 8, 8) reads columns and rows 0 to 7. Colour 0 counts as
// unlit.
bool any_lit(int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (bgi::screen().pixel(x, y) != 0) return true;
    return false;
}

TEST(Graphics, ModeIsMinusOneUntilGraphicsStarts) {
    if (bgi::backend_name()[0] != '\0') GTEST_SKIP() << "graphics already started in this run";
    use_backend_none();
    EXPECT_EQ(getgraphmode(), -1);
    EXPECT_FALSE(bgi::in_graphics_mode());
    int drive = DETECT, mode = 0;
    initgraph(&drive, &mode, "c:\\tc");
    EXPECT_EQ(getgraphmode(), VGAHI);
    closegraph();
}

TEST(Graphics, InitgraphDetectsAndSetgraphmodeClearsAndRestoresDefaults) {
    use_backend_none();
    int drive = DETECT, mode = 0;
    initgraph(&drive, &mode, "c:\\tc");
    EXPECT_EQ(drive, VGA);
    EXPECT_EQ(mode, VGAHI);
    EXPECT_EQ(getmaxx(), 639);
    EXPECT_EQ(getmaxy(), 479);
    setcolor(4);
    line(0, 100, 639, 100);
    EXPECT_EQ(bgi::screen().pixel(320, 100), 4);
    setgraphmode(-1);
    EXPECT_EQ(getgraphmode(), VGAHI);
    EXPECT_EQ(bgi::screen().pixel(320, 100), 0);
    // No setcolor comes before this line, so its pixel shows whether setgraphmode replaced colour
    // 4 with the default.
    line(0, 100, 639, 100);
    EXPECT_EQ(bgi::screen().pixel(320, 100), bgi::default_color);
    closegraph();
    // Asked again with the values written back: the same screen.
    initgraph(&drive, &mode, "c:\\tc");
    EXPECT_EQ(drive, VGA);
    EXPECT_EQ(mode, VGAHI);
    closegraph();
}

TEST(Graphics, TextGoesOnTheScreenOnlyInGraphicsMode) {
    use_backend_none();
    int drive = DETECT, mode = 0;
    initgraph(&drive, &mode, "c:\\tc");
    setgraphmode(-1);
    con_printf("plot voice feature now...\n");
    EXPECT_TRUE(any_lit(0, 0, 8, 8));        // "p" at the top left
    EXPECT_FALSE(any_lit(0, 16, 640, 480));  // one line of text, nothing below it
    closegraph();
    // Back in text mode the console writes to standard output, not on the screen.
    initgraph(&drive, &mode, "c:\\tc");
    closegraph();
    con_printf("text mode\n");
    // The text drawn before the first closegraph must be gone as well, not only the new line kept
    // off the screen.
    EXPECT_FALSE(any_lit(0, 0, 640, 480));
    line(0, 0, 639, 0);  // no drawing outside graphics mode
    EXPECT_FALSE(any_lit(0, 0, 640, 1));
}

TEST(Graphics, EachWaitOnAChangedScreenSavesOnePng) {
    // The process id keeps runs at the same time apart. Leftovers are removed first, since a stale
    // screen-0003.png would fail the test.
    const fs::path dir = fs::temp_directory_path() / ("bgi-screens-" + std::to_string(getpid()));
    fs::remove_all(dir);
    use_backend_none(dir.string());
    int drive = DETECT, mode = 0;
    initgraph(&drive, &mode, "c:\\tc");
    line(0, 239, 639, 239);
    conio::push_key('a');
    conio::push_key('b');
    conio::push_key('c');
    getch();  // the first wait on this screen: saved
    getch();  // nothing changed: not saved again
    con_printf("x");
    getch();
    closegraph();

    ASSERT_TRUE(fs::exists(dir / "screen-0001.png"));
    ASSERT_TRUE(fs::exists(dir / "screen-0002.png"));
    EXPECT_FALSE(fs::exists(dir / "screen-0003.png"));
    std::ifstream png(dir / "screen-0001.png", std::ios::binary);
    // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // then 4 each of width and height. 0x0280 is 640 and 0x01e0 is 480.
    std::string head(24, '\0');
    png.read(head.data(), 24);
    EXPECT_EQ(head.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The header chunk: width 640 and height 480, big-endian.
    EXPECT_EQ(head.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\xe0", 8));
    fs::remove_all(dir);
    use_backend_none();
}

TEST(Graphics, AnUnwritableScreenFolderLosesNothingElse) {
    use_backend_none("/proc/no-such-folder");
    int drive = DETECT, mode = 0;
    initgraph(&drive, &mode, "c:\\tc");
    line(0, 0, 10, 0);
    conio::push_key('a');
    testing::internal::CaptureStderr();
    EXPECT_EQ(getch(), 'a');
    const std::string err = testing::internal::GetCapturedStderr();
    // One line, with the program's name like every platform message.
    const std::string start =
        std::string(platform::program_name()) + ": Cannot save the screen as /proc/no-such-folder/";
    EXPECT_EQ(err.rfind(start, 0), 0u) << err;
    // The first newline must be the last character, so there is exactly one line. Empty output
    // would pass here, as npos equals 0 - 1, but fails the check above.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    closegraph();
    use_backend_none();
}

}  // namespace
