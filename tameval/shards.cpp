/*
 * Writes one shard's scored takes as a tab-separated text file, and merges a full set of such
 * files back into the takes, results and identity of the whole run. One table of columns, each
 * with a writer and a reader, serves both directions, so the two cannot disagree on the layout.
 * Merging goes part by part, header first, then rows into a map keyed by take index; only when no
 * shard is missing are labels numbered, the list hash recomputed and roles checked. Most checks
 * report by text: a non-empty string is the refusal, an empty one a pass.
 */
#include "tameval/shards.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string_view>
#include <type_traits>

namespace tameval {
namespace {

// The first 14 characters mark the kind of file and the rest its version; read_header compares
// them separately, so a new version should change only what follows "part".
constexpr const char* part_header = "# tameval part 1";
constexpr int most_shards = 100000;

// FNV-1a in 64 bits: each byte is xored in, then the state is multiplied. The state carries over
// between calls, so the order of the add calls is part of the result.
struct FNV {
    std::uint64_t h = 14695981039346656037ULL;
    void add(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ULL;
    }
    void add(std::string_view text) {
        add(text.data(), text.size());
        // Hashes the literal's terminating zero after each text, so that neighbours stay apart:
        // "ab" then "c" feeds other bytes than "a" then "bc".
        add("", 1);
    }
};

// Undoes backslash escapes: \t, \n and \r become the control characters, and any other escaped
// character stands for itself, so a doubled backslash gives one. A lone backslash at the very end
// is kept. It has to run after split, or a restored tab would be taken for a column boundary.
std::string unfield(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Keeps empty fields, so a line with n tabs gives n + 1 fields and an empty line gives one empty
// field. The views point into the caller's line, which must outlive them and stay unchanged.
std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> out;
    for (;;) {
        const auto tab = line.find('\t');
        out.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return out;
        line.remove_prefix(tab + 1);
    }
}

std::string hex(std::uint64_t h) {
    // Sixteen digits and the terminating zero. The zero padding gives every hash the same width.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, h);
    return text;
}

// Accepts only a text that is a number from end to end and fits the type: "12x", " 12", "+12" and
// an empty text all fail. value may have changed even when the result is false, as "12x" leaves 12
// in it. The base counts for integers only.
template <typename NUMBER>
bool number(std::string_view text, NUMBER& value, int base = 10) {
    const char* const last = text.data() + text.size();
    std::from_chars_result got;
    if constexpr (std::is_floating_point_v<NUMBER>)
        got = std::from_chars(text.data(), last, value);
    else
        got = std::from_chars(text.data(), last, value, base);
    return got.ec == std::errc() && got.ptr == last && !text.empty();
}

// A name's position is the enum's numeric value, both when part_columns writes it and when name_to
// reads it, so these arrays must stay in the order of their enums.
const char* const role_names[] = {"test", "trains", "untrained", "untestable"};
const char* const outcome_names[] = {"analysed", "too-short", "skipped"};

// Matches the whole name, case included, and leaves value alone when no name fits. COUNT comes
// from the array itself, so a name added there is searched without a change here.
template <typename ENUM, std::size_t COUNT>
bool name_to(std::string_view text, const char* const (&names)[COUNT], ENUM& value) {
    for (std::size_t i = 0; i < COUNT; ++i)
        if (text == names[i]) {
            value = static_cast<ENUM>(i);
            return true;
        }
    return false;
}

// A field that is taken as it is ("" : taken) or refused as not of a part file's row.
std::string taken(bool ok) {
    return ok ? std::string() : std::string("not a row of a part file");
}

// The columns of a part file: the take's index, its path and label, its role, what hearing it
// found, its decision, the ten distances and the reason it was skipped.
const std::vector<TAKE_COLUMN>& part_columns() {
    // Built on the first call and shared by write_part, read_row and read_rows. The order here is
    // the order in the file, and read_row pairs fields with columns by position alone, so moving,
    // adding or dropping a column changes the format.
    static const std::vector<TAKE_COLUMN> columns = [] {
        std::vector<TAKE_COLUMN> table = {
            {.name = "index",
             .field = [](const TAKE_ROW& row) { return std::to_string(row.index); },
             .read = [](std::string_view f, READ_ROW& row) { return taken(number(f, row.index)); }},
            {.name = "path",
             .text = true,
             .field = [](const TAKE_ROW& row) { return row.path(); },
             .read =
                 [](std::string_view f, READ_ROW& row) {
                     // Any text passes as a path or a label here. An altered one shows only later,
                     // when number_takes hashes the merged list and compares it with the header's
                     // hash.
                     row.take.path = f;
                     return std::string();
                 }},
            {.name = "label",
             .text = true,
             .field = [](const TAKE_ROW& row) { return row.label(); },
             .read =
                 [](std::string_view f, READ_ROW& row) {
                     row.label = f;
                     return std::string();
                 }},
            {.name = "role",
             .field =
                 [](const TAKE_ROW& row) {
                     return std::string(role_names[static_cast<int>(row.result.role)]);
                 },
             .read = [](std::string_view f,
                        READ_ROW& row) { return taken(name_to(f, role_names, row.result.role)); }},
            {.name = "outcome",
             .field =
                 [](const TAKE_ROW& row) {
                     return std::string(outcome_names[static_cast<int>(row.result.heard.outcome)]);
                 },
             .read =
                 [](std::string_view f, READ_ROW& row) {
                     return taken(name_to(f, outcome_names, row.result.heard.outcome));
                 }},
            {.name = "ended",
             .field =
                 [](const TAKE_ROW& row) {
                     return std::string(row.result.heard.ended_by_rule ? "1" : "0");
                 },
             .read =
                 [](std::string_view f, READ_ROW& row) {
                     int ended = 0;
                     const bool ok = number(f, ended) && ended >= 0 && ended <= 1;
                     // Stored even when the field is refused; the caller drops the row on a
                     // refusal, so the value is not used then.
                     row.result.heard.ended_by_rule = ended == 1;
                     return taken(ok);
                 }},
            {.name = "samples",
             .field = [](const TAKE_ROW& row) { return std::to_string(row.result.heard.samples); },
             .read = [](std::string_view f,
                        READ_ROW& row) { return taken(number(f, row.result.heard.samples)); }},
            {.name = "decision",
             .field = [](const TAKE_ROW& row) { return std::to_string(row.result.decision); },
             .read =
                 [](std::string_view f, READ_ROW& row) {
                     // Parsed as an int so that the range is checked before the narrowing to 8
                     // bits; 300 would otherwise wrap to 44. The value -1 stands for a take
                     // without a decision.
                     int decision = 0;
                     const bool ok =
                         number(f, decision) && decision >= -1 && decision <= no_template;
                     row.result.decision = static_cast<std::int8_t>(decision);
                     return taken(ok);
                 }},
        };
        // One column for each template slot, named d0, d1 and so on. The lambdas take k by value
        // because they are called long after the loop has ended.
        for (int k = 0; k < template_slots; ++k)
            table.push_back({.name = "d" + std::to_string(k),
                             .field =
                                 [k](const TAKE_ROW& row) {
                                     const float d = row.result.distance[k];
                                     // NaN marks a slot without a distance. It is written as an
                                     // empty field, which the reader below turns back into NaN, so
                                     // the absence survives the round trip.
                                     return std::isnan(d) ? std::string() : distance_text(d);
                                 },
                             .read =
                                 [k](std::string_view f, READ_ROW& row) {
                                     float& d = row.result.distance[k];
                                     if (f.empty())
                                         d = NAN;
                                     else if (!number(f, d))
                                         return "'" + std::string(f) + "' is not a distance";
                                     return std::string();
                                 }});
        table.push_back({.name = "reason",
                         .text = true,
                         .field = [](const TAKE_ROW& row) { return row.result.reason; },
                         .read =
                             [](std::string_view f, READ_ROW& row) {
                                 row.result.reason = f;
                                 return std::string();
                             }});
        return table;
    }();
    return columns;
}

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// One part file as read: its header's fields and its rows.
struct PART {
    std::string path;
    RUN_IDENTITY run;
    SHARD shard;
    // Both are the header's claims: rows is what this part holds, takes the size of the whole run.
    // read_head checks rows against the shard's share, and read_rows checks it against the lines
    // found.
    std::size_t rows = 0, takes = 0;
};

// Takes the first field as the version and the others as name=value pairs in any order. Names it
// does not know are ignored, and a repeated name keeps its last value. part may be partly filled
// when this returns false.
bool read_header(const std::string& line, PART& part, std::string& error) {
    const auto fields = split(line);
    // Tests the kind of file before its version, so a line that begins "# tameval part 2" passes
    // here and gets the message about another version below, while an unrelated file is refused at
    // once.
    if (fields.empty() || fields[0].substr(0, 14) != std::string_view(part_header, 14)) {
        error = quoted(part.path) + " is not a tameval part file";
        return false;
    }
    if (fields[0] != part_header) {
        error = quoted(part.path) + " is a part file of another version ('" +
                std::string(fields[0]) + "'; this tameval reads '" + part_header + "')";
        return false;
    }
    std::map<std::string, std::string, std::less<>> named;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        // Cuts at the first '=' only, so a value may hold more of them: "source=a=b" gives the
        // value "a=b".
        const auto eq = fields[i].find('=');
        if (eq != std::string_view::npos)
            named[std::string(fields[i].substr(0, eq))] = std::string(fields[i].substr(eq + 1));
    }
    // Returns a pointer into named, or null for an absent name. The pointers hold because the map
    // is not changed after this point.
    const auto get = [&](const char* name) -> const std::string* {
        const auto it = named.find(name);
        return it == named.end() ? nullptr : &it->second;
    };
    const std::string *shard = get("shard"), *rows = get("rows"), *takes = get("takes"),
                      *list = get("list"), *templates = get("templates"), *slots = get("slots"),
                      *whole = get("whole"), *source = get("source"),
                      *templates_file = get("templates-file");
    RUN_IDENTITY& run = part.run;
    // Each null test stands before the use of its pointer, and the || chain stops at the first
    // failure, so this order must be kept. source and templates-file need only be present; an
    // empty templates-file means that the run had none.
    if (shard == nullptr || !parse_shard(*shard, part.shard).empty() || rows == nullptr ||
        !number(*rows, part.rows) || takes == nullptr || !number(*takes, part.takes) ||
        list == nullptr || !number(*list, run.list_hash, 16) || templates == nullptr ||
        !number(*templates, run.templates_hash, 16) || slots == nullptr ||
        slots->size() != template_slots || slots->find_first_not_of("01") != std::string::npos ||
        whole == nullptr || (*whole != "0" && *whole != "1") || source == nullptr ||
        templates_file == nullptr) {
        error = quoted(part.path) + ": its first line is not a whole part file header";
        return false;
    }
    // Character k of the field belongs to slot k: with ten slots, "0100000000" says that only slot
    // 1 has a template. The length was checked above, so the index stays inside the text.
    for (int k = 0; k < template_slots; ++k) run.trained[k] = (*slots)[k] == '1';
    run.whole = *whole == "1";
    run.source = unfield(*source);
    run.templates_file = unfield(*templates_file);
    return true;
}

// The rows a shard holds of a run of takes: the indices i < takes with i mod n == k - 1.
std::size_t rows_of(const SHARD& shard, std::size_t takes) {
    // Every shard gets takes / n rows and the first takes % n shards one more. For 10 takes in 3
    // shards, shard 1 has 3 + 1 = 4 and shards 2 and 3 have 3 each. parse_shard has made sure that
    // n and k are at least 1, so neither the division nor k - 1 can go wrong.
    const auto n = static_cast<std::size_t>(shard.n), k = static_cast<std::size_t>(shard.k);
    return takes / n + (k - 1 < takes % n ? 1 : 0);
}

// Whether a row says what a run writes: a template is an analysed take, a take without a template
// was not heard, and only an analysed test take has a decision, the one voicelib::decide makes of
// its distances (the nearest trained slot under distance_bound, the lower on a tie, or
// no_template); it has a distance to each trained slot only. The refusal, or an empty string.
std::string breaks_the_rule(const RESULT& r, const RUN_IDENTITY& run) {
    // Template takes are analysed too but are not tested, so they fall under the !decided branch
    // below and must carry -1.
    const bool decided = r.role == ROLE::test && r.heard.outcome == OUTCOME::analysed;
    if (r.role == ROLE::trains && r.heard.outcome != OUTCOME::analysed)
        return "a template that was not analysed";
    if (r.role == ROLE::untrained && r.heard.outcome == OUTCOME::analysed)
        return "an analysed take that is not a template";
    if (r.role == ROLE::untestable && r.heard.outcome != OUTCOME::skipped)
        return "a take without a template that was heard";
    // The two length rules meet at shortest_utterance: a take of exactly that many samples may be
    // analysed and may not be too short. Skipped takes have no rule on their length.
    if (r.heard.outcome == OUTCOME::analysed && r.heard.samples < shortest_utterance)
        return "an analysed take of " + std::to_string(r.heard.samples) + " samples";
    if (r.heard.outcome == OUTCOME::too_short && r.heard.samples >= shortest_utterance)
        return "a take of " + std::to_string(r.heard.samples) + " samples that is too short";
    if (!decided)
        return r.decision == -1 ? ""
                                : "decision " + std::to_string(r.decision) +
                                      " of a take "
                                      "that was not recognised";
    for (int k = 0; k < template_slots; ++k) {
        const bool given = !std::isnan(r.distance[k]);
        if (!run.trained[k]) {
            if (given) return "a distance to slot " + std::to_string(k) + ", which has no template";
            continue;
        }
        if (given && r.distance[k] < 0) return "distance " + std::to_string(k) + " is negative";
    }
    // The decision is worked out again from the distances as read back from text. A row therefore
    // passes only if the written digits keep the order of the distances and their side of
    // distance_bound.
    const int nearest = voicelib::decide(r.distance, run.trained).slot;
    if (r.decision != nearest)
        return "decision " + std::to_string(r.decision) + " is not the recogniser's: " +
               (nearest == no_template
                    ? "no distance is under " +
                          std::to_string(static_cast<long>(voicelib::distance_bound))
                    : "the nearest template is slot " + std::to_string(nearest));
    return {};
}

// Reads a row of the part's table into row; false, with the reason in error, when it is not one
// of the part's rows or breaks the rule.
bool read_row(std::string_view line, const PART& part, READ_ROW& row, std::string& error) {
    const std::vector<TAKE_COLUMN>& columns = part_columns();
    const auto f = split(line);
    // The loop below indexes f by column, so the counts must agree first: eight fixed columns, one
    // for each template slot, and the reason.
    if (f.size() != columns.size()) {
        error = "not a row of a part file";
        return false;
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // Only text columns are unescaped, and only now that the line is split. The reader sees a
        // temporary string that is gone after the call, so it must copy what it keeps.
        error = columns[c].read(columns[c].text ? unfield(f[c]) : std::string(f[c]), row);
        if (!error.empty()) return false;
    }
    // Holds each index to the part's own shard. Together with the count of rows and the test for
    // repeats in read_rows, this is what lets merge_parts conclude that no take is missing.
    if (row.index >= part.takes || !part.shard.has(row.index)) {
        error = "take " + std::to_string(row.index) + " is not one of shard " +
                std::to_string(part.shard.k) + " of " + std::to_string(part.shard.n);
        return false;
    }
    error = breaks_the_rule(row.result, part.run);
    return error.empty();
}

std::string shard_list(const std::vector<int>& shards) {
    std::string text;
    for (const int k : shards) text += (text.empty() ? "" : ", ") + std::to_string(k);
    return text;
}

}  // namespace

