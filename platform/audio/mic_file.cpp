// The file microphone: the card hears a sound file, then silence.
//
// The file stays open and is read as the card samples it: a chunk of frames at a time, mixed to
// mono, resampled from the file's rate to the card's (audio::Resampler; not at all when the
// rates are equal, so an 8-bit file at the card's rate is heard exactly), then quantised to card
// format, card = clamp(round(128 x), -128, 127) + 128, into a short queue. Memory stays small
// whatever the file's length and rate. The position in the file carries over from one recording
// to the next; across a change of rate it keeps its place in time: the file is sought to the
// frame heard up to then and the resampler starts again there.
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/file_devices.h"
#include "platform/audio/resampler.h"
#include "platform/audio/sound_chain.h"
#include "platform/card_rates.h"
#include "platform/clock/clock.h"
#include "platform/files/open_regular.h"
#include "platform/host/host_library.h"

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

// The rates a file may have.
constexpr int lowest_rate = 1000;
constexpr int highest_rate = 384000;
// About this many card samples come of each chunk read from the file.
constexpr double chunk_samples = 4096;
// At most this many values (frames times channels) are read at once.
constexpr std::size_t chunk_values = 1 << 16;
// When the resampler starts again inside the file, it starts this many samples of the lower of
// the two rates early, and what comes of them is dropped: the filter then has the sound before
// the place heard, as it had when it ran through, and a sample can be placed to within half a
// card sample.
constexpr double preroll_samples = 256;

class FileMicrophone final : public Microphone {
  public:
    FileMicrophone(SNDFILE* file, int channels, double file_rate)
        : file_(file), channels_(static_cast<std::size_t>(channels)), file_rate_(file_rate) {}
    ~FileMicrophone() override { sf_close(file_); }
    FileMicrophone(const FileMicrophone&) = delete;
    FileMicrophone& operator=(const FileMicrophone&) = delete;

    std::uint8_t capture(double rate_hz) override {
        if (rate_hz != stream_rate_) restart(rate_hz);
        captured_ = true;
        if (next_ == queue_.size()) refill();
        if (next_ < queue_.size()) {
            ++position_;
            return queue_[next_++];
        }
        ++silence_heard_;
        return card_silence;
    }

