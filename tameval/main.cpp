// tameval: scores the recogniser over a folder of labelled recordings. One template per label
// (the first take of each in name order, or the templates file tamrin saved), every other take
// recognised as tamrin would recognise it, then the accuracy and the confusion matrix.

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/arguments.h"
#include "platform/bgi/console_font.h"
#include "platform/files/replace_file.h"
#include "platform/report.h"
#include "platform/wiring.h"
#include "takes/hear_take.h"
#include "tameval/calibrate_command.h"
#include "tameval/confusion_png.h"
#include "tameval/explain_wrong.h"
#include "tameval/html_page.h"
#include "tameval/outputs.h"
#include "tameval/progress.h"
#include "tameval/report.h"
#include "tameval/scoring.h"
#include "tameval/segment.h"
#include "tameval/shards.h"
#include "tameval/takes.h"
#include "tameval/workers.h"
#include "voicelib/features.h"
#include "voicelib/methods.h"
#include "voicelib/sbaudio.h"
#include "voicelib/templates_file.h"

namespace {

using namespace tameval;
using platform::bad_usage;

// Scores a folder or list of labelled recordings from the command line, or hands over to one of
// the subcommands when the first argument names it. main parses the options, finds the takes,
// settles where the templates come from, tries the output targets, and then hears the takes and
// shows the results. The results vector runs parallel to the list of takes, so one index means the
// same take in both, and each result's role says what the take was used for. Templates must be
// loaded or trained before test runs, because it reads the template set and skips takes whose role
// training has changed. Runs with method options, or with a templates file that does not fit
// version 1, go through the method functions instead of train and test. A shard run stops once its
// part file is written.
struct OPTIONS {
    std::string source;
    std::string templates_file;
    std::string tsv_file;
    std::string png_file;
    std::string json_file;
    std::string explain_dir;
    std::string html_dir;
    SHARD shard;
    bool whole = false;
    int jobs = 0;  // 0: one for each core
    std::uint64_t longest_us = default_longest_us;
    SCORING scoring;
};

// Status 2 is the one --help gives for a run with nothing to score. The message goes in as an
// argument of "%s", so a percent sign in a path is printed as it stands. As this does not return,
// callers go on without an else branch.
[[noreturn]] void refuse(const std::string& message) {
    platform::report("%s", message.c_str());
    std::exit(2);
}

// Counts the cores this process may run on, not those of the machine: confined to 2 of 16 by its
// affinity mask, it gives 2. The count of online processors is the fallback when the mask cannot
// be read, and the result is at least 1, so there is a worker even then.
int cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// The options and the operand, and the text of --help around them.
platform::OPTION_TABLE option_table(OPTIONS& o) {
    using platform::store_in;
    // The setters keep references to o, so the table may be used only while o lives. parse_options
    // keeps to this by passing the table as a temporary beside its own o.
    platform::OPTION_TABLE table;
    table.head =
        "usage: tameval [options] DIR | LIST\n"
        "       tameval templates DIR | LIST -o FILE\n"
        "       tameval merge PART... [--tsv FILE] [--png FILE] [--json FILE] [--html DIR]\n"
        "       tameval segment FILE --out DIR [--labels \"L ...\" | --label WORD] ...\n"
        "       tameval calibrate DIR | LIST [options] (see tameval calibrate --help)\n"
        "Scores the recogniser over labelled recordings: one template for each label, every\n"
        "other take recognised exactly as tamrin recognises a sound file given with --mic (the\n"
        "card at " +
        std::to_string(programs::card_rate_hz) +
        " Hz, the end-point rule cutting the word, its LPC-cepstrum matrix, the\n"
        "nearest template), then the accuracy, each label's, and the confusion matrix.\n";
    const char* const numbering =
        "At most ten labels: digit labels 0 to 9 are their own templates' numbers, other labels\n"
        "take the numbers 0, 1, ... in sorted order. The first take of each label in name order\n"
        "is its template, unless --templates gives them.\n";
    table.rows = {
        {.name = "DIR",
         .help = "DIR/LABEL/NAME: one folder for each label, any sound files\n"
                 "libsndfile reads, at any rate",
         .set =
             [&o](const std::string& source) {
                 // A setter returns its refusal as text, and an empty string when it accepts the
                 // value. This one serves both operands, DIR and LIST; the LIST row below only
                 // carries help. A second operand is refused because source is no longer empty.
                 if (!o.source.empty()) return "one folder or list only, not also '" + source + "'";
                 o.source = source;
                 // Spelled as std::string because the lambda's return type is deduced, and both
                 // returns must have the same type.
                 return std::string();
             }},
        {.name = "LIST",
         .help = "a file of PATH<TAB>LABEL lines (paths relative to the list's\n"
                 "folder; '#' lines are comments)"},
        {.heading = numbering,
         .name = "--templates",
         .value_name = "FILE",
         .help = "the templates from FILE, as tamrin --templates saves them; every\n"
                 "take is then a test",
         .set = store_in(o.templates_file),
         .needs = "a value"},
        {.name = "--whole",
         .help = "analyse each whole file as the word, without the end-point rule",
         .set = platform::set_true(o.whole)},
        {.name = "--tsv",
         .value_name = "FILE",
         .help = "write one row per take: path, label, decision, the ten distances\n"
                 "('-': standard output, in place of the report)",
         .set = store_in(o.tsv_file),
         .needs = "a value"},
        {.name = "--png",
         .value_name = "FILE",
         .help = "draw the confusion matrix as a picture",
         .set = store_in(o.png_file),
         .needs = "a value"},
        {.name = "--json",
         .value_name = "FILE",
         .help = "write the report as one JSON document ('-': standard output, in\n"
                 "place of the report)",
         .set = store_in(o.json_file),
         .needs = "a value"},
        {.name = "--explain",
         .value_name = "DIR",
         .help = "the picture and trace of each take that needs a look (wrong,\ntoo short, "
                 "not ended by the rule), as tamview draws them:\nDIR/LABEL-NAME.png and .json",
         .set = store_in(o.explain_dir),
         .needs = "a value"},
        {.name = "--html",
         .value_name = "DIR",
         .help = "write the report as a page to open in a browser: DIR/index.html,\n"
                 "with the sound and the picture of each take that needs a look",
         .set = store_in(o.html_dir),
         .needs = "a value"},
        {.name = "--shard",
         .value_name = "K/N",
         .help = "score only shard K (1 to N) of N: the takes whose index in sorted\n"
                 "order is K-1 modulo N; --tsv names the part file for merge",
         .set = [&o](const std::string& text) { return parse_shard(text, o.shard); },
         .needs = "a value"},
        {.name = "--longest",
         .value_name = "S",
         .help = "hear each take for at most S seconds of sound (default 60; 0: to\n"
                 "its end); a take cut there is not ended by the recording rule",
         .set =
             [&o](const std::string& n) {
                 // strtol sets errno on overflow but never clears it, so an older error would
                 // otherwise look like a bad number.
                 errno = 0;
                 const long seconds = std::strtol(n.c_str(), nullptr, 10);
                 // strtol alone would take " 5", "-5" or "5x"; the search for a non-digit refuses
                 // all three. errno catches a number too long for a long, and 86400 is one day.
                 if (n.find_first_not_of("0123456789") != std::string::npos || errno != 0 ||
                     seconds > 86400)
                     return "--longest takes seconds from 0 to 86400, not '" + n + "'";
                 // Widened before the multiplication: 86400 seconds are 86,400,000,000
                 // microseconds, more than 32 bits hold. 0 stays 0, the value the help gives for
                 // hearing a take to its end.
                 o.longest_us = static_cast<std::uint64_t>(seconds) * 1'000'000;
                 return std::string();
             },
         .needs = "a value"},
        jobs_option(o.jobs),
    };
    for (auto& row : scoring_options(o.scoring, true)) table.rows.push_back(std::move(row));
    table.rows.push_back(platform::help_option());
    table.rows.push_back(platform::version_option());
    table.foot =
        "Exit status: 0 when scored, 1 when a file could not be written or takes could not be\n"
        "heard for want of processes, 2 when there is nothing to score (no takes, more than ten\n"
        "labels, no take tested, a bad option or templates file).\n";
    table.help_column = 20;
    return table;
}

// Rules that join two options wait until the whole line is parsed, so the order in which the
// options were typed does not matter. A setter sees just its own value.
OPTIONS parse_options(int argc, char** argv) {
    OPTIONS o;
    platform::parse_command_line(option_table(o), argc, argv);
    if (o.source.empty()) bad_usage("no folder or list of takes given");
    if (const std::string refusal = check_outputs({o.tsv_file, o.png_file, o.json_file});
        !refusal.empty())
        bad_usage(refusal);
    // The part file is all that a shard run writes, and main writes it at the --tsv path, so a
    // real path is needed.
    if (o.shard.given() && (o.tsv_file.empty() || o.tsv_file == "-"))
        bad_usage("--shard needs --tsv FILE, the part file it writes");
    // main returns straight after the part file, before the report, pictures and page are made.
    // Without these refusals the options would be accepted and then do nothing.
    if (o.shard.given() && (!o.png_file.empty() || !o.json_file.empty()))
        bad_usage("--shard writes a part file only; --png and --json are for tameval merge");
    if (o.shard.given() && !o.explain_dir.empty())
        bad_usage("--shard writes a part file only; --explain is for a whole run");
    if (o.shard.given() && !o.html_dir.empty())
        bad_usage("--shard writes a part file only; --html is for tameval merge");
    // test is handed the shard, but test_methods is called without one, so the method options
    // cannot be split this way.
    if (o.shard.given() && o.scoring.given())
        bad_usage("--shard scores with the default method only");
    // explain_wrong gets a single template set and a single list of results, not the scores kept
    // for each method.
    if (!o.explain_dir.empty() && o.scoring.given())
        bad_usage("--explain shows takes as the default method decides them only");
    // With a templates file neither train nor train_methods is called, so options that pick the
    // training takes would have no effect.
    if (!o.templates_file.empty() && (o.scoring.takes_per_word > 0 || o.scoring.template_given))
        bad_usage("--templates gives the templates; --takes-per-word and --template choose takes");
    if (o.jobs == 0) o.jobs = cores();
    return o;
}

// The decision of an analysed test take and its distance to every template.
void decide(RESULT& r, const float (*matrix)[feature_order], const TEMPLATE_SET& set) {
    // Needs a matrix from an analysed take; test calls it for no other outcome. The slot fits a
    // signed byte because there are at most ten templates.
    const voicelib::Decision d = voicelib::decide(matrix, set.reference, set.in_use);
    r.decision = static_cast<std::int8_t>(d.slot);
    std::copy(std::begin(d.distance), std::end(d.distance), r.distance);
}

// Trains each label's template from its first take that can be one, in name order: the first
// takes of all labels at once, then the next of those still without one, and so on.
void train(const TAKES& takes, std::vector<RESULT>& results, TEMPLATE_SET& set, HearingPlan& plan,
           PROGRESS& progress) {
    // next[l] is the index of the take to try for label l, and SIZE_MAX means that the label is
    // finished. Going backwards lets the lowest index be written last: with labels 0, 0, 1, 1, 1
    // the entry for label 1 becomes 4, then 3, then 2. The test i-- > 0 compares before it
    // decrements, so the unsigned index stops at 0.
    std::vector<std::size_t> next(takes.labels.size(), SIZE_MAX);
    for (std::size_t i = takes.takes.size(); i-- > 0;)
        next[static_cast<std::size_t>(takes.takes[i].label)] = i;
    // One round hears at most one take for each unfinished label, so the takes of a round can be
    // analysed together. If only label A's first take fails, the second round holds just A's
    // second take.
    for (;;) {
        std::vector<std::string> paths;
        std::vector<std::size_t> index;
        for (std::size_t l = 0; l < next.size(); ++l) {
            if (next[l] == SIZE_MAX) continue;
            paths.push_back(takes.takes[next[l]].path);
            index.push_back(next[l]);
        }
        if (paths.empty()) return;
        // The false stands where test passes whole: templates are cut by the end-point rule even
        // under --whole. k counts within this round's paths, and index turns it back into a
        // position in the list of takes.
        analyse_takes(paths, false, plan, [&](std::size_t k, ANALYSIS&& a) {
            const std::size_t i = index[k];
            const auto label = static_cast<std::size_t>(takes.takes[i].label);
            RESULT& r = results[i];
            // a.feature is read again below, after a has been handed over, so keep has to leave
            // that matrix as it was.
            r.keep(std::move(a));
            progress.step();
            if (r.heard.outcome == OUTCOME::analysed) {
                // The label's number in the list of labels is not its template's number: digit
                // labels keep their own digit, and slot holds the translation.
                const int slot = takes.slot[label];
                r.role = ROLE::trains;
                std::memcpy(set.reference[slot], a.feature, sizeof set.reference[slot]);
                set.in_use[slot] = 1;
                // Closes the label. Its later takes keep the test role and are left for test.
                next[label] = SIZE_MAX;
                return;
            }
            // A role other than test keeps the failed take out of the test, so a take already
            // heard here is not heard twice.
            r.role = ROLE::untrained;
            const std::size_t after = i + 1;
            // Relies on the takes of one label standing next to each other. With A at 0 and 1 and
            // B at 2, a failure at 1 finds B at 2, so A has no more takes and ends without a
            // template.
            next[label] = after < takes.takes.size() &&
                                  static_cast<std::size_t>(takes.takes[after].label) == label
                              ? after
                              : SIZE_MAX;
        });
    }
}

// Expects set to be filled already, and results to have one entry for each take. A result that
// nothing has touched has the test role, so with a templates file every take is a candidate.
void test(const TAKES& takes, std::vector<RESULT>& results, TEMPLATE_SET& set, bool whole,
          HearingPlan& plan, PROGRESS& progress, const SHARD& shard = {}) {
    std::vector<std::string> paths;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < takes.takes.size(); ++i) {
        // i is the index in the whole sorted list, not within the shard, so separate runs agree on
        // who hears what: shard 2/3 takes 1, 4, 7 and so on. Results of other shards stay
        // untouched.
        if (results[i].role != ROLE::test || !shard.has(i)) continue;
        const int slot = takes.slot[static_cast<std::size_t>(takes.takes[i].label)];
        // A templates file may have no template for this label. The take is then marked untestable
        // and not heard.
        if (set.in_use[slot] == 0) {
            results[i].role = ROLE::untestable;
            // The total given to the progress display includes this take, so it counts as done
            // although it is skipped.
            progress.step();
            continue;
        }
        paths.push_back(takes.takes[i].path);
        index.push_back(i);
    }
    analyse_takes(paths, whole, plan, [&](std::size_t k, ANALYSIS&& a) {
        RESULT& r = results[index[k]];
        r.keep(std::move(a));
        // A take that could not be analysed keeps its outcome but gets no decision and no
        // distances.
        if (r.heard.outcome == OUTCOME::analysed) decide(r, a.feature, set);
        progress.step();
    });
}

