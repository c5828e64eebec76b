// The least work a take needs: what tameval does to hear and decide one take, without the
// emulated card. The file is read with libsndfile and mixed to mono, resampled to the card's
// 8000 Hz with libsoxr as the file microphone resamples it, quantised to the card's sample byte
// and stored as the recording loop stores it, cut by the end-point rule on 80-sample blocks as
// that loop applies it (into a 40000-sample buffer, the file followed by the silence the file
// microphone gives before the keys pass), analysed and matched against a templates file.
//
//   take_limit DIR|LIST --templates FILE [--expect TSV] [--passes N]
//
// With --expect, each take's decision must be the one in the decision column of TSV, the table
// of `tameval --templates FILE --tsv TSV DIR|LIST`, and its distances to the templates those of
// the table, digit for digit; the first take that differs is named and the status is 1. Then prints
// the processor time per take of the best of N passes (default 1) over all the takes. A bad option
// or source is one line and status 2.
#include <sndfile.h>
#include <soxr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/card_rates.h"
#include "platform/files/open_regular.h"
#include "tameval/report.h"
#include "tameval/takes.h"
#include "voicelib/endpoint.h"
#include "voicelib/features.h"
#include "voicelib/templates_file.h"
#include "voicelib/voice_state.h"

namespace {

constexpr double card_rate = 8000.0;  // tamrin's recording rate (time constant 131)
// What the file microphone accepts and gives (platform/audio/mic_file.cpp).
constexpr int lowest_rate = 1000;
constexpr int highest_rate = 384000;
constexpr std::size_t trailing_silence_samples = 2400;  // heard after the file, before the keys
// The most a take is heard: tameval's default longest take, a minute of the card's time.
constexpr std::size_t longest_samples = 60 * 8000;

[[noreturn]] void usage_error(const std::string& what) {
    std::fprintf(stderr, "take_limit: %s\n", what.c_str());
    std::fprintf(stderr,
                 "usage: take_limit DIR|LIST --templates FILE [--expect TSV] [--passes N]\n");
    std::exit(2);
}

// Reusable space of one take's work.
struct WORK {
    std::vector<float> values, mono, converted;
    std::vector<std::int8_t> heard;
};

// The mono samples of the file's frames as the file microphone mixes them.
void mix(const std::vector<float>& values, std::size_t channels, std::vector<float>& mono) {
    const std::size_t frames = values.size() / channels;
    mono.resize(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += values[f * channels + c];
        mono[f] = static_cast<float>(sum / static_cast<double>(channels));
    }
}

// in at in_rate to out at the card's rate, with the file microphone's filter (audio::Resampler
// at best quality): libsoxr's high quality, its own precision, one thread.
bool resample(const std::vector<float>& in, double in_rate, std::vector<float>& out) {
    out.clear();
    if (in_rate == card_rate) {
        out = in;
        return true;
    }
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_t soxr = soxr_create(in_rate, card_rate, 1, &error, &io, &quality, &runtime);
    if (error != nullptr) return false;
    out.resize(
        static_cast<std::size_t>(std::ceil(static_cast<double>(in.size()) * card_rate / in_rate)) +
        64);
    std::size_t done = 0;
    if (!in.empty())
        soxr_process(soxr, in.data(), in.size(), nullptr, out.data(), out.size(), &done);
    out.resize(done);
    for (;;) {  // what the filter still holds
        const std::size_t before = out.size();
        out.resize(before + 1024);
        soxr_process(soxr, nullptr, 0, nullptr, out.data() + before, 1024, &done);
        out.resize(before + done);
        if (done == 0) break;
    }
    soxr_delete(soxr);
    return true;
}

// The distances of a decision to the trained templates, as tameval's table has them: a tab
// before each slot's, empty for a slot without a template.
std::string distances(const voicelib::Decision& d, const TEMPLATE_SET& set) {
    std::string text;
    for (int k = 0; k < template_slots; ++k) {
        text += '\t';
        if (set.in_use[k] == 0) continue;
        char digits[32];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, d.distance[k]);
        text += ec == std::errc() ? std::string(digits, end) : std::string("nan");
    }
    return text;
}

