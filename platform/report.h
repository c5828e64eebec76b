// Messages on standard error, each one line that starts with the program's name
// ("tamrin: no microphone: ...").
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Text from outside (a file name, a label, a library's reason) made safe to print, as ls -b
// shows names: the C escapes \a \b \t \n \v \f \r, any other control character (and the
// two-byte UTF-8 form of the C1 controls) as octal \NNN, a backslash as \\. The rest, UTF-8
// included, stays as it is.
std::string shown(std::string_view text);

// The program's name, for messages ("tamrin"); "voice" until a program sets it.
const char* program_name();

// Sets the name that program_name gives; null keeps the default.
void set_program_name(const char* name);

// Writes "NAME: message\n" to standard error in one piece; the message is formatted as by printf
// and shown as by shown(), so that the names it quotes cannot break the line or drive the
// terminal.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
