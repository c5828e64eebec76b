/*
 * Trains and tests several recognition methods on the same takes, then compares them as text and
 * as JSON. Templates come from train_methods, or from a file through methods_from_file;
 * test_methods then hears each remaining take once and lets each method decide from the same
 * samples. The first method is the main one: its results are handed back for the ordinary report,
 * and the notes on settings describe it. All methods end up with the same roles and outcomes for
 * the takes, which pairs_of relies on. Roles set in training decide what is left to test, so
 * training has to come first.
 */
#include "tameval/scoring.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/report.h"
#include "tameval/json_report.h"

namespace tameval {
namespace {

using voicelib::Method;
using voicelib::Print;

// Gives the shortest text that reads back as the same double. JSON has no infinity, so an infinite
// rejection limit is turned into null before it would get here.
std::string number_text(double value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("null");
}

}  // namespace

// The setters write straight into s, so s must outlive the rows returned. Without scoring, the row
// for --reject is left out.
std::vector<platform::OPTION> scoring_options(SCORING& s, bool scoring) {
    std::vector<platform::OPTION> rows;
    for (auto& row : voicelib::method_rows(s.choice, scoring))
        if (scoring || row.name != "--reject") rows.push_back(std::move(row));
    rows.push_back({.name = "--takes-per-word",
                    .value_name = "K",
                    .help = "train on each label's first K takes in name order that can be\n"
                            "templates (default 1); the rest are tested",
                    .set =
                        [&s](const std::string& n) {
                            // strtol tells of an overflow only through errno, which it does not
                            // clear on success, so it is cleared first. The digit check refuses
                            // what strtol would let through, such as "+3", " 3" or "3x". The upper
                            // limit is checked before the value is narrowed to int.
                            errno = 0;
                            const long k = std::strtol(n.c_str(), nullptr, 10);
                            if (n.empty() ||
                                n.find_first_not_of("0123456789") != std::string::npos ||
                                errno != 0 || k < 1 || k > voicelib::most_takes)
                                return "--takes-per-word takes a number from 1 to " +
                                       std::to_string(voicelib::most_takes) + ", not '" + n + "'";
                            s.takes_per_word = static_cast<int>(k);
                            return std::string();
                        },
                    .needs = "a number"});
    rows.push_back({.name = "--template",
                    .value_name = "HOW",
                    .help = "first: keep all K takes, the nearest decides (default); medoid:\n"
                            "keep the one nearest the others of its label",
                    .set =
                        [&s](const std::string& how) {
                            if (how != "first" && how != "medoid")
                                return "--template takes first or medoid, not '" + how + "'";
                            s.medoid = how == "medoid";
                            // Noted separately because "first" is also the default: medoid alone
                            // could not tell a given "first" from no option at all.
                            s.template_given = true;
                            return std::string();
                        },
                    .needs = "first or medoid"});
    return rows;
}

std::vector<voicelib::MethodSettings> settings_of(const SCORING& s,
                                                  const voicelib::VOCABULARY* file) {
    std::vector<voicelib::MethodSettings> out;
    const voicelib::MethodSettings own =
        file != nullptr ? file->settings : voicelib::MethodSettings{};
    // The first entry is the choice laid over the file's own settings, or over the defaults
    // without a file. It is added even if no methods were named, so the list is never empty, and
    // the loop below starts at 1 for the others.
    out.push_back(s.choice.settings_over(own));
    // The other methods take cmn from the first entry, after it was settled, so that a comparison
    // differs in the method and not in the normalisation.
    for (std::size_t m = 1; m < s.choice.methods.size(); ++m)
        out.push_back({s.choice.methods[m], out.front().cmn});
    return out;
}

// Adds up the distances from each print to the others and picks the least sum. With distances of 4
// between prints 0 and 1, 6 between 0 and 2, and 3 between 1 and 2, the sums are 10, 7 and 9, so
// print 1 is chosen. The comparison is strict, so a tie keeps the earlier print. An empty list
// also gives 0, which is no valid index, so callers must have at least one print.
std::size_t medoid_of(const std::vector<Print>& prints, Method method) {
    std::size_t best = 0;
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < prints.size(); ++i) {
        double sum = 0;
        for (std::size_t j = 0; j < prints.size(); ++j)
            if (j != i) sum += voicelib::distance(prints[i], prints[j], method);
        if (sum < least) {
            least = sum;
            best = i;
        }
    }
    return best;
}

