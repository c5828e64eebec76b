// The recognition methods, template sets of several takes, version 2 of the templates file and
// the noise-floor mark of the end-point rule.
#include "voicelib/methods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "voicelib/endpoint.h"
#include "voicelib/method_options.h"
#include "voicelib/templates_file.h"

namespace {

using voicelib::Method;
using voicelib::Print;

// A print of rows given as the first coefficient (the others 0).
Print print_of_firsts(std::initializer_list<float> firsts) {
    Print p;
    for (const float f : firsts) {
        // Each row is one given number followed by feature_order - 1 zeros, so the squared
        // distance of two rows is the squared difference of their first numbers: rows 1 and 3 are
        // 4 apart.
        p.values.push_back(f);
        p.values.insert(p.values.end(), feature_order - 1, 0.0f);
    }
    return p;
}

// A voiced sound: a decaying pulse train of period `period`, with a formant-like ring, whose
// period glides so that its frames differ along the sound.
std::vector<std::int8_t> voiced(std::size_t length, double period, double glide, unsigned seed) {
    std::vector<std::int8_t> s(length);
    // The generator is seeded by the caller, so the same arguments give the same sound on each
    // call.
    std::mt19937 noise(seed);
    std::normal_distribution<double> n(0.0, 1.5);
    double phase = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(length);
        // The period runs in a straight line from period at the start towards period x (1 + glide)
        // at the end: 40 with a glide of 0.5 approaches 60.
        const double p = period * (1.0 + glide * t);
        // The phase counts periods and is summed sample by sample, so a changing period bends the
        // pulse train without a jump in it.
        phase += 1.0 / p;
        // The samples since the last pulse: the fraction of the period gone by, scaled back by the
        // present period.
        const double in_period = (phase - std::floor(phase)) * p;
        // Each pulse falls to 1/e in 6 samples, and its ring rises from 0.6 to nearly 1.6 radians
        // a sample along the sound, so the spectrum moves as well as the pitch.
        const double v =
            60.0 * std::exp(-in_period / 6.0) * std::cos(in_period * (0.6 + t)) + n(noise);
        // The noise has no bound, so the value is clamped before it is narrowed to eight bits.
        s[i] = static_cast<std::int8_t>(std::lround(std::clamp(v, -127.0, 127.0)));
    }
    return s;
}

// The same sound with its first half slowed down (each sample of it twice): a word said with a
// longer first syllable.
std::vector<std::int8_t> first_half_stretched(const std::vector<std::int8_t>& s) {
    std::vector<std::int8_t> out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        out.push_back(s[i]);
        // Only samples before the middle are doubled: 6000 samples become 9000, the first 3000 of
        // them taking up 6000.
        if (i < s.size() / 2) out.push_back(s[i]);
    }
    return out;
}

TEST(Warp, MatchesHandWorkedMatrices) {
    // take 0, 1, 3 against reference 0, 3 (first coefficients; squared distances):
    //   d = [0 9; 1 4; 9 0]
    //   g(0,0) = 0; g(0,1) = 9; g(1,0) = 1; g(1,1) = min(9 + 4, 0 + 8, 1 + 4) = 5;
    //   g(2,0) = 10; g(2,1) = min(5 + 0, 1 + 0, 10 + 0) = 1
    // distance = 1 x 15 / (3 + 2) = 3; path (0,0) (1,0) (2,1).
    const voicelib::Warp w =
        voicelib::warp(print_of_firsts({0, 1, 3}), print_of_firsts({0, 3}), true);
    EXPECT_FLOAT_EQ(w.distance, 3.0f);
    ASSERT_EQ(w.rows, 3);
    ASSERT_EQ(w.columns, 2);
    // Both matrices are stored a take row at a time, cell (i, j) at i x columns + j: the 9 at
    // index 4 is d(2,0).
    const std::vector<float> local = {0, 9, 1, 4, 9, 0};
    const std::vector<double> accumulated = {0, 9, 1, 5, 10, 1};
    EXPECT_EQ(w.local, local);
    EXPECT_EQ(w.accumulated, accumulated);
    // The last step is diagonal, from (1,0) to (2,1). A diagonal step counts its cell twice, but
    // that cell is 0, so the sum stays at 1.
    const std::vector<std::pair<int, int>> path = {{0, 0}, {1, 0}, {2, 1}};
    EXPECT_EQ(w.path, path);
    // Without the path only the distance is there.
    const voicelib::Warp bare = voicelib::warp(print_of_firsts({0, 1, 3}), print_of_firsts({0, 3}));
    EXPECT_EQ(bare.distance, w.distance);
    EXPECT_TRUE(bare.path.empty() && bare.local.empty());
}

