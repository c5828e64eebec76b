/*
 * Scores the results once and hands the same scores to the text report, the confusion picture and
 * the JSON report, so that they agree. The text report goes first, and only when neither the table
 * nor the JSON report has taken standard output; the table, the picture and the JSON report
 * follow. A failure is reported and kept in the exit status, and the outputs after it are still
 * tried. show_results does not itself refuse two uses of standard output, so check_outputs has to
 * come before it.
 */
#include "tameval/outputs.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/files/replace_file.h"
#include "platform/report.h"
#include "tameval/confusion_png.h"
#include "tameval/json_report.h"

namespace tameval {
namespace {

// The two ways out tell their failure differently: a write to standard output leaves its cause in
// errno, while replace_file puts it in error.
bool write_file(const std::string& path, const char* what,
                const std::function<bool(std::FILE*)>& write) {
    std::string error;
    if (path == "-") {
        if (write(stdout)) return true;
        platform::report("cannot write the %s to standard output: %s", what, std::strerror(errno));
        return false;
    }
    if (platform::replace_file(path, write, error)) return true;
    platform::report("cannot write the %s '%s': %s", what, path.c_str(), error.c_str());
    return false;
}

}  // namespace

std::string check_outputs(const OUTPUT_FILES& files) {
    if (files.tsv == "-" && files.json == "-")
        return "--tsv - and --json - both ask for standard output; give a file for one";
    return {};
}

int show_results(const OUTPUT_FILES& files, const std::string& source, const TAKES& takes,
                 const TEMPLATE_INFO& info, const std::vector<RESULT>& results, bool whole,
                 const MORE_RESULTS* more) {
    const SCORES scores = score(takes, results);
    const bool report_out = files.tsv != "-" && files.json != "-";
    if (report_out) print_report(stdout, source, takes, info, results, scores, whole);
    if (report_out && more != nullptr) more->report(stdout);
    int status = 0;
    if (report_out && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        platform::report("cannot write standard output: %s", std::strerror(errno));
        status = 1;
    }
    if (!files.tsv.empty() && !write_file(files.tsv, "table of takes", [&](std::FILE* f) {
            // On a terminal the names are shown as the report shows them: escaped.
            return write_tsv(f, takes, info, results, f == stdout && ::isatty(STDOUT_FILENO) == 1);
        }))
        status = 1;
    if (!files.png.empty()) {
        std::string error;
        const CONFUSION_PICTURE picture = picture_of(takes, scores);
        if (!save_confusion_png(picture, files.png, error)) {
            platform::report("cannot write the picture '%s': %s", files.png.c_str(), error.c_str());
            status = 1;
        }
    }
    if (!files.json.empty() && !write_file(files.json, "JSON report", [&](std::FILE* f) {
            return write_json(f, source, takes, info, results, scores, whole,
                              more != nullptr ? more->json() : std::string());
        }))
        status = 1;
    // When the table or the JSON report went to standard output, its last bytes may still sit in
    // the stdio buffer, so a full disk or closed pipe may show only at this flush.
    if (!report_out && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        platform::report("cannot write standard output: %s", std::strerror(errno));
        status = 1;
    }
    return status;
}

}  // namespace tameval