// Works in rounds: each round hears at most one candidate of each label, and its outcome decides
// whether that label needs another. With two takes per label and a label whose takes are 5, 6 and
// 7, of which 5 is too short, the rounds hear 5, then 6, then 7; 5 becomes untrained, and the
// other two train. The takes of a label must stand next to each other in takes.takes, because only
// the following take is looked at.
void train_methods(const TAKES& takes, std::vector<RESULT>& results, const SCORING& s,
                   std::vector<METHOD_SCORE>& methods, TEMPLATE_SET& set, HearingPlan& plan,
                   PROGRESS& progress) {
    const std::size_t labels = takes.labels.size();
    // next holds the take each label tries in the coming round; SIZE_MAX means that the label is
    // finished. have counts the takes that became templates.
    std::vector<std::size_t> next(labels, SIZE_MAX);
    std::vector<int> have(labels, 0);
    // Going backwards lets the earliest take of each label be written last, so next ends up at its
    // first one. The form of the loop suits an unsigned index and does nothing when there are no
    // takes.
    for (std::size_t i = takes.takes.size(); i-- > 0;)
        next[static_cast<std::size_t>(takes.takes[i].label)] = i;
    std::vector<std::vector<std::int8_t>> samples(takes.takes.size());
    const bool keep = plan.keep_samples;
    // The samples are needed after the hearing, when each method makes its own prints from them.
    // The plan belongs to the caller, so its setting is put back after the rounds.
    plan.keep_samples = true;
    for (;;) {
        std::vector<std::string> paths;
        std::vector<std::size_t> index;
        for (std::size_t l = 0; l < labels; ++l) {
            if (next[l] == SIZE_MAX) continue;
            paths.push_back(takes.takes[next[l]].path);
            index.push_back(next[l]);
        }
        if (paths.empty()) break;
        // Templates are heard with false where hear_tests passes whole, so a whole run changes how
        // the tests are heard but not the templates trained here. index leads from a position in
        // this round's paths back to the take.
        analyse_takes(paths, false, plan, [&](std::size_t k, ANALYSIS&& a) {
            const std::size_t i = index[k];
            const auto label = static_cast<std::size_t>(takes.takes[i].label);
            RESULT& r = results[i];
            // In spite of the move, keep takes only heard and reason from the analysis, so its
            // samples and feature can still be used below. If keep came to take more, these uses
            // would have to go before it.
            r.keep(std::move(a));
            progress.step();
            if (r.heard.outcome == OUTCOME::analysed) {
                r.role = ROLE::trains;
                samples[i] = std::move(a.samples);
                // The set has room for one reference in each slot, so only the label's first good
                // take goes there. The vocabularies below get all of the training takes.
                if (have[label]++ == 0) {
                    const int slot = takes.slot[label];
                    std::memcpy(set.reference[slot], a.feature, sizeof set.reference[slot]);
                    set.in_use[slot] = 1;
                }
            } else {
                // Covers a take that was skipped as well as one that was too short. Neither is
                // tested later, because hear_tests takes only those whose role is still test.
                r.role = ROLE::untrained;
            }
            const std::size_t after = i + 1;
            // Go on only while the label lacks templates and the next take in the list is still
            // its own. A label that runs out of takes first is left with fewer templates than
            // asked for, or with none.
            next[label] = have[label] < s.takes() && after < takes.takes.size() &&
                                  static_cast<std::size_t>(takes.takes[after].label) == label
                              ? after
                              : SIZE_MAX;
        });
    }
    plan.keep_samples = keep;

    for (METHOD_SCORE& m : methods) {
        // The vocabulary is emptied before it is filled, so the rejection limit, which the caller
        // has already put there, is carried across by hand.
        const float reject = m.vocabulary.reject;
        m.vocabulary = {};
        m.vocabulary.settings = m.settings;
        m.vocabulary.reject = reject;
        for (std::size_t l = 0; l < labels; ++l) {
            const int slot = takes.slot[l];
            voicelib::VOCABULARY::SLOT& to = m.vocabulary.slot[slot];
            // A slot whose label is just its own number keeps an empty name: label "3" in slot 3
            // gets none, while "3" in slot 5 is named.
            if (takes.labels[l] != std::to_string(slot)) to.name = takes.labels[l];
            // Takes are added in list order, so the first print is that of the label's first good
            // take. The prints are made anew for each method, since they depend on its settings.
            for (std::size_t i = 0; i < takes.takes.size(); ++i)
                if (results[i].role == ROLE::trains &&
                    static_cast<std::size_t>(takes.takes[i].label) == l)
                    to.takes.push_back(voicelib::print(samples[i], m.settings));
            // The medoid is chosen by each method's own distance, so two methods may keep
            // different takes of the same label. The print is copied out before the list is
            // replaced, as the assignment destroys the one it came from.
            if (s.medoid && to.takes.size() > 1) {
                Print one = to.takes[medoid_of(to.takes, m.settings.method)];
                to.takes = {std::move(one)};
            }
        }
    }
}

