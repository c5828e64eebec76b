#include "platform/host/spectrogram.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

namespace platform {

std::vector<std::vector<double>> spectrogram(const std::vector<std::int8_t>& samples, int columns,
                                             int fft_size) {
    std::vector<std::vector<double>> out(static_cast<std::size_t>(std::max(columns, 0)));
    if (samples.empty() || columns <= 0) return out;
    float* in = fftwf_alloc_real(fft_size);
    fftwf_complex* spectrum = fftwf_alloc_complex(fft_size / 2 + 1);
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(fft_size, in, spectrum, FFTW_ESTIMATE);
    const double pi = std::acos(-1.0);
    // The Hann window, the same for every column.
    std::vector<double> window(static_cast<std::size_t>(fft_size));
    for (int i = 0; i < fft_size; ++i)
        window[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * pi * i / (fft_size - 1));
    for (int c = 0; c < columns; ++c) {
        const long centre =
            static_cast<long>((c + 0.5) * static_cast<double>(samples.size()) / columns);
        for (int i = 0; i < fft_size; ++i) {
            const long s = centre - fft_size / 2 + i;
            const double w = window[static_cast<std::size_t>(i)];
            in[i] = s >= 0 && s < static_cast<long>(samples.size())
                        ? static_cast<float>(w * samples[static_cast<std::size_t>(s)])
                        : 0.0f;
        }
        fftwf_execute(plan);
        auto& column = out[static_cast<std::size_t>(c)];
        column.resize(static_cast<std::size_t>(fft_size / 2 + 1));
        for (int b = 0; b <= fft_size / 2; ++b) {
            const double re = spectrum[b][0], im = spectrum[b][1];
            column[static_cast<std::size_t>(b)] = 10.0 * std::log10(re * re + im * im + 1e-9);
        }
    }
    fftwf_destroy_plan(plan);
    fftwf_free(spectrum);
    fftwf_free(in);
    return out;
}

}  // namespace platform
