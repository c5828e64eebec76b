// The clock of the real sound devices: real time. A window that finds nothing due waits, for
// the time something is due, for the event that the sound devices signal from their own threads
// when they have delivered or taken samples, or for a key, instead of spinning.
#pragma once

#include <ctime>
#include <functional>
#include <memory>

struct pollfd;

#include "platform/clock/clock.h"

namespace pc {

// The longest wait at one window: keys from a file, which the clock cannot wait on, are looked
// at again after this;
inline constexpr std::uint64_t longest_idle_us = 50'000;
// but while a real device paces the card, which wakes the clock when it delivers or takes
// samples (keys from a terminal or a pipe wake it too), after this: a recording that waits for
// speech costs few wake-ups. A device that stopped signalling, and keys from a file, are looked
// at again then.
inline constexpr std::uint64_t longest_device_idle_us = 250'000;

// key_fds writes the descriptors that bring keys now (see conio::key_wakeup_fds) and returns
// how many; the clock waits on them too.
std::unique_ptr<TimeSource> make_real_clock(std::function<int(int* fds, int max)> key_fds);

// A sound client that runs on the main thread (no thread of its own): the clock's waits are
// its waits too. wait blocks until one of the clock's descriptors (fds, n of them; their
// revents are set as ppoll sets them) or one of the client's own is ready, or timeout passes,
// and handles what came for the client before it returns.
class DeviceWaiter {
  public:
    virtual ~DeviceWaiter() = default;
    virtual void wait(pollfd* fds, int n, const timespec& timeout) = 0;
};

// Makes waiter the one the real clock waits through; nullptr waits in the clock's own ppoll.
void set_device_waiter(DeviceWaiter* waiter);

// Wakes a real clock that waits: called by the sound devices, from any thread (it only writes
// to an event descriptor: it never blocks and never allocates).
void signal_device_event();

}  // namespace pc
