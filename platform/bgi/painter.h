// A picture drawn with cairo in memory, for the programs' own pictures (tamview's, tameval's
// confusion matrix): rectangles, lines, a path, and text in the desktop's sans-serif face, at
// fractional coordinates; the shapes smoothed or (for the screen, whose 16 colours must stay
// exact) not, the text always smoothed.
// Colours are 0xRRGGBB, or their three parts from 0 to 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bgi {

struct INK {
    double r, g, b;  // 0 to 1
};
INK ink_of(std::uint32_t rgb);

// How a text is measured in its size: the length it advances, and the face's ascent above the
// baseline and descent below it.
struct TEXT_SIZE {
    double advance, ascent, descent;
};

class Painter {
  public:
    // A picture of width x height, black until drawn on; smooth is false for hard edges.
    Painter(int width, int height, bool smooth);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    void rect(double x, double y, double w, double h, std::uint32_t rgb);
    void rect(double x, double y, double w, double h, const INK& ink);
    // A grid of cells, each filled as rect fills it, one after another, with the same pixels:
    // column c from x0 + c, a pixel wide, its cells rows[0], rows[1]... (their top and height),
    // the cell of column c and row r in ink(c, r). Smoothed, they are put straight into the
    // picture, at a small part of rect's cost each; ink is then called from several threads at
    // once, and may be called more than once for a cell.
    struct ROW {
        double y, h;
    };
    void grid(double x0, int columns, const std::vector<ROW>& rows,
              const std::function<INK(int column, int row)>& ink);
    // A line width wide, solid or in dashes of 4 with gaps of 3.
    void line(double x1, double y1, double x2, double y2, std::uint32_t rgb, double width = 1.0,
              bool dashed = false);
    // A frame of one pixel just inside the rectangle.
    void frame(double x, double y, double w, double h, std::uint32_t rgb);
    // Lines through the points, in order, stroked width wide.
    void polyline(const std::vector<std::pair<double, double>>& points, std::uint32_t rgb,
                  double width);

    TEXT_SIZE measure(const std::string& text, double size);
    // A text with its baseline's left end at x, y.
    void text(double x, double y, const std::string& text, double size, std::uint32_t rgb);
    // A text turned a quarter left, read from the bottom up, its baseline's lower end at x, y.
    void text_up(double x, double y, const std::string& text, double size, std::uint32_t rgb);

    // The pixels drawn so far, 0xRRGGBB, a row after another.
    std::vector<std::uint32_t> pixels();
    // Row y of them as the picture holds it, without a copy: 0xRRGGBB in the low three bytes of
    // each word (the high byte is not the picture's), until the next drawing call.
    const std::uint32_t* row(int y);

  private:
    void colour(const INK& ink);

    int width_, height_;
    bool smooth_;
    struct Cairo;
    Cairo* cairo_;
};

}  // namespace bgi
