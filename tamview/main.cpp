// tamview: one take through the recogniser, shown and traced. The take is heard as tamrin
// --mic hears it (or whole, as tameval --whole), and every stage of the decision is drawn in one
// picture (the window, the terminal, or a PNG file) and written exactly as JSON.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "explain/explain.h"
#include "platform/arguments.h"
#include "platform/bgi/font.h"
#include "platform/bgi/framebuffer.h"
#include "platform/bgi/graphics.h"
#include "platform/conio/conio.h"
#include "platform/files/replace_file.h"
#include "platform/options.h"
#include "platform/report.h"
#include "platform/wiring.h"
#include "takes/hear_take.h"
#include "takes/recognition_options.h"
#include "voicelib/templates_file.h"

namespace {

struct OPTIONS {
    std::string take, templates_file, png_file, json_file, display;
    bool whole = false;
    voicelib::METHOD_CHOICE choice;  // --method, --cmn, --reject, --endpoint
};

// main passes show four captions: the cut, the result and two legend lines. Another caption needs
// another row here, or it runs into the picture.
constexpr int caption_rows = 4;  // text rows above the picture on the screen
constexpr int caption_height = 16 * caption_rows;

platform::OPTION_TABLE option_table(OPTIONS& o) {
    using platform::store_in;
    platform::OPTION_TABLE table;
    table.head =
        "usage: tamview TAKE [--templates FILE] [--whole] [--png FILE] [--json FILE]\n"
        "               [--method NAME] [--cmn] [--reject DIST] [--endpoint seed|floor]\n"
        "               [--display window|terminal|none]\n"
        "Shows why a word was decided: hears TAKE exactly as tamrin --mic TAKE does (the card\n"
        "at " +
        std::to_string(programs::card_rate_hz) +
        " Hz, the end-point rule cutting the word), and draws the sound, the rule's\n"
        "block energies, the spectrogram and the analysis frames, the feature matrix and, with\n"
        "templates, the distances and each frame's share of them. The trace of every stage is\n"
        "written exactly with --json.\n";
    table.rows = {
        {.name = "TAKE",
         .help = "any sound file libsndfile reads, at any rate",
         .set =
             [&o](const std::string& take) {
                 if (!o.take.empty()) return "one take only, not also '" + take + "'";
                 o.take = take;
                 return std::string();
             }},
        {.name = "--templates",
         .value_name = "FILE",
         .help = "decide against the templates in FILE, as tamrin --templates keeps them",
         .set = store_in(o.templates_file),
         .needs = "a value"},
        {.name = "--whole",
         .help = "analyse the whole file as the word, without the end-point rule",
         .set = platform::set_true(o.whole)},
        {.name = "--png",
         .value_name = "FILE",
         .help = "write the picture as a PNG file",
         .set = store_in(o.png_file),
         .needs = "a value"},
        {.name = "--json",
         .value_name = "FILE",
         .help = "write the trace as JSON ('-': standard output, in place of the summary)",
         .set = store_in(o.json_file),
         .needs = "a value"},
        {.name = "--display",
         .value_name = "MODE",
         .help = "window, terminal or none (default: none when --png or --json is\n"
                 "given, else a window where a display exists, else the terminal); the\n"
                 "terminal shows one panel at a time: n or space next, p back, q done",
         .set =
             [&o](const std::string& mode) {
                 if (mode != "window" && mode != "terminal" && mode != "none")
                     return "--display takes window, terminal or none, not '" + mode + "'";
                 o.display = mode;
                 return std::string();
             }},
    };
    for (platform::OPTION& row : voicelib::method_rows(o.choice)) table.rows.push_back(row);
    table.rows.push_back(platform::help_option());
    table.rows.push_back(platform::version_option());
    table.foot =
        "Exit status: 0 when the word was analysed, 1 when a file could not be written, 2 when\n"
        "the take or the templates file cannot be read (or a bad option), 3 when the take holds\n"
        "no word long enough to analyse (too short, or silent).\n";
    table.help_column = 20;
    return table;
}

// Whether standard output took what was written to it; false with one line when it did not (a
// pipe without a reader, a full disk).
bool flushed_stdout() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    platform::report("cannot write standard output: %s", std::strerror(errno));
    return false;
}

bool write_file(const std::string& path, const char* what,
                const std::function<bool(std::FILE*)>& write) {
    if (path == "-") {
        if (write(stdout)) return flushed_stdout();
        platform::report("cannot write standard output: %s", std::strerror(errno));
        return false;
    }
    std::string error;
    if (platform::replace_file(path, write, error)) return true;
    platform::report("cannot write the %s '%s': %s", what, path.c_str(), error.c_str());
    return false;
}

