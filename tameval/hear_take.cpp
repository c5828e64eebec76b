#include "tameval/hear_take.h"

#include <string>

#include "programs/hear_take.h"
#include "voicelib/features.h"
#include "voicelib/voice_state.h"

namespace tameval {

ANALYSIS analyse_here(const std::string& path, bool whole) {
    ANALYSIS a;
    static std::int8_t buffer[sample_buffer_bytes];
    programs::HEARING hearing;
    if (!programs::hear_take(path, whole, buffer, hearing, a.reason)) {
        a.outcome = OUTCOME::skipped;
        return a;
    }
    a.samples = hearing.samples;
    a.ended_by_rule = hearing.ended_by_rule;
    if (a.samples < shortest_utterance) {
        a.outcome = OUTCOME::too_short;
        return a;
    }
    signal_feature(buffer, a.samples, a.feature);
    a.outcome = OUTCOME::analysed;
    return a;
}

}  // namespace tameval
