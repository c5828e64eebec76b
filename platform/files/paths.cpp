/*
 * Asks the file system afresh at each path question, and splits lists in one pass.
 */
#include "platform/files/paths.h"

#include <sys/stat.h>

namespace platform {

bool path_exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling one still counts.
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // The added blank ends the last word, which would otherwise never be pushed.
    for (const char c : text + " ") {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

}  // namespace platform
