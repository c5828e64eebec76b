/*
 * Draws the two error rates of a calibration against the threshold and saves the drawing as a PNG
 * of 720 by 460 pixels. Two mappings fixed at the start, from threshold to x and from rate to y,
 * place the ticks, the curves, the chosen line and the ring, so these agree with one another. The
 * finished canvas is unpacked into bytes, which the PNG writer asks for row by row while the file
 * is being replaced.
 */
#include "tameval/curve_png.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/bgi/painter.h"
#include "platform/bgi/png.h"
#include "platform/files/replace_file.h"

namespace tameval {
namespace {

constexpr int width = 720, height = 460;
constexpr int left = 64, right = 24, top = 44, bottom = 84;  // the plot's margins
constexpr double text_size = 13;
constexpr std::uint32_t white = 0xFFFFFF, axis = 0x404040, grid = 0xDDDDDD, caption = 0x5A5A5A;
constexpr std::uint32_t accepts = 0xC0392B, rejects = 0x2455A4, chosen_ink = 0x2E8B57;

std::string number(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

bool save_curve_png(const voicelib::CALIBRATION& c, float chosen, const std::string& title,
                    const std::string& path, std::string& error) {
    bgi::Painter p(width, height, true);
    p.rect(0, 0, width, height, white);
    const double plot_w = width - left - right, plot_h = height - top - bottom;
    double most = 0;
    for (const auto& r : c.curve) most = std::max(most, static_cast<double>(r.threshold));
    if (std::isfinite(chosen)) most = std::max(most, static_cast<double>(chosen));
    // Leaves five percent of room beyond the largest threshold. With no threshold above 0 the
    // range becomes 1, so x_of does not divide by zero and the logarithm below gets a positive
    // argument.
    most = most > 0 ? most * 1.05 : 1;
    const auto x_of = [&](double t) { return left + plot_w * t / most; };
    // Pixel rows grow downwards, so the rate is turned over: rate 1 lies at y = 44, rate 0 at 44 +
    // 332 = 376.
    const auto y_of = [&](double rate) { return top + plot_h * (1 - rate); };

    p.text(left, 26, title, text_size + 2, axis);
    for (int percent = 0; percent <= 100; percent += 20) {
        const double y = y_of(percent / 100.0);
        p.line(left, y, left + plot_w, y, grid);
        const std::string label = number(percent, "%.0f%%");
        p.text(left - 8 - p.measure(label, text_size).advance, y + 4, label, text_size, caption);
    }
    // The step is the power of ten at or below half the range: for most = 31.5, log10(15.75) is
    // 1.197, its floor 1 and the step 10, with ticks at 0, 10, 20 and 30.
    const double step = std::pow(10, std::floor(std::log10(most / 2)));
    for (double t = 0; t <= most; t += step) {
        p.line(x_of(t), top + plot_h, x_of(t), top + plot_h + 4, axis);
        const std::string label = number(t, "%g");
        p.text(x_of(t) - p.measure(label, text_size).advance / 2, top + plot_h + 18, label,
               text_size, caption);
    }
    p.frame(left, top, plot_w + 1, plot_h + 1, axis);
    const std::string x_caption = "threshold (the distance of the nearest template)";
    p.text(left + (plot_w - p.measure(x_caption, text_size).advance) / 2, top + plot_h + 36,
           x_caption, text_size, caption);

    // Each rate as a staircase: between two points the rates of the lower one hold.
    std::vector<std::pair<double, double>> fa, fr;
    fa.emplace_back(x_of(0), y_of(0));
    fr.emplace_back(x_of(0), y_of(1));
    for (const auto& r : c.curve) {
        const double x = x_of(r.threshold);
        // Two points for each threshold: along at the old height, then straight to the new rate.
        // The curve has to come in rising order of threshold, or the line would run back on
        // itself.
        fa.emplace_back(x, fa.back().second);
        fa.emplace_back(x, y_of(r.false_accept));
        fr.emplace_back(x, fr.back().second);
        fr.emplace_back(x, y_of(r.false_reject));
    }
    // The last rates hold to the right edge of the plot.
    fa.emplace_back(x_of(most), fa.back().second);
    fr.emplace_back(x_of(most), fr.back().second);
    if (std::isfinite(chosen))
        p.line(x_of(chosen), top, x_of(chosen), top + plot_h, chosen_ink, 1.5, true);
    p.polyline(fa, accepts, 2);
    p.polyline(fr, rejects, 2);
    if (std::isfinite(c.equal.threshold)) {
        const double x = x_of(c.equal.threshold), y = y_of(c.equal_error_rate());
        std::vector<std::pair<double, double>> ring;
        // Steps of 15 degrees; the 25th point falls on the first and closes the ring.
        for (int k = 0; k <= 24; ++k)
            ring.emplace_back(x + 6 * std::cos(k * M_PI / 12), y + 6 * std::sin(k * M_PI / 12));
        p.polyline(ring, axis, 1.5);
    }

    double x = left;
    const double y = height - 20;
    // Each call moves the shared x past its own entry, so the order of the calls is the order from
    // left to right.
    const auto legend = [&](std::uint32_t ink, const std::string& text, bool dashed) {
        p.line(x, y - 4, x + 24, y - 4, ink, 2, dashed);
        p.text(x + 30, y, text, text_size, caption);
        x += 30 + p.measure(text, text_size).advance + 22;
    };
    legend(accepts, "false accepts", false);
    legend(rejects, "false rejects", false);
    if (std::isfinite(chosen)) legend(chosen_ink, "the threshold chosen", true);
    if (std::isfinite(c.equal.threshold))
        p.text(x, y, "o equal error " + number(100 * c.equal_error_rate(), "%.1f%%"), text_size,
               caption);

    const std::vector<std::uint32_t> pixels = p.pixels();
    std::vector<std::uint8_t> rgb(pixels.size() * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // A pixel is packed as 0xRRGGBB: 0xC0392B gives the bytes C0, 39 and 2B.
        rgb[i * 3] = static_cast<std::uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<std::uint8_t>(pixels[i]);
    }
    const bgi::PNG_PICTURE png{
        width,
        height,
        {},
        [&rgb](int row) { return rgb.data() + static_cast<std::size_t>(row) * width * 3; },
        {{"Title", title}}};
    // Emptied first, so that an error still empty after a failure shows that no reason was given.
    error.clear();
    if (platform::replace_file(
            path, [&png, &error](std::FILE* file) { return bgi::write_png(file, png, &error); },
            error))
        return true;
    if (error.empty()) error = "the picture could not be written";
    return false;
}

}  // namespace tameval