bool methods_from_file(const voicelib::VOCABULARY& file, std::vector<METHOD_SCORE>& methods,
                       std::string& error) {
    const auto frames_method = [](Method m) { return m == Method::dtw_frames; };
    for (METHOD_SCORE& m : methods) {
        // Templates pass only between methods of the same kind: either both are dtw_frames or
        // neither is. On a refusal the methods before this one have already been filled from the
        // file, so none of them should be used after false.
        if (frames_method(m.settings.method) != frames_method(file.settings.method)) {
            error = std::string("its templates were made by ") +
                    voicelib::method_name(file.settings.method) + ", which " +
                    voicelib::method_name(m.settings.method) + " cannot use";
            return false;
        }
        const float reject = m.vocabulary.reject;
        m.vocabulary = file;
        m.vocabulary.settings = m.settings;
        m.vocabulary.reject = reject;
        // Test prints are made with the method's settings, so when those ask for cmn and the file
        // was made without it, the templates are normalised here to match. The change is made to
        // the method's copy, not to the file's vocabulary.
        if (m.settings.cmn && !file.settings.cmn)
            for (auto& slot : m.vocabulary.slot)
                for (Print& p : slot.takes) voicelib::normalise_means(p);
    }
    return true;
}

// Hears the takes whose role is still test and calls each for those that could be analysed. A take
// whose label has no template is not heard at all, but becomes untestable and still steps the
// progress. Together with the steps in train_methods, each take is counted once.
void hear_tests(const TAKES& takes, std::vector<RESULT>& results, const bool* trained, bool whole,
                HearingPlan& plan, PROGRESS& progress, const EACH_TAKE& each) {
    std::vector<std::string> paths;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < takes.takes.size(); ++i) {
        if (results[i].role != ROLE::test) continue;
        const int slot = takes.slot[static_cast<std::size_t>(takes.takes[i].label)];
        if (!trained[slot]) {
            results[i].role = ROLE::untestable;
            progress.step();
            continue;
        }
        paths.push_back(takes.takes[i].path);
        index.push_back(i);
    }
    const bool keep = plan.keep_samples;
    plan.keep_samples = true;
    analyse_takes(paths, whole, plan, [&](std::size_t k, ANALYSIS&& a) {
        RESULT& r = results[index[k]];
        r.keep(std::move(a));
        // The samples are not put in the result, so the callback has to make what it needs of them
        // during the call.
        if (r.heard.outcome == OUTCOME::analysed) each(index[k], a.samples);
        progress.step();
    });
    plan.keep_samples = keep;
}