    // The same as n calls of capture, the queue copied a run at a time.
    void capture_block(double rate_hz, std::uint8_t* samples, std::size_t n) override {
        if (n == 0) return;
        if (rate_hz != stream_rate_) restart(rate_hz);
        captured_ = true;
        std::size_t done = 0;
        while (done < n) {
            if (next_ == queue_.size()) refill();
            if (next_ == queue_.size()) {
                // Nothing more comes of the file (refill stops short only at its end).
                std::fill(samples + done, samples + n, card_silence);
                silence_heard_ += n - done;
                return;
            }
            const std::size_t run = std::min(n - done, queue_.size() - next_);
            std::copy_n(queue_.data() + next_, run, samples + done);
            next_ += run;
            position_ += run;
            done += run;
        }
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
    bool at_end() const { return stream_rate_ > 0 && ended_ && next_ == queue_.size(); }
    bool heard_all() const { return at_end() && silence_heard_ >= trailing_silence_samples; }

    // The card samples at a new rate: the sample heard next is the one at the same time.
    void restart(double rate_hz) {
        const bool was_at_end = at_end();
        const double old_rate = stream_rate_;
        stream_rate_ = rate_hz;
        queue_.clear();
        next_ = 0;
        if (old_rate > 0) {
            position_ = static_cast<std::uint64_t>(
                std::llround(static_cast<double>(position_) * rate_hz / old_rate));
        }
        if (was_at_end) return;  // once over, the file stays over
        ended_ = false;
        // The frame at the time of the next sample, less the preroll; the samples that come of
        // the preroll are skipped.
        const double frame = static_cast<double>(position_) * file_rate_ / rate_hz;
        double first = std::floor(frame);
        if (rate_hz != file_rate_)
            first -= std::ceil(preroll_samples * std::max(1.0, file_rate_ / rate_hz));
        first = std::max(first, 0.0);
        skip_ = static_cast<std::uint64_t>(std::max(
            0LL, std::llround(static_cast<double>(position_) - first * rate_hz / file_rate_)));
        if (!seek(static_cast<sf_count_t>(first)) || !resampler_.start(file_rate_, rate_hz)) {
            ended_ = true;
            return;
        }
        finished_ = false;
    }

    // Puts the file at frame; reads forward to it when the file cannot seek.
    bool seek(sf_count_t frame) {
        if (frame == file_frame_) return true;
        if (sf_seek(file_, frame, SEEK_SET) == frame) {
            file_frame_ = frame;
            return true;
        }
        if (frame < file_frame_) return false;
        std::vector<float> values(std::min(chunk_values, 4096 * channels_));
        const sf_count_t most = static_cast<sf_count_t>(values.size() / channels_);
        while (file_frame_ < frame) {
            const sf_count_t got =
                sf_readf_float(file_, values.data(), std::min(most, frame - file_frame_));
            if (got <= 0) return false;
            file_frame_ += got;
        }
        return true;
    }

    // Reads and converts until a sample is ready or the file and the resampler are done.
    void refill() {
        queue_.clear();
        next_ = 0;
        const double per_sample = file_rate_ / stream_rate_;
        const auto most_frames = static_cast<sf_count_t>(
            std::clamp(std::ceil(chunk_samples * per_sample), 1.0,
                       static_cast<double>(std::max<std::size_t>(1, chunk_values / channels_))));
        while (queue_.empty() && !ended_) {
            converted_.clear();
            // One channel at the card's rate goes through as the file holds it.
            std::size_t through = 0;
            if (!finished_) {
                values_.resize(static_cast<std::size_t>(most_frames) * channels_);
                const sf_count_t got = sf_readf_float(file_, values_.data(), most_frames);
                if (got > 0) {
                    // A read that fails partway ends the sound there.
                    file_frame_ += got;
                    if (channels_ == 1 && resampler_.in_rate() == resampler_.out_rate()) {
                        through = static_cast<std::size_t>(got);
                    } else {
                        mix_to_mono(values_.data(), static_cast<std::size_t>(got), channels_,
                                    mono_);
                        resampler_.process(mono_.data(), mono_.size(), converted_);
                    }
                } else {
                    finished_ = true;
                }
            }
            if (finished_) {
                const std::size_t before = converted_.size();
                resampler_.finish(converted_);
                if (converted_.size() == before) ended_ = true;
            }
            const float* samples = through > 0 ? values_.data() : converted_.data();
            const std::size_t count = through > 0 ? through : converted_.size();
            std::size_t from = 0;
            if (skip_ > 0) {
                from = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, count));
                skip_ -= from;
            }
            append_card_bytes(samples + from, count - from, static_cast<float>(input_gain()),
                              queue_);
        }
    }

    SNDFILE* file_;
    std::size_t channels_;
    double file_rate_;
    sf_count_t file_frame_ = 0;  // the next frame read from the file
    Resampler resampler_;
    bool finished_ = false;   // the file has been read to its end; the resampler is emptied
    bool ended_ = false;      // all the sound there is has gone into the queue
    std::uint64_t skip_ = 0;  // resampled samples still to drop, before the place heard

    double stream_rate_ = 0;           // the card's rate; 0 before the first sample
    std::uint64_t position_ = 0;       // samples heard at stream_rate_, as if from the file's start
    std::vector<std::uint8_t> queue_;  // card samples converted, not yet heard from next_
    std::size_t next_ = 0;
    std::vector<float> values_, mono_, converted_;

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
    // Only a regular file: opening a FIFO or a device would wait for a writer, or for ever.
    // libsndfile then opens it by its name, which tells the format of a file without a header.
    if (!platform::sndfile_library().load(error)) return false;
    const int fd = platform::open_regular(path, error);
    if (fd < 0) return false;
    ::close(fd);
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
    if (info.samplerate < lowest_rate || info.samplerate > highest_rate) {
        sf_close(file);
        error = "its rate, " + std::to_string(info.samplerate) + " Hz, is outside " +
                std::to_string(lowest_rate) + " to " + std::to_string(highest_rate) + " Hz";
        return false;
    }
    set_microphone(std::make_unique<FileMicrophone>(file, info.channels, info.samplerate));
    return true;
}

}  // namespace audio
