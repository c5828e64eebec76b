/*
 * Counts the decisions of a run and writes them as text, as a tab-separated table and as the data
 * of a picture. score reduces the results to totals, per-label counts and a matrix, which the
 * printing functions and picture_of then read. Results and takes are parallel lists: results[i]
 * belongs to takes.takes[i], whose label number leads to a slot through takes.slot. The report
 * escapes its label and slot names once, into REPORT_NAMES, before it prints its parts. The table
 * goes through write_table, where each column makes its own field from a row.
 */
#include "tameval/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/report.h"
#include "takes/hear_take.h"

namespace tameval {
namespace {

// Names from outside (labels, paths) are shown with their control characters escaped.
std::string name_of_column(const TAKES& takes, int column) {
    return column == no_template ? "none" : platform::shown(takes.slot_name(column));
}

// A take too short to analyse still counts as tested. column_of gives it no_template, so it lowers
// the accuracy instead of dropping out of it; only a skipped take is left out.
bool tested(const RESULT& r) {
    return r.role == ROLE::test && r.heard.outcome != OUTCOME::skipped;
}

// The decision of a tested take as a column: its slot, or the column of no_template (none) when
// it was too short.
int column_of(const RESULT& r) {
    return r.heard.outcome == OUTCOME::analysed ? r.decision : no_template;
}

std::string pad(std::string_view text, std::size_t width, bool right) {
    std::string out;
    // The comparison comes before the subtraction because the sizes are unsigned: a text longer
    // than width would otherwise ask for a huge fill. Such a text is kept whole, not cut. Width is
    // counted in bytes.
    const std::size_t fill = width > text.size() ? width - text.size() : 0;
    if (right) out.append(fill, ' ');
    out.append(text);
    if (!right) out.append(fill, ' ');
    return out;
}

}  // namespace

// The backslash is escaped too, which keeps the text reversible: a real tab becomes \t, while a
// backslash followed by the letter t becomes \\t, so the two stay apart when read back.
std::string tsv_field(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

std::string percent(long part, long whole) {
    // With nothing tested there is no share to give, and this also avoids a division by zero.
    // Otherwise 13 of 15 gives 86.666..., shown as "86.7%".
    if (whole <= 0) return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%",
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// Works in two passes over the results: the first finds which columns the matrix needs, the second
// fills it. The matrix can only be sized between them, and both passes must use the same tested
// and column_of, or a decision could lack its column.
SCORES score(const TAKES& takes, const std::vector<RESULT>& results) {
    SCORES s;
    const std::size_t labels = takes.labels.size();
    s.label_tested.assign(labels, 0);
    s.label_correct.assign(labels, 0);
    // Columns: every slot that a label has or that was decided, in slot order, then none.
    bool column[template_slots] = {};
    // A label's own slot gets a column even if nothing was decided as it. A slot that no label has
    // gets one only when a tested take was decided as it, which can happen with templates that
    // come from a file.
    for (const int slot : takes.slot) column[slot] = true;
    for (const RESULT& r : results)
        if (tested(r) && column_of(r) != no_template) column[column_of(r)] = true;
    for (int slot = 0; slot < template_slots; ++slot)
        if (column[slot]) s.columns.push_back(slot);
    // The column of none is added even when its counts are all zero, and it stands last. With
    // labels in slots 0 and 3 and one take decided as 5, the columns are 0, 3, 5, none.
    s.columns.push_back(no_template);
    s.matrix.assign(labels, std::vector<long>(s.columns.size(), 0));
    for (std::size_t i = 0; i < results.size(); ++i) {
        const RESULT& r = results[i];
        if (!tested(r)) continue;
        const auto label = static_cast<std::size_t>(takes.takes[i].label);
        const int decided = column_of(r);
        // A label's slot is a real slot, so a decision of none is never right, whether the take
        // was too short or no template was chosen.
        const bool right = decided == takes.slot[label];
        ++s.tested;
        ++s.label_tested[label];
        if (right) {
            ++s.correct;
            ++s.label_correct[label];
        }
        // Turns the decision into its position among the columns, which differs from the slot
        // number: with columns 0, 3, 5, none a decision of 5 goes to position 2. The first pass
        // has made sure that the search finds it.
        const auto at = std::find(s.columns.begin(), s.columns.end(), decided) - s.columns.begin();
        ++s.matrix[label][static_cast<std::size_t>(at)];
    }
    return s;
}

namespace {

// The names of the report, escaped, and the text of where the templates came from.
struct REPORT_NAMES {
    std::vector<std::string> labels;  // of each label
    std::vector<std::string> slots;   // of each slot with a template
    std::string from;                 // "the first take of each label", "'FILE'"
};

// The head: the takes, the templates, how each take was heard and the accuracy.
void print_head(std::FILE* out, const std::string& source, const TAKES& takes,
                const REPORT_NAMES& names, const SCORES& scores, bool whole) {
    std::string slot_text;
    for (const auto& name : names.slots) slot_text += (slot_text.empty() ? "" : ", ") + name;
    std::fprintf(out, "tameval: %zu takes of %zu labels in '%s'\n", takes.takes.size(),
                 takes.labels.size(), platform::shown(source).c_str());
    std::fprintf(out, "Templates: %s (%zu: %s)\n", names.from.c_str(), names.slots.size(),
                 names.slots.empty() ? "none" : slot_text.c_str());
    const std::string heard = whole ? std::string("whole, as the utterance (--whole)")
                                    : "as tamrin --mic hears a file: the card at " +
                                          std::to_string(programs::card_rate_hz) +
                                          " Hz, the end-point rule";
    std::fprintf(out, "Each take heard %s\n", heard.c_str());
    std::fprintf(out, "\nAccuracy: %ld of %ld correct (%s)\n", scores.correct, scores.tested,
                 percent(scores.correct, scores.tested).c_str());
}

// Both tables take the width of their first column from here, so their label columns line up with
// each other. The least width is that of the heading.
std::size_t label_width(const REPORT_NAMES& names) {
    std::size_t width = 5;  // "Label"
    for (const auto& label : names.labels) width = std::max(width, label.size());
    return width;
}

// A label with no tested take keeps its row, with zeros and "-" as its accuracy, since percent has
// nothing to divide by.
void print_per_label(std::FILE* out, const REPORT_NAMES& names, const SCORES& scores) {
    const std::size_t width = label_width(names);
    std::fprintf(out, "\n%s  Tested  Correct  Accuracy\n", pad("Label", width, false).c_str());
    for (std::size_t l = 0; l < names.labels.size(); ++l) {
        std::fprintf(out, "%s  %6ld  %7ld  %8s\n", pad(names.labels[l], width, false).c_str(),
                     scores.label_tested[l], scores.label_correct[l],
                     percent(scores.label_correct[l], scores.label_tested[l]).c_str());
    }
}

// The confusion matrix: each column as wide as its name or its largest count.
void print_confusion(std::FILE* out, const TAKES& takes, const REPORT_NAMES& names,
                     const SCORES& scores) {
    const std::size_t width = label_width(names);
    std::vector<std::size_t> widths;
    for (std::size_t c = 0; c < scores.columns.size(); ++c) {
        std::size_t w = name_of_column(takes, scores.columns[c]).size();
        for (const auto& row : scores.matrix) w = std::max(w, std::to_string(row[c]).size());
        // The least width is 3. A column named 7 whose largest count is 9 gets 3, with a largest
        // count of 1500 it gets 4, and the column of none gets at least 4.
        widths.push_back(std::max<std::size_t>(w, 3));
    }
    std::fprintf(out,
                 "\nConfusion matrix (rows: the label spoken; columns: the decision; none: too "
                 "short, or no template near enough):\n");
    std::string line = pad("", width, false);
    for (std::size_t c = 0; c < scores.columns.size(); ++c) {
        line += ' ';
        line += pad(name_of_column(takes, scores.columns[c]), widths[c], true);
    }
    std::fprintf(out, "%s\n", line.c_str());
    for (std::size_t l = 0; l < names.labels.size(); ++l) {
        line = pad(names.labels[l], width, false);
        for (std::size_t c = 0; c < scores.columns.size(); ++c) {
            const long n = scores.matrix[l][c];
            line += ' ';
            // A zero is printed as a dot, so the counts that are there stand out in a sparse
            // matrix.
            line += pad(n == 0 ? "." : std::to_string(n), widths[c], true);
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
}

// A list of the report: its heading and count, then its lines, escaped; nothing when it has none.
void print_list(std::FILE* out, const char* heading, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    std::fprintf(out, "\n%s (%zu):\n", heading, lines.size());
    for (const auto& l : lines) std::fprintf(out, "  %s\n", platform::shown(l).c_str());
}

// The line of each take that wanted wants, as describe says it.
template <typename WANTED, typename DESCRIBE>
std::vector<std::string> takes_where(const std::vector<RESULT>& results, WANTED&& wanted,
                                     DESCRIBE&& describe) {
    // The lines are gathered before anything is printed because print_list puts their count in the
    // heading and leaves the heading out when there are none. The index is passed along with the
    // result because a RESULT does not hold its path.
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < results.size(); ++i)
        if (wanted(i, results[i])) lines.push_back(describe(i, results[i]));
    return lines;
}

// The labels that could not be tested, and why: no template, or their one take is it.
std::vector<std::string> untestable_labels(const TAKES& takes, const TEMPLATE_INFO& templates,
                                           const REPORT_NAMES& names, const SCORES& scores) {
    std::vector<std::string> lines;
    for (std::size_t l = 0; l < takes.labels.size(); ++l) {
        // A label whose slot has a template is listed only when none of its takes was tested. One
        // without a template is listed in any case, and the wording then depends on whether the
        // templates came from a file.
        if (templates.trained[takes.slot[l]]) {
            if (scores.label_tested[l] == 0)
                lines.push_back("label " + names.labels[l] +
                                ": one take only, which is its template");
            continue;
        }
        lines.push_back("label " + names.labels[l] + ": no template" +
                        (!templates.file.empty() ? " in " + names.from
                                                 : std::string(" (no take of it could be one)")));
    }
    return lines;
}

// The takes that need a look: not ended by the rule, too short, skipped; the labels that could
// not be tested; the takes decided wrong.
void print_takes_to_look_at(std::FILE* out, const TAKES& takes, const TEMPLATE_INFO& templates,
                            const std::vector<RESULT>& results, const REPORT_NAMES& names,
                            const SCORES& scores) {
    const auto path = [&](std::size_t i, const RESULT&) { return takes.takes[i].path; };
    print_list(
        out,
        "Not ended by the recording rule; the end of the file ended them, as a key does in tamrin",
        takes_where(
            results,
            [](std::size_t, const RESULT& r) {
                // Skipped takes are left to their own list. A take that is too short and was not
                // ended by the rule appears both here and in the next list.
                return r.heard.outcome != OUTCOME::skipped && !r.heard.ended_by_rule;
            },
            path));
    print_list(
        out, "Too short to analyse (fewer than 800 samples)",
        takes_where(
            results,
            [](std::size_t, const RESULT& r) { return r.heard.outcome == OUTCOME::too_short; },
            [&](std::size_t i, const RESULT& r) {
                // The notes in the brackets build up: the sample count first, then the reason if
                // there is one, then that the take was tried as a template and could not be one.
                return takes.takes[i].path + " (" + std::to_string(r.heard.samples) + " samples" +
                       (r.reason.empty() ? "" : "; " + r.reason) +
                       (r.role == ROLE::untrained ? "; not a template" : "") + ")";
            }));
    print_list(
        out, "Skipped",
        takes_where(
            results,
            [](std::size_t, const RESULT& r) { return r.heard.outcome == OUTCOME::skipped; },
            [&](std::size_t i, const RESULT& r) { return takes.takes[i].path + ": " + r.reason; }));
    // Made of escaped names already: written as it is.
    const std::vector<std::string> untestable = untestable_labels(takes, templates, names, scores);
    if (!untestable.empty()) {
        std::fprintf(out, "\nUntestable (%zu):\n", untestable.size());
        for (const auto& l : untestable) std::fprintf(out, "  %s\n", l.c_str());
    }
    print_list(
        out, "Wrong (label, decision, margin to the runner-up)",
        takes_where(
            results, [&](std::size_t i, const RESULT& r) { return is_wrong(takes, r, i); },
            [&](std::size_t i, const RESULT& r) {
                const double m = margin(r, templates);
                char text[64];
                std::snprintf(text, sizeof text, "%.1f", m);
                // A margin that is NaN, as with a single template, is written as none; the number
                // formatted above is then not used.
                return takes.takes[i].path + ": " +
                       names.labels[static_cast<std::size_t>(takes.takes[i].label)] + ", decided " +
                       (r.decision == no_template ? std::string("none")
                                                  : takes.slot_name(r.decision)) +
                       ", margin " + (std::isnan(m) ? std::string("none") : std::string(text));
            }));
}

}  // namespace

void print_report(std::FILE* out, const std::string& source, const TAKES& takes,
                  const TEMPLATE_INFO& templates, const std::vector<RESULT>& results,
                  const SCORES& scores, bool whole) {
    REPORT_NAMES names;
    for (const auto& label : takes.labels) names.labels.push_back(platform::shown(label));
    for (int slot = 0; slot < template_slots; ++slot)
        if (templates.trained[slot]) names.slots.push_back(platform::shown(takes.slot_name(slot)));
    // The order matters: a stated origin wins over the file name, and the plain wording is used
    // only when both are empty. The file name is escaped here, while the origin is taken as it
    // stands.
    names.from = !templates.origin.empty() ? templates.origin
                 : templates.file.empty()  ? "the first take of each label"
                                           : "'" + platform::shown(templates.file) + "'";
    print_head(out, source, takes, names, scores, whole);
    print_per_label(out, names, scores);
    print_confusion(out, takes, names, scores);
    print_takes_to_look_at(out, takes, templates, results, names, scores);
}

// Only the labels are filled in, since the two tables read nothing else from REPORT_NAMES. Slot
// names for the matrix come from takes through name_of_column.
void print_scores(std::FILE* out, const TAKES& takes, const SCORES& scores) {
    REPORT_NAMES names;
    for (const auto& label : takes.labels) names.labels.push_back(platform::shown(label));
    print_per_label(out, names, scores);
    print_confusion(out, takes, names, scores);
}

// A take decided as none counts as wrong, because no_template differs from its label's slot. The
// index must be that of the take the result belongs to.
bool is_wrong(const TAKES& takes, const RESULT& r, std::size_t i) {
    return r.role == ROLE::test && r.heard.outcome == OUTCOME::analysed &&
           r.decision != takes.slot[static_cast<std::size_t>(takes.takes[i].label)];
}

// The margin is not stored with the result: it is worked out again from the kept distances. Slots
// without a template hold a distance of 0, so the trained flags are needed to keep them from
// looking nearest.
double margin(const RESULT& r, const TEMPLATE_INFO& templates) {
    return voicelib::decide(r.distance, templates.trained).margin();
}

std::string distance_text(float distance) {
    char text[32];
    // to_chars without a precision gives the shortest text that reads back as the same float, so
    // 0.1f is written 0.1. It also ignores the locale, so the decimal point stays a point.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, distance);
    return ec == std::errc() ? std::string(text, end) : std::string("nan");
}

// The table is built on the first call and lives until the program ends, so callers may hold on to
// the reference.
const std::vector<TAKE_COLUMN>& tsv_columns() {
    static const std::vector<TAKE_COLUMN> columns = [] {
        std::vector<TAKE_COLUMN> table = {
            {.name = "path", .text = true, .field = [](const TAKE_ROW& row) { return row.path(); }},
            {.name = "label",
             .text = true,
             .field = [](const TAKE_ROW& row) { return row.label(); }},
            {.name = "decision",
             .text = true,
             .field =
                 [](const TAKE_ROW& row) {
                     const RESULT& r = row.result;
                     // The order of these tests picks the word. A skipped outcome wins over the
                     // role, and the role of template or untestable wins over too-short. A take
                     // tried as a template without success has no word of its own here and shows
                     // as skipped or too-short.
                     if (r.heard.outcome == OUTCOME::skipped) return std::string("skipped");
                     if (r.role == ROLE::trains) return std::string("template");
                     if (r.role == ROLE::untestable) return std::string("untestable");
                     if (r.heard.outcome == OUTCOME::too_short) return std::string("too-short");
                     return r.decision == no_template ? std::string("none")
                                                      : row.takes.slot_name(r.decision);
                 }},
        };
        for (int k = 0; k < template_slots; ++k)
            table.push_back({.name = "d" + std::to_string(k), .field = [k](const TAKE_ROW& row) {
                                 const RESULT& r = row.result;
                                 const bool recognised =
                                     r.role == ROLE::test && r.heard.outcome == OUTCOME::analysed;
                                 // An unused distance is an empty field, not a missing one, so
                                 // each row keeps the same number of tabs. Its stored 0 would
                                 // otherwise read as a perfect match.
                                 return recognised && row.templates.trained[k]
                                            ? distance_text(r.distance[k])
                                            : std::string();
                             }});
        return table;
    }();
    return columns;
}

std::string header_row(const std::vector<TAKE_COLUMN>& columns) {
    std::string text;
    for (const TAKE_COLUMN& column : columns) text += (text.empty() ? "" : "\t") + column.name;
    return text;
}

// Head is written as given, with no newline added after it, so a head that is to stand on lines of
// its own must end in one. The result is false as soon as a write falls short, and by then part of
// the table may be out.
bool write_table(std::FILE* out, const std::string& head, const std::vector<TAKE_COLUMN>& columns,
                 const TAKES& takes, const TEMPLATE_INFO& templates,
                 const std::vector<RESULT>& results,
                 const std::function<bool(std::size_t index)>& wanted, bool on_terminal) {
    std::string text = head + header_row(columns) + "\n";
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (wanted && !wanted(i)) continue;
        // The row only refers to takes, templates and the result, so a column must return its
        // field as a string of its own, as field does.
        const TAKE_ROW row{takes, templates, i, results[i]};
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string field = columns[c].field(row);
            if (c > 0) text += '\t';
            text += !columns[c].text ? field
                    : on_terminal    ? platform::shown(field)
                                     : tsv_field(field);
        }
        text += "\n";
        // Rows collect in memory and go out once they pass 65536 bytes, which bounds the memory
        // for a long table. The check comes after a whole row, so the buffer can exceed that by
        // one row.
        if (text.size() > 1 << 16) {
            if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) return false;
            text.clear();
        }
    }
    // If the buffer was just emptied this writes nothing and compares 0 with 0, which is success.
    // True means that stdio took the bytes; an error may still come up at a later flush or close.
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

bool write_tsv(std::FILE* out, const TAKES& takes, const TEMPLATE_INFO& templates,
               const std::vector<RESULT>& results, bool on_terminal) {
    return write_table(out, "", tsv_columns(), takes, templates, results, {}, on_terminal);
}

// The counts are indexed by the positions of rows and columns, so the labels and the columns must
// stay in the order that score used.
CONFUSION_PICTURE picture_of(const TAKES& takes, const SCORES& scores) {
    CONFUSION_PICTURE p;
    p.title = "tameval: " + std::to_string(scores.correct) + " of " +
              std::to_string(scores.tested) + " correct (" +
              percent(scores.correct, scores.tested) + ")";
    p.rows = takes.labels;
    for (const int c : scores.columns) p.columns.push_back(name_of_column(takes, c));
    p.counts = scores.matrix;
    return p;
}

}  // namespace tameval
