// The spectrogram of a stretch of card samples, by FFTW.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// The magnitudes in dB of the spectrum of samples around each of columns points spread evenly
// over them: fft_size samples Hann-windowed (zero outside), [column][bin], bins 0 to
// fft_size / 2. Empty columns for no samples.
std::vector<std::vector<double>> spectrogram(const std::vector<std::int8_t>& samples, int columns,
                                             int fft_size);

}  // namespace platform
