// tameval merge: the part files of the shards of one run, shown as that run shows its results.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "explain/explain.h"
#include "platform/arguments.h"
#include "platform/report.h"
#include "platform/wiring.h"
#include "tameval/html_page.h"
#include "tameval/outputs.h"
#include "tameval/shards.h"
#include "voicelib/methods.h"
#include "voicelib/templates_file.h"

namespace tameval {
namespace {

// The templates the run was scored with, for the pictures of the page: its templates file, or
// each label's first take heard again. false when they are not the same as the run's (the file
// changed, a take is gone).
bool templates_of(const MERGED& merged, TEMPLATE_SET& set) {
    // The reason for a failure is dropped: the caller needs only to know whether the set can be
    // used, and the page is made either way.
    std::string error;
    if (!merged.run.templates_file.empty()) {
        if (!load_templates(merged.run.templates_file, set, error)) return false;
    } else {
        for (std::size_t i = 0; i < merged.results.size(); ++i) {
            // The parts record which takes trained a template, so only those are heard again, not
            // the failed ones before them.
            if (merged.results[i].role != ROLE::trains) continue;
            explain::TRACE trace;
            if (!explain::hear_file(merged.takes.takes[i].path, false, trace, error) ||
                !trace.analysed)
                return false;
            // The same translation from label to template number as in the run, so the set is laid
            // out alike and its hash can match.
            const int slot =
                merged.takes.slot[static_cast<std::size_t>(merged.takes.takes[i].label)];
            std::memcpy(set.reference[slot], trace.feature, sizeof set.reference[slot]);
            set.in_use[slot] = 1;
        }
    }
    // Catches what loading alone does not: a file or take that still reads well but now gives
    // other templates.
    return hash_of_templates(set) == merged.run.templates_hash;
}

}  // namespace

// The scores come from the part files, so merging itself hears no sound. Only the page needs the
// templates, and they are rebuilt after the other outputs have been shown. argv[0] is the
// command's own name, as main passes it.
int merge_command(int argc, char** argv) {
    std::vector<std::string> parts;
    OUTPUT_FILES files;
    std::string html_dir;
    platform::OPTION_TABLE table;
    table.head =
        "usage: tameval merge PART... [--tsv FILE] [--png FILE] [--json FILE] [--html DIR]\n"
        "Merges the part files that tameval --shard K/N --tsv PART wrote for each shard of one\n"
        "run, and shows the results as that run on one machine shows them: the same report,\n"
        "table of takes, picture and JSON report. Every shard must be given once, all from the\n"
        "same takes and templates.\n";
    table.rows = {
        {.name = "PART",
         .help = "a part file",
         .set =
             [&parts](const std::string& part) {
                 // Operands add up here, in the order given, where the main command refuses a
                 // second one.
                 parts.push_back(part);
                 return std::string();
             }},
        {.name = "--tsv",
         .value_name = "FILE",
         .help = "write the table of takes ('-': standard output)",
         .set = platform::store_in(files.tsv),
         .needs = "a value"},
        {.name = "--png",
         .value_name = "FILE",
         .help = "draw the confusion matrix as a picture",
         .set = platform::store_in(files.png),
         .needs = "a value"},
        {.name = "--json",
         .value_name = "FILE",
         .help = "write the report as JSON ('-': standard output)",
         .set = platform::store_in(files.json),
         .needs = "a value"},
        {.name = "--html",
         .value_name = "DIR",
         .help = "write the report as a page to open in a browser (DIR/index.html)",
         .set = platform::store_in(html_dir),
         .needs = "a value"},
        platform::help_option(),
        platform::version_option(),
    };
    table.foot =
        "Exit status: 0 when merged, 1 when a file could not be written, 2 when the parts do\n"
        "not make one run (a shard missing or given twice, other takes or templates).\n";
    table.help_column = 20;
    platform::parse_command_line(table, argc, argv);
    if (parts.empty()) platform::bad_usage("no part files given");
    if (const std::string refusal = check_outputs(files); !refusal.empty())
        platform::bad_usage(refusal);

    MERGED merged;
    std::string error;
    // Nothing has been written yet at this point, so parts that do not make one run leave existing
    // outputs as they were.
    if (!merge_parts(parts, merged, error)) {
        platform::report("%s", error.c_str());
        return 2;
    }
    // Comes before the first output, as in a whole run.
    check_page(html_dir);
    // The argument for further method results is left out, since a shard run does not take the
    // method options.
    int status = show_results(files, merged.run.source, merged.takes, merged.info, merged.results,
                              merged.run.whole);
    if (!html_dir.empty()) {
        // The board is wired only for the page, because templates_of may have to hear the training
        // takes again.
        platform::wire_board();
        TEMPLATE_SET set;
        // false does not stop the page: show_page then gets a null set in place of templates that
        // differ from the run's.
        const bool decided = templates_of(merged, set);
        const PAGE_RUN page{merged.run.source,
                            &merged.takes,
                            merged.info,
                            merged.run.whole,
                            {{voicelib::method_name(voicelib::Method::seed), &merged.results}}};
        // max keeps a failure that show_results has already returned.
        if (!show_page(html_dir, page, decided ? &set : nullptr)) status = std::max(status, 1);
    }
    return status;
}

}  // namespace tameval
