// The time of the PC stand-in, and its interrupt windows.
//
// The main flow of a program is a sequence of indivisible steps. Between two of them, at an
// interrupt window, time passes for the devices and a pending interrupt may be served. The
// windows are: every port access, every access of a counter shared with an interrupt handler
// (pc::shared_u16), every bioskey call and every delay.
//
// With file devices the clock is virtual: each window moves it on by a fixed small quantum, so
// the main flow is much faster than the card, as on the PC, and a run finishes at machine speed
// with a result that depends only on its inputs. With real devices the clock reads real time,
// and a window that finds nothing due waits (for the time something is due, or for an event of
// the sound devices or the keyboard) instead of spinning.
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
    virtual std::uint64_t at_window() = 0;
    // The time now, without passing a window.
    virtual std::uint64_t now_us() const = 0;
    // Nothing is due before due_us (device_due: before a sound device signals; nothing_due:
    // nothing is scheduled at all). A clock of real time may wait here; every wait is short and
    // bounded, since a key or the window may bring work sooner.
    virtual void idle(std::uint64_t due_us) { (void)due_us; }
};

// Replaces the time source; nullptr goes back to the virtual clock (restarted at 0).
void set_time_source(std::unique_ptr<TimeSource> source);

// Microseconds since start, as the devices see them.
std::uint64_t now_us();

// Called with the time at every window, before a pending interrupt is served: the devices that
// run in time (the DSP) catch up with it, and answer when they next have something due (now or
// earlier when they just did something). One ticker per slot; registering again replaces it.
using Ticker = std::function<std::uint64_t(std::uint64_t now_us)>;
void set_ticker(int slot, Ticker ticker);
inline constexpr int dsp_ticker = 0;
inline constexpr int ticker_slots = 4;

// One interrupt window: time passes, the devices catch up, and the PIC serves what is due
// (unless a handler is running). The main flow may say when it expects something (a delay's
// end); when nothing has happened at this many windows in a row and nothing is due yet, the
// time source may wait.
void interrupt_window(std::uint64_t main_flow_due_us = nothing_due);
inline constexpr int quiet_windows_before_idle = 16;

}  // namespace pc

// Waits the given number of milliseconds; every step of the wait is an interrupt window.
void delay(unsigned milliseconds);
