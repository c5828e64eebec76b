// The leave-one-out scores of an enrolment: against decide() run on the vocabulary with the take
// left out, and the threshold's rates against a count over every threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "voicelib/enrolment.h"
#include "voicelib/methods.h"

namespace {

using voicelib::Print;
using voicelib::VOCABULARY;

// A 15-frame print whose every coefficient is value: two such prints lie 150 (a - b)^2 apart.
Print flat(float value) {
    Print p;
    p.values.assign(frame_count * feature_order, value);
    return p;
}

// Two words far apart, their takes close: every take right, the threshold between the takes'
// own distances and the other word's, no error; the margin is worked out by hand.
TEST(LeaveOneOut, TwoWordsApart) {
    VOCABULARY v;
    v.slot[2] = {"go", {flat(0.0f), flat(0.1f), flat(0.3f)}};
    v.slot[5] = {"no", {flat(1.0f), flat(1.2f)}};
    const auto s = voicelib::leave_one_out(v);
    ASSERT_EQ(s.takes.size(), 5u);
    EXPECT_EQ(s.scored, 5);
    EXPECT_EQ(s.right, 5);
    ASSERT_EQ(s.pairs.size(), 1u);
    EXPECT_EQ(s.pairs[0].a, 2);
    EXPECT_EQ(s.pairs[0].b, 5);
    // The least: take 0.3 of go, own 150 x 0.2^2 = 6, 'no' at 150 x 0.7^2 = 73.5; and take 1.0
    // of no, own 150 x 0.2^2 = 6, 'go' at 73.5: 67.5.
    EXPECT_NEAR(s.pairs[0].margin, 67.5, 1e-3);
    // own distances: 1.5, 1.5, 6, 6, 6; others: 150, 121.5, 73.5, 73.5, 121.5: halfway between
    // the greatest own distance and the least other one.
    EXPECT_NEAR(s.threshold, 39.75f, 1e-3f);
    EXPECT_EQ(s.false_accept_percent, 0);
    EXPECT_EQ(s.false_reject_percent, 0);
}

// One take a word: nothing to score or set a threshold from; the pair still has no margin.
TEST(LeaveOneOut, OneTakeAWordSetsNoThreshold) {
    VOCABULARY v;
    v.slot[0] = {"yes", {flat(0.0f)}};
    v.slot[1] = {"no", {flat(1.0f)}};
    const auto s = voicelib::leave_one_out(v);
    EXPECT_EQ(s.scored, 0);
    EXPECT_EQ(s.threshold, voicelib::no_rejection);
    ASSERT_EQ(s.pairs.size(), 1u);
    EXPECT_TRUE(std::isinf(s.pairs[0].margin));
}

// Random takes of four words that overlap, under each method: a take is right exactly when
// decide() over the vocabulary without it chooses its word; the rates are those counted at the
// threshold, and no threshold between or around the distances brings them nearer to equal.
TEST(LeaveOneOut, AgreesWithDecideAndWithACountOverEveryThreshold) {
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.6f);
    for (const auto method : {voicelib::Method::seed, voicelib::Method::dtw}) {
        VOCABULARY v;
        v.settings.method = method;
        const int slots[] = {1, 3, 4, 8};
        for (int w = 0; w < 4; ++w) {
            for (int k = 0; k < 3 + w % 2; ++k) {
                Print p = flat(0.5f * static_cast<float>(w));
                for (float& x : p.values) x += noise(random);
                v.slot[slots[w]].takes.push_back(p);
            }
        }
        const auto s = voicelib::leave_one_out(v);
        int right = 0;
        std::vector<float> genuine, impostor;
        for (const auto& t : s.takes) {
            VOCABULARY without = v;
            auto& takes = without.slot[t.slot].takes;
            takes.erase(takes.begin() + t.take);
            const auto choice = voicelib::decide(v.slot[t.slot].takes[t.take], without);
            EXPECT_EQ(t.right(), choice.slot == t.slot) << t.slot << "/" << t.take;
            EXPECT_FLOAT_EQ(t.own, choice.distance[t.slot]);
            right += choice.slot == t.slot ? 1 : 0;
            genuine.push_back(t.right() ? t.own : voicelib::no_rejection);
            impostor.push_back(t.other);
        }
        EXPECT_EQ(s.right, right);
        EXPECT_EQ(s.scored, static_cast<int>(s.takes.size()));
        ASSERT_EQ(s.pairs.size(), 6u);
        for (std::size_t i = 1; i < s.pairs.size(); ++i)
            EXPECT_LE(s.pairs[i - 1].margin, s.pairs[i].margin);

        const auto count = [&](double threshold, double& fa, double& fr) {
            int a = 0, r = 0;
            for (float d : impostor) a += d <= threshold ? 1 : 0;
            for (float d : genuine) r += d > threshold ? 1 : 0;
            fa = 100.0 * a / static_cast<double>(impostor.size());
            fr = 100.0 * r / static_cast<double>(genuine.size());
        };
        double fa = 0, fr = 0;
        count(s.threshold, fa, fr);
        EXPECT_DOUBLE_EQ(fa, s.false_accept_percent);
        EXPECT_DOUBLE_EQ(fr, s.false_reject_percent);
        std::vector<float> all = genuine;
        all.insert(all.end(), impostor.begin(), impostor.end());
        all.push_back(0.0f);
        all.push_back(1e9f);
        for (float d : all) {
            for (double at : {double{d}, std::nextafter(double{d}, 1e10)}) {
                double a = 0, r = 0;
                count(at, a, r);
                EXPECT_GE(std::fabs(a - r), std::fabs(fa - fr)) << "at " << at;
            }
        }
    }
}

}  // namespace