TEST(Warp, EqualPrintsAreAtZeroAndTheDiagonalGivesTheSeedsSum) {
    const Print a = voicelib::print(voiced(4000, 40, 0.5, 1), {});
    const Print b = voicelib::print(voiced(4000, 46, -0.3, 2), {});
    EXPECT_EQ(voicelib::distance(a, a, Method::dtw), 0.0f);
    const voicelib::Warp w = voicelib::warp(a, a, true);
    // Different frames of the glide are some distance apart, so the diagonal is the one path whose
    // sum is 0.
    for (int k = 0; k < frame_count; ++k) EXPECT_EQ(w.path[k], std::make_pair(k, k));
    // Any other path can only be nearer than the diagonal, whose cost is the seed's.
    const float seed = voicelib::distance(a, b, Method::seed);
    const float dtw = voicelib::distance(a, b, Method::dtw);
    // Along the diagonal each of the 15 cells counts twice and the sum is scaled by 15 / (15 +
    // 15), which leaves the plain sum of the row distances. The small factor allows for rounding,
    // as the two sums are made in different ways.
    EXPECT_LE(dtw, seed * (1 + 1e-6f));
    EXPECT_GT(dtw, 0.0f);
}

TEST(Warp, AStretchedCopyIsNearerByWarpingThanByTheEvenSpread) {
    const std::vector<std::int8_t> word = voiced(6000, 38, 1.0, 3);
    const std::vector<std::int8_t> slow = first_half_stretched(word);
    const Print a = voicelib::print(word, {});
    const Print b = voicelib::print(slow, {});
    // The even spread puts the stretched first half against the wrong rows of the original, while
    // warping can hold a row until the slow copy catches up.
    EXPECT_LT(voicelib::distance(a, b, Method::dtw), 0.5f * voicelib::distance(a, b, Method::seed));
    const voicelib::MethodSettings frames{Method::dtw_frames, false};
    const Print fa = voicelib::print(word, frames), fb = voicelib::print(slow, frames);
    // The two prints have different row counts here, 72 for the 6000 samples and 109 for the 9000.
    // The scale of 15 over rows plus columns is what makes this distance comparable with the
    // seed's over 15 rows.
    EXPECT_LT(voicelib::distance(fa, fb, Method::dtw_frames),
              voicelib::distance(a, b, Method::seed));
}

TEST(Warp, PathIsMonotoneFromCornerToCornerAndGivesTheDistance) {
    const voicelib::MethodSettings frames{Method::dtw_frames, false};
    const Print a = voicelib::print(voiced(3000, 40, 0.4, 4), frames);
    const Print b = voicelib::print(voiced(6000, 44, -0.2, 5), frames);
    const voicelib::Warp w = voicelib::warp(a, b, true);
    // The division drops the remainder: 2700 / 80 gives 33, so 34 rows, and 5700 / 80 gives 71, so
    // 72 columns.
    ASSERT_EQ(w.rows, (3000 - 300) / 80 + 1);
    ASSERT_EQ(w.columns, (6000 - 300) / 80 + 1);  // more than the 64 kept on the stack
    EXPECT_EQ(w.path.front(), std::make_pair(0, 0));
    EXPECT_EQ(w.path.back(), std::make_pair(w.rows - 1, w.columns - 1));
    double along = 0;
    for (std::size_t k = 0; k < w.path.size(); ++k) {
        const auto [i, j] = w.path[k];
        // The first cell counts as a diagonal one, with weight 2. The weights then add up to rows
        // + columns on every allowed path, here 34 + 72 = 106, since a diagonal step moves on by
        // one in both directions and a straight step in one.
        const bool diagonal =
            k == 0 || (i - w.path[k - 1].first == 1 && j - w.path[k - 1].second == 1);
        if (k > 0) {
            const int di = i - w.path[k - 1].first, dj = j - w.path[k - 1].second;
            // A step moves by at most one row and one column and never stands still, so no frame
            // of either print is skipped.
            EXPECT_TRUE(di >= 0 && dj >= 0 && di <= 1 && dj <= 1 && di + dj >= 1);
        }
        along += (diagonal ? 2.0 : 1.0) * w.local[static_cast<std::size_t>(i * w.columns + j)];
    }
    // The sum is taken again from the local distances, independently of the accumulated matrix, so
    // it may differ by rounding, and the tolerance is relative to its size.
    EXPECT_NEAR(along, w.accumulated.back(), 1e-9 * along);
    // This is compared exactly: the scaling is done in double and narrowed to float once, at the
    // end.
    EXPECT_EQ(w.distance,
              static_cast<float>(w.accumulated.back() * frame_count / (w.rows + w.columns)));
    // The distance alone, a row at a time, is the same number.
    EXPECT_EQ(voicelib::warp(a, b).distance, w.distance);
    // Swapped, the matrix has 72 rows and 34 columns, so the narrow shape is tried as well as the
    // one with more than 64 columns.
    EXPECT_EQ(voicelib::warp(b, a).distance, voicelib::warp(b, a, true).distance);
}

