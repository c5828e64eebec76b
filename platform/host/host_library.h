// The host's shared libraries that only some runs need (SDL2, libpulse, libsndfile, libsoxr,
// chafa, cairo, FFTW), opened at the first call of one of their functions rather than by the
// loader at start-up: a program that shows no window and touches no sound device starts without
// them, in a few milliseconds instead of twenty.
//
// Each library has a file of forwarders here, one C function per function we call, under the
// library's own name and with its own header's prototype (so the compiler checks each one), that
// calls the library's function through dlsym. Code calls the libraries as usual. An entry point
// that can do without a library (a window, a sound device, a terminal picture, a sound file)
// calls load() first and says why it cannot go on; a forwarder whose library cannot be had ends
// the program with one line, as the loader would have at start-up.
#pragma once

#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace platform {

class HostLibrary {
  public:
    explicit HostLibrary(const char* soname) : soname_(soname) {}
    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;

    const char* soname() const { return soname_; }
    // Opens the library once; false, with the loader's reason, when it cannot be opened.
    bool load(std::string& reason);
    // The address of one of its functions, or nullptr (reason says why).
    void* find(const char* name, std::string& reason);
    // As find, but a library or function that cannot be had ends the program.
    void* function(const char* name);

  private:
    const char* soname_;
    std::once_flag opened_;
    void* handle_ = nullptr;
    std::string failure_;
};

HostLibrary& sdl2_library();
HostLibrary& pulse_library();
HostLibrary& sndfile_library();
HostLibrary& soxr_library();
HostLibrary& chafa_library();
HostLibrary& glib_library();
HostLibrary& cairo_library();
HostLibrary& fftw_library();

// A library and the functions forwarded to it, for the test that every one of them is found.
struct FORWARDED {
    HostLibrary& library;
    std::span<const char* const> names;
};
std::vector<FORWARDED> sdl2_forwarded();
std::vector<FORWARDED> pulse_forwarded();
std::vector<FORWARDED> sndfile_forwarded();
std::vector<FORWARDED> soxr_forwarded();
std::vector<FORWARDED> chafa_forwarded();
std::vector<FORWARDED> cairo_forwarded();
std::vector<FORWARDED> fftw_forwarded();

}  // namespace platform

// One forwarder, from a line of a library's list: F(result, name, (parameters), (arguments)).
// The name in parentheses is never taken for a macro of the library's header that stands in
// for the function.
#define VOICE_FORWARD(library, result, name, parameters, arguments)                          \
    extern "C" auto(name) parameters->result {                                               \
        static const auto real = reinterpret_cast<decltype(&name)>(library.function(#name)); \
        return real arguments;                                                               \
    }
#define VOICE_FORWARD_NAME(result, name, parameters, arguments) #name,
