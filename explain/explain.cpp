/*
 * Rebuilds the stages of one take's recognition and writes them as one-line texts, JSON and a pair
 * of files. A TRACE carries all of it: trace_of fills in the sound, the rule and the frames, then
 * at most one of the two decide functions adds the decision, and the writers only read the result.
 * A cut that is too short leaves analysed false, so the writers test that flag before they use
 * frames or distances. The private helpers at the top find the cut in the heard sound and build
 * pieces of JSON.
 */
#include "explain/explain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "explain/json_text.h"
#include "platform/files/replace_file.h"
#include "takes/hear_take.h"
#include "voicelib/sbaudio.h"
#include "voicelib/templates_file.h"
#include "voicelib/voice_state.h"

namespace explain {
namespace {

// trace_of's shift uses the same length as a plain 300, so the two have to change together or the
// last frame no longer ends inside the recording.
constexpr int frame_samples = 300;

// Where the recording's samples lie in what the card heard. A recording holds what came from
// the rule's last start on, so they lie at one of the rule's starts (the first sample, or where
// a restart began again): the last one where they match what was heard, as far as both go. The
// rule run over the heard samples may have gone on past a key that stopped the card (and
// restarted after it); and a recording that the end of input ended may hold samples the card
// took after the last one logged, so that its start lies at the heard samples' end.
std::size_t locate(const std::vector<std::int8_t>& heard, const endpoint::Cut& rule,
                   const std::vector<std::int8_t>& cut) {
    // Compares only the part both sequences have. start must not exceed heard.size(), or the
    // unsigned subtraction wraps. At exactly heard.size() nothing is left to compare and the
    // answer is true, which accepts a recording that begins after the last logged sample.
    const auto matches = [&](std::size_t start) {
        const std::size_t n = std::min(cut.size(), heard.size() - start);
        return std::equal(cut.begin(), cut.begin() + static_cast<long>(n),
                          heard.begin() + static_cast<long>(start));
    };
    std::vector<std::size_t> starts = {0};
    for (const auto& d : rule.decisions)
        if (d.verdict == endpoint::Verdict::restart) starts.push_back(d.sample);
    // Latest start first, because an earlier one may match too, for instance in silence. With
    // restarts at 160 and 800 the order tried is 800, 160, 0.
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        const std::size_t start = std::min(*it, heard.size());
        if (matches(start)) return start;
    }
    // Not where the rule started (a device that delivered in bursts restarted elsewhere): where
    // the samples are first found, else at the end.
    const auto found = std::search(heard.begin(), heard.end(), cut.begin(), cut.end());
    return found != heard.end() ? static_cast<std::size_t>(found - heard.begin()) : heard.size();
}

// The bound of the distances as the texts give it.
std::string bound_text() {
    // The cast drops any fraction, so the bound is written as a whole number.
    return std::to_string(static_cast<long>(voicelib::distance_bound));
}

// A JSON array on one line; a count of 0 gives "[]".
std::string numbers(const float* values, int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += (i > 0 ? ", " : "") + programs::json_float(values[i]);
    return out + "]";
}

std::string doubles(const double* values, int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += (i > 0 ? ", " : "") + programs::json_double(values[i]);
    return out + "]";
}

// One decimal, so 1234.56 becomes "1234.6". The summary line uses it; the JSON numbers go through
// json_float and json_double instead.
std::string fixed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// One warp: the slot and its take, the sizes, the distance, the path, each step's share, and the
// local and accumulated costs row by row (rows: the take's frames).
std::string warp_json(const DECISION::WARPED& w) {
    // Slot -1 means that no warp was made, as when there is no runner-up, and the matrices are
    // then empty.
    if (w.slot < 0) return "null";
    const voicelib::Warp& g = w.warp;
    std::string j =
        "{\"slot\": " + std::to_string(w.slot) + ", \"take\": " + std::to_string(w.take) +
        ", \"rows\": " + std::to_string(g.rows) + ", \"columns\": " + std::to_string(g.columns) +
        ", \"distance\": " + programs::json_float(g.distance) + ",\n        \"path\": [";
    for (std::size_t k = 0; k < g.path.size(); ++k)
        j += (k > 0 ? ", [" : "[") + std::to_string(g.path[k].first) + ", " +
             std::to_string(g.path[k].second) + "]";
    j += "],\n        \"shares\": " + doubles(w.share.data(), static_cast<int>(w.share.size()));
    j += ",\n        \"local\": [";
    // The matrices are flat, row after row: with 40 columns, row 2 starts at element 80. The index
    // is widened before the product so that it is not computed in int.
    for (int i = 0; i < g.rows; ++i)
        j += std::string(i > 0 ? ",\n          " : "") +
             numbers(g.local.data() + static_cast<std::size_t>(i) * g.columns, g.columns);
    j += "],\n        \"accumulated\": [";
    for (int i = 0; i < g.rows; ++i)
        j += std::string(i > 0 ? ",\n          " : "") +
             doubles(g.accumulated.data() + static_cast<std::size_t>(i) * g.columns, g.columns);
    return j + "]}";
}

// What a decision over a vocabulary adds to the templates' object: the method and its settings,
// the threshold, the nearest take of each slot, and the warps.
std::string vocabulary_json(const TRACE& t) {
    const DECISION& d = t.decision;
    // Begins with a comma because it continues an object that write_json has already opened and
    // will close itself.
    std::string j = std::string(",\n    \"method\": \"") +
                    voicelib::method_name(d.settings.method) +
                    "\", \"cmn\": " + (d.settings.cmn ? "true" : "false") +
                    ", \"reject\": " + programs::json_float(d.reject) +
                    ", \"rejected\": " + (d.rejected ? "true" : "false") + ",\n    \"takes\": [";
    // An untrained slot's take is still 0, which would read as a real take number, so null is
    // written for it, and for every slot when the take was not analysed.
    for (int k = 0; k < template_slots; ++k)
        j += std::string(k > 0 ? ", " : "") +
             (t.analysed && d.trained[k] ? std::to_string(d.take[k]) : "null");
    j += "],\n    \"warps\": ";
    // The seed method fills the frame shares instead of warps, so this member is null for it.
    if (!d.warps()) return j + "null";
    return j + "{\"nearest\": " + warp_json(d.warped[0]) +
           ",\n              \"runner_up\": " + warp_json(d.warped[1]) + "}";
}

}  // namespace