// Reports a failure in one line and leaves the exit status to the caller. check_target prints the
// same wording for the same target, so the two messages should be changed together.
bool write_file(const std::string& path, const char* what,
                const std::function<bool(std::FILE*)>& write) {
    std::string error;
    if (platform::replace_file(path, write, error)) return true;
    platform::report("cannot write the %s '%s': %s", what, path.c_str(), error.c_str());
    return false;
}

// Refuses at once, with the line its writing would give and status 1, a target that could not be
// written now: its writing is tried through the temporary file, which is removed again.
void check_target(const std::string& path, const char* what) {
    // An empty path means that the output was not asked for, and '-' is standard output, which has
    // no file to try.
    if (path.empty() || path == "-") return;
    const std::string probe = "\n";  // no reason replace_file gives
    std::string error;
    // The callback returns false every time, so the probe never replaces the target. It first puts
    // the probe text into the same error string that replace_file reports through: finding it
    // there afterwards means the callback was reached, while any other text is the reason the file
    // could not be opened for writing.
    platform::replace_file(
        path,
        [&](std::FILE*) {
            error = probe;
            return false;
        },
        error);
    if (error == probe) return;
    platform::report("cannot write the %s '%s': %s", what, path.c_str(), error.c_str());
    std::exit(1);
}

}  // namespace

