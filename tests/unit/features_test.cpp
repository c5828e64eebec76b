// Frame analysis, utterance features and template matching.

#include "voicelib/features.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "voicelib/recognizer.h"
#include "voicelib/templates_file.h"

namespace {

using Matrix = float[frame_count][feature_order];

// A deterministic utterance: noise plus two tones, within -60..60 so that a sample can be moved
// by 40 without leaving the 8-bit range.
std::vector<std::int8_t> test_sound(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    std::vector<std::int8_t> s(n);
    for (std::size_t t = 0; t < n; ++t) {
        const double v = 30.0 * std::sin(0.21 * static_cast<double>(t)) +
                         15.0 * std::sin(0.047 * static_cast<double>(t)) + noise(gen);
        s[t] = static_cast<std::int8_t>(std::lround(v));
    }
    return s;
}

bool same_row(const float* x, const float* y) {
    return std::memcmp(x, y, 10 * sizeof(float)) == 0;
}

bool same_matrix(const Matrix& x, const Matrix& y) {
    return std::memcmp(x, y, sizeof(Matrix)) == 0;
}

// Runs get_feature with a work matrix of its own, as voicelib::features does.
void frame_feature_of(const std::int8_t* s, std::uint16_t start, float* out) {
    float work[11][11];
    get_feature(s, start, out, work);
}

}  // namespace

TEST(Window, TableRowsAndRule) {
    struct Row {
        int n;
        float value;
    };
    const Row rows[] = {{0, 0.080000f},   {1, 0.080101f},   {2, 0.080406f},   {75, 0.542049f},
                        {109, 0.842821f}, {149, 0.999966f}, {150, 0.999982f}, {151, 0.999794f},
                        {276, 0.133321f}, {298, 0.080135f}, {299, 0.080002f}};
    for (const Row& row : rows) {
        EXPECT_EQ(window[row.n], row.value) << "entry " << row.n;
    }

    // Every other entry is the six-decimal rounding of 0.54 - 0.46 cos(2 P n / 299), P = 3.14f;
    // 109 and 276 are one unit off it in the last decimal.
    const double p = 3.14f;
    for (int n = 0; n < 300; ++n) {
        const double exact = 0.54 - 0.46 * std::cos(2 * p * n / 299);
        const double rounded = std::round(exact * 1e6) / 1e6;
        const double off = (n == 109) ? -1e-6 : (n == 276) ? 1e-6 : 0.0;
        EXPECT_EQ(window[n], static_cast<float>(rounded + off)) << "entry " << n;
    }
}

TEST(FrameAnalysis, SilentFrameGivesZeros) {
    const std::int8_t silence[300] = {};
    float out[10];
    std::memset(out, 0xFF, sizeof out);  // NaN patterns, so that every entry must be written
    frame_feature_of(silence, 0, out);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(out[i], 0.0f) << "c" << i + 1;
    }
}

// The expected values are those of tests/fixtures/make_cepstrum_reference.py, which works the
// frame from the formulas of features.h apart from this library, rounded to the decimals written
// here; each must agree within half a unit of its last decimal (the float and the double
// computations there differ by less than 1e-7, well inside that).
TEST(FrameAnalysis, ImpulseAtCentre) {
    std::int8_t s[300] = {};
    s[150] = 100;

    float sw[300];
    filtering(s, 0, sw);
    EXPECT_NEAR(sw[150], 99.9982, 0.00005);
    EXPECT_NEAR(sw[151], -94.9804, 0.00005);
    for (int j = 0; j < 300; ++j) {
        if (j != 150 && j != 151) {
            EXPECT_EQ(sw[j], 0.0f) << j;
        }
    }

    float r[11];
    autocorrelation(sw, r);
    EXPECT_NEAR(r[0], 19020.92, 0.005);
    EXPECT_NEAR(r[1], -9497.87, 0.005);
    for (int i = 2; i <= 10; ++i) {
        EXPECT_EQ(r[i], 0.0f) << "lag " << i;
    }

    float work[11][11];
    float coeff[11];
    lpc(r, coeff, work);
    EXPECT_NEAR(work[1][1], -0.49934, 0.000005);  // k1
    EXPECT_NEAR(work[2][2], -0.33216, 0.000005);  // k2

    const double expected[10] = {-0.9009,  -0.3983,  -0.2288,  -0.1422, -0.08859,
                                 -0.05120, -0.02288, -0.00004, 0.01936, 0.03654};
    const double tolerance[10] = {0.00005,  0.00005,  0.00005,  0.00005,  0.000005,
                                  0.000005, 0.000005, 0.000005, 0.000005, 0.000005};
    float out[10];
    cepstrum(coeff, out);
    float whole[10];
    frame_feature_of(s, 0, whole);
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(out[i], expected[i], tolerance[i]) << "c" << i + 1;
        EXPECT_EQ(out[i], whole[i]) << "get_feature c" << i + 1;
    }
}