TEST(Prints, FramesEvery80SamplesAndMeansRemoved) {
    const voicelib::MethodSettings frames{Method::dtw_frames, false};
    EXPECT_EQ(voicelib::print(voiced(300, 40, 0, 1), frames).frames(), 1);
    // A frame needs its full 300 samples: 379 leave 79 over, one short of a second frame, and 380
    // complete it.
    EXPECT_EQ(voicelib::print(voiced(379, 40, 0, 1), frames).frames(), 1);
    EXPECT_EQ(voicelib::print(voiced(380, 40, 0, 1), frames).frames(), 2);
    EXPECT_EQ(voicelib::print({}, frames).frames(), 1);  // padded with silence
    // Frame f of the print is the feature of the 300 samples from f x 80.
    const std::vector<std::int8_t> s = voiced(2000, 40, 0.3, 6);
    const Print p = voicelib::print(s, frames);
    float expected[feature_order];
    float work[11][11];
    // Row 7 starts at sample 560 and covers samples 560 to 859. The comparison below is of bytes,
    // so the print must hold the very floats that get_feature gives.
    get_feature(s.data(), 7 * 80, expected, work);
    EXPECT_EQ(std::memcmp(p.row(7), expected, sizeof expected), 0);
    // seed and dtw: the 15 rows of features().
    const voicelib::FeatureMatrix m = voicelib::features(s);
    EXPECT_EQ(voicelib::print(s, {}), voicelib::print_of(m));
    // cmn: every coefficient's mean over the frames is 0.
    const Print n = voicelib::print(s, {Method::dtw_frames, true});
    // The sum of a column with its mean removed is 0 but for rounding. That rounding grows with
    // the values before the removal, so the limit is taken from the sizes in p, the print of the
    // same sound without cmn.
    for (int c = 0; c < feature_order; ++c) {
        double sum = 0, size = 0;
        for (int f = 0; f < n.frames(); ++f) {
            sum += n.row(f)[c];
            size += std::fabs(p.row(f)[c]);
        }
        EXPECT_LT(std::fabs(sum), 1e-5 * size);
    }
}

// Three slots of two takes each, made of voiced sounds of different periods.
voicelib::VOCABULARY two_takes_each(Method method) {
    voicelib::VOCABULARY v;
    // The method must be set before the takes are made, because their prints are computed with
    // v.settings.
    v.settings.method = method;
    const double periods[3] = {30, 42, 60};
    for (int s = 0; s < 3; ++s) {
        // The takes go into slots 1, 3 and 5, leaving the others empty. The second take is 400
        // samples longer with a period 5% longer: in slot 1, 3400 samples at 31.5 beside 3000 at
        // 30.
        for (unsigned t = 0; t < 2; ++t)
            v.slot[2 * s + 1].takes.push_back(voicelib::print(
                voiced(3000 + 400 * t, periods[s] * (1 + 0.05 * t), 0.2, 10 * s + t), v.settings));
    }
    return v;
}

