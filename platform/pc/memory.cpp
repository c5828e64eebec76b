/*
 * Models PC memory as one static byte array and converts between host pointers into it and linear
 * or segment:offset addresses. Two cursors, one for the data segment and one for the far heap,
 * move upwards as blocks are handed out, and no block is given back. peek and poke go the other
 * way, from a segment:offset pair to bytes of the same array.
 */
#include "platform/pc/memory.h"

#include <array>

namespace pc {
namespace {

alignas(16) std::array<std::uint8_t, arena_bytes> memory{};

std::uint32_t heap_next = far_heap_base;
std::uint32_t heap_limit = far_heap_end;
std::uint32_t data_next = data_segment_base + 0x100;

}  // namespace

std::uint8_t* arena() {
    return memory.data();
}

std::uint32_t linear_address(const volatile void* p) {
    return static_cast<std::uint32_t>(static_cast<const volatile std::uint8_t*>(p) - memory.data());
}

void set_far_heap_size(std::uint32_t bytes) {
    if (bytes > far_heap_max_bytes) bytes = far_heap_max_bytes;
    // Must come before the first farmalloc: a limit below heap_next would make the unsigned room
    // there wrap to a huge number.
    heap_limit = far_heap_base + bytes;
}

std::uint8_t* data_segment_alloc(std::size_t bytes) {
    // Rounds up to a paragraph, so 0x10101 becomes 0x10110 and the block's normalised offset is 0.
    std::uint32_t start = (data_next + 15u) & ~15u;
    // Move to the next 64 KiB page when the block would cross a page boundary.
    if ((start >> 16) != ((start + static_cast<std::uint32_t>(bytes) - 1) >> 16))
        start = (start + 0xFFFFu) & ~0xFFFFu;
    data_next = start + static_cast<std::uint32_t>(bytes);
    return memory.data() + start;
}

namespace {

std::uint8_t& byte_at(std::uint16_t segment, std::uint16_t offset) {
    // The mask wraps addresses past 1 MiB to the bottom: FFFF:FFFF is 0x10FFEF and lands on
    // 0x0FFEF.
    return memory[(static_cast<std::uint32_t>(segment) * 16u + offset) & (arena_bytes - 1)];
}

}  // namespace

// The offset of the high byte wraps within the segment, so a word at offset 0xFFFF takes its high
// byte from offset 0.
std::uint16_t peek(std::uint16_t segment, std::uint16_t offset) {
    return static_cast<std::uint16_t>(
        byte_at(segment, offset) | byte_at(segment, static_cast<std::uint16_t>(offset + 1)) << 8);
}

void poke(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    byte_at(segment, offset) = static_cast<std::uint8_t>(value & 0xFF);
    byte_at(segment, static_cast<std::uint16_t>(offset + 1)) =
        static_cast<std::uint8_t>(value >> 8);
}

}  // namespace pc

void* farmalloc(unsigned long nbytes) {
    // Whole paragraphs, no block header: a request fits exactly when the heap has its bytes.
    const unsigned long paragraphs = (nbytes + 15ul) / 16ul;
    const unsigned long room = (pc::heap_limit - pc::heap_next) / 16ul;
    if (nbytes == 0 || paragraphs > room) return nullptr;
    void* block = pc::memory.data() + pc::heap_next;
    // Advancing by whole paragraphs keeps the next block aligned: a request of 17 bytes takes 32.
    pc::heap_next += static_cast<std::uint32_t>(paragraphs * 16ul);
    return block;
}

std::uint16_t FP_SEG(const volatile void* p) {
    return static_cast<std::uint16_t>(pc::linear_address(p) >> 4);
}

std::uint16_t FP_OFF(const volatile void* p) {
    return static_cast<std::uint16_t>(pc::linear_address(p) & 0xF);
}