void test_methods(const TAKES& takes, std::vector<RESULT>& results,
                  std::vector<METHOD_SCORE>& methods, bool whole, HearingPlan& plan,
                  PROGRESS& progress) {
    bool trained[template_slots] = {};
    // The first method speaks for all: train_methods and methods_from_file both give the methods
    // templates in the same slots. There must be at least one method.
    for (int k = 0; k < template_slots; ++k)
        trained[k] = !methods.front().vocabulary.slot[k].takes.empty();
    struct DECIDED {
        std::int8_t slot;
        float distance[template_slots];
        bool rejected;
    };
    // Decisions are held apart, by method and take, because each method's results are copied from
    // the shared ones only after the hearing is complete. Entries of takes that were not analysed
    // stay zero and are not read below.
    std::vector<std::vector<DECIDED>> decided(methods.size(),
                                              std::vector<DECIDED>(takes.takes.size()));
    hear_tests(takes, results, trained, whole, plan, progress,
               [&](std::size_t i, const std::vector<std::int8_t>& samples) {
                   for (std::size_t m = 0; m < methods.size(); ++m) {
                       const METHOD_SCORE& method = methods[m];
                       // Each method prints the same samples in its own way, so a difference
                       // between two decisions comes from the methods and not from the hearing.
                       const Print p = voicelib::print(samples, method.settings);
                       const voicelib::Choice c =
                           voicelib::decide(p, method.vocabulary, method.vocabulary.reject);
                       DECIDED& d = decided[m][i];
                       d.slot = static_cast<std::int8_t>(c.slot);
                       std::copy(std::begin(c.distance), std::end(c.distance), d.distance);
                       d.rejected = c.rejected;
                   }
               });
    for (std::size_t m = 0; m < methods.size(); ++m) {
        METHOD_SCORE& method = methods[m];
        // Copied after the hearing, so that every method has the same roles and outcomes; only the
        // decisions, the distances and the rejections differ.
        method.results = results;
        method.rejected.assign(takes.takes.size(), false);
        for (std::size_t i = 0; i < takes.takes.size(); ++i) {
            RESULT& r = method.results[i];
            if (r.role != ROLE::test || r.heard.outcome != OUTCOME::analysed) continue;
            const DECIDED& d = decided[m][i];
            r.decision = d.slot;
            std::copy(std::begin(d.distance), std::end(d.distance), r.distance);
            method.rejected[i] = d.rejected;
        }
    }
    // The caller's results become those of the first method, so whatever is printed from them
    // shows that method's decisions.
    results = methods.front().results;
}

// Doubles the smaller tail of a fair coin thrown once for each take that only one method got
// right. With 1 and 5, n is 6 and k is 1, so the tail is (1 + 6) / 64 = 0.109 and p is 0.219. With
// no such takes there is no evidence of a difference, and p is 1.
double mcnemar_p(long first_only, long second_only) {
    const long n = first_only + second_only;
    if (n == 0) return 1.0;
    const long k = std::min(first_only, second_only);
    // The lower tail, P(X <= k) for X ~ Binomial(n, 1/2): the coefficients summed as they are
    // while they fit a double, from the log of each term beyond.
    double tail = 0;
    // The largest coefficient for n = 1000 is about 2.7e299, so the sum and the product on the way
    // to the next term stay within a double. Scaling by 2 to the -n once at the end keeps the
    // terms whole until then.
    if (n <= 1000) {
        double coefficient = 1;
        for (long i = 0; i <= k; ++i) {
            tail += coefficient;
            // Steps from one binomial coefficient to the next without factorials: for n = 6 it
            // gives 1, 6, 15, 20.
            coefficient = coefficient * static_cast<double>(n - i) / static_cast<double>(i + 1);
        }
        tail = std::ldexp(tail, static_cast<int>(-n));
    } else {
        const double log_half_n = -static_cast<double>(n) * std::log(2.0);
        // lgamma(n + 1) is the log of n factorial, so each term is formed as a log, halvings
        // included, and only the finished probability is raised from it.
        for (long i = 0; i <= k; ++i)
            tail += std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) -
                             std::lgamma(n - i + 1.0) + log_half_n);
    }
    // Doubling can count the middle term twice: 3 against 3 gives a tail of 42 / 64, which doubles
    // to 1.31 and is cut to 1.
    return std::min(1.0, 2 * tail);
}