TEST(Vocabulary, OneTakeASlotDecidesAsTheTemplateSet) {
    TEMPLATE_SET set;
    for (int s : {0, 4, 9}) {
        const voicelib::FeatureMatrix m = voicelib::features(voiced(3500, 30 + 5 * s, 0.1, s));
        std::memcpy(set.reference[s], m.row, sizeof m.row);
        set.in_use[s] = 1;
    }
    const voicelib::VOCABULARY v = voicelib::vocabulary_of(set);
    EXPECT_TRUE(voicelib::fits_version_1(v));
    TEMPLATE_SET back;
    ASSERT_TRUE(voicelib::template_set_of(v, back));
    // The sets are compared as bytes over their whole size, so the unused slots must also come
    // back as a new TEMPLATE_SET has them.
    EXPECT_EQ(std::memcmp(&back, &set, sizeof set), 0);
    for (unsigned k = 0; k < 6; ++k) {
        const std::vector<std::int8_t> take = voiced(3000, 32 + 6 * k, 0.1, 100 + k);
        const voicelib::Decision old = voicelib::decide(voicelib::features(take), set);
        const voicelib::Choice now = voicelib::decide(voicelib::print(take, {}), v);
        EXPECT_EQ(now.slot, old.slot);
        // Distances are compared for equality, not nearness: the vocabulary has to reach the same
        // floats as the template set, or a close decision could go the other way.
        EXPECT_EQ(now.nearest, old.nearest);
        EXPECT_EQ(now.runner_up, old.runner_up);
        for (int s = 0; s < template_slots; ++s) {
            // An empty slot's distance is NaN, which equals nothing, itself included, so it has to
            // be tested for with isnan.
            if (set.in_use[s])
                EXPECT_EQ(now.distance[s], old.distance[s]);
            else
                EXPECT_TRUE(std::isnan(now.distance[s]));
        }
    }
}

TEST(Vocabulary, TheNearestTakeDecidesAndAThresholdRejects) {
    for (const Method method : {Method::seed, Method::dtw, Method::dtw_frames}) {
        SCOPED_TRACE(voicelib::method_name(method));
        voicelib::VOCABULARY v = two_takes_each(method);
        // The second take of slot 3 itself: at 0 from it.
        const Print take = v.slot[3].takes[1];
        // The take index says which of the slot's takes was nearest: the print is the second one
        // of slot 3, so index 1 at distance 0.
        voicelib::Choice c = voicelib::decide(take, v);
        EXPECT_EQ(c.slot, 3);
        EXPECT_EQ(c.take[3], 1);
        EXPECT_EQ(c.distance[3], 0.0f);
        EXPECT_FALSE(c.rejected);
        // A sound unlike them all, against a threshold below its nearest distance.
        const Print stranger = voicelib::print(voiced(3000, 90, -0.4, 77), v.settings);
        c = voicelib::decide(stranger, v);
        // This stops the test if nothing was chosen, because c.nearest is used as an index on the
        // next line.
        ASSERT_NE(c.slot, no_template);
        const float nearest = c.distance[c.nearest];
        v.reject = nearest;  // farther than the threshold only: equal is accepted
        EXPECT_EQ(voicelib::decide(stranger, v).slot, c.slot);
        // The next float towards 0 is the smallest possible lowering of the threshold, so this and
        // the check before it pin the border exactly: equal is accepted, the least bit beyond is
        // rejected.
        v.reject = std::nextafter(nearest, 0.0f);
        c = voicelib::decide(stranger, v);
        // A rejection clears slot only; nearest goes on naming the slot that would have won.
        EXPECT_EQ(c.slot, no_template);
        EXPECT_TRUE(c.rejected);
        EXPECT_GE(c.nearest, 0);  // still said, for the message
        EXPECT_FALSE(voicelib::fits_version_1(v));
    }
    // With no takes at all there is nothing to be nearest to, and the answer is no_template.
    EXPECT_EQ(voicelib::decide(print_of_firsts({1}), voicelib::VOCABULARY{}).slot, no_template);
}

TEST(Vocabulary, NamesAndMethodNames) {
    voicelib::VOCABULARY v;
    v.slot[2].name = "stop";
    EXPECT_EQ(v.name(2), "stop");
    // A slot without a name goes by its number, and find accepts that number only while the slot
    // has no name.
    EXPECT_EQ(v.name(5), "5");
    EXPECT_EQ(v.find("stop"), 2);
    EXPECT_EQ(v.find("5"), 5);
    EXPECT_EQ(v.find("2"), -1);  // slot 2 is called stop
    EXPECT_EQ(v.find("go"), -1);
    Method m{};
    for (const Method each : {Method::seed, Method::dtw, Method::dtw_frames}) {
        ASSERT_TRUE(voicelib::parse_method(voicelib::method_name(each), m));
        EXPECT_EQ(m, each);
    }
    // Method names are matched with their case, and an empty word is no method.
    EXPECT_FALSE(voicelib::parse_method("DTW", m));
    EXPECT_FALSE(voicelib::parse_method("", m));
}

