// SDL2's functions that the window and the SDL2 sound devices call.

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/host/host_library.h"

// Sends window, surface, event and audio device calls to SDL2, which is opened at the first of
// them. Code that uses SDL_BlitSurface arrives at the SDL_UpperBlit entry, since the header
// defines the one as a macro for the other. SDL_GetWindowWMInfo is declared in SDL_syswm.h, so
// that header has to stay included for its entry to compile. Pointers go through unchanged and
// ownership stays as SDL2 has it: the device name from SDL_GetDefaultAudioInfo, for example, goes
// back through SDL_free. A function with variable arguments does not fit this list, because a
// forwarder passes on a fixed set.
#define VOICE_SDL2_FUNCTIONS(F)                                                                   \
    F(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID a0), (a0))                                   \
    F(SDL_Surface*, SDL_CreateRGBSurfaceWithFormat,                                               \
      (Uint32 a0, int a1, int a2, int a3, Uint32 a4), (a0, a1, a2, a3, a4))                       \
    F(SDL_Window*, SDL_CreateWindow, (const char* a0, int a1, int a2, int a3, int a4, Uint32 a5), \
      (a0, a1, a2, a3, a4, a5))                                                                   \
    F(void, SDL_Delay, (Uint32 a0), (a0))                                                         \
    F(void, SDL_DestroyWindow, (SDL_Window * a0), (a0))                                           \
    F(void, SDL_FlushEvents, (Uint32 a0, Uint32 a1), (a0, a1))                                    \
    F(void, SDL_FreeSurface, (SDL_Surface * a0), (a0))                                            \
    F(const char*, SDL_GetAudioDeviceName, (int a0, int a1), (a0, a1))                            \
    F(int, SDL_GetAudioDeviceSpec, (int a0, int a1, SDL_AudioSpec* a2), (a0, a1, a2))             \
    F(SDL_AudioStatus, SDL_GetAudioDeviceStatus, (SDL_AudioDeviceID a0), (a0))                    \
    F(const char*, SDL_GetCurrentVideoDriver, (), ())                                             \
    F(int, SDL_GetDefaultAudioInfo, (char** a0, SDL_AudioSpec* a1, int a2), (a0, a1, a2))         \
    F(const char*, SDL_GetError, (), ())                                                          \
    F(int, SDL_GetNumAudioDevices, (int a0), (a0))                                                \
    F(SDL_Surface*, SDL_GetWindowSurface, (SDL_Window * a0), (a0))                                \
    F(SDL_bool, SDL_GetWindowWMInfo, (SDL_Window * a0, SDL_SysWMinfo * a1), (a0, a1))             \
    F(void, SDL_HideWindow, (SDL_Window * a0), (a0))                                              \
    F(int, SDL_InitSubSystem, (Uint32 a0), (a0))                                                  \
    F(int, SDL_LockSurface, (SDL_Surface * a0), (a0))                                             \
    F(void, SDL_LogSetOutputFunction, (SDL_LogOutputFunction a0, void* a1), (a0, a1))             \
    F(SDL_AudioDeviceID, SDL_OpenAudioDevice,                                                     \
      (const char* a0, int a1, const SDL_AudioSpec* a2, SDL_AudioSpec* a3, int a4),               \
      (a0, a1, a2, a3, a4))                                                                       \
    F(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID a0, int a1), (a0, a1))                       \
    F(int, SDL_PollEvent, (SDL_Event * a0), (a0))                                                 \
    F(void, SDL_PumpEvents, (), ())                                                               \
    F(void, SDL_QuitSubSystem, (Uint32 a0), (a0))                                                 \
    F(void, SDL_RaiseWindow, (SDL_Window * a0), (a0))                                             \
    F(SDL_bool, SDL_SetHint, (const char* a0, const char* a1), (a0, a1))                          \
    F(int, SDL_SetPaletteColors, (SDL_Palette * a0, const SDL_Color* a1, int a2, int a3),         \
      (a0, a1, a2, a3))                                                                           \
    F(void, SDL_SetWindowTitle, (SDL_Window * a0, const char* a1), (a0, a1))                      \
    F(void, SDL_ShowWindow, (SDL_Window * a0), (a0))                                              \
    F(void, SDL_StartTextInput, (), ())                                                           \
    F(void, SDL_UnlockSurface, (SDL_Surface * a0), (a0))                                          \
    F(int, SDL_UpdateWindowSurface, (SDL_Window * a0), (a0))                                      \
    F(int, SDL_UpperBlit, (SDL_Surface * a0, const SDL_Rect* a1, SDL_Surface* a2, SDL_Rect* a3),  \
      (a0, a1, a2, a3))                                                                           \
    F(void, SDL_free, (void* a0), (a0))

// Four parts come in from an entry and five go out, with the library first. A new SDL2 function
// needs one entry in the list and no change here or in sdl2_forwarded().
#define VOICE_FORWARD_SDL2(...) VOICE_FORWARD(platform::sdl2_library(), __VA_ARGS__)
// Each forwarder keeps its own pointer: after a call of SDL_InitSubSystem, SDL_PollEvent still
// makes its own lookup at its first call, while the library stays open from the one dlopen.
VOICE_SDL2_FUNCTIONS(VOICE_FORWARD_SDL2)

namespace platform {

// Needs no display or sound device, as it neither opens SDL2 nor calls into it. The reference in
// the result is to the one static HostLibrary, so it does not dangle once the vector is handed
// over.
std::vector<FORWARDED> sdl2_forwarded() {
    // Static, so that the span stays valid after the return.
    static const char* const names[] = {VOICE_SDL2_FUNCTIONS(VOICE_FORWARD_NAME)};
    return {{sdl2_library(), names}};
}

}  // namespace platform
