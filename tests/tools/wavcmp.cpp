// Compares a recording with the sound it should hold, for the tests of the real sound devices.
//
//   wavcmp [--threshold F] [--max-lag-ms MS] RECORDING REFERENCE
//
// Both files are read with libsndfile (WAV, VOC, any rate, any channels), mixed to mono and
// freed of their mean; the reference is resampled to the recording's rate (libsoxr, high
// quality, linear phase, delay compensated). Each is trimmed to the span from its first to its
// last sample whose magnitude exceeds F times its own peak (default 0.05, 26 dB below the
// peak), and never less than 1/64 of full scale: a level the end of a word crosses once, well
// above an 8-bit card's quantisation (1/128 of full scale against a peak near full scale),
// independent of the two files' gains, while a sound of nothing but noise or dither is empty.
// The trimmed spans are then aligned: the lag L (at most MS milliseconds either way,
// default 250) that maximises
//
//   ncc(L) = sum_i ref[i] * rec[i + L] / sqrt(sum_i ref[i]^2 * sum_j rec[j]^2)
//
// over the trimmed spans, first in whole samples, then in quarter samples on both sounds
// upsampled four times, so that a fractional delay of the devices' converters costs nothing.
// The energies are those of the whole spans, so sound that either one has and the other lacks
// (a cut word, a longer tail) lowers ncc; 1 is a perfect match. One line on standard output:
//
//   ncc=0.973 lag_ms=12.5 reference_ms=512.0 recording_ms=520.1 rate=8000
//
// lag_ms > 0: the reference's start lies that much after the recording's trimmed start;
// reference_ms and recording_ms are the trimmed lengths; rate is the recording's. A sound with
// nothing above the threshold has length 0 and gives ncc=0. Exit status 0, or 2 when a file
// cannot be read (or the arguments are wrong), with one line on standard error.
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int oversampling = 4;
constexpr double default_threshold = 0.05;
constexpr double default_max_lag_ms = 250.0;
constexpr double lowest_trim_level = 1.0 / 64;  // two steps of an 8-bit sample

struct Sound {
    std::vector<float> samples;
    int rate_hz = 0;
};

// The file as mono samples of -1 to 1 (the mean of its channels); false with the reason.
bool read_mono(const char* path, Sound& sound, std::string& error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        error = sf_strerror(nullptr);
        return false;
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * channels);
    const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    if (got < 0 || channels == 0) {
        error = "cannot read its samples";
        return false;
    }
    sound.rate_hz = info.samplerate;
    sound.samples.assign(static_cast<std::size_t>(got), 0.0f);
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        double sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += frames[i * channels + c];
        sound.samples[i] = static_cast<float>(sum / static_cast<double>(channels));
    }
    return true;
}

// x from in_rate to out_rate; equal rates give x itself.
std::vector<float> resample(const std::vector<float>& x, double in_rate, double out_rate) {
    if (in_rate == out_rate || x.empty()) return x;
    std::vector<float> out(static_cast<std::size_t>(
        std::ceil(static_cast<double>(x.size()) * out_rate / in_rate) + 16));
    std::size_t done = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t e = soxr_oneshot(in_rate, out_rate, 1, x.data(), x.size(), nullptr,
                                        out.data(), out.size(), &done, &io, &quality, nullptr);
    if (e != nullptr) {
        std::fprintf(stderr, "wavcmp: resampling failed: %s\n", e);
        std::exit(2);
    }
    out.resize(done);
    return out;
}

void remove_mean(std::vector<float>& x) {
    if (x.empty()) return;
    double sum = 0;
    for (float v : x) sum += v;
    const auto mean = static_cast<float>(sum / static_cast<double>(x.size()));
    for (float& v : x) v -= mean;
}

// The samples begin to end - 1: from the first to the last one above fraction of the peak.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - begin; }
};

Span trim(const std::vector<float>& x, double fraction) {
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    Span s;
    const double level = std::max(fraction * peak, lowest_trim_level);
    std::size_t first = 0;
    while (first < x.size() && std::fabs(x[first]) <= level) ++first;
    std::size_t last = x.size();
    while (last > first && std::fabs(x[last - 1]) <= level) --last;
    s.begin = first;
    s.end = last;
    return s;
}

