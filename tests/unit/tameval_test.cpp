// tameval's parts: the takes found in a folder or a list, the scores, and takes heard through
// the card, each in a process of its own.

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>

#include "platform/wiring.h"
#include "tameval/report.h"
#include "tameval/takes.h"
#include "tameval/workers.h"
#include "tests/unit/temp_dir.h"
#include "tests/unit/wav_files.h"

namespace {

using tameval::ANALYSIS;
using tameval::OUTCOME;
using test_support::TempDir;
namespace fs = std::filesystem;

// The parent folders are made first because an output stream creates the file but not the folders
// above it. The single byte is no sound, which is enough here: finding takes is tested on names
// and places, not on what the files hold.
void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// One row of the table below. labels and slots run in parallel, so slots[i] belongs to labels[i].
// The last two members have defaults, so a row may stop after its takes. When error is set, only
// the refusal is checked and the other expectations are not looked at.
struct LAYOUT {
    const char* what;
    std::vector<std::string> files;  // relative to the folder; "LIST:text" writes list.tsv
    std::vector<std::string> labels;
    std::vector<int> slots;
    std::vector<std::string> takes;  // relative paths, in order
    std::size_t notes = 0;
    const char* error = nullptr;  // a part of the refusal
};

TEST(FindTakes, LabelsSlotsAndOrder) {
    // Slots depend on the whole set of labels: 0, 3 and 7 are all digits and keep slots 0, 3 and
    // 7, while 9 beside stop is numbered by its place, so 9 gets slot 0 and stop slot 1. Takes are
    // expected grouped by label and then by path, which is why c.wav (stop) follows w/a.wav (go).
    const LAYOUT cases[] = {
        {"digit labels keep their own slots",
         {"7/b.wav", "7/a.wav", "3/x.wav", "0/y.wav"},
         {"0", "3", "7"},
         {0, 3, 7},
         {"0/y.wav", "3/x.wav", "7/a.wav", "7/b.wav"}},
        {"word labels take slots in sorted order",
         {"yes/1.wav", "no/2.wav", "hello/3.wav"},
         {"hello", "no", "yes"},
         {0, 1, 2},
         {"hello/3.wav", "no/2.wav", "yes/1.wav"}},
        {"a digit among words is a word",
         {"9/a.wav", "stop/a.wav"},
         {"9", "stop"},
         {0, 1},
         {"9/a.wav", "stop/a.wav"}},
        {"hidden files, loose files and empty folders are passed over",
         {"1/.hidden.wav", "1/a.wav", "loose.wav", "2/sub/deep.wav"},
         {"1"},
         {1},
         {"1/a.wav"},
         3},
        {"a list: paths from its folder, comments, bad lines noted",
         {"LIST:# takes\nw/a.wav\tgo\n/abs/b.wav\tgo\nno tab here\nc.wav\tstop\r\n\n"},
         {"go", "stop"},
         {0, 1},
         {"/abs/b.wav", "w/a.wav", "c.wav"},
         1},
        {"a list: blanks around a label are not part of it, a blank label is a bad line",
         {"LIST:a.wav\t 2\nb.wav\t2 \nc.wav\t2\nd.wav\t 7 \r\ne.wav\t  \n"},
         {"2", "7"},
         {2, 7},
         {"a.wav", "b.wav", "c.wav", "d.wav"},
         1},
        {"eleven labels are refused",
         {"a/1", "b/1", "c/1", "d/1", "e/1", "f/1", "g/1", "h/1", "i/1", "j/1", "k/1"},
         {},
         {},
         {},
         0,
         "has 11 labels"},
        {"an empty folder is refused", {}, {}, {}, {}, 0, "no takes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own folder, so files from one layout cannot turn up as takes in the
        // next.
        TempDir dir;
        // The folder itself is the source unless a LIST entry below replaces it with the path of
        // the list.
        std::string source = dir.path().string();
        for (const auto& f : c.files) {
            if (f.rfind("LIST:", 0) == 0) {
                source = dir.file("list.tsv");
                // substr(5) drops the five characters of "LIST:". The sound files a list names are
                // not created, so these rows also show that a listed take need not exist to be
                // found.
                std::ofstream(source) << f.substr(5);
            } else {
                touch(dir.path() / f);
            }
        }
        tameval::TAKES found;
        std::string error;
        const bool ok = tameval::find_takes(source, found, error);
        if (c.error != nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        // A failed ASSERT leaves the whole test, so the rows after this one are not run either.
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(found.labels, c.labels);
        EXPECT_EQ(found.slot, c.slots);
        std::vector<std::string> takes;
        for (const auto& t : found.takes) {
            fs::path p = t.path;
            // Takes under the temporary folder are cut back to relative paths, since its name is
            // different on each run. A path outside it, such as /abs/b.wav, is compared as it
            // stands.
            takes.push_back(p.is_absolute() && p.string().rfind(dir.path().string(), 0) == 0
                                ? fs::relative(p, dir.path()).string()
                                : t.path);
        }
        EXPECT_EQ(takes, c.takes);
        EXPECT_EQ(found.notes.size(), c.notes);
    }
}

TEST(Score, MatrixCountsEveryTestedTakeOnce) {
    tameval::TAKES takes;
    takes.labels = {"go", "stop"};
    takes.slot = {0, 1};
    // go: template, right, wrong (slot 4, which no label has), too short; stop: skipped, right.
    const std::vector<std::pair<int, int>> decided = {{0, -2}, {0, 0},  {0, 4},
                                                      {0, -1}, {1, -3}, {1, 1}};
    // The second number of each pair drives the setup: -2 makes the take a template through its
    // role, -1 marks it too short and -3 skipped. Zero or more is the slot decided, and the
    // outcome stays analysed.
    std::vector<tameval::RESULT> results(decided.size());
    for (std::size_t i = 0; i < decided.size(); ++i) {
        takes.takes.push_back({"t" + std::to_string(i), decided[i].first});
        auto& r = results[i];
        r.heard.outcome = OUTCOME::analysed;
        r.decision = static_cast<std::int8_t>(decided[i].second);
        if (decided[i].second == -2) r.role = tameval::ROLE::trains;
        if (decided[i].second == -1) r.heard.outcome = OUTCOME::too_short;
        if (decided[i].second == -3) r.heard.outcome = OUTCOME::skipped;
    }
    const tameval::SCORES s = tameval::score(takes, results);
    // Six takes less the template and the skipped one leave four. The too short take still counts
    // as tested, but not as correct.
    EXPECT_EQ(s.tested, 4);
    EXPECT_EQ(s.correct, 2);
    // The labels' own slots come first, then a decided slot that no label has, then the column for
    // no decision.
    EXPECT_EQ(s.columns, (std::vector<int>{0, 1, 4, no_template}));
    // Row go has one take each under slot 0, slot 4 and no template; row stop has its one take
    // under slot 1.
    EXPECT_EQ(s.matrix, (std::vector<std::vector<long>>{{1, 0, 1, 1}, {0, 1, 0, 0}}));
    EXPECT_EQ(takes.slot_name(4), "slot 4");
    long sum = 0;
    // The running sum is passed back in as the starting value, so it carries over from row to row:
    // 3 for go, then 4 with stop.
    for (const auto& row : s.matrix) sum = std::accumulate(row.begin(), row.end(), sum);
    EXPECT_EQ(sum, s.tested);
    EXPECT_EQ(tameval::picture_of(takes, s).columns,
              (std::vector<std::string>{"go", "stop", "slot 4", "none"}));
}

// A take at 8000 Hz: quiet, then a loud noisy word of the given length, then quiet.
std::vector<std::int8_t> take(double word_seconds, double after_seconds, unsigned seed) {
    // A fixed seed gives the same samples for the same arguments, so a failure can be repeated.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 30);
    // 2400 samples are 0.3 s of quiet before the word.
    std::vector<std::int8_t> s(2400, 0);
    const auto word = static_cast<std::size_t>(word_seconds * 8000);
    for (std::size_t i = 0; i < word; ++i) {
        // A step of 0.3 radians a sample is a tone of about 382 Hz at 8000 Hz.
        const double v = 60 * std::sin(static_cast<double>(i) * 0.3) + noise(random);
        // Tone and noise together can pass the range of a signed byte, and converting such a
        // double would be undefined, so the value is clamped first.
        s.push_back(static_cast<std::int8_t>(std::clamp(v, -127.0, 127.0)));
    }
    // resize appends zeros: take(0.5, 0.7, 1) is 2400 + 4000 + 5600 = 12000 samples.
    s.resize(s.size() + static_cast<std::size_t>(after_seconds * 8000), 0);
    return s;
}

TEST(AnalyseTakes, EachTakeIsHeardByAFreshCard) {
    TempDir dir;
    const std::string word = dir.file("word.wav"), silent = dir.file("silent.wav"),
                      endless = dir.file("endless.wav"), bad = dir.file("bad.wav");
    test_support::write_wav(word, 8000, SF_FORMAT_PCM_U8, take(0.5, 0.7, 1));
    test_support::write_wav(silent, 8000, SF_FORMAT_PCM_U8, std::vector<std::int8_t>(16000, 0));
    // More than the buffer holds.
    test_support::write_wav(endless, 8000, SF_FORMAT_PCM_U8, take(6.0, 0, 2));
    std::ofstream(bad) << "not a sound file";
    // The word stands at places 0 and 4 with silence, an overlong take and a bad file between, so
    // anything one take left behind for the next could show as a difference between the two. The
    // last path is never created.
    const std::vector<std::string> paths = {word, silent, endless, bad, word, dir.file("none")};

    platform::wire_board();
    std::vector<ANALYSIS> first;
    for (const int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        std::vector<ANALYSIS> got(paths.size());
        std::vector<int> seen(paths.size(), 0);
        tameval::HearingPlan plan;
        plan.jobs = jobs;
        // Results are stored by index, so the checks do not depend on the order in which the takes
        // are reported.
        tameval::analyse_takes(paths, false, plan, [&](std::size_t i, ANALYSIS&& a) {
            ++seen[i];
            got[i] = std::move(a);
        });
        // A count of exactly 1 everywhere catches both a take that was lost and one reported
        // twice.
        EXPECT_EQ(seen, std::vector<int>(paths.size(), 1));
        EXPECT_EQ(got[0].heard.outcome, OUTCOME::analysed);
        EXPECT_TRUE(got[0].heard.ended_by_rule);
        // The word and the 11 quiet blocks that end it, within a block or two.
        EXPECT_NEAR(got[0].heard.samples, 4000 + 11 * 80, 160);
        EXPECT_EQ(std::memcmp(got[0].feature, got[4].feature, sizeof got[0].feature), 0)
            << "the same file heard twice gives the same matrix";
        EXPECT_EQ(got[1].heard.outcome, OUTCOME::too_short);
        EXPECT_FALSE(got[1].heard.ended_by_rule);
        EXPECT_EQ(got[2].heard.outcome, OUTCOME::analysed);
        EXPECT_FALSE(got[2].heard.ended_by_rule) << "a full buffer waits for a key";
        // The file has 2400 + 48000 = 50400 samples, and hearing stops at 40000.
        EXPECT_EQ(got[2].heard.samples, 40000);
        EXPECT_EQ(got[3].heard.outcome, OUTCOME::skipped);
        EXPECT_FALSE(got[3].reason.empty());
        EXPECT_EQ(got[5].heard.outcome, OUTCOME::skipped);
        // One worker hears them all in a row, four share them: the machine is the same for each.
        if (first.empty()) first = got;
        // In the pass with one job this compares the results with themselves; the pass with four
        // jobs is the one that can differ.
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(got[i].heard.samples, first[i].heard.samples) << i;
            EXPECT_EQ(std::memcmp(got[i].feature, first[i].feature, sizeof got[i].feature), 0) << i;
        }
    }

    std::vector<ANALYSIS> whole(1);
    tameval::HearingPlan plan;
    tameval::analyse_takes({word}, true, plan, [&](std::size_t, ANALYSIS&& a) { whole[0] = a; });
    EXPECT_EQ(whole[0].heard.outcome, OUTCOME::analysed);
    // With the second argument true, the quiet before and after the word is kept, which gives
    // 12000 samples instead of the roughly 4880 heard above.
    EXPECT_EQ(whole[0].heard.samples, 2400 + 4000 + 5600) << "the whole file is the utterance";
}

// A take the rule would end only after the longest length is cut there, unheard beyond it.
TEST(AnalyseTakes, TheLongestLengthCutsATake) {
    TempDir dir;
    const std::string late = dir.file("late.wav");
    std::vector<std::int8_t> samples(3 * 8000, 0);  // three seconds of silence before the word
    // The word brings its own 0.3 s of quiet, so the sound starts 3.3 s into the file and ends at
    // 3.8 s.
    const std::vector<std::int8_t> word = take(0.5, 0.7, 3);
    samples.insert(samples.end(), word.begin(), word.end());
    test_support::write_wav(late, 8000, SF_FORMAT_PCM_U8, samples);

    platform::wire_board();
    struct CASE {
        std::uint64_t longest_us;
        OUTCOME outcome;
        bool ended_by_rule;
    };
    // A limit of 2 s falls inside the silence, so nothing long enough is heard. Zero does not cut
    // the take at once: it is heard until the rule ends it, as it is under the default limit.
    for (const CASE c :
         {CASE{2'000'000, OUTCOME::too_short, false}, CASE{0, OUTCOME::analysed, true},
          CASE{tameval::default_longest_us, OUTCOME::analysed, true}}) {
        SCOPED_TRACE(c.longest_us);
        ANALYSIS got;
        tameval::HearingPlan plan;
        plan.longest_us = c.longest_us;
        tameval::analyse_takes({late}, false, plan,
                               [&](std::size_t, ANALYSIS&& a) { got = std::move(a); });
        EXPECT_EQ(got.heard.outcome, c.outcome);
        EXPECT_EQ(got.heard.ended_by_rule, c.ended_by_rule);
    }
}

// Workers that die: one killed at a take (every time), one past its processor time, one killed
// the first time only (heard again by its replacement). Every take is reported once, the rest
// heard.
TEST(RunWorkers, ADeadWorkerIsReplacedAndItsTakeReported) {
    TempDir dir;
    // The marker is a file because a variable set by a worker would be lost when its process dies.
    const std::string once = dir.file("died-once");
    const tameval::HEAR hear = [&](std::size_t i) {
        // SIGKILL cannot be caught, and this take raises it on each attempt, so a replacement
        // worker dies here as well.
        if (i == 2) ::raise(SIGKILL);
        if (i == 5) {
            // volatile keeps the compiler from dropping the loop. It has to spin and not sleep,
            // because the limit is on processor time.
            volatile unsigned long spin = 0;
            for (;;) spin = spin + 1;
        }
        if (i == 6 && !std::filesystem::exists(once)) {
            // The temporary stream is closed at the end of this statement, so the marker is on
            // disk before the kill, after which no destructor would run.
            std::ofstream(once) << "x";
            ::raise(SIGKILL);
        }
        ANALYSIS a;
        a.heard.outcome = OUTCOME::analysed;
        // The index is part of the value, so a result delivered for the wrong take would show.
        a.heard.samples = static_cast<std::uint16_t>(1000 + i);
        return a;
    };
    for (const int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        // Without this the marker from the first round would remain, and take 6 would not die in
        // the second.
        std::filesystem::remove(once);
        std::vector<ANALYSIS> got(9);
        std::vector<int> seen(got.size(), 0);
        const tameval::UNHEARD unheard =
            tameval::run_workers(got.size(), jobs, 1, hear, [&](std::size_t i, ANALYSIS&& a) {
                ++seen[i];
                got[i] = std::move(a);
            });
        // Takes 2 and 5 are not counted as unheard: they were given a result, with a reason.
        EXPECT_EQ(unheard.takes, 0U);
        EXPECT_EQ(seen, std::vector<int>(got.size(), 1));
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Take 6 is not left out here, so it must have been heard by the second attempt.
            if (i == 2 || i == 5) continue;
            EXPECT_EQ(got[i].heard.outcome, OUTCOME::analysed) << i;
            EXPECT_EQ(got[i].heard.samples, 1000 + i);
        }
        EXPECT_EQ(got[2].heard.outcome, OUTCOME::skipped);
        EXPECT_EQ(got[2].reason, "its analysis failed (Killed)");
        EXPECT_EQ(got[5].heard.outcome, OUTCOME::skipped);
        // The 1 is the limit passed to run_workers. A worker stopped by it is told apart from one
        // that was simply killed.
        EXPECT_EQ(got[5].reason, "its analysis took more than 1 s of processor time");
    }
}

}  // namespace
