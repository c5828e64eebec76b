/*
 * Scans one folder, not its subfolders, for the largest number standing between a given prefix and
 * suffix.
 */
#include "platform/files/numbered_files.h"

#include <filesystem>
#include <system_error>

namespace platform {

unsigned highest_numbered(const std::string& dir, const std::string& prefix,
                          const std::string& suffix) {
    unsigned highest = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // At least one character must remain between the two, which also keeps the length computed
        // below from wrapping.
        if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string digits =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // Nine digits, at most 999999999, fit an unsigned; "0012" counts as 12.
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        highest = std::max(highest, static_cast<unsigned>(std::stoul(digits)));
    }
    return highest;
}

}  // namespace platform
