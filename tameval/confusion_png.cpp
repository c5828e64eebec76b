#include "tameval/confusion_png.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/bgi/painter.h"
#include "platform/bgi/png.h"
#include "platform/files/replace_file.h"

namespace tameval {

namespace {

struct RGB {
    std::uint8_t r, g, b;
};

constexpr RGB white{255, 255, 255};
constexpr RGB black{0, 0, 0};
constexpr RGB grid_line{205, 205, 205};
constexpr RGB faint{185, 185, 185};
constexpr RGB caption_color{90, 90, 90};
constexpr RGB correct_outline{230, 120, 0};  // orange: it stands out on every shade of blue

// The shades from an empty share (white) to a full one (a strong blue), evenly spaced; each is
// darker than the one before.
constexpr std::array<RGB, 9> blues = {{{247, 251, 255},
                                       {222, 235, 247},
                                       {198, 219, 239},
                                       {158, 202, 225},
                                       {107, 174, 214},
                                       {66, 146, 198},
                                       {33, 113, 181},
                                       {8, 81, 156},
                                       {8, 48, 107}}};

constexpr double text_size = 20;  // the size of every text
constexpr int name_limit = 16;    // characters of a label's name shown; longer ones are cut
// The picture widens to hold its title, so this bounds that width: 80 characters of 16 pixels are
// 1280.
constexpr int title_limit = 80;
constexpr int margin = 16;

// The shade of a share of a row, 0 to 1.
RGB shade(double share) {
    share = std::clamp(share, 0.0, 1.0);
    // Nine shades make eight steps. A share of 0.3 falls at 2.4, which is four tenths of the way
    // from blues[2] to blues[3], and its red is 198 - 16 = 182.
    const double at = share * (blues.size() - 1);
    // A share of 1 falls at 8, the last shade, which has no successor; held to 7, it is mixed from
    // blues[7] and blues[8] with t = 1 and gives blues[8] exactly.
    const std::size_t i = std::min(static_cast<std::size_t>(at), blues.size() - 2);
    const double t = at - static_cast<double>(i);
    auto mix = [t](std::uint8_t a, std::uint8_t b) {
        // b - a is computed as int, so it may be negative when the shade darkens; the 0.5 makes
        // the cast round to the nearest value.
        return static_cast<std::uint8_t>(a + (b - a) * t + 0.5);
    };
    return {mix(blues[i].r, blues[i + 1].r), mix(blues[i].g, blues[i + 1].g),
            mix(blues[i].b, blues[i + 1].b)};
}

// Weighs the channels by how bright they look, to choose white or black ink. With 140 as the
// border the ink changes between blues[4], at about 158, and blues[5], at about 128.
bool is_dark(RGB c) {
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b < 140;
}

std::uint32_t rgb_of(RGB c) {
    return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
}

// The code points of UTF-8 text; a malformed byte stands for itself as U+FFFD.
std::u32string decode(const std::string& text) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[at++]);
        // The lead byte tells how many continuation bytes follow. One from 0x80 to 0xBF is itself
        // a continuation byte with no lead before it and gets -1.
        int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (extra < 0) {
            out.push_back(0xFFFD);
            continue;
        }
        // The mask keeps the lead's payload: five bits for one extra byte, four for two, three for
        // three. C3 A9 thus gives 3, then 3 * 64 + 0x29 = 0xE9.
        char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
        for (; extra > 0; --extra) {
            // The byte that breaks a sequence is not consumed, so it is read again as the lead of
            // the next character and no good text after a cut sequence is lost.
            if (at >= text.size() || (static_cast<std::uint8_t>(text[at]) & 0xC0) != 0x80) {
                cp = 0xFFFD;
                break;
            }
            cp = (cp << 6) | (static_cast<std::uint8_t>(text[at++]) & 0x3F);
        }
        out.push_back(cp);
    }
    return out;
}

