// Cost of analysing one utterance and of one recognition against ten templates.

#include "voicelib/features.h"
#include "voicelib/recognizer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// A deterministic utterance: noise plus tones with a slowly varying loudness.
std::vector<std::int8_t> utterance(std::size_t n, unsigned seed) {
    // The same seed and length give the same samples; the seed also shifts the second tone's
    // phase.
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 6.0);
    std::vector<std::int8_t> s(n);
    for (std::size_t t = 0; t < n; ++t) {
        const double x = static_cast<double>(t);
        // Swings between 0 and 1 once per about 18850 samples (2π · 3000), so 8000 samples cover
        // under half a cycle.
        const double loud = 0.5 + 0.5 * std::sin(x / 3000.0);
        double v =
            loud * (50.0 * std::sin(0.19 * x) + 25.0 * std::sin(0.071 * x + seed)) + noise(gen);
        // Noise has no bound, and converting a double outside -128 to 127 to int8_t is undefined,
        // hence the clamp first.
        v = std::fmax(-128.0, std::fmin(127.0, std::round(v)));
        s[t] = static_cast<std::int8_t>(v);
    }
    return s;
}

void BM_signal_feature(benchmark::State& state) {
    const auto s = utterance(40000, 1);
    float m[frame_count][feature_order];
    for (auto _ : state) {
        signal_feature(s.data(), 40000, m);
        benchmark::DoNotOptimize(m);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_signal_feature);

void BM_recognize(benchmark::State& state) {
    static float store[template_slots][frame_count][feature_order];
    reference = store;
    ini();
    for (std::int16_t k = 0; k < template_slots; ++k) {
        const auto s = utterance(8000, 10u + static_cast<unsigned>(k));
        calfeature(8000, k, s.data());
    }
    // Seed 14 is also that of k = 4 above (10 + 4), so this take repeats that template's samples
    // exactly.
    const auto test = utterance(8000, 14);
    // Analysed once, before the loop, so only recognize() is timed.
    signal_feature(test.data(), 8000, feature);
    for (auto _ : state) {
        benchmark::DoNotOptimize(recognize());
        benchmark::ClobberMemory();
    }
    // The global would otherwise still point at store after the benchmark returns.
    reference = nullptr;
    ini();
}
BENCHMARK(BM_recognize);

}  // namespace
