// The number dialogues of the edit commands, the same in both programs: their prompts (but key
// i's, whose words each program gives), how an answer that is no number keeps the earlier
// values, and the answers that are refused.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/conio/conio.h"

// The rates key i takes: below 3892 Hz the time constant wraps; above 62500 Hz it is 241 or more,
// a rate byte that a VOC file cannot carry (its rate does not fit the 16 bits of sample_rate, so
// a load refuses it), and a sound saved at such a rate could never be loaded back.
inline constexpr long long lowest_playable_rate = 3892;
inline constexpr long long highest_playable_rate = 62500;

// Reads one "%d" answer into variable (narrowed to its type) and, when asked, the number as it
// was typed into *typed. An answer that is no number changes neither, and gives false.
template <typename T>
bool read_number(T& variable, long long* typed = nullptr);

// Key b: the multiplier into ii and the divisor into jj, typed "a,b" or "a/b". False, with one
// line said, when the divisor is 0: the command is then refused and the sound stays as it is.
bool ask_volume(std::int16_t& ii, std::int16_t& jj);

// Key g: the echo ratio into jj, then the delay into ii (the count is shown in the prompt).
// False, with one line said and both kept, when either answer is no number.
bool ask_echo(std::uint16_t count, std::int16_t& ii, std::int16_t& jj);

// Key i: the new playback rate, after prompt. An answer that is no number, or a number the
// card cannot play (checked as typed, before it is narrowed to 16 bits), is refused with the
// line refusal, gives false and leaves rate as it was.
bool ask_speed(const char* prompt, const char* refusal, std::uint16_t& rate);

// Key j: the cut dialogue. Asks for the low and high bounds (into ii and jj) until both lie in
// 0 <= low <= high <= count, refusing others in one line; then show_and_ask shows the sound
// with the markers and reads the answer to the cut question. It returns true on the answer 1,
// with the bounds to cut at in ii and jj; any other answer asks again. With no sound (count 0)
// bounds other than 0,0 are refused once and it returns false: there is nothing to cut.
bool cut_dialogue(
    std::uint16_t count, std::int16_t& ii, std::int16_t& jj,
    const std::function<std::int16_t(std::uint16_t low, std::uint16_t high)>& show_and_ask);

// The cut markers over samples low and high of a sound of count samples, in the current
// colour: two vertical lines from end_row up to row 0 and the bar between them on row 100,
// in the plot's own columns.
void draw_cut_markers(std::uint16_t low, std::uint16_t high, std::uint16_t count, int end_row);

// The cut question on the screen; the answer (kept when it is no number) into answer.
void ask_cut_question(std::int16_t& answer);

template <typename T>
bool read_number(T& variable, long long* typed) {
    long long v[1] = {0};
    if (scan_numbers(v, 1) != 1) return false;
    variable = static_cast<T>(v[0]);
    if (typed != nullptr) *typed = v[0];
    return true;
}