// UTF-8 of code points.
std::string encode(const std::u32string& text) {
    std::string out;
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Text of at most limit characters, the last one an ellipsis when it was cut; as UTF-8 that
// cairo takes (a malformed byte stands for itself as U+FFFD).
std::string clip(const std::string& text, std::size_t limit) {
    std::u32string points = decode(text);
    if (points.size() > limit) points = points.substr(0, limit - 1) + U"\u2026";
    return encode(points);
}

// A row without counts gives "-", as it has no share to show. 1 of 2 gives "50%", 9999 of 10000
// gives "99.9%" and 1 of 10000 gives "0.1%", so "100%" and "0%" appear only when they are exact.
std::string percent(long part, long whole) {
    if (whole <= 0) return "-";
    char text[16];
    const double p = 100.0 * static_cast<double>(part) / static_cast<double>(whole);
    // One decimal, never rounded up to 100% or down to 0%, without a ".0".
    std::snprintf(text, sizeof text, "%.1f",
                  part == whole ? 100.0
                  : part == 0   ? 0.0
                                : std::clamp(p, 0.1, 99.9));
    std::string shown = text;
    if (shown.ends_with(".0")) shown.resize(shown.size() - 2);
    return shown + "%";
}

// The painter with the picture's one size of text, placed by its top left corner as the layout
// places it.
class Canvas {
  public:
    Canvas(int width, int height) : painter_(width, height, true) {
        const bgi::TEXT_SIZE digit = painter_.measure("0", text_size);
        char_width_ = static_cast<int>(std::ceil(digit.advance));
        ascent_ = digit.ascent;
        char_height_ = static_cast<int>(std::ceil(digit.ascent + digit.descent));
        fill(0, 0, width, height, white);
    }

    // A digit's width and a line's height.
    int char_width() const { return char_width_; }
    int char_height() const { return char_height_; }

    void fill(int x, int y, int w, int h, RGB c) {
        if (w > 0 && h > 0) painter_.rect(x, y, w, h, rgb_of(c));
    }

    // A frame of the given thickness just inside the rectangle.
    void frame(int x, int y, int w, int h, int thick, RGB c) {
        fill(x, y, w, thick, c);
        fill(x, y + h - thick, w, thick, c);
        fill(x, y, thick, h, c);
        fill(x + w - thick, y, thick, h, c);
    }

    int text_width(const std::string& text) {
        return static_cast<int>(std::ceil(painter_.measure(text, text_size).advance));
    }

    // Text from its top left corner, left to right.
    void text(int x, int y, const std::string& text, RGB c) {
        painter_.text(x, y + ascent_, text, text_size, rgb_of(c));
    }

    // Text turned a quarter left, read from the bottom up, from its bottom left corner.
    void text_up(int x, int bottom, const std::string& text, RGB c) {
        painter_.text_up(x + ascent_, bottom, text, text_size, rgb_of(c));
    }

    // The picture's rows as RGB.
    std::vector<std::uint8_t> rgb() {
        const std::vector<std::uint32_t> pixels = painter_.pixels();
        std::vector<std::uint8_t> out(pixels.size() * 3);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            out[i * 3] = static_cast<std::uint8_t>(pixels[i] >> 16);
            out[i * 3 + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
            out[i * 3 + 2] = static_cast<std::uint8_t>(pixels[i]);
        }
        return out;
    }

  private:
    bgi::Painter painter_;
    int char_width_ = 0, char_height_ = 0;
    double ascent_ = 0;
};

// Where everything goes, worked out from the names and the counts before anything is drawn.
struct Layout {
    int cw = 0, ch = 0;  // a character's cell
    int title_y = 0;
    int decided_y = 0;             // the caption over the columns
    int heads_y = 0, heads_h = 0;  // the column names
    bool heads_up = false;         // column names turned to read upwards
    int spoken_x = 0;              // the caption beside the rows
    int names_x = 0, names_w = 0;  // the row names, set flush right against the grid
    // The top left corner of the first cell.
    int grid_x = 0, grid_y = 0;
    int cell_w = 0, cell_h = 0;
    // The column of percentages to the right of the grid, its entries set flush right.
    int accuracy_x = 0, accuracy_w = 0;
    int legend_y = 0;
    int width = 0, height = 0;
};

// Rows of counts may be short or absent: a missing or negative count is taken as 0. Measuring and
// drawing both read through here, so they agree on each number's width.
long count_at(const CONFUSION_PICTURE& p, std::size_t r, std::size_t c) {
    if (r >= p.counts.size() || c >= p.counts[r].size()) return 0;
    return std::max(p.counts[r][c], 0L);
}

constexpr int legend_bar_w = 160;
const std::string spoken_caption = "spoken";
const std::string decided_caption = "decided";
const std::string accuracy_caption = "correct";
const std::string legend_low = "0%";
const std::string legend_high = "100% of the row";
const std::string legend_correct = "spoken = decided";
const std::string no_rows = "no recordings were scored";

Layout lay_out(const CONFUSION_PICTURE& p, const std::string& title,
               const std::vector<std::string>& rows, const std::vector<std::string>& columns,
               Canvas& text) {
    Layout l;
    l.cw = text.char_width();
    l.ch = text.char_height();
    int row_w = l.cw, column_w = l.cw, count_w = l.cw;
    for (const auto& r : rows) row_w = std::max(row_w, text.text_width(r));
    for (const auto& c : columns) column_w = std::max(column_w, text.text_width(c));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < columns.size(); ++c)
            count_w = std::max(count_w, text.text_width(std::to_string(count_at(p, r, c))));

    // A cell holds its count with room to spare; names a little wider than that widen the
    // columns, longer ones stand upright above them.
    int cell_text_w = std::max(count_w, 3 * l.cw);
    l.heads_up = column_w > cell_text_w + 2 * l.cw;
    if (!l.heads_up) cell_text_w = std::max(cell_text_w, column_w);
    l.cell_w = cell_text_w + l.cw;
    l.cell_h = l.ch + l.ch;
    l.heads_h = l.heads_up ? column_w : l.ch;

    l.title_y = margin;
    l.decided_y = l.title_y + l.ch + l.ch;
    l.heads_y = l.decided_y + l.ch + l.ch / 2;
    l.grid_y = l.heads_y + l.heads_h + l.ch / 2;
    l.spoken_x = margin;
    l.names_x = l.spoken_x + l.ch + l.cw;
    l.names_w = row_w;
    l.grid_x = l.names_x + l.names_w + l.cw;
    const int grid_w = static_cast<int>(columns.size()) * l.cell_w;
    const int grid_h = static_cast<int>(rows.size()) * l.cell_h;
    l.accuracy_x = l.grid_x + grid_w + l.cw;
    l.accuracy_w = std::max(text.text_width(accuracy_caption), text.text_width("99.9%"));
    const int grid_bottom = std::max(l.grid_y + grid_h, l.grid_y + text.text_width(spoken_caption));
    l.legend_y = grid_bottom + l.ch + l.ch / 2;

    const int legend_w = text.text_width(legend_low) + legend_bar_w + text.text_width(legend_high) +
                         4 * l.cw + l.ch + text.text_width(legend_correct) + 2 * l.cw;
    l.width = std::max({l.accuracy_x + l.accuracy_w, margin + text.text_width(title),
                        margin + legend_w, margin + text.text_width(decided_caption)}) +
              margin;
    l.height = l.legend_y + l.ch + margin;
    if (rows.empty()) {  // the title and a line that says so
        l.width =
            std::max(margin + text.text_width(title), margin + text.text_width(no_rows)) + margin;
        l.height = l.decided_y + l.ch + margin;
    }
    return l;
}

