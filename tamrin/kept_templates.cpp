// The templates kept in a file from one run to the next (--templates FILE).

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/open_regular.h"
#include "platform/report.h"
#include "tamrin/tamrin.h"
#include "voicelib/features.h"
#include "voicelib/methods.h"
#include "voicelib/recognizer.h"
#include "voicelib/templates_file.h"

namespace {

// Whether nothing at all has the name (a link that names nothing is something: loading it fails).
bool missing(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool same_file(int fd, const std::string& path) {
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The templates file locked against the other runs that keep their templates in it, for one
// read-compare-write: flock on the file itself. A save replaces the file by a rename, so a lock
// won on a file that has just been replaced is given up and taken on the new one. While there is
// no file yet, its folder is locked instead, and the run that wins it writes the first file.
// Where nothing can be locked (a folder that cannot be read, a name that is no regular file), the
// save goes on without a lock and says its own failure, if any.
class TEMPLATES_LOCK {
  public:
    explicit TEMPLATES_LOCK(const std::string& path) {
        std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (folder.empty()) folder = ".";
        for (;;) {
            std::string ignored;
            const bool none = missing(path);
            const int fd = none ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                : platform::open_regular(path, ignored);
            if (fd < 0) return;
            int locked = 0;
            while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            // Locked, and still what the name stands for: the file that is there now, or the
            // folder while no run has written the file.
            if (locked == 0 && (none ? missing(path) : same_file(fd, path))) {
                fd_ = fd;
                file_ = !none;
                return;
            }
            ::close(fd);
            if (locked != 0) return;
        }
    }
    ~TEMPLATES_LOCK() {
        if (fd_ >= 0) ::close(fd_);
    }
    TEMPLATES_LOCK(const TEMPLATES_LOCK&) = delete;
    TEMPLATES_LOCK& operator=(const TEMPLATES_LOCK&) = delete;

    // The templates the locked file holds now; false when there is no file, or it cannot be read.
    bool read(voicelib::VOCABULARY& vocabulary) const {
        if (!file_) return false;
        std::FILE* in = ::fdopen(::dup(fd_), "rb");
        if (in == nullptr) return false;
        long line = 0;
        std::string error;
        const bool ok = read_vocabulary(in, vocabulary, line, error);
        std::fclose(in);
        return ok;
    }

  private:
    int fd_ = -1;
    bool file_ = false;  // the lock is on the file (else on its folder, or nothing)
};

bool trained(const voicelib::VOCABULARY& v, int slot) {
    return !v.slot[slot].takes.empty();
}

// The same slot bit for bit (a NaN is the same NaN).
bool same_slot(const voicelib::VOCABULARY& a, const voicelib::VOCABULARY& b, int slot) {
    const auto &x = a.slot[slot], &y = b.slot[slot];
    if (x.name != y.name || x.takes.size() != y.takes.size()) return false;
    for (std::size_t k = 0; k < x.takes.size(); ++k) {
        const auto &p = x.takes[k].values, &q = y.takes[k].values;
        if (p.size() != q.size() ||
            (!p.empty() && std::memcmp(p.data(), q.data(), p.size() * sizeof p[0]) != 0))
            return false;
    }
    return true;
}

// The trained slots, as a list for messages: "0, 3, 7" ("none" for none).
std::string slots_of(const voicelib::VOCABULARY& v) {
    std::string list;
    for (int slot = 0; slot < template_slots; ++slot)
        if (trained(v, slot)) list += (list.empty() ? "" : ", ") + std::to_string(slot);
    return list.empty() ? "none" : list;
}

// The first number of a slot's takes that is not finite, as the file would hold it ("inf",
// "-inf", "nan"); empty when every number is finite.
std::string not_finite_in(const voicelib::VOCABULARY& v, int slot) {
    for (const auto& take : v.slot[slot].takes)
        for (const float value : take.values)
            if (!std::isfinite(value))
                return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
    return {};
}

}  // namespace

void store_vocabulary(const Tamrin& t) {
    TEMPLATE_SET set;
    if (voicelib::template_set_of(t.vocabulary, set)) use_templates(set);
}

bool deciding_over_vocabulary(const Tamrin& t) {
    return !voicelib::fits_version_1(t.vocabulary);
}

bool load_kept_templates(Tamrin& t) {
    const char* name = t.templates_file.c_str();
    if (missing(t.templates_file)) {
        platform::report("templates file '%s' not found; it is written at the first training",
                         name);
        return true;
    }
    voicelib::VOCABULARY read;
    std::string error;
    if (!load_vocabulary(t.templates_file, read, error)) {
        platform::report("cannot load templates: %s", error.c_str());
        return false;
    }
    if (!programs::apply_options(t.choice, read, error)) {
        platform::report("cannot use the templates in '%s': %s", name, error.c_str());
        return false;
    }
    t.vocabulary = read;
    store_vocabulary(t);
    t.kept = read;
    const std::string slots = slots_of(read);
    if (slots == "none")
        platform::report("no templates in '%s'", name);
    else
        platform::report("%s %s loaded from '%s'",
                         slots.find(',') == std::string::npos ? "template" : "templates",
                         slots.c_str(), name);
    return true;
}

std::vector<std::string> save_kept_templates(Tamrin& t) {
    const TEMPLATES_LOCK lock(t.templates_file);
    const voicelib::VOCABULARY& ours = t.vocabulary;
    voicelib::VOCABULARY in_file;
    std::string ignored;
    // Another run's templates, under this run's method and settings: those it cannot match are
    // not merged (this run's replace them).
    const bool in_hand = lock.read(in_file);
    const voicelib::MethodSettings made = in_file.settings;
    const bool read = in_hand && programs::apply_options(t.choice, in_file, ignored) &&
                      in_file.settings == ours.settings;
    const bool existed = !missing(t.templates_file);

    // A slot this run trained since it last read or wrote the file is its own; any other slot
    // is the file's, which another run may have trained since, or this run's where the file has
    // none (a slot is never dropped).
    voicelib::VOCABULARY merged = ours;
    voicelib::VOCABULARY taken;  // the slots the file gives that this run did not have
    for (int slot = 0; slot < template_slots; ++slot) {
        const bool retrained = trained(ours, slot) && !same_slot(ours, t.kept, slot);
        if (retrained || !read || !trained(in_file, slot)) continue;
        if (!same_slot(in_file, ours, slot)) taken.slot[slot] = in_file.slot[slot];
        merged.slot[slot] = in_file.slot[slot];
    }

    const std::string name = "'" + t.templates_file + "'";
    std::string error;
    if (!save_vocabulary(t.templates_file, merged, error))
        return {"templates not saved to " + name + ": " + error +
                (existed ? "; the file keeps what it had" : "")};
    t.vocabulary = merged;
    store_vocabulary(t);
    std::vector<std::string> said;
    for (int slot = 0; slot < template_slots; ++slot) {
        const std::string value = not_finite_in(merged, slot);
        if (!trained(merged, slot) || value.empty() || same_slot(merged, t.kept, slot)) continue;
        said.push_back("template " + std::to_string(slot) + " not saved to " + name +
                       ": its features hold " + value +
                       ", which no later run could match; it stays for this run");
    }
    if (in_hand && !read)
        said.push_back(name + " held templates made another way (" +
                       voicelib::method_name(made.method) + (made.cmn ? ", cmn" : "") +
                       "), which this run's replace");
    t.kept = merged;
    const std::string slots = slots_of(taken);
    if (slots != "none")
        said.push_back((slots.find(',') == std::string::npos ? "template " : "templates ") + slots +
                       " that another run saved in " + name + " merged");
    return said;
}
