#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/conio/conio.h"
#include "platform/pc/memory.h"

namespace {

struct NumberCase {
    const char* line;
    int count;
    int matched;
    long long first;
    long long second;
};

// The answers a "%d" or "%d,%d" prompt can get, and what scanf would make of each.
TEST(NumberInput, MatchesAsScanfWould) {
    const NumberCase cases[] = {
        {"4", 1, 1, 4, -99},
        {"  -12 trailing", 1, 1, -12, -99},
        {"+7", 1, 1, 7, -99},
        {"", 1, 0, -99, -99},
        {"abc", 1, 0, -99, -99},
        {"-", 1, 0, -99, -99},
        {"3,2", 2, 2, 3, 2},
        {"3, -2", 2, 2, 3, -2},
        {"3 ,2", 2, 1, 3, -99},  // the comma must follow the first number at once
        {"3;2", 2, 1, 3, -99},
        {"3,", 2, 1, 3, -99},
        {",2", 2, 0, -99, -99},
        {"99999999999999999999999", 1, 1, LLONG_MAX, -99},
        {"-99999999999999999999999", 1, 1, -LLONG_MAX, -99},
        {"1,2,3", 2, 2, 1, 2},
    };
    for (const auto& c : cases) {
        long long v[2] = {-99, -99};
        EXPECT_EQ(conio::match_numbers(c.line, v, c.count), c.matched) << c.line;
        EXPECT_EQ(v[0], c.first) << c.line;
        EXPECT_EQ(v[1], c.second) << c.line;
    }
}

TEST(FarMemory, SegmentAndOffsetNameTheBlock) {
    void* p = MK_FP(0x2345, 0x0123);
    EXPECT_EQ(pc::linear_address(p), 0x23573u);
    EXPECT_EQ(FP_SEG(p), 0x2357);
    EXPECT_EQ(FP_OFF(p), 0x3);
    pc::poke(0, 0x3C, 0xBEEF);
    EXPECT_EQ(pc::peekb(0, 0x3C), 0xEF);
    EXPECT_EQ(pc::peekb(0, 0x3D), 0xBE);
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
