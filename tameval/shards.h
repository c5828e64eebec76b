// tameval over several machines: a share of the takes scored alone into a part file, and the
// parts merged into the results of one whole run.
//
// Shard K of N (K from 1 to N) holds the takes whose index i in the order of the takes (by
// label, then by path; counting from 0) has i mod N == K - 1, so a shard always gets the same
// takes, and every label is spread over all shards.
//
// A part file is plain text. Its first line names the format and the run it belongs to, as
// tab-separated NAME=VALUE fields after "# tameval part 1":
//
//   # tameval part 1  shard=2/4  rows=50  takes=200  list=HASH  templates=HASH  slots=MASK
//                     whole=0  source=DIR  templates-file=FILE
//
// (list: a hash of the paths and labels of all the takes; templates: of the templates used;
// slots: ten 0/1 digits, the slots that have a template; source and templates-file as given to
// tameval, escaped as table fields are). A line of column names follows, then one row for each
// take of the shard: its index, path, label, role, outcome, whether the rule ended it, its
// samples, its decision, the ten distances and the reason it was skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tameval/report.h"
#include "tameval/takes.h"
#include "voicelib/templates_file.h"

namespace tameval {

struct SHARD {
    int k = 1, n = 1;  // shard k of n; 1 of 1 is the whole run

    bool given() const { return n > 1 || k != 1; }
    bool has(std::size_t index) const {
        return static_cast<int>(index % static_cast<std::size_t>(n)) == k - 1;
    }
};

// Reads "K/N" (1 <= K <= N <= 100000); the refusal, or an empty string.
std::string parse_shard(const std::string& text, SHARD& shard);

// What a run is scored from: a part file carries it, and the parts of one run agree on it.
struct RUN_IDENTITY {
    std::string source;          // the folder or list as given
    std::string templates_file;  // as given; empty: the first take of each label
    bool whole = false;
    std::uint64_t list_hash = 0;       // of the paths and labels of all the takes, in order
    std::uint64_t templates_hash = 0;  // of the slots in use and their matrices
    bool trained[template_slots] = {};
};

std::uint64_t hash_of_list(const TAKES& takes);
std::uint64_t hash_of_templates(const TEMPLATE_SET& set);

// Writes the rows of the takes of shard, with the part file's header line, to out.
bool write_part(std::FILE* out, const RUN_IDENTITY& run, const SHARD& shard, const TAKES& takes,
                const std::vector<RESULT>& results);

// What the parts of one run merge into: the takes, the templates, each take's result.
struct MERGED {
    RUN_IDENTITY run;
    TAKES takes;
    TEMPLATE_INFO info;
    std::vector<RESULT> results;
};

// Reads and checks the part files: each one a part, all from one run (the same takes and
// templates), every shard once, each with the rows it should hold. false, with one line in
// error ("shard 3 of 4 is missing", "'b.tsv' was scored with other templates than 'a.tsv'").
bool merge_parts(const std::vector<std::string>& paths, MERGED& merged, std::string& error);

// tameval merge PART... [--tsv FILE] [--png FILE] [--json FILE]: the parts merged and shown as
// the whole run shows its results. Returns the exit status (2: the parts do not make one run).
int merge_command(int argc, char** argv);

}  // namespace tameval
