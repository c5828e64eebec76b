// libsoxr's functions that the resampler calls.

#include <soxr.h>

#include "platform/host/host_library.h"

// Sends the resampler's calls to libsoxr. The three spec functions return structs by value, which
// the forwarders hand back as they are; soxr_create takes such structs by pointer, so they have to
// exist for the length of that call. In soxr_process the two size_t pointers are outputs that
// libsoxr fills in directly.
#define VOICE_SOXR_FUNCTIONS(F)                                                                 \
    F(soxr_t, soxr_create,                                                                      \
      (double a0, double a1, unsigned a2, soxr_error_t* a3, soxr_io_spec_t const* a4,           \
       soxr_quality_spec_t const* a5, soxr_runtime_spec_t const* a6),                           \
      (a0, a1, a2, a3, a4, a5, a6))                                                             \
    F(void, soxr_delete, (soxr_t a0), (a0))                                                     \
    F(soxr_io_spec_t, soxr_io_spec, (soxr_datatype_t a0, soxr_datatype_t a1), (a0, a1))         \
    F(soxr_error_t, soxr_process,                                                               \
      (soxr_t a0, soxr_in_t a1, size_t a2, size_t * a3, soxr_out_t a4, size_t a5, size_t * a6), \
      (a0, a1, a2, a3, a4, a5, a6))                                                             \
    F(soxr_quality_spec_t, soxr_quality_spec, (unsigned long a0, unsigned long a1), (a0, a1))   \
    F(soxr_runtime_spec_t, soxr_runtime_spec, (unsigned a0), (a0))

#define VOICE_FORWARD_SOXR(...) VOICE_FORWARD(platform::soxr_library(), __VA_ARGS__)
// Expands to whole function definitions, so no semicolon follows.
VOICE_SOXR_FUNCTIONS(VOICE_FORWARD_SOXR)

namespace platform {

std::vector<FORWARDED> soxr_forwarded() {
    // Static, because FORWARDED keeps a view of the names and not a copy.
    static const char* const names[] = {VOICE_SOXR_FUNCTIONS(VOICE_FORWARD_NAME)};
    return {{soxr_library(), names}};
}

}  // namespace platform
