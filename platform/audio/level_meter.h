// The live input level of a recording on a real microphone: one status line, redrawn in place
// on standard error when it is a terminal (never on standard output), and in the window's title
// while a window is open. It follows the recording's end-point rule on the samples the card
// hears, in blocks of 80: "waiting for speech" with a bar of the block energy against the rule's
// start threshold, then "recording N samples" once loud blocks are coming in. A recording that
// has waited a few seconds without one loud block says on the terminal that the microphone is
// too quiet, and how to raise it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace audio {

class LevelMeter {
  public:
    using Show = std::function<void(const std::string& status)>;

    // terminal: whether to draw on standard error; title: where the window's title goes.
    LevelMeter(bool terminal, Show title);

    // A recording starts, and every sample it hears (card format).
    void start();
    void sample(std::uint8_t card_sample);
    // The recording is over: the line is erased.
    void stop();

    // The status as shown, for tests.
    const std::string& status() const { return status_; }

    static constexpr int block_size = 80;
    static constexpr unsigned loud_threshold = 200;
    static constexpr unsigned speech_minimum = 15;
    static constexpr unsigned end_run = 10;
    static constexpr int bar_width = 30;
    static constexpr int threshold_column = 10;  // the start threshold's place on the bar

  private:
    void show();

    bool terminal_;
    Show title_;
    bool running_ = false;
    unsigned energy_ = 0;       // of the block coming in
    int in_block_ = 0;          // samples of it so far
    unsigned last_energy_ = 0;  // of the last whole block
    unsigned speech_blocks_ = 0;
    unsigned quiet_run_ = 0;  // quiet blocks in a row after the utterance's minimum
    int blocks_since_shown_ = 0;
    std::chrono::steady_clock::time_point started_at_;
    bool reached_mark_ = false;  // a loud block has come in since the start
    bool quiet_said_ = false;
    std::string status_;
    bool drawn_ = false;
};

}  // namespace audio
