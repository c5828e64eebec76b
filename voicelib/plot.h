// The waveform plot: a sound drawn as a min/max envelope, one vertical line per screen column,
// and the plot display, the sequence by which a command shows a sound.
#pragma once

#include <cstdint>
#include <functional>

// The screen column of sample position `position` of a sound of `count` samples, the one
// mapping that the plot and the cut markers share: while the sound fits the screen, one column
// per sample (column = position); a longer sound is squeezed onto the whole width,
// column = position x width / count (truncated), so the last sample lands in the last column.
// A position at or past the right edge gives the last column; a count of 0 gives column 0.
std::uint16_t sample_column(std::uint32_t position, std::uint16_t count);

// Draws samples 0 to length - 1 of buffer in the current colour: each column is a line from
// the largest to the smallest of its samples, amplitude 0 on the centre row getmaxy() / 2 and
// one row per amplitude step, positive samples above it. The largest starts at -127 and the
// smallest at 128, so a column of -128 samples spans the two rows 127 and 128 below the centre.
void plot_wave(const std::int8_t* buffer, std::uint16_t length);

// The editor's plot: the same picture drawn 10 rows lower.
void drawwave(const std::int8_t* buffer, std::uint16_t length);

// The graphics values that each program's state keeps for its plot displays: crtmode is read
// with getgraphmode() at start-up (so it is -1), drive starts as 0 (detect the hardware) and
// initgraph writes back the driver and mode it found.
struct PLOT_DISPLAY {
    int crtmode = -1;
    int drive = 0;
    int mode = 0;
};

// What one command's plot display does besides drawing the sound.
struct PLOT_STEPS {
    int color = -1;              // setcolor(color) before drawing; -1 keeps the default colour
    bool lower = false;          // draw with drawwave (the editor) instead of plot_wave
    std::function<void()> work;  // caption lines and the command's own work, picture shown
    bool wait_key = true;        // wait for one key (read without echo, discarded) at the end
};

// The first half of a plot display: initgraph(&drive, &mode, "c:\\tc"), setgraphmode(crtmode),
// setcolor(color) unless color is -1, then plot_wave (or drawwave when lower).
void open_plot_display(PLOT_DISPLAY& display, const std::int8_t* buffer, std::uint16_t count,
                       int color = -1, bool lower = false);

// The last step of a plot display: closegraph(), back to the text screen.
void close_plot_display(PLOT_DISPLAY& display);

// The whole plot display: open_plot_display, the work, the key wait, close_plot_display.
void plot_display(PLOT_DISPLAY& display, const std::int8_t* buffer, std::uint16_t count,
                  const PLOT_STEPS& steps);