// A picture on the screen from row top down, each pixel in the nearest of the 16 colours.
void put_picture(const explain::IMAGE& image, int top) {
    for (int y = 0; y < image.height; ++y) {
        int x = 0;
        while (x < image.width) {
            const std::uint32_t c = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            int end = x + 1;
            while (end < image.width &&
                   image.pixels[static_cast<std::size_t>(y) * image.width + end] == c)
                ++end;
            int nearest = 0;
            long best = -1;
            for (int k = 0; k < 16; ++k) {
                const auto channel = [](std::uint32_t v, int s) {
                    return static_cast<long>((v >> s) & 255);
                };
                long dist = 0;
                for (const int s : {0, 8, 16}) {
                    const long d = channel(c, s) - channel(bgi::palette[k], s);
                    dist += d * d;
                }
                if (best < 0 || dist < best) best = dist, nearest = k;
            }
            if (nearest != 0) {
                setcolor(nearest);
                line(x, y + top, end - 1, y + top);
            }
            x = end;
        }
    }
}

// What each panel shows, as the screen draws it, in the order of explain::draw_panel (the last
// two only with warps).
struct PANEL_CAPTION {
    const char* name;    // after "panel N of 5: ", with the keys on the same line
    const char* legend;  // the line under it
};
constexpr PANEL_CAPTION panel_captions[explain::panel_count + 2] = {
    {"the sound heard and the cut",
     "energies (yellow), threshold 200 (red), waiting, restarts (purple), cut (green)"},
    {"spectrogram 0-4 kHz, the frames",
     "the cut word, 60 dB range; the 15 frames' starts (dashes) and spans (bars)"},
    {"features", "the feature matrix: the 15 frames across, c1 to c10 down, dark low, light high"},
    {"distances to the templates",
     "one bar a template, 0 to 9 across: nearest (green), runner-up (yellow)"},
    {"frame shares", "frames 0 to 14 across: nearest (green), next (yellow); grey: decided most"},
    {"the warp against the nearest",
     "accumulated cost: the template across, the word up, dark low; the path (green)"},
    {"the warp against the runner-up",
     "accumulated cost: the template across, the word up, dark low; the path (yellow)"},
};

// The caption of a panel as this trace draws it: the floor's marks, a warp's steps.
PANEL_CAPTION caption_of(const explain::TRACE& trace, int panel) {
    if (panel == 0 && trace.mark != endpoint::Mark::seed)
        return {panel_captions[0].name,
                "energies (yellow), the marks (red), waiting, restarts (purple), cut (green)"};
    if (panel == 4 && trace.decision.warps())
        return {"step shares", "each path step's share: nearest (green), next (yellow)"};
    return panel_captions[panel];
}

// The terminal is too coarse for the five panels at once: one at a time, over the whole
// picture, stepped through with keys. n or space: the next (after the last one: done), p: the
// one before, q or Esc: done. Other keys are ignored.
void show_panels(const explain::TRACE& trace, const std::vector<std::string>& captions) {
    // The terminal prints the text rows as text and the picture from right below them: the
    // panel fills the rows the caption does not take, whatever the font's height.
    const int top = std::min(caption_rows * bgi::console_font().height, caption_height);
    const int panels = explain::panels_of(trace);
    int panel = 0;
    bool drawn = false;
    for (;;) {
        if (!drawn) {
            setgraphmode(-1);
            put_picture(explain::draw_panel(trace, panel, bgi::screen_width,
                                            bgi::screen_height - top, true),
                        top);
            // The sound and the spectrogram lie on the time axis of what was heard.
            if (panel <= 1)
                bgi::set_time_axis(static_cast<std::uint32_t>(trace.heard.size()),
                                   programs::card_rate_hz, bgi::screen_width);
            for (const auto& caption : captions) con_printf("%s\n", caption.c_str());
            const PANEL_CAPTION c = caption_of(trace, panel);
            con_printf("panel %d of %d: %s - n/space next, p back, q done\n%s\n", panel + 1, panels,
                       c.name, c.legend);
            drawn = true;
        }
        const int key = getch();
        if (key == 0) {  // a function or cursor key: its scan code follows
            getch();
        } else if (key == 'n' || key == 'N' || key == ' ') {
            if (++panel == panels) return;
            drawn = false;
        } else if ((key == 'p' || key == 'P') && panel > 0) {
            --panel;
            drawn = false;
        } else if (key == 'q' || key == 'Q' || key == 27) {
            return;
        }
    }
}

