// The time of the PC stand-in, and its interrupt windows.
//
// The main flow of a program is a sequence of indivisible steps. Between two of them, at an
// interrupt window, time passes for the devices and a pending interrupt may be served. The
// windows are: every port access, every access of a counter shared with an interrupt handler
// (pc::shared_u16), every bioskey call and every delay.
//
// With file devices the clock is virtual: each window moves it on by a fixed small quantum, so
// the main flow is much faster than the card, as on the PC, and a run finishes at machine speed
// with a result that depends only on its inputs. Once the main flow is only polling, the
// virtual clock passes whole rounds of its loop at once, up to the next thing due. With real
// devices the clock reads real time, and a window that finds nothing due waits (for the time
// something is due, or for an event of the sound devices or the keyboard) instead of spinning.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace pc {

// Virtual microseconds that pass at each window.
inline constexpr std::uint64_t window_quantum_us = 1;

// What a device answers when asked when it next has something to do: a time in microseconds,
// or one of these.
inline constexpr std::uint64_t nothing_due = std::numeric_limits<std::uint64_t>::max();
// Waiting for a sound device to deliver or take samples: due when the device says so.
inline constexpr std::uint64_t device_due = nothing_due - 1;

class TimeSource {
  public:
    virtual ~TimeSource() = default;
    // Called at every interrupt window: returns the time now, in microseconds since start.
    // (Not at the windows of a handler while the devices have nothing due, unless the source
    // is the virtual clock: nothing there needs the time.)
    virtual std::uint64_t at_window() = 0;
    // The time now, without passing a window.
    virtual std::uint64_t now_us() const = 0;
    // Nothing is due before due_us (device_due: before a sound device signals; nothing_due:
    // nothing is scheduled at all). A clock of real time may wait here; every wait is short and
    // bounded, since a key or the window may bring work sooner.
    virtual void idle(std::uint64_t due_us) { (void)due_us; }
    // Called with idle when the quiet windows came in a cycle of `period` windows, each named
    // by the place in the main flow that passed it: the flow is polling round a loop. A clock
    // that counts windows may pass whole cycles at once, as long as the window after them is
    // not later than due_us: what the flow does at each window then stays as it would have been.
    virtual void skip_cycles(std::uint64_t due_us, unsigned period) {
        (void)due_us;
        (void)period;
    }
};

// How the virtual clock moves. jump: a quantum at each window, and whole cycles of a polling
// loop at once, up to the next thing due (skip_cycles). step: a quantum at each window and
// nothing more, every window of a handler passed in full too, the clock that jump stands in
// for; for tests that compare the two.
enum class VirtualPace { jump, step };
std::unique_ptr<TimeSource> make_virtual_clock(VirtualPace pace = VirtualPace::jump);

// Replaces the time source; nullptr goes back to the virtual clock that jumps (restarted at 0).
// The windows counted as quiet start again from none.
void set_time_source(std::unique_ptr<TimeSource> source);

// Microseconds since start, as the devices see them.
std::uint64_t now_us();

// Called with the time at every window, before a pending interrupt is served: the devices that
// run in time (the DSP) catch up with it, and answer when they next have something due (now or
// earlier when they just did something). One ticker per slot; registering again replaces it.
// When every ticker answers nothing_due, none has anything to do until a port is written (a
// device's state changes only so): the windows until then do not call them.
using Ticker = std::function<std::uint64_t(std::uint64_t now_us)>;
void set_ticker(int slot, Ticker ticker);
// Called by a ticker as it answers: until until_us, while no port is written, it would give the
// same answer and do nothing, so the windows before then do not call it.
void ticker_answer_holds(std::uint64_t until_us);
// Called by a ticker as it answers nothing_due: the answer holds until one of the ports first
// to last (the device's own) is written, not until any port is.
void ticker_idle_until_written(std::uint16_t first, std::uint16_t last);
inline constexpr int dsp_ticker = 0;
inline constexpr int ticker_slots = 4;

// One interrupt window: time passes, the devices catch up, and the PIC serves what is due
// (unless a handler is running). The main flow may say when it expects something (a delay's
// end); when nothing has happened at this many windows in a row and nothing is due yet, the
// time source may wait.
void interrupt_window(std::uint64_t main_flow_due_us = nothing_due);
inline constexpr int quiet_windows_before_idle = 16;
// The same, named by the place in the main flow that passes it (interrupt_window names it by
// its caller). Windows named alike do alike, so a cycle of names is a polling loop.
void interrupt_window_at(const void* site, std::uint64_t main_flow_due_us = nothing_due);
// The longest polling loop, in windows, that the clock recognises.
inline constexpr unsigned longest_poll_cycle = quiet_windows_before_idle / 2;

// The main flow did something besides polling (it wrote a port): the quiet windows start again,
// so that the clock never jumps between two steps of programming the card.
void note_activity();
// The same for a write of port: the main flow did something, and the tickers are asked again
// unless every one of them answered nothing_due and holds to it while that port is written.
void note_port_written(std::uint16_t port);

// A polling loop of the main flow says where each of its rounds ends, and whether the round
// only looked and found nothing to do (idle). An idle round whose windows were all quiet is the
// round the loop passes again and again until something is due, so the clock that jumps passes
// whole such rounds at once at its end, without first watching them repeat.
void round_over(bool idle);

namespace detail {
// The virtual clock's time while an interrupt handler runs and no device has anything due, and
// nullptr otherwise: a window of the handler then only moves it on by a quantum, inline.
extern std::uint64_t* quiet_handler_now_us;
}  // namespace detail

// An interrupt window, inline while a handler runs with nothing due (see detail above).
[[gnu::always_inline]] inline void handler_aware_window() {
    if (std::uint64_t* now = detail::quiet_handler_now_us) [[likely]] {
        *now += window_quantum_us;
        return;
    }
    interrupt_window();  // named by the call's place, as every window is
}

// Whether a handler's windows while it touches no port only move the clock on (nothing is due,
// and the clock jumps): it may then pass a loop over memory shared with the main flow at once,
// with pass_quiet_handler_windows, as long as it counts the loop's windows exactly.
[[gnu::always_inline]] inline bool handler_windows_quiet() {
    return detail::quiet_handler_now_us != nullptr;
}
// The clock moved on by that many windows of a handler, at once; only while
// handler_windows_quiet().
[[gnu::always_inline]] inline void pass_quiet_handler_windows(std::uint64_t windows) {
    *detail::quiet_handler_now_us += windows * window_quantum_us;
}

}  // namespace pc

// Waits the given number of milliseconds; every step of the wait is an interrupt window.
void delay(unsigned milliseconds);
