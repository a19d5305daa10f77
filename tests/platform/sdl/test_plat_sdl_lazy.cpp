// SDL bound at the first call: the first call goes through the resolver with its arguments
// whole (every integer register, two doubles, one argument on the stack, a variadic call's
// vector count) and leaves every slot at the library's own function; a library that cannot
// serve is refused with the slots untouched, and at a call it ends the run with one line.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_dynlib.h"
#include "platform/sdl/plat_sdl_lazy.h"

namespace {

#if defined(PLAT_SDL_LAZY)

std::vector<const void*> targets()
{
    std::vector<const void*> t;
    for (int i = 0; i < plat_sdl_lazy_count(); i++)
        t.push_back(plat_sdl_lazy_target(i));
    return t;
}

// The slots that do not lead to the library's function of their name.
int slots_not_at_the_library()
{
    void* lib = plat_dynlib_open(k_plat_sdl_library, nullptr);
    int wrong = 0;
    for (int i = 0; i < plat_sdl_lazy_count(); i++)
        wrong += !lib || plat_sdl_lazy_target(i) != plat_dynlib_symbol(lib, plat_sdl_lazy_name(i));
    plat_dynlib_close(lib);
    return wrong;
}

TEST(PlatSdlLazy, TheFirstCallBindsEverySlot)
{
    // In a fresh run of this binary, so that the call is the process's first SDL call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const int before = slots_not_at_the_library();
            // Every integer argument register, two vector ones and one argument on the stack.
            SDL_SetError("%d %d %d %d %d %.2f %.3f %s", 1, 2, 3, 4, 5, 2.5, 0.125, "x");
            const bool passed = std::strcmp(SDL_GetError(), "1 2 3 4 5 2.50 0.125 x") == 0;
            std::exit(before != plat_sdl_lazy_count() ? 3 : !passed ? 4 : slots_not_at_the_library() != 0 ? 5 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(PlatSdlLazy, RefusesALibraryItCannotUseWithTheReason)
{
    struct Case {
        const char* library;
        const char* reason;
    };
    const Case cases[] = {
        {"libSDL2-absent.so.0", "libSDL2-absent.so.0: "},
        {"libc.so.6", "libc.so.6: no SDL_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        const std::vector<const void*> before = targets();
        std::string error;
        EXPECT_FALSE(plat_sdl_lazy_load(c.library, &error));
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        EXPECT_EQ(targets(), before);
        EXPECT_FALSE(plat_sdl_lazy_load(c.library, nullptr));
    }
    // Past either end there is no function and no slot.
    EXPECT_EQ(plat_sdl_lazy_name(plat_sdl_lazy_count()), nullptr);
    EXPECT_EQ(plat_sdl_lazy_target(plat_sdl_lazy_count()), nullptr);
    EXPECT_EQ(plat_sdl_lazy_target(-1), nullptr);
}

TEST(PlatSdlLazy, ALibraryThatCannotBeLoadedEndsTheRunWithOneLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(plat_sdl_lazy_bind("libSDL2-absent.so.0"), testing::ExitedWithCode(1),
                "^SDL cannot be loaded \\(libSDL2-absent\\.so\\.0: [^\n]*\\): no window, sound or controllers\n$");
}

#endif

} // namespace