std::string written(const voicelib::VOCABULARY& v) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    // A fatal assertion can't be used in a function that returns a value, so a failed write is
    // recorded and the stream is still closed.
    EXPECT_TRUE(write_vocabulary(out, v));
    // The buffer and its size are certain only once the stream is flushed or closed, so the close
    // comes before the string is built. The buffer then belongs to the caller, who frees it.
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

struct READ {
    bool ok = false;
    long line = 0;
    std::string error;
    voicelib::VOCABULARY vocabulary;
};

READ read_back(const std::string& text) {
    READ r;
    // The stream reads straight from the string's memory, which must outlive it. fmemopen takes a
    // pointer to non-const, but mode "r" does not write through it.
    std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    r.ok = read_vocabulary(in, r.vocabulary, r.line, r.error);
    std::fclose(in);
    return r;
}

TEST(TemplatesFile2, VersionOneStaysVersionOneByteForByte) {
    TEMPLATE_SET set;
    for (int s : {1, 7}) {
        const voicelib::FeatureMatrix m = voicelib::features(voiced(2800, 33 + s, 0.2, s));
        std::memcpy(set.reference[s], m.row, sizeof m.row);
        set.in_use[s] = 1;
    }
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    ASSERT_TRUE(write_templates(out, set));
    std::fclose(out);
    const std::string v1(data, size);
    std::free(data);
    const READ r = read_back(v1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.vocabulary, voicelib::vocabulary_of(set));
    // The writer chooses the version by the contents: one unnamed take a slot and default settings
    // go out as version 1 again.
    EXPECT_EQ(written(r.vocabulary), v1);
}

TEST(TemplatesFile2, RoundTripsNamesTakesMethodAndThreshold) {
    for (const Method method : {Method::seed, Method::dtw, Method::dtw_frames}) {
        SCOPED_TRACE(voicelib::method_name(method));
        voicelib::VOCABULARY v = two_takes_each(method);
        v.settings.cmn = method == Method::dtw;
        // 42.125 is 42 + 1/8, which a float holds exactly, so a difference after reading back
        // can't come from the number chosen. The seed round covers a vocabulary with no threshold.
        v.reject = method == Method::seed ? voicelib::no_rejection : 42.125f;
        // The name holds a blank, so it must be read to the end of its line. Slot 3 has takes but
        // no name, and must come back without one.
        v.slot[1].name = "turn on";
        v.slot[5].name = "stop";
        const std::string text = written(v);
        // Even the seed round, with no cmn and no threshold, needs version 2, for its names and
        // its two takes a slot.
        EXPECT_EQ(text.substr(0, text.find('\n')), templates_header_2);
        const READ r = read_back(text);
        ASSERT_TRUE(r.ok) << r.line << ": " << r.error;
        EXPECT_EQ(r.vocabulary, v);
        EXPECT_EQ(written(r.vocabulary), text);
    }
}

TEST(TemplatesFile2, RefusesADamagedFileAtTheLineAtFault) {
    const std::string head = "# tamrin templates 2\n# method dtw\n";
    const std::string row = "1 2 3 4 5 6 7 8 9 10\n";
    auto rows = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += row;
        return s;
    };
    struct CASE {
        const char* what;
        std::string text;
        long line;
        const char* error;
    } const cases[] = {
        {"an unknown version", "# tamrin templates 3\n", 1,
         "version '3' of the templates file is not known (this program reads 1 and 2)"},
        {"an unknown method", "# tamrin templates 2\n# method hmm\n", 2,
         "'hmm' is not a method (seed, dtw, dtw-frames)"},
        {"a bad threshold", head + "# reject -1\n", 3,
         "'-1' is not a threshold (a number, 0 or more)"},
        {"a take too short", head + "# slot 2 go\n# take 3\n" + rows(2) + "# take 1\n", 7,
         "take 1 of slot 2 ends after 2 of 3 rows"},
        {"a take too long", head + "# slot 2\n# take 1\n" + rows(2), 6,
         "take 1 of slot 2 has more than 1 rows"},
        {"ends inside a take", head + "# slot 2\n# take 4\n" + rows(1), 6,
         "the file ends inside take 1 of slot 2 (1 of 4 rows)"},
        {"a slot without takes", head + "# slot 2\n# slot 3\n", 4, "slot 2 has no takes"},
        {"a name twice", head + "# slot 2 go\n# take 1\n" + rows(1) + "# slot 3 go\n", 6,
         "the name 'go' appears twice"},
        {"settings after a slot", head + "# slot 2\n# take 1\n" + rows(1) + "# cmn on\n", 6,
         "'# cmn on' comes after the first slot"},
        {"the seed's takes are 15 rows", "# tamrin templates 2\n# slot 0\n# take 3\n", 3,
         "a take of 3 rows; the seed method's hold 15"},
        {"a row before a take", head + "# slot 2\n" + row, 4,
         "numbers before the first \"# take N\" line"},
        {"no rows", head + "# slot 2\n# take 0\n", 4, "'0' is not a number of rows (1 to 816)"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        const READ r = read_back(c.text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.line, c.line);
        EXPECT_EQ(r.error, c.error);
    }
}

