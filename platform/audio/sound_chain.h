// The steps every sound takes on its way to the card, whichever way it comes (a sound file at a
// prompt, the file microphone, a live microphone): its channels mixed to one, its rate changed
// (audio::Resampler), the input gain, and the card's byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/card_rates.h"

namespace audio {

// frames of interleaved values of `channels` channels as one: the mean of each frame, as
// `sox -c 1` mixes them; out holds frames values after it.
inline void mix_to_mono(const float* values, std::size_t frames, std::size_t channels,
                        std::vector<float>& out) {
    out.resize(frames);
    if (channels == 1) {  // the mean of one value is the value
        std::copy_n(values, frames, out.begin());
        return;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += values[f * channels + c];
        out[f] = static_cast<float>(sum / static_cast<double>(channels));
    }
}

// in[from..] with the gain applied just before the card's quantiser, appended to out as card
// bytes (what passes full scale saturates there).
inline void append_card_bytes(const float* in, std::size_t n, float gain,
                              std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + n);
    std::uint8_t* bytes = out.data() + start;
    for (std::size_t i = 0; i < n; ++i) bytes[i] = pc::card::card_byte(in[i] * gain);
}
inline void append_card_bytes(const std::vector<float>& in, std::size_t from, float gain,
                              std::vector<std::uint8_t>& out) {
    if (from < in.size()) append_card_bytes(in.data() + from, in.size() - from, gain, out);
}

}  // namespace audio
