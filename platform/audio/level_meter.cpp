#include "platform/audio/level_meter.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/report.h"

namespace audio {
namespace {

// A redraw every this many blocks (50 ms at 8000 Hz) is smooth enough and costs nothing.
constexpr int blocks_per_redraw = 5;
// A recording that has heard nothing loud for this long says that the microphone is too quiet.
constexpr auto too_quiet_after = std::chrono::seconds(4);

std::atomic<bool> microphone_lost{false};

// A write may take just part of the text, so the loop goes on from where it stopped. At an error
// the rest is dropped, as a status line is not worth failing for.
void write_stderr(const std::string& text) {
    const char* p = text.data();
    std::size_t n = text.size();
    while (n > 0) {
        const ssize_t done = ::write(STDERR_FILENO, p, n);
        if (done <= 0) return;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
}

}  // namespace

LevelMeter::LevelMeter(bool terminal, Show title) : terminal_(terminal), title_(std::move(title)) {}

void LevelMeter::start() {
    if (running_) return;
    running_ = true;
    last_energy_ = 0;
    mark_ = loud_threshold;
    samples_ = 0;
    room_ = 0;
    restarted_ = false;
    loudest_ = 0;
    microphone_lost = false;
    blocks_since_shown_ = 0;
    started_at_ = std::chrono::steady_clock::now();
    reached_mark_ = false;
    quiet_said_ = false;
    show();
}

// A block was judged: its energy is the level shown.
void LevelMeter::block(unsigned energy, unsigned mark) {
    if (!running_) return;
    last_energy_ = energy;
    mark_ = std::max(mark, 1u);
    loudest_ = std::max(loudest_, energy);
    if (energy > mark_) reached_mark_ = true;
    if (terminal_ && !reached_mark_ && !quiet_said_ && !microphone_lost &&
        std::chrono::steady_clock::now() - started_at_ >= too_quiet_after) {
        quiet_said_ = true;
        if (drawn_) write_stderr("\r\x1b[K");
        // Silence before the user speaks looks the same: the line says what it saw.
        platform::report(
            "nothing has reached the mark in %d s (the loudest sound was %u %% of it): if you are "
            "speaking, the microphone is quiet or muted; raise it with --mic-gain DB "
            "(--mic-gain 12, say) or in the sound server's input settings",
            static_cast<int>(too_quiet_after.count()), loudest_ * 100 / mark_);
        drawn_ = false;
        blocks_since_shown_ = blocks_per_redraw;
    }
    if (++blocks_since_shown_ >= blocks_per_redraw) show();
}

void LevelMeter::progress(std::size_t samples, std::size_t room, bool restarted) {
    if (!running_) return;
    // A restart drops what the utterance held: only one after loud blocks is news.
    if (restarted && samples_ > 0) restarted_ = true;
    if (samples > 0) restarted_ = false;
    samples_ = samples;
    room_ = room;
}

void LevelMeter::stop() {
    if (!running_) return;
    running_ = false;
    status_.clear();
    if (terminal_ && drawn_) write_stderr("\r\x1b[K");
    drawn_ = false;
    if (title_) title_("");
}

void LevelMeter::lose() {
    microphone_lost = true;
}

bool LevelMeter::lost_in_recording() {
    return microphone_lost;
}

void LevelMeter::show() {
    blocks_since_shown_ = 0;
    if (samples_ == 0) {
        const int filled = static_cast<int>(
            std::min<unsigned>(bar_width, last_energy_ * threshold_column / mark_));
        std::string bar(bar_width, ' ');
        std::fill(bar.begin(), bar.begin() + filled, '#');
        if (bar[threshold_column] == ' ') bar[threshold_column] = '|';
        status_ = std::string(restarted_ ? "restarted, " : "") + "waiting for speech [" + bar + "]";
    } else {
        status_ = "recording " + std::to_string(samples_) + " of at most " + std::to_string(room_) +
                  " samples";
    }
    if (terminal_) {
        write_stderr("\r\x1b[K" + status_);
        drawn_ = true;
    }
    if (title_) title_(status_);
}

}  // namespace audio
