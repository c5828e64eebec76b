#include "platform/clock/clock.h"

#include <algorithm>
#include <array>

#include "platform/pc/pic.h"

namespace pc {

namespace detail {
std::uint64_t* quiet_handler_now_us = nullptr;
}  // namespace detail

namespace {

// The clock of the file devices: a quantum per window, and with VirtualPace::jump straight to
// what is due next once the main flow only polls.
class VirtualClock final : public TimeSource {
  public:
    explicit VirtualClock(VirtualPace pace) : pace_(pace) {}
    std::uint64_t at_window() override { return now_ += window_quantum_us; }
    std::uint64_t now_us() const override { return now_; }
    std::uint64_t* now_slot() { return &now_; }
    // Whether a handler's windows may move it on inline while nothing is due: not for the clock
    // that steps, which passes every window in full, so that tests compare the two.
    bool handler_windows_inline() const { return pace_ == VirtualPace::jump; }
    // Whole cycles pass at once, so that the window due_us falls in is the same place of the
    // loop as it is when the clock steps there.
    void skip_cycles(std::uint64_t due_us, unsigned period) override {
        if (pace_ != VirtualPace::jump || period == 0 || due_us >= device_due) return;
        const std::uint64_t cycle_us = period * window_quantum_us;
        if (due_us <= now_ + window_quantum_us) return;
        now_ += (due_us - now_ - window_quantum_us) / cycle_us * cycle_us;
    }