namespace {

bool tested(const RESULT& r) {
    return r.role == ROLE::test && r.heard.outcome != OUTCOME::skipped;
}

// Does not look at the role, so callers must first see that the take was tested.
bool right(const TAKES& takes, const RESULT& r, std::size_t i) {
    return r.heard.outcome == OUTCOME::analysed &&
           r.decision == takes.slot[static_cast<std::size_t>(takes.takes[i].label)];
}

// A tested take's decision: its slot's name, "none", or "too-short".
std::string decision_text(const TAKES& takes, const RESULT& r) {
    if (r.heard.outcome == OUTCOME::too_short) return "too-short";
    return r.decision == no_template ? std::string("none") : takes.slot_name(r.decision);
}

std::string role_text(const RESULT& r) {
    switch (r.role) {
        case ROLE::trains:
            return "template";
        case ROLE::untrained:
            return "untrained";
        case ROLE::untestable:
            return "untestable";
        case ROLE::test:
            break;
    }
    // Only the role of test gets here, and it is split by outcome, so a skipped test take does not
    // read as a tested one.
    return r.heard.outcome == OUTCOME::skipped ? "skipped" : "test";
}

std::string outcome_text(OUTCOME outcome) {
    switch (outcome) {
        case OUTCOME::analysed:
            return "analysed";
        case OUTCOME::too_short:
            return "too-short";
        case OUTCOME::skipped:
            break;
    }
    return "skipped";
}

// test_methods sets the flag only for test takes that were analysed, so too-short takes are not
// among the rejected.
long rejected_count(const METHOD_SCORE& m) {
    return static_cast<long>(std::count(m.rejected.begin(), m.rejected.end(), true));
}

// A pair of methods over the takes both tested: the takes only the first gets right, only the
// second, and those decided differently.
struct PAIR {
    std::size_t a = 0, b = 0;
    long a_only = 0, b_only = 0;
    std::vector<std::size_t> differ;
};

std::vector<PAIR> pairs_of(const TAKES& takes, const std::vector<METHOD_SCORE>& methods) {
    std::vector<PAIR> pairs;
    for (std::size_t a = 0; a < methods.size(); ++a) {
        // Each pair comes once, with a before b: three methods give 0 and 1, 0 and 2, 1 and 2. A
        // single method gives no pairs.
        for (std::size_t b = a + 1; b < methods.size(); ++b) {
            PAIR p;
            p.a = a;
            p.b = b;
            for (std::size_t i = 0; i < takes.takes.size(); ++i) {
                const RESULT& ra = methods[a].results[i];
                const RESULT& rb = methods[b].results[i];
                // Looking at one of the two is enough, since test_methods gives all methods the
                // same roles and outcomes.
                if (!tested(ra)) continue;
                const bool right_a = right(takes, ra, i), right_b = right(takes, rb, i);
                p.a_only += right_a && !right_b ? 1 : 0;
                p.b_only += right_b && !right_a ? 1 : 0;
                // Wider than the two counts: if two methods name different wrong slots, the take
                // is listed here but adds to neither a_only nor b_only.
                if (ra.heard.outcome == OUTCOME::analysed && ra.decision != rb.decision)
                    p.differ.push_back(i);
            }
            pairs.push_back(std::move(p));
        }
    }
    return pairs;
}

std::string templates_text(const SCORING_NOTE& note) {
    if (!note.templates_file.empty()) return "'" + platform::shown(note.templates_file) + "'";
    const std::string origin = origin_of(note.scoring);
    return origin.empty() ? "the first take of each label" : origin;
}

// An infinite limit rejects nothing, so it is shown as none.
std::string reject_text(float reject) {
    return std::isinf(reject) ? std::string("none") : "beyond " + distance_text(reject);
}

std::string p_text(double p) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", p);
    return text;
}

}  // namespace

std::string origin_of(const SCORING& s) {
    const int k = s.takes();
    // The empty text for one take per label lets templates_text fall back on its plain wording.
    // Three takes with the medoid give "the first 3 takes of each label, the medoid of them kept".
    if (k == 1) return {};
    return "the first " + std::to_string(k) + " takes of each label" +
           (s.medoid ? ", the medoid of them kept" : ", all kept");
}

