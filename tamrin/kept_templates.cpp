// The templates kept in a file from one run to the next (--templates FILE).

#include <sys/stat.h>

#include <cerrno>

#include "platform/report.h"
#include "tamrin/tamrin.h"
#include "voicelib/features.h"
#include "voicelib/templates_file.h"

namespace {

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
    use_templates(set);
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
    const TEMPLATE_SET set = templates_in_use();
    const bool existed = !missing(t.templates_file);
    std::string error;
    if (save_templates(t.templates_file, set, error)) return {};
    return "templates not saved to '" + t.templates_file + "': " + error +
           (existed ? "; the file keeps what it had" : "");
}
