// The binding behind the SDL trampolines (see plat_sdl_lazy.h): the slots the assembly defines,
// filled all at once from the library through plat_dynlib.
#include "platform/sdl/plat_sdl_lazy.h"

#if defined(PLAT_SDL_LAZY)

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/plat_dynlib.h"
#include "platform/sdl/plat_sdl_lazy_list.h"

extern "C" void* plat_sdl_lazy_slots[];

namespace {

#define PLAT_SDL_NAME(name) #name,
const char* const k_names[] = {PLAT_SDL_LAZY_FUNCTIONS(PLAT_SDL_NAME)};
#undef PLAT_SDL_NAME
constexpr int k_count = int(sizeof k_names / sizeof k_names[0]);

} // namespace

bool plat_sdl_lazy_load(const char* library, std::string* error)
{
    std::string reason;
    void* lib = plat_dynlib_open(library, &reason);
    void* found[k_count];
    for (int i = 0; lib && i < k_count; i++) {
        found[i] = plat_dynlib_symbol(lib, k_names[i]);
        if (!found[i]) {
            reason = std::string("no ") + k_names[i] + " in it";
            plat_dynlib_close(lib);
            lib = nullptr;
        }
    }
    if (!lib) {
        if (error)
            *error = std::string(library) + ": " + reason;
        return false;
    }
    // Another thread may be jumping through a slot meanwhile: each is one aligned store, so it
    // sees the stub (and waits in the resolver) or the function.
    for (int i = 0; i < k_count; i++)
        std::atomic_ref<void*>(plat_sdl_lazy_slots[i]).store(found[i], std::memory_order_release);
    return true;
}

void plat_sdl_lazy_bind(const char* library)
{
    std::string error;
    if (plat_sdl_lazy_load(library, &error))
        return;
    std::fprintf(stderr, "SDL cannot be loaded (%s): no window, sound or controllers\n", error.c_str());
    std::fflush(stderr);
    // Not exit: handlers run at exit may call SDL, which would come back here.
    std::_Exit(1);
}

// The trampolines' resolver: once for the process, whichever thread calls SDL first.
extern "C" __attribute__((visibility("hidden"))) void plat_sdl_lazy_resolve()
{
    static const bool bound = (plat_sdl_lazy_bind(k_plat_sdl_library), true);
    (void)bound;
}

int plat_sdl_lazy_count() { return k_count; }

const char* plat_sdl_lazy_name(int i) { return i >= 0 && i < k_count ? k_names[i] : nullptr; }

const void* plat_sdl_lazy_target(int i)
{
    return i >= 0 && i < k_count ? std::atomic_ref<void*>(plat_sdl_lazy_slots[i]).load(std::memory_order_acquire)
                                 : nullptr;
}

#endif
