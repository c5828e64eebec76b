// The menu of both programs: a table of entries (key, menu line, command) and the rule that
// picks a command from a key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/conio/conio.h"

template <typename State>
struct MENU_ENTRY {
    char key;
    const char* line;
    void (*run)(State&);
};

// Prints the menu lines in table order.
template <typename State, std::size_t N>
void print_menu(const MENU_ENTRY<State> (&menu)[N]) {
    for (const MENU_ENTRY<State>& entry : menu) con_printf("%s", entry.line);
}

// Runs the command of key q: q taken as a signed 8-bit code and widened with its sign, less
// the menu's first key, compared as a 16-bit unsigned number with highest_distance. A key
// beyond it (codes below the first key, above the last, and codes of 128 or more, which are
// negative as signed values), or between the digits and the letters, runs nothing.
template <typename State, std::size_t N>
void dispatch_key(State& state, std::int8_t q, const MENU_ENTRY<State> (&menu)[N], char first_key,
                  std::uint16_t highest_distance) {
    const auto distance = static_cast<std::uint16_t>(static_cast<std::int16_t>(q) - first_key);
    if (distance > highest_distance) return;
    for (const MENU_ENTRY<State>& entry : menu) {
        if (entry.key - first_key == distance) {
            entry.run(state);
            return;
        }
    }
}
