// A rejection threshold calibrated from trials: the distances of takes of words the templates
// know (each to its own word's nearest take) and of words they do not know (each to the nearest
// take of the other words).
//
// A take is accepted at threshold t when its distance is at most t. At t, the false-accept rate
// is the share of the unknown trials accepted, the false-reject rate the share of the known
// trials not accepted. A known trial that no threshold could accept as its own word (the nearest
// take is another word's) is given an infinite distance, as is a distance that is not a number:
// such a trial is rejected at every threshold.
//
// Values and pure functions: any number of threads may call them at once.
#pragma once

#include <span>
#include <vector>

namespace voicelib {

struct RATES {
    float threshold = 0;
    double false_accept = 0;  // 0 to 1
    double false_reject = 0;  // 0 to 1
};

struct CALIBRATION {
    long known = 0, unknown = 0;  // the trials
    // One point at each distinct finite distance of the trials, in ascending order: between two
    // of them every threshold gives the rates of the lower one.
    std::vector<RATES> curve;
    // The equal error rate: of the points of the curve, the one where the two rates are nearest
    // (the lowest threshold of equally near ones), and the mean of its two rates. threshold NaN
    // and both rates NaN when the curve is empty.
    RATES equal;
    double equal_error_rate() const { return (equal.false_accept + equal.false_reject) / 2; }
};

// The rates at every threshold. Either list may be empty; its rate is then NaN.
CALIBRATION calibrate(std::span<const float> known, std::span<const float> unknown);

// The point of the curve with the highest threshold whose false-accept rate is at most
// false_accept (0 to 1); false when there is none (even the lowest accepts too many).
bool threshold_for(const CALIBRATION& calibration, double false_accept, RATES& at);

}  // namespace voicelib
