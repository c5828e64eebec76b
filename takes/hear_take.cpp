#include "takes/hear_take.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/apart.h"
#include "platform/audio/audio.h"
#include "platform/audio/file_devices.h"
#include "platform/clock/clock.h"
#include "platform/conio/conio.h"
#include "platform/host/host_library.h"
#include "platform/host/sound_file_length.h"
#include "platform/wiring.h"
#include "voicelib/program_sound.h"
#include "voicelib/sample_rate.h"
#include "voicelib/sbaudio.h"
#include "voicelib/vocfile.h"
#include "voicelib/voice_state.h"

namespace programs {
namespace {

// How many samples of the whole file the card hears at 8000 Hz, up to the buffer's size; false,
// with the reason, when the file cannot be opened to count them. Asked while the file is not the
// microphone, so that the two never hold it open at once.
bool whole_length(const std::string& path, std::uint16_t& count, std::string& error) {
    std::int64_t frames = 0;
    int rate_hz = 0;
    if (!platform::sound_file_length(path, frames, rate_hz, error)) return false;
    const double heard =
        rate_hz > 0 ? std::floor(static_cast<double>(frames) * card_rate_hz / rate_hz) : 0.0;
    count = static_cast<std::uint16_t>(std::min<double>(heard, double{sample_buffer_bytes}));
    return true;
}

// The samples of the whole file as the card hears it at 8000 Hz.
void hear_whole(std::uint16_t count, std::int8_t* buffer) {
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint8_t sample = audio::microphone().capture(card_rate_hz);
        audio::tap_heard(&sample, 1);
        buffer[i] = static_cast<std::int8_t>(sample - 128);
    }
}

// What the child sends: a header, then the error text, the recording and the heard samples.
struct REPLY {
    std::uint8_t heard_ok = 0;
    HEARING hearing;
    std::uint32_t error_bytes = 0;
    std::uint64_t heard_bytes = 0;
};

}  // namespace

namespace {

// The machine and the program's state as a program starts with them.
void reset_in_place() {
    sbaudio::reset_transfer_state();
    platform::reset_machine();
    sample_rate = starting_rate;
}

}  // namespace

bool hear_here(const std::string& path, bool whole, std::vector<std::int8_t>& recording,
               HEARING& hearing, std::vector<std::uint8_t>& heard, std::string& error) {
    static std::int8_t buffer[sample_buffer_bytes];
    reset_in_place();
    conio::end_input();
    std::memset(buffer, 0, sizeof buffer);
    heard.clear();
    const bool ok = hear_take(path, whole, buffer, hearing, error, &heard);
    reset_in_place();
    conio::reset_keys();
    if (!ok) return false;
    recording.assign(buffer, buffer + hearing.samples);
    return true;
}

bool hear_apart(const std::string& path, bool whole, std::vector<std::int8_t>& recording,
                HEARING& hearing, std::vector<std::uint8_t>& heard, std::string& error) {
    platform::APART child;
    const auto hear = [&](int fd) {
        static std::int8_t buffer[sample_buffer_bytes];
        std::vector<std::uint8_t> log;
        REPLY reply;
        std::string why;
        reply.heard_ok = hear_take(path, whole, buffer, reply.hearing, why, &log) ? 1 : 0;
        reply.error_bytes = static_cast<std::uint32_t>(why.size());
        reply.heard_bytes = log.size();
        const bool sent = platform::send_all(fd, &reply, sizeof reply) &&
                          platform::send_all(fd, why.data(), why.size()) &&
                          platform::send_all(fd, buffer, reply.hearing.samples) &&
                          platform::send_all(fd, log.data(), log.size());
        return sent ? 0 : 1;
    };
    if (!platform::start_apart(hear, child, error)) return false;
    std::string bytes;
    platform::read_to_end(child.fd, bytes);
    ::close(child.fd);
    platform::wait_for(child.pid);
    REPLY reply;
    const auto lost = [&] {
        error = "the process that heard it failed";
        return false;
    };
    if (bytes.size() < sizeof reply) return lost();
    std::memcpy(&reply, bytes.data(), sizeof reply);
    const std::size_t samples = reply.hearing.samples;
    if (bytes.size() != sizeof reply + reply.error_bytes + samples + reply.heard_bytes)
        return lost();
    const char* at = bytes.data() + sizeof reply;
    error.assign(at, reply.error_bytes);
    at += reply.error_bytes;
    if (reply.heard_ok == 0) return false;
    hearing = reply.hearing;
    recording.assign(at, at + samples);
    at += samples;
    heard.assign(at, at + reply.heard_bytes);
    return true;
}

void log_microphone(std::vector<std::uint8_t>* log) {
    if (log == nullptr) {
        audio::set_heard_tap(nullptr);
        return;
    }
    audio::set_heard_tap([log](const std::uint8_t* samples, std::size_t n) {
        const std::size_t room = log_limit - std::min(log->size(), log_limit);
        log->insert(log->end(), samples, samples + std::min(n, room));
    });
}

bool hear_take(const std::string& path, bool whole, std::int8_t* buffer, HEARING& hearing,
               std::string& error, std::vector<std::uint8_t>* heard, std::uint64_t longest_us) {
    // The resampler is loaded now: one that could not be loaded later (no descriptor left to open
    // it with) would leave the card hearing silence in place of the file.
    if (std::string why; !platform::soxr_library().load(why)) {
        error = "cannot load the resampler: " + why;
        return false;
    }
    // A VOC file the programs' load refuses (compressed sound) is refused in its words: what
    // libsndfile would make of it is not the sound it holds.
    if (error = voc_refusal(path); !error.empty()) return false;
    if (!audio::open_microphone_file(path, error)) return false;
    std::uint16_t whole_count = 0;
    if (whole) {  // counted with the file closed again, then heard from its start
        audio::set_microphone(nullptr);
        if (!whole_length(path, whole_count, error) || !audio::open_microphone_file(path, error))
            return false;
    }
    if (heard != nullptr) log_microphone(heard);
    hearing = {};
    if (whole) {
        hear_whole(whole_count, buffer);
        hearing.samples = whole_count;
    } else {
        // Past the longest length the keys pass too, and the end of input ends the recording.
        if (longest_us != 0)
            conio::set_key_gate(
                [longest_us] { return audio::keys_pass() || pc::now_us() >= longest_us; });
        hearing.samples = adc2(buffer, sample_buffer_bytes);
        // The keys pass only once the file and the silence after it have been heard, or the
        // longest length: then what ended the recording was the end of input, a key.
        hearing.ended_by_rule = sbaudio::last_stop == endpoint::Stop::rule;
        conio::set_key_gate(audio::keys_pass);
    }
    if (heard != nullptr) log_microphone(nullptr);
    audio::set_microphone(nullptr);
    return true;
}

}  // namespace programs