// The floor mark: blocks of given energies (each block one sample of that value, the rest 0).
std::vector<std::int8_t> blocks_of(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<std::int8_t> s;
    for (const auto& [count, energy] : runs) {
        for (int b = 0; b < count; ++b) {
            std::vector<std::int8_t> block(endpoint::block_size, 0);
            int left = energy;
            for (auto& x : block) {
                // The energy is spread over as many samples as it needs, none above 127: 150
                // becomes 127 and 23, and 600 becomes four of 127 and one of 92. An energy above
                // 127 x block_size would not fit, and the rest would be lost.
                const int v = std::min(left, 127);
                x = static_cast<std::int8_t>(v);
                left -= v;
            }
            s.insert(s.end(), block.begin(), block.end());
        }
    }
    return s;
}

TEST(FloorMark, FollowsTheQuietestRunAndSpeechCannotRaiseIt) {
    endpoint::Rule rule;
    rule.kind = endpoint::Mark::floor;
    // Until eight blocks are judged the mark is the least one.
    for (int b = 0; b < 8; ++b) {
        // The mark is read before the block is judged, so the last round still sees seven blocks
        // only.
        EXPECT_EQ(rule.mark(), endpoint::floor_least_mark);
        rule.judge(600);  // speech from the first block
    }
    // Eight blocks of 600: twice their mean.
    EXPECT_EQ(rule.mark(), 1200);
    // Assigning an empty rule drops the blocks judged so far and the kind too, so the kind is set
    // again.
    rule = {};
    rule.kind = endpoint::Mark::floor;
    for (int b = 0; b < 8; ++b) rule.judge(90);
    EXPECT_EQ(rule.mark(), 180);
    // The thirty loud blocks fill more than one run of eight, yet the mark stays at 2 x 90 = 180,
    // because the quietest run counts and not the latest.
    for (int b = 0; b < 30; ++b) rule.judge(3000);  // a word: the floor stays
    EXPECT_EQ(rule.mark(), 180);
    // Twice 20 would be 40, but the mark does not go below floor_least_mark.
    for (int b = 0; b < 8; ++b) rule.judge(20);  // a quieter room: it falls, to the least mark
    EXPECT_EQ(rule.mark(), endpoint::floor_least_mark);
    endpoint::Rule seed;
    EXPECT_EQ(seed.mark(), endpoint::loud_threshold);
}

