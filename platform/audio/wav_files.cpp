// WAV files at the load and save prompts: see wav_files.h.
#include "platform/audio/wav_files.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/audio/resampler.h"
#include "platform/audio/sound_chain.h"
#include "platform/card_rates.h"
#include "platform/files/open_regular.h"
#include "platform/files/replace_file.h"
#include "platform/host/host_library.h"

namespace audio {
namespace {

// About this many card samples come of each chunk read from the file.
constexpr double chunk_samples = 4096;
// At most this many values (frames times channels) are read at once.
constexpr std::size_t chunk_values = 1 << 16;

int card_rate(int tc) {
    return static_cast<int>(pc::card::whole_rate_hz(static_cast<std::uint8_t>(tc)));
}

// clamp(round(128 x), -128, 127): the card byte less 128.
std::int8_t memory_value(float x) {
    return static_cast<std::int8_t>(pc::card::card_byte(x) - 128);
}

bool has_zero_byte(const std::string& name) {
    return name.find('\0') != std::string::npos;
}

// The samples of an open file, its channels mixed to one, at out_rate, at most capacity of them;
// cut tells whether the file had more.
std::vector<std::int8_t> read_samples(SNDFILE* file, const SF_INFO& info, int out_rate,
                                      std::size_t capacity, bool& cut) {
    std::vector<std::int8_t> samples;
    cut = false;
    Resampler resampler;
    if (!resampler.start(info.samplerate, out_rate)) return samples;
    const auto channels = static_cast<std::size_t>(info.channels);
    const double per_sample = static_cast<double>(info.samplerate) / out_rate;
    const auto most_frames = static_cast<sf_count_t>(
        std::clamp(std::ceil(chunk_samples * per_sample), 1.0,
                   static_cast<double>(std::max<std::size_t>(1, chunk_values / channels))));
    std::vector<float> values(static_cast<std::size_t>(most_frames) * channels);
    std::vector<float> mixed;
    std::vector<float> converted;
    const auto keep = [&] {
        for (float x : converted) {
            if (samples.size() == capacity) {
                cut = true;
                break;
            }
            samples.push_back(memory_value(x));
        }
        converted.clear();
    };
    while (samples.size() < capacity) {
        const sf_count_t got = sf_readf_float(file, values.data(), most_frames);
        if (got <= 0) {
            // A read that fails partway ends the sound there.
            resampler.finish(converted);
            keep();
            break;
        }
        mix_to_mono(values.data(), static_cast<std::size_t>(got), channels, mixed);
        resampler.process(mixed.data(), mixed.size(), converted);
        keep();
    }
    // A full buffer at the very end of the file keeps all of it.
    if (!cut && samples.size() == capacity && sf_readf_float(file, values.data(), 1) > 0)
        cut = true;
    return samples;
}

}  // namespace

bool is_wav_name(const std::string& name) {
    constexpr char suffix[] = ".wav";
    constexpr std::size_t n = sizeof suffix - 1;
    if (name.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = name[name.size() - n + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != suffix[i]) return false;
    }
    return true;
}

std::uint16_t load_wav(const std::string& path, std::int8_t* buffer, std::uint16_t capacity,
                       std::uint16_t* rate_hz, WavLoadNote* note) {
    WavLoadNote unused;
    WavLoadNote& found = note != nullptr ? *note : unused;
    found = WavLoadNote{};
    if (has_zero_byte(path)) {
        found.error = "the name holds a zero byte";
        return 0;
    }
    if (capacity == 0) return 0;
    if (!platform::sndfile_library().load(found.error)) return 0;
    const int fd = platform::open_regular(path, found.error);
    if (fd < 0) return 0;
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    std::vector<std::int8_t> samples;
    int out_rate = 0;
    if (file == nullptr) {
        found.error = sf_strerror(nullptr);
    } else {
        if (info.channels >= 1 && info.samplerate >= 1) {
            out_rate = card_rate(pc::card::nearest_16_bit_time_constant(info.samplerate));
            samples = read_samples(file, info, out_rate, capacity, found.cut);
            if (info.frames > 0 && info.frames != SF_COUNT_MAX)
                found.file_seconds = static_cast<double>(info.frames) / info.samplerate;
        }
        if (samples.empty()) found.error = "it holds no sound";
        sf_close(file);
    }
    ::close(fd);
    if (samples.empty()) return 0;
    found.kept_seconds = static_cast<double>(samples.size()) / out_rate;
    std::copy(samples.begin(), samples.end(), buffer);
    *rate_hz = static_cast<std::uint16_t>(out_rate);
    return static_cast<std::uint16_t>(samples.size());
}

bool save_wav(const std::string& path, const std::int8_t* buffer, std::uint16_t length,
              std::uint16_t rate_hz) {
    if (has_zero_byte(path) || rate_hz == 0) return false;
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<std::uint8_t>(buffer[k] + 128);
    std::string error;
    return write_card_wav(path, bytes.data(), bytes.size(), rate_hz, error);
}

bool write_card_wav(const std::string& path, const std::uint8_t* bytes, std::size_t count,
                    int rate_hz, std::string& error) {
    if (!platform::sndfile_library().load(error)) return false;
    return platform::replace_file(
        path,
        [&](std::FILE* out) {
            SF_INFO info{};
            info.samplerate = rate_hz;
            info.channels = 1;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
            // libsndfile writes to the descriptor itself; the stream stays empty.
            SNDFILE* file = sf_open_fd(::fileno(out), SFM_WRITE, &info, SF_FALSE);
            if (file == nullptr) {
                error = sf_strerror(nullptr);
                return false;
            }
            // The bytes are already unsigned 8-bit, as the file holds them.
            const auto wanted = static_cast<sf_count_t>(count);
            errno = 0;
            const sf_count_t written = sf_write_raw(file, bytes, wanted);
            const int why = errno;  // the system's reason for a write that fell short
            const bool closed = sf_close(file) == 0;
            if (written == wanted && closed) return true;
            error = written != wanted && why != 0 ? std::strerror(why) : "short write";
            return false;
        },
        error);
}

}  // namespace audio
