/*
 * Turns a source, either a folder or a list file, into sorted labels, a template slot for each
 * label and the takes under them. find_takes picks the reader by the kind of source, and both
 * readers fill the same map from label to paths. Labels get their index and slot only once that
 * map is complete, so the order of directory entries or of labels in a list has no effect. Trouble
 * that ends the search goes to error with false; an entry or line that is merely unusable goes to
 * the notes.
 */
#include "tameval/takes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace tameval {
namespace {

namespace fs = std::filesystem;

bool hidden(const fs::path& p) {
    const std::string name = p.filename().string();
    return !name.empty() && name[0] == '.';
}

// Whether a folder could not be read for want of descriptors or memory: a failure of the run, not
// a property of the folder.
bool out_of_resources(const std::error_code& ec) {
    return ec == std::errc::too_many_files_open || ec == std::errc::too_many_files_open_in_system ||
           ec == std::errc::not_enough_memory;
}

// label -> file paths
using BY_LABEL = std::map<std::string, std::vector<std::string>>;

bool read_folder(const fs::path& dir, BY_LABEL& by_label, std::vector<std::string>& notes,
                 std::string& error) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        error = "cannot read '" + dir.string() + "': " + ec.message();
        return false;
    }
    for (const auto& entry : it) {
        if (hidden(entry.path())) continue;
        // is_directory follows links, so a link to a folder counts as a label folder.
        if (!entry.is_directory(ec)) {
            notes.push_back(entry.path().string() + ": not in a label folder; ignored");
            continue;
        }
        std::vector<std::string> files;
        fs::directory_iterator inner(entry.path(), ec);
        // Passing over the folder here would lose a label, and without all-digit labels the slots
        // of those sorted after it would shift.
        if (ec && out_of_resources(ec)) {  // the machine's limit, not the folder's fault
            error = "cannot read '" + entry.path().string() + "': " + ec.message();
            return false;
        }
        if (ec) {
            notes.push_back(entry.path().string() + ": " + ec.message() + "; ignored");
            continue;
        }
        for (const auto& take : inner) {
            if (hidden(take.path())) continue;
            if (take.is_directory(ec)) {
                notes.push_back(take.path().string() + ": a folder in a label folder; ignored");
                continue;
            }
            files.push_back(take.path().string());
        }
        // A label enters the map only with at least one file, so an empty folder neither counts
        // towards the ten labels nor spoils the all-digits case.
        if (files.empty()) {
            notes.push_back(entry.path().string() + ": no takes; ignored");
            continue;
        }
        by_label[entry.path().filename().string()] = std::move(files);
    }
    return true;
}

bool read_list(const fs::path& list, BY_LABEL& by_label, std::vector<std::string>& notes,
               std::string& error) {
    // Cleared so that a value left by an earlier call is not given as the cause.
    errno = 0;
    std::ifstream in(list, std::ios::binary);
    if (!in) {
        error = "cannot read '" + list.string() + "'" +
                (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    const fs::path base = list.parent_path();
    std::string line;
    long number = 0;
    while (std::getline(in, line)) {
        // Comment lines and empty lines count too, so the number in a note matches the line in the
        // file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const auto tab = line.find('\t');
        const std::string where = list.string() + ", line " + std::to_string(number);
        // The blanks around a label are not part of it: " 2" and "2 " are label 2.
        const auto first = tab == std::string::npos ? tab : line.find_first_not_of(' ', tab + 1);
        // Refused: no tab, an empty path, a label that is empty or all spaces, or a second tab.
        if (tab == std::string::npos || tab == 0 || first == std::string::npos ||
            line.find('\t', tab + 1) != std::string::npos) {
            notes.push_back(where + ": not PATH<TAB>LABEL; ignored");
            continue;
        }
        fs::path path = line.substr(0, tab);
        if (path.is_relative()) path = base / path;
        // For "a.wav", a tab, then " 2 ": the tab is at 5, first is 7 and the last non-space is 7,
        // so the length is 7 + 1 - 7 = 1 and the label is "2".
        const std::string label = line.substr(first, line.find_last_not_of(' ') + 1 - first);
        // Normalised by its text alone: the disk is not consulted, so a path to no file is still
        // listed.
        by_label[label].push_back(path.lexically_normal().string());
    }
    return true;
}

bool digit_label(const std::string& label) {
    return label.size() == 1 && label[0] >= '0' && label[0] <= '9';
}

}  // namespace

std::string TAKES::slot_name(int s) const {
    const int l = label_of_slot(s);
    return l >= 0 ? labels[static_cast<std::size_t>(l)] : "slot " + std::to_string(s);
}

int TAKES::label_of_slot(int s) const {
    for (std::size_t l = 0; l < slot.size(); ++l)
        if (slot[l] == s) return static_cast<int>(l);
    return -1;
}

bool find_takes(const std::string& source, TAKES& found, std::string& error) {
    BY_LABEL by_label;
    std::error_code ec;
    const auto status = fs::status(source, ec);
    if (ec || !fs::exists(status)) {
        error = "cannot read '" + source +
                "': " + (ec ? ec.message() : std::string("No such file or directory"));
        return false;
    }
    if (fs::is_directory(status)) {
        if (!read_folder(source, by_label, found.notes, error)) return false;
    } else if (fs::is_regular_file(status)) {
        if (!read_list(source, by_label, found.notes, error)) return false;
    } else {
        error = "'" + source + "' is neither a folder nor a list file";
        return false;
    }
    if (by_label.empty()) {
        error = "no takes in '" + source + "'";
        return false;
    }
    if (by_label.size() > static_cast<std::size_t>(most_labels)) {
        error = "'" + source + "' has " + std::to_string(by_label.size()) +
                " labels; the recogniser has ten templates, so at most 10";
        return false;
    }
    // All or nothing: labels 3 and 7 get slots 3 and 7, but 3, 7 and yes get 0, 1 and 2.
    const bool digits = std::all_of(by_label.begin(), by_label.end(),
                                    [](const auto& entry) { return digit_label(entry.first); });
    for (auto& [label, files] : by_label) {
        const int l = static_cast<int>(found.labels.size());
        found.labels.push_back(label);
        found.slot.push_back(digits ? label[0] - '0' : l);
        // Directory order is unspecified; a shard picks takes by index, so each run must number
        // them alike.
        std::sort(files.begin(), files.end());
        for (auto& f : files) found.takes.push_back({std::move(f), l});
    }
    return true;
}

}  // namespace tameval
