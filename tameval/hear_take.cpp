#include "tameval/hear_take.h"

#include <cstring>
#include <string>

#include "platform/wiring.h"
#include "takes/hear_take.h"
#include "voicelib/endpoint.h"
#include "voicelib/features.h"
#include "voicelib/program_sound.h"
#include "voicelib/sbaudio.h"
#include "voicelib/voice_state.h"

namespace tameval {

ANALYSIS analyse_here(const std::string& path, bool whole, std::uint64_t longest_us,
                      bool keep_samples) {
    static std::int8_t buffer[sample_buffer_bytes];
    // The machine and the program's state as tamrin starts with them.
    sbaudio::reset_transfer_state();
    platform::reset_machine();
    sample_rate = starting_rate;
    std::memset(buffer, 0, sizeof buffer);
    ANALYSIS a;
    programs::HEARING hearing;
    if (!programs::hear_take(path, whole, buffer, hearing, a.reason, nullptr, longest_us)) {
        a.heard.outcome = OUTCOME::skipped;
        return a;
    }
    a.heard.samples = hearing.samples;
    a.heard.ended_by_rule = hearing.ended_by_rule;
    if (a.heard.samples < shortest_utterance) {
        a.heard.outcome = OUTCOME::too_short;
        // A take that never reached the mark is a quiet one, not a short word (the floor's mark
        // moves with the recording: a take under it says nothing of the kind).
        if (!whole && sbaudio::endpoint_mark == endpoint::Mark::seed &&
            sbaudio::last_seen.loudest <= endpoint::loud_threshold)
            a.reason =
                "no block reached " + std::to_string(endpoint::loud_threshold) + ", the mark";
        return a;
    }
    const voicelib::FeatureMatrix m = voicelib::features({buffer, a.heard.samples});
    std::memcpy(a.feature, m.row, sizeof a.feature);
    a.heard.outcome = OUTCOME::analysed;
    if (keep_samples) a.samples.assign(buffer, buffer + a.heard.samples);
    return a;
}

}  // namespace tameval
