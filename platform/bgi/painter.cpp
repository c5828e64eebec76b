#include "platform/bgi/painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <thread>
#include <utility>

namespace bgi {

struct Painter::Cairo {
    cairo_surface_t* surface;
    cairo_t* cr;
};

INK ink_of(std::uint32_t rgb) {
    return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0};
}

Painter::Painter(int width, int height, bool smooth)
    : width_(width), height_(height), smooth_(smooth), cairo_(new Cairo) {
    cairo_->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_->cr = cairo_create(cairo_->surface);
    if (!smooth) cairo_set_antialias(cairo_->cr, CAIRO_ANTIALIAS_NONE);
    cairo_select_font_face(cairo_->cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
}

Painter::~Painter() {
    if (cairo_->cr != nullptr) cairo_destroy(cairo_->cr);
    cairo_surface_destroy(cairo_->surface);
    delete cairo_;
}

void Painter::colour(const INK& ink) {
    cairo_set_source_rgb(cairo_->cr, ink.r, ink.g, ink.b);
}

void Painter::rect(double x, double y, double w, double h, std::uint32_t rgb) {
    rect(x, y, w, h, ink_of(rgb));
}

void Painter::rect(double x, double y, double w, double h, const INK& ink) {
    colour(ink);
    cairo_rectangle(cairo_->cr, x, y, w, h);
    cairo_fill(cairo_->cr);
}

namespace {

// A rectangle smoothed onto the RGB24 picture as cairo's image compositor fills it with an opaque
// colour: the corners in cairo's fixed point (24.8, to the nearest; the far corner the near one
// plus the size, as cairo_rectangle's relative lines place it), each pixel's coverage from the
// parts of its row and column inside (cairo's rectangular scan converter), and a coverage below
// 255 blended into the pixel as cairo's in-place span fill blends it (its lerp of the colour's
// bytes over the pixel, each product rounded as it rounds them).
class Smoother {
  public:
    // Fills only the rows first_row to end_row (not included) of the picture: each pixel is
    // filled by the rectangles over it in their order, so bands of rows can be filled at once.
    Smoother(unsigned char* data, int stride, int width, int first_row, int end_row)
        : data_(data), stride_(stride), width_(width), first_row_(first_row), end_row_(end_row) {}

    // The rectangle x, y, w, h in the colour ink() gives, asked only when the rectangle reaches
    // the rows filled.
    template <typename Ink>
    void fill(double x, double y, double w, double h, const Ink& ink) {
        std::int32_t top = fixed(y), bottom = top + fixed(h);
        if (bottom < top) std::swap(top, bottom);
        if ((top >> 8) >= end_row_ || ((bottom + 255) >> 8) <= first_row_) return;
        std::int32_t left = fixed(x), right = left + fixed(w);
        if (right < left) std::swap(left, right);
        const INK c = ink();
        const std::uint32_t pixel = 0xFF000000u | (std::uint32_t{byte_of(c.r)} << 16) |
                                    (std::uint32_t{byte_of(c.g)} << 8) | byte_of(c.b);
        // The rows: a part row at the top, whole rows, a part row at the bottom, each with the
        // share of its height inside (of 256); the columns likewise (whole: share 0).
        PART rows[3], columns[3];
        const int row_count = parts(top, bottom, rows, true);
        const int column_count = parts(left, right, columns, false);
        for (int i = 0; i < row_count; ++i) {
            const PART& r = rows[i];
            const int y1 = std::max(r.from, first_row_), y2 = std::min(r.to, end_row_);
            if (y1 >= y2) continue;
            for (int j = 0; j < column_count; ++j) {
                const PART& k = columns[j];
                const int x1 = std::max(k.from, 0), x2 = std::min(k.to, width_);
                if (x1 >= x2) continue;
                const unsigned coverage =
                    k.share == 0 ? r.share - (r.share >> 8) : r.share * k.share >> 8;
                blend(y1, y2, x1, x2, std::min(coverage, 255u), pixel);
            }
        }
    }

  private:
    static std::int32_t fixed(double v) { return static_cast<std::int32_t>(std::lrint(v * 256.0)); }
    // The colour part's byte: the high byte of cairo's 16-bit part.
    static std::uint32_t byte_of(double part) {
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(part * 65535.0 + 0.5)) >> 8;
    }
    // cairo's blend of a colour over a pixel with a coverage a below 255: each byte
    // (s * a + 127) / 255 and (d * (255 - a) + 127) / 255, as cairo approximates those, added and
    // kept under 256. The four bytes go in four 16-bit lanes of one word.
    static std::uint64_t lanes(std::uint32_t x) {
        return (x & 0x00FF00FFu) | (std::uint64_t{x & 0xFF00FF00u} << 24);
    }
    static std::uint32_t bytes(std::uint64_t v) {
        return static_cast<std::uint32_t>((v & 0x00FF00FFu) | ((v >> 24) & 0xFF00FF00u));
    }
    static std::uint64_t mul(std::uint64_t v, std::uint64_t a) {
        constexpr std::uint64_t mask = 0x00FF00FF00FF00FFull;
        const std::uint64_t t = v * a + 0x007F007F007F007Full;
        return ((t + ((t >> 8) & mask)) >> 8) & mask;
    }
    static std::uint64_t add(std::uint64_t a, std::uint64_t b) {
        constexpr std::uint64_t mask = 0x00FF00FF00FF00FFull;
        std::uint64_t t = a + b;
        t |= 0x0100010001000100ull - ((t >> 8) & mask);
        return t & mask;
    }
    static std::uint32_t lerp(std::uint64_t src_times_a, std::uint32_t na, std::uint32_t dst) {
        return bytes(add(src_times_a, mul(lanes(dst), na)));
    }

    struct PART {
        int from, to;    // pixels [from, to)
        unsigned share;  // of 256 inside each; 0 for the whole columns
    };

    // The pixel rows (or columns) that [low, high) in fixed point covers, as cairo's scan
    // converter splits them; how many.
    static int parts(std::int32_t low, std::int32_t high, PART* out, bool rows) {
        int n = 0;
        int p1 = low >> 8;
        const int p2 = high >> 8;
        const unsigned whole = rows ? 256u : 0u;
        if (p2 > p1) {
            if ((low & 255) != 0) {
                out[n++] = {p1, p1 + 1, 256u - static_cast<unsigned>(low & 255)};
                ++p1;
            }
            if (p2 > p1) out[n++] = {p1, p2, whole};
            if ((high & 255) != 0) out[n++] = {p2, p2 + 1, static_cast<unsigned>(high & 255)};
        } else {
            out[n++] = {p2, p2 + 1, static_cast<unsigned>(high - low)};
        }
        return n;
    }

    void blend(int y1, int y2, int x1, int x2, std::uint32_t a, std::uint32_t pixel) {
        if (a == 0) return;
        unsigned char* row = data_ + static_cast<std::ptrdiff_t>(y1) * stride_;
        for (int y = y1; y < y2; ++y, row += stride_) {
            auto* p = reinterpret_cast<std::uint32_t*>(row);
            if (a == 255) {
                std::fill(p + x1, p + x2, pixel);
            } else {
                const std::uint64_t source = mul(lanes(pixel), a);
                for (int x = x1; x < x2; ++x) p[x] = lerp(source, 255 - a, p[x]);
            }
        }
    }

    unsigned char* data_;
    int stride_, width_, first_row_, end_row_;
};

}  // namespace

