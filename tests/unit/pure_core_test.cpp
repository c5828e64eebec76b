// The installed library's values and pure functions: features and decisions computed on
// several threads at once, the decision's fields, and the VOC reader and writer, which print
// nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/conio/conio.h"
#include "temp_dir.h"
#include "voicelib/features.h"
#include "voicelib/vocfile.h"

namespace {

// A deterministic utterance: two tones and noise, a different one for each seed.
std::vector<std::int8_t> take(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    // The seed sets both pitches as well as the noise: seed 3 gives f = 0.14, seed 8 gives 0.29.
    // The sum stays within 35 + 20 + 12 = 67 of zero, so narrowing it to eight bits cannot
    // overflow.
    const double f = 0.05 + 0.03 * seed;
    std::vector<std::int8_t> s(n);
    for (std::size_t t = 0; t < n; ++t) {
        const double v = 35.0 * std::sin(f * static_cast<double>(t)) +
                         20.0 * std::sin(0.013 * seed * static_cast<double>(t)) + noise(gen);
        s[t] = static_cast<std::int8_t>(std::lround(v));
    }
    return s;
}

// Compares bytes, not values, so a result that is off in its last bit counts as different.
bool same(const voicelib::FeatureMatrix& x, const voicelib::FeatureMatrix& y) {
    return std::memcmp(x.row, y.row, sizeof x.row) == 0;
}

// The distances are compared as bytes because an untrained slot holds NaN, which == calls unequal
// even to itself.
bool same(const voicelib::Decision& x, const voicelib::Decision& y) {
    return x.slot == y.slot && x.nearest == y.nearest && x.runner_up == y.runner_up &&
           std::memcmp(x.distance, y.distance, sizeof x.distance) == 0;
}

TEST(PureCore, TwoThreadsGiveTheSingleThreadedResults) {
    TEMPLATE_SET set;
    for (int k = 0; k < template_slots; k += 2) {  // every other slot trained
        const voicelib::FeatureMatrix m = voicelib::features(take(5000 + 300u * k, 20u + k));
        std::memcpy(set.reference[k], m.row, sizeof m.row);
        set.in_use[k] = 1;
    }
    const std::vector<std::int8_t> takes[2] = {take(7000, 3), take(12000, 8)};
    voicelib::FeatureMatrix matrix[2];
    voicelib::Decision decision[2];
    for (int i = 0; i < 2; ++i) {
        matrix[i] = voicelib::features(takes[i]);
        decision[i] = voicelib::decide(matrix[i], set);
    }
    ASSERT_FALSE(same(matrix[0], matrix[1])) << "the two takes must differ to show a mix-up";

    std::atomic<int> wrong[2] = {0, 0};
    // Holds both threads until the second is built; otherwise the first could be through its
    // rounds before the other starts, and nothing would overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        // i is copied because the loop changes it while the thread runs. The rest is captured by
        // reference, which holds because the joins below come before these locals go. The threads
        // read the shared inputs and write just their own counter.
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            for (int round = 0; round < 40; ++round) {
                const voicelib::FeatureMatrix m = voicelib::features(takes[i]);
                if (!same(m, matrix[i]) || !same(voicelib::decide(m, set), decision[i])) ++wrong[i];
            }
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong[0].load(), 0);
    EXPECT_EQ(wrong[1].load(), 0);
}

// A set whose template k is a matrix of zeros but for one number, so that the distance of the
// all-zero matrix to it is that number squared.
TEMPLATE_SET at_distances(const std::vector<std::pair<int, float>>& slots) {
    TEMPLATE_SET set;
    for (const auto& [k, root] : slots) {
        set.reference[k][4][2] = root;
        set.in_use[k] = 1;
    }
    return set;
}

