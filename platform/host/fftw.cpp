// FFTW's functions that take the explained decision's spectrogram.

#include <fftw3.h>

#include "platform/host/host_library.h"

// The forwarders and the list of names both come from these lines, so another FFTW function needs
// just one more line here. In const fftwf_plan the const applies to the plan pointer itself, not
// to what it points at.
#define VOICE_FFTW_FUNCTIONS(F)                                                               \
    F(fftwf_complex*, fftwf_alloc_complex, (size_t a0), (a0))                                 \
    F(float*, fftwf_alloc_real, (size_t a0), (a0))                                            \
    F(void, fftwf_destroy_plan, (fftwf_plan a0), (a0))                                        \
    F(void, fftwf_execute, (const fftwf_plan a0), (a0))                                       \
    F(void, fftwf_execute_dft_r2c, (const fftwf_plan a0, float* a1, fftwf_complex* a2),       \
      (a0, a1, a2))                                                                           \
    F(void, fftwf_free, (void* a0), (a0))                                                     \
    F(fftwf_plan, fftwf_plan_dft_r2c_1d, (int a0, float* a1, fftwf_complex* a2, unsigned a3), \
      (a0, a1, a2, a3))

#define VOICE_FORWARD_FFTW(...) VOICE_FORWARD(platform::fftw_library(), __VA_ARGS__)
// The allocators and fftwf_free are forwarded to the same library, so memory is released by the
// one that gave it.
VOICE_FFTW_FUNCTIONS(VOICE_FORWARD_FFTW)

namespace platform {

std::vector<FORWARDED> fftw_forwarded() {
    // Static, so the returned span stays valid.
    static const char* const names[] = {VOICE_FFTW_FUNCTIONS(VOICE_FORWARD_NAME)};
    return {{fftw_library(), names}};
}

}  // namespace platform
