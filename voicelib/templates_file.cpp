// The templates file: the writer, the line reader with its bound, and the checks of each line.

#include "voicelib/templates_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

#include "platform/files/open_regular.h"
#include "platform/files/replace_file.h"

namespace {

// parse_slot's message spells out this range as "0 to 9", so a change here must change that text
// too.
constexpr int slots = 10;
constexpr int rows = 15;
constexpr int columns = 10;
constexpr std::string_view slot_prefix = "# slot ";
constexpr std::string_view version_prefix = "# tamrin templates ";

// A piece of the file for a message: at most 24 characters, anything unprintable shown as '?'.
std::string quoted(std::string_view text) {
    constexpr std::size_t longest = 24;
    std::string shown;
    // The test goes byte by byte, so a letter that takes two bytes in UTF-8 shows as two question
    // marks.
    for (const char c : text.substr(0, longest)) shown += (c >= ' ' && c <= '~') ? c : '?';
    if (text.size() > longest) shown += "...";
    return "'" + shown + "'";
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Reads one line without its "\n" (or "\r\n") and its trailing blanks. Returns false at the end
// of the file when nothing is left; sets too_long (and stops reading) when the line holds more
// than max_line_chars characters.
bool read_line(std::FILE* in, std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    // An int, not a char, so that EOF stays distinct from a byte of value 0xFF.
    int c = 0;
    while ((c = std::getc(in)) != EOF && c != '\n') {
        // Tested before the character is added: a line of exactly 1000 characters passes and the
        // 1001st stops it. Trailing blanks and a "\r" count towards the limit, since they are only
        // removed after the loop. The result is still true, so a caller has to look at too_long
        // before using line.
        if (line.size() == max_line_chars) {
            too_long = true;
            return true;
        }
        line += static_cast<char>(c);
    }
    // A last line without a newline still counts as a line. getc also gives EOF when a read fails,
    // so false alone does not prove that the file ended; the callers ask ferror.
    if (c == EOF && line.empty()) return false;
    while (!line.empty() && (is_blank(line.back()) || line.back() == '\r')) line.pop_back();
    return true;
}

// The numbers of one row, split at blanks; error names the first piece that is no float.
bool parse_row(std::string_view line, float (&row)[columns], std::string& error) {
    // Counts every number on the line, also those past the tenth. row is filled along the way, so
    // after a fault it can hold part of the line and must not be used.
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        if (is_blank(line[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && !is_blank(line[end])) ++end;
        const std::string_view piece = line.substr(at, end - at);
        float value = 0;
        const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // Tested first, because the next check would call a value such as 1e50 "not a number".
        if (ec == std::errc::result_out_of_range) {
            error = quoted(piece) + " is out of the range of a float";
            return false;
        }
        // from_chars stops at the first character that does not fit and still reports success:
        // "1.2.3" gives 1.2 with ".3" left over. Only a piece used up to its end is a number.
        if (ec != std::errc() || ptr != piece.data() + piece.size()) {
            error = quoted(piece) + " is not a number";
            return false;
        }
        // A template holding a NaN or an infinity is at no finite distance from any matrix, so it
        // could never be chosen. Any finite float is kept: a generated tone gives values of 1e9
        // and more (its frames' predictor is unstable), and it matches the same tone again.
        if (!std::isfinite(value)) {
            error = quoted(piece) + " is not a finite number";
            return false;
        }
        // Extra numbers are counted but not stored, which keeps the writes inside row and lets the
        // message give the real count, as in "12 numbers, 10 expected".
        if (count < columns) row[count] = value;
        ++count;
        at = end;
    }
    if (count != columns) {
        error = std::to_string(count) + (count == 1 ? " number" : " numbers") + ", " +
                std::to_string(columns) + " expected";
        return false;
    }
    return true;
}

// The slot number of a "# slot N" line.
bool parse_slot(std::string_view text, int& slot, std::string& error) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    long long number = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // An overflow passes this test when the text is all digits, so that a 30-digit number is
    // reported as out of range below and not as something that is no number. In a version 1 file
    // "3 stop" fails here, since text is left after the 3.
    if (ptr != text.data() + text.size() || text.empty() ||
        (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        error = quoted(text) + " is not a slot number";
        return false;
    }
    if (ec != std::errc() || number < 0 || number >= slots) {
        // A number that overflowed can be nearly as long as the line, so it goes through quoted,
        // which shortens it.
        error = "slot " + (ec == std::errc() ? std::string(text) : quoted(text)) +
                " is out of range (0 to 9)";
        return false;
    }
    slot = static_cast<int>(number);
    return true;
}

std::string short_rows(int slot, int count) {
    return "slot " + std::to_string(slot) + " (" + std::to_string(count) + " of " +
           std::to_string(rows) + " rows)";
}

// Declared ahead because read_templates, outside the unnamed namespace, calls it before its
// definition.
bool read_version_1(std::FILE* in, TEMPLATE_SET& set, long& line, std::string& error);

}  // namespace

// Single writes are not checked: the stream's error flag stays set once a write has failed, so one
// ferror at the end covers them all. A slot that is skipped does not make the result false.
bool write_templates(std::FILE* out, const TEMPLATE_SET& set) {
    std::fprintf(out, "%s\n", templates_header);
    char number[32];
    for (int slot = 0; slot < slots; ++slot) {
        if (set.in_use[slot] == 0 || !not_finite(set, slot).empty()) continue;
        std::fprintf(out, "# slot %d\n", slot);
        for (const auto& row : set.reference[slot]) {
            for (int j = 0; j < columns; ++j) {
                // to_chars adds no terminating zero, so the length to write comes from result.ptr.
                // The shortest form of a float is well under 32 characters, so the buffer cannot
                // run out.
                const auto result = std::to_chars(number, number + sizeof number, row[j]);
                if (j > 0) std::fputc(' ', out);
                std::fwrite(number, 1, static_cast<std::size_t>(result.ptr - number), out);
            }
            std::fputc('\n', out);
        }
    }
    return std::ferror(out) == 0;
}

// Looks through the matrix row by row and stops at the first hit. NaN is tested before the sign
// because value > 0 is false for it, which would turn it into "-inf". write_templates uses the
// empty result as its sign that the slot can be written.
std::string not_finite(const TEMPLATE_SET& set, int slot) {
    for (const auto& row : set.reference[slot])
        for (const float value : row)
            if (!std::isfinite(value))
                return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
    return {};
}

bool read_templates(std::FILE* in, TEMPLATE_SET& set, long& line, std::string& error) {
    std::string text;
    bool too_long = false;
    line = 1;
    // A read error takes the place of the reason passed in, because a failed read would otherwise
    // pass for a malformed or short file. The lambda returns false so that a check can report and
    // leave in one statement.
    auto fault = [&](std::string why) {
        if (std::ferror(in) != 0) why = std::string("cannot read: ") + std::strerror(errno);
        error = std::move(why);
        return false;
    };

    // The first line names the format and its version; anything else is some other file.
    if (!read_line(in, text, too_long) || too_long) return fault("not a templates file");
    // The header has to begin at the first character of the file: leading blanks are dropped on
    // later lines but not here. Trailing blanks are already gone.
    if (text != templates_header) {
        // The prefix ends in a blank and read_line strips trailing blanks, so a bare "# tamrin
        // templates" does not match it and is reported as no templates file, while "# tamrin
        // templates 2" gets the message about its version.
        const std::string_view first = text;
        if (first.substr(0, version_prefix.size()) == version_prefix)
            return fault("version " + quoted(first.substr(version_prefix.size())) +
                         " of the templates file is not known (this program reads 1)");
        return fault("not a templates file");
    }
    return read_version_1(in, set, line, error);
}

namespace {

// The slots of a version 1 file, from the line after its header.
bool read_version_1(std::FILE* in, TEMPLATE_SET& set, long& line, std::string& error) {
    // Everything is collected here and copied to set after the last check, so a fault leaves the
    // caller's set as it was. The test for a repeated slot relies on in_use starting at 0.
    TEMPLATE_SET read;
    std::string text;
    bool too_long = false;
    auto fault = [&](std::string why) {
        if (std::ferror(in) != 0) why = std::string("cannot read: ") + std::strerror(errno);
        error = std::move(why);
        return false;
    };
    int slot = -1;  // the slot whose rows are being read, -1 before the first
    // Starting at rows means "no slot is open": the first slot line passes the check for an
    // unfinished slot, and a file with only a header is accepted as an empty set.
    int filled = rows;
    while (true) {
        // Counted before the read and also for blank lines, so that the number matches what an
        // editor shows.
        ++line;
        if (!read_line(in, text, too_long)) break;
        if (too_long)
            return fault("line too long (over " + std::to_string(max_line_chars) + " characters)");
        // A view into text, valid only until the next read_line.
        std::string_view rest = text;
        while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) continue;
        if (rest.front() == '#') {
            // Every line with '#' after the header must be a slot line; free comments are refused.
            if (rest.substr(0, slot_prefix.size()) != slot_prefix)
                return fault(quoted(rest) + " is no \"# slot N\" line");
            // filled is below rows only after a slot line, so slot is a real number here and not
            // -1.
            if (filled < rows)
                return fault("slot " + std::to_string(slot) + " ends after " +
                             std::to_string(filled) + " of " + std::to_string(rows) + " rows");
            int next = 0;
            if (!parse_slot(rest.substr(slot_prefix.size()), next, error)) return false;
            if (read.in_use[next] != 0)
                return fault("slot " + std::to_string(next) + " appears twice");
            slot = next;
            filled = 0;
            // Marked before its rows arrive. The checks of filled at the next slot line and at the
            // end of the file see to it that set never receives a slot with fewer than 15 rows.
            read.in_use[slot] = 1;
            continue;
        }
        // Has to come before the next check: filled starts at rows, so early numbers would
        // otherwise be reported as too many rows of slot -1.
        if (slot < 0) return fault("numbers before the first \"# slot N\" line");
        // Also keeps the index into reference[slot] within 0 to 14.
        if (filled == rows)
            return fault("slot " + std::to_string(slot) + " has more than " + std::to_string(rows) +
                         " rows");
        if (!parse_row(rest, read.reference[slot][filled], error)) return false;
        ++filled;
    }
    // Needed even when the last slot is complete: a read that fails between two slots ends the
    // loop like the end of the file, and the slots read so far would pass for the whole file. The
    // empty reason is replaced inside fault.
    if (std::ferror(in) != 0) return fault("");
    if (filled < rows) return fault("the file ends inside " + short_rows(slot, filled));
    set = read;
    return true;
}

}  // namespace

namespace {

// Reads the file at path with read (read_templates or read_vocabulary); the reason of a fault
// names the file and the line.
template <typename SET, typename READ>
bool load_file(const std::string& path, SET& set, std::string& error, READ read) {
    const std::string name = "'" + path + "'";
    std::string reason;
    std::FILE* in = platform::open_regular_stream(path, reason);
    if (in == nullptr) {
        error = name + ": " + reason;
        return false;
    }
    long line = 0;
    std::string why;
    // read sets line as it goes, so after a fault it holds the line to name. A file that could not
    // be opened is reported above without a line number.
    const bool ok = read(in, set, line, why);
    std::fclose(in);
    if (!ok) error = name + ", line " + std::to_string(line) + ": " + why;
    return ok;
}

}  // namespace

// Takes version 1 only; a version 2 file fails with the message that its version is not known.
// load_vocabulary takes both.
bool load_templates(const std::string& path, TEMPLATE_SET& set, std::string& error) {
    return load_file(path, set, error, read_templates);
}

// Slots left out for a number that is not finite do not make the save fail; a caller that wants to
// report them has to ask not_finite.
bool save_templates(const std::string& path, const TEMPLATE_SET& set, std::string& error) {
    return platform::replace_file(
        path, [&](std::FILE* out) { return write_templates(out, set); }, error);
}

// Goes by in_use alone, so it also lists a slot that write_templates would leave out.
std::string slot_list(const TEMPLATE_SET& set) {
    std::string list;
    for (int slot = 0; slot < slots; ++slot) {
        if (set.in_use[slot] == 0) continue;
        if (!list.empty()) list += ", ";
        list += std::to_string(slot);
    }
    return list.empty() ? "none" : list;
}

namespace {

// Each prefix ends in a blank. As read_line strips trailing blanks, a keyword with nothing after
// it, such as "# cmn", matches none of them and is refused as an unknown line.
constexpr std::string_view take_prefix = "# take ";
constexpr std::string_view method_prefix = "# method ";
constexpr std::string_view cmn_prefix = "# cmn ";
constexpr std::string_view reject_prefix = "# reject ";
constexpr std::string_view endpoint_prefix = "# endpoint ";

// The most rows a take holds: the frames of the longest sound a print is made of.
constexpr long most_rows = (0xFFFF - 300) / voicelib::frames_step + 1;

// True for a take without values, which is why write_vocabulary tests frames() as well.
bool all_finite(const voicelib::Print& take) {
    for (const float v : take.values)
        if (!std::isfinite(v)) return false;
    return true;
}

// to_chars would write "nan" or "inf" without complaint, and a reader refuses those, so callers
// check that the value is finite first.
void write_number(std::FILE* out, float value) {
    char number[32];
    const auto result = std::to_chars(number, number + sizeof number, value);
    std::fwrite(number, 1, static_cast<std::size_t>(result.ptr - number), out);
}

// A slot's name: printable, no blanks at either end, no '#'-line trickery (it is the rest of
// its line).
bool good_name(std::string_view name) {
    if (name.empty() || is_blank(name.front()) || is_blank(name.back())) return false;
    for (const char c : name) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and fail the
        // test below; with it, names in UTF-8 are accepted. A tab or newline inside a name is
        // refused, and a newline would split the slot line when written.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return false;
    }
    return true;
}

// Reads line by line, with slot, take and wanted saying where the next row belongs. A slot line
// closes the take and slot before it, a take line opens a take of N rows, and each row of numbers
// is appended to the open take. The result is built in read and moved to v at the very end, so a
// fault leaves v unchanged.
bool read_version_2(std::FILE* in, voicelib::VOCABULARY& v, long& line, std::string& error) {
    voicelib::VOCABULARY read;
    std::string text;
    bool too_long = false;
    auto fault = [&](std::string why) {
        if (std::ferror(in) != 0) why = std::string("cannot read: ") + std::strerror(errno);
        error = std::move(why);
        return false;
    };
    bool have_method = false, have_cmn = false, have_reject = false, have_endpoint = false;
    bool seen_slot[slots] = {};
    int slot = -1;  // the slot being read, -1 before the first
    // Points into the takes vector of the current slot, where adding a take can move the elements,
    // so it is set anew after each emplace_back. It is null from a slot line to that slot's first
    // take line.
    voicelib::Print* take = nullptr;
    long wanted = 0;  // the rows the take being read holds
    // Checks that the open take has all its rows; with no take open there is nothing to check. The
    // open take is the last in its slot, so takes.size() is its number, counted from 1.
    auto take_done = [&]() -> bool {
        if (take == nullptr || take->frames() == wanted) return true;
        return fault("take " + std::to_string(read.slot[slot].takes.size()) + " of slot " +
                     std::to_string(slot) + " ends after " + std::to_string(take->frames()) +
                     " of " + std::to_string(wanted) + " rows");
    };
    // Used when another slot line follows. The end of the file has checks of its own below, with
    // other messages.
    auto slot_done = [&]() -> bool {
        if (!take_done()) return false;
        if (slot >= 0 && read.slot[slot].takes.empty())
            return fault("slot " + std::to_string(slot) + " has no takes");
        return true;
    };
    while (true) {
        ++line;
        if (!read_line(in, text, too_long)) break;
        if (too_long)
            return fault("line too long (over " + std::to_string(max_line_chars) + " characters)");
        std::string_view rest = text;
        while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) continue;
        if (rest.front() != '#') {
            // take is null before any slot and also right after a slot line, so rows that follow
            // "# slot 3" directly are refused too.
            if (take == nullptr) return fault("numbers before the first \"# take N\" line");
            if (take->frames() == wanted)
                return fault("take " + std::to_string(read.slot[slot].takes.size()) + " of slot " +
                             std::to_string(slot) + " has more than " + std::to_string(wanted) +
                             " rows");
            // Parsed into a local array first, so that values grows only by complete rows of 10
            // and frames() stays a true count of them.
            float row[columns];
            if (!parse_row(rest, row, error)) return false;
            take->values.insert(take->values.end(), row, row + columns);
            continue;
        }
        const bool settings_line =
            rest.starts_with(method_prefix) || rest.starts_with(cmn_prefix) ||
            rest.starts_with(reject_prefix) || rest.starts_with(endpoint_prefix);
        // The method limits how many rows a take may hold, so the settings must be final before
        // the first take is read.
        if (settings_line && slot >= 0) return fault(quoted(rest) + " comes after the first slot");
        if (rest.starts_with(method_prefix)) {
            const std::string_view name = rest.substr(method_prefix.size());
            if (have_method) return fault("the method is given twice");
            if (!voicelib::parse_method(name, read.settings.method))
                return fault(quoted(name) + " is not a method (seed, dtw, dtw-frames)");
            have_method = true;
        } else if (rest.starts_with(cmn_prefix)) {
            const std::string_view value = rest.substr(cmn_prefix.size());
            if (have_cmn) return fault("cmn is given twice");
            // An exact match: "# cmn  on" with two blanks leaves " on" and is refused.
            if (value != "on" && value != "off") return fault(quoted(value) + " is not on or off");
            read.settings.cmn = value == "on";
            have_cmn = true;
        } else if (rest.starts_with(reject_prefix)) {
            const std::string_view value = rest.substr(reject_prefix.size());
            if (have_reject) return fault("the threshold is given twice");
            float threshold = 0;
            const auto [ptr, ec] =
                std::from_chars(value.data(), value.data() + value.size(), threshold);
            // from_chars accepts "inf" and "nan", hence the test for a finite value. Having no
            // threshold is expressed by leaving the line out, not by an infinite one.
            if (ec != std::errc() || ptr != value.data() + value.size() ||
                !std::isfinite(threshold) || threshold < 0)
                return fault(quoted(value) + " is not a threshold (a number, 0 or more)");
            read.reject = threshold;
            have_reject = true;
        } else if (rest.starts_with(endpoint_prefix)) {
            const std::string_view name = rest.substr(endpoint_prefix.size());
            if (have_endpoint) return fault("the end point is given twice");
            if (!endpoint::parse_mark(name, read.endpoint))
                return fault(quoted(name) + " is not an end point (seed, floor)");
            have_endpoint = true;
        } else if (rest.starts_with(slot_prefix)) {
            // Must run while slot and take still describe the slot that ends here.
            if (!slot_done()) return false;
            std::string_view number = rest.substr(slot_prefix.size());
            std::string_view name;
            // The first blank ends the number and the rest is the name, inner blanks included: "3
            // stop now" gives slot 3 named "stop now".
            if (const auto blank = number.find_first_of(" \t"); blank != std::string_view::npos) {
                name = number.substr(blank + 1);
                number = number.substr(0, blank);
                while (!name.empty() && is_blank(name.front())) name.remove_prefix(1);
            }
            int next = 0;
            if (!parse_slot(number, next, error)) return false;
            if (seen_slot[next]) return fault("slot " + std::to_string(next) + " appears twice");
            if (!name.empty()) {
                if (!good_name(name)) return fault(quoted(name) + " is not a name for a slot");
                // name is not empty here, so slots without a name cannot match it. The comparison
                // is exact: "Stop" and "stop" are two names.
                for (const auto& other : read.slot)
                    if (other.name == name)
                        return fault("the name " + quoted(name) + " appears twice");
                read.slot[next].name = std::string(name);
            }
            seen_slot[next] = true;
            slot = next;
            // Without this, rows placed before the new slot's first take line would be checked
            // against the last take of the slot before.
            take = nullptr;
        } else if (rest.starts_with(take_prefix)) {
            if (slot < 0) return fault("a take before the first \"# slot N\" line");
            // Has to come before emplace_back, while take still points at the take to be checked.
            if (!take_done()) return false;
            const std::string_view count = rest.substr(take_prefix.size());
            long n = 0;
            const auto [ptr, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
            // The upper bound also limits the reserve below, so a huge count in the file cannot
            // ask for a huge block of memory.
            if (ec != std::errc() || ptr != count.data() + count.size() || n < 1 || n > most_rows)
                return fault(quoted(count) + " is not a number of rows (1 to " +
                             std::to_string(most_rows) + ")");
            if (read.settings.method == voicelib::Method::seed && n != rows)
                return fault("a take of " + std::to_string(n) + " rows; the seed method's hold " +
                             std::to_string(rows));
            auto& takes = read.slot[slot].takes;
            if (takes.size() == static_cast<std::size_t>(voicelib::most_takes))
                return fault("slot " + std::to_string(slot) + " has more than " +
                             std::to_string(voicelib::most_takes) + " takes");
            takes.emplace_back();
            take = &takes.back();
            take->values.reserve(static_cast<std::size_t>(n) * columns);
            wanted = n;
        } else {
            return fault(quoted(rest) + " is not a line of a templates file");
        }
    }
    // As in version 1, a read that fails between two takes would otherwise look like a complete
    // file.
    if (std::ferror(in) != 0) return fault("");
    if (take != nullptr && take->frames() < wanted)
        return fault("the file ends inside take " + std::to_string(read.slot[slot].takes.size()) +
                     " of slot " + std::to_string(slot) + " (" + std::to_string(take->frames()) +
                     " of " + std::to_string(wanted) + " rows)");
    // A file that ends after its settings, with no slot line, passes with slot still -1 and gives
    // a vocabulary without takes.
    if (slot >= 0 && read.slot[slot].takes.empty())
        return fault("the file ends inside slot " + std::to_string(slot) + " (no takes)");
    v = std::move(read);
    return true;
}

}  // namespace

