// From a microphone's samples to the card's bytes, for every real capture device: an input
// gain, the change of rate from the device's to the card's (none when the device already runs
// at the card's rate, as a sound server that resamples for us does), and the card byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/resampler.h"

namespace audio {

class CaptureChain {
  public:
    // A new stream from device_rate to card_rate; what the filter held is dropped.
    void start(double device_rate, double card_rate);
    // The gain applied before the card's quantiser, as a factor (1: none; --mic-gain).
    void set_gain(double factor) { gain_ = static_cast<float>(factor); }
    // Converts n device samples (floats, full scale 1) and appends the card bytes to out.
    void process(const float* in, std::size_t n, std::vector<std::uint8_t>& out);

    double device_rate() const { return resampler_.in_rate(); }
    double card_rate() const { return resampler_.out_rate(); }

  private:
    Resampler resampler_;
    float gain_ = 1.0f;
    std::vector<float> converted_;
};

}  // namespace audio
