// Speech features and template matching: see features.h.
//
// Arithmetic: a value is rounded to a 32-bit float whenever it is stored, and a running sum after
// every addition. Within one term the operands are widened to double and the products and
// quotients are formed in double (IEEE binary64, never an extended format); the term is added in
// double and the sum rounded back to float. Written as float(double(sum) + term) below.
//
// A fused multiply-add would round a product and a sum once instead of twice and so change
// results in the last bit; this file is therefore compiled without contraction.

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#elif defined(__clang__)
#pragma clang fp contract(off)
#endif

#include "voicelib/features.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int frame_size = 300;
constexpr int order = feature_order;

// Adds one double term to a float running sum and rounds the sum back to float.
inline float add_term(float sum, double term) {
    return static_cast<float>(static_cast<double>(sum) + term);
}

}  // namespace

void filtering(const std::int8_t* sound, std::uint16_t starting_point, float* sw) {
    const std::int8_t* x = sound + starting_point;
    double first = static_cast<float>(x[0]);
    sw[0] = static_cast<float>(static_cast<double>(window[0]) * first);
    for (int j = 1; j < frame_size; ++j) {
        const double last = static_cast<float>(x[j]);
        sw[j] = static_cast<float>(static_cast<double>(window[j]) * (last - 0.95 * first));
        first = last;
    }
}

// Each lag's sum adds its terms in increasing k. The eleven sums do not depend on each other, so
// they are advanced together, one k at a time, and their rounding chains overlap; every sum
// still sees exactly its own terms in its own order. A product of two floats is exact in double.
//
// k = 0 to 289 give a term to every lag; the last ten k (290 to 299), where lag i stops at
// k = 299 - i, are added afterwards, one lag at a time. (Padding the frame with zeros instead
// would not do: adding a zero term turns a sum of -0.0, from terms that underflow, into +0.0.)
void autocorrelation(const float* sw, float* r) {
    constexpr int full = frame_size - order;  // k below this give a term to every lag
    constexpr int lanes = order + 2;          // lags 0 to 10 and one unused lane
    alignas(16) double x[frame_size + 1];
    for (int k = 0; k < frame_size; ++k) {
        x[k] = sw[k];
    }
    x[frame_size] = 0.0;  // read only by the unused lane
    alignas(16) double sum[lanes];
#if defined(__SSE2__)
    // Two lags per register: s01 holds lags 0 and 1, s23 lags 2 and 3, and so on (the high lane
    // of s_10 is the unused one), as doubles that are always exact floats: each addition is
    // rounded to float and widened again. Six named registers, so that the sums stay in
    // registers and only their rounding chains bound the loop.
    __m128d s01 = _mm_setzero_pd();
    __m128d s23 = _mm_setzero_pd();
    __m128d s45 = _mm_setzero_pd();
    __m128d s67 = _mm_setzero_pd();
    __m128d s89 = _mm_setzero_pd();
    __m128d s_10 = _mm_setzero_pd();
    const auto step = [](__m128d acc, __m128d xk, const double* y) {
        const __m128d term = _mm_mul_pd(xk, _mm_loadu_pd(y));
        return _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(acc, term)));
    };
    for (int k = 0; k < full; ++k) {
        const __m128d xk = _mm_set1_pd(x[k]);
        s01 = step(s01, xk, &x[k]);
        s23 = step(s23, xk, &x[k + 2]);
        s45 = step(s45, xk, &x[k + 4]);
        s67 = step(s67, xk, &x[k + 6]);
        s89 = step(s89, xk, &x[k + 8]);
        s_10 = step(s_10, xk, &x[k + 10]);
    }
    _mm_store_pd(&sum[0], s01);
    _mm_store_pd(&sum[2], s23);
    _mm_store_pd(&sum[4], s45);
    _mm_store_pd(&sum[6], s67);
    _mm_store_pd(&sum[8], s89);
    _mm_store_pd(&sum[10], s_10);
#else
    for (double& acc : sum) {
        acc = 0.0;
    }
    for (int k = 0; k < full; ++k) {
        for (int i = 0; i <= order; ++i) {
            sum[i] = add_term(static_cast<float>(sum[i]), x[k] * x[k + i]);
        }
    }
#endif
    for (int i = 0; i <= order; ++i) {
        float acc = static_cast<float>(sum[i]);
        for (int k = full; k + i < frame_size; ++k) {
            acc = add_term(acc, x[k] * x[k + i]);
        }
        r[i] = acc;
    }
}

// Levinson-Durbin recursion; a zero prediction error is replaced by 0.001 (only an exact zero).
//   e0 = r0
//   k_i = (r_i - sum_{j=1}^{i-1} a[j][i-1] r_{i-j}) / e_{i-1}
//   a[i][i] = k_i;  a[j][i] = a[j][i-1] - k_i a[i-j][i-1]  (j = 1 to i-1)
//   e_i = (1 - k_i^2) e_{i-1}
void lpc(const float* r, float* lpc_coeff, float (*a)[11]) {
    float(*const m)[11] = a;
    float e[order + 1];
    float k[order + 1];
    e[0] = r[0];
    if (e[0] == 0.0f) {
        e[0] = 0.001f;
    }
    for (int i = 1; i <= order; ++i) {
        float b = 0.0f;
        for (int j = 1; j <= i - 1; ++j) {
            b = add_term(b, static_cast<double>(m[j][i - 1]) * static_cast<double>(r[i - j]));
        }
        if (e[i - 1] == 0.0f) {
            e[i - 1] = 0.001f;
        }
        k[i] = static_cast<float>((static_cast<double>(r[i]) - static_cast<double>(b)) /
                                  static_cast<double>(e[i - 1]));
        m[i][i] = k[i];
        for (int j = 1; j <= i - 1; ++j) {
            m[j][i] = static_cast<float>(static_cast<double>(m[j][i - 1]) -
                                         static_cast<double>(k[i]) *
                                             static_cast<double>(m[i - j][i - 1]));
        }
        e[i] = static_cast<float>((1.0 - static_cast<double>(k[i]) * static_cast<double>(k[i])) *
                                  static_cast<double>(e[i - 1]));
    }
    for (int i = 1; i <= order; ++i) {
        lpc_coeff[i] = m[i][order];
    }
}

