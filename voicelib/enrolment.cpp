#include "voicelib/enrolment.h"

#include <algorithm>
#include <limits>

#include "voicelib/calibration.h"

namespace voicelib {

ENROLMENT_SCORES leave_one_out(const VOCABULARY& vocabulary) {
    ENROLMENT_SCORES s;
    const Method method = vocabulary.settings.method;
    // nearest[t][w]: the distance of take t to the nearest take of word w but itself.
    std::vector<std::vector<float>> nearest;
    for (int w = 0; w < template_slots; ++w) {
        const auto& takes = vocabulary.slot[w].takes;
        for (int k = 0; k < static_cast<int>(takes.size()); ++k) {
            std::vector<float> to(template_slots, no_rejection);
            for (int v = 0; v < template_slots; ++v) {
                const auto& others = vocabulary.slot[v].takes;
                for (int j = 0; j < static_cast<int>(others.size()); ++j) {
                    if (v == w && j == k) continue;
                    to[v] = std::min(to[v], distance(takes[k], others[j], method));
                }
            }
            TAKE_SCORE score;
            score.slot = w;
            score.take = k;
            score.own = to[w];
            for (int v = 0; v < template_slots; ++v) {
                if (v == w || vocabulary.slot[v].takes.empty()) continue;
                if (score.other_slot < 0 || to[v] < score.other) {
                    score.other = to[v];
                    score.other_slot = v;
                }
            }
            s.takes.push_back(score);
            nearest.push_back(to);
            if (score.own != no_rejection) {
                ++s.scored;
                s.right += score.right() ? 1 : 0;
            }
        }
    }
    for (int a = 0; a < template_slots; ++a) {
        for (int b = a + 1; b < template_slots; ++b) {
            if (vocabulary.slot[a].takes.empty() || vocabulary.slot[b].takes.empty()) continue;
            WORD_PAIR pair{a, b, std::numeric_limits<double>::infinity()};
            for (std::size_t t = 0; t < s.takes.size(); ++t) {
                const TAKE_SCORE& score = s.takes[t];
                const int to = score.slot == a ? b : score.slot == b ? a : -1;
                if (to < 0 || score.own == no_rejection) continue;
                pair.margin = std::min(pair.margin, double{nearest[t][to]} - double{score.own});
            }
            s.pairs.push_back(pair);
        }
    }
    std::stable_sort(s.pairs.begin(), s.pairs.end(),
                     [](const WORD_PAIR& x, const WORD_PAIR& y) { return x.margin < y.margin; });

    // The threshold as tameval calibrate sets it from the same trials: a take whose own word is
    // not its nearest could be accepted at no threshold as that word.
    std::vector<float> known, unknown;
    for (const TAKE_SCORE& score : s.takes) {
        if (score.own != no_rejection) known.push_back(score.right() ? score.own : no_rejection);
        if (score.other_slot >= 0) unknown.push_back(score.other);
    }
    if (known.empty() || unknown.empty()) return s;
    const CALIBRATION calibration = calibrate(known, unknown);
    if (calibration.curve.empty()) return s;
    // Every threshold up to the next distance of the curve has the same rates over these
    // trials: halfway to it leaves room for takes said a little otherwise.
    s.threshold = calibration.equal.threshold;
    for (const RATES& point : calibration.curve) {
        if (point.threshold > calibration.equal.threshold) {
            s.threshold =
                calibration.equal.threshold + (point.threshold - calibration.equal.threshold) / 2;
            break;
        }
    }
    s.false_accept_percent = 100 * calibration.equal.false_accept;
    s.false_reject_percent = 100 * calibration.equal.false_reject;
    return s;
}

}  // namespace voicelib
