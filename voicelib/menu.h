// The menu of both programs: each program's own entries (key, menu line, command), then the
// edit commands they share (voicelib/edit_commands.h); the rule that picks a command from a
// key, and the menu cycle.
#pragma once

#include <cstdint>
#include <span>

#include "platform/conio/conio.h"
#include "voicelib/edit_commands.h"

template <typename State>
struct MENU_ENTRY {
    char key;
    const char* line;
    void (*run)(State&);
};

template <typename State>
struct MENU {
    std::span<const MENU_ENTRY<State>> own;                   // the program's keys, in menu order
    void (*edit)(State& state, const EDIT_COMMAND& command);  // runs a shared edit command
};

// Prints the program's menu lines, then those of the edit commands, in table order.
template <typename State>
void print_menu(const MENU<State>& menu) {
    for (const MENU_ENTRY<State>& entry : menu.own) con_printf("%s", entry.line);
    for (const EDIT_COMMAND& command : edit_commands) con_printf("%s", command.line);
}

// Runs the command of key q, taken as a signed 8-bit code: the program's entry or the edit
// command with that key. Any other key runs nothing; so do codes of 128 or more, which are
// negative as signed values and so match no key.
template <typename State>
void dispatch_key(State& state, std::int8_t q, const MENU<State>& menu) {
    for (const MENU_ENTRY<State>& entry : menu.own) {
        if (entry.key == q) {
            entry.run(state);
            return;
        }
    }
    if (const EDIT_COMMAND* command = find_edit_command(q)) menu.edit(state, *command);
}

// The menu cycle, until a command sets over: the screen cleared, the title, the menu and the
// prompt, then the command of the key read (without echo).
template <typename State>
void run_menu(State& state, const char* title, const MENU<State>& menu) {
    while (state.over == 0) {
        clrscr();
        con_printf("%s", title);
        print_menu(menu);
        con_printf("Please enter your choice: ");
        state.q = static_cast<std::int8_t>(getch());
        dispatch_key(state, state.q, menu);
    }
}