double energy(const float* x, std::size_t n) {
    double e = 0;
    for (std::size_t i = 0; i < n; ++i) e += static_cast<double>(x[i]) * x[i];
    return e;
}

// sum_i r[i] * x[i + lag] over the samples both have.
double cross(const float* r, std::size_t nr, const float* x, std::size_t nx, long lag) {
    const long from = std::max(0L, -lag);
    const long to = std::min(static_cast<long>(nr), static_cast<long>(nx) - lag);
    double c = 0;
    for (long i = from; i < to; ++i) c += static_cast<double>(r[i]) * x[i + lag];
    return c;
}

// The lag in [low, high] of the largest cross product.
long best_lag(const float* r, std::size_t nr, const float* x, std::size_t nx, long low, long high,
              double& best) {
    long at = low;
    best = -HUGE_VAL;
    for (long lag = low; lag <= high; ++lag) {
        const double c = cross(r, nr, x, nx, lag);
        if (c > best) {
            best = c;
            at = lag;
        }
    }
    return at;
}

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: wavcmp [--threshold F] [--max-lag-ms MS] RECORDING REFERENCE\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    double threshold = default_threshold;
    double max_lag_ms = default_max_lag_ms;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threshold") == 0 && i + 1 < argc)
            threshold = std::strtod(argv[++i], nullptr);
        else if (std::strcmp(argv[i], "--max-lag-ms") == 0 && i + 1 < argc)
            max_lag_ms = std::strtod(argv[++i], nullptr);
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            usage();
        else
            paths.push_back(argv[i]);
    }
    if (paths.size() != 2 || !(threshold > 0 && threshold < 1) || !(max_lag_ms >= 0)) usage();

    Sound recording;
    Sound reference;
    std::string error;
    for (const auto& [path, sound] : {std::pair{paths[0], &recording}, {paths[1], &reference}}) {
        if (!read_mono(path, *sound, error)) {
            std::fprintf(stderr, "wavcmp: cannot read '%s': %s\n", path, error.c_str());
            return 2;
        }
    }
    const int rate = recording.rate_hz;
    std::vector<float> rec = recording.samples;
    std::vector<float> ref = resample(reference.samples, reference.rate_hz, rate);
    remove_mean(rec);
    remove_mean(ref);
    const Span rs = trim(ref, threshold);
    const Span xs = trim(rec, threshold);
    const double ms_per_sample = 1000.0 / rate;

    double ncc = 0;
    double lag_ms = 0;
    if (rs.size() > 0 && xs.size() > 0) {
        // Whole samples first.
        const long max_lag = std::lround(max_lag_ms / ms_per_sample);
        double c = 0;
        const long coarse = best_lag(ref.data() + rs.begin, rs.size(), rec.data() + xs.begin,
                                     xs.size(), -max_lag, max_lag, c);
        // Then quarter samples around it, on both sounds upsampled.
        const double fine_rate = static_cast<double>(rate) * oversampling;
        const std::vector<float> ref_up = resample(ref, rate, fine_rate);
        const std::vector<float> rec_up = resample(rec, rate, fine_rate);
        const auto up_span = [](const Span& s, std::size_t size) {
            return Span{std::min(s.begin * oversampling, size),
                        std::min(s.end * oversampling, size)};
        };
        const Span ru = up_span(rs, ref_up.size());
        const Span xu = up_span(xs, rec_up.size());
        const float* r = ref_up.data() + ru.begin;
        const float* x = rec_up.data() + xu.begin;
        const long fine = best_lag(r, ru.size(), x, xu.size(), coarse * oversampling - oversampling,
                                   coarse * oversampling + oversampling, c);
        const double norm = std::sqrt(energy(r, ru.size()) * energy(x, xu.size()));
        ncc = norm > 0 ? c / norm : 0;
        lag_ms = static_cast<double>(fine) * ms_per_sample / oversampling;
    }
    std::printf("ncc=%.3f lag_ms=%.1f reference_ms=%.1f recording_ms=%.1f rate=%d\n", ncc, lag_ms,
                static_cast<double>(rs.size()) * ms_per_sample,
                static_cast<double>(xs.size()) * ms_per_sample, rate);
    return 0;
}
