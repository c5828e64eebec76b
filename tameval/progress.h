// A progress bar on standard error, when that is a terminal: the takes done of the total, the
// rate and the time left, redrawn in place at most a few times a second and erased at the end.
#pragma once

#include <chrono>
#include <cstddef>

namespace tameval {

class PROGRESS {
  public:
    explicit PROGRESS(std::size_t total);
    ~PROGRESS();
    PROGRESS(const PROGRESS&) = delete;
    PROGRESS& operator=(const PROGRESS&) = delete;

    void step();    // one more take done
    void finish();  // erases the bar

  private:
    void draw(bool force);

    std::size_t total_;
    std::size_t done_ = 0;
    bool shown_ = false;
    bool on_terminal_;
    std::chrono::steady_clock::time_point start_, last_draw_;
};

}  // namespace tameval
