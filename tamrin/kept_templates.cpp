// The templates kept in a file from one run to the next (--templates FILE).

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/report.h"
#include "tamrin/tamrin.h"
#include "voicelib/features.h"
#include "voicelib/templates_file.h"

namespace {

constexpr int template_slots = 10;

// Whether nothing at all has the name (a link that names nothing is something: loading it fails).
bool missing(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

bool load_kept_templates(const Tamrin& t) {
    const char* name = t.templates_file.c_str();
    if (missing(t.templates_file)) {
        platform::report("templates file '%s' not found; it is written at the first training",
                         name);
        return true;
    }
    TEMPLATE_SET set;
    std::string error;
    if (!load_templates(t.templates_file, set, error)) {
        platform::report("cannot load templates: %s", error.c_str());
        return false;
    }
    for (int k = 0; k < template_slots; ++k) {
        if (set.in_use[k] == 0) continue;
        std::memcpy(reference[k], set.reference[k], sizeof set.reference[k]);
        in_use[k] = 1;
    }
    const std::string slots = slot_list(set);
    if (slots == "none")
        platform::report("no templates in '%s'", name);
    else
        platform::report("%s %s loaded from '%s'",
                         slots.find(',') == std::string::npos ? "template" : "templates",
                         slots.c_str(), name);
    return true;
}

std::string save_kept_templates(const Tamrin& t) {
    TEMPLATE_SET set;
    for (int k = 0; k < template_slots; ++k) {
        if (in_use[k] == 0) continue;
        std::memcpy(set.reference[k], reference[k], sizeof set.reference[k]);
        set.in_use[k] = 1;
    }
    const bool existed = !missing(t.templates_file);
    std::string error;
    if (save_templates(t.templates_file, set, error)) return {};
    return "templates not saved to '" + t.templates_file + "': " + error +
           (existed ? "; the file keeps what it had" : "");
}
