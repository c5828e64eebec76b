// What a scored run shows: the report on standard output and the files asked for (the table of
// takes, the confusion picture, the JSON report). A whole run and a merge of shards show theirs
// the same way.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tameval/report.h"
#include "tameval/takes.h"

namespace tameval {

struct OUTPUT_FILES {
    std::string tsv, png, json;  // empty: not written; "-" (tsv, json): standard output
};

// Refuses "-" for more than one of them: standard output holds one thing. The refusal, or an
// empty string.
std::string check_outputs(const OUTPUT_FILES& files);

// The text report on standard output (unless the table or the JSON report goes there), then each
// file asked for. The exit status: 0, or 1 when something could not be written (said in one
// line each on standard error).
// more, when given, adds to both: its report after the text report, its keys to the JSON.
struct MORE_RESULTS {
    std::function<void(std::FILE* out)> report;
    std::function<std::string()> json;
};
int show_results(const OUTPUT_FILES& files, const std::string& source, const TAKES& takes,
                 const TEMPLATE_INFO& info, const std::vector<RESULT>& results, bool whole,
                 const MORE_RESULTS* more = nullptr);

}  // namespace tameval
