// tameval's shards and JSON report: the K/N a shard is given as, the takes each shard holds, the
// rows a merge refuses, and the strings of the JSON report.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tameval/json_report.h"
#include "tameval/shards.h"
#include "tests/unit/temp_dir.h"

namespace {

using tameval::RESULT;
using tameval::ROLE;
using tameval::SHARD;

// K runs from 1 to N and N from 1 to 100000, both ends included. The whole text must match: a
// sign, a leading space, a trailing letter or a missing half is refused.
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
        const std::string refusal = tameval::parse_shard(c.text, shard);
        EXPECT_EQ(refusal.empty(), c.taken) << c.text << ": " << refusal;
        if (c.taken) {
            EXPECT_EQ(shard.k, c.k) << c.text;
            EXPECT_EQ(shard.n, c.n) << c.text;
        } else {
            // The refusal repeats the text as given, so the user sees which argument was meant.
            EXPECT_NE(refusal.find(c.text), std::string::npos) << refusal;
        }
    }
}

// Counts the holders of each take over all K of N: 0 would mean a take that is lost, 2 one that is
// scored twice after a merge.
TEST(TamevalShards, EveryTakeInExactlyOneShard) {
    for (const int n : {1, 2, 3, 4, 7}) {
        for (std::size_t i = 0; i < 50; ++i) {
            int holders = 0;
            for (int k = 1; k <= n; ++k) holders += SHARD{k, n}.has(i) ? 1 : 0;
            EXPECT_EQ(holders, 1) << "take " << i << " of " << n << " shards";
        }
    }
    EXPECT_FALSE(SHARD{}.given());
    // The count above would also hold for other ways of dealing out the takes. This fixes one of
    // them: take 5, counted from 0, goes to shard 2 of 4, as 5 % 4 = 1 = 2 - 1.
    EXPECT_TRUE(SHARD({2, 4}).has(5));
}

// A whole run as one part: labels a and b (slots 0 and 1) from a templates file for both; take 0
// decided a, take 1 too short, take 2 decided b, take 3 near no template.
struct SMALL_RUN {
    tameval::RUN_IDENTITY run;
    tameval::TAKES takes;
    // Parallel to takes.takes: results[i] belongs to take i, so a change that adds a take must add
    // a result.
    std::vector<RESULT> results;

    SMALL_RUN() {
        run.source = "words";
        run.templates_file = "t.txt";
        // Only slots 0 and 1 have templates. The refusals of slots 4 and 5 below rest on this.
        run.trained[0] = run.trained[1] = true;
        takes.labels = {"a", "b"};
        takes.slot = {0, 1};
        takes.takes = {
            {"words/a/1.wav", 0}, {"words/a/2.wav", 0}, {"words/b/1.wav", 1}, {"words/b/2.wav", 1}};
        results.resize(4);
        const float distances[4][2] = {{5.5f, 9}, {0, 0}, {7, 3.25f}, {200000, 150000}};
        // -1 stands for a take that was not analysed, 10 for one with no template near enough:
        // both distances of take 3 lie above the bound of 100000.
        const int decisions[4] = {0, -1, 1, 10};
        for (std::size_t i = 0; i < 4; ++i) {
            RESULT& r = results[i];
            r.heard.outcome = i == 1 ? tameval::OUTCOME::too_short : tameval::OUTCOME::analysed;
            r.heard.samples = i == 1 ? 500 : 4000;
            r.decision = static_cast<std::int8_t>(decisions[i]);
            // Slots without a template hold NAN, which is how a row says that there is no
            // distance.
            for (int k = 0; k < template_slots; ++k) r.distance[k] = k < 2 ? distances[i][k] : NAN;
        }
    }

    // The part file's text, with the run's list hash.
    std::string part() {
        // Hashed here and not in the constructor, so that it covers takes a test case has added. A
        // changed list then still matches its hash, and the refusal has to come from the rows.
        run.list_hash = tameval::hash_of_list(takes);
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        EXPECT_TRUE(tameval::write_part(out, run, SHARD{}, takes, results));
        // The stream must be closed before text and size are read, as open_memstream sets them
        // only on a flush or close. The buffer is then the caller's to free.
        std::fclose(out);
        std::string part(text, size);
        std::free(text);
        return part;
    }
};

