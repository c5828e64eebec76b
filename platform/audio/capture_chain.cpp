#include "platform/audio/capture_chain.h"

#include "platform/audio/sound_chain.h"

namespace audio {

void CaptureChain::start(double device_rate, double card_rate) {
    resampler_.start(device_rate, card_rate, Resampler::Latency::low);
}

void CaptureChain::process(const float* in, std::size_t n, std::vector<std::uint8_t>& out) {
    if (n == 0) return;
    converted_.clear();
    resampler_.process(in, n, converted_);
    // The gain at the card's rate, just before its quantiser, as the other microphones apply it.
    append_card_bytes(converted_, 0, gain_, out);
}

}  // namespace audio