TEST(PureCore, DecisionFields) {
    // The margin is the runner-up's distance less the nearest's. In "the next nearest" the
    // distances are 900, 100 and 400, so slot 8 wins, slot 3 follows and the margin is 400 - 100 =
    // 300.
    const struct {
        const char* name;
        std::vector<std::pair<int, float>> slots;  // slot, square root of its distance
        int slot, nearest, runner_up;
        double margin;  // NaN: none
    } cases[] = {
        {"none trained", {}, no_template, -1, -1, NAN},
        {"one trained", {{6, 10.0f}}, 6, 6, -1, NAN},
        {"a tie goes to the lower", {{7, 10.0f}, {2, 10.0f}, {5, 20.0f}}, 2, 2, 7, 0.0},
        {"the next nearest", {{1, 30.0f}, {8, 10.0f}, {3, 20.0f}}, 8, 8, 3, 300.0},
        // Beyond the bound no slot is chosen, yet the nearest and the margin are there.
        {"all at the bound or beyond",
         {{0, 316.3f}, {4, 1000.0f}},
         no_template,
         0,
         4,
         1000000.0 - static_cast<double>(316.3f * 316.3f)},
    };
    for (const auto& c : cases) {
        const voicelib::Decision d = voicelib::decide({}, at_distances(c.slots));
        EXPECT_EQ(d.slot, c.slot) << c.name;
        EXPECT_EQ(d.nearest, c.nearest) << c.name;
        EXPECT_EQ(d.runner_up, c.runner_up) << c.name;
        // NaN equals nothing, so a missing margin needs its own test. The tolerance of 0.1 leaves
        // room for float rounding: just below 1000000 neighbouring floats lie 0.0625 apart.
        if (std::isnan(c.margin))
            EXPECT_TRUE(std::isnan(d.margin())) << c.name;
        else
            EXPECT_NEAR(d.margin(), c.margin, 0.1) << c.name;
        // The same decision from the distances alone; an untrained slot's is not read.
        float distance[template_slots];
        bool trained[template_slots] = {};
        for (int k = 0; k < template_slots; ++k) {
            for (const auto& s : c.slots) trained[k] = trained[k] || s.first == k;
            EXPECT_EQ(std::isnan(d.distance[k]), !trained[k]) << c.name << ", slot " << k;
            // -1 is below any squared distance, so if decide read an untrained slot, that slot
            // would come out nearest and the checks below would fail.
            distance[k] = trained[k] ? d.distance[k] : -1.0f;
        }
        const voicelib::Decision again = voicelib::decide(distance, trained);
        EXPECT_EQ(again.slot, d.slot) << c.name;
        EXPECT_EQ(again.nearest, d.nearest) << c.name;
        EXPECT_EQ(again.runner_up, d.runner_up) << c.name;
        // Here the NaN has to come from the trained flags, since the array passed in holds -1 for
        // these slots.
        for (int k = 0; k < template_slots; ++k)
            EXPECT_EQ(std::isnan(again.distance[k]), !trained[k]) << c.name << ", slot " << k;
    }
}

// What the console would have printed while it lives.
class Console {
  public:
    Console() {
        // The hook holds this, so the object must neither move nor go before the hook does:
        // copying is deleted and the destructor takes the hook away. text is a view, so its
        // characters are copied.
        conio::set_output_hook([this](std::string_view text, bool) {
            text_ += text;
            return false;
        });
    }
    ~Console() { conio::set_output_hook({}); }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

std::string fixture(const char* name) {
    return std::string(VOICE_FIXTURES) + "/voc/" + name;
}

TEST(PureVoc, ReadGivesTheSoundOrTheReasonAndPrintsNothing) {
    Console console;
    const voicelib::VocSound tone = voicelib::read_voc(fixture("valid.voc"));
    EXPECT_FALSE(tone.samples.empty());
    EXPECT_EQ(tone.rate, 8000);
    EXPECT_TRUE(tone.why.empty() && tone.lines.empty());

    const voicelib::VocSound packed = voicelib::read_voc(fixture("packed_adpcm4.voc"));
    EXPECT_TRUE(packed.samples.empty());
    EXPECT_EQ(packed.lines,
              "Invalid VOC file format.\nOnly 8-bit and 16-bit PCM, mono or stereo, is read; "
              "this file holds 4-bit ADPCM.\n");
    EXPECT_FALSE(packed.why.empty());

    const voicelib::VocSound silent = voicelib::read_voc(fixture("no_samples.voc"));
    EXPECT_EQ(silent.why, "it holds no sound");
    EXPECT_TRUE(silent.lines.empty());

    const voicelib::VocSound only = voicelib::read_voc(fixture("continuation_only.voc"));
    EXPECT_FALSE(only.samples.empty());
    EXPECT_EQ(only.rate, 0) << "no sound-data block gives a rate";

    // The length is given because a plain literal would stop at the zero: nine characters, the
    // zero and the x make 11.
    EXPECT_EQ(voicelib::read_voc(std::string("valid.voc\0x", 11)).why,
              "the name holds a zero byte");
    EXPECT_EQ(console.text(), "");
}

TEST(PureVoc, WriteTakesItsRateAndPrintsNothing) {
    Console console;
    test_support::TempDir dir;
    const std::vector<std::int8_t> s = {0, 5, -5, 127, -128};
    const std::string path = dir.file("a.voc");
    ASSERT_TRUE(voicelib::write_voc(path, s, 11025));
    const voicelib::VocSound back = voicelib::read_voc(path);
    EXPECT_EQ(back.samples, s);
    // The file keeps the rate as one byte, 256 - 1000000 / rate. 1000000 / 11025 is 90.7, cut to
    // 90, and reading it back gives 1000000 / 90 = 11111.
    EXPECT_EQ(back.rate, 11111) << "the rate of the time constant of 11025 Hz";
    // One byte holds divisors from 1 to 256. 3891 gives 257, one too many, while 3892 gives 256;
    // 62501 gives 15, while 62500 still gives 16; and nothing can be divided by 0.
    for (const std::uint16_t refused : {0, 3891, 62501}) {
        EXPECT_FALSE(voicelib::write_voc(dir.file("b.voc"), s, refused)) << refused;
    }
    // One look after the loop covers all three refusals, as they share the name.
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.voc")));
    EXPECT_EQ(console.text(), "");
}

}  // namespace
