#include "tameval/hear_take.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/audio/audio.h"
#include "platform/audio/file_devices.h"
#include "platform/clock/clock.h"
#include "platform/conio/conio.h"
#include "platform/wiring.h"
#include "voicelib/features.h"
#include "voicelib/sample_rate.h"
#include "voicelib/sbaudio.h"
#include "voicelib/voice_state.h"

namespace tameval {
namespace {

constexpr double card_rate = 8000.0;  // the rate tamrin records at (time constant 131)

// The samples of the whole file as the card hears it at 8000 Hz, up to the buffer's size.
std::uint16_t hear_whole(const std::string& path, std::int8_t* buffer) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return 0;
    sf_close(file);
    const double heard = std::floor(static_cast<double>(info.frames) * card_rate /
                                    static_cast<double>(info.samplerate));
    const auto count =
        static_cast<std::uint16_t>(std::min<double>(heard, double{sample_buffer_bytes}));
    for (std::uint16_t i = 0; i < count; ++i)
        buffer[i] = static_cast<std::int8_t>(audio::microphone().capture(card_rate) - 128);
    return count;
}

}  // namespace

ANALYSIS analyse_here(const std::string& path, bool whole, std::uint64_t longest_us) {
    static std::int8_t buffer[sample_buffer_bytes];
    // The machine and the program's state as tamrin starts with them.
    sbaudio::reset_transfer_state();
    platform::reset_machine();
    sample_rate = 8000;
    std::memset(buffer, 0, sizeof buffer);
    ANALYSIS a;
    std::string error;
    if (!audio::open_microphone_file(path, error)) {
        a.outcome = OUTCOME::skipped;
        a.reason = error;
        return a;
    }
    if (whole) {
        a.samples = hear_whole(path, buffer);
    } else {
        // Past the longest length the keys pass too, and the end of input ends the recording.
        if (longest_us != 0)
            conio::set_key_gate(
                [longest_us] { return audio::keys_pass() || pc::now_us() >= longest_us; });
        a.samples = adc2(buffer, sample_buffer_bytes);
        // The keys pass only once the file and the silence after it have been heard, or the
        // longest length: then what ended the recording was the end of input, not the rule.
        a.ended_by_rule = !audio::keys_pass() && (longest_us == 0 || pc::now_us() < longest_us);
        conio::set_key_gate(audio::keys_pass);
    }
    audio::set_microphone(nullptr);
    if (a.samples < shortest_utterance) {
        a.outcome = OUTCOME::too_short;
        return a;
    }
    signal_feature(buffer, a.samples, a.feature);
    a.outcome = OUTCOME::analysed;
    return a;
}

}  // namespace tameval
