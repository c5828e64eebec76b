// The clock of the real sound devices: real time. A window that finds nothing due waits, for
// the time something is due, for the event that the sound devices signal from their own threads
// when they have delivered or taken samples, or for a key, instead of spinning.
#pragma once

#include <functional>
#include <memory>

#include "platform/clock/clock.h"

namespace pc {

// The longest wait at one window: keys from a pipe, which the clock does not wait on, and a
// device that stopped signalling are looked at again after this.
inline constexpr std::uint64_t longest_idle_us = 50'000;

// key_fds writes the descriptors that bring keys now (see conio::key_wakeup_fds) and returns
// how many; the clock waits on them too.
std::unique_ptr<TimeSource> make_real_clock(std::function<int(int* fds, int max)> key_fds);

// Wakes a real clock that waits: called by the sound devices, from any thread (it only writes
// to an event descriptor: it never blocks and never allocates).
void signal_device_event();

}  // namespace pc