TRACE trace_of(const std::string& take, bool whole, const std::vector<std::uint8_t>& heard,
               const std::int8_t* recording, std::uint16_t samples, bool ended_by_rule,
               endpoint::Mark mark) {
    TRACE t;
    t.take = take;
    t.whole = whole;
    t.mark = mark;
    t.heard.reserve(heard.size());
    // Card samples are unsigned around 128 and memory samples signed around 0: 128 becomes 0, 0
    // becomes -128 and 255 becomes 127.
    for (const std::uint8_t s : heard) t.heard.push_back(static_cast<std::int8_t>(s - 128));
    // The rule is run again here over the logged samples, with the caller's mark, to obtain its
    // energies and decisions. The recording itself is not recomputed but copied as given.
    t.rule = endpoint::cut(t.heard.data(), t.heard.size(), sample_buffer_bytes, mark);
    t.cut.assign(recording, recording + samples);
    t.ended_by_rule = ended_by_rule;
    // The rule did not cut a whole file, so its decisions are dropped. The energies and marks
    // stay, since they describe the sound whatever the cut.
    if (whole) {
        t.rule.decisions.clear();
        t.cut_start = 0;
    } else {
        t.cut_start = locate(t.heard, t.rule, t.cut);
    }
    // Everything below needs a full analysis. Returning here leaves analysed false and the matrix
    // at zero.
    if (samples < shortest_utterance) return t;
    t.analysed = true;
    const voicelib::FeatureMatrix m = voicelib::features({recording, samples});
    std::memcpy(t.feature, m.row, sizeof t.feature);
    // The stages of each frame, as get_feature runs them.
    float work[11][11];
    // Spreads the frame starts evenly over the recording. With 3100 samples the shift is 2800 / 14
    // = 200, the frames start at 0, 200 and so on to 2800, and the last ends at sample 3099. The
    // division drops its remainder, so up to 13 samples at the end may lie in no frame. The
    // subtraction needs at least 300 samples, or it wraps.
    const auto shift = static_cast<std::uint16_t>(static_cast<std::uint16_t>(samples - 300) / 14);
    for (int f = 0; f < frame_count; ++f) {
        FRAME& frame = t.frames[f];
        frame.first = static_cast<std::uint16_t>(f * shift);
        frame.last = static_cast<std::uint16_t>(frame.first + frame_samples - 1);
        float sw[frame_samples];
        // The predictor is indexed from 1, so element 0 stays unused by the trace and the copy
        // below moves a1 to a10 into lpc[0] to lpc[9].
        float coeff[11] = {};
        filtering(recording, frame.first, sw);
        autocorrelation(sw, frame.r);
        lpc(frame.r, coeff, work);
        std::copy(coeff + 1, coeff + 11, frame.lpc);
        cepstrum(coeff, frame.cepstrum);
    }
    return t;
}

