// tameval's comparison of methods: McNemar's exact test and the medoid of a label's takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tameval/scoring.h"

namespace {

using tameval::mcnemar_p;

TEST(McNemar, HandWorked) {
    EXPECT_EQ(mcnemar_p(0, 0), 1.0);               // no discordant take: nothing to tell
    EXPECT_DOUBLE_EQ(mcnemar_p(1, 5), 14.0 / 64);  // 2 (1 + 6) / 2^6
    EXPECT_DOUBLE_EQ(mcnemar_p(5, 1), 14.0 / 64);
    EXPECT_DOUBLE_EQ(mcnemar_p(0, 10), 2.0 / 1024);
    EXPECT_EQ(mcnemar_p(3, 3), 1.0);  // the doubled tail passes 1
    // Past a thousand discordant takes (exact sums from Python's integers).
    EXPECT_NEAR(mcnemar_p(451, 550), 0.0019371180914118246, 1e-12);
    EXPECT_NEAR(mcnemar_p(531, 470), 0.05785052237168669, 1e-11);
}

TEST(McNemar, AgreesWithPascalsTriangle) {
    std::vector<double> row = {1};  // C(n, i) for the n reached
    for (int n = 1; n <= 80; ++n) {
        std::vector<double> next(n + 1, 1);
        for (int i = 1; i < n; ++i) next[i] = row[i - 1] + row[i];
        row = next;
        for (int b = 0; b <= n; ++b) {
            double tail = 0;
            for (int i = 0; i <= std::min(b, n - b); ++i) tail += row[i];
            const double p = std::min(1.0, 2 * tail / std::ldexp(1.0, n));
            EXPECT_NEAR(mcnemar_p(b, n - b), p, 1e-12 * std::max(p, 1e-300)) << b << " of " << n;
        }
    }
}

voicelib::Print first_coefficient(float c) {
    voicelib::Print p;
    p.values.assign(feature_order, 0.0f);
    p.values[0] = c;
    return p;
}

TEST(Medoid, TheTakeNearestTheOthers) {
    using voicelib::Method;
    // Squared distances 1, 100, 81: the sums 101, 82, 181.
    const std::vector<voicelib::Print> three = {first_coefficient(0), first_coefficient(1),
                                                first_coefficient(10)};
    EXPECT_EQ(tameval::medoid_of(three, Method::dtw), 1u);
    // Of equal sums the first.
    EXPECT_EQ(tameval::medoid_of({first_coefficient(2), first_coefficient(5)}, Method::dtw), 0u);
    EXPECT_EQ(tameval::medoid_of({first_coefficient(7)}, Method::dtw_frames), 0u);
}

}  // namespace