// A part that is damaged or made up is refused with its line, whatever its header's hashes say:
// a decision out of range, or not the one the recogniser's rule makes of the row's distances.
TEST(TamevalShards, MergeRefusesRowsThatBreakTheRule) {
    const struct {
        const char* what;
        std::function<void(SMALL_RUN&)> change;
        const char* refusal;  // empty: merged
    } cases[] = {
        {"the run as written", [](SMALL_RUN&) {}, ""},
        {"decision -1 of a decided take", [](SMALL_RUN& s) { s.results[0].decision = -1; },
         "line 3: decision -1"},
        {"decision 11", [](SMALL_RUN& s) { s.results[0].decision = 11; }, "line 3"},
        {"not the nearest", [](SMALL_RUN& s) { s.results[2].decision = 0; },
         "line 5: decision 0 is not the recogniser's: the nearest template is slot 1"},
        {"none beside a distance under the bound",
         [](SMALL_RUN& s) { s.results[3].distance[1] = 99999.5f; },
         "line 6: decision 10 is not the recogniser's: the nearest template is slot 1"},
        {"a tie goes to the lower slot",
         [](SMALL_RUN& s) {
             // Both distances are now 5.5, so the rule gives slot 0 and a row that says 1 is
             // refused.
             s.results[0].distance[1] = 5.5f;
             s.results[0].decision = 1;
         },
         "line 3: decision 1"},
        {"a slot no template has", [](SMALL_RUN& s) { s.results[3].decision = 4; },
         "line 6: decision 4 is not the recogniser's: no distance is under 100000"},
        {"a distance to a slot without a template",
         [](SMALL_RUN& s) { s.results[0].distance[5] = 1; }, "line 3: a distance to slot 5"},
        {"a negative distance", [](SMALL_RUN& s) { s.results[2].distance[0] = -7; }, "line 5"},
        {"a decision of a take too short", [](SMALL_RUN& s) { s.results[1].decision = 0; },
         "line 4"},
        {"a template that is not", [](SMALL_RUN& s) { s.results[1].role = ROLE::trains; },
         "line 4"},
        {"an untestable take whose label has a template",
         [](SMALL_RUN& s) {
             // The outcome and decision are set to fit the role, which leaves one contradiction:
             // label b does have a template, in slot 1, so its take could have been tested.
             s.results[3].role = ROLE::untestable;
             s.results[3].heard.outcome = tameval::OUTCOME::skipped;
             s.results[3].decision = -1;
         },
         "line 6"},
        {"eleven labels",
         [](SMALL_RUN& s) {
             // Adds the nine labels c to k to the two there are, which makes eleven, one more than
             // the slots 0 to 9. Each gets a take and a result, so that the rows still agree with
             // the list.
             for (int l = 2; l < 11; ++l) {
                 s.takes.labels.push_back(std::string(1, static_cast<char>('a' + l)));
                 s.takes.slot.push_back(l);
                 s.takes.takes.push_back({"x" + std::to_string(l), l});
                 RESULT r;
                 r.role = ROLE::untestable;
                 s.results.push_back(r);
             }
         },
         "11 labels"},
    };
    for (const auto& c : cases) {
        // A fresh run for each case, so no change carries over to the next.
        SMALL_RUN run;
        c.change(run);
        const test_support::TempDir dir;
        test_support::write_text(dir.file("p.tsv"), run.part());
        tameval::MERGED merged;
        std::string error;
        const bool taken = tameval::merge_parts({dir.file("p.tsv")}, merged, error);
        EXPECT_EQ(taken, *c.refusal == 0) << c.what << ": " << error;
        EXPECT_NE(error.find(c.refusal), std::string::npos) << c.what << ": " << error;
        if (taken) {
            // Takes 0 and 2 are decided as their labels; the one too short and the one near no
            // template do not count as correct.
            EXPECT_EQ(tameval::score(merged.takes, merged.results).correct, 2) << c.what;
        }
    }
}

// A header's counts are believed only as far as its rows bear them out.
TEST(TamevalShards, MergeRefusesHeadersTheRowsDoNotBear) {
    // The counts claim, in turn, more takes than there are rows, more of both than the file holds
    // (and than 32 bits can express), and fewer rows than follow.
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"\trows=4\ttakes=4", "\trows=4\ttakes=99999999999"},
        {"\trows=4\ttakes=4", "\trows=99999999999\ttakes=99999999999"},
        {"\trows=4\ttakes=4", "\trows=3\ttakes=4"},
    };
    for (const auto& c : cases) {
        std::string text = SMALL_RUN().part();
        const auto at = text.find(c.from);
        // Without this check a change in the header's wording would leave nothing to replace, and
        // the case would no longer test what it says.
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, std::string(c.from).size(), c.to);
        const test_support::TempDir dir;
        test_support::write_text(dir.file("p.tsv"), text);
        tameval::MERGED merged;
        std::string error;
        EXPECT_FALSE(tameval::merge_parts({dir.file("p.tsv")}, merged, error)) << c.to;
        EXPECT_NE(error.find("p.tsv"), std::string::npos) << c.to << ": " << error;
    }
}

// The part files of a run of 13 takes in two shards, as the tameval of before the part file's
// columns became a table wrote them (tests/fixtures/tameval_parts; one path holds a tab and a
// backslash): merged, they give that tameval's table of takes, and written again, the same parts.
TEST(TamevalShards, PartFilesOfBeforeReadAndWrittenTheSame) {
    const std::string fixtures = std::string(VOICE_FIXTURES) + "/tameval_parts/";
    tameval::MERGED merged;
    std::string error;
    // The shards are given in reverse, so the merge must put the takes back in the order of the
    // list by itself.
    ASSERT_TRUE(
        tameval::merge_parts({fixtures + "shard2.tsv", fixtures + "shard1.tsv"}, merged, error))
        << error;
    // Runs a writer on a stream in memory and returns the bytes, so that they can be compared with
    // a fixture whole; a failed write fails the test.
    const auto written = [](const std::function<bool(std::FILE*)>& write) {
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        EXPECT_TRUE(write(out));
        std::fclose(out);
        std::string bytes(text, size);
        std::free(text);
        return bytes;
    };
    EXPECT_EQ(written([&](std::FILE* out) {
                  return tameval::write_tsv(out, merged.takes, merged.info, merged.results);
              }),
              test_support::read_text(fixtures + "merged.tsv"));
    for (const int k : {1, 2}) {
        // Each part is cut anew from the merged run, so whatever the merge lost or altered, in the
        // header's identity or in a row, shows as a difference in the bytes.
        EXPECT_EQ(written([&](std::FILE* out) {
                      return tameval::write_part(out, merged.run, SHARD{k, 2}, merged.takes,
                                                 merged.results);
                  }),
                  test_support::read_text(fixtures + "shard" + std::to_string(k) + ".tsv"))
            << "shard " << k;
    }
}

TEST(TamevalJson, StringsEscaped) {
    const struct {
        // std::string and not const char*, because one case holds a nul byte; its length of 13 is
        // given, as the text would otherwise end at the nul.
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
    // The expected strings include the surrounding quotes, which json_string adds itself.
    for (const auto& c : cases) EXPECT_EQ(tameval::json_string(c.text), c.json) << c.text;
}

}  // namespace