void decide(TRACE& t, const TEMPLATE_SET& set) {
    // Set before the early return, so that a take too short to analyse still gets a templates
    // object in the JSON, filled with nulls, and not a bare null.
    t.with_templates = true;
    DECISION& d = t.decision;
    if (!t.analysed) return;
    // Assigns only the base part of d; the members that DECISION adds, such as trained and share,
    // are filled in separately below.
    static_cast<voicelib::Decision&>(d) = voicelib::decide(t.feature, set.reference, set.in_use);
    for (int k = 0; k < template_slots; ++k) d.trained[k] = set.in_use[k] != 0;
    // The running sum after frame f is the distance to a matrix that has the template's rows
    // after f: their terms are zero, and adding zero leaves a float sum as it is.
    const int which[2] = {d.nearest, d.runner_up};
    for (int w = 0; w < 2; ++w) {
        // A negative slot means there is no such candidate, and its shares stay 0.
        if (which[w] < 0) continue;
        const auto& tmpl = set.reference[which[w]];
        float partial[frame_count][feature_order];
        std::memcpy(partial, tmpl, sizeof partial);
        double before = 0.0;
        for (int f = 0; f < frame_count; ++f) {
            // Swaps one more template row for the take's row. If the distance then reads 40, 100
            // and 130 after the first three frames, their shares are 40, 60 and 30.
            std::memcpy(partial[f], t.feature[f], sizeof partial[f]);
            const double after = distortion(tmpl, partial);
            d.share[w][f] = after - before;
            before = after;
        }
    }
}

