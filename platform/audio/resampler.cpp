#include "platform/audio/resampler.h"

#include <soxr.h>

#include <cmath>
#include <string>

#include "platform/host/host_library.h"

namespace audio {

Resampler::~Resampler() {
    release();
}

void Resampler::release() {
    if (soxr_ != nullptr) soxr_delete(soxr_);
    soxr_ = nullptr;
}

bool Resampler::start(double in_rate, double out_rate, Latency latency) {
    release();
    in_rate_ = in_rate;
    out_rate_ = out_rate;
    if (in_rate == out_rate) return true;
    std::string reason;
    if (!platform::soxr_library().load(reason)) return false;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    if (latency == Latency::low) {
        // A recording's end waits for what the filter holds. 15 bits of stopband (90 dB, far
        // below an 8-bit card's own noise), a passband to 80 % of the lower rate's band (3200
        // Hz at 8000 Hz: at 70 % the digits' fricatives suffered) and small transform blocks:
        // the filter then holds at most about 17 ms at 48000 to 8000 Hz, where the library's
        // defaults hold up to 75 ms in bursts.
        quality.precision = 15;
        quality.passband_end = 0.8;
        quality.stopband_begin = 1.0;
        runtime.log2_min_dft_size = 6;
        runtime.log2_large_dft_size = 8;
    }
    soxr_ = soxr_create(in_rate, out_rate, 1, &error, &io, &quality, &runtime);
    if (error != nullptr) soxr_ = nullptr;
    return soxr_ != nullptr;
}

void Resampler::process(const float* in, std::size_t n, std::vector<float>& out) {
    if (n == 0) return;
    if (soxr_ == nullptr) {
        if (in_rate_ == out_rate_) out.insert(out.end(), in, in + n);
        return;
    }
    const std::size_t room = static_cast<std::size_t>(std::ceil(n * out_rate_ / in_rate_)) + 64;
    const std::size_t before = out.size();
    out.resize(before + room);
    std::size_t done = 0;
    soxr_process(soxr_, in, n, nullptr, out.data() + before, room, &done);
    out.resize(before + done);
}

void Resampler::finish(std::vector<float>& out) {
    if (soxr_ == nullptr) return;
    for (int round = 0; round < 16; ++round) {
        const std::size_t before = out.size();
        out.resize(before + 1024);
        std::size_t done = 0;
        soxr_process(soxr_, nullptr, 0, nullptr, out.data() + before, 1024, &done);
        out.resize(before + done);
        if (done == 0) break;
    }
}

}  // namespace audio
