// The commands of tamrin's menu: training and recognition, the sound commands, the exports and
// the edit operations. Each runs on the state that main owns and returns to the menu.

#include <cstdint>
#include <cstdio>
#include <functional>

#include "platform/bgi/graphics.h"
#include "platform/conio/conio.h"
#include "tamrin/tamrin.h"
#include "voicelib/dialogue.h"
#include "voicelib/editops.h"
#include "voicelib/exports.h"
#include "voicelib/features.h"
#include "voicelib/plot.h"
#include "voicelib/sample_rate.h"
#include "voicelib/sbaudio.h"
#include "voicelib/vocfile.h"

namespace {

constexpr std::int16_t highest_template = 9;
constexpr std::uint16_t shortest_utterance = 800;  // fewer samples are too short to analyse
constexpr std::uint16_t shortest_analysis = 314;   // the feature print needs a frame step of 1
constexpr std::int16_t no_template = 10;           // recognize() found none
constexpr std::uint16_t restored_rate = 8000;      // the rate after a speed-changed playback
constexpr int marker_end_row = 100;                // the cut markers reach down to this row

// The plot display of the recogniser: the current sound in graphics mode in the default colour,
// the caption, the command's own work while the picture is up, then (when asked) the key wait.
void show_sound(Tamrin& t, const char* caption, std::function<void()> work = {},
                bool wait_key = true) {
    PLOT_DISPLAY display{t.crtmode, t.drive, t.mode};
    PLOT_STEPS steps;
    steps.wait_key = wait_key;
    steps.work = [&] {
        if (caption != nullptr) con_printf("%s", caption);
        if (work) work();
    };
    plot_display(display, t.micbuffer, t.length, steps);
    t.drive = display.drive;
    t.mode = display.mode;
}

// Records one utterance into the sample buffer; false when it is too short to analyse.
bool record_utterance(Tamrin& t) {
    t.length = adc2(t.micbuffer, sample_buffer_bytes);
    t.nosound = 0;
    if (t.length < shortest_utterance) {
        con_printf("Your voice is too short.\n");
        return false;
    }
    return true;
}

void quit(Tamrin& t) {
    t.over = 1;
}

void train_template(Tamrin& t) {
    for (;;) {
        con_printf("\nInput template no.(0-%d)\n", highest_template);
        long long typed = -1;
        // An answer that is no number, or a number outside 0 to 9, is refused alike.
        if (read_number(t.i, &typed) && typed >= 0 && typed <= highest_template) break;
        con_printf("Invalid template no.\n\n");
    }
    con_printf("Speak to the microphone.\n");
    if (!record_utterance(t)) return;
    show_sound(t, "Get feature now...\n",
               [&] { signal_feature(t.micbuffer, t.length, reference[t.i]); });
    in_use[t.i] = 1;
}

void recognition_test(Tamrin& t) {
    con_printf("\nSay something to microphone.\n");
    if (!record_utterance(t)) return;
    show_sound(t, "Get feature now...\n", [&] {
        signal_feature(t.micbuffer, t.length, feature);
        t.i = recognize();
        if (t.i == no_template)
            con_printf("You must train a template first.\n");
        else
            con_printf("Recognition Result -> %d\n\n", t.i);
    });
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
    if (load_voc(t.filename.c_str(), t.micbuffer, &t.length) != 0)
        t.nosound = 0;
    else
        con_printf("VOC file loading error.\n");
}

void save_voice(Tamrin& t) {
    if (t.nosound == 1) {
        con_printf("Record a sound first.\n");
        return;
    }
    con_printf("Input voc file name to save -> ");
    t.filename = read_line();
    save_voc(t.filename.c_str(), t.micbuffer, t.length);
}

void matlab_export(Tamrin& t) {
    export_matlab(t.micbuffer, t.length);
}

void print_cepstrum(Tamrin& t) {
    if (t.length < shortest_analysis) {
        // Fifteen frames need at least 314 samples; a shorter sound has no feature print.
        con_printf("Your voice is too short.\n");
        getch();
        return;
    }
    signal_feature(t.micbuffer, t.length, feature);
    for (t.i = 0; t.i < 15; ++t.i) {
        con_printf("FRAME %2d FEA=", t.i);
        for (int j = 0; j < 10; ++j) con_printf("%2.2f ", static_cast<double>(feature[t.i][j]));
        con_printf("\n");
    }
    getch();
}

void zero_crossings(Tamrin& t) {
    con_printf("ZCR no.=\n %ld", static_cast<long>(count_zcr(t.micbuffer, t.length)));
    getch();
}

// Keys a to h: the operation on the current sound, then the changed sound is shown.
template <typename Operation>
void edit_and_show(Tamrin& t, Operation operation) {
    operation();
    show_sound(t, "plot voice feature now...\n");
}

void high_pass(Tamrin& t) {
    edit_and_show(t, [&] { high_pass_filter(t.micbuffer, t.length); });
}

void volume(Tamrin& t) {
    if (!ask_volume(t.ii, t.jj)) return;
    edit_and_show(t, [&] { volume_extension(t.micbuffer, t.length, t.ii, t.jj); });
}

void binary(Tamrin& t) {
    edit_and_show(t, [&] { binary_operation(t.micbuffer, t.length); });
}

void contrast(Tamrin& t) {
    edit_and_show(t, [&] { contrast_enhancement(t.micbuffer, t.length); });
}

void small_energy(Tamrin& t) {
    edit_and_show(t, [&] { delete_small_energy(t.micbuffer, t.length); });
}

void reverse(Tamrin& t) {
    edit_and_show(t, [&] { reverse_voice(t.micbuffer, t.length); });
}

void echo(Tamrin& t) {
    ask_echo(t.length, t.ii, t.jj);
    // The delay is a position: a negative answer lies past every count and changes nothing.
    edit_and_show(
        t, [&] { echo_voice(t.micbuffer, t.length, t.jj, static_cast<std::uint16_t>(t.ii)); });
}

void fade(Tamrin& t) {
    edit_and_show(t, [&] { fade_voice(t.micbuffer, t.length); });
}

void change_speed(Tamrin& t) {
    con_printf("\nPlease enter new speed (total sampling speed is 8000 (Hz) )");
    long long typed = sample_rate;
    std::uint16_t rate = sample_rate;
    read_number(rate, &typed);
    if (typed < lowest_playable_rate || typed > highest_playable_rate) {
        // Checked before it is narrowed to 16 bits: the card cannot play such a rate.
        con_printf("The speed must be 3892 to 65535 Hz.\n");
        return;
    }
    sample_rate = rate;
    con_printf("Play voice now...\n");
    dac(t.micbuffer, t.length);
    sample_rate = restored_rate;
}

void cut(Tamrin& t) {
    std::int16_t newc = 0;  // the answer to the cut question, kept while the dialogue runs
    t.length =
        cut_dialogue(t.micbuffer, t.length, t.ii, t.jj, [&](std::uint16_t low, std::uint16_t high) {
            // The uncut sound with no caption, the markers in its colour.
            show_sound(
                t, nullptr,
                [&] {
                    draw_cut_markers(low, high, t.length, marker_end_row);
                    ask_cut_question(newc);
                },
                false);
            return newc;
        });
}

}  // namespace

const MenuEntry tamrin_menu[20] = {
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
    {'a', "a. High pass filter.\n", high_pass},
    {'b', "b. Volume extension.\n", volume},
    {'c', "c. Binary operation.\n", binary},
    {'d', "d. Contrast enhancement.\n", contrast},
    {'e', "e. Delete small energy.\n", small_energy},
    {'f', "f. Reverse.\n", reverse},
    {'g', "g. Echo.\n", echo},
    {'h', "h. Fade.\n", fade},
    {'i', "i. Change speed.\n", change_speed},
    {'j', "j. Cut.\n", cut},
};
