#include "platform/pc/ivt.h"

#include <vector>

#include "platform/pc/memory.h"

namespace pc {
namespace {

// Handler n sits at F000:(0x1000 + 16 n), where no table entry of a fresh arena points.
constexpr std::uint16_t first_handler_offset = 0x1000;
constexpr std::uint16_t handler_stride = 16;
constexpr std::size_t max_handlers = 256;

std::vector<interrupt_handler>& registry() {
    static std::vector<interrupt_handler> r;
    return r;
}

// The handler registered at a far address; nullptr when none is.
interrupt_handler handler_at(far_address address) {
    if (address.segment != handler_segment || address.offset < first_handler_offset) return nullptr;
    const std::uint16_t delta = static_cast<std::uint16_t>(address.offset - first_handler_offset);
    if (delta % handler_stride != 0) return nullptr;
    const std::size_t n = delta / handler_stride;
    return n < registry().size() ? registry()[n] : nullptr;
}

}  // namespace

far_address handler_address(interrupt_handler handler) {
    auto& r = registry();
    std::size_t n = 0;
    while (n < r.size() && r[n] != handler) ++n;
    if (n == r.size() && n < max_handlers) r.push_back(handler);
    return far_address{handler_segment,
                       static_cast<std::uint16_t>(first_handler_offset + handler_stride * n)};
}

interrupt_handler handler_of_vector(std::uint8_t vector) {
    const std::uint16_t entry = static_cast<std::uint16_t>(vector * 4);
    return handler_at(far_address{peek(0, static_cast<std::uint16_t>(entry + 2)), peek(0, entry)});
}

}  // namespace pc
