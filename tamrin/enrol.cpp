// tamrin enrol: named words recorded take by take, kept as a folder of takes, scored and written
// as a templates file.

#include "tamrin/voice_commands.h"

std::string word_name_fault(const std::string& name) {
    if (name.empty()) return "a word's name is empty";
    if (name == "." || name == ".." || name.find('/') != std::string::npos)
        return "the word '" + name + "' cannot be a folder's name";
    for (const unsigned char c : name)
        if (c <= 0x20 || c == 0x7F)
            return "the word '" + name + "' holds a blank or a control character";
    return {};
}

int enrol_command(int, char**) {
    return 2;
}
