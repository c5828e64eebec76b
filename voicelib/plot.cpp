/*
 * Scans the samples once, keeping a running largest and smallest, and draws them as one vertical
 * line each time sample_column moves to a new column. The width and the centre row come from the
 * current graphics mode, so open_plot_display sets that mode before it draws. plot_display then
 * runs the optional work and key wait while the picture is still up.
 */
#include "voicelib/plot.h"

#include "platform/bgi/graphics.h"
#include "platform/conio/conio.h"
#include "voicelib/program_sound.h"
#include "voicelib/sample_rate.h"

namespace {

// Draws the envelope with every line `shift` rows lower.
void draw_envelope(const std::int8_t* buffer, std::uint16_t length, int shift) {
    // Without this return, length - 1 would go negative and the untouched starting extremes would
    // be drawn as a line.
    if (length == 0) return;
    // The columns the sound spans, for a time axis where the screen can show one.
    bgi::set_time_axis(length, sample_rate, sample_column(length - 1, length) + 1);
    const int centre = getmaxy() / 2;
    int x = sample_column(0, length);
    std::int16_t max = -127, min = 128;
    for (std::uint32_t j = 0;; ++j) {
        // The extra round at j == length reads no sample: its column of -1 matches no real column,
        // so the final column is drawn too.
        const bool last = j == length;
        const int column = last ? -1 : sample_column(j, length);
        if (column != x) {
            line(x, centre - max + shift, x, centre - min + shift);
            if (last) return;
            x = column;
            max = -127;
            min = 128;
        }
        const std::int16_t s = buffer[j];
        if (s > max) max = s;
        if (s < min) min = s;
    }
}

}  // namespace

std::uint16_t sample_column(std::uint32_t position, std::uint16_t count) {
    const std::uint32_t width = getmaxx() > 0 ? static_cast<std::uint32_t>(getmaxx()) + 1 : 1;
    if (count == 0) return 0;
    std::uint32_t column = position;
    // Multiplied in 64 bits before dividing: with width 640 and count 1000, position 999 gives
    // 639360 / 1000 = 639.
    if (count > width) column = static_cast<std::uint32_t>(std::uint64_t{position} * width / count);
    if (column >= width) column = width - 1;
    return static_cast<std::uint16_t>(column);
}

void plot_wave(const std::int8_t* buffer, std::uint16_t length) {
    draw_envelope(buffer, length, 0);
}

void drawwave(const std::int8_t* buffer, std::uint16_t length) {
    draw_envelope(buffer, length, 10);
}

void open_plot_display(PLOT_DISPLAY& display, const std::int8_t* buffer, std::uint16_t count,
                       int color, bool lower) {
    initgraph(&display.drive, &display.mode, "c:\\tc");
    setgraphmode(display.crtmode);
    if (color >= 0) setcolor(color);
    if (lower)
        drawwave(buffer, count);
    else
        plot_wave(buffer, count);
}

void close_plot_display(PLOT_DISPLAY&) {
    closegraph();
}

void plot_display(PLOT_DISPLAY& display, const std::int8_t* buffer, std::uint16_t count,
                  const PLOT_STEPS& steps) {
    open_plot_display(display, buffer, count, steps.color, steps.lower);
    // Calling an empty std::function would throw, so a command without work skips it.
    if (steps.work) steps.work();
    if (steps.wait_key) getch();
    close_plot_display(display);
}
