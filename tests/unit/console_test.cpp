#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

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

struct EscapeCase {
    const char* key;
    const char* sent;  // what the terminal sends after the Esc
    std::vector<std::uint8_t> codes;
};

// The keys as a terminal under tmux sends them (xterm's sequences), then the other forms of
// the same keys, and the PC codes a program reads for each: 0 and the BIOS scan code.
TEST(TerminalKeys, EscapeSequencesBecomeThePcCodes) {
    const EscapeCase cases[] = {
        {"F1", "OP", {0, 0x3B}},
        {"F2", "OQ", {0, 0x3C}},
        {"F3", "OR", {0, 0x3D}},
        {"F4", "OS", {0, 0x3E}},
        {"F5", "[15~", {0, 0x3F}},
        {"F6", "[17~", {0, 0x40}},
        {"F7", "[18~", {0, 0x41}},
        {"F8", "[19~", {0, 0x42}},
        {"F9", "[20~", {0, 0x43}},
        {"F10", "[21~", {0, 0x44}},
        {"F11", "[23~", {0, 0x85}},
        {"F12", "[24~", {0, 0x86}},
        {"Up", "[A", {0, 0x48}},
        {"Down", "[B", {0, 0x50}},
        {"Right", "[C", {0, 0x4D}},
        {"Left", "[D", {0, 0x4B}},
        {"Up, application cursor mode", "OA", {0, 0x48}},
        {"Down, application cursor mode", "OB", {0, 0x50}},
        {"Right, application cursor mode", "OC", {0, 0x4D}},
        {"Left, application cursor mode", "OD", {0, 0x4B}},
        {"Home", "[1~", {0, 0x47}},
        {"End", "[4~", {0, 0x4F}},
        {"PgUp", "[5~", {0, 0x49}},
        {"PgDn", "[6~", {0, 0x51}},
        {"Insert", "[2~", {0, 0x52}},
        {"Delete", "[3~", {0, 0x53}},
        {"Shift-F5", "[15;2~", {0, 0x58}},
        {"Ctrl-Up", "[1;5A", {0, 0x8D}},
        {"Esc alone", "", {27}},
        {"Alt-a", "a", {0, 0x1E}},
        {"Alt-X", "X", {0, 0x2D}},
        {"Alt-1", "1", {0, 0x78}},
        // The same keys as other terminals send them, and the other modifiers.
        {"Home, xterm", "[H", {0, 0x47}},
        {"End, xterm", "OF", {0, 0x4F}},
        {"Home, rxvt", "[7~", {0, 0x47}},
        {"End, rxvt", "[8~", {0, 0x4F}},
        {"F1, old xterm", "[11~", {0, 0x3B}},
        {"F4, old xterm", "[14~", {0, 0x3E}},
        {"Ctrl-F1", "[1;5P", {0, 0x5E}},
        {"Alt-F10", "[21;3~", {0, 0x71}},
        {"Shift-F12", "[24;2~", {0, 0x88}},
        {"Ctrl-Left", "[1;5D", {0, 0x73}},
        {"Ctrl-PgUp", "[5;5~", {0, 0x84}},
        {"Ctrl-End", "[1;5F", {0, 0x75}},
        // A sequence no PC key has, or one cut short, runs nothing.
        {"unknown final byte", "[1;5Z", {0, 0}},
        {"unknown number", "[99~", {0, 0}},
        {"cut short", "[1;", {0, 0}},
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(conio::translate_escape(c.sent), c.codes) << c.key << " (ESC " << c.sent << ")";
}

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
