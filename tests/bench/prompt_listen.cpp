// From a recording's prompt to the first sound the card hears, on the real microphone (the
// default capture device: run it on a private sound server). A program asks for a recording as
// tamrin does: the microphone listens (audio::listen), the prompt is written, the card starts
// recording; what the card has heard 400 ms later reaches back to the instant its first sample
// was heard at the microphone (now less what was heard, at 8000 Hz: later than the truth by
// the device's own latency). Printed: that instant less the prompt's, in ms (negative: the
// recording hears from before the prompt), with the microphone closed (after a long rest) and
// open (between recordings: paused on the native client, running on SDL2), idle and with 15
// busy processes; the median of the runs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/host_devices.h"
#include "platform/clock/clock.h"
#include "platform/clock/real_clock.h"

namespace {

using steady = std::chrono::steady_clock;
constexpr double card_rate = 8000;

double ms_since(steady::time_point from, steady::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// One recording's prompt-to-listening time, in ms.
double one_take(bool closed) {
    audio::rest();
    if (closed)
        audio::sleep();
    else
        delay(300);  // listening meanwhile
    audio::listen();
    const auto prompt = steady::now();
    audio::Microphone& mic = audio::microphone();
    mic.start(card_rate);
    std::vector<std::uint8_t> samples(4096);
    std::size_t heard = 0;
    const auto until = prompt + std::chrono::milliseconds(400);
    while (steady::now() < until) {
        const std::size_t n = std::min(mic.available(card_rate), samples.size());
        if (n == 0) {
            delay(1);  // the real clock's wait, where the devices' clients run
            continue;
        }
        mic.capture_block(card_rate, samples.data(), n);
        heard += n;
    }
    const auto end = steady::now();
    const auto first = end - std::chrono::duration_cast<steady::duration>(
                                 std::chrono::duration<double>(heard / card_rate));
    audio::recording_over();
    return ms_since(prompt, first);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

volatile unsigned long busy_sink = 0;

std::vector<pid_t> busy_processes(int count) {
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (;;) busy_sink = busy_sink + 1;
        }
        if (pid > 0) pids.push_back(pid);
    }
    return pids;
}

void end_processes(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) ::kill(pid, SIGKILL);
    for (pid_t pid : pids) ::waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    pc::set_time_source(pc::make_real_clock({}));
    std::string error;
    if (!audio::use_host_devices("", "", nullptr, error)) {
        std::fprintf(stderr, "prompt_listen: %s\n", error.c_str());
        return 1;
    }
    std::printf(
        "prompt to the first sound heard, real microphone (median of %d, ms; negative: "
        "heard from before the prompt)\n",
        runs);
    for (const int load : {0, 15}) {
        const std::vector<pid_t> pids = busy_processes(load);
        for (const bool closed : {true, false}) {
            std::vector<double> times;
            for (int i = 0; i < runs; ++i) times.push_back(one_take(closed));
            const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
            std::printf("  %-6s %-18s %7.1f   (%.1f to %.1f)\n", closed ? "closed" : "open",
                        load == 0 ? "idle" : "15 busy processes", median(times), *lo, *hi);
        }
        end_processes(pids);
    }
    return 0;
}