void decide(TRACE& t, const voicelib::VOCABULARY& v) {
    t.with_templates = true;
    DECISION& d = t.decision;
    d.over_vocabulary = true;
    d.settings = v.settings;
    d.reject = v.reject;
    // A first answer from the takes alone, which stands if the cut is too short. After a decision
    // it is replaced by whether the slot really got a distance.
    for (int k = 0; k < template_slots; ++k) d.trained[k] = !v.slot[k].takes.empty();
    if (!t.analysed) return;
    const voicelib::Print print = voicelib::print(t.cut, v.settings);
    const voicelib::Choice c = voicelib::decide(print, v);
    static_cast<voicelib::Decision&>(d) = c;
    // take and rejected are DECISION's own members, which the assignment to the base part does not
    // reach.
    std::copy(std::begin(c.take), std::end(c.take), d.take);
    d.rejected = c.rejected;
    // A slot may hold takes and still have no distance. NaN marks it, and counting it as untrained
    // makes the outputs write null there.
    for (int k = 0; k < template_slots; ++k) d.trained[k] = !std::isnan(d.distance[k]);
    const int which[2] = {d.nearest, d.runner_up};
    for (int w = 0; w < 2; ++w) {
        if (which[w] < 0) continue;
        const voicelib::Print& reference = v.slot[which[w]].takes[c.take[which[w]]];
        if (v.settings.method == voicelib::Method::seed) {
            // The copies below move exactly frame_count rows, so both prints must have that many.
            // Otherwise this candidate's shares stay 0.
            if (reference.frames() != frame_count || print.frames() != frame_count) continue;
            // As over a template set: the running sum of the two prints' matrices.
            voicelib::FeatureMatrix tmpl, partial;
            std::memcpy(tmpl.row, reference.values.data(), sizeof tmpl.row);
            partial = tmpl;
            double before = 0.0;
            for (int f = 0; f < frame_count; ++f) {
                std::memcpy(partial.row[f], print.row(f), sizeof partial.row[f]);
                const double after = distortion(tmpl.row, partial.row);
                d.share[w][f] = after - before;
                before = after;
            }
            continue;
        }
        DECISION::WARPED& warped = d.warped[w];
        // Setting the slot is what makes warps() true once the nearest is done, and with it the
        // writers turn from frame shares to step shares.
        warped.slot = which[w];
        warped.take = c.take[which[w]];
        warped.warp = voicelib::warp(print, reference, true);
        const voicelib::Warp& g = warped.warp;
        // Brings the path's weighted sum to the scale of the distance. With 40 rows and 35 columns
        // it is 15 / 75 = 0.2, so a local distance of 5 adds 2 on a diagonal step and 1 on a
        // straight one.
        const double scale = static_cast<double>(frame_count) / (g.rows + g.columns);
        for (std::size_t k = 0; k < g.path.size(); ++k) {
            const auto [i, j] = g.path[k];
            // The test for k == 0 must come first, as the first step has no predecessor to look
            // up. Reaching (3, 4) from (2, 3) is diagonal; from (2, 4) it is not.
            const bool diagonal =
                k == 0 || (g.path[k - 1].first == i - 1 && g.path[k - 1].second == j - 1);
            const double local = g.local[static_cast<std::size_t>(i) * g.columns + j];
            warped.share.push_back((diagonal ? 2.0 : 1.0) * local * scale);
        }
    }
}

bool hear_file(const std::string& path, bool whole, TRACE& trace, std::string& error) {
    std::vector<std::int8_t> recording;
    std::vector<std::uint8_t> heard;
    programs::HEARING hearing;
    // trace is assigned only after the hearing succeeds, so on failure it keeps what it held and
    // error carries the reason.
    if (!programs::hear_here(path, whole, recording, hearing, heard, error)) return false;
    trace = trace_of(path, whole, heard, recording.data(), hearing.samples, hearing.ended_by_rule,
                     sbaudio::endpoint_mark);
    return true;
}

std::string matrix_text(const float (*matrix)[feature_order]) {
    std::string out;
    char text[64];
    for (int f = 0; f < frame_count; ++f) {
        std::snprintf(text, sizeof text, "FRAME %2d FEA=", f);
        out += text;
        for (int j = 0; j < feature_order; ++j) {
            // Each value is followed by a space, the last one too, so a line ends in a space
            // before its newline.
            std::snprintf(text, sizeof text, "%2.2f ", static_cast<double>(matrix[f][j]));
            out += text;
        }
        out += "\n";
    }
    return out;
}

std::string result_text(std::int16_t decision) {
    // no_template also covers a take refused for lying beyond the limit, so this sentence can
    // appear although templates exist. summary tells the two cases apart.
    return decision == no_template ? "You must train a template first."
                                   : "Recognition Result -> " + std::to_string(decision);
}

