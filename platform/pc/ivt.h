// The real-mode interrupt vector table of the PC stand-in and its registry of handlers.
// The table lies at linear address 0 of the arena: vector v is the offset word at 4v and the
// segment word at 4v + 2. A handler is a C++ function registered at a synthetic far address, in
// the segment of the BIOS ROM, which DOS-style code writes into the table itself.
#pragma once

#include <cstdint>

namespace pc {

using interrupt_handler = void (*)();

struct far_address {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    bool operator==(const far_address&) const = default;
};

// The segment of the synthetic handler addresses.
inline constexpr std::uint16_t handler_segment = 0xF000;

// The far address of a handler: registered at its first use, the same address afterwards.
far_address handler_address(interrupt_handler handler);

// The handler the interrupt vector table names for a vector; nullptr when the entry names none.
interrupt_handler handler_of_vector(std::uint8_t vector);

}  // namespace pc
