/*
 * Turns the --method, --cmn, --reject and --endpoint options into a METHOD_CHOICE and lays that
 * choice over a vocabulary's own settings. method_rows builds the option rows, whose callbacks
 * either store a value in the choice and return an empty string, or return a refusal and leave the
 * choice as it was. settings_over and reject_over belong after those callbacks have run, because a
 * field still unset falls back to the vocabulary's value.
 */
#include "voicelib/method_options.h"

#include <charconv>
#include <cmath>
#include <string>

namespace voicelib {

MethodSettings METHOD_CHOICE::settings_over(const MethodSettings& own) const {
    MethodSettings s = own;
    if (!methods.empty()) s.method = methods.front();
    // The --cmn row only stores true, so the option can turn normalisation on over a vocabulary
    // that has it off, but not the reverse.
    if (cmn) s.cmn = *cmn;
    return s;
}

float METHOD_CHOICE::reject_over(float own) const {
    return reject.value_or(own);
}

std::string method_names() {
    std::string names;
    for (const Method m : all_methods()) {
        if (!names.empty()) names += ", ";
        names += method_name(m);
    }
    return names;
}

// The callbacks capture choice by reference, so it must outlive the returned rows.
std::vector<platform::OPTION> method_rows(METHOD_CHOICE& choice, bool several) {
    return {
        {.heading = "Method:\n",
         .name = "--method",
         .value_name = "NAME",
         .help = std::string(several ? "recognise by NAME (given again: each method compared)"
                                     : "recognise by NAME") +
                 ":\n" + method_names() + " (default: the templates file's, else seed)",
         .set = [&choice, several](const std::string& value) -> std::string {
             Method m{};
             if (!parse_method(value, m))
                 return "--method takes " + method_names() + ", not '" + value + "'";
             if (!several && !choice.methods.empty()) return "--method is given twice";
             for (const Method given : choice.methods)
                 if (given == m) return "--method " + value + " is given twice";
             choice.methods.push_back(m);
             return {};
         },
         .needs = "a method"},
        {.name = "--cmn",
         .help = "cepstral mean normalisation of each take",
         .set = [&choice](const std::string&) -> std::string {
             choice.cmn = true;
             return {};
         }},
        {.name = "--reject",
         .value_name = "DIST",
         .help = "a take whose nearest template is farther than DIST\nis rejected (no template)",
         .set = [&choice](const std::string& value) -> std::string {
             float dist = 0;
             const auto [end, error] =
                 std::from_chars(value.data(), value.data() + value.size(), dist);
             // from_chars stops at the first character it cannot use, so the end must be compared
             // too: "12x" yields 12 but stops before the x and is refused. It also accepts "inf"
             // and "nan", which isfinite turns away.
             if (error != std::errc() || end != value.data() + value.size() ||
                 !std::isfinite(dist) || dist < 0)
                 return "--reject takes a distance (a number, 0 or more), not '" + value + "'";
             choice.reject = dist;
             return {};
         },
         .needs = "a distance"},
        {.name = "--endpoint",
         .value_name = "NAME",
         .help = "the end point: seed (a fixed mark) or floor (a mark\nabove the room's noise)",
         .set = [&choice](const std::string& value) -> std::string {
             endpoint::Mark m{};
             if (!endpoint::parse_mark(value, m))
                 return "--endpoint takes seed or floor, not '" + value + "'";
             choice.endpoint = m;
             return {};
         },
         .needs = "seed or floor"},
    };
}

}  // namespace voicelib
