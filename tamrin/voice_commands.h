// tamrin's voice commands, beside its menu: `tamrin enrol` records named words and writes a
// templates file of them, `tamrin listen` hears words one after another and prints (or runs)
// each it knows.
#pragma once

#include <string>

// The subcommands' own command lines (argv[0] is "listen" or "enrol"); each returns the exit
// status.
int listen_command(int argc, char** argv);
int enrol_command(int argc, char** argv);

// Why name cannot be a word's name ("" when it can): empty, a blank at either end, a control
// character, '/', or "." or ".." (a word's takes are kept in a folder of its name).
std::string word_name_fault(const std::string& name);

// Whether the live microphone hears nothing and never will: there is none (said at start-up),
// or its device is gone (said by it). Not for the file microphone, which never makes the card
// wait either.
bool microphone_is_gone();