TEST(FrameAnalysis, FirstSampleIsNotPreEmphasised) {
    // The byte before the frame must not be read: a sample there would change sw[0].
    std::int8_t s[301] = {};
    s[0] = 77;
    s[1] = 100;
    float sw[300];
    filtering(s, 1, sw);
    EXPECT_EQ(sw[0], 8.0f);
    EXPECT_NEAR(sw[1], -7.60959, 0.000005);
}

TEST(FrameAnalysis, BytesReadAsSigned) {
    std::uint8_t bytes[300] = {};
    bytes[0] = 0x80;
    bytes[1] = 0xFF;
    float sw[300];
    filtering(reinterpret_cast<const std::int8_t*>(bytes), 0, sw);
    EXPECT_EQ(sw[0], static_cast<float>(0.08f * -128.0));
    EXPECT_EQ(sw[1], static_cast<float>(static_cast<double>(0.080101f) * (-1.0 - 0.95 * -128.0)));
    EXPECT_EQ(sw[2], static_cast<float>(static_cast<double>(0.080406f) * (0.0 - 0.95 * -1.0)));
}

// The straightforward autocorrelation: one lag after the other, each sum in increasing k.
TEST(FrameAnalysis, AutocorrelationBitIdenticalToPlainSums) {
    std::mt19937 gen(1234);
    std::uniform_real_distribution<float> uniform(-250.0f, 250.0f);
    std::uniform_int_distribution<int> exponent(-30, 10);
    std::uniform_int_distribution<int> tiny(-92, -80);
    for (int trial = 0; trial < 2000; ++trial) {
        float sw[300];
        if (trial % 3 == 0) {
            // A real windowed frame.
            const auto s = test_sound(300, static_cast<unsigned>(trial));
            filtering(s.data(), 0, sw);
        } else if (trial % 3 == 1) {
            // Values of widely varying magnitude and sign, where any change of order or rounding
            // would show.
            for (float& v : sw) {
                v = std::ldexp(uniform(gen), exponent(gen));
            }
        } else {
            // Values so small that the products underflow a float and sums round to -0.0.
            for (float& v : sw) {
                v = std::ldexp(uniform(gen), tiny(gen));
            }
        }
        float plain[11];
        for (int i = 0; i <= 10; ++i) {
            float sum = 0.0f;
            for (int k = 0; k <= 299 - i; ++k) {
                sum =
                    static_cast<float>(static_cast<double>(sum) +
                                       static_cast<double>(sw[k]) * static_cast<double>(sw[k + i]));
            }
            plain[i] = sum;
        }
        float r[11];
        autocorrelation(sw, r);
        ASSERT_EQ(std::memcmp(plain, r, sizeof r), 0) << "trial " << trial;
    }
}