// tameval templates: each label's template chosen as a run chooses it, saved as a templates file.
int templates_command(int argc, char** argv) {
    std::string source, out;
    platform::OPTION_TABLE table;
    table.head =
        "usage: tameval templates DIR | LIST -o FILE\n"
        "Chooses the templates as a run of tameval does (the first take of each label in name\n"
        "order that can be one) and saves them in the templates file's format, for the\n"
        "--templates of shards or of tamrin.\n";
    table.rows = {
        {.name = "DIR",
         .help = "the takes, as for tameval",
         .set =
             [&source](const std::string& s) {
                 // DIR and LIST share this setter, as in the main table.
                 if (!source.empty()) return "one folder or list only, not also '" + s + "'";
                 source = s;
                 return std::string();
             }},
        {.name = "LIST", .help = "a list file of PATH<TAB>LABEL lines"},
        {.name = "--output",
         .alias = "-o",
         .value_name = "FILE",
         .help = "the templates file to write",
         .set = platform::store_in(out),
         .needs = "a value"},
        platform::help_option(),
        platform::version_option(),
    };
    table.foot = "Exit status: 0 when saved, 1 when it cannot be written, 2 as tameval's.\n";
    table.help_column = 20;
    platform::parse_command_line(table, argc, argv);
    if (source.empty()) bad_usage("no folder or list of takes given");
    if (out.empty()) bad_usage("no templates file given (-o FILE)");

    TAKES takes;
    std::string error;
    if (!find_takes(source, takes, error)) refuse(error);
    for (const auto& note : takes.notes) platform::report("%s", note.c_str());
    platform::wire_board();
    TEMPLATE_SET set;
    std::vector<RESULT> results(takes.takes.size());
    // The total is one take for each label, which is exact when every label's first take can be
    // analysed.
    PROGRESS progress(takes.labels.size());
    HearingPlan plan;
    // This command has no option for the number of jobs, so it uses every core it may run on.
    plan.jobs = cores();
    // results is there because train records roles in it; only the template set is saved.
    train(takes, results, set, plan, progress);
    progress.finish();
    if (!save_templates(out, set, error)) {
        platform::report("cannot write the templates file '%s': %s", out.c_str(), error.c_str());
        return 1;
    }
    int trained = 0;
    for (const auto used : set.in_use) trained += used != 0 ? 1 : 0;
    std::printf("tameval: %d templates (%s) saved in '%s'\n", trained, slot_list(set).c_str(),
                out.c_str());
    // The line may still sit in the buffer, so a full disk shows only at the flush. Checking both
    // calls turns such a failure into status 1.
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    platform::set_program_name("tameval");
    // A write beyond the file-size limit (ulimit -f) fails with EFBIG, as on a full disk, and
    // the output says so in its one line.
    std::signal(SIGXFSZ, SIG_IGN);
    bgi::set_font_loader(bgi::load_console_font);  // the confusion picture's captions
    // The word must match exactly, so a folder called templates has to be given as ./templates to
    // be scored. Each command gets argv from its own name onwards, which puts that name where a
    // program's name usually stands.
    if (argc > 1 && std::strcmp(argv[1], "templates") == 0)
        return templates_command(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "merge") == 0) return merge_command(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "segment") == 0)
        return segment_command(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "calibrate") == 0)
        return calibrate_command(argc - 1, argv + 1);
    OPTIONS o = parse_options(argc, argv);
    // A closed pipe is a failed write, said in one line (below); the workers end with this process.
    std::signal(SIGPIPE, SIG_IGN);
    stop_workers_on_signals();

    TAKES takes;
    std::string error;
    if (!find_takes(o.source, takes, error)) refuse(error);
    for (const auto& note : takes.notes) platform::report("%s", note.c_str());

    TEMPLATE_SET set;
    TEMPLATE_INFO info;
    // A version 2 file, or any option of the methods, scores through scoring.h.
    voicelib::VOCABULARY file;
    bool from_file = false, methods_run = o.scoring.given();
    if (!o.templates_file.empty()) {
        // A failure here is not final: load_templates then tries the same file on either path
        // below, and its error is the one shown.
        from_file = load_vocabulary(o.templates_file, file, error);
        // A file's end point stands unless --endpoint is given.
        if (from_file && !o.scoring.choice.endpoint && file.endpoint != endpoint::Mark::seed)
            o.scoring.choice.endpoint = file.endpoint;
        // A file that fits version 1 stays on the plain path unless a method option was given, and
        // is then read once more into set.
        methods_run = methods_run || (from_file && !voicelib::fits_version_1(file));
        if (!methods_run && !load_templates(o.templates_file, set, error))
            refuse("cannot use the templates file " + error);
        info.file = o.templates_file;
    }
    std::vector<METHOD_SCORE> methods;
    if (methods_run) {
        if (!o.templates_file.empty() && !from_file &&
            !load_templates(o.templates_file, set, error))
            refuse("cannot use the templates file " + error);
        for (const auto& settings : settings_of(o.scoring, from_file ? &file : nullptr)) {
            METHOD_SCORE m;
            m.settings = settings;
            // Rejection given by options is laid over the file's own settings, or over
            // no_rejection when there is no such file.
            m.vocabulary.reject =
                o.scoring.choice.reject_over(from_file ? file.reject : voicelib::no_rejection);
            methods.push_back(std::move(m));
        }
        // Called after the loop because it works on the complete list of methods.
        if (from_file && !methods_from_file(file, methods, error))
            refuse("cannot use the templates file '" + o.templates_file + "': " + error);
        // This is global state that hearing depends on, so it is set before any take is heard and
        // after a file's end point may have been adopted above.
        sbaudio::endpoint_mark = o.scoring.choice.mark();
    }
    // Tried before the hearing, so that a target that cannot be written ends the run at once and
    // not after every take has been analysed.
    check_target(o.tsv_file, "table of takes");
    check_target(o.png_file, "picture");
    check_target(o.json_file, "JSON report");
    check_page(o.html_dir);

    platform::wire_board();
    std::vector<RESULT> results(takes.takes.size());
    std::size_t heard = 0;
    // Counts what this run will work through: of 10 takes, shard 3/4 has those at 2 and 6, so the
    // total is 2.
    for (std::size_t i = 0; i < takes.takes.size(); ++i) heard += o.shard.has(i) ? 1 : 0;
    PROGRESS progress(heard);
    HearingPlan plan;
    plan.jobs = o.jobs;
    plan.longest_us = o.longest_us;
    if (methods_run) {
        if (o.templates_file.empty())
            train_methods(takes, results, o.scoring, methods, set, plan, progress);
        // The first method's vocabulary stands for all of them here, so methods must hold at least
        // one entry.
        for (int k = 0; k < template_slots; ++k)
            info.trained[k] = !methods.front().vocabulary.slot[k].takes.empty();
        if (o.templates_file.empty()) info.origin = origin_of(o.scoring);
        test_methods(takes, results, methods, o.whole, plan, progress);
    } else {
        // train gets no shard: each shard trains from the same takes, which lets the template
        // hashes of the parts agree.
        if (o.templates_file.empty()) train(takes, results, set, plan, progress);
        for (int k = 0; k < template_slots; ++k) info.trained[k] = set.in_use[k] != 0;
        test(takes, results, set, o.whole, plan, progress, o.shard);
    }
    const UNHEARD& unheard = plan.unheard;
    progress.finish();
    if (o.shard.given()) {
        if (plan.unheard.takes > 0) {  // the part is not written, so that it is run again
            platform::report("%zu takes of the shard were not heard: %s", plan.unheard.takes,
                             plan.unheard.reason.c_str());
            return 1;
        }
        // Says which run the part belongs to. merge shows the source and the whole flag from it,
        // and checks the templates it loads or hears again against templates_hash.
        RUN_IDENTITY run;
        run.source = o.source;
        run.templates_file = o.templates_file;
        run.whole = o.whole;
        run.list_hash = hash_of_list(takes);
        run.templates_hash = hash_of_templates(set);
        std::copy(info.trained, info.trained + template_slots, run.trained);
        return write_file(o.tsv_file, "part file",
                          [&](std::FILE* f) { return write_part(f, run, o.shard, takes, results); })
                   ? 0
                   : 1;
    }

    const SCORING_NOTE note{o.scoring, o.templates_file};
    // Both functions hold references to locals of main and are meant to be called during
    // show_results, while those locals exist.
    const MORE_RESULTS more{[&](std::FILE* out) { print_methods(out, takes, note, methods); },
                            [&] { return methods_json(takes, note, methods); }};
    int status = show_results({o.tsv_file, o.png_file, o.json_file}, o.source, takes, info, results,
                              o.whole, methods_run ? &more : nullptr);
    // Each later step can only raise the status, so a success here does not hide an output that
    // failed before.
    if (!o.explain_dir.empty() && !explain_wrong(o.explain_dir, takes, results, set, o.whole))
        status = std::max(status, 1);
    if (!o.html_dir.empty()) {
        // The page points at takes and results instead of owning them, so it is built and shown
        // within this block. It starts with the default method as its one entry.
        PAGE_RUN page{o.source,
                      &takes,
                      info,
                      o.whole,
                      {{voicelib::method_name(voicelib::Method::seed), &results}}};
        // The default entry is replaced by one for each method, pointing into methods, which must
        // not grow from here on.
        if (methods_run) {
            page.methods.clear();
            for (const METHOD_SCORE& m : methods)
                page.methods.push_back({voicelib::method_name(m.settings.method), &m.results});
        }
        if (!show_page(o.html_dir, page, &set)) status = std::max(status, 1);
    }
    // Comes after the outputs, so the takes that were heard are still reported. Status 1 applies
    // even if everything was written.
    if (unheard.takes > 0) {
        platform::report("%zu of %zu takes were not heard: %s", unheard.takes, takes.takes.size(),
                         unheard.reason.c_str());
        return 1;
    }
    // The report is written even when no take was tested; only the status tells the difference.
    if (status == 0 && score(takes, results).tested == 0) {
        platform::report("nothing to score: none of the %zu takes could be tested",
                         takes.takes.size());
        return 2;
    }
    return status;
}
