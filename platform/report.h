// Messages on standard error, each one line that starts with the program's name
// ("tamrin: no microphone: ...").
#pragma once

namespace platform {

// The program's name, for messages ("tamrin"); "voice" until a program sets it.
const char* program_name();

// Sets the name that program_name gives; null keeps the default.
void set_program_name(const char* name);

// Writes "NAME: message\n" to standard error in one piece; the message is formatted as by printf
// and carries no newline of its own.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