// Which samples each frame reads: changing the first and the last sample of frame f changes row
// f; changing the sample just before or just after it does not; samples after the last frame
// change nothing.
TEST(UtteranceFeatures, FramePositions) {
    struct Case {
        std::uint16_t length;
        std::uint16_t shift;
    };
    const Case cases[] = {{314, 1}, {800, 35}, {4500, 300}, {40000, 2835}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const auto base = test_sound(c.length, c.length);
        Matrix original;
        signal_feature(base.data(), c.length, original);

        auto changed_rows = [&](std::size_t at) {
            auto s = base;
            s[at] = static_cast<std::int8_t>(s[at] + 40);
            Matrix m;
            signal_feature(s.data(), c.length, m);
            std::vector<bool> rows(15);
            for (int f = 0; f < 15; ++f) {
                rows[f] = !same_row(m[f], original[f]);
            }
            return rows;
        };

        for (int f = 0; f < 15; ++f) {
            SCOPED_TRACE(f);
            const std::size_t start = static_cast<std::size_t>(f) * c.shift;
            EXPECT_TRUE(changed_rows(start)[f]);
            EXPECT_TRUE(changed_rows(start + 299)[f]);
            if (start > 0) {
                EXPECT_FALSE(changed_rows(start - 1)[f]);
            }
            if (start + 300 < c.length) {
                EXPECT_FALSE(changed_rows(start + 300)[f]);
            }
        }
        const std::size_t end = 14u * c.shift + 300;
        for (std::size_t at = end; at < c.length; ++at) {
            const auto rows = changed_rows(at);
            for (int f = 0; f < 15; ++f) {
                EXPECT_FALSE(rows[f]) << "sample " << at << " row " << f;
            }
        }
    }
}

// A sound shorter than 314 samples is analysed as if silence followed it up to 314 samples, and
// nothing past its end is read (the sound ends exactly where its allocation ends).
TEST(UtteranceFeatures, ShortSoundsStayInsideTheSound) {
    const auto source = test_sound(313, 7);
    for (std::uint16_t length : {0, 1, 299, 313}) {
        SCOPED_TRACE(length);
        auto block = std::make_unique<std::int8_t[]>(313);
        std::int8_t* s = block.get() + (313 - length);
        std::memcpy(s, source.data(), length);

        Matrix got;
        std::memset(got, 0xFF, sizeof got);
        signal_feature(s, length, got);

        std::int8_t padded[314] = {};
        std::memcpy(padded, source.data(), length);
        Matrix expected;
        signal_feature(padded, 314, expected);
        EXPECT_TRUE(same_matrix(got, expected));
        if (length == 0) {
            for (auto& row : got) {
                for (float v : row) {
                    EXPECT_EQ(v, 0.0f);
                }
            }
        }
    }
}

TEST(Matching, Distortion) {
    const auto s = test_sound(800, 3);
    Matrix m;
    signal_feature(s.data(), 800, m);
    EXPECT_EQ(distortion(m, m), 0.0f);

    Matrix p;
    for (int i = 0; i < 15; ++i) {
        for (int j = 0; j < 10; ++j) {
            p[i][j] = m[i][j] + 0.1f;
        }
    }
    EXPECT_NEAR(distortion(m, p), 1.5, 1e-4);
    EXPECT_EQ(distortion(m, p), distortion(p, m));
}

namespace {

class Templates : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(store, 0, sizeof store);
        std::memset(feature, 0, sizeof feature);
        reference = store;
        ini();
    }
    void TearDown() override {
        reference = nullptr;
        ini();
    }
    // Template k trained with its first `cells` entries equal to `value` and the rest 0: its
    // distance to an all-zero test matrix is cells x value^2.
    void train(int k, float value, int cells) {
        std::memset(store[k], 0, sizeof store[k]);
        for (int c = 0; c < cells; ++c) {
            store[k][c / 10][c % 10] = value;
        }
        in_use[k] = 1;
    }
    float store[template_slots][frame_count][feature_order];
};

}  // namespace

TEST_F(Templates, NoTemplateTrainedGivesTenWithoutReadingTheStore) {
    reference = nullptr;  // a distance computed anyway would crash
    EXPECT_EQ(recognize(), no_template);
}