// One take's row after its label as tameval's table gives it: the decision (the slot's name,
// none, too-short or skipped), then the distances of an analysed take.
std::string decide(const tameval::TAKES& takes, const TEMPLATE_SET& set, const std::string& path,
                   WORK& w) {
    const std::string no_distances(template_slots, '\t');
    std::string error;
    const int fd = platform::open_regular(path, error);
    if (fd < 0) return "skipped" + no_distances;
    ::close(fd);
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return "skipped" + no_distances;
    if (info.channels < 1 || info.samplerate < lowest_rate || info.samplerate > highest_rate) {
        sf_close(file);
        return "skipped" + no_distances;
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    w.values.resize(static_cast<std::size_t>(info.frames) * channels);
    const sf_count_t got = sf_readf_float(file, w.values.data(), info.frames);
    sf_close(file);
    w.values.resize(static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * channels);
    mix(w.values, channels, w.mono);
    if (!resample(w.mono, info.samplerate, w.converted)) return "skipped" + no_distances;

    // As the recording buffer holds them: the card's byte, less 128; then silence.
    const std::size_t count =
        std::min(w.converted.size() + trailing_silence_samples, longest_samples);
    w.heard.assign(count, 0);
    for (std::size_t i = 0; i < std::min(count, w.converted.size()); ++i)
        w.heard[i] = static_cast<std::int8_t>(
            static_cast<std::uint8_t>(pc::card::card_byte(w.converted[i]) + 128));

    const endpoint::Cut cut = endpoint::cut(w.heard.data(), count, sample_buffer_bytes);
    const auto length = static_cast<std::uint16_t>(cut.length);
    if (length < shortest_utterance) return "too-short" + no_distances;
    const voicelib::Decision d =
        voicelib::decide(voicelib::features({w.heard.data() + cut.start, length}), set);
    return (d.slot == no_template ? "none" : takes.slot_name(d.slot)) + distances(d, set);
}

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The rows of tameval's table after their labels, in the order of takes; false with a reason
// when it is not the table of those takes.
bool read_expected(const std::string& path, const tameval::TAKES& takes,
                   std::vector<std::string>& rows, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read '" + path + "'";
        return false;
    }
    std::string line;
    std::size_t row = 0;
    while (std::getline(in, line)) {
        if (line.rfind("path\t", 0) == 0 || line.rfind("#", 0) == 0) continue;
        const std::size_t a = line.find('\t');
        const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) {
            error = "'" + path + "': a row without a decision";
            return false;
        }
        if (row >= takes.takes.size() ||
            line.compare(0, a, tameval::tsv_field(takes.takes[row].path)) != 0) {
            error = "'" + path + "': row " + std::to_string(row + 1) + " is not the take '" +
                    (row < takes.takes.size() ? takes.takes[row].path : "") +
                    "'; is it the table of this folder?";
            return false;
        }
        rows.push_back(line.substr(b + 1));
        ++row;
    }
    if (row != takes.takes.size()) {
        error = "'" + path + "' has " + std::to_string(row) + " takes, the folder " +
                std::to_string(takes.takes.size());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string source, templates_path, expect_path;
    int passes = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--templates" && has_value) {
            templates_path = argv[++i];
        } else if (arg == "--expect" && has_value) {
            expect_path = argv[++i];
        } else if (arg == "--passes" && has_value) {
            passes = std::atoi(argv[++i]);
            if (passes < 1) usage_error("--passes needs a count of at least 1");
        } else if (!arg.empty() && arg[0] != '-' && source.empty()) {
            source = arg;
        } else {
            usage_error("unexpected '" + arg + "'");
        }
    }
    if (source.empty() || templates_path.empty()) usage_error("a source and --templates FILE");

    tameval::TAKES takes;
    std::string error;
    if (!tameval::find_takes(source, takes, error)) usage_error(error);
    TEMPLATE_SET set;
    if (!load_templates(templates_path, set, error)) usage_error("cannot use " + error);
    std::vector<std::string> expected;
    if (!expect_path.empty() && !read_expected(expect_path, takes, expected, error))
        usage_error(error);

    WORK w;
    std::vector<std::string> rows(takes.takes.size());
    double best = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const double started = cpu_seconds();
        for (std::size_t i = 0; i < takes.takes.size(); ++i) {
            const tameval::TAKE& take = takes.takes[i];
            const int slot = takes.slot[static_cast<std::size_t>(take.label)];
            // tameval hears no take whose label has no template; its table has it as skipped.
            rows[i] = set.in_use[slot] != 0 ? decide(takes, set, take.path, w)
                                            : "skipped" + std::string(template_slots, '\t');
        }
        const double spent = cpu_seconds() - started;
        if (pass == 0 || spent < best) best = spent;
    }

    const std::size_t n = takes.takes.size();
    if (!expected.empty()) {
        for (std::size_t i = 0; i < n; ++i) {
            if (rows[i] == expected[i]) continue;
            const std::string theirs = expected[i].substr(0, expected[i].find('\t'));
            const std::string ours = rows[i].substr(0, rows[i].find('\t'));
            if (theirs != ours)
                std::printf("take_limit: '%s': tameval decides %s, take_limit %s\n",
                            takes.takes[i].path.c_str(), theirs.c_str(), ours.c_str());
            else
                std::printf("take_limit: '%s': tameval's distances are '%s', take_limit's '%s'\n",
                            takes.takes[i].path.c_str(), expected[i].c_str(), rows[i].c_str());
            return 1;
        }
    }
    std::printf(
        "take_limit: %zu takes%s; %.4f ms of processor time per take (best of %d "
        "pass%s)\n",
        n, expected.empty() ? "" : ", every decision and distance as tameval's",
        n > 0 ? 1000.0 * best / static_cast<double>(n) : 0.0, passes, passes == 1 ? "" : "es");
    return 0;
}
