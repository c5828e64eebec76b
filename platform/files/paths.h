// Small questions about paths and lists of names, asked the same way by every program.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Whether something (a link too, followed or not) is at path.
bool path_exists(const std::string& path);
// Whether path names a folder (a link to one counts).
bool is_folder(const std::string& path);
// The words of a list separated by blanks and tabs, in order, without empty ones.
std::vector<std::string> words_of(const std::string& text);

}  // namespace platform
