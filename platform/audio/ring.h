// A bounded ring of samples between one producer thread and one consumer thread (a sound
// device's callback and the main flow). Neither side ever blocks, allocates or locks: a write
// that finds the ring full keeps what fits and drops the rest; a read takes what is there.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace audio {

template <typename T>
class Ring {
  public:
    // Room for at least `capacity` samples; the storage is made here, never later.
    explicit Ring(std::size_t capacity) {
        std::size_t size = 1;
        while (size < capacity + 1) size <<= 1;
        data_.resize(size);
        mask_ = size - 1;
    }

    // Producer: appends up to n samples; returns how many fitted.
    std::size_t write(const T* in, std::size_t n) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        const std::size_t room = mask_ - ((head - tail) & mask_);
        n = std::min(n, room);
        for (std::size_t i = 0; i < n; ++i) data_[(head + i) & mask_] = in[i];
        head_.store((head + n) & mask_, std::memory_order_release);
        return n;
    }

    // Consumer: takes up to n samples; returns how many it took.
    std::size_t read(T* out, std::size_t n) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t head = head_.load(std::memory_order_acquire);
        n = std::min(n, (head - tail) & mask_);
        for (std::size_t i = 0; i < n; ++i) out[i] = data_[(tail + i) & mask_];
        tail_.store((tail + n) & mask_, std::memory_order_release);
        return n;
    }

    // Consumer: drops everything written so far.
    void drop_all() {
        tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release);
    }

    // Samples held (exact on the consumer's side, a lower bound on the producer's).
    std::size_t size() const {
        return (head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire)) &
               mask_;
    }

    std::size_t capacity() const { return mask_; }

  private:
    std::vector<T> data_;
    std::size_t mask_ = 0;
    alignas(64) std::atomic<std::size_t> head_{0};  // next slot the producer writes
    alignas(64) std::atomic<std::size_t> tail_{0};  // next slot the consumer reads
};

}  // namespace audio
