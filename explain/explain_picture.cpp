// The picture of a trace, drawn by the painter (platform/bgi/painter.h): the sound the card heard
// with the rule's block energies, the cut and the restarts; the spectrogram of the cut word
// (platform/host/spectrogram.h) with the analysis frames; the feature matrix as a heat map; the
// distances and each frame's share of them. With warps (dtw, dtw-frames) the shares are the path
// steps', and a row below draws each warp's accumulated cost with its path.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "explain/explain.h"
#include "platform/bgi/framebuffer.h"
#include "platform/bgi/painter.h"
#include "platform/bgi/png.h"
#include "platform/host/spectrogram.h"
#include "takes/hear_take.h"

namespace explain {
namespace {

constexpr int png_width = 1000;
constexpr int png_height = 760;
constexpr int png_height_warps = 1060;  // with the row of the warps
constexpr int fft_size = 256;           // 32 ms at 8000 Hz: bins of 31.25 Hz, 0 to 4 kHz
constexpr double spectrum_db = 60.0;    // the spectrogram's range below its loudest point

// The colour scale of the spectrogram and the heat map, dark to light, through colours of the
// programs' 16 so that the screen keeps each step.
bgi::INK scale_colour(double t) {
    static constexpr std::array<std::uint32_t, 7> steps = {0x000000, 0x0000AA, 0xAA00AA, 0xAA0000,
                                                           0xFF5555, 0xFFFF55, 0xFFFFFF};
    t = std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0) * (steps.size() - 1);
    const auto i = std::min<std::size_t>(static_cast<std::size_t>(t), steps.size() - 2);
    const double u = t - static_cast<double>(i);
    const bgi::INK a = bgi::ink_of(steps[i]), b = bgi::ink_of(steps[i + 1]);
    return {a.r + (b.r - a.r) * u, a.g + (b.g - a.g) * u, a.b + (b.b - a.b) * u};
}

// The painter with what the picture keeps as it draws: whether it is the screen's (no text, hard
// edges), the size of a text that names none, and the texts drawn so far.
struct Sheet {
    bgi::Painter& painter;
    bool screen;
    double font;
    std::vector<LABEL>* labels;