  private:
    VirtualPace pace_;
    std::uint64_t now_ = 0;
};

std::unique_ptr<TimeSource>& source() {
    static std::unique_ptr<TimeSource> s = make_virtual_clock();
    return s;
}

// The source as a window reaches it, without the guard of source()'s first call; and the same
// source when it is a virtual clock, so that a window moves it on without a virtual call.
TimeSource* current_source = nullptr;
VirtualClock* current_virtual = nullptr;

void note_source() {
    current_source = source().get();
    current_virtual = dynamic_cast<VirtualClock*>(current_source);
}

// Windows in a row at which nothing happened. The main flow may have work of its own between
// them (the recording examines the blocks that came in), so the clock waits only once a few such
// windows have passed: the flow is then only polling.
int quiet_windows = 0;
// The places of the quiet windows since the last thing that happened (quiet_run of them), the
// last quiet_windows_before_idle of them kept round this ring.
std::array<const void*, quiet_windows_before_idle> quiet_sites{};
std::uint64_t quiet_run = 0;

void start_quiet_run() {
    quiet_windows = 0;
    quiet_run = 0;
}

// The round of a polling loop in progress (see round_over): its windows of the main flow,
// whether all of them were quiet, and what was due at the last of them.
unsigned round_windows = 0;
bool round_quiet = true;
std::uint64_t round_due_us = nothing_due;

const void*& quiet_site(std::uint64_t n) {
    return quiet_sites[static_cast<std::size_t>(n % quiet_sites.size())];
}

// The shortest cycle that the kept quiet windows repeat, at least twice; 0 when they repeat
// none.
unsigned polling_cycle() {
    if (quiet_run < quiet_sites.size()) return 0;
    const std::uint64_t first = quiet_run - quiet_sites.size();
    for (unsigned period = 1; period <= longest_poll_cycle; ++period) {
        bool repeats = true;
        for (std::uint64_t n = first + period; repeats && n < quiet_run; ++n)
            repeats = quiet_site(n) == quiet_site(n - period);
        if (repeats) return period;
    }
    return 0;
}

std::array<Ticker, ticker_slots>& tickers() {
    static std::array<Ticker, ticker_slots> t;
    return t;
}

// The tickers registered, in slot order, for the windows: a plain function is called as it is,
// any other through its std::function.
using TickerFunction = std::uint64_t (*)(std::uint64_t);
struct ActiveTicker {
    TickerFunction function = nullptr;
    const Ticker* ticker = nullptr;
};
std::array<ActiveTicker, ticker_slots> active_tickers{};
std::size_t active_count = 0;
// Every ticker answered nothing_due, and no port has been written since.
bool tickers_idle = false;
// What the tickers answered last, and until when every one of them holds to its answer.
std::uint64_t held_due_us = nothing_due;
std::uint64_t answers_hold_until_us = 0;
// The hold of the ticker being called (0: none).
std::uint64_t ticker_hold_us = 0;
// The ports whose writes may change the tickers' answers while they are idle (the range that
// holds every ticker's own), and the same for the ticker being called.
constexpr std::uint16_t last_port_number = 0xFFFF;
std::uint16_t wake_first = 0, wake_last = last_port_number;
std::uint16_t ticker_wake_first = 0, ticker_wake_last = last_port_number;

void drop_held_answers() {
    answers_hold_until_us = 0;
}

// The devices catch up with now: the earliest time one of them has something due.
[[gnu::noinline]] std::uint64_t run_tickers(std::uint64_t now) {
    std::uint64_t due = nothing_due;
    std::uint64_t hold = nothing_due;
    std::uint16_t first = last_port_number, last = 0;
    for (std::size_t i = 0; i < active_count; ++i) {
        const ActiveTicker& t = active_tickers[i];
        ticker_hold_us = 0;
        ticker_wake_first = 0;
        ticker_wake_last = last_port_number;
        due = std::min(due, t.function != nullptr ? t.function(now) : (*t.ticker)(now));
        hold = std::min(hold, ticker_hold_us);
        first = std::min(first, ticker_wake_first);
        last = std::max(last, ticker_wake_last);
    }
    wake_first = first;
    wake_last = last;
    held_due_us = due;
    answers_hold_until_us = hold;
    tickers_idle = due == nothing_due;
    if (!tickers_idle) detail::quiet_handler_now_us = nullptr;
    return due;
}

void note_tickers() {
    active_count = 0;
    for (const Ticker& t : tickers()) {
        if (!t) continue;
        const TickerFunction* f = t.target<TickerFunction>();
        active_tickers[active_count++] = {f != nullptr ? *f : nullptr, &t};
    }
    tickers_idle = false;
    detail::quiet_handler_now_us = nullptr;
    drop_held_answers();
}

}  // namespace

std::unique_ptr<TimeSource> make_virtual_clock(VirtualPace pace) {
    return std::make_unique<VirtualClock>(pace);
}

void set_time_source(std::unique_ptr<TimeSource> s) {
    source() = s ? std::move(s) : make_virtual_clock();
    note_source();
    start_quiet_run();
    tickers_idle = false;
    detail::quiet_handler_now_us = nullptr;
    drop_held_answers();
    round_windows = 0;
    round_quiet = true;
}

std::uint64_t now_us() {
    if (current_source == nullptr) note_source();
    return current_virtual != nullptr ? current_virtual->VirtualClock::now_us()
                                      : current_source->now_us();
}

void ticker_answer_holds(std::uint64_t until_us) {
    ticker_hold_us = until_us;
}

void ticker_idle_until_written(std::uint16_t first, std::uint16_t last) {
    ticker_wake_first = first;
    ticker_wake_last = last;
}

void set_ticker(int slot, Ticker ticker) {
    if (slot >= 0 && slot < ticker_slots)
        tickers()[static_cast<std::size_t>(slot)] = std::move(ticker);
    note_tickers();
}

void interrupt_window(std::uint64_t main_flow_due_us) {
    interrupt_window_at(__builtin_return_address(0), main_flow_due_us);
}

namespace {

// The rest of a window of the main flow, once the devices have caught up with now: the PIC
// serves what is due, and quiet windows may let the clock wait or jump.
[[gnu::noinline]] void main_flow_window(const void* site, std::uint64_t now, std::uint64_t due) {
    TimeSource& clock = *current_source;
    const bool served = pic::serve();
    // The handler's windows are over: the next handler's first window looks again.
    detail::quiet_handler_now_us = nullptr;
    ++round_windows;
    if (served || due <= now) {
        round_quiet = false;
        start_quiet_run();
        return;
    }
    round_due_us = due;
    quiet_site(quiet_run++) = site;
    if (++quiet_windows >= quiet_windows_before_idle) {
        quiet_windows = quiet_windows_before_idle;
        clock.idle(due);
        if (due < device_due) clock.skip_cycles(due, polling_cycle());
    }
}

}  // namespace

void interrupt_window_at(const void* site, std::uint64_t main_flow_due_us) {
    // A port access of a handler while nothing is due (a byte access does the same inline).
    if (std::uint64_t* quiet_now = detail::quiet_handler_now_us) {
        *quiet_now += window_quantum_us;
        return;
    }
    if (current_source == nullptr) note_source();
    // A handler's window on the real clock while no device has anything due has nothing to do:
    // the clock is not even read (a handler that stores a block passes a few hundred such
    // windows).
    if (current_virtual == nullptr && tickers_idle && pic::handler_running()) return;
    const std::uint64_t now = current_virtual != nullptr
                                  ? current_virtual->VirtualClock::at_window()
                                  : current_source->at_window();
    const std::uint64_t due = tickers_idle ? main_flow_due_us
                              : now < answers_hold_until_us
                                  ? std::min(main_flow_due_us, held_due_us)
                                  : std::min(main_flow_due_us, run_tickers(now));
    // A handler runs to its end: it never waits, so the flow it interrupted gets its turn at once.
    // On the virtual clock its windows only move the clock on until something is due again.
    if (pic::handler_running()) {
        if (tickers_idle && current_virtual != nullptr && current_virtual->handler_windows_inline())
            detail::quiet_handler_now_us = current_virtual->now_slot();
        return;
    }
    main_flow_window(site, now, due);
}

void note_activity() {
    start_quiet_run();
    tickers_idle = false;
    drop_held_answers();
    detail::quiet_handler_now_us = nullptr;
    round_quiet = false;
}

void note_port_written(std::uint16_t port) {
    if (!tickers_idle || (port >= wake_first && port <= wake_last)) {
        note_activity();
        return;
    }
    // The devices stay as they were: only the quiet windows start again.
    start_quiet_run();
    round_quiet = false;
}

void round_over(bool idle) {
    if (idle && round_quiet && round_windows > 0 && round_due_us < device_due &&
        current_source != nullptr)
        current_source->skip_cycles(round_due_us, round_windows);
    round_windows = 0;
    round_quiet = true;
}

}  // namespace pc

void delay(unsigned milliseconds) {
    const std::uint64_t end = pc::now_us() + std::uint64_t{milliseconds} * 1000;
    while (pc::now_us() < end) pc::interrupt_window(end);
}
