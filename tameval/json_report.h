// The report as one JSON document, for programs to read: the same counts, matrix and lists of
// takes as the text report (the keys are listed in the README).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tameval/report.h"
#include "tameval/takes.h"

namespace tameval {

// text as a JSON string, quotes included: '"' and '\' escaped, control characters as \n, \t,
// \u001b..., and each byte that is not part of valid UTF-8 as \ufffd.
std::string json_string(std::string_view text);

bool write_json(std::FILE* out, const std::string& source, const TAKES& takes,
                const TEMPLATE_INFO& templates, const std::vector<RESULT>& results,
                const SCORES& scores, bool whole);

}  // namespace tameval
