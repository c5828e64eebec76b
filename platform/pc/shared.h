// A 16-bit word that the main flow shares with an interrupt handler. Each load, each store and
// each increment is one indivisible access, and an interrupt window of the PC stand-in: the
// handler can run between two accesses, never inside one. The accesses are always inlined, so
// that each window is named by its place in the main flow (see pc::interrupt_window_at).
#pragma once

#include <cstdint>

#include "platform/clock/clock.h"

namespace pc {

class shared_u16 {
  public:
    constexpr shared_u16() = default;
    constexpr explicit shared_u16(std::uint16_t value) : value_(value) {}
    shared_u16(const shared_u16&) = delete;
    shared_u16& operator=(const shared_u16&) = delete;

    [[gnu::always_inline]] operator std::uint16_t() const {
        handler_aware_window();
        return value_;
    }
    [[gnu::always_inline]] shared_u16& operator=(std::uint16_t value) {
        handler_aware_window();
        value_ = value;
        return *this;
    }
    // One read-modify-write, as the PC's "inc word ptr" is.
    [[gnu::always_inline]] shared_u16& operator++() {
        handler_aware_window();
        ++value_;
        return *this;
    }

    // The value without a window, and a store without one: for a handler that passes its loop's
    // windows at once (pc::handler_windows_quiet), nothing else running meanwhile.
    [[gnu::always_inline]] std::uint16_t load_quiet() const { return value_; }
    [[gnu::always_inline]] void store_quiet(std::uint16_t value) { value_ = value; }

  private:
    std::uint16_t value_ = 0;
};

}  // namespace pc
