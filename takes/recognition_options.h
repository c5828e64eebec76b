// What the method options (voicelib/method_options.h: --method, --cmn, --reject, --endpoint) make
// of the programs' recording loop and of a template set read from a file (tamrin, tamview,
// brisel).
#pragma once

#include <string>
#include <vector>

#include "platform/arguments.h"
#include "voicelib/method_options.h"
#include "voicelib/methods.h"

namespace programs {

// The --endpoint row alone, for a program that records but does not recognise (brisel).
platform::OPTION endpoint_row(voicelib::METHOD_CHOICE& choice);

// The end point given, for the card's recording loop (sbaudio::endpoint_mark); called once the
// command line is read, before anything is recorded. Without --endpoint the loop keeps the seed's
// mark until apply_options gives it a templates file's.
void use_endpoint(const voicelib::METHOD_CHOICE& choice);

// The options over a template set read from a file (or an empty one): a method given replaces
// the file's, --cmn normalises the means of takes the file keeps without it, --reject replaces
// the file's threshold, --endpoint the file's end point; the recording loop then cuts with the
// end point so chosen (the file's, without --endpoint). false, with the reason, when the file's
// takes cannot be matched by the method given: seed and dtw share their prints of 15 frames,
// dtw-frames keeps every frame.
bool apply_options(const voicelib::METHOD_CHOICE& choice, voicelib::VOCABULARY& vocabulary,
                   std::string& error);

// A distance as the programs' lines give it: "57.3".
std::string distance_text(double distance);

}  // namespace programs
