#include "voicelib/enrolment.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

    std::vector<float> genuine, impostor;
    for (const TAKE_SCORE& score : s.takes) {
        if (score.own != no_rejection) genuine.push_back(score.own);
        if (score.other_slot >= 0) impostor.push_back(score.other);
    }
    if (genuine.empty() || impostor.empty()) return s;
    std::vector<float> all = genuine;
    all.insert(all.end(), impostor.begin(), impostor.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    const auto rates = [&](double threshold, double& fa, double& fr) {
        const auto accepted = [threshold](float d) { return double{d} <= threshold; };
        fa = 100.0 *
             static_cast<double>(std::count_if(impostor.begin(), impostor.end(), accepted)) /
             static_cast<double>(impostor.size());
        fr = 100.0 *
             static_cast<double>(genuine.size() - static_cast<std::size_t>(std::count_if(
                                                      genuine.begin(), genuine.end(), accepted))) /
             static_cast<double>(genuine.size());
    };
    // The candidates: below the least distance, between each two, above the greatest.
    double best = 0, best_gap = 0, best_sum = 0;
    bool found = false;
    for (std::size_t i = 0; i <= all.size(); ++i) {
        const double low = i == 0 ? double{all[0]} - 1.0 : double{all[i - 1]};
        const double high = i == all.size() ? double{all.back()} + 1.0 : double{all[i]};
        const double threshold = i == 0 ? double{all[0]} / 2 : (low + high) / 2;
        double fa = 0, fr = 0;
        rates(threshold, fa, fr);
        const double gap = std::fabs(fa - fr), sum = fa + fr;
        if (!found || gap < best_gap || (gap == best_gap && sum < best_sum)) {
            found = true;
            best = threshold;
            best_gap = gap;
            best_sum = sum;
            s.false_accept_percent = fa;
            s.false_reject_percent = fr;
        }
    }
    s.threshold = static_cast<float>(best);
    // The float must keep the side of each distance the double had.
    rates(s.threshold, s.false_accept_percent, s.false_reject_percent);
    return s;
}

}  // namespace voicelib
