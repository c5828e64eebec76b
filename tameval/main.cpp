// tameval: scores the recogniser over a folder of labelled recordings. One template per label
// (the first take of each in name order, or the templates file tamrin saved), every other take
// recognised as tamrin would recognise it, then the accuracy and the confusion matrix.

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/arguments.h"
#include "platform/files/replace_file.h"
#include "platform/report.h"
#include "platform/wiring.h"
#include "tameval/confusion_png.h"
#include "tameval/progress.h"
#include "tameval/report.h"
#include "tameval/takes.h"
#include "tameval/workers.h"
#include "voicelib/features.h"
#include "voicelib/templates_file.h"

namespace {

using namespace tameval;
using platform::bad_usage;

struct OPTIONS {
    std::string source;
    std::string templates_file;
    std::string tsv_file;
    std::string png_file;
    bool whole = false;
    int jobs = 0;  // 0: one for each core
    std::uint64_t longest_us = default_longest_us;
};

void usage(std::FILE* to) {
    std::fputs(
        "usage: tameval [options] DIR | LIST\n"
        "Scores the recogniser over labelled recordings: one template for each label, every\n"
        "other take recognised exactly as tamrin recognises a sound file given with --mic (the\n"
        "card at 8000 Hz, the end-point rule cutting the word, its LPC-cepstrum matrix, the\n"
        "nearest template), then the accuracy, each label's, and the confusion matrix.\n"
        "  DIR               DIR/LABEL/NAME: one folder for each label, any sound files\n"
        "                    libsndfile reads, at any rate\n"
        "  LIST              a file of PATH<TAB>LABEL lines (paths relative to the list's\n"
        "                    folder; '#' lines are comments)\n"
        "At most ten labels: digit labels 0 to 9 are their own templates' numbers, other labels\n"
        "take the numbers 0, 1, ... in sorted order. The first take of each label in name order\n"
        "is its template, unless --templates gives them.\n"
        "  --templates FILE  the templates from FILE, as tamrin --templates saves them; every\n"
        "                    take is then a test\n"
        "  --whole           analyse each whole file as the word, without the end-point rule\n"
        "  --tsv FILE        write one row per take: path, label, decision, the ten distances\n"
        "  --png FILE        draw the confusion matrix as a picture\n"
        "  --jobs N          takes heard at once (default: one for each core)\n"
        "  --longest S       hear each take for at most S seconds of sound (default 60; 0: to\n"
        "                    its end); a take cut there is not ended by the recording rule\n"
        "  --help            show this text\n"
        "Exit status: 0 when scored, 1 when a file could not be written or takes could not be\n"
        "heard for want of processes, 2 when there is nothing to score (no takes, more than ten\n"
        "labels, no take tested, a bad option or templates file).\n",
        to);
}

[[noreturn]] void refuse(const std::string& message) {
    platform::report("%s", message.c_str());
    std::exit(2);
}

int cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

OPTIONS parse_options(int argc, char** argv) {
    OPTIONS o;
    bool only_operands = false;
    platform::ARGUMENTS args(argc, argv);
    while (args.next()) {
        const std::string& arg = args.name();
        if (only_operands || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!o.source.empty())
                bad_usage("one folder or list only, not also '" + std::string(args.given()) + "'");
            o.source = args.given();
            continue;
        }
        if (arg == "--") {
            only_operands = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        if (arg == "--whole") {
            o.whole = true;
            continue;
        }
        auto take = [&] {
            std::string value = args.value();
            if (value.empty()) bad_usage(arg + " needs a value");
            return value;
        };
        if (arg == "--templates") {
            o.templates_file = take();
        } else if (arg == "--tsv") {
            o.tsv_file = take();
        } else if (arg == "--png") {
            o.png_file = take();
        } else if (arg == "--jobs" || arg == "-j") {
            const std::string n = take();
            errno = 0;
            const long jobs = std::strtol(n.c_str(), nullptr, 10);
            if (n.find_first_not_of("0123456789") != std::string::npos || errno != 0 || jobs < 1 ||
                jobs > 4096)
                bad_usage("--jobs takes a number from 1 to 4096, not '" + n + "'");
            o.jobs = static_cast<int>(jobs);
        } else if (arg == "--longest") {
            const std::string n = take();
            errno = 0;
            const long seconds = std::strtol(n.c_str(), nullptr, 10);
            if (n.find_first_not_of("0123456789") != std::string::npos || errno != 0 ||
                seconds > 86400)
                bad_usage("--longest takes seconds from 0 to 86400, not '" + n + "'");
            o.longest_us = static_cast<std::uint64_t>(seconds) * 1'000'000;
        } else {
            bad_usage("unknown option '" + std::string(args.given()) + "'");
        }
    }
    if (o.source.empty()) bad_usage("no folder or list of takes given");
    if (o.jobs == 0) o.jobs = cores();
    return o;
}

// The decision of an analysed test take and its distance to every template, by the
// recogniser's own routine on the templates of set (made the recogniser's by test()).
void decide(RESULT& r, const float (*matrix)[feature_order], const TEMPLATE_SET& set) {
    std::memcpy(feature, matrix, sizeof feature);
    r.decision = static_cast<std::int8_t>(recognize());
    for (int k = 0; k < template_slots; ++k)
        r.distance[k] = set.in_use[k] != 0 ? distortion(set.reference[k], feature) : NAN;
}

// Trains each label's template from its first take that can be one, in name order: the first
// takes of all labels at once, then the next of those still without one, and so on.
void train(const TAKES& takes, std::vector<RESULT>& results, TEMPLATE_SET& set, HEARING& hearing,
           PROGRESS& progress) {
    std::vector<std::size_t> next(takes.labels.size(), SIZE_MAX);
    for (std::size_t i = takes.takes.size(); i-- > 0;)
        next[static_cast<std::size_t>(takes.takes[i].label)] = i;
    for (;;) {
        std::vector<std::string> paths;
        std::vector<std::size_t> index;
        for (std::size_t l = 0; l < next.size(); ++l) {
            if (next[l] == SIZE_MAX) continue;
            paths.push_back(takes.takes[next[l]].path);
            index.push_back(next[l]);
        }
        if (paths.empty()) return;
        analyse_takes(paths, false, hearing, [&](std::size_t k, ANALYSIS&& a) {
            const std::size_t i = index[k];
            const auto label = static_cast<std::size_t>(takes.takes[i].label);
            RESULT& r = results[i];
            r.keep(std::move(a));
            progress.step();
            if (r.outcome == OUTCOME::analysed) {
                const int slot = takes.slot[label];
                r.role = ROLE::trains;
                std::memcpy(set.reference[slot], a.feature, sizeof set.reference[slot]);
                set.in_use[slot] = 1;
                next[label] = SIZE_MAX;
                return;
            }
            r.role = ROLE::untrained;
            const std::size_t after = i + 1;
            next[label] = after < takes.takes.size() &&
                                  static_cast<std::size_t>(takes.takes[after].label) == label
                              ? after
                              : SIZE_MAX;
        });
    }
}

void test(const TAKES& takes, std::vector<RESULT>& results, TEMPLATE_SET& set, bool whole,
          HEARING& hearing, PROGRESS& progress) {
    std::vector<std::string> paths;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < takes.takes.size(); ++i) {
        if (results[i].role != ROLE::test) continue;
        const int slot = takes.slot[static_cast<std::size_t>(takes.takes[i].label)];
        if (set.in_use[slot] == 0) {
            results[i].role = ROLE::untestable;
            progress.step();
            continue;
        }
        paths.push_back(takes.takes[i].path);
        index.push_back(i);
    }
    // The recogniser's template store, holding the templates of set.
    static float store[template_slots][frame_count][feature_order];
    reference = store;
    use_templates(set);
    analyse_takes(paths, whole, hearing, [&](std::size_t k, ANALYSIS&& a) {
        RESULT& r = results[index[k]];
        r.keep(std::move(a));
        if (r.outcome == OUTCOME::analysed) decide(r, a.feature, set);
        progress.step();
    });
}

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
    if (path.empty()) return;
    const std::string probe = "\n";  // no reason replace_file gives
    std::string error;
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

