// The report as one JSON document, for programs to read: the same counts, matrix and lists of
// takes as the text report (the keys are listed in the README).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "explain/json_text.h"
#include "tameval/report.h"
#include "tameval/takes.h"

namespace tameval {

using programs::json_string;  // text as a JSON string (explain/json_text.h)

bool write_json(std::FILE* out, const std::string& source, const TAKES& takes,
                const TEMPLATE_INFO& templates, const std::vector<RESULT>& results,
                const SCORES& scores, bool whole, const std::string& more = {});
// more: further keys, each on its lines and ending in a newline, after the others.

}  // namespace tameval
