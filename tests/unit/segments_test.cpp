// A long recording cut into utterances: every word found once, in order, each exactly where a
// fresh recording started after the previous one would cut it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "voicelib/endpoint.h"
#include "voicelib/segments.h"

namespace {

using Samples = std::vector<std::int8_t>;
constexpr int block = 80;

void add_loud(Samples& s, int blocks, int v = 40) {
    for (int i = 0; i < blocks * block; ++i) s.push_back(static_cast<std::int8_t>(i % 2 ? -v : v));
}
void add_quiet(Samples& s, int blocks) {
    s.insert(s.end(), static_cast<std::size_t>(blocks * block), 0);
}

// Words of 20 to 60 loud blocks with pauses of 30 to 100 quiet ones, and a pause at the start.
TEST(CutAll, FindsEachWordOnceInOrderAsFreshRecordingsCutThem) {
    Samples s;
    add_quiet(s, 37);
    std::vector<std::size_t> word_start, word_end;
    const int words[][2] = {{20, 30}, {60, 100}, {33, 41}, {45, 64}, {25, 40}};
    for (const auto& w : words) {
        word_start.push_back(s.size());
        add_loud(s, w[0]);
        word_end.push_back(s.size());
        add_quiet(s, w[1]);
    }
    for (const endpoint::Mark mark : {endpoint::Mark::seed, endpoint::Mark::floor}) {
        const auto pieces = endpoint::cut_all(s.data(), s.size(), 40000, mark);
        ASSERT_EQ(pieces.size(), std::size(words)) << endpoint::mark_name(mark);
        std::size_t at = 0;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const auto& p = pieces[k];
            EXPECT_TRUE(p.ended);
            // The word lies inside its piece, but for the first block, which a restart in the
            // pause before it may drop (the block after the judged one goes too).
            EXPECT_GE(p.start, at);
            EXPECT_LE(p.start, word_start[k] + block);
            EXPECT_GE(p.start + p.length, word_end[k]);
            // The piece is what one recording begun at the previous piece's end holds.
            const auto c = endpoint::cut(s.data() + at, s.size() - at, 40000, mark);
            EXPECT_TRUE(c.ended);
            EXPECT_EQ(at + c.start, p.start);
            EXPECT_EQ(c.length, p.length);
            at = p.start + p.length;
        }
    }
}

// A sound that never stops fills a recording and the next one starts after it; a word the end
// of the samples cuts off is a last piece, not ended; silence at the end is none.
TEST(CutAll, RunawaySoundAndTheEndOfTheSamples) {
    Samples s;
    add_quiet(s, 20);
    add_loud(s, 700);  // 56000 samples
    add_quiet(s, 40);
    const auto runaway = endpoint::cut_all(s.data(), s.size());
    ASSERT_EQ(runaway.size(), 2u);
    EXPECT_FALSE(runaway[0].ended);
    EXPECT_EQ(runaway[0].length, 40000u);
    EXPECT_TRUE(runaway[1].ended);
    EXPECT_EQ(runaway[1].start, runaway[0].start + 40000);

    Samples tail;
    add_quiet(tail, 30);
    add_loud(tail, 25);
    add_quiet(tail, 3);
    const auto cut_off = endpoint::cut_all(tail.data(), tail.size());
    ASSERT_EQ(cut_off.size(), 1u);
    EXPECT_FALSE(cut_off[0].ended);
    EXPECT_EQ(cut_off[0].start + cut_off[0].length, tail.size());

    Samples silence;
    add_quiet(silence, 500);
    EXPECT_TRUE(endpoint::cut_all(silence.data(), silence.size()).empty());
    EXPECT_TRUE(endpoint::cut_all(silence.data(), 0).empty());
}

}  // namespace
