// The trace of one take through the recogniser, every stage exact: what the card heard, the
// end-point rule's block energies and decisions, each analysis frame's bounds, autocorrelation,
// predictor and cepstrum, the feature matrix (and its print as key 8 shows it), and with
// templates the distances, the decision, the runner-up and each frame's share of the distance.
// tamview shows it; tamrin --explain and tameval --explain write it for each decision.
//
// Files: the picture as PNG (explain_picture.cpp) and the trace as JSON; the JSON keys are
// listed in README.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "voicelib/endpoint.h"
#include "voicelib/features.h"
#include "voicelib/methods.h"

struct TEMPLATE_SET;

namespace explain {

// One analysis frame: samples first to last of the cut (300 of them), r[0..10], the predictor
// a1 to a10, and the cepstra c1 to c10 (the frame's row of the feature matrix).
struct FRAME {
    std::uint16_t first = 0, last = 0;
    float r[11] = {};
    float lpc[10] = {};
    float cepstrum[10] = {};
};

// The recogniser's numbers against the templates: its decision (slot, distances, nearest,
// runner-up and margin) and, for the picture and the trace, which slots are trained and how the
// distances grew.
struct DECISION : voicelib::Decision {
    bool trained[template_slots] = {};
    // For the nearest and the runner-up: how much the distance's running sum grew over each
    // frame (the sum runs frame by frame, so the fifteen shares add up to the distance).
    double share[2][frame_count] = {};

    // Decided over templates of a method, several takes a slot or a threshold (decide with a
    // vocabulary): the method and its settings, the threshold, whether the nearest was beyond
    // it, and the nearest take of each trained slot.
    bool over_vocabulary = false;
    voicelib::MethodSettings settings;
    float reject = voicelib::no_rejection;
    bool rejected = false;
    int take[template_slots] = {};
    // With dtw or dtw-frames, for the nearest and the runner-up (slot -1: none): the warp of the
    // take's print against the slot's nearest take, with its matrices and path, and each step's
    // share of the distance: the step's weight (2 for the first and a diagonal one, else 1) times
    // its local distance, times frame_count / (rows + columns), so that the shares add up to the
    // distance.
    struct WARPED {
        int slot = -1, take = -1;
        voicelib::Warp warp;
        std::vector<double> share;
    };
    WARPED warped[2];
    bool warps() const { return warped[0].slot >= 0; }
};

struct TRACE {
    std::string take;                            // the sound file, or what tamrin recorded
    bool whole = false;                          // the whole file, without the rule
    std::vector<std::int8_t> heard;              // every sample the card heard, in memory format
    endpoint::Mark mark = endpoint::Mark::seed;  // the mark the rule judged blocks against
    endpoint::Cut rule;            // the rule over heard: energies, marks and decisions
    std::size_t cut_start = 0;     // where the recording's samples begin in heard
    std::vector<std::int8_t> cut;  // the recording's samples
    bool ended_by_rule = true;     // false: the end of the input ended it
    bool analysed = false;         // false: too short to analyse
    FRAME frames[frame_count];     // when analysed
    float feature[frame_count][feature_order] = {};
    bool with_templates = false;
    DECISION decision;
};

// Builds a trace from what the card heard (card format) and the recording it made of it, as
// tamrin analyses a recording: frames and matrix; decide adds the decision on the templates of
// set (voicelib::decide), touching no store of the program's; or on a vocabulary, under its
// method and threshold. mark: the one the recording's rule judged by.
TRACE trace_of(const std::string& take, bool whole, const std::vector<std::uint8_t>& heard,
               const std::int8_t* recording, std::uint16_t samples, bool ended_by_rule,
               endpoint::Mark mark = endpoint::Mark::seed);
void decide(TRACE& trace, const TEMPLATE_SET& set);
void decide(TRACE& trace, const voicelib::VOCABULARY& vocabulary);

// Hears the sound file at path as tamrin --mic does (whole: as tameval --whole does), in this
// process on a machine reset for it (programs::hear_here), its rule judging by
// sbaudio::endpoint_mark. false, with the reason, when the file cannot be heard.
bool hear_file(const std::string& path, bool whole, TRACE& trace, std::string& error);

// The feature matrix as tamrin's key 8 prints it: "FRAME  0 FEA=-1.23 ... \n", 15 lines.
std::string matrix_text(const float (*feature)[feature_order]);

// What tamrin says of a decision: "Recognition Result -> 3" or "You must train a template first."
std::string result_text(std::int16_t decision);

// One line: "nearest 3 at 1234.5, runner-up 7 at 2345.6, margin 1111.1" (the parts there are).
std::string summary(const TRACE& trace);

// Why the take came out too short, or lost its start at a pause, from what the rule saw over the
// heard samples (endpoint::why); empty when there is nothing to say.
std::string hint(const TRACE& trace);

// The label of a restart after loud blocks: "14 loud blocks, 15 needed".
std::string restart_label(const endpoint::Decision& restart);

bool write_json(std::FILE* out, const TRACE& trace);

// The picture, width x height pixels, 0xRRGGBB each, row by row. For the screen (the 640 x 480
// display of the programs, in its 16 colours) it has no text: the captions go beside it.
struct LABEL {
    std::string text;
    double x = 0, y = 0, width = 0, height = 0;  // its box: left, top, width and height
};
struct IMAGE {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<LABEL> labels;   // the text drawn (none on the screen), no two boxes overlapping
    std::string title, caption;  // the picture's first two lines: the take and the cut, the outcome
};
IMAGE draw(const TRACE& trace, int width, int height, bool screen);
// The picture's five panels, in the order the whole picture reads them: 0 the sound heard with
// the rule's block energies, waiting, restarts and the cut; 1 the spectrogram of the cut word
// with its analysis frames; 2 the feature matrix; 3 the distances to the templates; 4 each
// frame's share of the nearest's and the runner-up's distance. draw_panel draws one of them over
// the whole picture (on paper, below its titles), as a small screen can show it.
// With warps (dtw, dtw-frames), two more: 5 and 6, the accumulated cost of the take against the
// nearest's take and the runner-up's, with the path; and panel 4 shows each step's share.
constexpr int panel_count = 5;
int panels_of(const TRACE& trace);
IMAGE draw_panel(const TRACE& trace, int index, int width, int height, bool screen);
// The PNG, its text chunks holding the title ("Title"), the outcome ("Description") and every
// label drawn, one a line ("Comment").
bool write_png(std::FILE* out, const TRACE& trace);

// DIR/NAME.png and DIR/NAME.json, each through a temporary file; false, with the reason (the
// file named), when either cannot be written.
bool save_explanation(const std::string& dir, const std::string& name, const TRACE& trace,
                      std::string& error);

}  // namespace explain
