// The real-mode memory of the PC stand-in: one 1 MiB arena. The interrupt vector table lies at
// its start; the program's data segment, which holds the DMA buffer, at segment 0x1000; the far
// heap from segment 0x2000 up to the end of conventional memory at segment 0xA000.
//
// A far pointer is a host pointer into the arena. Its segment and offset are those of the
// normalised real-mode address (offset 0 to 15).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr std::uint32_t arena_bytes = 0x100000;
inline constexpr std::uint32_t data_segment_base = 0x10000;
inline constexpr std::uint32_t far_heap_base = 0x20000;
inline constexpr std::uint32_t far_heap_end = 0xA0000;
inline constexpr std::uint32_t far_heap_max_bytes = far_heap_end - far_heap_base;

// Linear address 0 of the arena.
std::uint8_t* arena();

// Linear (physical) address of a pointer into the arena.
std::uint32_t linear_address(const volatile void* p);

// Sets the size of the far heap (at most far_heap_max_bytes) before anything is allocated.
void set_far_heap_size(std::uint32_t bytes);

// Places a static block of the program's data segment: the block never crosses a 64 KiB
// physical page. Used for data that a DMA channel reaches.
std::uint8_t* data_segment_alloc(std::size_t bytes);

// Read and write little-endian words at segment:offset (the interrupt vector table's entries).
std::uint16_t peek(std::uint16_t segment, std::uint16_t offset);
void poke(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);

}  // namespace pc

// The far heap: blocks of the arena, in 16-byte paragraphs; nullptr when the heap is full.
// Blocks are held until the program ends.
void* farmalloc(unsigned long nbytes);

// Segment and offset of a far pointer (normalised).
std::uint16_t FP_SEG(const volatile void* p);
std::uint16_t FP_OFF(const volatile void* p);
