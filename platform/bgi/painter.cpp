#include "platform/bgi/painter.h"

#include <cairo.h>

namespace bgi {

struct Painter::Cairo {
    cairo_surface_t* surface;
    cairo_t* cr;
};

INK ink_of(std::uint32_t rgb) {
    return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0};
}

Painter::Painter(int width, int height, bool smooth)
    : width_(width), height_(height), cairo_(new Cairo) {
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
