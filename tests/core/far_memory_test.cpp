// The emulated PC's memory: far pointers and the arena, and where the data segment's blocks lie.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/pc/memory.h"

namespace {

TEST(FarMemory, SegmentAndOffsetNameTheBlock) {
    void* p = pc::arena() + 0x23573;
    EXPECT_EQ(pc::linear_address(p), 0x23573u);
    EXPECT_EQ(FP_SEG(p), 0x2357);
    EXPECT_EQ(FP_OFF(p), 0x3);
    pc::poke(0, 0x3C, 0xBEEF);  // little-endian, at linear 0x3C
    EXPECT_EQ(pc::arena()[0x3C], 0xEF);
    EXPECT_EQ(pc::arena()[0x3D], 0xBE);
    EXPECT_EQ(pc::peek(0, 0x3C), 0xBEEF);
}

TEST(FarMemory, DataBlocksNeverCrossAPage) {
    for (int n = 0; n < 10; ++n) {
        const std::uint8_t* block = pc::data_segment_alloc(100);
        const std::uint32_t first = pc::linear_address(block);
        EXPECT_EQ(first >> 16, (first + 99) >> 16);
        EXPECT_GE(first, pc::data_segment_base);
        EXPECT_LT(first + 99, pc::far_heap_base);
    }
}

}  // namespace