int main(int argc, char** argv) {
    platform::set_program_name("tameval");
    const OPTIONS o = parse_options(argc, argv);
    // A closed pipe is a failed write, said in one line (below); the workers end with this process.
    std::signal(SIGPIPE, SIG_IGN);
    stop_workers_on_signals();

    TAKES takes;
    std::string error;
    if (!find_takes(o.source, takes, error)) refuse(error);
    for (const auto& note : takes.notes) platform::report("%s", note.c_str());

    TEMPLATE_SET set;
    TEMPLATE_INFO info;
    if (!o.templates_file.empty()) {
        if (!load_templates(o.templates_file, set, error))
            refuse("cannot use the templates file " + error);
        info.file = o.templates_file;
    }
    check_target(o.tsv_file, "table of takes");
    check_target(o.png_file, "picture");

    platform::wire_board();
    std::vector<RESULT> results(takes.takes.size());
    PROGRESS progress(takes.takes.size());
    HEARING hearing;
    hearing.jobs = o.jobs;
    hearing.longest_us = o.longest_us;
    if (o.templates_file.empty()) train(takes, results, set, hearing, progress);
    for (int k = 0; k < template_slots; ++k) info.trained[k] = set.in_use[k] != 0;
    test(takes, results, set, o.whole, hearing, progress);
    const UNHEARD& unheard = hearing.unheard;
    progress.finish();

    const SCORES scores = score(takes, results);
    print_report(stdout, o.source, takes, info, results, scores, o.whole);
    int status = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        platform::report("cannot write standard output: %s", std::strerror(errno));
        status = 1;
    }
    if (!o.tsv_file.empty() && !write_file(o.tsv_file, "table of takes", [&](std::FILE* f) {
            return write_tsv(f, takes, info, results);
        }))
        status = 1;
    if (!o.png_file.empty()) {
        const CONFUSION_PICTURE picture = picture_of(takes, scores);
        if (!save_confusion_png(picture, o.png_file, error)) {
            platform::report("cannot write the picture '%s': %s", o.png_file.c_str(),
                             error.c_str());
            status = 1;
        }
    }
    if (unheard.takes > 0) {
        platform::report("%zu of %zu takes were not heard: %s", unheard.takes, takes.takes.size(),
                         unheard.reason.c_str());
        return 1;
    }
    if (status == 0 && scores.tested == 0) {
        platform::report("nothing to score: none of the %zu takes could be tested",
                         takes.takes.size());
        return 2;
    }
    return status;
}
