// Cost of one take's decision under each method: its print, then the distance to ten
// templates (a take of 0.75 s against templates of 0.6 to 1.0 s, at 8000 Hz).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "voicelib/methods.h"

namespace {

std::vector<std::int8_t> utterance(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 6.0);
    std::vector<std::int8_t> s(n);
    for (std::size_t t = 0; t < n; ++t) {
        const double x = static_cast<double>(t);
        const double loud = 0.5 + 0.5 * std::sin(x / 3000.0);
        double v =
            loud * (50.0 * std::sin(0.19 * x) + 25.0 * std::sin(0.071 * x + seed)) + noise(gen);
        s[t] = static_cast<std::int8_t>(std::fmax(-128.0, std::fmin(127.0, std::round(v))));
    }
    return s;
}

// state.range(0): the method; range(1): cmn.
void BM_decide(benchmark::State& state) {
    const voicelib::MethodSettings settings{static_cast<voicelib::Method>(state.range(0)),
                                            state.range(1) != 0};
    voicelib::VOCABULARY v;
    v.settings = settings;
    for (int k = 0; k < template_slots; ++k)
        v.slot[k].takes.push_back(voicelib::print(
            utterance(4800 + 360 * static_cast<std::size_t>(k), 10u + static_cast<unsigned>(k)),
            settings));
    const auto take = utterance(6000, 99);
    for (auto _ : state) {
        const voicelib::Choice c = voicelib::decide(voicelib::print(take, settings), v);
        benchmark::DoNotOptimize(c.slot);
    }
    state.SetLabel(std::string(voicelib::method_name(settings.method)) +
                   (settings.cmn ? " cmn" : ""));
}
BENCHMARK(BM_decide)->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({1, 1});

}  // namespace
