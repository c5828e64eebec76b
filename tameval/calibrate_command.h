// tameval calibrate DIR: a rejection threshold from the takes themselves, leaving one word out.
//
// Each label's first takes (--takes-per-word, --template) are its templates, as a run makes
// them; every other take that can be analysed is a trial twice: as a known word, its distance
// to the nearest of all the templates, and as an unknown word, its distance to the nearest
// template of the other labels (its own left out). The rates say how well a threshold tells a
// word of the vocabulary from one outside it; which word a known take is taken for is the
// accuracy's concern, as a scoring run reports it. Then the false-accept and false-reject rates
// at every threshold (voicelib/calibration.h), the equal error rate, and the highest threshold
// whose false-accept rate is at most --false-accept percent; -o writes the templates with it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tameval/report.h"
#include "tameval/scoring.h"
#include "tameval/takes.h"
#include "voicelib/calibration.h"
#include "voicelib/methods.h"

namespace tameval {

// What calibrating the takes found: the takes and each one's part, the templates (without a
// threshold), each trial (a take's index, its known and unknown distances), the takes that were
// too short or skipped, and the rates.
struct CALIBRATED {
    TAKES takes;
    std::vector<RESULT> results;
    voicelib::VOCABULARY vocabulary;
    std::vector<std::size_t> trials;
    std::vector<float> known, unknown;
    long too_short = 0, skipped = 0;
    voicelib::CALIBRATION calibration;
};

// Calibrates the takes of source (a folder or a list file) with jobs workers, the recording
// loop's mark set as scoring says, on the board wired (platform::wire_board). 0; or the exit
// status, with the reason in error (the notes of reading the takes are in out.takes.notes either
// way).
int calibrate_takes(const std::string& source, const SCORING& scoring, int jobs, CALIBRATED& out,
                    std::string& error);

// The JSON document of a calibration, with the threshold for the false-accept rate (0 to 1).
std::string calibration_json(const std::string& source, const SCORING& scoring,
                             const CALIBRATED& run, double false_accept);

// Returns the exit status: 0, 1 when a file could not be written (or no threshold keeps the
// false accepts low enough for -o), 2 when there is nothing to calibrate or a bad option.
int calibrate_command(int argc, char** argv);

}  // namespace tameval