std::string summary(const TRACE& t) {
    const DECISION& d = t.decision;
    if (!t.analysed) return "too short: " + std::to_string(t.cut.size()) + " samples";
    // Covers both a trace that decide never saw and a set in which no slot gave a distance; past
    // this point d.nearest is a valid index.
    if (!t.with_templates || d.nearest < 0) return "no templates";
    std::string out = "nearest " + std::to_string(d.nearest) + " at " +
                      fixed(static_cast<double>(d.distance[d.nearest]));
    if (d.runner_up >= 0)
        out += ", runner-up " + std::to_string(d.runner_up) + " at " +
               fixed(static_cast<double>(d.distance[d.runner_up])) + ", margin " +
               fixed(d.margin());
    // Tested before the slot, so that a take turned down by the vocabulary's threshold is not put
    // down to the fixed limit.
    if (d.rejected)
        out +=
            " (farther than the threshold " + fixed(static_cast<double>(d.reject)) + ": rejected)";
    else if (d.slot == no_template)
        out += " (beyond the limit " + bound_text() + ": refused)";
    return out;
}

std::string hint(const TRACE& t) {
    // No rule cut a whole file, so there is nothing to explain. Below, any ending other than the
    // rule's own is passed on as a key stop, the end of the input included.
    if (t.whole) return {};
    const endpoint::Stop stop = t.ended_by_rule ? endpoint::Stop::rule : endpoint::Stop::key;
    return endpoint::why(t.rule.seen, stop, t.cut.size(), programs::card_rate_hz, !t.analysed);
}

std::string restart_label(const endpoint::Decision& restart) {
    return std::to_string(restart.loud_blocks) + " loud block" +
           (restart.loud_blocks == 1 ? "" : "s") + ", " + std::to_string(endpoint::speech_minimum) +
           " needed";
}

