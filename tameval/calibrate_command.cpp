/*
 * Finds a rejection threshold by trying labelled takes both as known and as unknown words.
 * calibrate_takes finds the takes, trains templates, measures the remaining takes against them and
 * passes two parallel lists of distances to voicelib::calibrate. calibrate_command parses the
 * options, wires the board before any take is heard, and then draws its text, JSON, picture and
 * templates file from the one CALIBRATED result. The numbers that calibrate_takes returns on
 * failure serve directly as exit statuses.
 */
#include "tameval/calibrate_command.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/arguments.h"
#include "platform/files/replace_file.h"
#include "platform/report.h"
#include "platform/wiring.h"
#include "tameval/curve_png.h"
#include "tameval/json_report.h"
#include "tameval/outputs.h"
#include "tameval/progress.h"
#include "tameval/scoring.h"
#include "tameval/takes.h"
#include "tameval/workers.h"
#include "voicelib/calibration.h"
#include "voicelib/sbaudio.h"
#include "voicelib/templates_file.h"

namespace tameval {
namespace {

using platform::bad_usage;

// The distance of a trial in which no template came into question: it lies beyond any finite
// threshold. It differs from the NAN used below, which marks a take that had no trial.
constexpr float never = std::numeric_limits<float>::infinity();

// An empty out, png or json means that output was not asked for. jobs stays 0 until parse puts the
// number of cores in its place.
struct CALIBRATE_OPTIONS {
    std::string source, out, png, json;
    SCORING scoring;
    double false_accept = 0.05;  // 0 to 1
    int jobs = 0;
};

// The affinity mask comes first because it counts the processors this process may run on, which
// can be fewer than the machine has. The count of online processors serves when the mask cannot be
// read, and the result is at least 1.
int cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// The setters write straight into o while the command line is read. Each returns its complaint, or
// an empty string to accept the value, so the check for a missing source and the default for jobs
// have to wait until parsing is done.
CALIBRATE_OPTIONS parse(int argc, char** argv) {
    CALIBRATE_OPTIONS o;
    platform::OPTION_TABLE table;
    table.head =
        "usage: tameval calibrate DIR | LIST [options]\n"
        "A rejection threshold from the takes, leaving one word out: each label's first take\n"
        "(or takes) its templates, every other take tried as a known word (against all the\n"
        "templates) and as an unknown one (against the other labels' templates); then the\n"
        "false accepts and false rejects at every threshold, the equal error rate, and the\n"
        "threshold for a false-accept rate.\n";
    table.rows = {
        {.name = "DIR",
         .help = "the takes, as for tameval (two labels at least)",
         .set =
             [&o](const std::string& s) {
                 // A second folder or list is refused, not allowed to replace the first.
                 if (!o.source.empty()) return "one folder or list only, not also '" + s + "'";
                 o.source = s;
                 return std::string();
             }},
        {.name = "LIST", .help = "a list file of PATH<TAB>LABEL lines"},
        {.name = "--false-accept",
         .value_name = "PERCENT",
         .help = "the false-accept rate the threshold keeps to (default 5)",
         .set =
             [&o](const std::string& text) {
                 char* end = nullptr;
                 // strtod sets errno on a range error but does not clear it on success, so an old
                 // value would make a good number look bad.
                 errno = 0;
                 const double p = std::strtod(text.c_str(), &end);
                 // The range test is written as a negation so that "nan", which strtod accepts,
                 // fails it too. "5%" is refused because end stops at the percent sign.
                 if (text.empty() || *end != '\0' || errno != 0 || !(p >= 0 && p <= 100))
                     return "--false-accept takes a percentage from 0 to 100, not '" + text + "'";
                 // Kept as a share from here on: 5 becomes 0.05.
                 o.false_accept = p / 100;
                 return std::string();
             },
         .needs = "a percentage"},
        {.name = "--output",
         .alias = "-o",
         .value_name = "FILE",
         .help = "save the templates with that threshold (version 2), for tamrin",
         .set = platform::store_in(o.out),
         .needs = "a value"},
        {.name = "--png",
         .value_name = "FILE",
         .help = "draw the two rates against the threshold",
         .set = platform::store_in(o.png),
         .needs = "a value"},
        {.name = "--json",
         .value_name = "FILE",
         .help = "write the rates and trials as JSON ('-': standard output)",
         .set = platform::store_in(o.json),
         .needs = "a value"},
        jobs_option(o.jobs),
    };
    for (auto& row : scoring_options(o.scoring, false)) table.rows.push_back(std::move(row));
    table.rows.push_back(platform::help_option());
    table.rows.push_back(platform::version_option());
    table.foot =
        "Exit status: 0 when calibrated, 1 when a file could not be written or no threshold\n"
        "keeps to the false-accept rate for -o, 2 when there is nothing to calibrate.\n";
    table.help_column = 20;
    platform::parse_command_line(table, argc, argv);
    if (o.source.empty()) bad_usage("no folder or list of takes given");
    if (o.jobs == 0) o.jobs = cores();
    return o;
}

// A number as JSON takes it. JSON has no infinity or NaN, so those become null. to_chars gives the
// shortest text that reads back as the same double and ignores the locale, so the decimal sign is
// a point.
std::string number(double value) {
    if (!std::isfinite(value)) return "null";
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("null");
}

// Takes a share, not a percentage: 0.125 gives "12.5%".
std::string percent_text(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", 100 * share);
    return text;
}

bool write_to(const std::string& path, const char* what, const std::string& text) {
    // Used for standard output and as the callback that fills the file in replace_file; a short
    // write counts as a failure.
    const auto write = [&](std::FILE* f) {
        return std::fwrite(text.data(), 1, text.size(), f) == text.size();
    };
    if (path == "-") {
        // fwrite may leave the text in stdio's buffer, so an output that cannot take it may show
        // the error only at the flush.
        if (write(stdout) && std::fflush(stdout) == 0) return true;
        platform::report("cannot write the %s to standard output: %s", what, std::strerror(errno));
        return false;
    }
    std::string error;
    if (platform::replace_file(path, write, error)) return true;
    platform::report("cannot write the %s '%s': %s", what, path.c_str(), error.c_str());
    return false;
}

}  // namespace

// Returns 0, or the exit status with the reason in error. out is filled stage by stage, so the
// notes in out.takes can be reported after a failure too.
int calibrate_takes(const std::string& source, const SCORING& scoring, int jobs, CALIBRATED& out,
                    std::string& error) {
    TAKES& takes = out.takes;
    if (!find_takes(source, takes, error)) return 2;
    if (takes.labels.size() < 2) {
        error = "nothing to calibrate: '" + platform::shown(source) +
                "' has one label; an unknown word needs another";
        return 2;
    }
    // Set before training and testing, so that the templates and the takes tried against them are
    // cut by the same end point.
    sbaudio::endpoint_mark = scoring.choice.mark();
    std::vector<METHOD_SCORE> methods(1);
    // train_methods takes a list of methods; calibration needs one, so the first settings are
    // used.
    methods[0].settings = settings_of(scoring, nullptr).front();
    std::vector<RESULT>& results = out.results;
    // One result for each take, at the same index as in takes.takes; the loops below rely on that.
    results.assign(takes.takes.size(), RESULT{});
    PROGRESS progress(takes.takes.size());
    HearingPlan plan;
    plan.jobs = jobs;
    TEMPLATE_SET set;
    train_methods(takes, results, scoring, methods, set, plan, progress);
    out.vocabulary = methods[0].vocabulary;
    const voicelib::VOCABULARY& vocabulary = out.vocabulary;
    // A label can be found and still end without a template, so the slots are judged by what
    // training left in them.
    bool trained[template_slots] = {};
    for (int k = 0; k < template_slots; ++k) trained[k] = !vocabulary.slot[k].takes.empty();

    // NAN means not tried yet. A take that is not handed to the callback keeps it and is left out
    // of the trials further down.
    std::vector<float> known_of(takes.takes.size(), NAN), unknown_of(takes.takes.size(), NAN);
    hear_tests(takes, results, trained, false, plan, progress,
               [&](std::size_t i, const std::vector<std::int8_t>& samples) {
                   const voicelib::Print p = voicelib::print(samples, vocabulary.settings);
                   // The threshold is what is being looked for, so decide runs without one and the
                   // raw distances come back.
                   const voicelib::Choice c =
                       voicelib::decide(p, vocabulary, voicelib::no_rejection);
                   const int own = takes.slot[static_cast<std::size_t>(takes.takes[i].label)];
                   // The distance of the slot chosen, whichever label it belongs to. A known word
                   // mistaken for another therefore still counts by its distance, because this
                   // measures rejection and not recognition.
                   known_of[i] = c.slot != no_template ? c.distance[c.slot] : never;
                   // As an unknown word, the take is compared with the other labels' templates
                   // alone. Say its own slot gives 30 and is chosen, and two others give 52 and
                   // 47: known is 30 and unknown is 47. A threshold of 40 then accepts the known
                   // word and rejects the unknown one, while 50 would accept both, a false accept.
                   float nearest = never;
                   for (int s = 0; s < template_slots; ++s)
                       if (s != own && trained[s] && !std::isnan(c.distance[s]))
                           nearest = std::min(nearest, c.distance[s]);
                   unknown_of[i] = nearest;
               });
    progress.finish();
    // Takes that could not be heard end the run, since the rates would otherwise rest on part of
    // the material. Those too short or skipped are just counted below.
    if (plan.unheard.takes > 0) {
        error = std::to_string(plan.unheard.takes) + " of " + std::to_string(takes.takes.size()) +
                " takes were not heard: " + plan.unheard.reason;
        return 1;
    }
    for (std::size_t i = 0; i < takes.takes.size(); ++i) {
        // Takes that served for training are no trials: measured against templates made from
        // themselves, they would look closer than a new utterance does.
        if (results[i].role != ROLE::test) continue;
        out.too_short += results[i].heard.outcome == OUTCOME::too_short ? 1 : 0;
        out.skipped += results[i].heard.outcome == OUTCOME::skipped ? 1 : 0;
        if (std::isnan(known_of[i])) continue;
        // trials, known and unknown grow together, so index k means the same take in the three
        // lists; calibration_json depends on it.
        out.trials.push_back(i);
        out.known.push_back(known_of[i]);
        out.unknown.push_back(unknown_of[i]);
    }
    // Counted again after training, because two labels found do not make two labels with
    // templates, and with one there is nothing to try an unknown word against.
    int labels_trained = 0;
    for (const bool t : trained) labels_trained += t ? 1 : 0;
    if (out.trials.empty() || labels_trained < 2) {
        error = std::string("nothing to calibrate: ") +
                (labels_trained < 2 ? "fewer than two labels have a template"
                                    : "no take beyond the templates could be analysed");
        return 2;
    }
    out.calibration = voicelib::calibrate(out.known, out.unknown);
    return 0;
}

// Builds the report from a run that calibrate_takes completed. Names and paths go through
// json_string and the measured values through number, so an infinite distance or threshold appears
// as null.
std::string calibration_json(const std::string& source, const SCORING& scoring,
                             const CALIBRATED& run, double false_accept) {
    const voicelib::CALIBRATION& c = run.calibration;
    const TAKES& takes = run.takes;
    voicelib::RATES at;
    // When no threshold keeps to the target, at is not read and its three fields are written as
    // null.
    const bool found = voicelib::threshold_for(c, false_accept, at);
    const voicelib::MethodSettings& settings = run.vocabulary.settings;
    std::string j = "{\n";
    j += "  \"source\": " + json_string(source) + ",\n";
    j += std::string("  \"method\": \"") + voicelib::method_name(settings.method) + "\",\n";
    j += std::string("  \"cmn\": ") + (settings.cmn ? "true" : "false") + ",\n";
    j += "  \"takes_per_word\": " + std::to_string(scoring.takes()) + ",\n";
    j += std::string("  \"template\": \"") + (scoring.medoid ? "medoid" : "first") + "\",\n";
    j += std::string("  \"endpoint\": \"") + endpoint::mark_name(scoring.choice.mark()) + "\",\n";
    j += "  \"known\": " + std::to_string(c.known) + ", \"unknown\": " + std::to_string(c.unknown) +
         ", \"too_short\": " + std::to_string(run.too_short) +
         ", \"skipped\": " + std::to_string(run.skipped) + ",\n";
    j += "  \"equal_error_rate\": " + number(c.equal_error_rate()) +
         ", \"equal_error_threshold\": " + number(c.equal.threshold) + ",\n";
    j += "  \"false_accept_target\": " + number(false_accept) + ",\n";
    j += "  \"threshold\": " + (found ? number(at.threshold) : "null") +
         ", \"false_accept\": " + (found ? number(at.false_accept) : "null") +
         ", \"false_reject\": " + (found ? number(at.false_reject) : "null") + ",\n";
    // Each point is a row of three: threshold, false accepts, false rejects, the rates as shares
    // from 0 to 1.
    j += "  \"curve\": [";
    for (std::size_t k = 0; k < c.curve.size(); ++k)
        j += (k == 0 ? "\n    [" : ",\n    [") + number(c.curve[k].threshold) + ", " +
             number(c.curve[k].false_accept) + ", " + number(c.curve[k].false_reject) + "]";
    // An empty curve closes on the same line as "[]"; otherwise the bracket goes on a line of its
    // own. The trials below do the same.
    j += c.curve.empty() ? "],\n" : "\n  ],\n";
    j += "  \"trials\": [";
    for (std::size_t k = 0; k < run.trials.size(); ++k) {
        // k counts trials and i is the take's place in the whole list; known and unknown go by k,
        // path and label by i.
        const std::size_t i = run.trials[k];
        j += (k == 0 ? "\n    " : ",\n    ") + std::string("{\"path\": ") +
             json_string(takes.takes[i].path) + ", \"label\": " +
             json_string(takes.labels[static_cast<std::size_t>(takes.takes[i].label)]) +
             ", \"known\": " + number(run.known[k]) + ", \"unknown\": " + number(run.unknown[k]) +
             "}";
    }
    j += run.trials.empty() ? "]\n" : "\n  ]\n";
    j += "}\n";
    return j;
}

int calibrate_command(int argc, char** argv) {
    const CALIBRATE_OPTIONS o = parse(argc, argv);
    platform::wire_board();
    CALIBRATED run;
    std::string error;
    const int failed = calibrate_takes(o.source, o.scoring, o.jobs, run, error);
    // Reported before the failure is looked at, so that the notes on the takes are seen even when
    // nothing could be calibrated.
    for (const auto& note : run.takes.notes) platform::report("%s", note.c_str());
    if (failed != 0) {
        platform::report("%s", error.c_str());
        return failed;
    }
    const TAKES& takes = run.takes;
    const voicelib::VOCABULARY& vocabulary = run.vocabulary;
    const voicelib::CALIBRATION& c = run.calibration;
    const std::vector<std::size_t>& trials = run.trials;
    const long too_short = run.too_short, skipped = run.skipped;
    voicelib::RATES at;
    const bool found = voicelib::threshold_for(c, o.false_accept, at);
    const std::string method = voicelib::method_name(vocabulary.settings.method);
    // Turned back into a percentage for the messages: 0.05 is shown as 5.
    const std::string target = number(100 * o.false_accept);

    int status = 0;
    // With "-" the JSON report has standard output to itself, so these lines are held back to keep
    // it readable as JSON.
    if (o.json != "-") {
        std::printf("tameval calibrate: %zu takes of %zu labels in '%s'\n", takes.takes.size(),
                    takes.labels.size(), platform::shown(o.source).c_str());
        const int k = o.scoring.takes();
        const std::string templates =
            k == 1 ? std::string("the first take of each label")
                   : "the first " + std::to_string(k) + " takes of each label" +
                         (o.scoring.medoid ? " (the medoid kept)" : " (all kept)");
        std::printf("Method %s, cmn %s; templates %s; end point %s\n", method.c_str(),
                    vocabulary.settings.cmn ? "on" : "off", templates.c_str(),
                    endpoint::mark_name(o.scoring.choice.mark()));
        std::printf("Trials: %zu takes, each as a known word and as an unknown one", trials.size());
        if (too_short + skipped > 0)
            std::printf(" (%ld too short, %ld skipped)", too_short, skipped);
        std::printf("\n");
        std::printf(
            "Equal error rate: %s at %s (false accepts %s, false rejects %s)\n",
            percent_text(c.equal_error_rate()).c_str(), distance_text(c.equal.threshold).c_str(),
            percent_text(c.equal.false_accept).c_str(), percent_text(c.equal.false_reject).c_str());
        if (found)
            std::printf(
                "At most %s%% false accepts: reject beyond %s (false accepts %s, false "
                "rejects %s)\n",
                target.c_str(), distance_text(at.threshold).c_str(),
                percent_text(at.false_accept).c_str(), percent_text(at.false_reject).c_str());
        else
            std::printf("At most %s%% false accepts: no threshold keeps to it\n", target.c_str());
    }

    // A report that cannot be written sets the status but does not stop the run, so the picture
    // and the templates are still attempted.
    if (!o.json.empty() && !write_to(o.json, "JSON report",
                                     calibration_json(o.source, o.scoring, run, o.false_accept)))
        status = 1;
    if (!o.png.empty()) {
        const std::string title = "tameval calibrate: " + method + ", equal error rate " +
                                  percent_text(c.equal_error_rate());
        // NAN tells the drawing that there is no threshold for the target.
        if (!save_curve_png(c, found ? at.threshold : NAN, title, o.png, error)) {
            platform::report("cannot write the picture '%s': %s", o.png.c_str(), error.c_str());
            status = 1;
        }
    }
    if (!o.out.empty()) {
        // Templates are not saved without a threshold, since it is the reason for saving them
        // here.
        if (!found) {
            platform::report("no templates saved: no threshold keeps false accepts to %s%%",
                             target.c_str());
            return 1;
        }
        // The threshold goes into a copy; the run's own vocabulary stays as it was trained.
        voicelib::VOCABULARY saved = vocabulary;
        saved.reject = at.threshold;
        if (!save_vocabulary(o.out, saved, error)) {
            platform::report("cannot write the templates file '%s': %s", o.out.c_str(),
                             error.c_str());
            return 1;
        }
        if (o.json != "-")
            std::printf("Templates with that threshold saved in '%s'\n",
                        platform::shown(o.out).c_str());
    }
    // The results of the printf calls above are not looked at, so their errors are gathered here:
    // the flush brings out what is still buffered and ferror remembers an earlier failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        platform::report("cannot write standard output: %s", std::strerror(errno));
        status = 1;
    }
    return status;
}

}  // namespace tameval