void Painter::grid(double x0, int columns, const std::vector<ROW>& rows,
                   const std::function<INK(int column, int row)>& ink) {
    const int row_count = static_cast<int>(rows.size());
    if (!smooth_) {
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < row_count; ++r)
                rect(x0 + c, rows[static_cast<std::size_t>(r)].y, 1.0,
                     rows[static_cast<std::size_t>(r)].h, ink(c, r));
        return;
    }
    const std::size_t cells = static_cast<std::size_t>(std::max(columns, 0)) * rows.size();
    cairo_surface_flush(cairo_->surface);
    unsigned char* data = cairo_image_surface_get_data(cairo_->surface);
    const int stride = cairo_image_surface_get_stride(cairo_->surface);
    // The picture's rows that the grid reaches, in bands filled at once when there are enough
    // cells for the threads to pay.
    double top = height_, bottom = 0;
    for (const ROW& r : rows) {
        top = std::min({top, r.y, r.y + r.h});
        bottom = std::max({bottom, r.y, r.y + r.h});
    }
    const int first = std::clamp(static_cast<int>(std::floor(top)) - 1, 0, height_);
    const int end = std::clamp(static_cast<int>(std::ceil(bottom)) + 1, first, height_);
    constexpr std::size_t cells_a_band = 8192;
    constexpr unsigned most_bands = 8, least_band_rows = 16;
    const unsigned bands = static_cast<unsigned>(std::clamp<std::size_t>(
        std::min({cells / cells_a_band, std::size_t{most_bands},
                  std::size_t{std::max(1u, std::thread::hardware_concurrency())},
                  static_cast<std::size_t>(end - first) / least_band_rows}),
        1, most_bands));
    const auto band = [&](unsigned b) {
        const int span = end - first;
        Smoother smoother(data, stride, width_, first + static_cast<int>(span * b / bands),
                          first + static_cast<int>(span * (b + 1) / bands));
        for (int c = 0; c < columns; ++c) {
            for (int r = 0; r < row_count; ++r) {
                const ROW& row = rows[static_cast<std::size_t>(r)];
                smoother.fill(x0 + c, row.y, 1.0, row.h, [&] { return ink(c, r); });
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned b = 1; b < bands; ++b) threads.emplace_back(band, b);
    band(0);
    for (std::thread& t : threads) t.join();
    cairo_surface_mark_dirty(cairo_->surface);
}

void Painter::line(double x1, double y1, double x2, double y2, std::uint32_t rgb, double width,
                   bool dashed) {
    cairo_t* cr = cairo_->cr;
    colour(ink_of(rgb));
    cairo_set_line_width(cr, width);
    const double dash[] = {4.0, 3.0};
    cairo_set_dash(cr, dash, dashed ? 2 : 0, 0);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
    cairo_set_dash(cr, dash, 0, 0);
}

void Painter::frame(double x, double y, double w, double h, std::uint32_t rgb) {
    colour(ink_of(rgb));
    cairo_set_line_width(cairo_->cr, 1.0);
    cairo_rectangle(cairo_->cr, x + 0.5, y + 0.5, w - 1, h - 1);
    cairo_stroke(cairo_->cr);
}

void Painter::polyline(const std::vector<std::pair<double, double>>& points, std::uint32_t rgb,
                       double width) {
    cairo_t* cr = cairo_->cr;
    cairo_new_path(cr);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            cairo_move_to(cr, points[i].first, points[i].second);
        else
            cairo_line_to(cr, points[i].first, points[i].second);
    }
    colour(ink_of(rgb));
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

TEXT_SIZE Painter::measure(const std::string& text, double size) {
    cairo_set_font_size(cairo_->cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cairo_->cr, text.c_str(), &e);
    cairo_font_extents_t f;
    cairo_font_extents(cairo_->cr, &f);
    return {e.x_advance, f.ascent, f.descent};
}

void Painter::text(double x, double y, const std::string& text, double size, std::uint32_t rgb) {
    cairo_set_font_size(cairo_->cr, size);
    colour(ink_of(rgb));
    cairo_move_to(cairo_->cr, x, y);
    cairo_show_text(cairo_->cr, text.c_str());
}

void Painter::text_up(double x, double y, const std::string& text, double size, std::uint32_t rgb) {
    cairo_t* cr = cairo_->cr;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -1.5707963267948966);
    cairo_set_font_size(cr, size);
    colour(ink_of(rgb));
    cairo_move_to(cr, 0, 0);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

const std::uint32_t* Painter::row(int y) {
    cairo_surface_flush(cairo_->surface);
    return reinterpret_cast<const std::uint32_t*>(
        cairo_image_surface_get_data(cairo_->surface) +
        static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(cairo_->surface));
}

std::vector<std::uint32_t> Painter::pixels() {
    cairo_surface_flush(cairo_->surface);
    const unsigned char* data = cairo_image_surface_get_data(cairo_->surface);
    const int stride = cairo_image_surface_get_stride(cairo_->surface);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width_; ++x)
            out[static_cast<std::size_t>(y) * width_ + x] = row[x] & 0xFFFFFF;
    }
    return out;
}

}  // namespace bgi