bool write_json(std::FILE* out, const TRACE& t) {
    using programs::json_double;
    using programs::json_float;
    using programs::json_string;
    std::string j = "{\n";
    j += "  \"take\": " + json_string(t.take) + ",\n";
    j += std::string("  \"whole\": ") + (t.whole ? "true" : "false") + ",\n";
    j += "  \"heard\": {\"rate\": " + std::to_string(programs::card_rate_hz) +
         ", \"count\": " + std::to_string(t.heard.size()) + "},\n";
    j += "  \"rule\": {\"block_size\": " + std::to_string(endpoint::block_size) +
         ", \"loud_threshold\": " + std::to_string(endpoint::loud_threshold) +
         ", \"speech_minimum\": " + std::to_string(endpoint::speech_minimum) +
         ", \"end_run\": " + std::to_string(endpoint::end_run) + ",\n    \"energies\": [";
    for (std::size_t b = 0; b < t.rule.energies.size(); ++b)
        j += (b > 0 ? ", " : "") + std::to_string(t.rule.energies[b]);
    // Under the seed mark these two members are left out. Otherwise this closes the energies and
    // leaves the marks array open, so the bracket written after the block closes whichever array
    // came last.
    if (t.mark != endpoint::Mark::seed) {
        j += std::string("],\n    \"mark\": \"") + endpoint::mark_name(t.mark) + "\", \"marks\": [";
        for (std::size_t b = 0; b < t.rule.marks.size(); ++b)
            j += (b > 0 ? ", " : "") + std::to_string(t.rule.marks[b]);
    }
    j += "],\n    \"decisions\": [";
    std::string events;
    // A whole file gets an empty list. Otherwise the list opens with a start at sample 0, and each
    // restart is followed by a new start at the same sample: a restart at 160 gives start 0,
    // restart 160, start 160.
    if (!t.whole) {
        events = "{\"kind\": \"start\", \"sample\": 0}";
        for (const auto& d : t.rule.decisions) {
            const bool restart = d.verdict == endpoint::Verdict::restart;
            events += std::string(", {\"kind\": \"") + (restart ? "restart" : "end") +
                      "\", \"block\": " + std::to_string(d.block) +
                      ", \"sample\": " + std::to_string(d.sample) +
                      (restart ? ", \"loud_blocks\": " + std::to_string(d.loud_blocks) : "") + "}";
            if (restart)
                events += ", {\"kind\": \"start\", \"sample\": " + std::to_string(d.sample) + "}";
        }
    }
    j += events + "]},\n";
    j += "  \"cut\": {\"start\": " + std::to_string(t.cut_start) +
         ", \"length\": " + std::to_string(t.cut.size()) +
         ", \"ended_by_rule\": " + (t.ended_by_rule ? "true" : "false") + "},\n";
    j += std::string("  \"outcome\": ") + (t.analysed ? "\"analysed\"" : "\"too_short\"") + ",\n";
    const std::string why = hint(t);
    j += "  \"hint\": " + (why.empty() ? std::string("null") : json_string(why)) + ",\n";
    j += "  \"frames\": [";
    // A take too short to analyse keeps the key with an empty array, so readers find the same
    // members in both outcomes.
    if (t.analysed) {
        for (int f = 0; f < frame_count; ++f) {
            const FRAME& fr = t.frames[f];
            j += std::string(f > 0 ? ",\n" : "\n") + "    {\"first\": " + std::to_string(fr.first) +
                 ", \"last\": " + std::to_string(fr.last) + ", \"r\": " + numbers(fr.r, 11) +
                 ",\n     \"lpc\": " + numbers(fr.lpc, 10) +
                 ",\n     \"cepstrum\": " + numbers(fr.cepstrum, 10) +
                 ",\n     \"features\": " + numbers(t.feature[f], feature_order) + "}";
        }
        j += "\n  ";
    }
    j += "],\n";
    j += "  \"matrix_text\": " + (t.analysed ? json_string(matrix_text(t.feature)) : "null");
    if (!t.with_templates) {
        j += ",\n  \"templates\": null\n}\n";
    } else {
        const DECISION& d = t.decision;
        j += ",\n  \"templates\": {\"limit\": " + bound_text() + ", \"distances\": [";
        // The array has one entry for every slot, so its position is the slot number; null fills
        // the slots without a distance.
        for (int k = 0; k < template_slots; ++k)
            j += std::string(k > 0 ? ", " : "") +
                 (t.analysed && d.trained[k] ? json_float(d.distance[k]) : "null");
        const auto slot = [](int k) { return k < 0 ? std::string("null") : std::to_string(k); };
        j +=
            "],\n    \"decision\": " + (t.analysed ? std::to_string(d.slot) : std::string("null")) +
            ", \"result\": " +
            (t.analysed ? json_string(result_text(d.slot)) : std::string("null")) +
            ",\n    \"nearest\": " + slot(d.nearest) + ", \"runner_up\": " + slot(d.runner_up) +
            ", \"margin\": " + json_double(d.margin()) + ",\n    \"shares\": {\"nearest\": " +
            (d.nearest >= 0 && !d.warps() ? doubles(d.share[0], frame_count) : "null") +
            ",\n               \"runner_up\": " +
            (d.runner_up >= 0 && !d.warps() ? doubles(d.share[1], frame_count) : "null") + "}";
        if (d.over_vocabulary) j += vocabulary_json(t);
        j += "}\n}\n";
    }
    // The text is built whole and written in one call; a short write gives false.
    return std::fwrite(j.data(), 1, j.size(), out) == j.size();
}

bool save_explanation(const std::string& dir, const std::string& name, const TRACE& trace,
                      std::string& error) {
    const std::string png = dir + "/" + name + ".png", json = dir + "/" + name + ".json";
    std::string why;
    // The picture goes first, and a failure there leaves the JSON untouched. If only the JSON
    // fails, the new picture remains, so false does not mean that nothing changed.
    if (!platform::replace_file(
            png, [&](std::FILE* f) { return write_png(f, trace); }, why)) {
        error = "cannot write '" + png + "': " + why;
        return false;
    }
    if (!platform::replace_file(
            json, [&](std::FILE* f) { return write_json(f, trace); }, why)) {
        error = "cannot write '" + json + "': " + why;
        return false;
    }
    return true;
}

}  // namespace explain