// Serves both the command line and a part's header. "2/5" gives k = 2 and n = 5; "0/5", "6/5",
// "2/" and "2/5/1" are refused, the last because "5/1" is not a whole number. shard is written
// only on success.
std::string parse_shard(const std::string& text, SHARD& shard) {
    const auto slash = text.find('/');
    int k = 0, n = 0;
    if (slash == std::string::npos || !number(std::string_view(text).substr(0, slash), k) ||
        !number(std::string_view(text).substr(slash + 1), n) || n < 1 || n > most_shards || k < 1 ||
        k > n)
        return "--shard takes K/N, shard K (1 to N) of N (at most " + std::to_string(most_shards) +
               "), not '" + text + "'";
    shard.k = k;
    shard.n = n;
    return {};
}

// Hashes label texts, not label numbers, in the order of the takes. number_takes can thus repeat
// the hash from merged rows, provided that each take's label index is set first.
std::uint64_t hash_of_list(const TAKES& takes) {
    FNV h;
    for (const TAKE& take : takes.takes) {
        h.add(take.path);
        h.add(takes.labels[static_cast<std::size_t>(take.label)]);
    }
    return h.h;
}

std::uint64_t hash_of_templates(const TEMPLATE_SET& set) {
    FNV h;
    for (int k = 0; k < template_slots; ++k) {
        const unsigned char used = set.in_use[k] != 0 ? 1 : 0;
        // The flag is hashed for unused slots too, so the same template in another slot gives
        // another hash: with two slots, the flags and bytes run 1, T, 0 against 0, 1, T.
        h.add(&used, 1);
        if (used != 0) h.add(set.reference[k], sizeof set.reference[k]);
    }
    return h.h;
}

