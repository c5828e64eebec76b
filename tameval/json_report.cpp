/*
 * Turns the scores and results of one run into a single JSON object and writes it to an open
 * stream. The whole text is built in one string and handed over in one write at the end, so
 * nothing reaches the stream while the report is still being put together. Small helpers return
 * finished JSON fragments, which the main function joins without further escaping. Labels, the
 * per-label scores and the rows of the matrix are matched by position, as are takes and results,
 * so their orders must agree.
 */
#include "tameval/json_report.h"

#include <charconv>

namespace tameval {
namespace {

// A number in the shortest form that reads back as the same double.
std::string json_number(double value) {
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308,
    // so 32 leave room.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("null");
}

// 3 of 4 gives 0.75. With nothing tested the answer is null, not 0, which would read as all wrong;
// the check also keeps out 0/0, whose "nan" is not JSON.
std::string accuracy(long correct, long tested) {
    return tested > 0 ? json_number(static_cast<double>(correct) / static_cast<double>(tested))
                      : "null";
}

std::string name_of_column(const TAKES& takes, int column) {
    return column == no_template ? "none" : takes.slot_name(column);
}

// Joins what each returns for the items on one line: 1 and 2 give [1, 2], no items give []. The
// returned text goes in as it is, so each must quote and escape strings itself.
template <typename ITEMS, typename EACH>
std::string array(const ITEMS& items, EACH&& each) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : items) {
        out += first ? "" : ", ";
        out += each(item);
        first = false;
    }
    return out + "]";
}

}  // namespace

// more is pasted in as it stands before the closing brace: either empty, or complete members with
// no comma after the last.
bool write_json(std::FILE* out, const std::string& source, const TAKES& takes,
                const TEMPLATE_INFO& templates, const std::vector<RESULT>& results,
                const SCORES& scores, bool whole, const std::string& more) {
    const auto string = [](const std::string& s) { return json_string(s); };
    const auto count = [](long n) { return std::to_string(n); };
    std::vector<std::string> slots;
    for (int slot = 0; slot < template_slots; ++slot)
        if (templates.trained[slot]) slots.push_back(takes.slot_name(slot));

    std::string j = "{\n";
    j += "  \"source\": " + json_string(source) + ",\n";
    j += std::string("  \"heard\": ") + (whole ? "\"whole\"" : "\"rule\"") + ",\n";
    j += "  \"takes\": " + std::to_string(takes.takes.size()) + ",\n";
    j += "  \"labels\": " + array(takes.labels, string) + ",\n";
    j += "  \"templates\": {\"origin\": ";
    j += templates.file.empty() ? "\"first takes\", \"file\": null"
                                : "\"file\", \"file\": " + json_string(templates.file);
    j += ", \"slots\": " + array(slots, string) + "},\n";
    j += "  \"tested\": " + count(scores.tested) + ",\n";
    j += "  \"correct\": " + count(scores.correct) + ",\n";
    j += "  \"accuracy\": " + accuracy(scores.correct, scores.tested) + ",\n";
    j += "  \"per_label\": [";
    for (std::size_t l = 0; l < takes.labels.size(); ++l) {
        j += l == 0 ? "\n" : ",\n";
        j += "    {\"label\": " + json_string(takes.labels[l]) +
             ", \"tested\": " + count(scores.label_tested[l]) +
             ", \"correct\": " + count(scores.label_correct[l]) +
             ", \"accuracy\": " + accuracy(scores.label_correct[l], scores.label_tested[l]) + "}";
    }
    j += "\n  ],\n";
    j += "  \"confusion\": {\n    \"rows\": " + array(takes.labels, string) + ",\n";
    j += "    \"columns\": " +
         array(scores.columns, [&](int c) { return json_string(name_of_column(takes, c)); }) +
         ",\n";
    j += "    \"counts\": [";
    for (std::size_t l = 0; l < scores.matrix.size(); ++l)
        j += (l == 0 ? "\n      " : ",\n      ") + array(scores.matrix[l], count);
    j += "\n    ]\n  },\n";

    // A take can stand in both not_ended and too_short, since the two tests are independent; a
    // skipped one appears only in skipped.
    std::vector<std::string> not_ended, too_short, skipped, untestable;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const RESULT& r = results[i];
        const std::string path = json_string(takes.takes[i].path);
        if (r.heard.outcome != OUTCOME::skipped && !r.heard.ended_by_rule)
            not_ended.push_back(path);
        if (r.heard.outcome == OUTCOME::too_short)
            too_short.push_back(
                "{\"path\": " + path + ", \"samples\": " + std::to_string(r.heard.samples) +
                ", \"tried_as_template\": " + (r.role == ROLE::untrained ? "true" : "false") + "}");
        if (r.heard.outcome == OUTCOME::skipped)
            skipped.push_back("{\"path\": " + path + ", \"reason\": " + json_string(r.reason) +
                              "}");
    }
    // A label with a template is listed only if no take of it was tested; one without a template
    // is listed whatever its counts.
    for (std::size_t l = 0; l < takes.labels.size(); ++l) {
        const std::string label = json_string(takes.labels[l]);
        if (templates.trained[takes.slot[l]]) {
            if (scores.label_tested[l] == 0)
                untestable.push_back("{\"label\": " + label + ", \"why\": \"only its template\"}");
            continue;
        }
        untestable.push_back("{\"label\": " + label + ", \"why\": \"no template\"}");
    }
    // JSON allows no comma after the last member, so last must be true only when nothing follows;
    // for the final list that depends on more.
    const auto list = [&](const char* key, const std::vector<std::string>& items, bool last) {
        j += std::string("  \"") + key + "\": [";
        for (std::size_t i = 0; i < items.size(); ++i)
            j += (i == 0 ? "\n    " : ",\n    ") + items[i];
        j += items.empty() ? "]" : "\n  ]";
        j += last ? "\n" : ",\n";
    };
    list("not_ended_by_rule", not_ended, false);
    list("too_short", too_short, false);
    list("skipped", skipped, false);
    list("untestable", untestable, more.empty());
    j += more + "}\n";
    // A short write gives false. True means the stream took every byte, though some may still be
    // buffered: flushing and closing stay with the caller.
    return std::fwrite(j.data(), 1, j.size(), out) == j.size();
}

}  // namespace tameval
