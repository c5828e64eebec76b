// The live input level of a recording on a real microphone: one status line, redrawn in place
// on standard error when it is a terminal (never on standard output), and in the window's title
// while a window is open. It follows what the recording loop says it does (progress): "waiting
// for speech" with a bar of the energy of the last block of 80 samples the card heard against
// the mark the end-point rule judged it by (200, or one relative to the noise floor), "restarted,
// waiting for speech" once the rule has started the recording over after loud blocks (a restart in
// silence is the rule waiting), "recording N of at most M samples" while the utterance grows. It is
// erased (stop) when the loop ends, before the program writes on. A recording that has waited a few
// seconds without one loud block says on the terminal how near the mark the level came, and how to
// raise it if the user is speaking; not after the device was lost.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace audio {

class LevelMeter {
  public:
    using Show = std::function<void(const std::string& status)>;

    // terminal: whether to draw on standard error; title: where the window's title goes.
    LevelMeter(bool terminal, Show title);

    // A recording starts.
    void start();
    // A block the recording loop judged, with the energy the end-point rule gave it and the mark
    // it judged that energy against. The bar's mark stays in its column: the bar is scaled to it.
    void block(unsigned energy, unsigned mark = loud_threshold);
    // Whether the last whole block heard was above the recorder's mark.
    bool last_block_loud() const { return last_energy_ > mark_; }
    // What the recording loop says: the samples its utterance holds (0 while it waits), of at
    // most room, and whether the rule has just started it over.
    void progress(std::size_t samples, std::size_t room, bool restarted);
    // The recording is over: the line is erased.
    void stop();
    // The device is gone (and has said so): the rest of the recording hears its silence, and the
    // line gives no advice on the level.
    void lose();
    // Whether the microphone of the last recording started (or of the one running) was lost.
    static bool lost_in_recording();

    // The status as shown, for tests.
    const std::string& status() const { return status_; }

    static constexpr int block_size = 80;
    static constexpr unsigned loud_threshold = 200;
    static constexpr int bar_width = 30;
    static constexpr int threshold_column = 10;  // the start threshold's place on the bar

  private:
    void show();

    bool terminal_;
    Show title_;
    bool running_ = false;
    unsigned last_energy_ = 0;        // of the last block judged
    unsigned mark_ = loud_threshold;  // and the mark it was judged against
    std::size_t samples_ = 0;         // in the utterance, as the loop last said
    std::size_t room_ = 0;
    bool restarted_ = false;
    unsigned loudest_ = 0;  // the highest block energy since the start
    int blocks_since_shown_ = 0;
    std::chrono::steady_clock::time_point started_at_;
    bool reached_mark_ = false;  // a loud block has come in since the start
    bool quiet_said_ = false;
    std::string status_;
    bool drawn_ = false;
};

}  // namespace audio
