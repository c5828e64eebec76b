// Scoring beyond the default: the recognition methods (voicelib/methods.h), several takes a
// label as its templates, a rejection threshold, the noise-floor end point, and several methods
// compared on the same takes. Without any of these a run scores as it always has, in main.cpp's
// own path; with one, each take is heard once, its cut samples kept, and every method makes its
// own print of them and decides over its own template set.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/arguments.h"
#include "tameval/progress.h"
#include "tameval/report.h"
#include "tameval/takes.h"
#include "tameval/workers.h"
#include "voicelib/endpoint.h"
#include "voicelib/features.h"
#include "voicelib/method_options.h"
#include "voicelib/methods.h"

namespace tameval {

// The options of scoring and of calibrate.
struct SCORING {
    voicelib::METHOD_CHOICE choice;  // --method, --cmn, --reject, --endpoint
    int takes_per_word = 0;          // 0: not given (one)
    bool medoid = false;             // each label's one template is the medoid of its takes
    bool template_given = false;

    // Whether any of them was given.
    bool given() const { return choice.any() || takes_per_word > 0 || template_given; }
    int takes() const { return takes_per_word > 0 ? takes_per_word : 1; }
};

// The rows of these options, for an option table: the methods' rows every program reads
// (voicelib/method_options.h), then --takes-per-word and --template. scoring: --method may be
// given again (each method compared); otherwise (calibrate) once, and no --reject.
std::vector<platform::OPTION> scoring_options(SCORING& s, bool scoring);

// The --jobs N (-j) row: takes heard at once, 1 to 4096.
platform::OPTION jobs_option(int& jobs);

// One method's part of a run: its settings, the template set it decides over, and each take's
// result under it (as the run's own results, with its decision and distances).
struct METHOD_SCORE {
    voicelib::MethodSettings settings;
    voicelib::VOCABULARY vocabulary;
    std::vector<RESULT> results;
    std::vector<bool> rejected;  // by take: its nearest template was farther than the threshold
};

// The methods of a run: those given, or the templates file's method, or seed; each with cmn
// when --cmn is given (or the file's prints are normalised), and the threshold of --reject, or
// the file's.
std::vector<voicelib::MethodSettings> settings_of(const SCORING& s,
                                                  const voicelib::VOCABULARY* file);

// Hears each label's first takes in name order that can be templates, up to the number asked,
// and makes each method's template set of them (all, or each label's medoid). The run's results
// say which takes train; set gets each slot's first template matrix (the run's identity).
void train_methods(const TAKES& takes, std::vector<RESULT>& results, const SCORING& s,
                   std::vector<METHOD_SCORE>& methods, TEMPLATE_SET& set, HearingPlan& plan,
                   PROGRESS& progress);

// Each method's template set from a templates file's vocabulary. false, with the reason, when a
// method cannot use its prints (dtw-frames prints for a method of 15 frames, or the other way).
bool methods_from_file(const voicelib::VOCABULARY& file, std::vector<METHOD_SCORE>& methods,
                       std::string& error);

// The medoid of a label's prints: the one whose distances to the others sum least (the first of
// equal ones).
std::size_t medoid_of(const std::vector<voicelib::Print>& prints, voicelib::Method method);

// Hears the takes to test (their role test, their label's slot trained in trained) and calls
// each with the index and the cut samples of every one analysed; results gets what hearing
// found.
using EACH_TAKE = std::function<void(std::size_t index, const std::vector<std::int8_t>& samples)>;
void hear_tests(const TAKES& takes, std::vector<RESULT>& results, const bool* trained, bool whole,
                HearingPlan& plan, PROGRESS& progress, const EACH_TAKE& each);

// Hears the tests and decides each under every method: results (the first method's) and each
// method's own.
void test_methods(const TAKES& takes, std::vector<RESULT>& results,
                  std::vector<METHOD_SCORE>& methods, bool whole, HearingPlan& plan,
                  PROGRESS& progress);

// McNemar's exact test: the two-sided binomial probability, p = 1/2, of a split of the
// discordant takes as uneven as first_only : second_only or more (1 when there are none).
double mcnemar_p(long first_only, long second_only);

// How the run was scored, in the words of the report and the JSON.
struct SCORING_NOTE {
    const SCORING& scoring;
    std::string templates_file;  // empty: the first takes of each label
};

// How the templates were chosen, in the report's words: "the first 3 takes of each label, all
// kept"; empty for a templates file or one take a label.
std::string origin_of(const SCORING& s);

// The text after the report: the settings, each further method's accuracy, per label and
// confusion matrix, then each pair of methods compared and the takes where they differ.
void print_methods(std::FILE* out, const TAKES& takes, const SCORING_NOTE& note,
                   const std::vector<METHOD_SCORE>& methods);

// The same as keys of the JSON report ("settings", "methods", "comparisons", "recordings"), each
// on its own lines and ending in a newline, for write_json's more.
std::string methods_json(const TAKES& takes, const SCORING_NOTE& note,
                         const std::vector<METHOD_SCORE>& methods);

}  // namespace tameval