bool write_vocabulary(std::FILE* out, const voicelib::VOCABULARY& v) {
    TEMPLATE_SET set;
    // template_set_of fills set and tells whether version 1 can hold the vocabulary; such a file
    // can also be read by read_templates.
    if (voicelib::template_set_of(v, set)) return write_templates(out, set);
    // The settings go out before any slot because read_version_2 refuses them afterwards.
    std::fprintf(out, "%s\n# method %s\n# cmn %s\n", templates_header_2,
                 voicelib::method_name(v.settings.method), v.settings.cmn ? "on" : "off");
    if (std::isfinite(v.reject)) {
        std::fputs("# reject ", out);
        write_number(out, v.reject);
        std::fputc('\n', out);
    }
    if (v.endpoint != endpoint::Mark::seed)
        std::fprintf(out, "# endpoint %s\n", endpoint::mark_name(v.endpoint));
    for (int s = 0; s < slots; ++s) {
        const auto& slot = v.slot[s];
        bool any = false;
        // A slot needs at least one take that can be written, since read_version_2 refuses a slot
        // line with no take after it.
        for (const auto& take : slot.takes) any = any || (take.frames() > 0 && all_finite(take));
        if (!any) continue;
        std::fprintf(out, "# slot %d", s);
        // A name the reader would refuse is dropped while the slot and its takes are kept.
        if (good_name(slot.name)) std::fprintf(out, " %s", slot.name.c_str());
        std::fputc('\n', out);
        for (const auto& take : slot.takes) {
            // One number that is not finite drops the whole take, because parse_row would refuse
            // the file for it; an empty take goes because a count of 0 is refused.
            if (take.frames() == 0 || !all_finite(take)) continue;
            std::fprintf(out, "# take %d\n", take.frames());
            for (int f = 0; f < take.frames(); ++f) {
                for (int j = 0; j < columns; ++j) {
                    if (j > 0) std::fputc(' ', out);
                    write_number(out, take.row(f)[j]);
                }
                std::fputc('\n', out);
            }
        }
    }
    return std::ferror(out) == 0;
}

