// tameval's shards and JSON report: the K/N a shard is given as, the takes each shard holds, and
// the strings of the JSON report.

#include <gtest/gtest.h>

#include <string>

#include "tameval/json_report.h"
#include "tameval/shards.h"

namespace {

using tameval::SHARD;

TEST(TamevalShards, ShardTextsTakenAndRefused) {
    const struct {
        const char* text;
        bool taken;
        int k, n;
    } cases[] = {
        {"1/1", true, 1, 1},   {"3/4", true, 3, 4},
        {"4/4", true, 4, 4},   {"100000/100000", true, 100000, 100000},
        {"0/4", false, 0, 0},  {"5/4", false, 0, 0},
        {"1/0", false, 0, 0},  {"1/100001", false, 0, 0},
        {"-1/4", false, 0, 0}, {"1/4x", false, 0, 0},
        {"14", false, 0, 0},   {"/4", false, 0, 0},
        {"1/", false, 0, 0},   {" 1/4", false, 0, 0},
    };
    for (const auto& c : cases) {
        SHARD shard;
        // An empty return means the text was taken; a refusal quotes the text it refuses. The
        // table sets the limits: K from 1 to N, N up to 100000, and nothing before or after the
        // two numbers.
        const std::string refusal = tameval::parse_shard(c.text, shard);
        EXPECT_EQ(refusal.empty(), c.taken) << c.text << ": " << refusal;
        if (c.taken) {
            EXPECT_EQ(shard.k, c.k) << c.text;
            EXPECT_EQ(shard.n, c.n) << c.text;
        } else {
            EXPECT_NE(refusal.find(c.text), std::string::npos) << refusal;
        }
    }
}

TEST(TamevalShards, EveryTakeInExactlyOneShard) {
    for (const int n : {1, 2, 3, 4, 7}) {
        for (std::size_t i = 0; i < 50; ++i) {
            int holders = 0;
            // K counts from 1. One holder for each take means the shards neither overlap nor leave
            // a gap.
            for (int k = 1; k <= n; ++k) holders += SHARD{k, n}.has(i) ? 1 : 0;
            EXPECT_EQ(holders, 1) << "take " << i << " of " << n << " shards";
        }
    }
    EXPECT_FALSE(SHARD{}.given());
    // Takes count from 0 and go round the shards in turn: 5 mod 4 = 1, the second of four.
    EXPECT_TRUE(SHARD({2, 4}).has(5));
}

TEST(TamevalJson, StringsEscaped) {
    // The length is passed where a NUL sits inside, or the literal would end there. Bytes that are
    // not valid UTF-8 are replaced one for one: the overlong pair gives two marks, the three-byte
    // surrogate three, and a sequence cut after two bytes two.
    const struct {
        std::string text, json;
    } cases[] = {
        {"words/0/a.wav", R"("words/0/a.wav")"},
        {"say \"two\" \\ back", R"("say \"two\" \\ back")"},
        {"tab\there\nnew\rline", R"("tab\there\nnew\rline")"},
        {std::string("nul\0esc\x1b del\x7f", 13), R"("nul\u0000esc\u001b del\u007f")"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa4",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa4\""},
        {"bad \xff \xc3 end", R"("bad \ufffd \ufffd end")"},
        {"overlong \xc0\xaf surrogate \xed\xa0\x80",
         R"("overlong \ufffd\ufffd surrogate \ufffd\ufffd\ufffd")"},
        {"cut \xe2\x82", R"("cut \ufffd\ufffd")"},
    };
    for (const auto& c : cases) EXPECT_EQ(tameval::json_string(c.text), c.json) << c.text;
}

}  // namespace
