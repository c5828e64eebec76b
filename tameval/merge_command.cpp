// tameval merge: the part files of the shards of one run, shown as that run shows its results.

#include <string>
#include <vector>

#include "platform/arguments.h"
#include "platform/report.h"
#include "tameval/outputs.h"
#include "tameval/shards.h"

namespace tameval {

// Works on results that the shards have already found: no take is heard and no board is wired.
// merge_parts rebuilds the take list, template info and results that main has in memory after a
// whole run, and show_results, which main calls too, presents them.
int merge_command(int argc, char** argv) {
    std::vector<std::string> parts;
    OUTPUT_FILES files;
    platform::OPTION_TABLE table;
    table.head =
        "usage: tameval merge PART... [--tsv FILE] [--png FILE] [--json FILE]\n"
        "Merges the part files that tameval --shard K/N --tsv PART wrote for each shard of one\n"
        "run, and shows the results as that run on one machine shows them: the same report,\n"
        "table of takes, picture and JSON report. Every shard must be given once, all from the\n"
        "same takes and templates.\n";
    table.rows = {
        {.name = "PART",
         .help = "a part file",
         .set =
             [&parts](const std::string& part) {
                 // The operand may be repeated, so unlike the DIR of tameval this setter collects
                 // each value and refuses none; whether the parts fit together is for merge_parts
                 // to find.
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
    // Nothing is shown or written until all parts have been merged, so a missing or doubled shard
    // leaves no half result behind. Status 2 marks parts that do not make one run.
    if (!merge_parts(parts, merged, error)) {
        platform::report("%s", error.c_str());
        return 2;
    }
    // Source and whole come from the parts, as this command line does not carry them.
    return show_results(files, merged.run.source, merged.takes, merged.info, merged.results,
                        merged.run.whole);
}

}  // namespace tameval
