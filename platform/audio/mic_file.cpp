// The file microphone: the card hears a sound file, then silence.
//
// The file is read once, mixed to mono, and converted for each rate the card samples at:
// resampled with libsoxr from the file's rate (not at all when the rates are equal, so an 8-bit
// file at the card's rate is heard exactly), then quantised to card format,
// card = clamp(round(128 x), -128, 127) + 128. The position in the file carries over from one
// recording to the next, and across a change of rate it keeps its place in time.
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/file_devices.h"
#include "platform/pc/clock.h"

namespace audio {
namespace {

constexpr std::uint8_t card_silence = 128;
// Keys wait until the file and this much silence after it have been heard, so that an utterance
// at the very end of the file still ends by its end point (about 30 blocks).
constexpr std::uint64_t trailing_silence_samples = 2400;
// A card that stops sampling while keys are asked for (one that never interrupts) must not keep
// them back for ever: after this much time without a sample they pass.
constexpr std::uint64_t stall_us = 2'000'000;
// Key questions further apart than this belong to different waits.
constexpr std::uint64_t query_gap_us = 100'000;

class FileMicrophone final : public Microphone {
  public:
    FileMicrophone(std::vector<float> samples, double file_rate)
        : source_(std::move(samples)), file_rate_(file_rate) {}

    std::uint8_t capture(double rate_hz) override {
        if (rate_hz != stream_rate_) convert(rate_hz);
        captured_ = true;
        if (position_ < stream_.size()) return stream_[position_++];
        ++silence_heard_;
        return card_silence;
    }

    // Keys wait until the sound has been heard.
    bool keys_pass() override {
        if (heard_all()) return true;
        const std::uint64_t now = pc::now_us();
        if (captured_ || now - last_query_us_ > query_gap_us) stall_start_us_ = now;
        captured_ = false;
        last_query_us_ = now;
        return now - stall_start_us_ > stall_us;
    }

  private:
    bool heard_all() const {
        return stream_rate_ > 0 && position_ >= stream_.size() &&
               silence_heard_ >= trailing_silence_samples;
    }

    void convert(double rate_hz) {
        const bool at_end = stream_rate_ > 0 && position_ >= stream_.size();
        const double old_rate = stream_rate_;
        std::vector<float> resampled;
        const std::vector<float>* heard = &source_;
        if (rate_hz != file_rate_ && !source_.empty()) {
            const double ratio = rate_hz / file_rate_;
            resampled.resize(static_cast<std::size_t>(std::ceil(source_.size() * ratio)) + 16);
            std::size_t done = 0;
            const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
            const soxr_error_t error =
                soxr_oneshot(file_rate_, rate_hz, 1, source_.data(), source_.size(), nullptr,
                             resampled.data(), resampled.size(), &done, nullptr, &quality, nullptr);
            resampled.resize(error ? 0 : done);
            heard = &resampled;
        }
        stream_.resize(heard->size());
        std::transform(heard->begin(), heard->end(), stream_.begin(), [](float x) {
            const long v = std::lround(static_cast<double>(x) * 128.0);
            return static_cast<std::uint8_t>(std::clamp(v, -128L, 127L) + 128);
        });
        if (at_end) {
            position_ = stream_.size();
        } else if (old_rate > 0) {
            position_ = static_cast<std::size_t>(
                std::llround(static_cast<double>(position_) * rate_hz / old_rate));
            position_ = std::min(position_, stream_.size());
        }
        stream_rate_ = rate_hz;
    }

    std::vector<float> source_;  // the file, mono, -1 to 1
    double file_rate_;
    double stream_rate_ = 0;  // the rate stream_ is converted for; 0 before the first sample
    std::vector<std::uint8_t> stream_;
    std::size_t position_ = 0;
    std::uint64_t silence_heard_ = 0;
    bool captured_ = false;
    std::uint64_t stall_start_us_ = 0;
    std::uint64_t last_query_us_ = 0;
};

// libsndfile's reason without its "System error : " prefix and its full stop.
std::string plain_reason(std::string reason) {
    const std::string prefix = "System error : ";
    if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
    if (!reason.empty() && reason.back() == '.') reason.pop_back();
    return reason;
}

}  // namespace

bool open_microphone_file(const std::string& path, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = "is a directory";
        return false;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = plain_reason(sf_strerror(nullptr));
        return false;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        sf_close(file);
        error = "no sound in it";
        return false;
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> mono;
    std::vector<float> frames(4096 * channels);
    for (;;) {
        const sf_count_t got = sf_readf_float(file, frames.data(), 4096);
        if (got <= 0) break;
        for (sf_count_t f = 0; f < got; ++f) {
            double sum = 0;
            for (std::size_t c = 0; c < channels; ++c) sum += frames[f * channels + c];
            mono.push_back(static_cast<float>(sum / static_cast<double>(channels)));
        }
    }
    const int status = sf_error(file);
    if (status != SF_ERR_NO_ERROR) {
        error = plain_reason(sf_error_number(status));
        sf_close(file);
        return false;
    }
    sf_close(file);
    set_microphone(std::make_unique<FileMicrophone>(std::move(mono), info.samplerate));
    return true;
}

}  // namespace audio
