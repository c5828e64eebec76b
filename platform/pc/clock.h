// The time of the PC stand-in, and its interrupt windows.
//
// The main flow of a program is a sequence of indivisible steps. Between two of them, at an
// interrupt window, time passes for the devices and a pending interrupt may be served. The
// windows are: every port access, every access of a counter shared with an interrupt handler
// (pc::shared_u16), every bioskey call and every delay.
//
// With file devices the clock is virtual: each window moves it on by a fixed small quantum, so
// the main flow is much faster than the card, as on the PC, and a run finishes at machine speed
// with a result that depends only on its inputs. A real audio device brings its own time source
// (set_time_source), which reads real time and waits instead of spinning when nothing is due.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace pc {

// Virtual microseconds that pass at each window.
inline constexpr std::uint64_t window_quantum_us = 1;

class TimeSource {
  public:
    virtual ~TimeSource() = default;
    // Called at every interrupt window: returns the time now, in microseconds since start.
    virtual std::uint64_t at_window() = 0;
    // The time now, without passing a window.
    virtual std::uint64_t now_us() const = 0;
};

// Replaces the time source; nullptr goes back to the virtual clock (restarted at 0).
void set_time_source(std::unique_ptr<TimeSource> source);

// Microseconds since start, as the devices see them.
std::uint64_t now_us();

// Called with the time at every window, before a pending interrupt is served: the devices that
// run in time (the DSP) catch up with it. One ticker per name; registering again replaces it.
void set_ticker(int slot, std::function<void(std::uint64_t now_us)> ticker);
inline constexpr int dsp_ticker = 0;
inline constexpr int ticker_slots = 4;

// One interrupt window: time passes, the devices catch up, and the PIC serves what is due
// (unless a handler is running).
void interrupt_window();

}  // namespace pc

// Waits the given number of milliseconds; every step of the wait is an interrupt window.
void delay(unsigned milliseconds);