TEST_F(Templates, Decision) {
    struct Trained {
        int k;
        float value;
        int cells;
    };
    struct Case {
        const char* what;
        std::vector<Trained> trained;
        std::int16_t expected;
    };
    const std::vector<Case> cases = {
        {"single exact match", {{6, 0.0f, 0}}, 6},
        {"nearest wins", {{1, 2.0f, 3}, {7, 1.0f, 3}, {8, 3.0f, 1}}, 7},
        {"identical 2 and 5 nearest: lowest number", {{5, 1.0f, 1}, {2, 1.0f, 1}, {7, 2.0f, 1}}, 2},
        {"two exact matches: lowest number", {{6, 0.0f, 0}, {4, 0.0f, 0}, {1, 1.0f, 1}}, 4},
        {"exact match beats a lower number further away", {{1, 1.0f, 1}, {3, 0.0f, 0}}, 3},
        {"exactly 100000.0 is never chosen", {{3, 100.0f, 10}}, no_template},
        {"above 100000.0 is never chosen", {{0, 200.0f, 10}, {9, 1000.0f, 1}}, no_template},
        {"just below 100000.0 is chosen", {{3, 100.0f, 10}, {8, 99.9f, 10}}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (const Trained& t : c.trained) {
            train(t.k, t.value, t.cells);
        }
        EXPECT_EQ(recognize(), c.expected);
    }
}

TEST_F(Templates, UntrainedTemplatesAreSkipped) {
    train(9, 2.0f, 1);
    train(0, 0.0f, 0);
    in_use[0] = 0;  // data in the slot, but not trained
    EXPECT_EQ(recognize(), 9);
}

TEST_F(Templates, TrainingAndRetraining) {
    const auto a = test_sound(1200, 11);
    const auto b = test_sound(2500, 12);
    const auto c = test_sound(900, 13);
    Matrix fa, fb, fc;
    signal_feature(a.data(), 1200, fa);
    signal_feature(b.data(), 2500, fb);
    signal_feature(c.data(), 900, fc);

    calfeature(1200, 3, a.data());
    calfeature(2500, 5, b.data());
    EXPECT_TRUE(same_matrix(store[3], fa));
    EXPECT_EQ(calfeature1(1200, 0, a.data()), 3);

    calfeature(900, 3, c.data());  // retrain 3: only its matrix changes
    EXPECT_TRUE(same_matrix(store[3], fc));
    EXPECT_TRUE(same_matrix(store[5], fb));
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(in_use[k], (k == 3 || k == 5) ? 1 : 0) << k;
    }

    EXPECT_EQ(calfeature1(900, 7, c.data()), 3);
    EXPECT_EQ(calfeature1(2500, 7, b.data()), 5);
    EXPECT_TRUE(same_matrix(feature, fb));

    ini();
    EXPECT_EQ(calfeature1(2500, 7, b.data()), no_template);
}

// A templates file's set becomes the templates, and only its slots: a slot trained before and
// not in the set is untrained after; the set taken back holds exactly the trained slots.
TEST_F(Templates, ASetOfTemplatesInAndOut) {
    train(4, 3.0f, 20);
    TEMPLATE_SET set;
    for (const int k : {2, 7}) {
        set.in_use[k] = 1;
        for (int f = 0; f < frame_count; ++f)
            for (int c = 0; c < feature_order; ++c) set.reference[k][f][c] = k + f * 0.5f - c;
    }
    use_templates(set);
    for (int k = 0; k < template_slots; ++k) EXPECT_EQ(in_use[k], set.in_use[k]) << k;
    EXPECT_TRUE(same_matrix(store[2], set.reference[2]));
    EXPECT_TRUE(same_matrix(store[7], set.reference[7]));
    EXPECT_EQ(recognize(), 2) << "an all-zero matrix is nearest to slot 2";

    const TEMPLATE_SET back = templates_in_use();
    EXPECT_EQ(std::memcmp(&back, &set, sizeof set), 0) << "slot 4's old matrix is not in it";
}
