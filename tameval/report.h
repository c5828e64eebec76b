// What tameval found: each take's part and decision, the scores, and the ways they are shown
// (the text report, the table of takes, the confusion picture).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tameval/confusion_png.h"
#include "tameval/hear_take.h"
#include "tameval/takes.h"
#include "voicelib/features.h"

namespace tameval {

enum class ROLE : std::uint8_t {
    test,        // recognised against the templates
    trains,      // its matrix is its label's template
    untrained,   // tried as its label's template, and too short to be one
    untestable,  // its label has no template
};

struct RESULT {
    ROLE role = ROLE::test;
    HEARD heard;
    std::int8_t decision = -1;            // the slot voicelib::decide chose, or no_template
    float distance[template_slots] = {};  // to each template, where its slot has one
    std::string reason;                   // why it was skipped (too short: if it was quiet)

    // Takes what the analysis found, but its matrix.
    void keep(ANALYSIS&& a) {
        heard = a.heard;
        reason = std::move(a.reason);
    }
};

// The templates used and where they came from.
struct TEMPLATE_INFO {
    std::string file;                   // the templates file; empty: the first take of each label
    bool trained[template_slots] = {};  // which slots have one
    std::string origin;  // how they were chosen, when not as above ("the first 3 takes of ...")
};

struct SCORES {
    long tested = 0;                                // takes recognised (not skipped)
    long correct = 0;                               // of them, decided as their own label's slot
    std::vector<long> label_tested, label_correct;  // by label
    std::vector<int> columns;                       // the matrix's columns: slots, then no_template
    std::vector<std::vector<long>> matrix;          // [label][column]
};

SCORES score(const TAKES& takes, const std::vector<RESULT>& results);

// The report on standard output: counts, accuracy, per label, the confusion matrix, and the
// takes that were skipped, untestable or not ended by the rule, then the wrong ones.
void print_report(std::FILE* out, const std::string& source, const TAKES& takes,
                  const TEMPLATE_INFO& templates, const std::vector<RESULT>& results,
                  const SCORES& scores, bool whole);

// A method's per-label table and confusion matrix, as the report shows them.
void print_scores(std::FILE* out, const TAKES& takes, const SCORES& scores);

// Whether take i was recognised, as another label than its own; and the margin of its decision:
// the runner-up's distance less the nearest's (NaN with fewer than two templates).
bool is_wrong(const TAKES& takes, const RESULT& r, std::size_t i);
double margin(const RESULT& r, const TEMPLATE_INFO& templates);

// A row of a table of takes: take index of takes, its result, and the templates it was scored
// against.
struct TAKE_ROW {
    const TAKES& takes;
    const TEMPLATE_INFO& templates;
    std::size_t index;
    const RESULT& result;

    const std::string& path() const { return takes.takes[index].path; }
    const std::string& label() const {
        return takes.labels[static_cast<std::size_t>(takes.takes[index].label)];
    }
};

// A row of a table of takes as read back: its take's index, path and label, and its result.
struct READ_ROW {
    std::size_t index = 0;
    TAKE take;
    std::string label;
    RESULT result;
};

// One column of a table of takes, as the option table has rows (platform/arguments.h): its name
// in the header row, its field of a row, and how the field read back sets a row (the refusal,
// or an empty string; none in a table that is only written). A text column's fields are escaped
// as tsv_field escapes them, and read back unescaped; the others are numbers and names of this
// program's own, written and read as they are.
struct TAKE_COLUMN {
    std::string name;
    bool text = false;
    std::function<std::string(const TAKE_ROW& row)> field;
    std::function<std::string(std::string_view field, READ_ROW& row)> read = {};
};

// The header row of a table: the names of its columns.
std::string header_row(const std::vector<TAKE_COLUMN>& columns);

// Writes head, the header row of columns, then a row of each take that wanted wants (every take
// when it is empty). Text fields are written as tsv_field writes them, or, on_terminal, with
// every control character escaped as platform::shown escapes it, so that no name drives the
// terminal.
bool write_table(std::FILE* out, const std::string& head, const std::vector<TAKE_COLUMN>& columns,
                 const TAKES& takes, const TEMPLATE_INFO& templates,
                 const std::vector<RESULT>& results,
                 const std::function<bool(std::size_t index)>& wanted = {},
                 bool on_terminal = false);

// The table of takes (--tsv): path, label, decision, the ten distances. A distance is empty where
// the slot has no template, or the take was not recognised.
const std::vector<TAKE_COLUMN>& tsv_columns();

// A distance as the tables write it: the shortest text that reads back as the same float.
std::string distance_text(float distance);

// The table of takes, written by write_table.
bool write_tsv(std::FILE* out, const TAKES& takes, const TEMPLATE_INFO& templates,
               const std::vector<RESULT>& results, bool on_terminal = false);

CONFUSION_PICTURE picture_of(const TAKES& takes, const SCORES& scores);

// "86.7%"
std::string percent(long part, long whole);

// A field of a table of takes: tabs, newlines, returns and backslashes written as \t, \n, \r
// and \\, so that a row stays one line of tab-separated fields.
std::string tsv_field(std::string_view text);

}  // namespace tameval
