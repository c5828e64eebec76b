/*
 * Maps a menu key to a sound edit and runs it. A table row names the dialogue, the operation and
 * the captions; the runner asks the dialogue, which leaves its numbers in state.ii and state.jj,
 * then lets the operation rewrite the buffer in place and stores the count it returns. Speed and
 * cut leave the runner early, since they play or show the sound themselves.
 */
#include "voicelib/edit_commands.h"

#include "platform/bgi/graphics.h"
#include "platform/conio/conio.h"
#include "voicelib/dialogue.h"
#include "voicelib/editops.h"
#include "voicelib/program_sound.h"
#include "voicelib/sbaudio.h"

namespace {

// The operations in the table's shape: those that take no numbers, and those that do.
template <void (*operation)(std::int8_t*, std::uint16_t)>
std::uint16_t plain(std::int8_t* buffer, std::uint16_t count, std::int16_t, std::int16_t) {
    // These operations keep the length, so the count goes back unchanged and the two numbers are
    // ignored.
    operation(buffer, count);
    return count;
}

// x[k] * ii / jj.
std::uint16_t volume(std::int8_t* buffer, std::uint16_t count, std::int16_t ii, std::int16_t jj) {
    volume_extension(buffer, count, ii, jj);
    return count;
}

// The ratio jj, the delay ii: a negative delay lies past every count and changes nothing.
std::uint16_t echo(std::int8_t* buffer, std::uint16_t count, std::int16_t ii, std::int16_t jj) {
    echo_voice(buffer, count, jj, static_cast<std::uint16_t>(ii));
    return count;
}

// Samples ii to jj - 1, bounds the cut dialogue has checked as positions 0 to 40000.
std::uint16_t cut(std::int8_t* buffer, std::uint16_t count, std::int16_t ii, std::int16_t jj) {
    // The casts recover positions above 32767: 40000 is held in ii or jj as -25536 and becomes
    // 40000 again here.
    return cut_voice(buffer, count, static_cast<std::uint16_t>(ii), static_cast<std::uint16_t>(jj));
}

constexpr const char* feature_now = "plot voice feature now...\n";
constexpr const char* wavefronts = "plot voice wavefronts\n";

// program is const, but its rate is a reference, so an accepted answer still reaches the caller's
// variable. The rate is set before dac so that the playback uses it; rate_after_play then changes
// only the card's rate, not program.rate.
void change_speed(VOICE_STATE& state, const EDIT_PROGRAM& program) {
    if (!ask_speed(program.speed_prompt, program.speed_refusal, program.rate)) return;
    changerate(program.rate);
    con_printf("Play voice now...\n");
    dac(state.buffer, state.count);
    if (program.rate_after_play) changerate(*program.rate_after_play);
}

bool ask_cut(VOICE_STATE& state, const EDIT_PROGRAM& program) {
    // Starting at 0 means an answer that is no number does not count as the 1 that accepts the
    // cut.
    std::int16_t newc = 0;  // the answer to the cut question, kept while the dialogue runs
    return cut_dialogue(
        state.count, state.ii, state.jj, [&](std::uint16_t low, std::uint16_t high) {
            // The uncut sound with no caption, the markers over it.
            program.show(
                nullptr,
                [&] {
                    if (program.marker_color >= 0) setcolor(program.marker_color);
                    draw_cut_markers(low, high, state.count, program.marker_end_row);
                    // Asked inside the work callback, while the picture is up; the question itself
                    // holds the picture, so show gets false for its key wait.
                    ask_cut_question(newc);
                },
                false);
            return newc;
        });
}

}  // namespace

// Key i has no operation, so its dialogue must stay speed, the case that returns before any
// operation is called.
const EDIT_COMMAND edit_commands[edit_command_count] = {
    {'a', "a. High pass filter.\n", EDIT_DIALOGUE::none, plain<high_pass_filter>, feature_now,
     wavefronts},
    {'b', "b. Volume extension.\n", EDIT_DIALOGUE::volume, volume, feature_now, nullptr},
    {'c', "c. Binary operation.\n", EDIT_DIALOGUE::none, plain<binary_operation>, feature_now,
     wavefronts},
    {'d', "d. Contrast enhancement.\n", EDIT_DIALOGUE::none, plain<contrast_enhancement>,
     feature_now, wavefronts},
    {'e', "e. Delete small energy.\n", EDIT_DIALOGUE::none, plain<delete_small_energy>, feature_now,
     wavefronts},
    {'f', "f. Reverse.\n", EDIT_DIALOGUE::none, plain<reverse_voice>, feature_now, wavefronts},
    {'g', "g. Echo.\n", EDIT_DIALOGUE::echo, echo, feature_now, feature_now},
    {'h', "h. Fade.\n", EDIT_DIALOGUE::none, plain<fade_voice>, feature_now, wavefronts},
    {'i', "i. Change speed.\n", EDIT_DIALOGUE::speed, nullptr, nullptr, nullptr},
    {'j', "j. Cut.\n", EDIT_DIALOGUE::cut, cut, nullptr, nullptr},
};

const EDIT_COMMAND* find_edit_command(int key) {
    for (const EDIT_COMMAND& command : edit_commands)
        if (command.key == key) return &command;
    return nullptr;
}

void place_answers(const EDIT_COMMAND& command, std::int16_t first, std::int16_t second,
                   std::int16_t& ii, std::int16_t& jj) {
    // For echo, answers 50 and 2000 give ii = 2000 and jj = 50; for volume, 3 and 2 give ii = 3
    // and jj = 2.
    const bool jj_first = command.asks == EDIT_DIALOGUE::echo;
    ii = jj_first ? second : first;
    jj = jj_first ? first : second;
}

void run_edit_command(VOICE_STATE& state, const EDIT_COMMAND& command,
                      const EDIT_PROGRAM& program) {
    switch (command.asks) {
        case EDIT_DIALOGUE::none:
            break;
        case EDIT_DIALOGUE::volume:
            // A refused divisor of 0 is already stored in state.jj by now; returning here leaves
            // the samples and the count alone.
            if (!ask_volume(state.ii, state.jj)) return;
            break;
        case EDIT_DIALOGUE::echo:
            if (!ask_echo(state.count, state.ii, state.jj)) return;
            break;
        case EDIT_DIALOGUE::speed:
            change_speed(state, program);
            return;
        case EDIT_DIALOGUE::cut:
            if (!ask_cut(state, program)) return;
            // The new count is high - low: bounds 1000 and 3000 leave 2000 samples at the front of
            // the buffer.
            state.count = command.operation(state.buffer, state.count, state.ii, state.jj);
            return;
    }
    // The count is stored before show runs, so the display finds the changed sound in the state.
    state.count = command.operation(state.buffer, state.count, state.ii, state.jj);
    // The member pointer picks this program's caption column from the row; the work is empty, so
    // the key wait is what holds the picture.
    program.show(command.*program.caption, {}, true);
}
