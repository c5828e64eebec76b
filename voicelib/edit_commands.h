// The ten edit commands of both programs' menus, keys a to j: one table of each key's menu
// line, the dialogue it asks, the operation it runs on the sound and the caption each program
// shows over the changed sound, and the runner that both programs call with what their
// displays and their key i differ in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "voicelib/voice_state.h"

// The dialogue a command asks before its operation (voicelib/dialogue.h). After the volume and
// echo dialogues, and with none, the changed sound is shown; key i plays the sound at the
// typed rate; the cut dialogue shows the sound itself, so nothing is shown after the cut.
enum class EDIT_DIALOGUE { none, volume, echo, speed, cut };

// An operation on the first count samples of buffer with the numbers typed for it (ii, jj, as
// the dialogue left them); returns the new count.
using EDIT_OPERATION = std::uint16_t (*)(std::int8_t* buffer, std::uint16_t count, std::int16_t ii,
                                         std::int16_t jj);

struct EDIT_COMMAND {
    char key;
    const char* line;  // the menu line, the same in both programs
    EDIT_DIALOGUE asks;
    EDIT_OPERATION operation;        // null for key i, which changes only the rate
    const char* recogniser_caption;  // over the changed sound in tamrin; null for none
    const char* editor_caption;      // the same in brisel
};

inline constexpr std::size_t edit_command_count = 10;

// Keys a to j in menu order.
extern const EDIT_COMMAND edit_commands[edit_command_count];

// The command of key code key, or null when no edit command has it.
const EDIT_COMMAND* find_edit_command(int key);

// The two numbers of a command's dialogue in the order it asks for them, put where it puts
// them: the echo dialogue asks for the ratio (jj) before the delay (ii), the others for ii
// first.
void place_answers(const EDIT_COMMAND& command, std::int16_t first, std::int16_t second,
                   std::int16_t& ii, std::int16_t& jj);

// A program's plot display of the current sound: the picture, then the caption (null for
// none) and the program's own lines, then work while the picture is up, then (when wait_key)
// the key wait.
using SHOW_SOUND =
    std::function<void(const char* caption, const std::function<void()>& work, bool wait_key)>;

// What the edit commands of one program differ in.
struct EDIT_PROGRAM {
    const char* EDIT_COMMAND::*caption;  // the program's caption column
    SHOW_SOUND show;
    int marker_color = -1;   // the colour of the cut markers; -1 keeps the plot's
    int marker_end_row = 0;  // the cut markers reach down to this row
    // Key i: its prompt and the line that refuses a rate, the rate it starts from and sets,
    // and the rate after its playback when that is not the typed one.
    const char* speed_prompt = "";
    const char* speed_refusal = "";
    std::uint16_t& rate;
    std::optional<std::uint16_t> rate_after_play;
};

// Runs command on the state's sound: its dialogue, then its operation and the changed sound
// shown, the playback at the typed rate (key i), or nothing more (key j). A refused answer
// (a divisor of 0, a rate the card cannot play) leaves the sound and the rate as they were.
void run_edit_command(VOICE_STATE& state, const EDIT_COMMAND& command, const EDIT_PROGRAM& program);
