/*
 * Turns two lists of trial distances into a curve of error rates and picks thresholds from it.
 * Both lists are copied and sorted, and each distinct finite value becomes a curve point. The
 * later search by false-accept rate relies on the curve's ascending order.
 */
#include "voicelib/calibration.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace voicelib {
namespace {

// The distances in ascending order, a NaN as an infinity.
std::vector<float> sorted(std::span<const float> distances) {
    std::vector<float> out(distances.begin(), distances.end());
    // A NaN would break the ordering that std::sort and std::upper_bound need.
    for (float& d : out)
        if (std::isnan(d)) d = std::numeric_limits<float>::infinity();
    std::sort(out.begin(), out.end());
    return out;
}

// The share of sorted at most t, or (beyond) above it.
double share(const std::vector<float>& sorted, float t, bool beyond) {
    if (sorted.empty()) return NAN;
    // Values equal to t count as within: for 1, 2, 2, 5 and t = 2, within is 3, giving 0.75, or
    // 0.25 beyond.
    const auto within = std::upper_bound(sorted.begin(), sorted.end(), t) - sorted.begin();
    const auto n = beyond ? static_cast<std::ptrdiff_t>(sorted.size()) - within : within;
    return static_cast<double>(n) / static_cast<double>(sorted.size());
}

}  // namespace

CALIBRATION calibrate(std::span<const float> known, std::span<const float> unknown) {
    CALIBRATION c;
    c.known = static_cast<long>(known.size());
    c.unknown = static_cast<long>(unknown.size());
    const std::vector<float> k = sorted(known), u = sorted(unknown);
    std::vector<float> thresholds;
    for (const auto* list : {&k, &u})
        for (const float d : *list)
            if (std::isfinite(d)) thresholds.push_back(d);
    std::sort(thresholds.begin(), thresholds.end());
    thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
    c.equal = {NAN, NAN, NAN};
    double nearest = std::numeric_limits<double>::infinity();
    for (const float t : thresholds) {
        const RATES r{t, share(u, t, false), share(k, t, true)};
        c.curve.push_back(r);
        const double gap = std::fabs(r.false_accept - r.false_reject);
        // The strict < keeps the lowest threshold on a tie. With one list empty every gap is NaN,
        // and the second test takes only the first point.
        if (gap < nearest || (std::isnan(gap) && std::isnan(c.equal.threshold))) {
            nearest = std::isnan(gap) ? nearest : gap;
            c.equal = r;
        }
    }
    return c;
}

bool threshold_for(const CALIBRATION& calibration, double false_accept, RATES& at) {
    bool found = false;
    for (const RATES& r : calibration.curve) {
        // The rate never falls as t rises, so the last match is the highest; a NaN rate never
        // matches.
        if (r.false_accept <= false_accept) {
            at = r;
            found = true;
        }
    }
    return found;
}

}  // namespace voicelib
