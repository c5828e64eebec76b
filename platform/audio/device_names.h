// How a device's name is matched by the words of --input and --output.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace audio {

// Whether text holds part, in any case.
inline bool contains_ignoring_case(const std::string& text, const std::string& part) {
    const auto it = std::search(
        text.begin(), text.end(), part.begin(), part.end(),
        [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
    return it != text.end();
}

}  // namespace audio
