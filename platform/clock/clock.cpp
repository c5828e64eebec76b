#include "platform/clock/clock.h"

#include <algorithm>
#include <array>

#include "platform/pc/pic.h"

namespace pc {
namespace {

// The clock of the file devices: a quantum per window.
class VirtualClock final : public TimeSource {
  public:
    std::uint64_t at_window() override { return now_ += window_quantum_us; }
    std::uint64_t now_us() const override { return now_; }

  private:
    std::uint64_t now_ = 0;
};

std::unique_ptr<TimeSource>& source() {
    static std::unique_ptr<TimeSource> s = std::make_unique<VirtualClock>();
    return s;
}

std::array<Ticker, ticker_slots>& tickers() {
    static std::array<Ticker, ticker_slots> t;
    return t;
}

}  // namespace

void set_time_source(std::unique_ptr<TimeSource> s) {
    source() = s ? std::move(s) : std::make_unique<VirtualClock>();
}

std::uint64_t now_us() {
    return source()->now_us();
}

void set_ticker(int slot, Ticker ticker) {
    if (slot >= 0 && slot < ticker_slots)
        tickers()[static_cast<std::size_t>(slot)] = std::move(ticker);
}

void interrupt_window(std::uint64_t main_flow_due_us) {
    // Windows in a row at which nothing happened. The main flow may have work of its own between
    // them (the recording examines the blocks that came in), so the clock waits only once a few
    // such windows have passed: the flow is then only polling.
    static int quiet_windows = 0;
    TimeSource& clock = *source();
    const std::uint64_t now = clock.at_window();
    std::uint64_t due = main_flow_due_us;
    for (auto& ticker : tickers()) {
        if (ticker) due = std::min(due, ticker(now));
    }
    // A handler runs to its end: it never waits, so the flow it interrupted gets its turn at once.
    if (pic::handler_running()) return;
    const bool served = pic::serve();
    if (served || due <= now) {
        quiet_windows = 0;
    } else if (++quiet_windows >= quiet_windows_before_idle) {
        quiet_windows = quiet_windows_before_idle;
        clock.idle(due);
    }
}

}  // namespace pc

void delay(unsigned milliseconds) {
    const std::uint64_t end = pc::now_us() + std::uint64_t{milliseconds} * 1000;
    while (pc::now_us() < end) pc::interrupt_window(end);
}