// Results are matched to takes by index. There must be one for every take of the run, not only for
// this shard's, because the header's row count comes from results and read_head compares it with
// the share worked out from the number of takes.
bool write_part(std::FILE* out, const RUN_IDENTITY& run, const SHARD& shard, const TAKES& takes,
                const std::vector<RESULT>& results) {
    std::size_t rows = 0;
    // Counted ahead of the writing because the header, which holds the count, is the first line of
    // the file.
    for (std::size_t i = 0; i < results.size(); ++i) rows += shard.has(i) ? 1 : 0;
    std::string slots;
    for (int k = 0; k < template_slots; ++k) slots += run.trained[k] ? '1' : '0';
    // The names and the form of the values must match what read_header looks up. The two free
    // texts go through tsv_field since a raw tab would split the header line; read_header undoes
    // that with unfield.
    const std::string head =
        std::string(part_header) + "\tshard=" + std::to_string(shard.k) + "/" +
        std::to_string(shard.n) + "\trows=" + std::to_string(rows) +
        "\ttakes=" + std::to_string(takes.takes.size()) + "\tlist=" + hex(run.list_hash) +
        "\ttemplates=" + hex(run.templates_hash) + "\tslots=" + slots +
        "\twhole=" + (run.whole ? "1" : "0") + "\tsource=" + tsv_field(run.source) +
        "\ttemplates-file=" + tsv_field(run.templates_file) + "\n";
    TEMPLATE_INFO info;
    info.file = run.templates_file;
    std::copy(run.trained, run.trained + template_slots, info.trained);
    return write_table(out, head, part_columns(), takes, info, results,
                       [&shard](std::size_t i) { return shard.has(i); });
}