void print_methods(std::FILE* out, const TAKES& takes, const SCORING_NOTE& note,
                   const std::vector<METHOD_SCORE>& methods) {
    const METHOD_SCORE& first = methods.front();
    std::fprintf(out,
                 "\nScored with: method %s, cmn %s; templates %s; rejection %s; end point %s\n",
                 voicelib::method_name(first.settings.method), first.settings.cmn ? "on" : "off",
                 templates_text(note).c_str(), reject_text(first.vocabulary.reject).c_str(),
                 endpoint::mark_name(note.scoring.choice.mark()));
    for (std::size_t m = 0; m < methods.size(); ++m) {
        const METHOD_SCORE& method = methods[m];
        const SCORES scores = score(takes, method.results);
        // The first method gets no tables here, because test_methods hands its results back for
        // the main report. Only its rejections are added, and only if a limit was set.
        if (m == 0) {
            if (!std::isinf(method.vocabulary.reject))
                std::fprintf(out, "Rejected: %ld of %ld\n", rejected_count(method), scores.tested);
            continue;
        }
        std::fprintf(out, "\nMethod %s: %ld of %ld correct (%s)",
                     voicelib::method_name(method.settings.method), scores.correct, scores.tested,
                     percent(scores.correct, scores.tested).c_str());
        if (!std::isinf(method.vocabulary.reject))
            std::fprintf(out, "; %ld rejected", rejected_count(method));
        std::fprintf(out, "\n");
        print_scores(out, takes, scores);
    }
    const std::vector<PAIR> pairs = pairs_of(takes, methods);
    if (pairs.empty()) return;
    std::fprintf(out,
                 "\nMethods compared on the same takes (McNemar's exact test, two-sided, on the "
                 "takes one gets right and the other wrong):\n");
    for (const PAIR& p : pairs) {
        const char* a = voicelib::method_name(methods[p.a].settings.method);
        const char* b = voicelib::method_name(methods[p.b].settings.method);
        std::fprintf(out, "  %s and %s: %ld right by %s only, %ld by %s only, p = %s\n", a, b,
                     p.a_only, a, p.b_only, b, p_text(mcnemar_p(p.a_only, p.b_only)).c_str());
    }
    for (const PAIR& p : pairs) {
        if (p.differ.empty()) continue;
        const char* a = voicelib::method_name(methods[p.a].settings.method);
        const char* b = voicelib::method_name(methods[p.b].settings.method);
        std::fprintf(out, "\nWhere %s and %s differ (%zu):\n", a, b, p.differ.size());
        for (const std::size_t i : p.differ) {
            // Put together from raw names and escaped once as a whole when printed.
            const std::string line = takes.takes[i].path + ": " +
                                     takes.labels[static_cast<std::size_t>(takes.takes[i].label)] +
                                     "; " + a + " " +
                                     decision_text(takes, methods[p.a].results[i]) + ", " + b +
                                     " " + decision_text(takes, methods[p.b].results[i]);
            std::fprintf(out, "  %s\n", platform::shown(line).c_str());
        }
    }
}

