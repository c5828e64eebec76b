// A stream resampler (libsoxr, linear phase) for the sound devices: samples go in
// at one rate as they come and come out at another, with bounded memory whatever the length of
// the stream. Equal rates pass samples through unchanged.
#pragma once

#include <cstddef>
#include <vector>

struct soxr;

namespace audio {

class Resampler {
  public:
    Resampler() = default;
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    ~Resampler();

    // How long the filter may hold sound: a playback can wait for the best filter; a
    // recording's end cannot.
    enum class Latency { best_quality, low };

    // Starts a new stream from in_rate to out_rate; false when libsoxr refuses the rates.
    bool start(double in_rate, double out_rate, Latency latency = Latency::best_quality);

    // Converts n samples and appends what comes out to out.
    void process(const float* in, std::size_t n, std::vector<float>& out);

    // The end of the stream: what the filter still holds is appended to out.
    void finish(std::vector<float>& out);

    double in_rate() const { return in_rate_; }
    double out_rate() const { return out_rate_; }

  private:
    void release();
    soxr* soxr_ = nullptr;
    double in_rate_ = 0;
    double out_rate_ = 0;
};

}  // namespace audio
