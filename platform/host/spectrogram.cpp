/*
 * Splits the columns into contiguous bands, one for the calling thread and the rest for worker
 * threads, and turns each column's windowed stretch of samples into dB by a real FFT. The threads
 * share the samples, the window and one FFTW plan, and each writes only its own columns of a
 * result sized beforehand, so no lock is needed. The plan is made before the workers start and
 * destroyed after they are joined, since FFTW lets only execution run concurrently.
 */
#include "platform/host/spectrogram.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace platform {

std::vector<std::vector<double>> spectrogram(const std::vector<std::int8_t>& samples, int columns,
                                             int fft_size) {
    std::vector<std::vector<double>> out(static_cast<std::size_t>(std::max(columns, 0)));
    if (samples.empty() || columns <= 0) return out;
    const int bins = fft_size / 2 + 1;
    float* plan_in = fftwf_alloc_real(fft_size);
    fftwf_complex* plan_out = fftwf_alloc_complex(bins);
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(fft_size, plan_in, plan_out, FFTW_ESTIMATE);
    const double pi = std::acos(-1.0);
    // The Hann window, the same for every column.
    std::vector<double> window(static_cast<std::size_t>(fft_size));
    for (int i = 0; i < fft_size; ++i)
        window[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * pi * i / (fft_size - 1));
    // Columns first to end (not included), with arrays of their own: the plan runs on new arrays
    // in several threads at once.
    const auto columns_of = [&](int first, int end) {
        // A plan runs on other arrays only if they are aligned like those it was made with, which
        // FFTW's own allocator ensures.
        float* in = fftwf_alloc_real(fft_size);
        fftwf_complex* spectrum = fftwf_alloc_complex(bins);
        for (int c = first; c < end; ++c) {
            const long centre =
                static_cast<long>((c + 0.5) * static_cast<double>(samples.size()) / columns);
            for (int i = 0; i < fft_size; ++i) {
                // Signed, because an early column reaches back before sample 0: centre 50 with
                // fft_size 256 starts at -78.
                const long s = centre - fft_size / 2 + i;
                const double w = window[static_cast<std::size_t>(i)];
                in[i] = s >= 0 && s < static_cast<long>(samples.size())
                            ? static_cast<float>(w * samples[static_cast<std::size_t>(s)])
                            : 0.0f;
            }
            fftwf_execute_dft_r2c(plan, in, spectrum);
            auto& column = out[static_cast<std::size_t>(c)];
            column.resize(static_cast<std::size_t>(bins));
            for (int b = 0; b < bins; ++b) {
                const double re = spectrum[b][0], im = spectrum[b][1];
                // The small term keeps the logarithm finite: a zero bin gives -90 dB.
                column[static_cast<std::size_t>(b)] = 10.0 * std::log10(re * re + im * im + 1e-9);
            }
        }
        fftwf_free(spectrum);
        fftwf_free(in);
    };
    constexpr int least_band_columns = 64, most_bands = 8;
    // With 200 columns and at least 3 hardware threads this gives 3 bands: 0 to 66, 66 to 133 and
    // 133 to 200, ends not included.
    const int bands =
        std::clamp(std::min(columns / least_band_columns,
                            static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))),
                   1, most_bands);
    std::vector<std::thread> threads;
    for (int b = 1; b < bands; ++b)
        threads.emplace_back(columns_of, columns * b / bands, columns * (b + 1) / bands);
    columns_of(0, columns / bands);
    for (std::thread& t : threads) t.join();
    fftwf_destroy_plan(plan);
    fftwf_free(plan_out);
    fftwf_free(plan_in);
    return out;
}

}  // namespace platform
