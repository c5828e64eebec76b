// How a device's name is matched by the words of --input and --output.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace audio {

// Whether text holds part, in any case.
inline bool contains_ignoring_case(const std::string& text, const std::string& part) {
    const auto it = std::search(
        text.begin(), text.end(), part.begin(), part.end(),
        [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
    return it != text.end();
}

// A device as a client lists it: its side, the name it is opened by, and what a user reads.
struct DeviceInfo {
    bool capture;
    std::string name;
    std::string description;
};

// The name of the device of that side that part names: one of that name, else the first whose
// description or name holds part (any case); "" for an empty part; false, with the line that
// says so in error, when none does.
inline bool match_device(const std::vector<DeviceInfo>& devices, bool capture,
                         const std::string& part, std::string& name, std::string& error) {
    name.clear();
    if (part.empty()) return true;
    for (const DeviceInfo& d : devices) {
        if (d.capture == capture && d.name == part) {
            name = d.name;
            return true;
        }
    }
    for (const DeviceInfo& d : devices) {
        if (d.capture == capture &&
            (contains_ignoring_case(d.description, part) || contains_ignoring_case(d.name, part))) {
            name = d.name;
            return true;
        }
    }
    error = std::string("no ") + (capture ? "capture" : "playback") + " device matches '" + part +
            "' (--list-devices shows them)";
    return false;
}

}  // namespace audio