// The picture on the screen: the captions in its top text rows, the picture in the 16 colours
// below them; shown until a key is pressed. On the terminal, one panel at a time.
void show(const explain::TRACE& trace, std::vector<std::string> captions) {
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, "");
    const std::string backend = bgi::backend_name();
    if (backend == "none") {  // no window and no terminal to draw on
        closegraph();
        return;
    }
    if (backend == "terminal") {
        show_panels(trace, captions);
    } else {
        put_picture(
            explain::draw(trace, bgi::screen_width, bgi::screen_height - caption_height, true),
            caption_height);
        captions.push_back("top: sound, energies (yellow), threshold (red), cut (green); middle:");
        captions.push_back(trace.decision.warps()
                               ? "spectrogram, frames; features, distances, step shares; the warps"
                               : "spectrogram 0-4 kHz, frames; below: features, distances, shares");
        for (const auto& caption : captions) con_printf("%s\n", caption.c_str());
        getch();
    }
    closegraph();
}

std::string seconds(std::size_t samples) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(samples) / programs::card_rate_hz);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    platform::set_program_name("tamview");
    // The picture's buffers, a few megabytes each, are used again once freed instead of mapped
    // and faulted in afresh, and the threads that fill and compress it share them.
    constexpr int picture_heap_kept = 64 << 20;
    ::mallopt(M_MMAP_THRESHOLD, picture_heap_kept);
    ::mallopt(M_TRIM_THRESHOLD, picture_heap_kept);
    ::mallopt(M_ARENA_MAX, 1);
    // A write beyond the file-size limit (ulimit -f) fails with EFBIG, as on a full disk, and
    // the output says so in its one line.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);  // a pipe without a reader is a failed write, said in one line
    OPTIONS o;
    platform::parse_command_line(option_table(o), argc, argv);
    programs::use_endpoint(o.choice);  // the recording loop that hears the take
    if (o.take.empty()) platform::bad_usage("no take given");
    if (o.display.empty() && (!o.png_file.empty() || !o.json_file.empty())) o.display = "none";

    // Templates of the seed's kind, with no option beyond it, are decided as tamrin's store
    // decides; any other through the vocabulary, under its method and threshold.
    voicelib::VOCABULARY vocabulary;
    TEMPLATE_SET set;
    std::string error;
    if (!o.templates_file.empty() && !load_vocabulary(o.templates_file, vocabulary, error)) {
        platform::report("cannot use the templates file %s", error.c_str());
        return 2;
    }
    if (!programs::apply_options(o.choice, vocabulary, error)) {
        platform::report("cannot use the templates file '%s': %s", o.templates_file.c_str(),
                         error.c_str());
        return 2;
    }
    const bool over_vocabulary = !voicelib::template_set_of(vocabulary, set);

    platform::wire_board();
    explain::TRACE trace;
    if (!explain::hear_file(o.take, o.whole, trace, error)) {
        platform::report("cannot read '%s': %s", o.take.c_str(), error.c_str());
        return 2;
    }
    if (!o.templates_file.empty()) {
        if (over_vocabulary)
            explain::decide(trace, vocabulary);
        else
            explain::decide(trace, set);
    }

    int status = 0;
    if (!trace.analysed) {
        platform::report("'%s' holds no word to analyse: %zu samples, %u needed", o.take.c_str(),
                         trace.cut.size(), unsigned{shortest_utterance});
        status = 3;
    } else if (!trace.ended_by_rule && !trace.whole) {
        platform::report("the end-point rule never ended the word in '%s': the end of the file did",
                         o.take.c_str());
    }
    if (!o.png_file.empty() && !write_file(o.png_file, "picture", [&](std::FILE* f) {
            return explain::write_png(f, trace);
        }))
        status = 1;
    if (!o.json_file.empty() && !write_file(o.json_file, "trace", [&](std::FILE* f) {
            return explain::write_json(f, trace);
        }))
        status = 1;

    std::vector<std::string> captions;
    captions.push_back("tamview " + o.take + ": cut " + seconds(trace.cut_start) + " to " +
                       seconds(trace.cut_start + trace.cut.size()) + " s of " +
                       seconds(trace.heard.size()) + " s heard, " +
                       std::to_string(trace.cut.size()) + " samples");
    if (trace.analysed && trace.with_templates)
        captions.push_back(explain::result_text(trace.decision.slot) + "; " +
                           explain::summary(trace));
    else
        captions.push_back(explain::summary(trace));
    if (o.json_file != "-") {
        for (const auto& caption : captions) std::printf("%s\n", caption.c_str());
        if (!flushed_stdout()) return 1;  // as a shell tool ends: nothing shown after it
    }
    if (o.display != "none") {
        conio::start();
        platform::start_display(o.display);
        show(trace, captions);
    }
    return status;
}
