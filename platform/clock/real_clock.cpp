/*
 * Time is the steady clock's, counted from the construction of the clock object, and waiting is a
 * ppoll on descriptors. Device signals add to one event descriptor shared by the whole process;
 * idle waits on it and on the key descriptors, itself or through the registered waiter, then
 * empties it. idle does not report what ended the wait.
 */
#include "platform/clock/real_clock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>

namespace pc {
namespace {

// Made at the first use. Never one of the standard descriptors: a program started with its
// standard input closed would otherwise read its keys from the event.
int make_event_fd() {
    int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd >= 0 && fd <= STDERR_FILENO) {
        // The duplicate gets the lowest free number from 3 up, made before the low one is closed.
        // If it fails, fd becomes -1.
        const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(fd);
        fd = high;
    }
    return fd;
}

// Not owned: the object must outlive its registration here.
DeviceWaiter* waiter = nullptr;

int device_event_fd() {
    static const int fd = make_event_fd();
    return fd;
}

class RealClock final : public TimeSource {
  public:
    explicit RealClock(std::function<int(int*, int)> key_fds)
        : key_fds_(std::move(key_fds)), start_(std::chrono::steady_clock::now()) {
        device_event_fd();
    }

    std::uint64_t at_window() override { return now_us(); }

    std::uint64_t now_us() const override {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start_)
                                              .count());
    }

    void idle(std::uint64_t due_us) override {
        // Nothing scheduled: whatever the main flow polls for is not the card's business.
        if (due_us == nothing_due) return;
        // With due_us 80,000 ahead the wait is cut to 50,000; 3,000 ahead waits 3,000; 60 ahead
        // returns at once.
        std::uint64_t wait_us = longest_device_idle_us;
        if (due_us != device_due) {
            wait_us = longest_idle_us;
            const std::uint64_t now = now_us();
            if (due_us <= now) return;
            wait_us = std::min(wait_us, due_us - now);
        }
        // Shorter waits cost more in wake-ups than they save.
        if (wait_us < shortest_idle_us) return;
        // Slot 0 is the event descriptor, which leaves room for three key descriptors.
        constexpr int most_fds = 4;
        pollfd fds[most_fds];
        int keys[most_fds - 1];
        int n = 0;
        fds[n++] = pollfd{device_event_fd(), POLLIN, 0};
        const int key_count = key_fds_ ? key_fds_(keys, most_fds - 1) : 0;
        for (int i = 0; i < key_count; ++i) fds[n++] = pollfd{keys[i], POLLIN, 0};
        const timespec timeout{static_cast<std::time_t>(wait_us / 1'000'000),
                               static_cast<long>(wait_us % 1'000'000) * 1000};
        if (waiter != nullptr) {
            waiter->wait(fds, n, timeout);
        } else if (::ppoll(fds, static_cast<nfds_t>(n), &timeout, nullptr) <= 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            // One read resets the counter to zero however many signals it held; left unread, it
            // would end the next wait at once.
            [[maybe_unused]] const ssize_t r = ::read(fds[0].fd, &count, sizeof count);
        }
    }

  private:
    static constexpr std::uint64_t shortest_idle_us = 100;
    std::function<int(int*, int)> key_fds_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

std::unique_ptr<TimeSource> make_real_clock(std::function<int(int* fds, int max)> key_fds) {
    return std::make_unique<RealClock>(std::move(key_fds));
}

void set_device_waiter(DeviceWaiter* w) {
    waiter = w;
}

void signal_device_event() {
    const std::uint64_t one = 1;
    // The count persists, so a signal sent just before a wait still ends it.
    [[maybe_unused]] const ssize_t w = ::write(device_event_fd(), &one, sizeof one);
}

}  // namespace pc