// The header alone picks the reader. A version 1 file goes through a TEMPLATE_SET and is converted
// after it has been read in full, so v stays as it was after a fault in either version.
bool read_vocabulary(std::FILE* in, voicelib::VOCABULARY& v, long& line, std::string& error) {
    std::string text;
    bool too_long = false;
    line = 1;
    auto fault = [&](std::string why) {
        if (std::ferror(in) != 0) why = std::string("cannot read: ") + std::strerror(errno);
        error = std::move(why);
        return false;
    };
    if (!read_line(in, text, too_long) || too_long) return fault("not a templates file");
    if (text == templates_header) {
        TEMPLATE_SET set;
        if (!read_version_1(in, set, line, error)) return false;
        v = voicelib::vocabulary_of(set);
        return true;
    }
    if (text == templates_header_2) return read_version_2(in, v, line, error);
    const std::string_view first = text;
    if (first.substr(0, version_prefix.size()) == version_prefix)
        return fault("version " + quoted(first.substr(version_prefix.size())) +
                     " of the templates file is not known (this program reads 1 and 2)");
    return fault("not a templates file");
}

bool load_vocabulary(const std::string& path, voicelib::VOCABULARY& v, std::string& error) {
    return load_file(path, v, error, read_vocabulary);
}

// write_vocabulary picks the version anew at each save, so a file loaded as version 2 can be saved
// as version 1 once its contents fit.
bool save_vocabulary(const std::string& path, const voicelib::VOCABULARY& v, std::string& error) {
    return platform::replace_file(
        path, [&](std::FILE* out) { return write_vocabulary(out, v); }, error);
}
