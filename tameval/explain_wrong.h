// tameval --explain DIR: the picture and trace (explain/explain.h) of each take that needs a
// look: wrong, too short to analyse, or not ended by the rule. Each is named after its take:
// DIR/LABEL-NAME.png and .json, NAME being the take's file name without its extension. The
// picture's title says why a take came out too short or lost its start.
#pragma once

#include <string>
#include <vector>

#include "tameval/report.h"
#include "tameval/takes.h"
#include "voicelib/templates_file.h"

namespace tameval {

// Hears each such take again, each in a process of its own, and writes its files. false when a
// file could not be written or the folder made (one line each on standard error).
bool explain_wrong(const std::string& dir, const TAKES& takes, const std::vector<RESULT>& results,
                   const TEMPLATE_SET& set, bool whole);

}  // namespace tameval
