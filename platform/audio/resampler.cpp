#include "platform/audio/resampler.h"

#include <soxr.h>

#include <cmath>

namespace audio {

Resampler::~Resampler() {
    release();
}

void Resampler::release() {
    if (soxr_ != nullptr) soxr_delete(soxr_);
    soxr_ = nullptr;
}

bool Resampler::start(double in_rate, double out_rate) {
    release();
    in_rate_ = in_rate;
    out_rate_ = out_rate;
    if (in_rate == out_rate) return true;
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_ = soxr_create(in_rate, out_rate, 1, &error, &io, &quality, nullptr);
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
