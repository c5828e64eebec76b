#include "platform/pc/pic.h"

#include <bit>

#include "platform/pc/ivt.h"
#include "platform/pc/ports.h"

namespace pc::pic {

namespace detail {
bool in_handler = false;
}  // namespace detail

namespace {

struct State {
    std::uint8_t imr = power_on_mask;
    std::uint8_t irr = 0;
    std::uint8_t isr = 0;
};

State state;

State& st() {
    return state;
}

std::uint8_t bit(int irq) {
    return static_cast<std::uint8_t>(1u << (irq & 7));
}

// IRQ 0 has the highest priority; a request is due when no IRQ of equal or higher priority is in
// service.
int due_request() {
    const State& s = st();
    const unsigned pending = static_cast<unsigned>(s.irr & ~s.imr) & 0xFFu;
    if (pending == 0) return -1;
    const int irq = std::countr_zero(pending);
    if (s.isr != 0 && std::countr_zero(static_cast<unsigned>(s.isr)) <= irq) return -1;
    return irq;
}

}  // namespace

void reset() {
    st() = State{};
    detail::in_handler = false;
}

void attach() {
    claim_ports(
        command_port, mask_port,
        +[](std::uint16_t port) -> std::uint8_t { return port == mask_port ? st().imr : st().irr; },
        +[](std::uint16_t port, std::uint8_t value) {
            State& s = st();
            if (port == mask_port) {
                s.imr = value;
            } else if (value == non_specific_eoi) {
                for (int irq = 0; irq < 8; ++irq) {
                    if (s.isr & bit(irq)) {
                        s.isr = static_cast<std::uint8_t>(s.isr & ~bit(irq));
                        break;
                    }
                }
            }
            // Initialisation and other operation words are not used by the programs.
        });
}

void raise(int irq) {
    st().irr = static_cast<std::uint8_t>(st().irr | bit(irq));
}
void lower(int irq) {
    st().irr = static_cast<std::uint8_t>(st().irr & ~bit(irq));
}

bool serve() {
    State& s = st();
    // Most windows find no request unmasked, or a handler running.
    if ((s.irr & ~s.imr) == 0 || detail::in_handler) return false;
    bool ran = false;
    // A handler's own windows serve nothing; several requests may be served one after another.
    for (int guard = 0; !detail::in_handler && guard < 8; ++guard) {
        const int irq = due_request();
        if (irq < 0) return ran;
        s.irr = static_cast<std::uint8_t>(s.irr & ~bit(irq));
        interrupt_handler handler =
            handler_of_vector(static_cast<std::uint8_t>(first_vector + irq));
        if (!handler) continue;  // nothing installed there: the request is dropped
        s.isr = static_cast<std::uint8_t>(s.isr | bit(irq));
        detail::in_handler = true;
        handler();
        detail::in_handler = false;
        ran = true;
    }
    return ran;
}

std::uint8_t mask() {
    return st().imr;
}
std::uint8_t requests() {
    return st().irr;
}
std::uint8_t in_service() {
    return st().isr;
}

}  // namespace pc::pic
