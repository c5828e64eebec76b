// The commands of brisel's menu: the sound commands, the exports and the edit operations. Each
// runs on the state that main owns and returns to the menu.

#include <cstdint>
#include <functional>

#include "brisel/brisel.h"
#include "platform/bgi/graphics.h"
#include "platform/conio/conio.h"
#include "voicelib/dialogue.h"
#include "voicelib/editops.h"
#include "voicelib/exports.h"
#include "voicelib/plot.h"
#include "voicelib/sample_rate.h"
#include "voicelib/sbaudio.h"
#include "voicelib/vocfile.h"

namespace {

constexpr std::uint16_t shortest_voice = 1000;  // a recording below it is too short to show
constexpr int wave_color = 4;                   // red: every waveform but the one after a recording
constexpr int marker_color = 3;                 // cyan: the cut markers
constexpr int marker_end_row = 400;

// The plot display of the editor: the current sound drawn 10 rows lower, in `color` (-1 keeps
// the library's default), then the caption line if any and the four lines of rate and count,
// the command's own work while the picture is up, and (when asked) the key wait.
void show_sound(Brisel& b, int color, const char* caption, std::function<void()> work = {},
                bool wait_key = true) {
    PLOT_DISPLAY display{b.crtmode, b.drive, b.mode};
    PLOT_STEPS steps;
    steps.color = color;
    steps.lower = true;
    steps.wait_key = wait_key;
    steps.work = [&] {
        if (caption != nullptr) con_printf("%s", caption);
        con_printf("sampling rate is  %u", static_cast<unsigned>(b.samplingr));
        con_printf(" \n");
        con_printf("total sampling no. is %u", static_cast<unsigned>(b.voclh));
        con_printf(" \n");
        if (work) work();
    };
    plot_display(display, b.vocbuffer, b.voclh, steps);
    b.drive = display.drive;
    b.mode = display.mode;
}

void quit(Brisel& b) {
    b.over = 1;
}

void input_voice(Brisel& b) {
    con_printf("Input voice\n");
    con_printf("Press any key to stop\n");
    // The recording replaces the current sound whatever its length.
    b.voclh = adc2(b.vocbuffer, sample_buffer_bytes);
    b.nosound = 0;
    if (b.voclh < shortest_voice) {
        con_printf("The voice is too short.\n");
        return;
    }
    show_sound(b, -1, nullptr);
}

void show_voice(Brisel& b) {
    show_sound(b, wave_color, "plot voice wavefronts \n");
}

void replay_voice(Brisel& b) {
    con_printf("Replay voice \n");
    dac(b.vocbuffer, b.voclh);
}

void load_voice(Brisel& b) {
    con_printf("Input a .voc file name to load -> ");
    b.filename = read_line();
    if (load_voc(b.filename.c_str(), b.vocbuffer, &b.voclh) != 0) {
        b.nosound = 0;
        // The caption shows the rate the sound plays at, so it follows the file's rate.
        b.samplingr = sample_rate;
    } else {
        con_printf(".VOC file loading error.\n");
    }
}

void save_voice(Brisel& b) {
    if (b.nosound == 1) {
        con_printf("Record a sound first.\n");
        return;
    }
    con_printf("Input a .voc file name to save -> ");
    b.filename = read_line();
    save_voc(b.filename.c_str(), b.vocbuffer, b.voclh);
}

void matlab_export(Brisel& b) {
    export_matlab(b.vocbuffer, b.voclh);
}

void text_export(Brisel& b) {
    export_text(b.vocbuffer, b.voclh);
}

void zero_crossings(Brisel& b) {
    con_printf("ZCR no.=\n %ld", static_cast<long>(count_zcr(b.vocbuffer, b.voclh)));
    getch();
}

// Keys a to h: the operation on the current sound, then the changed sound is shown.
template <typename Operation>
void edit_and_show(Brisel& b, const char* caption, Operation operation) {
    operation();
    show_sound(b, wave_color, caption);
}

constexpr const char* wavefronts = "plot voice wavefronts\n";

void high_pass(Brisel& b) {
    edit_and_show(b, wavefronts, [&] { high_pass_filter(b.vocbuffer, b.voclh); });
}

void volume(Brisel& b) {
    if (!ask_volume(b.ii, b.jj)) return;
    edit_and_show(b, nullptr, [&] { volume_extension(b.vocbuffer, b.voclh, b.ii, b.jj); });
}

void binary(Brisel& b) {
    edit_and_show(b, wavefronts, [&] { binary_operation(b.vocbuffer, b.voclh); });
}

void contrast(Brisel& b) {
    edit_and_show(b, wavefronts, [&] { contrast_enhancement(b.vocbuffer, b.voclh); });
}

void small_energy(Brisel& b) {
    edit_and_show(b, wavefronts, [&] { delete_small_energy(b.vocbuffer, b.voclh); });
}

void reverse(Brisel& b) {
    edit_and_show(b, wavefronts, [&] { reverse_voice(b.vocbuffer, b.voclh); });
}

void echo(Brisel& b) {
    ask_echo(b.voclh, b.ii, b.jj);
    // The delay is a position: a negative answer lies past every count and changes nothing.
    edit_and_show(b, "plot voice feature now...\n", [&] {
        echo_voice(b.vocbuffer, b.voclh, b.jj, static_cast<std::uint16_t>(b.ii));
    });
}

void fade(Brisel& b) {
    edit_and_show(b, wavefronts, [&] { fade_voice(b.vocbuffer, b.voclh); });
}

void change_speed(Brisel& b) {
    con_printf("\nPlease enter new sampling rate (Hz) )");
    // An answer that is no number keeps the rate as it is.
    long long typed = b.samplingr;
    std::uint16_t rate = b.samplingr;
    read_number(rate, &typed);
    if (typed < lowest_playable_rate || typed > highest_playable_rate) {
        // Checked before it is narrowed to 16 bits: the card cannot play such a rate.
        con_printf("The sampling rate must be 3892 to 65535 Hz.\n");
        return;
    }
    b.samplingr = rate;
    changerate(b.samplingr);
    con_printf("Play voice now...\n");
    dac(b.vocbuffer, b.voclh);
}

void cut(Brisel& b) {
    std::int16_t newc = 0;  // the answer to the cut question, kept while the dialogue runs
    b.voclh =
        cut_dialogue(b.vocbuffer, b.voclh, b.ii, b.jj, [&](std::uint16_t low, std::uint16_t high) {
            // The uncut sound with its rate and count, markers in cyan.
            show_sound(
                b, wave_color, nullptr,
                [&] {
                    setcolor(marker_color);
                    draw_cut_markers(low, high, b.voclh, marker_end_row);
                    ask_cut_question(newc);
                },
                false);
            return newc;
        });
}

}  // namespace

const MenuEntry brisel_menu[19] = {
    {'1', "1. Quit \n", quit},
    {'2', "2. Input Voice \n", input_voice},
    {'3', "3. Show voice wavefronts \n", show_voice},
    {'4', "4. Replay voice.\n", replay_voice},
    {'5', "5. Load .VOC file \n", load_voice},
    {'6', "6. Save .VOC file \n", save_voice},
    {'7', "7. Output text data ( matlab format )\n", matlab_export},
    {'8', "8. Output text data \n", text_export},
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
