// libpulse's functions that the native sound server client calls.

#include <pulse/pulseaudio.h>

#include "platform/host/host_library.h"

// Turns each libpulse function named here into a forwarder of the same name, and the same lines
// into the list of names that pulse_forwarded returns. A caller reaches the forwarder with an
// ordinary call, the forwarder finds the library's function the first time, and arguments and
// result then pass through unchanged. Nothing is checked on the way: a null pointer reaches
// libpulse as it is, and an error code comes back for the caller to handle. The order of the lines
// matters only for the order of the names.
#define VOICE_PULSE_FUNCTIONS(F)                                                                   \
    F(int, pa_context_connect,                                                                     \
      (pa_context * a0, const char* a1, pa_context_flags_t a2, const pa_spawn_api* a3),            \
      (a0, a1, a2, a3))                                                                            \
    F(void, pa_context_disconnect, (pa_context * a0), (a0))                                        \
    F(int, pa_context_errno, (const pa_context* a0), (a0))                                         \
    F(pa_operation*, pa_context_get_sink_info_list,                                                \
      (pa_context * a0, pa_sink_info_cb_t a1, void* a2), (a0, a1, a2))                             \
    F(pa_operation*, pa_context_get_source_info_list,                                              \
      (pa_context * a0, pa_source_info_cb_t a1, void* a2), (a0, a1, a2))                           \
    F(pa_operation*, pa_context_get_server_info,                                                   \
      (pa_context * a0, pa_server_info_cb_t a1, void* a2), (a0, a1, a2))                           \
    F(pa_context_state_t, pa_context_get_state, (const pa_context* a0), (a0))                      \
    F(int, pa_context_is_pending, (const pa_context* a0), (a0))                                    \
    F(pa_context*, pa_context_new, (pa_mainloop_api * a0, const char* a1), (a0, a1))               \
    F(void, pa_context_unref, (pa_context * a0), (a0))                                             \
    F(int, pa_mainloop_dispatch, (pa_mainloop * a0), (a0))                                         \
    F(pa_mainloop_api*, pa_mainloop_get_api, (pa_mainloop * a0), (a0))                             \
    F(pa_mainloop*, pa_mainloop_new, (), ())                                                       \
    F(int, pa_mainloop_poll, (pa_mainloop * a0), (a0))                                             \
    F(int, pa_mainloop_prepare, (pa_mainloop * a0, int a1), (a0, a1))                              \
    F(void, pa_mainloop_set_poll_func, (pa_mainloop * a0, pa_poll_func a1, void* a2),              \
      (a0, a1, a2))                                                                                \
    F(void, pa_operation_cancel, (pa_operation * a0), (a0))                                        \
    F(pa_operation_state_t, pa_operation_get_state, (const pa_operation* a0), (a0))                \
    F(void, pa_operation_unref, (pa_operation * a0), (a0))                                         \
    F(int, pa_stream_connect_playback,                                                             \
      (pa_stream * a0, const char* a1, const pa_buffer_attr* a2, pa_stream_flags_t a3,             \
       const pa_cvolume* a4, pa_stream* a5),                                                       \
      (a0, a1, a2, a3, a4, a5))                                                                    \
    F(int, pa_stream_connect_record,                                                               \
      (pa_stream * a0, const char* a1, const pa_buffer_attr* a2, pa_stream_flags_t a3),            \
      (a0, a1, a2, a3))                                                                            \
    F(pa_operation*, pa_stream_set_buffer_attr,                                                    \
      (pa_stream * a0, const pa_buffer_attr* a1, pa_stream_success_cb_t a2, void* a3),             \
      (a0, a1, a2, a3))                                                                            \
    F(pa_operation*, pa_stream_cork,                                                               \
      (pa_stream * a0, int a1, pa_stream_success_cb_t a2, void* a3), (a0, a1, a2, a3))             \
    F(int, pa_stream_disconnect, (pa_stream * a0), (a0))                                           \
    F(pa_operation*, pa_stream_drain, (pa_stream * a0, pa_stream_success_cb_t a1, void* a2),       \
      (a0, a1, a2))                                                                                \
    F(int, pa_stream_drop, (pa_stream * a0), (a0))                                                 \
    F(pa_operation*, pa_stream_flush, (pa_stream * a0, pa_stream_success_cb_t a1, void* a2),       \
      (a0, a1, a2))                                                                                \
    F(pa_stream_state_t, pa_stream_get_state, (const pa_stream* a0), (a0))                         \
    F(pa_stream*, pa_stream_new,                                                                   \
      (pa_context * a0, const char* a1, const pa_sample_spec* a2, const pa_channel_map* a3),       \
      (a0, a1, a2, a3))                                                                            \
    F(int, pa_stream_peek, (pa_stream * a0, const void** a1, size_t* a2), (a0, a1, a2))            \
    F(void, pa_stream_set_read_callback, (pa_stream * a0, pa_stream_request_cb_t a1, void* a2),    \
      (a0, a1, a2))                                                                                \
    F(void, pa_stream_set_write_callback, (pa_stream * a0, pa_stream_request_cb_t a1, void* a2),   \
      (a0, a1, a2))                                                                                \
    F(void, pa_stream_unref, (pa_stream * a0), (a0))                                               \
    F(size_t, pa_stream_writable_size, (const pa_stream* a0), (a0))                                \
    F(int, pa_stream_write,                                                                        \
      (pa_stream * a0, const void* a1, size_t a2, pa_free_cb_t a3, int64_t a4, pa_seek_mode_t a5), \
      (a0, a1, a2, a3, a4, a5))                                                                    \
    F(const char*, pa_strerror, (int a0), (a0))

// Binds the library, so that a list line needs to give only its own four parts. The call to
// pulse_library() ends up inside the initializer of the forwarder's static local, and so runs at
// the first call of that function, not when the program starts.
#define VOICE_FORWARD_PULSE(...) VOICE_FORWARD(platform::pulse_library(), __VA_ARGS__)
// Defines the forwarders at global scope, with C linkage, where the library's header declares the
// same functions. pa_mainloop_new shows why its line has two empty pairs of parentheses: the first
// becomes its empty parameter list, the second the empty call real(). A void function such as
// pa_context_unref needs no form of its own, since C++ lets a void function return the result of a
// void call. Callbacks are handed over as plain pointers, so libpulse calls them directly and not
// through a forwarder.
VOICE_PULSE_FUNCTIONS(VOICE_FORWARD_PULSE)

namespace platform {

// Gives one entry, as all the functions in this file belong to one library. The entry refers to
// the HostLibrary object and does not copy it, which that class forbids, so each name can be
// looked up in the same object that the forwarders use.
std::vector<FORWARDED> pulse_forwarded() {
    // The same list is expanded again, now keeping only the second part of each line as a string:
    // the line for pa_strerror gives "pa_strerror" and a comma. The array is static because the
    // span in the result does not own the names and would dangle if they went with this call.
    static const char* const names[] = {VOICE_PULSE_FUNCTIONS(VOICE_FORWARD_NAME)};
    // The outer braces make the vector and the inner ones its single FORWARDED; the array turns
    // into a span that takes its length from the array's type, so there is no count to keep in
    // step when a line is added to the list.
    return {{pulse_library(), names}};
}

}  // namespace platform