void draw(const CONFUSION_PICTURE& p, Canvas& canvas, const Layout& l, const std::string& title,
          const std::vector<std::string>& rows, const std::vector<std::string>& columns) {
    const int cw = l.cw, ch = l.ch;
    canvas.text(margin, l.title_y, title, black);
    if (rows.empty()) {
        canvas.text(margin, l.decided_y, no_rows, caption_color);
        return;
    }
    const int grid_w = static_cast<int>(columns.size()) * l.cell_w;
    const int grid_h = static_cast<int>(rows.size()) * l.cell_h;

    // The captions: "decided" over the middle of the columns, "spoken" upright beside the rows.
    const int decided_w = canvas.text_width(decided_caption);
    canvas.text(std::max(margin, l.grid_x + (grid_w - decided_w) / 2), l.decided_y, decided_caption,
                caption_color);
    const int spoken_h = canvas.text_width(spoken_caption);
    canvas.text_up(l.spoken_x, l.grid_y + std::max(spoken_h, (grid_h + spoken_h) / 2),
                   spoken_caption, caption_color);

    for (std::size_t c = 0; c < columns.size(); ++c) {
        const int x = l.grid_x + static_cast<int>(c) * l.cell_w;
        if (l.heads_up)
            canvas.text_up(x + (l.cell_w - ch) / 2, l.heads_y + l.heads_h, columns[c], black);
        else
            canvas.text(x + (l.cell_w - canvas.text_width(columns[c])) / 2, l.heads_y, columns[c],
                        black);
    }
    if (!rows.empty())
        canvas.text(l.accuracy_x, l.heads_y + l.heads_h - ch, accuracy_caption, caption_color);

    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int y = l.grid_y + static_cast<int>(r) * l.cell_h;
        const int text_y = y + (l.cell_h - ch) / 2;
        canvas.text(l.names_x + l.names_w - canvas.text_width(rows[r]), text_y, rows[r], black);
        long total = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) total += count_at(p, r, c);
        long correct = 0;
        bool has_correct_column = false;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const int x = l.grid_x + static_cast<int>(c) * l.cell_w;
            const long n = count_at(p, r, c);
            const RGB back = n == 0 ? white : shade(static_cast<double>(n) / total);
            canvas.fill(x, y, l.cell_w, l.cell_h, back);
            const std::string number = n == 0 ? "." : std::to_string(n);
            const RGB ink = n == 0 ? faint : is_dark(back) ? white : black;
            canvas.text(x + (l.cell_w - canvas.text_width(number)) / 2, text_y, number, ink);
            if (p.columns[c] == p.rows[r]) {
                has_correct_column = true;
                correct = n;
            }
        }
        const std::string accuracy = has_correct_column ? percent(correct, total) : "-";
        canvas.text(l.accuracy_x + l.accuracy_w - canvas.text_width(accuracy), text_y, accuracy,
                    black);
    }

    // The grid's lines, then the frames of the correct cells over them.
    for (std::size_t r = 0; r <= rows.size() && !columns.empty(); ++r)
        canvas.fill(l.grid_x, l.grid_y + static_cast<int>(r) * l.cell_h, grid_w + 1, 1, grid_line);
    for (std::size_t c = 0; c <= columns.size() && !rows.empty(); ++c)
        canvas.fill(l.grid_x + static_cast<int>(c) * l.cell_w, l.grid_y, 1, grid_h + 1, grid_line);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (p.columns[c] == p.rows[r])
                canvas.frame(l.grid_x + static_cast<int>(c) * l.cell_w,
                             l.grid_y + static_cast<int>(r) * l.cell_h, l.cell_w + 1, l.cell_h + 1,
                             3, correct_outline);

    // The legend: the shades from 0% to 100% of a row, and the frame of the correct cells.
    int x = margin;
    const int y = l.legend_y;
    canvas.text(x, y, legend_low, caption_color);
    x += canvas.text_width(legend_low) + cw / 2;
    for (int i = 0; i < legend_bar_w; ++i)
        canvas.fill(x + i, y, 1, ch, shade(static_cast<double>(i) / (legend_bar_w - 1)));
    canvas.frame(x, y, legend_bar_w, ch, 1, grid_line);
    x += legend_bar_w + cw / 2;
    canvas.text(x, y, legend_high, caption_color);
    x += canvas.text_width(legend_high) + 3 * cw;
    canvas.frame(x, y, ch, ch, 3, correct_outline);
    x += ch + cw / 2;
    canvas.text(x, y, legend_correct, caption_color);
}

}  // namespace

bool save_confusion_png(const CONFUSION_PICTURE& picture, const std::string& path,
                        std::string& error) {
    const std::string title = clip(picture.title, title_limit);
    std::vector<std::string> rows, columns;
    for (const auto& r : picture.rows) rows.push_back(clip(r, name_limit));
    for (const auto& c : picture.columns) columns.push_back(clip(c, name_limit));

    Canvas measure(1, 1);
    const Layout layout = lay_out(picture, title, rows, columns, measure);
    Canvas canvas(layout.width, layout.height);
    draw(picture, canvas, layout, title, rows, columns);
    const std::vector<std::uint8_t> rgb = canvas.rgb();
    const int width = layout.width;
    const bgi::PNG_PICTURE png{
        layout.width,
        layout.height,
        {},
        [&rgb, width](int y) { return rgb.data() + static_cast<std::size_t>(y) * width * 3; },
        {}};
    error.clear();
    if (platform::replace_file(
            path, [&png, &error](std::FILE* file) { return bgi::write_png(file, png, &error); },
            error))
        return true;
    if (error.empty()) error = "the picture could not be written";
    return false;
}

}  // namespace tameval
