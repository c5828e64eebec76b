// libFuzzer target of tameval merge's part-file reader: any bytes as one part file. A part that
// merges is then scored and shown as the merge shows it (the report, the table of takes, the
// JSON report), so that a row the reader lets through but the report cannot hold is caught
// there: the sanitizers see any index out of bounds, read or write.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tameval/json_report.h"
#include "tameval/report.h"
#include "tameval/shards.h"

namespace {

std::string input_path;
std::FILE* sink = nullptr;

void remove_input() {
    std::remove(input_path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    input_path = std::string(tmp != nullptr ? tmp : "/tmp") + "/fuzz_merge_part-" +
                 std::to_string(::getpid()) + ".tsv";
    std::atexit(remove_input);
    sink = std::fopen("/dev/null", "w");
    if (sink == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(input_path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    tameval::MERGED merged;
    std::string error;
    if (!tameval::merge_parts({input_path}, merged, error)) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    if (merged.results.size() != merged.takes.takes.size()) __builtin_trap();
    const tameval::SCORES scores = tameval::score(merged.takes, merged.results);
    tameval::print_report(sink, merged.run.source, merged.takes, merged.info, merged.results,
                          scores, merged.run.whole);
    tameval::write_tsv(sink, merged.takes, merged.info, merged.results);
    tameval::write_json(sink, merged.run.source, merged.takes, merged.info, merged.results, scores,
                        merged.run.whole);
    tameval::picture_of(merged.takes, scores);
    return 0;
}