// Cepstrum of the all-pole model 1 / (1 - sum a_j z^-j), without its gain term (c0).
void cepstrum(const float* lpc_coeff, float* ceps) {
    for (int n = 1; n <= order; ++n) {
        float c = 0.0f;
        for (int k = 1; k <= n - 1; ++k) {
            c = add_term(c, static_cast<double>(ceps[k - 1]) * k *
                                static_cast<double>(lpc_coeff[n - k]) / n);
        }
        ceps[n - 1] =
            static_cast<float>(static_cast<double>(lpc_coeff[n]) + static_cast<double>(c));
    }
}

void get_feature(const std::int8_t* s, std::uint16_t starting_point, float* frame_vector,
                 float (*a)[11]) {
    float sw[frame_size];
    float r[order + 1];
    float lpc_coeff[order + 1];
    filtering(s, starting_point, sw);
    autocorrelation(sw, r);
    lpc(r, lpc_coeff, a);
    cepstrum(lpc_coeff, frame_vector);
}

float distortion(const float (*f1)[feature_order], const float (*f2)[feature_order]) {
    float sum = 0.0f;
    for (int i = 0; i < frame_count; ++i) {
        for (int j = 0; j < order; ++j) {
            const double d = static_cast<double>(f1[i][j]) - static_cast<double>(f2[i][j]);
            sum = add_term(sum, d * d);
        }
    }
    return sum;
}

namespace voicelib {

// 15 frames at 0, shift, ..., 14 shift; the last ends at 14 shift + 299 <= length - 1, so up to
// 13 trailing samples are not analysed. Frames overlap while shift < 300 (length < 4500).
//
// A sound shorter than 314 samples (where length - 300 would be below 14, or below zero) is
// analysed as the same sound followed by silence up to 314 samples: a zero-padded copy with
// shift 1, frames starting at 0 to 14. Nothing past the span is read, and an empty span gives a
// matrix of zeros.
FeatureMatrix features(std::span<const std::int8_t> samples) {
    FeatureMatrix m;
    float work[11][11];
    const std::int8_t* s = samples.data();
    auto length = static_cast<std::uint16_t>(std::min<std::size_t>(samples.size(), 0xFFFF));

    std::int8_t padded[shortest_feature_print];
    if (length < shortest_feature_print) {
        std::memset(padded, 0, sizeof padded);
        if (length > 0) {
            std::memcpy(padded, s, length);
        }
        s = padded;
        length = shortest_feature_print;
    }

    const std::uint16_t shift =
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(length - 300) / 14);
    for (std::uint16_t frame_order = 0; frame_order < frame_count; ++frame_order) {
        get_feature(s, static_cast<std::uint16_t>(frame_order * shift), m.row[frame_order], work);
    }
    return m;
}

double Decision::margin() const {
    if (nearest < 0 || runner_up < 0) return NAN;
    return static_cast<double>(distance[runner_up]) - static_cast<double>(distance[nearest]);
}

// The slot is the first trained template whose distance is below the least so far, starting from
// the bound, so a tie goes to the lower number. The nearest and the runner-up take every trained
// template, ties to the lower number too.
Decision decide(std::span<const float, template_slots> distance,
                std::span<const bool, template_slots> trained) {
    Decision d;
    float least = distance_bound;
    for (int k = 0; k < template_slots; ++k) {
        if (!trained[k]) {
            d.distance[k] = NAN;
            continue;
        }
        d.distance[k] = distance[k];
        if (d.distance[k] < least) {
            d.slot = static_cast<std::int16_t>(k);
            least = d.distance[k];
        }
        if (d.nearest < 0 || d.distance[k] < d.distance[d.nearest]) {
            d.runner_up = d.nearest;
            d.nearest = k;
        } else if (d.runner_up < 0 || d.distance[k] < d.distance[d.runner_up]) {
            d.runner_up = k;
        }
    }
    return d;
}

Decision decide(const float (*matrix)[feature_order],
                const float (*templates)[frame_count][feature_order], const std::uint8_t* trained) {
    float distance[template_slots] = {};
    bool is_trained[template_slots] = {};
    for (int k = 0; k < template_slots; ++k) {
        is_trained[k] = trained[k] != 0;
        if (is_trained[k]) distance[k] = distortion(templates[k], matrix);
    }
    return decide(distance, is_trained);
}

Decision decide(const FeatureMatrix& matrix, const TEMPLATE_SET& set) {
    return decide(matrix.row, set.reference, set.in_use);
}

}  // namespace voicelib