TEST(FloorMark, CutsAQuietWordInNoiseThatTheFixedMarkMissesOrHoldsOpen) {
    // Noise of energy 150 a block, then a word of 700 a block, then the noise again.
    const std::vector<std::int8_t> noisy = blocks_of({{40, 150}, {30, 700}, {60, 150}});
    const endpoint::Cut floor =
        endpoint::cut(noisy.data(), noisy.size(), 40000, endpoint::Mark::floor);
    ASSERT_TRUE(floor.ended);
    EXPECT_EQ(floor.marks.size(), floor.energies.size());
    // Block 50 lies inside the word, and its mark is still twice the noise before it, 2 x 150.
    EXPECT_EQ(floor.marks[50], 300);
    EXPECT_EQ(floor.start, 40u * 80u);  // the word's first block
    // The cut holds 42 blocks, or 3360 samples: the 30 of the word and 12 of the noise after it.
    EXPECT_EQ(floor.length, (30u + 11u + 1u) * 80u);
    // The fixed mark: the noise never reaches it, the word does; a loud noise holds it open.
    const std::vector<std::int8_t> loud_noise = blocks_of({{40, 250}, {30, 700}, {460, 250}});
    const endpoint::Cut seed = endpoint::cut(loud_noise.data(), loud_noise.size());
    EXPECT_FALSE(seed.ended);
    EXPECT_EQ(seed.marks[0], endpoint::loud_threshold);
    const endpoint::Cut held =
        endpoint::cut(loud_noise.data(), loud_noise.size(), 40000, endpoint::Mark::floor);
    EXPECT_TRUE(held.ended);
    // A word too quiet for the fixed mark (150 a block over a room of 40).
    const std::vector<std::int8_t> quiet = blocks_of({{20, 40}, {30, 190}, {30, 40}});
    EXPECT_FALSE(endpoint::cut(quiet.data(), quiet.size()).ended);
    EXPECT_TRUE(endpoint::cut(quiet.data(), quiet.size(), 40000, endpoint::Mark::floor).ended);
    endpoint::Mark m{};
    EXPECT_TRUE(endpoint::parse_mark("floor", m) && m == endpoint::Mark::floor);
    EXPECT_FALSE(endpoint::parse_mark("Floor", m));
}

}  // namespace

namespace {

struct OPTIONS_CASE {
    std::vector<std::string> args;
    bool several;
    std::string refusal;  // empty: taken
};

// The table's rows are made for choice, so reading the options fills it in; the returned READING
// carries the refusal, empty when the options are taken.
platform::READING read_method_options(const OPTIONS_CASE& c, voicelib::METHOD_CHOICE& choice) {
    platform::OPTION_TABLE table;
    table.rows = voicelib::method_rows(choice, c.several);
    std::vector<std::string> words = {"prog"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The pointers are taken only after all the words are in place, since a growing vector would
    // move the strings. words lives until read_options has returned.
    for (auto& w : words) argv.push_back(w.data());
    return platform::read_options(table, static_cast<int>(argv.size()), argv.data());
}

TEST(MethodOptions, EveryProgramReadsTheSameRows) {
    // With several set, a second --method is taken if it names another method, but the same one
    // twice is refused in either case.
    const OPTIONS_CASE cases[] = {
        {{"--method", "dtw", "--cmn", "--reject", "12.5", "--endpoint", "floor"}, false, ""},
        {{"--method", "dtw", "--method", "seed"}, true, ""},
        {{"--method", "dtw", "--method", "seed"}, false, "--method is given twice"},
        {{"--method", "dtw", "--method", "dtw"}, true, "--method dtw is given twice"},
        {{"--method", "hmm"}, false, "--method takes seed, dtw, dtw-frames, not 'hmm'"},
        {{"--reject", "-1"}, false, "--reject takes a distance (a number, 0 or more), not '-1'"},
        {{"--reject", "nan"}, false, "--reject takes a distance (a number, 0 or more), not 'nan'"},
        {{"--reject", "5x"}, false, "--reject takes a distance (a number, 0 or more), not '5x'"},
        {{"--endpoint", "loud"}, false, "--endpoint takes seed or floor, not 'loud'"},
    };
    for (const OPTIONS_CASE& c : cases) {
        SCOPED_TRACE(c.args.back());
        // Each case starts from a new choice, so that an option taken in one does not count as
        // given in the next.
        voicelib::METHOD_CHOICE choice;
        EXPECT_EQ(read_method_options(c, choice).refusal, c.refusal);
    }
    voicelib::METHOD_CHOICE choice;
    ASSERT_EQ(read_method_options(cases[0], choice).refusal, "");
    // settings_over lays what was given on the command line over the settings passed in, and
    // reject_over does the same for the threshold.
    const voicelib::MethodSettings over = choice.settings_over({});
    EXPECT_EQ(over.method, Method::dtw);
    EXPECT_TRUE(over.cmn);
    EXPECT_EQ(choice.reject_over(voicelib::no_rejection), 12.5f);
    EXPECT_EQ(choice.mark(), endpoint::Mark::floor);
    // Nothing given: the templates file's own settings stand.
    const voicelib::METHOD_CHOICE none;
    EXPECT_FALSE(none.any());
    EXPECT_EQ(none.settings_over({Method::dtw_frames, true}),
              (voicelib::MethodSettings{Method::dtw_frames, true}));
    EXPECT_EQ(none.reject_over(3.0f), 3.0f);
}

}  // namespace
