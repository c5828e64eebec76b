// libsndfile's functions that the sound file readers and writers call.

#include <sndfile.h>

#include "platform/host/host_library.h"

// Sends opening, reading, seeking, raw writing and closing of sound files to libsndfile. The
// forwarders look at none of the values: the SF_INFO pointer, a null SNDFILE or a short count
// passes through as it is, and checking results is left to the caller.
#define VOICE_SNDFILE_FUNCTIONS(F)                                                        \
    F(int, sf_close, (SNDFILE * a0), (a0))                                                \
    F(SNDFILE*, sf_open, (const char* a0, int a1, SF_INFO* a2), (a0, a1, a2))             \
    F(SNDFILE*, sf_open_fd, (int a0, int a1, SF_INFO* a2, int a3), (a0, a1, a2, a3))      \
    F(sf_count_t, sf_readf_float, (SNDFILE * a0, float* a1, sf_count_t a2), (a0, a1, a2)) \
    F(sf_count_t, sf_seek, (SNDFILE * a0, sf_count_t a1, int a2), (a0, a1, a2))           \
    F(const char*, sf_strerror, (SNDFILE * a0), (a0))                                     \
    F(sf_count_t, sf_write_raw, (SNDFILE * a0, const void* a1, sf_count_t a2), (a0, a1, a2))

#define VOICE_FORWARD_SNDFILE(...) VOICE_FORWARD(platform::sndfile_library(), __VA_ARGS__)
VOICE_SNDFILE_FUNCTIONS(VOICE_FORWARD_SNDFILE)

namespace platform {

std::vector<FORWARDED> sndfile_forwarded() {
    // The names come from the entries themselves, and the array is static because the returned
    // span refers to it.
    static const char* const names[] = {VOICE_SNDFILE_FUNCTIONS(VOICE_FORWARD_NAME)};
    return {{sndfile_library(), names}};
}

}  // namespace platform
