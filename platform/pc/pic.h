// The master 8259 interrupt controller of the PC stand-in: IRQ 0-7 on vectors 08h-0Fh.
// Port 0x21: the mask register (bit n set masks IRQ n). Port 0x20: written 0x20, non-specific
// end of interrupt (clears the highest-priority in-service bit); read, the request register.
#pragma once

#include <cstdint>

namespace pc::pic {

inline constexpr std::uint16_t command_port = 0x20;
inline constexpr std::uint16_t mask_port = 0x21;
inline constexpr std::uint8_t non_specific_eoi = 0x20;
inline constexpr std::uint8_t first_vector = 0x08;
// The mask a PC BIOS leaves: IRQ 3, 4, 5 and 7 masked.
inline constexpr std::uint8_t power_on_mask = 0xB8;

// Puts the controller on the bus: claims ports 0x20/0x21. Once, when the machine is built.
void attach();

// Power-on state: the BIOS's mask, no request, nothing in service.
void reset();

// A device's interrupt line: raise sets the request bit, lower clears a request not yet served.
void raise(int irq);
void lower(int irq);

// Serves the highest-priority request that is unmasked and above everything in service, through
// the interrupt vector table, unless a handler is already running (interrupts are held while it
// runs). Called at every interrupt window; true when a handler ran.
bool serve();

// Whether an interrupt handler is running (its windows serve nothing, and the clock does not
// wait in them).
namespace detail {
extern bool in_handler;
}  // namespace detail
inline bool handler_running() {
    return detail::in_handler;
}

// State, for tests.
std::uint8_t mask();
std::uint8_t requests();
std::uint8_t in_service();

}  // namespace pc::pic
