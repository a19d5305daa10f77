// SDL bound at its first call instead of linked: libSDL2 and its ~45 libraries (sound servers,
// X11, Wayland, D-Bus...) cost every start ~4.5 ms of loading and binding, and headless runs
// never touch SDL. On x86-64 Linux the program links, in place of libSDL2, one trampoline per
// function of plat_sdl_lazy_list.h (plat_sdl_lazy_x64.S): each jumps through its slot, which
// first leads to a resolver that keeps the call's argument registers, loads the library once
// for the process, fills every slot and continues into the real function. Elsewhere (and in
// builds that define no PLAT_SDL_LAZY) SDL is linked as usual and nothing here is compiled in.
#pragma once

#include <string>

// The soname the trampolines load.
constexpr const char* k_plat_sdl_library = "libSDL2-2.0.so.0";

// Opens library and points every slot at its function: true, or false with the reason in
// *error (the library or the first missing function) and every slot untouched.
bool plat_sdl_lazy_load(const char* library, std::string* error);

// plat_sdl_lazy_load or, when it fails, one line on standard error and the process ends with
// status 1: a trampoline has no way to return an error for an arbitrary function.
void plat_sdl_lazy_bind(const char* library);

// The functions bound lazily, for the tests: their count, the i-th one's name and where its
// slot leads now (its resolver stub until the first call binds them).
int plat_sdl_lazy_count();
const char* plat_sdl_lazy_name(int i);
const void* plat_sdl_lazy_target(int i);
