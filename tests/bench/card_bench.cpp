// Cost of a whole recording and a whole playback of 40000 samples on the file devices, where
// the virtual clock lets them run at machine speed (5 s of sound at 8000 Hz each).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/clock/clock.h"
#include "platform/conio/conio.h"
#include "platform/wiring.h"
#include "voicelib/program_sound.h"
#include "voicelib/sample_rate.h"
#include "voicelib/sbaudio.h"

namespace {

// Loud sound without end.
class LoudMicrophone final : public audio::Microphone {
  public:
    std::uint8_t capture(double) override {
        ++captured;
        return captured % 2 ? 188 : 68;
    }
    std::uint64_t captured = 0;
};

void BM_record_40000(benchmark::State& state) {
    platform::wire_board();
    sample_rate = 8000;
    auto mic = std::make_unique<LoudMicrophone>();
    LoudMicrophone* heard = mic.get();
    audio::set_microphone(std::move(mic));
    std::vector<std::int8_t> buffer(40000);
    for (auto _ : state) {
        heard->captured = 0;
        // The key passes once the buffer is full.
        conio::set_key_gate([heard] { return heard->captured > 40100; });
        conio::push_key('k');
        benchmark::DoNotOptimize(adc2(buffer.data(), 40000));
        conio::set_key_gate(nullptr);
        conio::push_key(0xFE);  // an ordinary read, as the menu's, between two recordings
        while (getch() != 0xFE) {
        }
    }
    audio::set_microphone(nullptr);
}
BENCHMARK(BM_record_40000)->Unit(benchmark::kMillisecond);

void BM_play_40000(benchmark::State& state) {
    platform::wire_board();
    sample_rate = 8000;
    std::vector<std::int8_t> sound(40000, 20);
    for (auto _ : state) benchmark::DoNotOptimize(dac(sound.data(), 40000));
}
BENCHMARK(BM_play_40000)->Unit(benchmark::kMillisecond);

}  // namespace
