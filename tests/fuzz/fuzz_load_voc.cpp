// libFuzzer target of the VOC reader: any bytes as a file. Besides what the sanitizers catch
// (reads or writes past the 40000-byte buffer, leaks, undefined behaviour), a load must either
// fail and change nothing, or return the count it stored and write nothing beyond it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/conio/conio.h"
#include "voicelib/program_sound.h"
#include "voicelib/sample_rate.h"
#include "voicelib/vocfile.h"

namespace {

constexpr std::size_t buffer_size = 40000;
constexpr std::int8_t sentinel = 0x33;
constexpr std::uint16_t sentinel_count = 4444;
constexpr std::uint16_t sentinel_rate = 1;  // no rate byte reads as 1 Hz

std::string input_path;

void remove_input() {
    std::remove(input_path.c_str());
}

// A block of sentinels to compare with: the library's memcmp is neither instrumented for
// coverage nor slow, unlike a loop of the harness's own.
const std::int8_t* sentinels() {
    static const std::unique_ptr<std::int8_t[]> block = [] {
        std::unique_ptr<std::int8_t[]> b(new std::int8_t[buffer_size]);
        std::memset(b.get(), sentinel, buffer_size);
        return b;
    }();
    return block.get();
}

bool unchanged_from(const std::int8_t* buffer, std::size_t start) {
    return std::memcmp(buffer + start, sentinels() + start, buffer_size - start) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    input_path = std::string(tmp != nullptr ? tmp : "/tmp") + "/fuzz_load_voc-" +
                 std::to_string(::getpid()) + ".voc";
    std::atexit(remove_input);
    conio::set_output_hook([](std::string_view, bool) { return false; });  // quiet messages
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(input_path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    // Exactly the buffer the programs own, so that the sanitizer sees any byte beyond it.
    const std::unique_ptr<std::int8_t[]> buffer(new std::int8_t[buffer_size]);
    std::memcpy(buffer.get(), sentinels(), buffer_size);
    std::uint16_t count = sentinel_count;
    sample_rate = sentinel_rate;

    const std::uint16_t result = load_voc(input_path.c_str(), buffer.get(), &count);
    if (result == 0) {
        if (count != sentinel_count || sample_rate != sentinel_rate ||
            !unchanged_from(buffer.get(), 0))
            __builtin_trap();  // a failed load changed the caller's sound
    } else if (result > buffer_size || count != result || !unchanged_from(buffer.get(), result)) {
        __builtin_trap();
    }
    return 0;
}
