/*
 * Opens a shared library when it is first needed and looks up functions in it. load() does the
 * opening, find() builds on load(), and function() builds on find() and ends the program on
 * failure. The accessors at the end give one HostLibrary per soname for the whole process.
 */
#include "platform/host/host_library.h"

#include <dlfcn.h>

#include <cstdlib>

#include "platform/report.h"

namespace platform {

bool HostLibrary::load(std::string& reason) {
    // Runs once even with several threads calling. A failure is kept, so later calls give the same
    // reason and do not try again.
    std::call_once(opened_, [this] {
        // RTLD_LOCAL: its names stay out of the global scope, where the forwarders are.
        handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* why = ::dlerror();
            failure_ = why != nullptr ? why : std::string("cannot open ") + soname_;
        }
    });
    reason = failure_;
    return handle_ != nullptr;
}

void* HostLibrary::find(const char* name, std::string& reason) {
    if (!load(reason)) return nullptr;
    // Searching this handle, not the global scope, keeps a forwarder from finding itself under the
    // same name.
    void* address = ::dlsym(handle_, name);
    if (address == nullptr) reason = std::string(soname_) + " has no function " + name;
    return address;
}

void* HostLibrary::function(const char* name) {
    std::string reason;
    void* address = find(name, reason);
    if (address == nullptr) {
        report("cannot go on without %s (%s)", soname_, reason.c_str());
        std::exit(1);
    }
    return address;
}

#define VOICE_LIBRARY(accessor, soname)     \
    HostLibrary& accessor() {               \
        static HostLibrary library(soname); \
        return library;                     \
    }
VOICE_LIBRARY(sdl2_library, "libSDL2-2.0.so.0")
VOICE_LIBRARY(pulse_library, "libpulse.so.0")
VOICE_LIBRARY(sndfile_library, "libsndfile.so.1")
VOICE_LIBRARY(soxr_library, "libsoxr.so.0")
VOICE_LIBRARY(chafa_library, "libchafa.so.0")
VOICE_LIBRARY(glib_library, "libglib-2.0.so.0")
VOICE_LIBRARY(cairo_library, "libcairo.so.2")
VOICE_LIBRARY(fftw_library, "libfftw3f.so.3")
#undef VOICE_LIBRARY

}  // namespace platform
