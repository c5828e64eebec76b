// The programs' level: a take heard as tamrin --mic hears it and traced as tamview traces it, the
// takes of a folder as tameval finds them, and tameval's JSON report of a run scored here. The
// harness that trains and decides is in voicelib/__init__.py, over these pieces.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "bindings.h"
#include "explain/explain.h"
#include "platform/bgi/console_font.h"
#include "platform/bgi/font.h"
#include "platform/version.h"
#include "platform/wiring.h"
#include "takes/hear_take.h"
#include "tameval/confusion_png.h"
#include "tameval/json_report.h"
#include "tameval/report.h"
#include "tameval/takes.h"
#include "voicelib/methods.h"
#include "voicelib/templates_file.h"
#include "voicelib/voice_state.h"

namespace voicelib_python {

namespace {

// What a writer of FILE* wrote, as text; false when it failed.
template <typename WRITE>
bool written(WRITE&& write, std::string& text) {
    // open_memstream grows a buffer of its own and brings data and size up to date only at a flush
    // or close, so both are read after fclose.
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    if (f == nullptr) return false;
    const bool ok = write(f);
    const bool closed = std::fclose(f) == 0;
    // The buffer outlives the stream and must be freed by its user. owned does so on both returns
    // below, the failed one too.
    std::unique_ptr<char, decltype(&std::free)> owned(data, &std::free);
    if (!ok || !closed) return false;
    // The size is given explicitly, so zero bytes inside PNG data do not end the text early.
    text.assign(data, size);
    return true;
}

// The board as a program starts with it, wired once: each take is then heard in a process forked
// from this one (programs::hear_apart), whose card starts fresh.
void wire_once() {
    // The lambda runs at the first call only, since a static local is initialised once; C++ makes
    // other threads that arrive meanwhile wait for it.
    static const bool wired = [] {
        platform::wire_board();
        return true;
    }();
    (void)wired;
}

// Hears one file and returns its trace. With whole, or with the seed mark, the trace from
// hear_file is the answer. With the other mark the file is first heard whole, and the cut is then
// made here from the samples the card heard. An unknown mark name is refused before the board is
// wired.
explain::TRACE hear(const std::string& path, bool whole, const std::string& mark_name) {
    endpoint::Mark mark;
    if (!endpoint::parse_mark(mark_name, mark))
        throw py::value_error("endpoint must be seed or floor, not '" + mark_name + "'");
    wire_once();
    explain::TRACE trace;
    std::string error;
    // whole wins over the mark: a take that is wholly the word has no cut to make, so the mark's
    // name is then only checked.
    const bool by_card = whole || mark == endpoint::Mark::seed;
    bool ok = false;
    {
        // Hearing works on C++ values alone, so other Python threads may run meanwhile. The inner
        // block ends here to take the lock back before an error is raised or a trace is returned.
        py::gil_scoped_release unlocked;
        // For the other mark true is passed although whole is false, so that trace.heard is not
        // cut short by the seed's rule before the rule below sees it.
        ok = explain::hear_file(path, by_card ? whole : true, trace, error);
    }
    if (!ok) throw py::value_error("cannot read '" + path + "': " + error);
    if (by_card) return trace;
    // The noise-relative mark: the rule run over the file as the card hears it (at most the
    // samples a recording holds), the recording the utterance it cuts.
    std::vector<std::uint8_t> heard;
    // The trace holds signed samples and trace_of takes unsigned bytes centred on 128: -128
    // becomes 0, 0 becomes 128 and 127 becomes 255.
    for (const std::int8_t s : trace.heard) heard.push_back(static_cast<std::uint8_t>(s + 128));
    const endpoint::Cut cut =
        endpoint::cut(trace.heard.data(), trace.heard.size(), sample_buffer_bytes, mark);
    // The utterance is passed as a pointer into trace.heard with a length, so trace must stay
    // alive and unchanged during this call. whole is given as false, since the rule made this cut.
    explain::TRACE t = explain::trace_of(path, false, heard, trace.heard.data() + cut.start,
                                         static_cast<std::uint16_t>(cut.length), cut.ended);
    // The cut made above is stored in the new trace, so that energies, marks, decisions and
    // cut_start all describe the same cut as its samples.
    t.rule = cut;
    t.cut_start = cut.start;
    return t;
}

// An empty vector gives an array of shape (0,), with nothing read from v.data().
template <typename T>
py::array_t<T> vector_array(const std::vector<T>& v) {
    return array_of(v.data(), {static_cast<py::ssize_t>(v.size())});
}

// Turns the rule's decisions into plain dicts in the order they were made. Any verdict other than
// restart is reported as end, so a new enumerator would need a name of its own here.
py::list decisions_of(const endpoint::Cut& rule) {
    py::list out;
    for (const endpoint::Decision& d : rule.decisions) {
        py::dict item;
        item["verdict"] = d.verdict == endpoint::Verdict::restart ? "restart" : "end";
        item["block"] = d.block;
        item["sample"] = d.sample;
        item["loud_blocks"] = d.loud_blocks;
        out.append(item);
    }
    return out;
}

// The trace with the decision on a version 1 template set (a copy: the take stays as heard).
explain::TRACE decided(const explain::TRACE& trace, const voicelib::VOCABULARY& vocabulary) {
    TEMPLATE_SET set;
    // The conversion comes before the take is copied, so templates that do not fit are refused
    // without copying the samples.
    if (!voicelib::template_set_of(vocabulary, set))
        throw py::value_error(
            "tamview's trace decides on one seed template a slot; these templates hold more "
            "(several takes a slot, another method, cmn or a threshold)");
    // explain::decide writes its outcome into the trace it is given. Working on t lets one take be
    // decided on several template sets in turn.
    explain::TRACE t = trace;
    explain::decide(t, set);
    return t;
}

// Results as the harness gives them: (role, outcome, ended_by_rule, samples, decision,
// distances (10), reason) for each take.
std::vector<tameval::RESULT> results_of(const py::list& items) {
    // The fields are read by position, so the harness must build its tuples in exactly this order.
    // An item that is not a tuple, or a field of the wrong type, raises and no result is returned.
    std::vector<tameval::RESULT> results;
    for (const py::handle item : items) {
        const auto t = item.cast<py::tuple>();
        tameval::RESULT r;
        // Role and outcome arrive as plain integers, so the harness must use the numeric values of
        // the enumerators; renumbering either enum changes what its numbers mean.
        r.role = static_cast<tameval::ROLE>(t[0].cast<int>());
        r.heard.outcome = static_cast<tameval::OUTCOME>(t[1].cast<int>());
        r.heard.ended_by_rule = t[2].cast<bool>();
        // The cast raises for a number that does not fit, here and for the decision below: 70000
        // samples is an error and does not wrap to 4464.
        r.heard.samples = t[3].cast<std::uint16_t>();
        r.decision = t[4].cast<std::int8_t>();
        const auto distances = t[5].cast<std::vector<float>>();
        // Both limits count: from 12 distances the first ten are taken, and with 3 the other seven
        // keep the values RESULT starts with.
        for (int k = 0; k < template_slots && k < static_cast<int>(distances.size()); ++k)
            r.distance[k] = distances[static_cast<std::size_t>(k)];
        r.reason = t[6].cast<std::string>();
        results.push_back(std::move(r));
    }
    return results;
}

// What the JSON report and the confusion picture have in common: the results, the facts about the
// templates, and the scores drawn from the results. run_of fills all three.
struct RUN {
    std::vector<tameval::RESULT> results;
    tameval::TEMPLATE_INFO info;
    tameval::SCORES scores;
};

// Prepares a run for report and confusion_png. A result carries no path, so it belongs to a take
// only by its position in the list; the counts are therefore compared before anything is scored.
RUN run_of(const tameval::TAKES& takes, const std::string& templates_file,
           const std::vector<bool>& trained, const py::list& items) {
    RUN run;
    run.results = results_of(items);
    if (run.results.size() != takes.takes.size())
        throw py::value_error("a result is needed for each of the " +
                              std::to_string(takes.takes.size()) + " takes");
    run.info.file = templates_file;
    // Slots past the end of a short list keep the flag TEMPLATE_INFO starts with, and entries past
    // the tenth are ignored.
    for (int k = 0; k < template_slots && k < static_cast<int>(trained.size()); ++k)
        run.info.trained[k] = trained[static_cast<std::size_t>(k)];
    // Scoring comes last because it reads the results that were filled and counted above.
    run.scores = tameval::score(takes, run.results);
    return run;
}

std::string report(const std::string& source, const tameval::TAKES& takes,
                   const std::string& templates_file, const std::vector<bool>& trained,
                   const py::list& items, bool whole) {
    // Bad results raise ValueError here, before any text is written. A failed write below raises
    // RuntimeError, as the caller's arguments are not at fault.
    const RUN run = run_of(takes, templates_file, trained, items);
    std::string text;
    if (!written(
            [&](std::FILE* f) {
                return tameval::write_json(f, source, takes, run.info, run.results, run.scores,
                                           whole);
            },
            text))
        throw std::runtime_error("the report could not be written");
    return text;
}

// The confusion matrix as tameval --png draws it, saved at path.
void confusion_png(const std::string& path, const tameval::TAKES& takes,
                   const std::vector<bool>& trained, const py::list& items) {
    // The initialiser is there for its side effect: the font loader is set at the first picture,
    // before picture_of and the saving that follow, and not again for later ones.
    static const bool font = [] {
        bgi::set_font_loader(bgi::load_console_font);  // the picture's captions
        return true;
    }();
    (void)font;
    // The file name of the templates is left empty because only the scores of this run go into the
    // picture.
    const RUN run = run_of(takes, "", trained, items);
    std::string error;
    if (!tameval::save_confusion_png(tameval::picture_of(takes, run.scores), path, error))
        throw py::value_error("cannot write the picture '" + path + "': " + error);
}

// Unlike floats_of, this leaves the number of rows open: a print has one row for each frame, and
// any count from 1 up is accepted so long as each row holds feature_order values.
voicelib::Print print_of_array(const py::handle& array, const char* what) {
    const auto a = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(array);
    // ensure returns an empty object when the conversion fails, so a is tested first; its
    // dimensions may be asked for only after that, and the column count only once there are two
    // dimensions.
    if (!a || a.ndim() != 2 || a.shape(1) != feature_order || a.shape(0) < 1)
        throw py::value_error(std::string(what) + " must be a float array of shape (frames, " +
                              std::to_string(feature_order) + ")");
    voicelib::Print p;
    // The values are kept flat, frame after frame, which c_style ensures: 3 frames give 3 *
    // feature_order floats.
    p.values.assign(a.data(), a.data() + a.size());
    return p;
}

py::array_t<float> print_array(const voicelib::Print& p) {
    return array_of(p.values.data(), {p.frames(), feature_order});
}

// The one place where a method's name from Python becomes a Method. An unknown name raises before
// m, which has no value of its own yet, is read.
voicelib::Method method_of(const std::string& name) {
    voicelib::Method m;
    if (!voicelib::parse_method(name, m))
        throw py::value_error("method must be seed, dtw or dtw-frames, not '" + name + "'");
    return m;
}

}  // namespace

void bind_programs(py::module_& m) {
    // No constructor is registered, so Python gets a Take only from _hear or from _decided. The
    // array properties copy on each read: changing a returned array leaves the take as it was, and
    // a loop should read the property once and keep the array.
    py::class_<explain::TRACE>(
        m, "Take",
        "One take as tamrin --mic hears it: the card at 8000 Hz, the end-point rule's cut. "
        "Made by voicelib.hear(path). In Jupyter it shows tamview's picture.")
        .def_property_readonly(
            "path", [](const explain::TRACE& t) { return t.take; }, "The sound file.")
        .def_readonly("whole", &explain::TRACE::whole,
                      "True: the whole file is the word, without the rule.")
        .def_property_readonly(
            "heard", [](const explain::TRACE& t) { return vector_array(t.heard); },
            "Every sample the card heard: int8, shape (n,), at rate_hz.")
        .def_property_readonly(
            "rate_hz", [](const explain::TRACE&) { return programs::card_rate_hz; },
            "The card's rate in Hz (8000).")
        .def_readonly("cut_start", &explain::TRACE::cut_start,
                      "Where the recording's samples begin in heard, in samples.")
        .def_property_readonly(
            "samples", [](const explain::TRACE& t) { return vector_array(t.cut); },
            "The recording's samples (the cut word): int8, shape (length,).")
        .def_readonly("ended_by_rule", &explain::TRACE::ended_by_rule,
                      "False: the end of the file ended the recording, not the rule.")
        .def_readonly("analysed", &explain::TRACE::analysed,
                      "False: fewer than 800 samples, too short to analyse.")
        .def_property_readonly(
            "energies", [](const explain::TRACE& t) { return vector_array(t.rule.energies); },
            "The energy of every whole block of 80 heard samples (sum of |sample|): uint16.")
        .def_property_readonly(
            "marks", [](const explain::TRACE& t) { return vector_array(t.rule.marks); },
            "The mark each judged block's energy was compared with: uint16.")
        .def_property_readonly("_loudest",
                               [](const explain::TRACE& t) { return t.rule.seen.loudest; })
        .def_property_readonly(
            "decisions", [](const explain::TRACE& t) { return decisions_of(t.rule); },
            "The rule's restarts and its end, in order: dicts of verdict ('restart' or 'end'), "
            "block, sample and loud_blocks.")
        .def_property_readonly(
            "features",
            [](const explain::TRACE& t) -> py::object {
                // When the take was not analysed its matrix means nothing, so Python gets None and
                // cannot mistake it for features. The declared return type py::object lets the
                // lambda return either None or an array.
                if (!t.analysed) return py::none();
                return array_of(&t.feature[0][0], {frame_count, feature_order});
            },
            "The 15 x 10 feature matrix (float32), None when not analysed.")
        .def(
            "_trace_json",
            [](const explain::TRACE& t) {
                // written collects what the C++ writer sends to a FILE* and gives it back as one
                // string, so no temporary file is needed.
                std::string text;
                if (!written([&](std::FILE* f) { return explain::write_json(f, t); }, text))
                    throw std::runtime_error("the trace could not be written");
                return text;
            },
            "tamview's --json trace, as text.")
        .def(
            "_png",
            [](const explain::TRACE& t) {
                std::string bytes;
                if (!written([&](std::FILE* f) { return explain::write_png(f, t); }, bytes))
                    throw std::runtime_error("the picture could not be drawn");
                // The picture must leave as py::bytes: pybind11 decodes a std::string as UTF-8 to
                // make a str, and PNG data is not valid UTF-8.
                return py::bytes(bytes);
            },
            "tamview's picture as PNG bytes.")
        .def("_decided", &decided, py::arg("vocabulary"),
             "A copy of the take decided on the templates, as tamview --templates decides.")
        .def("__repr__", [](const explain::TRACE& t) {
            // For a cut of 4000 samples that starts at 800 in a sound of 16000, this reads
            // Take('a.wav', 4000 samples from 800 of 16000 heard), with a further note when the
            // rule did not end it.
            return "Take('" + t.take + "', " + std::to_string(t.cut.size()) + " samples from " +
                   std::to_string(t.cut_start) + " of " + std::to_string(t.heard.size()) +
                   " heard" + (t.ended_by_rule ? "" : ", not ended by the rule") + ")";
        });

    // No argument has a default, so the Python side must state both whole and endpoint at each
    // call.
    m.def("_hear", &hear, py::arg("path"), py::arg("whole"), py::arg("endpoint"));

    // Holds what _find_takes found. Python passes the same object back to _report and
    // _confusion_png, so the order of its takes is the order the results must follow.
    py::class_<tameval::TAKES>(m, "_Takes")
        .def_readonly("labels", &tameval::TAKES::labels)
        .def_readonly("slot", &tameval::TAKES::slot)
        .def_readonly("notes", &tameval::TAKES::notes)
        .def_property_readonly("takes", [](const tameval::TAKES& t) {
            py::list out;
            // Path and label cross over as a tuple in a list made anew at each read, so sorting or
            // editing that list does not change the order kept in C++.
            for (const auto& take : t.takes) out.append(py::make_tuple(take.path, take.label));
            return out;
        });
    m.def(
        "_find_takes",
        [](const std::string& source) {
            tameval::TAKES takes;
            std::string error;
            // An error leaves through the exception, so Python does not receive a partly filled
            // takes object.
            if (!tameval::find_takes(source, takes, error)) throw py::value_error(error);
            return takes;
        },
        py::arg("source"));
    m.def("_confusion_png", &confusion_png, py::arg("path"), py::arg("takes"), py::arg("trained"),
          py::arg("results"));
    m.def("_report", &report, py::arg("source"), py::arg("takes"), py::arg("templates_file"),
          py::arg("trained"), py::arg("results"), py::arg("whole"));

    // Template sets of several named takes a slot (voicelib/methods.h, version 2 files).
    py::class_<voicelib::VOCABULARY>(m, "_Vocabulary")
        .def(py::init<>())
        .def_property(
            "method",
            [](const voicelib::VOCABULARY& v) {
                return std::string(voicelib::method_name(v.settings.method));
            },
            [](voicelib::VOCABULARY& v, const std::string& name) {
                // An unknown name raises inside method_of before the assignment, so the vocabulary
                // keeps the method it had.
                v.settings.method = method_of(name);
            })
        .def_property(
            "cmn", [](const voicelib::VOCABULARY& v) { return v.settings.cmn; },
            [](voicelib::VOCABULARY& v, bool cmn) { v.settings.cmn = cmn; })
        .def_readwrite("reject", &voicelib::VOCABULARY::reject)
        .def("name", &voicelib::VOCABULARY::name)
        .def("set_name", [](voicelib::VOCABULARY& v, int slot,
                            const std::string& name) { v.slot[slot].name = name; })
        .def("takes",
             [](const voicelib::VOCABULARY& v, int slot) {
                 py::list out;
                 // Each print is handed out as a copy. Writing into one does not change the
                 // vocabulary; add and clear are the ways to do that.
                 for (const auto& p : v.slot[slot].takes) out.append(print_array(p));
                 return out;
             })
        .def("add",
             [](voicelib::VOCABULARY& v, int slot, const py::handle& print) {
                 // The limit is tested before the append: a slot that already holds most_takes
                 // stays as it is, while one with a single take fewer accepts the new one.
                 if (static_cast<int>(v.slot[slot].takes.size()) >= voicelib::most_takes)
                     throw py::value_error("a slot holds at most " +
                                           std::to_string(voicelib::most_takes) + " takes");
                 // The array is checked while the argument is built, before push_back runs, so a
                 // print of the wrong shape leaves the slot unchanged.
                 v.slot[slot].takes.push_back(print_of_array(print, "a take's print"));
             })
        .def("clear", [](voicelib::VOCABULARY& v, int slot) { v.slot[slot].takes.clear(); })
        .def("fits_version_1",
             [](const voicelib::VOCABULARY& v) { return voicelib::fits_version_1(v); });
    m.def(
        "_load_vocabulary",
        [](const std::string& path) {
            voicelib::VOCABULARY v;
            std::string error;
            // v is returned only after a successful load; a failed one raises with the loader's
            // own message.
            if (!load_vocabulary(path, v, error)) throw py::value_error(error);
            return v;
        },
        py::arg("path"));
    m.def(
        "_save_vocabulary",
        [](const std::string& path, const voicelib::VOCABULARY& v) {
            std::string error;
            if (!save_vocabulary(path, v, error)) throw py::value_error("'" + path + "': " + error);
        },
        py::arg("path"), py::arg("vocabulary"));
    m.def(
        "_print",
        [](const py::handle& samples, const std::string& method, bool cmn) {
            const std::vector<std::int8_t> s = samples_of(samples);
            // The braces fill print's settings by position, the method first and cmn second, so
            // their order here must follow the order of the fields.
            return print_array(voicelib::print(s, {method_of(method), cmn}));
        },
        py::arg("samples"), py::arg("method"), py::arg("cmn"));
    m.def(
        "_distance",
        [](const py::handle& a, const py::handle& b, const std::string& method) {
            const voicelib::Method how = method_of(method);
            const voicelib::Print pa = print_of_array(a, "a"), pb = print_of_array(b, "b");
            // print_of_array accepts any number of frames, so the fixed size the seed's distance
            // needs is tested here, before the call. For the other methods a and b go on with
            // whatever frame counts they have.
            if (how == voicelib::Method::seed &&
                (pa.frames() != frame_count || pb.frames() != frame_count))
                throw py::value_error("the seed's distance takes prints of 15 frames");
            return voicelib::distance(pa, pb, how);
        },
        py::arg("a"), py::arg("b"), py::arg("method"));
    m.def(
        "_decide",
        [](const py::handle& print, const voicelib::VOCABULARY& v, float reject) {
            // The limit for rejection is the argument given to this call; v.reject is not read
            // here, so a caller who wants the stored limit must pass it.
            const voicelib::Choice c = voicelib::decide(print_of_array(print, "print"), v, reject);
            py::list take;
            for (const int k : c.take) take.append(k);
            // Python unpacks this tuple by position, so its order is part of the interface: slot,
            // distances, take numbers, rejected, nearest, runner-up.
            return py::make_tuple(c.slot, array_of(c.distance, {template_slots}), take, c.rejected,
                                  c.nearest, c.runner_up);
        },
        py::arg("print"), py::arg("vocabulary"), py::arg("reject"));
    m.def("_version", [] { return std::string(platform::version()); });
}

}  // namespace voicelib_python
