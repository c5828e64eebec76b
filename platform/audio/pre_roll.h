// What a real microphone hears before a recording begins: its pre-roll.
//
// A real microphone listens from before a recording's prompt is on the screen: its device runs,
// and its callback writes into a LatestRing, which keeps the newest sound and lets the oldest go.
// When the recording begins, the ring is cut to the pre-roll (the newest pre_roll_seconds of
// it), and the recording hears that first: a word begun with the prompt is heard whole, as the
// file microphone hears it. Any capture device uses these (the SDL2 client, a native one).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace audio {

// How much of what the microphone heard before a recording's start the recording hears.
inline constexpr double pre_roll_seconds = 0.1;

// The pre-roll in frames at a device's rate.
std::size_t pre_roll_frames(int device_rate_hz);

// A bounded ring of samples between one producer thread (a device's callback) and one consumer
// (the main flow) that keeps the newest: a write never fails, and one that finds the ring full
// lets the oldest samples go. Neither side blocks, allocates or locks. The producer moves the
// read end only when the ring is full; both ends move it by compare-and-swap, so a read that
// raced with an overwrite of what it copied is done again.
template <typename T>
class LatestRing {
  public:
    // Room for at least `capacity` samples; the storage is made here, never later.
    explicit LatestRing(std::size_t capacity) {
        std::size_t size = 1;
        while (size < capacity) size <<= 1;
        size_ = size;
        data_ = std::make_unique<std::atomic<T>[]>(size);
    }

    // Producer: appends n samples; the oldest go to make room.
    void write(const T* in, std::size_t n) {
        if (n > size_) {
            in += n - size_;
            n = size_;
        }
        const std::uint64_t head = head_.load(std::memory_order_relaxed);
        std::uint64_t tail = tail_.load(std::memory_order_acquire);
        while (head + n - tail > size_) {
            if (tail_.compare_exchange_weak(tail, head + n - size_, std::memory_order_acq_rel))
                break;
        }
        for (std::size_t i = 0; i < n; ++i)
            data_[(head + i) & (size_ - 1)].store(in[i], std::memory_order_relaxed);
        head_.store(head + n, std::memory_order_release);
    }

    // Consumer: takes up to n of the oldest samples held; returns how many it took.
    std::size_t read(T* out, std::size_t n) {
        for (;;) {
            std::uint64_t tail = tail_.load(std::memory_order_acquire);
            const std::uint64_t head = head_.load(std::memory_order_acquire);
            const std::size_t got =
                static_cast<std::size_t>(std::min<std::uint64_t>(n, head - tail));
            for (std::size_t i = 0; i < got; ++i)
                out[i] = data_[(tail + i) & (size_ - 1)].load(std::memory_order_relaxed);
            // The producer moved the read end meanwhile: what was copied may be overwritten.
            if (tail_.compare_exchange_strong(tail, tail + got, std::memory_order_acq_rel))
                return got;
        }
    }

    // Consumer: keeps only the newest n samples held.
    void keep_newest(std::size_t n) {
        std::uint64_t tail = tail_.load(std::memory_order_acquire);
        for (;;) {
            const std::uint64_t head = head_.load(std::memory_order_acquire);
            if (head - tail <= n) return;
            if (tail_.compare_exchange_weak(tail, head - n, std::memory_order_acq_rel)) return;
        }
    }

    // Consumer: drops everything written so far.
    void drop_all() { keep_newest(0); }

    // Samples held (exact on the consumer's side when the producer rests).
    std::size_t size() const {
        const std::uint64_t tail = tail_.load(std::memory_order_acquire);
        return static_cast<std::size_t>(head_.load(std::memory_order_acquire) - tail);
    }

    std::size_t capacity() const { return size_; }

  private:
    std::unique_ptr<std::atomic<T>[]> data_;
    std::size_t size_ = 0;
    alignas(64) std::atomic<std::uint64_t> head_{0};  // samples ever written
    alignas(64) std::atomic<std::uint64_t> tail_{0};  // the oldest sample held
};

}  // namespace audio
