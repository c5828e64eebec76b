/*
 * Picks out of the results the takes that need explaining, hears each sound file again, decides on
 * it with the template set and saves the explanation in a folder. Results and takes are matched by
 * index, so both lists must be in the same order. An unusable folder ends the work at once, while
 * a take that fails is reported, turns the answer to false and leaves the rest to go on.
 */
#include "tameval/explain_wrong.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "explain/explain.h"
#include "platform/report.h"

namespace tameval {
namespace {

// A file name from text: each character that is not a letter, a digit, '.', '-' or '_' as '_'.
std::string file_name_of(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        // Works on bytes, so an accented letter of two bytes in UTF-8 becomes two underscores.
        out += plain ? c : '_';
    }
    return out;
}

}  // namespace

bool explain_wrong(const std::string& dir, const TAKES& takes, const std::vector<RESULT>& results,
                   const TEMPLATE_SET& set, bool whole) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error || !std::filesystem::is_directory(dir)) {
        platform::report("cannot use the explain directory '%s': %s", dir.c_str(),
                         error ? error.message().c_str() : "not a directory");
        return false;
    }
    bool all = true;
    std::set<std::string> used;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The puzzling takes: the wrong ones, those too short, those the rule never cut.
        const RESULT& r = results[i];
        // With whole set the rule had no part in the hearing, so a take it did not end is no
        // puzzle then.
        const bool puzzling =
            is_wrong(takes, r, i) || r.heard.outcome == OUTCOME::too_short ||
            (r.heard.outcome != OUTCOME::skipped && !r.heard.ended_by_rule && !whole);
        if (!puzzling) continue;
        const TAKE& take = takes.takes[i];
        const std::string base =
            file_name_of(takes.labels[static_cast<std::size_t>(take.label)] + "-" +
                         std::filesystem::path(take.path).stem().string());
        std::string name = base;
        // The insertion is itself the test for a free name: a second "yes-a" becomes "yes-a-2", a
        // third "yes-a-3".
        for (int n = 2; !used.insert(name).second; ++n) name = base + "-" + std::to_string(n);
        explain::TRACE trace;
        std::string why;
        if (!explain::hear_file(take.path, whole, trace, why)) {
            platform::report("cannot explain '%s': %s", take.path.c_str(), why.c_str());
            all = false;
            continue;
        }
        explain::decide(trace, set);
        if (!explain::save_explanation(dir, name, trace, why)) {
            platform::report("%s", why.c_str());
            all = false;
        }
    }
    return all;
}

}  // namespace tameval
