#include "platform/bgi/framebuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/bgi/font.h"

namespace bgi {

namespace {

__extension__ typedef __int128 wide;

constexpr int text_columns = screen_width / 8;

// Decodes one UTF-8 character of text at i, advancing i; a stray byte stands for itself as a
// Latin-1 character.
std::uint32_t next_character(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    const int extra = lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    if (extra == 0) return lead;
    std::uint32_t cp = lead & (0x3F >> extra);
    const std::size_t start = i;
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            i = start;
            return lead;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    return cp;
}

void append_utf8(std::string& out, std::uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = '?';
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

void Framebuffer::reset() {
    pixels_.fill(0);
    color_ = default_color;
    text_column_ = 0;
    text_row_ = 0;
    text_.clear();
    cells_.clear();
    used_rows_ = 0;
    time_axis_ = TimeAxis{};
    ++version_;
}

// Steps along the longer axis one pixel at a time; the shorter coordinate is the exact one
// rounded to the nearest pixel. Only the steps that land inside the screen along the longer
// axis are taken, so a line of any length costs at most one screen side of steps.
void Framebuffer::line(int x1, int y1, int x2, int y2) {
    ++version_;
    const long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
    const bool x_major = std::llabs(dx) >= std::llabs(dy);
    const long long a1 = x_major ? x1 : y1, b1 = x_major ? y1 : x1;
    const long long da = x_major ? dx : dy, db = x_major ? dy : dx;
    const long long a_limit = (x_major ? screen_width : screen_height) - 1;
    const long long b_limit = (x_major ? screen_height : screen_width) - 1;
    const long long length = std::llabs(da);  // steps after the first pixel
    const long long sa = da < 0 ? -1 : 1;
    // Steps t with 0 <= a1 + sa * t <= a_limit.
    long long t_first = sa > 0 ? -a1 : a1 - a_limit;
    long long t_last = sa > 0 ? a_limit - a1 : a1;
    t_first = std::max(t_first, 0LL);
    t_last = std::min(t_last, length);
    for (long long t = t_first; t <= t_last; ++t) {
        long long b = b1;
        if (length > 0) {
            // b1 + db * t / length, rounded half away from zero.
            const wide num = static_cast<wide>(db) * t * 2;
            const wide q = (num + (num >= 0 ? length : -length)) / (2 * static_cast<wide>(length));
            b = b1 + static_cast<long long>(q);
        }
        if (b < 0 || b > b_limit) continue;
        const long long a = a1 + sa * t;
        if (x_major)
            put_pixel(static_cast<int>(a), static_cast<int>(b));
        else
            put_pixel(static_cast<int>(b), static_cast<int>(a));
    }
}

void Framebuffer::new_line() {
    text_column_ = 0;
    const int height = console_font().height;
    const int rows = screen_height / height;
    if (text_row_ + 1 < rows) {
        ++text_row_;
        return;
    }
    // Scroll the whole screen up by one text line; the new bottom line is blank.
    if (!cells_.empty()) cells_.erase(cells_.begin());
    used_rows_ = std::max(used_rows_ - 1, 0);
    const std::size_t shift = static_cast<std::size_t>(height) * screen_width;
    std::memmove(pixels_.data(), pixels_.data() + shift, pixels_.size() - shift);
    std::fill(pixels_.end() - static_cast<std::ptrdiff_t>(shift), pixels_.end(), 0);
}

void Framebuffer::put_text(std::string_view text) {
    ++version_;
    text_.append(text);
    const Font& font = console_font();
    for (std::size_t i = 0; i < text.size();) {
        const std::uint32_t c = next_character(text, i);
        switch (c) {
            case '\n':
                new_line();
                continue;
            case '\r':
                text_column_ = 0;
                continue;
            case '\b':
                text_column_ = std::max(text_column_ - 1, 0);
                continue;
            case '\t':
                text_column_ = (text_column_ / 8 + 1) * 8;
                if (text_column_ >= text_columns) new_line();
                continue;
            case '\a':
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7F) continue;
        if (text_column_ >= text_columns) new_line();
        if (static_cast<int>(cells_.size()) <= text_row_)
            cells_.resize(static_cast<std::size_t>(text_row_) + 1);
        std::u32string& cells = cells_[static_cast<std::size_t>(text_row_)];
        if (static_cast<int>(cells.size()) <= text_column_)
            cells.resize(static_cast<std::size_t>(text_column_) + 1, 0);
        // The C1 controls of a stray byte show as a glyph, never as a control.
        cells[static_cast<std::size_t>(text_column_)] = c >= 0x80 && c < 0xA0 ? '?' : c;
        used_rows_ = std::max(used_rows_, text_row_ + 1);
        // The whole cell is written: glyph pixels in the text colour, the rest in colour 0.
        const std::uint8_t* rows = font.glyph(c);
        const int x0 = text_column_ * 8, y0 = text_row_ * font.height;
        for (int r = 0; r < font.height; ++r) {
            std::uint8_t* out = pixels_.data() + (y0 + r) * screen_width + x0;
            for (int bit = 0; bit < 8; ++bit) out[bit] = (rows[r] & (0x80 >> bit)) ? text_color : 0;
        }
        ++text_column_;
    }
}

std::vector<std::string> Framebuffer::text_lines() const {
    std::vector<std::string> lines;
    for (int r = 0; r < used_rows_; ++r) {
        std::u32string cells =
            r < static_cast<int>(cells_.size()) ? cells_[static_cast<std::size_t>(r)] : U"";
        while (!cells.empty() && (cells.back() == 0 || cells.back() == ' ')) cells.pop_back();
        std::string line;
        for (const char32_t c : cells) append_utf8(line, c == 0 ? ' ' : c);
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace bgi
