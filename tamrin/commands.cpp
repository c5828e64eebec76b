// The commands of tamrin's menu: training and recognition, the sound commands and the exports,
// and how it runs the edit commands it shares with the editor. Each runs on the state that main
// owns and returns to the menu.

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/conio/conio.h"
#include "platform/report.h"
#include "takes/sound_files.h"
#include "tamrin/tamrin.h"
#include "voicelib/dialogue.h"
#include "voicelib/edit_commands.h"
#include "voicelib/exports.h"
#include "voicelib/features.h"
#include "voicelib/methods.h"
#include "voicelib/plot.h"
#include "voicelib/program_sound.h"
#include "voicelib/recognizer.h"
#include "voicelib/sample_rate.h"
#include "voicelib/sbaudio.h"

namespace {

constexpr std::int16_t highest_template = template_slots - 1;
constexpr int marker_end_row = 100;  // the cut markers reach down to this row

// The plot display of the recogniser: the current sound in graphics mode in the default colour,
// the caption, the command's own work while the picture is up, then (when asked) the key wait.
void show_sound(Tamrin& t, const char* caption, const std::function<void()>& work = {},
                bool wait_key = true) {
    PLOT_STEPS steps;
    steps.wait_key = wait_key;
    steps.work = [&] {
        if (caption != nullptr) con_printf("%s", caption);
        if (work) work();
    };
    plot_display(t.display, t.micbuffer, t.length, steps);
}

// Records one utterance into the sample buffer; false when it is too short to analyse.
bool record_utterance(Tamrin& t) {
    t.length = adc2(t.micbuffer, sample_buffer_bytes);
    t.nosound = 0;
    if (t.length < shortest_utterance) {
        con_printf("Your voice is too short.\n");
        report_recording(t.length, true);
        return false;
    }
    return true;
}

// A new take of slot in the templates: in place of the slot's takes, or (--keep-takes) after them,
// the oldest giving way once the slot holds the most it may. Returns what there is to say.
std::string add_take(Tamrin& t, std::int16_t slot) {
    auto& takes = t.vocabulary.slot[slot].takes;
    voicelib::Print take = voicelib::print({t.micbuffer, t.length}, t.vocabulary.settings);
    std::string said;
    if (!t.keep_takes) {
        takes.clear();
    } else if (takes.size() >= voicelib::most_takes) {
        takes.erase(takes.begin());
        said = "template " + std::to_string(slot) + " holds " +
               std::to_string(voicelib::most_takes) + " takes, the most: its oldest was dropped";
    }
    takes.push_back(std::move(take));
    store_vocabulary(t);
    return said;
}

// The decision over the templates of a method, several takes or a threshold, as the menu says
// it; on a terminal a word rejected is said on standard error, with the nearest template.
std::int16_t decide_over_vocabulary(Tamrin& t, std::string& rejected) {
    signal_feature(t.micbuffer, t.length, feature);
    const voicelib::Choice choice = voicelib::decide(
        voicelib::print({t.micbuffer, t.length}, t.vocabulary.settings), t.vocabulary);
    if (choice.rejected && ::isatty(STDERR_FILENO) == 1)
        rejected =
            "word rejected: the nearest template, " + std::to_string(choice.nearest) + ", is at " +
            programs::distance_text(static_cast<double>(choice.distance[choice.nearest])) +
            ", farther than " + programs::distance_text(static_cast<double>(t.vocabulary.reject));
    return choice.slot;
}

void quit(Tamrin& t) {
    t.over = 1;
}

void train_template(Tamrin& t) {
    std::int16_t slot = 0;
    for (;;) {
        con_printf("\nInput template no.(0-%d)\n", highest_template);
        long long typed = -1;
        // An answer that is no number, or a number outside 0 to 9, is refused alike.
        if (read_number(slot, &typed) && typed >= 0 && typed <= highest_template) break;
        con_printf("Invalid template no.\n\n");
    }
    // The microphone listens before the prompt shows: a word begun with it is heard whole.
    audio::listen();
    con_printf("Speak to the microphone.\n");
    if (!record_utterance(t)) return;
    // The templates file is written as soon as the template is made; what the save has to say is
    // said once the picture is down, where it stays in sight.
    std::vector<std::string> said;
    show_sound(t, "Get feature now...\n", [&] {
        calfeature(t.length, slot, t.micbuffer);
        if (std::string line = add_take(t, slot); !line.empty()) said.push_back(line);
        if (!t.templates_file.empty()) {
            const std::vector<std::string> saved = save_kept_templates(t);
            said.insert(said.end(), saved.begin(), saved.end());
        }
    });
    report_recording(t.length, false);
    for (const std::string& line : said) platform::report("%s", line.c_str());
}

void recognition_test(Tamrin& t) {
    audio::listen();
    con_printf("\nSay something to microphone.\n");
    t.heard.clear();
    if (!record_utterance(t)) return;
    // What --explain has to say is said once the picture is down, where it stays in sight.
    std::string explained, rejected;
    show_sound(t, "Get feature now...\n", [&] {
        const std::int16_t result = deciding_over_vocabulary(t)
                                        ? decide_over_vocabulary(t, rejected)
                                        : calfeature1(t.length, 0, t.micbuffer);
        if (result == no_template)
            con_printf("You must train a template first.\n");
        else
            con_printf("Recognition Result -> %d\n\n", result);
        explained = explain_recognition(t);
    });
    report_recording(t.length, false);
    if (!rejected.empty()) platform::report("%s", rejected.c_str());
    if (!explained.empty()) platform::report("%s", explained.c_str());
}

void plot_voice(Tamrin& t) {
    show_sound(t, "plot voice feature now...\n");
}

void play_voice(Tamrin& t) {
    con_printf("Play voice now...\n");
    dac(t.micbuffer, t.length);
}

void load_voice(Tamrin& t) {
    con_printf("Input voc file name to load -> ");
    t.filename = read_line();
    std::string why;
    if (load_sound(t.filename, t.micbuffer, &t.length, &why) != 0) {
        t.nosound = 0;
    } else {
        con_printf("VOC file loading error.\n");
        report_load_failure(t.filename, why);
    }
}

void save_voice(Tamrin& t) {
    if (t.nosound == 1) {
        con_printf("Record a sound first.\n");
        return;
    }
    con_printf("Input voc file name to save -> ");
    t.filename = read_line();
    save_sound(t.filename, t.micbuffer, t.length);
}

void matlab_export(Tamrin& t) {
    export_matlab(t.micbuffer, t.length);
}

void print_cepstrum(Tamrin& t) {
    if (t.length < shortest_feature_print) {
        con_printf("Your voice is too short.\n");
        getch();
        return;
    }
    signal_feature(t.micbuffer, t.length, feature);
    for (int frame = 0; frame < frame_count; ++frame) {
        con_printf("FRAME %2d FEA=", frame);
        for (int j = 0; j < feature_order; ++j)
            con_printf("%2.2f ", static_cast<double>(feature[frame][j]));
        con_printf("\n");
    }
    getch();
}

void zero_crossings(Tamrin& t) {
    con_printf("ZCR no.=\n %ld", static_cast<long>(count_zcr(t.micbuffer, t.length)));
    getch();
}

// Keys a to j: the shared edit commands, each changed sound shown with its caption. Key i
// plays at the typed rate, and later playback and saving are at 8000 Hz again.
void edit(Tamrin& t, const EDIT_COMMAND& command) {
    run_edit_command(
        t, command,
        {.caption = &EDIT_COMMAND::recogniser_caption,
         .show = [&](const char* caption, const std::function<void()>& work,
                     bool wait_key) { show_sound(t, caption, work, wait_key); },
         .marker_end_row = marker_end_row,
         .speed_prompt = "\nPlease enter new speed (total sampling speed is 8000 (Hz) )",
         .speed_refusal = "The speed must be 3892 to 62500 Hz.\n",
         .rate = sample_rate,
         .rate_after_play = starting_rate});
}

const MENU_ENTRY<Tamrin> tamrin_keys[] = {
    {'0', "0. Quit.\n", quit},
    {'1', "1. Train a template.\n", train_template},
    {'2', "2. Recognition test.\n", recognition_test},
    {'3', "3. Plot voice wavefronts.\n", plot_voice},
    {'4', "4. Play voice.\n", play_voice},
    {'5', "5. Load VOC file.\n", load_voice},
    {'6', "6. Save VOC file.\n", save_voice},
    {'7', "7. Output text data ( matlab format )\n", matlab_export},
    {'8', "8. Calculate cepstrum.\n", print_cepstrum},
    {'9', "9. Calculate ZCR no.\n", zero_crossings},
};

}  // namespace

const MENU<Tamrin> tamrin_menu{tamrin_keys, edit};
