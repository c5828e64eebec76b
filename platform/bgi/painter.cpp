#include "platform/bgi/painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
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
    Smoother(unsigned char* data, int stride, int width, int height)
        : data_(data), stride_(stride), width_(width), height_(height) {}

    void fill(const Painter::CELL& c) {
        const std::uint32_t pixel = (std::uint32_t{byte_of(c.ink.r)} << 16) |
                                    (std::uint32_t{byte_of(c.ink.g)} << 8) | byte_of(c.ink.b);
        std::int32_t left = fixed(c.x), right = left + fixed(c.w);
        std::int32_t top = fixed(c.y), bottom = top + fixed(c.h);
        if (right < left) std::swap(left, right);
        if (bottom < top) std::swap(top, bottom);
        int y1 = top >> 8;
        const int y2 = bottom >> 8;
        if (y2 > y1) {
            if ((top & 255) != 0) row(left, right, y1++, 1, 256 - (top & 255), pixel);
            if (y2 > y1) row(left, right, y1, y2 - y1, 256, pixel);
            if ((bottom & 255) != 0) row(left, right, y2, 1, bottom & 255, pixel);
        } else {
            row(left, right, y1, 1, static_cast<unsigned>(bottom - top), pixel);
        }
    }

  private:
    static std::int32_t fixed(double v) { return static_cast<std::int32_t>(std::lrint(v * 256.0)); }
    // The colour part's byte: the high byte of cairo's 16-bit part.
    static std::uint32_t byte_of(double part) {
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(part * 65535.0 + 0.5)) >> 8;
    }
    static std::uint32_t mul(std::uint32_t pair, std::uint32_t a) {
        const std::uint32_t t = (pair & 0x00FF00FF) * a + 0x007F007F;
        return ((t + ((t >> 8) & 0x00FF00FF)) >> 8) & 0x00FF00FF;
    }
    static std::uint32_t add(std::uint32_t a, std::uint32_t b) {
        std::uint32_t t = a + b;
        t |= 0x01000100 - ((t >> 8) & 0x00FF00FF);
        return t & 0x00FF00FF;
    }
    static std::uint32_t lerp(std::uint32_t src, std::uint32_t a, std::uint32_t dst) {
        const std::uint32_t na = 255 - a;
        return add(mul(src, a), mul(dst, na)) | (add(mul(src >> 8, a), mul(dst >> 8, na)) << 8);
    }

    // Rows y to y + h of the rectangle's columns, each pixel covered coverage/256 down.
    void row(std::int32_t left, std::int32_t right, int y, int h, unsigned coverage,
             std::uint32_t pixel) {
        int x1 = left >> 8, x2 = right >> 8;
        if (x2 > x1) {
            if ((left & 255) != 0) {
                span(y, h, x1, x1 + 1, coverage * (256 - (left & 255)) >> 8, pixel);
                ++x1;
            }
            if (x2 > x1) span(y, h, x1, x2, coverage - (coverage >> 8), pixel);
            if ((right & 255) != 0) span(y, h, x2, x2 + 1, coverage * (right & 255) >> 8, pixel);
        } else {
            span(y, h, x2, x2 + 1, coverage * static_cast<unsigned>(right - left) >> 8, pixel);
        }
    }

    void span(int y, int h, int x1, int x2, unsigned coverage, std::uint32_t pixel) {
        const std::uint32_t a = std::min(coverage, 255u);
        if (a == 0) return;
        x1 = std::max(x1, 0);
        x2 = std::min(x2, width_);
        for (int yy = std::max(y, 0); yy < std::min(y + h, height_); ++yy) {
            auto* p =
                reinterpret_cast<std::uint32_t*>(data_ + static_cast<std::ptrdiff_t>(yy) * stride_);
            for (int x = x1; x < x2; ++x)
                p[x] = a == 255 ? (pixel | 0xFF000000u) : lerp(pixel | 0xFF000000u, a, p[x]);
        }
    }

    unsigned char* data_;
    int stride_, width_, height_;
};

}  // namespace

void Painter::cells(const std::vector<CELL>& cells) {
    if (!smooth_) {
        for (const CELL& c : cells) rect(c.x, c.y, c.w, c.h, c.ink);
        return;
    }
    cairo_surface_flush(cairo_->surface);
    Smoother smoother(cairo_image_surface_get_data(cairo_->surface),
                      cairo_image_surface_get_stride(cairo_->surface), width_, height_);
    for (const CELL& c : cells) smoother.fill(c);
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
