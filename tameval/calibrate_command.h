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

namespace tameval {

// Returns the exit status: 0, 1 when a file could not be written (or no threshold keeps the
// false accepts low enough for -o), 2 when there is nothing to calibrate or a bad option.
int calibrate_command(int argc, char** argv);

}  // namespace tameval