namespace {

// A row as read, with where it came from: "'PATH', line N".
struct ROW {
    READ_ROW read;
    // Kept with the row so that wrong_role, which runs after all parts are read and closed, can
    // still name the file and line at fault.
    std::string where;
};

// Opens the part file at part.path and reads its first line, whose count of rows must be the
// shard's.
bool read_head(std::ifstream& in, PART& part, std::string& error) {
    // Binary mode stops any translation of line ends, so the lines compare byte for byte with what
    // was written. An empty file opens but has no first line, and is reported as unreadable too.
    in.open(part.path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) {
        error = "cannot read the part file " + quoted(part.path);
        return false;
    }
    if (!read_header(line, part, error)) return false;
    // Makes the header's count the shard's full share before any row is read. read_rows can then
    // compare its lines with part.rows alone.
    if (part.rows != rows_of(part.shard, part.takes)) {
        error = quoted(part.path) + ": its header's " + std::to_string(part.rows) +
                " rows are not those of shard " + std::to_string(part.shard.k) + " of " +
                std::to_string(part.shard.n) + " of " + std::to_string(part.takes) + " takes";
        return false;
    }
    return true;
}

// Whether part is of the run of first: the same number of shards, takes and templates. The
// refusal, or an empty string.
std::string other_run(const PART& first, const PART& part) {
    // Each part is compared with the first only; since the tests are equalities, parts that all
    // pass also agree with one another.
    const RUN_IDENTITY &a = first.run, &b = part.run;
    if (part.shard.n != first.shard.n)
        return quoted(part.path) + " is a shard of " + std::to_string(part.shard.n) + ", " +
               quoted(first.path) + " one of " + std::to_string(first.shard.n);
    if (a.list_hash != b.list_hash || a.source != b.source || a.whole != b.whole ||
        part.takes != first.takes)
        return quoted(part.path) + " was scored over other takes than " + quoted(first.path);
    if (a.templates_hash != b.templates_hash || a.templates_file != b.templates_file ||
        !std::equal(a.trained, a.trained + template_slots, b.trained))
        return quoted(part.path) + " was scored with other templates than " + quoted(first.path);
    return {};
}

// Reads the column names and the rows of the part into rows, by index: every row one of the
// part's, no take twice, all the rows its header says.
bool read_rows(std::ifstream& in, const PART& part, std::map<std::size_t, ROW>& rows,
               std::string& error) {
    std::string line;
    if (!std::getline(in, line) || line != header_row(part_columns())) {
        error = quoted(part.path) + ", line 2: not the column names of a part file";
        return false;
    }
    std::size_t count = 0;
    for (long number_of_line = 3; std::getline(in, line); ++number_of_line) {
        ROW row;
        row.where = quoted(part.path) + ", line " + std::to_string(number_of_line);
        // read_row goes first, as the index is not known before it. It leaves error empty when it
        // succeeds, so an empty error inside the branch can only mean a repeated take.
        if (!read_row(line, part, row.read, error) || rows.count(row.read.index) != 0) {
            if (error.empty()) error = "take " + std::to_string(row.read.index) + " twice";
            error = row.where + ": " + error;
            return false;
        }
        const std::size_t index = row.read.index;
        rows.emplace(index, std::move(row));
        ++count;
    }
    // Every index read is distinct and belongs to this shard, so reaching the shard's full count
    // proves that none of its takes is absent.
    if (count != part.rows) {
        error = quoted(part.path) + " holds " + std::to_string(count) + " rows of the " +
                std::to_string(part.rows) + " its header says (cut short?)";
        return false;
    }
    return true;
}

// The shards of n that no part is: the refusal, or an empty string.
std::string missing_shards(int n, const std::map<int, std::string>& by_shard) {
    std::vector<int> missing;
    // The keys come from parse_shard and lie between 1 and n, so this walk meets each of them.
    // With parts 1, 3 and 5 of 5 the text is "shards 2, 4 of 5 are missing".
    for (int k = 1; k <= n; ++k)
        if (by_shard.count(k) == 0) missing.push_back(k);
    if (missing.empty()) return {};
    return (missing.size() == 1 ? "shard " : "shards ") + shard_list(missing) + " of " +
           std::to_string(n) + (missing.size() == 1 ? " is" : " are") + " missing";
}

// The rows, in the order of their indices, as the takes find_takes numbers: the labels sorted,
// digit labels their own slots; each take's result, and where its row was.
bool number_takes(std::map<std::size_t, ROW>& rows, MERGED& merged, std::vector<std::string>& where,
                  std::string& error) {
    std::vector<std::string> labels;  // of each take
    std::set<std::string> label_set;
    TAKES& t = merged.takes;
    // The map yields rows by rising index, and merge_parts has already shown that no index is
    // absent, so a row's position in the vectors equals its take index. The rows are moved from
    // here and must not be used afterwards.
    for (auto& [index, row] : rows) {
        t.takes.push_back(std::move(row.read.take));
        labels.push_back(std::move(row.read.label));
        label_set.insert(labels.back());
        merged.results.push_back(std::move(row.read.result));
        where.push_back(std::move(row.where));
    }
    // Checked before slots are given out, because wrong_role uses a slot as an index into the
    // trained flags.
    if (label_set.size() > static_cast<std::size_t>(most_labels)) {
        error = "the parts hold " + std::to_string(label_set.size()) +
                " labels; the recogniser has ten templates, so at most 10";
        return false;
    }
    t.labels.assign(label_set.begin(), label_set.end());
    // Digits count only when every label is a single one: "3" and "7" get slots 3 and 7, while "3"
    // and "yes" get 0 and 1 by their sorted place.
    const bool digits = std::all_of(t.labels.begin(), t.labels.end(), [](const std::string& l) {
        return l.size() == 1 && l[0] >= '0' && l[0] <= '9';
    });
    for (std::size_t l = 0; l < t.labels.size(); ++l)
        t.slot.push_back(digits ? t.labels[l][0] - '0' : static_cast<int>(l));
    // The labels are sorted and hold every take's label, so lower_bound lands on the exact match:
    // with "no" and "yes", a take of "yes" gets 1.
    for (std::size_t i = 0; i < t.takes.size(); ++i) {
        t.takes[i].label = static_cast<int>(
            std::lower_bound(t.labels.begin(), t.labels.end(), labels[i]) - t.labels.begin());
    }
    // Must follow the numbering above, since the hash reaches each label through its index. It
    // catches changed paths and labels, which the checks on single rows cannot see.
    if (hash_of_list(t) != merged.run.list_hash) {
        error = "the rows of the parts are not the takes their headers name";
        return false;
    }
    return true;
}

// Whether each take's role is one its run gives: a take is tested only when its label's slot has
// a template, and is one only when no templates file gave them. The refusal, or an empty string.
std::string wrong_role(const MERGED& merged, const std::vector<std::string>& where) {
    const TAKES& t = merged.takes;
    const bool from_file = !merged.run.templates_file.empty();
    for (std::size_t i = 0; i < t.takes.size(); ++i) {
        const ROLE role = merged.results[i].role;
        // Goes from the take to its label, from the label to its slot, and from the slot to
        // whether the run had a template there.
        const bool trained = merged.run.trained[t.slot[static_cast<std::size_t>(t.takes[i].label)]];
        // An untestable take needs a label without a template, a tested or template take one with
        // it. When the templates came from a file, only test and untestable can occur. An
        // untrained take passes with either kind of label, as long as there was no templates file.
        if ((role == ROLE::untestable && trained) ||
            ((role == ROLE::test || role == ROLE::trains) && !trained) ||
            ((role == ROLE::trains || role == ROLE::untrained) && from_file))
            return where[i] + ": a take of a label " + (trained ? "with" : "without") +
                   " a template given as " + role_names[static_cast<int>(role)] +
                   (from_file ? " in a run with a templates file" : "");
    }
    return {};
}

}  // namespace

