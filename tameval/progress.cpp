/*
 * Counts steps and turns the count into one line on standard error, rewritten in place. step()
 * calls draw(), which limits how often it writes; finish() erases the line, and the destructor
 * calls it too.
 */
#include "tameval/progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace tameval {

namespace {
constexpr auto redraw_every = std::chrono::milliseconds(100);
constexpr int bar_width = 30;
}  // namespace

PROGRESS::PROGRESS(std::size_t total)
    : total_(total),
      on_terminal_(::isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()),
      last_draw_(start_) {}

PROGRESS::~PROGRESS() {
    finish();
}

void PROGRESS::step() {
    ++done_;
    // The last step skips the time limit, so the bar reaches its full count.
    draw(done_ == total_);
}

void PROGRESS::finish() {
    // Without a drawn bar nothing is written, so a second call, or output to a file, gets no
    // escape codes.
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

void PROGRESS::draw(bool force) {
    if (!on_terminal_ || total_ == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - last_draw_ < redraw_every) return;
    last_draw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
    // Rounded down: 50 of 200 gives 7.5, so 7 cells.
    const int filled = static_cast<int>(static_cast<double>(bar_width) *
                                        static_cast<double>(done_) / static_cast<double>(total_));
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(bar_width, ' ');
    char left[32] = "";
    if (rate > 0) {
        // Adding 0.5 rounds to whole seconds: 125.4 becomes 125, shown as 2:05.
        const long s = static_cast<long>(static_cast<double>(total_ - done_) / rate + 0.5);
        std::snprintf(left, sizeof left, "%ld:%02ld left", s / 60, s % 60);
    }
    std::fprintf(stderr, "\r[%s] %zu/%zu takes  %.1f/s  %s\x1b[K", bar.c_str(), done_, total_, rate,
                 left);
    std::fflush(stderr);
    shown_ = true;
}

}  // namespace tameval
