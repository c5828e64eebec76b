// The command line of a program, read against one table of its options: each row is an option
// (its name, a short alias, the value's name, its meaning in --help, and what it sets) or an
// operand, so the parsing, the refusals and the --help text all come from the rows. A new option
// is one row.
//
// The command line is read one argument at a time, with one rule for every option's value: it is
// given as "--name=VALUE", or as the next argument, which must not begin with "--" ("--mic
// --display none" lacks the file; "--mic=--odd-name" is taken as it is).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Says "NAME: message (try --help)" on standard error and exits with status 2.
[[noreturn]] void bad_usage(const std::string& message);

// What a row does with its value (a flag's is empty, an operand's is the argument): it returns
// nothing when it takes the value, else the refusal ("--display takes window, terminal or none,
// not 'x'").
using OPTION_SETTER = std::function<std::string(const std::string& value)>;

// One row of an option table.
struct OPTION {
    std::string heading = {};          // lines shown in --help above the row: "Display:\n"
    std::string name = {};             // with its dashes: "--mic"; an operand's has none: "DIR"
    const char* alias = nullptr;       // a short name that means the same: "-j"
    const char* value_name = nullptr;  // the value's name in --help: "FILE"; none for a flag
    std::string help = {};             // its meaning in --help; each '\n' begins a line below it
    // What it sets. An option without one is --help: the table's text is shown and the program
    // ends (status 0). Each operand goes to the first operand row that has one; a table without
    // one takes no operands.
    OPTION_SETTER set = {};
    // An empty value is refused as "NAME needs <needs>" ("--mic needs a file"); none lets the
    // setter judge it.
    const char* needs = nullptr;
};

// The value kept as it is given.
OPTION_SETTER store_in(std::string& to);
// A flag: set when given.
OPTION_SETTER set_true(bool& flag);
// The --help row, "--help" or "-h": "show this text".
OPTION help_option();
// The --version row: shows "NAME VERSION" (program_name() and version()) on standard output and
// ends the program, status 0 (1, with one line on standard error, when it cannot be written).
OPTION version_option();

// A program's command line: its options and operands, and the prose of its --help around them.
// With operand rows, "--" ends the options: every later argument is an operand. Without, an
// operand is refused as an unknown option.
struct OPTION_TABLE {
    std::string head;  // the "usage:" line and the paragraphs before the rows
    std::vector<OPTION> rows;
    std::string foot;              // the lines after the rows
    std::size_t help_column = 22;  // the column where each row's meaning begins
};

// The --help text: the head, each row's heading and its lines, the foot.
std::string help_text(const OPTION_TABLE& table);

// What reading a command line came to. It stops at the first refusal or --help; the setters of
// the arguments before it have run.
struct READING {
    bool help = false;    // --help was given
    std::string refusal;  // "unknown option '--x'", "--mic needs a value", a setter's refusal
};
READING read_options(const OPTION_TABLE& table, int argc, char** argv);

// read_options, answered: --help shown on standard output (exit status 0, or 1 with one line on
// standard error when it cannot be written), a refusal by bad_usage (exit status 2).
void parse_command_line(const OPTION_TABLE& table, int argc, char** argv);

}  // namespace platform
