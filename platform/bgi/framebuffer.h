// The graphics screen: 640 x 480 pixels, each one of the 16 colours of the PC palette, with the
// drawing state that the graphics calls keep (drawing colour, text position).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bgi {

inline constexpr int screen_width = 640;
inline constexpr int screen_height = 480;
inline constexpr int default_color = 15;  // white, the library's default drawing colour
inline constexpr int text_color = 15;     // text written in graphics mode

// The 16 colours of the PC (EGA/VGA default palette) as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// What the columns of the screen stand for when they show a sound: sample x * count / columns
// at column x (x below columns), at rate_hz. A backend that can add a time axis beside the
// picture draws it from this; the pixels do not change. count 0: the screen shows no sound.
struct TimeAxis {
    std::uint32_t count = 0;
    std::uint32_t rate_hz = 0;
    int columns = 0;
    bool operator==(const TimeAxis&) const = default;
};

class Framebuffer {
  public:
    // Clears every pixel to colour 0 and restores the drawing defaults.
    void reset();

    void set_color(int color) { color_ = color & 15; }
    int color() const { return color_; }

    std::uint8_t pixel(int x, int y) const { return pixels_[y * screen_width + x]; }
    const std::uint8_t* data() const { return pixels_.data(); }

    // A line from (x1, y1) to (x2, y2), both ends included, in the drawing colour; the parts
    // outside the screen are not drawn.
    void line(int x1, int y1, int x2, int y2);

    // Text as the console writes it: from the text position, one character cell after another;
    // "\n" starts the next line, "\r" goes back to its start, "\b" one cell left, "\t" to the
    // next multiple of 8 columns. A line longer than the screen wraps; below the last text line
    // the screen scrolls up by one text line.
    void put_text(std::string_view text);

    // The text written since the last reset, as it was written.
    const std::string& text() const { return text_; }

    // The text rows as put_text left them on the screen (wrapped, scrolled): from the top to the
    // last row any character was written in, each as UTF-8 without its trailing blanks.
    std::vector<std::string> text_lines() const;

    // The sound the columns show, as the last plot set it; reset() forgets it.
    void set_time_axis(const TimeAxis& axis) { time_axis_ = axis; }
    const TimeAxis& time_axis() const { return time_axis_; }

    // Grows whenever a pixel may have changed: what a backend compares to know that it has to
    // show the screen again.
    std::uint64_t version() const { return version_; }

  private:
    void put_pixel(int x, int y) {
        pixels_[y * screen_width + x] = static_cast<std::uint8_t>(color_);
    }
    void new_line();

    std::array<std::uint8_t, screen_width * screen_height> pixels_{};
    std::string text_;
    std::vector<std::u32string> cells_;  // the characters of the text rows; 0: never written
    int used_rows_ = 0;                  // rows that hold a character
    TimeAxis time_axis_;
    int color_ = default_color;
    int text_column_ = 0;
    int text_row_ = 0;
    std::uint64_t version_ = 0;
};

}  // namespace bgi
