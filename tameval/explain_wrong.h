// tameval --explain DIR: the picture and trace of each wrong take (programs/explain.h), named
// after it: DIR/LABEL-NAME.png and .json, NAME being the take's file name without its extension.
#pragma once

#include <string>
#include <vector>

#include "tameval/report.h"
#include "tameval/takes.h"
#include "voicelib/templates_file.h"

namespace tameval {

// Hears each wrong take again, each in a process of its own, and writes its files. false when a
// file could not be written or the folder made (one line each on standard error).
bool explain_wrong(const std::string& dir, const TAKES& takes, const std::vector<RESULT>& results,
                   const TEMPLATE_SET& set, bool whole);

}  // namespace tameval
