// The speaker directory: each playback, speaker on to speaker off, becomes DIR/play-NNNN.wav,
// unsigned 8-bit mono at the card's rate (cut to whole hertz: time constant 166 gives 11111 Hz).
// A file is written beside its name and renamed into place (platform::replace_file), so no half
// file is ever left.
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/file_devices.h"
#include "platform/audio/wav_files.h"
#include "platform/files/numbered_files.h"
#include "platform/report.h"

namespace audio {
namespace {

class SpeakerDirectory final : public Speaker {
  public:
    // Numbering goes on after the files an earlier run left in the folder.
    explicit SpeakerDirectory(std::filesystem::path dir)
        : dir_(std::move(dir)), played_(platform::highest_numbered(dir_, "play-", ".wav")) {}

    void speaker_on(double rate_hz) override {
        on_ = true;
        rate_hz_ = static_cast<int>(rate_hz);
        samples_.clear();
    }

    void play(std::uint8_t sample) override {
        if (on_) samples_.push_back(sample);
    }

    void play_block(const std::uint8_t* samples, std::size_t n) override {
        if (on_) samples_.insert(samples_.end(), samples, samples + n);
    }

    void speaker_off() override {
        if (!on_) return;
        on_ = false;
        char name[32];
        std::snprintf(name, sizeof name, "play-%04u.wav", ++played_);
        const std::filesystem::path target = dir_ / name;
        std::string error;
        if (!write_wav(target, error))
            platform::report("cannot write speaker file '%s': %s", target.c_str(), error.c_str());
    }

  private:
    bool write_wav(const std::filesystem::path& target, std::string& error) const {
        return write_card_wav(target, samples_.data(), samples_.size(), rate_hz_, error);
    }

    std::filesystem::path dir_;
    bool on_ = false;
    int rate_hz_ = 0;
    unsigned played_ = 0;
    std::vector<std::uint8_t> samples_;
};

}  // namespace

bool open_speaker_dir(const std::string& dir, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    if (!std::filesystem::is_directory(dir, ec)) {
        error = "not a directory";
        return false;
    }
    set_speaker(std::make_unique<SpeakerDirectory>(dir));
    return true;
}

}  // namespace audio
