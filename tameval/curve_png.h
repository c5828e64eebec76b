// The rates of a calibration as a picture: the false-accept and false-reject rates (percent,
// upwards) against the threshold (rightwards), the equal error point circled and the chosen
// threshold drawn as a dashed line, with the title above and a legend below.
#pragma once

#include <string>

#include "voicelib/calibration.h"

namespace tameval {

// Writes the picture as an RGB PNG at path, through a temporary file and a rename; false, with
// the reason in error, when it cannot be written. chosen: the threshold drawn (NaN: none).
bool save_curve_png(const voicelib::CALIBRATION& calibration, float chosen,
                    const std::string& title, const std::string& path, std::string& error);

}  // namespace tameval