    void rect(double x, double y, double w, double h, std::uint32_t c) const {
        painter.rect(x, y, w, h, c);
    }
    void line(double x1, double y1, double x2, double y2, std::uint32_t c, double width = 1.0,
              bool dashed = false) const {
        painter.line(x1, y1, x2, y2, c, width, dashed);
    }
    void frame(double x, double y, double w, double h, std::uint32_t c) const {
        painter.frame(x, y, w, h, c);
    }
    // The box of a text with its left (align 0), middle (0.5) or right (1) at x, its baseline at
    // y: as wide as it advances, from the font's ascent above the baseline to its descent below.
    LABEL box(double x, double y, const std::string& s, double align, double size) const {
        const bgi::TEXT_SIZE e = painter.measure(s, size > 0 ? size : font);
        return {s, x - align * e.advance, y - e.ascent, e.advance, e.ascent + e.descent};
    }
    bool free(const LABEL& b) const {
        constexpr double gap = 1.0;
        for (const LABEL& o : *labels)
            if (b.x < o.x + o.width + gap && o.x < b.x + b.width + gap && b.y < o.y + o.height &&
                o.y < b.y + b.height)
                return false;
        return true;
    }
    // Draws a text as box places it. An optional one (a tick's number, a bar's value) is left out
    // where it would cover a text already drawn; the others are laid out not to.
    void text(double x, double y, const std::string& s, std::uint32_t c, double align = 0.0,
              double size = 0.0, bool optional = false) const {
        if (screen || s.empty()) return;
        const LABEL b = box(x, y, s, align, size);
        if (optional && !free(b)) return;
        labels->push_back(b);
        painter.text(b.x, y, s, size > 0 ? size : font, c);
    }
    // A text drawn whole in width: its size is made smaller until it fits (to 7 at least).
    void fitted(double x, double y, const std::string& s, std::uint32_t c, double size,
                double width) const {
        if (screen) return;
        while (size > 7 && box(x, y, s, 0, size).width > width) size -= 0.5;
        text(x, y, s, c, 0, size);
    }
};

std::string fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// A tick step of about a tenth of span: 1, 2 or 5 times a power of ten.
double tick_step(double span) {
    const double raw = span / 8.0;
    const double p = std::pow(10.0, std::floor(std::log10(raw > 0 ? raw : 1.0)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * p >= raw) return m * p;
    return 10.0 * p;
}

// The first line: the take, what was heard and the cut, and what ended it.
std::string title_of(const TRACE& t) {
    constexpr double rate = programs::card_rate_hz;
    const double cut_end = static_cast<double>(t.cut_start + t.cut.size());
    return t.take + ": heard " + fixed(static_cast<double>(t.heard.size()) / rate, 3) + " s at " +
           std::to_string(programs::card_rate_hz) + " Hz; cut " +
           fixed(static_cast<double>(t.cut_start) / rate, 3) + " to " + fixed(cut_end / rate, 3) +
           " s, " + std::to_string(t.cut.size()) + " samples (" +
           (t.whole           ? "the whole file"
            : t.ended_by_rule ? "ended by the rule"
                              : "the rule never ended it") +
           ")";
}

// The second: the outcome.
std::string caption_of(const TRACE& t) {
    return !t.analysed ? "Too short to analyse (fewer than " + std::to_string(shortest_utterance) +
                             " samples)"
           : !t.with_templates ? "No templates given"
                               : result_text(t.decision.slot) + "   " + summary(t);
}

// The colours of the picture: on the screen's black, or on paper.
struct INKS {
    std::uint32_t ink, paper, wave, energy, threshold, cut_mark, restart, dim, nearest, second;
    std::string energy_word;  // the energy's colour as drawn: yellow on black, orange on paper
};
INKS inks_of(bool s) {
    return {s ? 0xAAAAAAu : 0x000000u, s ? 0x000000u : 0xFFFFFFu, s ? 0x5555FFu : 0x0000AAu,
            s ? 0xFFFF55u : 0xAA5500u, s ? 0xFF5555u : 0xAA0000u, s ? 0x55FF55u : 0x00AA00u,
            s ? 0xFF55FFu : 0xAA00AAu, s ? 0x555555u : 0xAAAAAAu, s ? 0x55FF55u : 0x00AA00u,
            s ? 0xFFFF55u : 0xAA5500u, s ? "yellow" : "orange"};
}

// Where a panel goes: its frame's left, top, width and height. Its labels go around it.
struct AREA {
    double x, y, w, h;
};

// The page: the background, and on paper the titles (the take and the cut, the outcome, and
// why the take went wrong); the margins the panels keep.
struct PAGE {
    double left, right, top, bottom;
};
PAGE draw_page(const Sheet& p, const TRACE& t, int width, int height) {
    const bool s = p.screen;
    p.rect(0, 0, width, height, inks_of(s).paper);
    const PAGE page{s ? 2.0 : 64.0, width - (s ? 2.0 : 64.0), s ? 2.0 : 74.0, s ? 2.0 : 34.0};
    const double span = page.right - page.left;
    p.fitted(page.left, 18, title_of(t), inks_of(s).ink, 14, span);
    p.fitted(page.left, 36, caption_of(t), inks_of(s).ink, 12, span);
    p.fitted(page.left, 53, hint(t), inks_of(s).threshold, 11, span);
    return page;
}

// The x of a sample of what was heard, across an area.
double x_in(const AREA& a, const TRACE& t, double sample) {
    return a.x + a.w * sample / static_cast<double>(std::max<std::size_t>(t.heard.size(), 1));
}

// The cut's two ends, green, from top to bottom.
void draw_cut_marks(const Sheet& p, const TRACE& t, const AREA& a, double top, double bottom) {
    const double cut_end = static_cast<double>(t.cut_start + t.cut.size());
    for (const double at : {static_cast<double>(t.cut_start), cut_end})
        p.line(x_in(a, t, at), top, x_in(a, t, at), bottom, inks_of(p.screen).cut_mark,
               p.screen ? 1.0 : 2.0);
}

// The sound heard, the block energies and the rule's threshold, the restarts and the cut (its
// marks reaching down to cut_bottom), with the time axis under it.
void draw_sound(const Sheet& p, const TRACE& t, const AREA& a, double cut_bottom) {
    const bool s = p.screen;
    const INKS k = inks_of(s);
    const double left = a.x, right = a.x + a.w, span = a.w, wave_y = a.y, wave_h = a.h;
    const double heard = static_cast<double>(std::max<std::size_t>(t.heard.size(), 1));
    const auto x_of = [&](double sample) { return x_in(a, t, sample); };
    p.frame(left, wave_y, span, wave_h, k.dim);
    const double mid = wave_y + wave_h / 2;
    for (int x = 0; x < static_cast<int>(span); ++x) {
        const auto from = static_cast<std::size_t>(x * heard / span);
        const auto to = std::max(from + 1, static_cast<std::size_t>((x + 1) * heard / span));
        if (from >= t.heard.size()) break;
        int lo = 127, hi = -128;
        for (std::size_t i = from; i < to && i < t.heard.size(); ++i) {
            lo = std::min<int>(lo, t.heard[i]);
            hi = std::max<int>(hi, t.heard[i]);
        }
        p.line(left + x + 0.5, mid - hi * wave_h / 256.0 - 0.5, left + x + 0.5,
               mid - lo * wave_h / 256.0 + 0.5, k.wave);
    }
    const bool floor = t.mark != endpoint::Mark::seed;
    double emax = 2.0 * endpoint::loud_threshold;
    for (const auto e : t.rule.energies) emax = std::max(emax, static_cast<double>(e));
    if (floor)
        for (const auto m : t.rule.marks) emax = std::max(emax, 2.0 * m);
    const auto y_of_energy = [&](double e) {
        return wave_y + wave_h - 1 - (wave_h - 2) * e / emax;
    };
    // Each block's energy a step across the block (the first point twice: there the line starts).
    std::vector<std::pair<double, double>> steps;
    for (std::size_t b = 0; b < t.rule.energies.size(); ++b) {
        const double y = y_of_energy(t.rule.energies[b]);
        const double x0 = x_of(static_cast<double>(b * endpoint::block_size));
        const double x1 = x_of(static_cast<double>((b + 1) * endpoint::block_size));
        if (b == 0) steps.emplace_back(x0, y);
        steps.emplace_back(x0, y);
        steps.emplace_back(x1, y);
    }
    p.painter.polyline(steps, k.energy, s ? 1.0 : 1.5);
    double ty = y_of_energy(endpoint::loud_threshold);
    if (floor) {
        // The mark each block was judged against, a step across the block as the energies.
        std::vector<std::pair<double, double>> marks;
        for (std::size_t b = 0; b < t.rule.marks.size(); ++b) {
            const double y = y_of_energy(t.rule.marks[b]);
            const double x0 = x_of(static_cast<double>(b * endpoint::block_size));
            const double x1 = x_of(static_cast<double>((b + 1) * endpoint::block_size));
            if (b == 0) marks.emplace_back(x0, y);
            marks.emplace_back(x0, y);
            marks.emplace_back(x1, y);
        }
        if (!marks.empty()) {
            p.painter.polyline(marks, k.threshold, s ? 1.0 : 1.5);
            ty = marks.back().second;
        }
    } else {
        p.line(left, ty, right, ty, k.threshold, 1.0, true);
    }
    // While the rule waits for speech each two quiet blocks restart it: the run of them is one
    // span. A restart after loud blocks is a tick, with the loud blocks it dropped.
    const double span_y = wave_y + 3;
    double waiting_from = -1, waiting_to = -1;
    const auto end_waiting = [&] {
        if (waiting_from < 0) return;
        const double x0 = x_of(waiting_from), x1 = x_of(waiting_to);
        p.rect(x0, span_y - 1, std::max(x1 - x0, 1.0), 3, k.restart);
        p.text((x0 + x1) / 2, span_y + 12, "waiting for speech", k.restart, 0.5, 9, true);
        waiting_from = -1;
    };
    for (const auto& dec : t.rule.decisions) {
        if (dec.verdict != endpoint::Verdict::restart) continue;
        const auto dropped_from =
            static_cast<double>(dec.sample - 2 * std::size_t{endpoint::block_size});
        if (dec.loud_blocks == 0) {
            if (waiting_from < 0 || dropped_from > waiting_to) {
                end_waiting();
                waiting_from = dropped_from;
            }
            waiting_to = static_cast<double>(dec.sample);
            continue;
        }
        end_waiting();
        const double x = x_of(static_cast<double>(dec.sample));
        p.line(x, wave_y, x, wave_y + wave_h * 0.35, k.restart, s ? 1.0 : 2.0);
        const double label_y = wave_y + wave_h * 0.35 + 11;
        const std::string label = restart_label(dec);
        // Beside the tick, on the side with room for it.
        const bool on_left = x + p.box(x, label_y, label, 0, 10).width + 3 > right;
        p.text(on_left ? x - 3 : x + 3, label_y, label, k.restart, on_left ? 1.0 : 0.0, 10, true);
    }
    end_waiting();
    draw_cut_marks(p, t, a, wave_y, cut_bottom);
    p.text(left, wave_y - 4, "the sound the card heard", k.ink, 0, 12);
    p.text(right + 4, ty + 4,
           floor && !t.rule.marks.empty() ? std::to_string(t.rule.marks.back()) : "200",
           k.threshold, 0, 11);
    p.text(right + 4, wave_y + 10, fixed(emax, 0), k.energy, 0, 11, true);
    p.text(right, wave_y - 4,
           "energy of each 80 samples (" + k.energy_word + "), " +
               (floor ? "each block's mark, max(100, twice the noise floor) (red)"
                      : "start and stop threshold 200 (red dashes)") +
               ", waiting and restarts (purple), the cut (green)",
           k.ink, 1, 10);
    // The unit past the axis's end, then the ticks' numbers where they leave room for it.
    p.text(right + 4, wave_y + wave_h + 14, "s", k.ink, 0, 11);
    const double seconds = heard / programs::card_rate_hz, step = tick_step(seconds);
    for (double sec = 0; sec <= seconds + 1e-9; sec += step) {
        const double x = x_of(sec * programs::card_rate_hz);
        p.line(x, wave_y + wave_h, x, wave_y + wave_h + 3, k.ink);
        p.text(x, wave_y + wave_h + 14, fixed(sec, step < 0.1 ? 2 : 1), k.ink, 0.5, 11, true);
    }
}

// The spectrogram of the cut, on the sound's time axis, and the analysis frames in a strip of
// that height under it.
void draw_spectrogram(const Sheet& p, const TRACE& t, const AREA& a, double strip) {
    const bool s = p.screen;
    const INKS k = inks_of(s);
    const double left = a.x, spec_y = a.y, spec_h = a.h;
    const auto x_of = [&](double sample) { return x_in(a, t, sample); };
    const double cut_end = static_cast<double>(t.cut_start + t.cut.size());
    p.frame(left, spec_y, a.w, spec_h, k.dim);
    const double image_h = spec_h - strip - 2;
    const double cx0 = x_of(static_cast<double>(t.cut_start)), cx1 = x_of(cut_end);
    const int columns = static_cast<int>(std::ceil(cx1 - cx0));
    const auto spec = platform::spectrogram(t.cut, columns, fft_size);
    double loudest = -1e300;
    for (const auto& col : spec)
        for (const double v : col) loudest = std::max(loudest, v);
    const int bins = fft_size / 2 + 1;
    std::vector<bgi::Painter::ROW> rows;
    for (int b = 0; b < bins; ++b) {
        const double y1 = spec_y + 1 + image_h * (1.0 - static_cast<double>(b + 1) / bins);
        const double y2 = spec_y + 1 + image_h * (1.0 - static_cast<double>(b) / bins);
        rows.push_back({y1, y2 - y1 + 0.5});
    }
    p.painter.grid(cx0, columns, rows, [&](int c, int b) {
        const double v = spec[static_cast<std::size_t>(c)][static_cast<std::size_t>(b)];
        return scale_colour((v - (loudest - spectrum_db)) / spectrum_db);
    });
    if (t.analysed) {
        for (int f = 0; f < frame_count; ++f) {
            const FRAME& fr = t.frames[f];
            const double from = x_of(static_cast<double>(t.cut_start + fr.first));
            const double to = x_of(static_cast<double>(t.cut_start + fr.last + 1));
            p.line(from + 0.5, spec_y + 1, from + 0.5, spec_y + 1 + image_h, 0xFFFFFF, 0.6, true);
            const double row = spec_y + spec_h - strip + (f % 2) * (strip / 2);
            p.rect(from, row, std::max(to - from, 1.0), strip / 2 - 1,
                   f % 2 == 0 ? 0x00AAAA : 0x5555FF);
            if (f % 2 == 0) p.text(from + 2, row + 6, std::to_string(f), 0xFFFFFF, 0, 7, true);
        }
    }
    p.text(left, spec_y - 4,
           "spectrogram of the cut word, 0 to 4 kHz (" + fixed(spectrum_db, 0) +
               " dB range); the 15 analysis frames' starts (dashes) and spans (bars)",
           k.ink, 0, 12);
    for (int khz = 0; khz <= 4; ++khz)
        p.text(left - 4, spec_y + 1 + image_h * (1.0 - khz / 4.0) + 4, std::to_string(khz) + " kHz",
               k.ink, 1, 10);
}

// The feature matrix: frames across, c1 to c10 down, with its colour scale at its right (in
// the area's width); on paper the frames' numbers under it.
void draw_features(const Sheet& p, const TRACE& t, const AREA& a) {
    const bool s = p.screen;
    const INKS k = inks_of(s);
    const double hx = a.x, low_y = a.y, hw = a.w - (s ? 10 : 40), hh = a.h - (s ? 0 : 16);
    p.frame(hx, low_y, hw, hh, k.dim);
    p.text(hx, low_y - 4, "features: frames across, c1 to c10 down", k.ink, 0, 12);
    if (!t.analysed) return;
    float lo = t.feature[0][0], hi = lo;
    for (const auto& row : t.feature)
        for (const float v : row) lo = std::min(lo, v), hi = std::max(hi, v);
    const double range = hi > lo ? static_cast<double>(hi) - lo : 1.0;
    const double cw = (hw - 2) / frame_count, ch = (hh - 2) / feature_order;
    for (int f = 0; f < frame_count; ++f)
        for (int j = 0; j < feature_order; ++j) {
            p.painter.rect(hx + 1 + f * cw, low_y + 1 + j * ch, cw + 0.5, ch + 0.5,
                           scale_colour((static_cast<double>(t.feature[f][j]) - lo) / range));
        }
    const double bx = hx + hw + (s ? 2 : 6), bw = s ? 6 : 10;
    for (int y = 0; y < static_cast<int>(hh); ++y) {
        p.painter.rect(bx, low_y + y, bw, 1.5, scale_colour(1.0 - y / hh));
    }
    p.text(bx + bw + 2, low_y + 9, fixed(hi, 1), k.ink, 0, 10);
    p.text(bx + bw + 2, low_y + hh, fixed(lo, 1), k.ink, 0, 10);
    for (int f = 0; f < frame_count; f += 2)
        p.text(hx + 1 + (f + 0.5) * cw, low_y + hh + 12, std::to_string(f), k.ink, 0.5, 10, true);
    for (int j = 0; j < feature_order; ++j)
        p.text(hx - 3, low_y + 1 + (j + 0.5) * ch + 3.5, "c" + std::to_string(j + 1), k.ink, 1, 10);
}

// The distances to the trained templates, and the limit.
void draw_distances(const Sheet& p, const TRACE& t, const AREA& a) {
    const bool s = p.screen;
    const INKS k = inks_of(s);
    const DECISION& d = t.decision;
    const double dx = a.x, low_y = a.y, dw = a.w, dh = a.h - (s ? 0 : 16);
    p.frame(dx, low_y, dw, dh, k.dim);
    const bool threshold = d.over_vocabulary && std::isfinite(d.reject);
    p.text(dx, low_y - 4,
           threshold
               ? "distance to each template (threshold " + fixed(static_cast<double>(d.reject), 1) +
                     ", red)"
               : "distance to each template (limit " + fixed(voicelib::distance_bound, 0) + ")",
           k.ink, 0, 12);
    if (!t.analysed || !t.with_templates || d.nearest < 0) return;
    double dmax = 0;
    for (int i = 0; i < template_slots; ++i)
        if (d.trained[i]) dmax = std::max(dmax, static_cast<double>(d.distance[i]));
    dmax = dmax > 0 ? dmax * 1.15 : 1.0;
    const double bw = (dw - 2) / template_slots;
    for (int i = 0; i < template_slots; ++i) {
        const double bx = dx + 1 + i * bw;
        p.text(bx + bw / 2, low_y + dh + 12, std::to_string(i), k.ink, 0.5, 10);
        if (!d.trained[i]) continue;
        const double v = std::min(static_cast<double>(d.distance[i]), dmax);
        const double bh = (dh - 2) * v / dmax;
        p.rect(bx + bw * 0.15, low_y + dh - 1 - bh, std::max(bw * 0.7, 1.0), std::max(bh, 1.0),
               i == d.nearest     ? k.nearest
               : i == d.runner_up ? k.second
                                  : k.dim);
        p.text(bx + bw / 2, low_y + dh - 3 - bh, fixed(static_cast<double>(d.distance[i]), 0),
               k.ink, 0.5, 8, true);
    }
    if (threshold && d.reject < dmax) {
        const double ly = low_y + dh - 1 - (dh - 2) * static_cast<double>(d.reject) / dmax;
        p.line(dx, ly, dx + dw, ly, k.threshold, 1.0, true);
    }
    if (voicelib::distance_bound < dmax) {
        const double ly = low_y + dh - 1 - (dh - 2) * voicelib::distance_bound / dmax;
        p.line(dx, ly, dx + dw, ly, k.threshold, 1.0, true);
    }
}

// Each path step's share of the nearest's and the runner-up's warped distance, the steps across
// in the order of their paths.
void draw_step_shares(const Sheet& p, const TRACE& t, const AREA& a) {
    const bool s = p.screen;
    const INKS k = inks_of(s);
    const DECISION& d = t.decision;
    const double sx = a.x, low_y = a.y, sw = a.w, sh = a.h - (s ? 0 : 16);
    p.frame(sx, low_y, sw, sh, k.dim);
    p.text(sx, low_y - 4, "step shares: nearest (green), next (" + k.energy_word + ")", k.ink, 0,
           12);
    const int series = d.warped[1].slot >= 0 ? 2 : 1;
    std::size_t steps = 0;
    double smax = 0;
    for (int w = 0; w < series; ++w) {
        steps = std::max(steps, d.warped[w].share.size());
        for (const double v : d.warped[w].share) smax = std::max(smax, v);
    }
    if (steps == 0) return;
    smax = smax > 0 ? smax * 1.1 : 1.0;
    const double gw = (sw - 2) / static_cast<double>(steps);
    for (int w = 0; w < series; ++w) {
        const auto& share = d.warped[w].share;
        for (std::size_t n = 0; n < share.size(); ++n) {
            const double gx = sx + 1 + static_cast<double>(n) * gw;
            const double bh = (sh - 2) * share[n] / smax;
            p.rect(gx + gw * (0.1 + 0.4 * w), low_y + sh - 1 - bh, std::max(gw * 0.4, 1.0),
                   std::max(bh, 1.0), w == 0 ? k.nearest : k.second);
        }
    }
    // The unit at the axis's right end, then the steps' numbers where they leave room for it.
    p.text(sx + sw, low_y + sh + 12, "steps", k.ink, 1, 10);
    const double step = std::max(1.0, tick_step(static_cast<double>(steps)));
    for (double n = 0; n < static_cast<double>(steps); n += step)
        p.text(sx + 1 + (n + 0.5) * gw, low_y + sh + 12, fixed(n, 0), k.ink, 0.5, 10, true);
}

// One warp's accumulated cost: the take's frames up, the template take's across, dark low, light
// high, grey where no path within the slope limit reaches, and the path from corner to corner;
// which (0 the nearest, 1 the runner-up) says whose.
void draw_warp(const Sheet& p, const TRACE& t, const AREA& a, int which) {
    const bool s = p.screen;
    const INKS k = inks_of(s);
    const DECISION::WARPED& w = t.decision.warped[which];
    const double hx = a.x, hy = a.y, hw = a.w, hh = a.h - (s ? 0 : 16);
    p.frame(hx, hy, hw, hh, k.dim);
    const char* whose = which == 0 ? "nearest" : "runner-up";
    if (w.slot < 0) {
        p.text(hx, hy - 4, std::string("accumulated cost against the ") + whose + ": none", k.ink,
               0, 12);
        return;
    }
    const voicelib::Warp& g = w.warp;
    p.fitted(hx, hy - 4,
             std::string("accumulated cost: the ") + whose + ", " + std::to_string(w.slot) +
                 " (take " + std::to_string(w.take) + "), across; the word up",
             k.ink, 12, hw);
    if (g.rows == 0 || g.columns == 0) return;
    // The scale runs over the cells a path can reach; those outside the slope limit are grey.
    double gmax = 0;
    for (const double v : g.accumulated)
        if (std::isfinite(v)) gmax = std::max(gmax, v);
    if (!(gmax > 0)) gmax = 1;
    // A cell a pixel at least: a matrix larger than the area is drawn a pixel at a time.
    const double iw = hw - 2, ih = hh - 2;
    const int across = std::min(g.columns, std::max(1, static_cast<int>(iw)));
    const int up = std::min(g.rows, std::max(1, static_cast<int>(ih)));
    const double cw = iw / across, ch = ih / up;
    for (int c = 0; c < across; ++c) {
        const int j = c * g.columns / across;
        for (int r = 0; r < up; ++r) {
            const int i = r * g.rows / up;
            const double v = g.accumulated[static_cast<std::size_t>(i) * g.columns + j];
            p.painter.rect(
                hx + 1 + c * cw, hy + 1 + ih - (r + 1) * ch, cw + 0.5, ch + 0.5,
                std::isfinite(v) ? scale_colour(std::sqrt(v / gmax)) : bgi::ink_of(k.dim));
        }
    }
    const auto x_of = [&](int j) { return hx + 1 + (j + 0.5) * iw / g.columns; };
    const auto y_of = [&](int i) { return hy + 1 + ih - (i + 0.5) * ih / g.rows; };
    std::vector<std::pair<double, double>> path;
    for (const auto& [i, j] : g.path) path.emplace_back(x_of(j), y_of(i));
    if (path.size() == 1) path.push_back(path.front());
    if (!s) p.painter.polyline(path, 0x000000, 4.5);
    p.painter.polyline(path, which == 0 ? k.nearest : k.second, s ? 1.0 : 2.0);
    p.text(hx - 3, hy + hh, "0", k.ink, 1, 10);
    p.text(hx - 3, hy + 10, std::to_string(g.rows - 1), k.ink, 1, 10);
    p.text(hx + 1, hy + hh + 12, "0", k.ink, 0, 10);
    p.text(hx + hw, hy + hh + 12,
           std::to_string(g.columns - 1) + "; distance " +
               fixed(static_cast<double>(g.distance), 1) + " = g " +
               fixed(g.accumulated.back(), 1) + " x 15 / " + std::to_string(g.rows + g.columns),
           k.ink, 1, 10);
}

// Each frame's share of the nearest's and the runner-up's distance; the frame that decided
// most on a grey ground.
void draw_shares(const Sheet& p, const TRACE& t, const AREA& a) {
    const bool s = p.screen;
    const INKS k = inks_of(s);
    const DECISION& d = t.decision;
    const double sx = a.x, low_y = a.y, sw = a.w, sh = a.h - (s ? 0 : 16);
    p.frame(sx, low_y, sw, sh, k.dim);
    if (d.warps()) {
        draw_step_shares(p, t, a);
        return;
    }
    p.text(sx, low_y - 4, "frame shares: nearest (green), next (" + k.energy_word + ")", k.ink, 0,
           12);
    if (!t.analysed || !t.with_templates || d.nearest < 0) return;
    double smax = 0;
    int deciding = -1;
    double widest = -1e300;
    for (int f = 0; f < frame_count; ++f) {
        smax = std::max({smax, d.share[0][f], d.runner_up >= 0 ? d.share[1][f] : 0.0});
        const double gain = d.runner_up >= 0 ? d.share[1][f] - d.share[0][f] : 0.0;
        if (d.runner_up >= 0 && gain > widest) widest = gain, deciding = f;
    }
    smax = smax > 0 ? smax * 1.1 : 1.0;
    const double gw = (sw - 2) / frame_count;
    for (int f = 0; f < frame_count; ++f) {
        const double gx = sx + 1 + f * gw;
        if (f == deciding) p.rect(gx, low_y + 1, gw, sh - 2, s ? 0x555555 : 0xDDDDDD);
        for (int w = 0; w < (d.runner_up >= 0 ? 2 : 1); ++w) {
            const double bh = (sh - 2) * d.share[w][f] / smax;
            p.rect(gx + gw * (0.1 + 0.4 * w), low_y + sh - 1 - bh, std::max(gw * 0.4, 1.0),
                   std::max(bh, 1.0), w == 0 ? k.nearest : k.second);
        }
        if (f % 2 == 0)
            p.text(gx + gw / 2, low_y + sh + 12, std::to_string(f), k.ink, 0.5, 10, true);
    }
    if (deciding >= 0)
        p.text(sx + sw, low_y + 12, "frame " + std::to_string(deciding) + " decided most", k.ink, 1,
               11);
}

// Where the whole picture puts its panels: the sound across the top, the spectrogram under it
// on the same time axis (with the analysis frames in a strip at its foot), and the features, the
// distances and the shares side by side below.
// With warps, a row of the two warps' costs under them.
struct LAYOUT {
    AREA sound, spectrogram, features, distances, shares;
    double strip;
    AREA warps[2];
};
LAYOUT layout_of(const PAGE& page, int height, bool screen, bool warps = false) {
    const double left = page.left, right = page.right, top = page.top, gap = screen ? 6 : 34;
    const double usable = height - top - page.bottom - (warps ? 3 : 2) * gap;
    const double wave_h = usable * (warps ? 0.22 : 0.30), spec_h = usable * (warps ? 0.20 : 0.28);
    const double low_h = warps ? usable * 0.24 : usable - wave_h - spec_h;
    const double wave_y = top, spec_y = wave_y + wave_h + gap, low_y = spec_y + spec_h + gap;
    const double span = right - left;
    const double third = (span - 2 * gap) / 3;
    const double shares_x = left + 2 * (third + gap);
    const double warp_y = low_y + low_h + gap, warp_h = top + usable + 3 * gap - warp_y;
    const double half = (span - gap) / 2;
    return {{left, wave_y, span, wave_h},
            {left, spec_y, span, spec_h},
            {left, low_y, third, low_h},
            {left + third + gap, low_y, third, low_h},
            {shares_x, low_y, right - shares_x, low_h},
            screen ? 6.0 : 14.0,
            {{left, warp_y, half, warp_h},
             {left + half + gap, warp_y, right - left - half - gap, warp_h}}};
}

// The whole picture: the page, and each panel where the layout puts it.
void draw_all(const Sheet& p, const TRACE& t, int width, int height) {
    const bool warps = t.decision.warps();
    const LAYOUT l = layout_of(draw_page(p, t, width, height), height, p.screen, warps);
    draw_sound(p, t, l.sound, l.spectrogram.y + l.spectrogram.h);
    draw_spectrogram(p, t, l.spectrogram, l.strip);
    draw_features(p, t, l.features);
    draw_distances(p, t, l.distances);
    draw_shares(p, t, l.shares);
    if (warps)
        for (int w = 0; w < 2; ++w) draw_warp(p, t, l.warps[w], w);
}

// One panel over the page: on the screen it fills it, on paper it lies below the titles.
void draw_one(const Sheet& p, const TRACE& t, int index, int width, int height) {
    const bool s = p.screen;
    const PAGE page = draw_page(p, t, width, height);
    const AREA a{page.left, page.top, page.right - page.left, height - page.top - page.bottom};
    switch (index) {
        case 0:
            draw_sound(p, t, a, a.y + a.h);
            break;
        case 1:
            // The cut's marks first, as the whole picture draws them before the spectrogram.
            draw_cut_marks(p, t, a, a.y, a.y + a.h);
            draw_spectrogram(p, t, a, s ? 24 : 28);
            break;
        case 2:
            draw_features(p, t, a);
            break;
        case 3:
            draw_distances(p, t, a);
            break;
        case 4:
            draw_shares(p, t, a);
            break;
        case 5:
        case 6:
            if (t.decision.warps()) draw_warp(p, t, a, index - 5);
            break;
        default:
            break;
    }
}
// A picture drawn by paint on a surface of width x height.
// The same on painter, the pixels left there.
IMAGE paint_on(bgi::Painter& painter, const TRACE& trace, bool screen,
               const std::function<void(const Sheet&)>& paint) {
    IMAGE image;
    image.width = painter.width();
    image.height = painter.height();
    image.title = title_of(trace);
    image.caption = caption_of(trace);
    paint({painter, screen, 12.0, &image.labels});
    return image;
}

IMAGE paint_image(const TRACE& trace, int width, int height, bool screen,
                  const std::function<void(const Sheet&)>& paint) {
    bgi::Painter painter(width, height, !screen);
    IMAGE image = paint_on(painter, trace, screen, paint);
    image.pixels = painter.pixels();
    return image;
}

}  // namespace

IMAGE draw(const TRACE& trace, int width, int height, bool screen) {
    return paint_image(trace, width, height, screen,
                       [&](const Sheet& p) { draw_all(p, trace, width, height); });
}

int panels_of(const TRACE& trace) {
    return trace.decision.warps() ? panel_count + 2 : panel_count;
}

IMAGE draw_panel(const TRACE& trace, int index, int width, int height, bool screen) {
    return paint_image(trace, width, height, screen,
                       [&](const Sheet& p) { draw_one(p, trace, index, width, height); });
}

bool write_png(std::FILE* out, const TRACE& trace) {
    // The rows go to the file from the painter's own pixels.
    const int height = trace.decision.warps() ? png_height_warps : png_height;
    bgi::Painter painter(png_width, height, true);
    const IMAGE image = paint_on(painter, trace, false,
                                 [&](const Sheet& p) { draw_all(p, trace, png_width, height); });
    bgi::PNG_PICTURE picture;
    picture.width = image.width;
    picture.height = image.height;
    std::string labels;
    for (const LABEL& l : image.labels) labels += l.text + "\n";
    picture.text = {{"Title", image.title}, {"Description", image.caption}, {"Comment", labels}};
    std::vector<const std::uint32_t*> rows;
    for (int y = 0; y < image.height; ++y) rows.push_back(painter.row(y));
    picture.row_words = [&rows](int y) { return rows[static_cast<std::size_t>(y)]; };
    return bgi::write_png(out, picture);
}

}  // namespace explain