// Expects merged to come in empty, because number_takes appends to its vectors. After a false
// return merged may be partly filled and error says why.
bool merge_parts(const std::vector<std::string>& paths, MERGED& merged, std::string& error) {
    error.clear();
    if (paths.empty()) {
        error = "no part files given";
        return false;
    }
    // Each part's header, then its rows: a header's count of takes is believed only once the
    // rows bear it out.
    std::vector<PART> parts;
    std::map<std::size_t, ROW> rows;
    std::map<int, std::string> by_shard;  // the path of each shard's part
    for (const std::string& path : paths) {
        PART part;
        part.path = path;
        std::ifstream in;
        // Leaves the stream just after the header, where read_rows takes over further down.
        if (!read_head(in, part, error)) return false;
        if (!parts.empty() && !(error = other_run(parts.front(), part)).empty()) return false;
        // emplace keeps the earlier entry when the shard is already there, so the message can name
        // both files. Testing this before the rows are read gives an error about the shard rather
        // than about its first repeated take.
        const auto [at, fresh] = by_shard.emplace(part.shard.k, path);
        if (!fresh) {
            error = "shard " + std::to_string(part.shard.k) + " of " +
                    std::to_string(part.shard.n) + " is given twice: " + quoted(at->second) +
                    " and " + quoted(path);
            return false;
        }
        if (!read_rows(in, part, rows, error)) return false;
        parts.push_back(std::move(part));
    }
    // Every shard once, each with all its rows, each row a take of its shard: every take once.
    if (!(error = missing_shards(parts.front().shard.n, by_shard)).empty()) return false;
    // All parts agree on the run by now, so the first speaks for them all. It is set before
    // number_takes and wrong_role, which read the list hash, the trained slots and the templates
    // file from it.
    merged.run = parts.front().run;
    std::vector<std::string> where;
    if (!number_takes(rows, merged, where, error)) return false;
    if (!(error = wrong_role(merged, where)).empty()) return false;
    // Filled from the run in the same way as write_part does it, so that a table of the merged run
    // starts from the same template details as a part's.
    merged.info.file = merged.run.templates_file;
    std::copy(merged.run.trained, merged.run.trained + template_slots, merged.info.trained);
    return true;
}

}  // namespace tameval