// Returns members of an object without the braces around them. The last member ends without a
// comma, so this text has to go at the end of the object that takes it in.
std::string methods_json(const TAKES& takes, const SCORING_NOTE& note,
                         const std::vector<METHOD_SCORE>& methods) {
    const auto string = [](const std::string& s) { return json_string(s); };
    // Joins the items into a JSON array. each must return finished JSON, strings already quoted,
    // which also lets arrays nest, as the counts of the matrix do.
    const auto array = [](const auto& items, const auto& each) {
        std::string out = "[";
        for (std::size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : ", ") + each(items[i]);
        return out + "]";
    };
    const auto count = [](long n) { return std::to_string(n); };
    // A fraction and not a percentage: 13 of 15 gives 0.8666666666666667. With nothing tested it
    // is null.
    const auto share = [](long part, long whole) {
        return whole > 0 ? number_text(static_cast<double>(part) / static_cast<double>(whole))
                         : std::string("null");
    };
    const auto reject = [](float r) {
        return std::isinf(r) ? std::string("null") : number_text(static_cast<double>(r));
    };
    const SCORING& s = note.scoring;
    // takes_per_word is null when the templates came from a file, as no takes were used for
    // training then.
    std::string j = "  \"settings\": {\"takes_per_word\": " +
                    (note.templates_file.empty() ? std::to_string(s.takes()) : "null") +
                    ", \"template\": \"" + (s.medoid ? "medoid" : "first") +
                    "\", \"cmn\": " + (methods.front().settings.cmn ? "true" : "false") +
                    ", \"reject\": " + reject(methods.front().vocabulary.reject) +
                    ", \"endpoint\": \"" + endpoint::mark_name(s.choice.mark()) + "\"},\n";
    j += "  \"methods\": [";
    for (std::size_t m = 0; m < methods.size(); ++m) {
        const METHOD_SCORE& method = methods[m];
        const SCORES scores = score(takes, method.results);
        j += m == 0 ? "\n" : ",\n";
        j += std::string("    {\"method\": \"") + voicelib::method_name(method.settings.method) +
             "\", \"tested\": " + count(scores.tested) + ", \"correct\": " + count(scores.correct) +
             ", \"accuracy\": " + share(scores.correct, scores.tested) +
             ", \"rejected\": " + count(rejected_count(method)) + ",\n";
        j += "     \"per_label\": [";
        for (std::size_t l = 0; l < takes.labels.size(); ++l)
            j += (l == 0 ? "" : ", ") + std::string("{\"label\": ") + json_string(takes.labels[l]) +
                 ", \"tested\": " + count(scores.label_tested[l]) +
                 ", \"correct\": " + count(scores.label_correct[l]) + "}";
        j += "],\n     \"confusion\": {\"columns\": " + array(scores.columns, [&](int c) {
                 return json_string(c == no_template ? "none" : takes.slot_name(c));
             });
        j += ", \"counts\": " +
             array(scores.matrix, [&](const std::vector<long>& row) { return array(row, count); }) +
             "}}";
    }
    j += "\n  ],\n  \"comparisons\": [";
    const std::vector<PAIR> pairs = pairs_of(takes, methods);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const PAIR& p = pairs[k];
        j += k == 0 ? "\n" : ",\n";
        j += std::string("    {\"methods\": [\"") +
             voicelib::method_name(methods[p.a].settings.method) + "\", \"" +
             voicelib::method_name(methods[p.b].settings.method) +
             "\"], \"only_first_right\": " + count(p.a_only) +
             ", \"only_second_right\": " + count(p.b_only) +
             ", \"p\": " + number_text(mcnemar_p(p.a_only, p.b_only)) + ", \"differ\": " +
             array(p.differ,
                   [&](std::size_t i) {
                       return "{\"path\": " + json_string(takes.takes[i].path) +
                              ", \"decisions\": [" +
                              json_string(decision_text(takes, methods[p.a].results[i])) + ", " +
                              json_string(decision_text(takes, methods[p.b].results[i])) + "]}";
                   }) +
             "}";
    }
    j += pairs.empty() ? "],\n" : "\n  ],\n";
    j += "  \"recordings\": [";
    for (std::size_t i = 0; i < takes.takes.size(); ++i) {
        // Role, outcome and samples are read from the first method because they are the same for
        // all of them; only the decisions are gathered from each.
        const RESULT& r = methods.front().results[i];
        j += i == 0 ? "\n" : ",\n";
        std::vector<std::string> decisions;
        // One entry for each method, in the order of "methods", and null where the take was not
        // tested. The entries are JSON already, so array passes them through unchanged.
        for (const METHOD_SCORE& m : methods)
            decisions.push_back(
                tested(m.results[i]) ? json_string(decision_text(takes, m.results[i])) : "null");
        j += "    {\"path\": " + json_string(takes.takes[i].path) + ", \"label\": " +
             json_string(takes.labels[static_cast<std::size_t>(takes.takes[i].label)]) +
             ", \"role\": " + string(role_text(r)) +
             ", \"outcome\": " + string(outcome_text(r.heard.outcome)) +
             ", \"samples\": " + std::to_string(r.heard.samples) +
             ", \"ended_by_rule\": " + (r.heard.ended_by_rule ? "true" : "false") +
             ", \"decisions\": " + array(decisions, [](const std::string& d) { return d; }) + "}";
    }
    j += takes.takes.empty() ? "]\n" : "\n  ]\n";
    return j;
}

// The setter writes into jobs, which must outlive the option. A refused value leaves jobs as it
// was.
platform::OPTION jobs_option(int& jobs) {
    return {.name = "--jobs",
            .alias = "-j",
            .value_name = "N",
            .help = "takes heard at once (default: one for each core)",
            .set =
                [&jobs](const std::string& n) {
                    errno = 0;
                    const long count = std::strtol(n.c_str(), nullptr, 10);
                    // An empty text passes the digit check, but strtol makes 0 of it, which the
                    // lower limit refuses.
                    if (n.find_first_not_of("0123456789") != std::string::npos || errno != 0 ||
                        count < 1 || count > 4096)
                        return "--jobs takes a number from 1 to 4096, not '" + n + "'";
                    jobs = static_cast<int>(count);
                    return std::string();
                },
            .needs = "a value"};
}

}  // namespace tameval
