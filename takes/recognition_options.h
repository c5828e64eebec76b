// The options that choose how the programs recognise (tamrin, tamview) and where their recordings
// end (tamrin, brisel, tamview): --method NAME, --cmn, --reject DIST and --endpoint seed|floor,
// one row each, and what they make of a template set read from a file.
#pragma once

#include <string>
#include <vector>

#include "platform/arguments.h"
#include "voicelib/endpoint.h"
#include "voicelib/methods.h"

namespace programs {

struct RECOGNITION_OPTIONS {
    bool method_given = false;
    voicelib::Method method = voicelib::Method::seed;
    bool cmn = false;  // --cmn
    bool reject_given = false;
    float reject = voicelib::no_rejection;
};

// --endpoint seed|floor: the mark the recording loop's end-point rule judges blocks against
// (sbaudio::endpoint_mark, which the row sets).
platform::OPTION endpoint_option();

// --method NAME, --cmn and --reject DIST (a distance of 0 or more).
std::vector<platform::OPTION> method_options(RECOGNITION_OPTIONS& o);

// Whether the options ask for anything beyond the default recogniser.
bool beyond_seed(const RECOGNITION_OPTIONS& o);

// The options over a template set read from a file (or an empty one): a method given replaces
// the file's, --cmn normalises the means of takes the file keeps without it, --reject replaces
// the file's threshold. false, with the reason, when the file's takes cannot be matched by the
// method given: seed and dtw share their prints of 15 frames, dtw-frames keeps every frame.
bool apply_options(const RECOGNITION_OPTIONS& o, voicelib::VOCABULARY& vocabulary,
                   std::string& error);

// A distance as the programs' lines give it: "57.3".
std::string distance_text(double distance);

}  // namespace programs
