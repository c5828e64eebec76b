#include "platform/audio/capture_chain.h"

#include <cmath>

#include "platform/card_rates.h"

namespace audio {

void CaptureChain::start(double device_rate, double card_rate) {
    resampler_.start(device_rate, card_rate, Resampler::Latency::low);
}

void CaptureChain::set_gain_db(double db) {
    gain_ = static_cast<float>(std::pow(10.0, db / 20.0));
}

void CaptureChain::process(const float* in, std::size_t n, std::vector<std::uint8_t>& out) {
    if (n == 0) return;
    if (gain_ != 1.0f) {
        scaled_.assign(in, in + n);
        for (float& x : scaled_) x *= gain_;
        in = scaled_.data();
    }
    converted_.clear();
    resampler_.process(in, n, converted_);
    for (float x : converted_) out.push_back(pc::card::card_byte(x));
}

}  // namespace audio
