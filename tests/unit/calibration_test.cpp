/*
 * Checks the calibration of an acceptance threshold, where a trial is accepted when its distance
 * is at most the threshold. One small case is counted by hand. Then random trial lists go through
 * both calibrate and a direct count, and the curve, the equal-error point and threshold_for must
 * match that count exactly.
 */
#include "voicelib/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace {

using voicelib::calibrate;
using voicelib::RATES;

constexpr float inf = std::numeric_limits<float>::infinity();

// The rates at t by counting every trial.
RATES counted(const std::vector<float>& known, const std::vector<float>& unknown, float t) {
    // An infinite distance is rejected at every finite t yet still counts in the divisor, so a
    // known trial decided wrong keeps false_reject above 0. Neither list may be empty, or the
    // division is 0/0.
    long accepted = 0, rejected = 0;
    for (const float d : unknown) accepted += d <= t ? 1 : 0;  // a NaN is never at most t
    for (const float d : known) rejected += d <= t ? 0 : 1;
    return {t, static_cast<double>(accepted) / static_cast<double>(unknown.size()),
            static_cast<double>(rejected) / static_cast<double>(known.size())};
}

TEST(Calibration, HandCount) {
    // Known 1, 2, 4 and one decided wrong; unknown 3, 5.
    const std::vector<float> known = {2, 1, inf, 4}, unknown = {5, 3};
    const auto c = calibrate(known, unknown);
    ASSERT_EQ(c.curve.size(), 5u);
    // At threshold 3, one of the two unknown (3) is accepted and two of the four known (4 and inf)
    // are rejected: 0.5 and 0.5.
    const double fa[] = {0, 0, 0.5, 0.5, 1}, fr[] = {0.75, 0.5, 0.5, 0.25, 0.25};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(c.curve[i].threshold, static_cast<float>(i + 1));
        EXPECT_EQ(c.curve[i].false_accept, fa[i]) << i;
        EXPECT_EQ(c.curve[i].false_reject, fr[i]) << i;
    }
    EXPECT_EQ(c.equal.threshold, 3.0f);  // 0.5 and 0.5
    EXPECT_EQ(c.equal_error_rate(), 0.5);
    RATES at;
    ASSERT_TRUE(voicelib::threshold_for(c, 0.0, at));
    EXPECT_EQ(at.threshold, 2.0f);
    // The highest threshold within the limit is wanted: 4 still accepts one unknown of two, 5
    // accepts both.
    ASSERT_TRUE(voicelib::threshold_for(c, 0.6, at));
    EXPECT_EQ(at.threshold, 4.0f);
    // Nothing accepts fewer than every unknown trial when they all sit at 0.
    EXPECT_FALSE(voicelib::threshold_for(calibrate(known, std::vector<float>{0, 0}), 0.4, at));
}

TEST(Calibration, AgreesWithACountAtEveryThreshold) {
    std::mt19937 random(31);
    for (int round = 0; round < 50; ++round) {
        std::vector<float> known, unknown;
        // Whole numbers in overlapping ranges (known 0 to 30, unknown 10 to 40) give ties, and
        // leave t + 0.5 below the next threshold.
        std::uniform_int_distribution<int> count(1, 40), value(0, 30);
        for (int n = count(random); n-- > 0;) known.push_back(static_cast<float>(value(random)));
        for (int n = count(random); n-- > 0;)
            unknown.push_back(static_cast<float>(value(random) + 10));
        if (round % 3 == 0) known.push_back(inf);
        if (round % 4 == 0) unknown.push_back(NAN);
        const auto c = calibrate(known, unknown);

        std::set<float> values;
        // Only finite distances become thresholds; a NaN would also break the set's ordering.
        for (const auto* list : {&known, &unknown})
            for (const float d : *list)
                if (std::isfinite(d)) values.insert(d);
        ASSERT_EQ(c.curve.size(), values.size());
        // Rates differ by at most 1, so the first threshold always replaces this 2.
        double nearest = 2;
        float equal_at = NAN;
        std::size_t i = 0;
        for (const float t : values) {
            const RATES r = counted(known, unknown, t);
            EXPECT_EQ(c.curve[i].threshold, t);
            EXPECT_EQ(c.curve[i].false_accept, r.false_accept);
            EXPECT_EQ(c.curve[i].false_reject, r.false_reject);
            // Between two points the rates stay those of the lower one.
            EXPECT_EQ(counted(known, unknown, t + 0.5f).false_accept, r.false_accept);
            // Strictly less, so among equal gaps the lowest threshold stays.
            if (std::fabs(r.false_accept - r.false_reject) < nearest) {
                nearest = std::fabs(r.false_accept - r.false_reject);
                equal_at = t;
            }
            ++i;
        }
        EXPECT_EQ(c.equal.threshold, equal_at);
        for (const double rate : {0.0, 0.05, 0.2, 1.0}) {
            // No distance here is negative, so -1 means that no threshold meets the rate.
            float best = -1;
            for (const float t : values)
                if (counted(known, unknown, t).false_accept <= rate) best = t;
            RATES at;
            EXPECT_EQ(voicelib::threshold_for(c, rate, at), best >= 0);
            if (best >= 0) {
                EXPECT_EQ(at.threshold, best);
            }
        }
    }
}

}  // namespace
