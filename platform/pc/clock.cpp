/*
 * Joins a replaceable time source, a small table of tickers and the PIC into one interrupt window.
 * Each window advances the source, hands the new time to the tickers in slot order, then lets the
 * PIC serve. A delay repeats such windows until its time is up.
 */
#include "platform/pc/clock.h"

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

std::array<std::function<void(std::uint64_t)>, ticker_slots>& tickers() {
    static std::array<std::function<void(std::uint64_t)>, ticker_slots> t;
    return t;
}

}  // namespace

void set_time_source(std::unique_ptr<TimeSource> s) {
    source() = s ? std::move(s) : std::make_unique<VirtualClock>();
}

std::uint64_t now_us() {
    return source()->now_us();
}

void set_ticker(int slot, std::function<void(std::uint64_t)> ticker) {
    if (slot >= 0 && slot < ticker_slots)
        tickers()[static_cast<std::size_t>(slot)] = std::move(ticker);
}

void interrupt_window() {
    const std::uint64_t now = source()->at_window();
    for (auto& ticker : tickers()) {
        if (ticker) ticker(now);
    }
    // Last, so an interrupt raised by a ticker can be served in this same window.
    pic::serve();
}

}  // namespace pc

void delay(unsigned milliseconds) {
    // On the virtual clock delay(2) takes at most 2000 windows; delay(0) takes none.
    const std::uint64_t end = pc::now_us() + std::uint64_t{milliseconds} * 1000;
    while (pc::now_us() < end) pc::interrupt_window();
}
