// The libraries loaded at their first use instead of linked: a program that never uses them
// never maps them, and the first use maps them and works.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/plat_memmap.h"
#include "platform/plat_nice.h"
#include "platform/plat_sha256_file.h"

namespace {

bool mapped(const char* name)
{
    PlatMemMap map{};
    if (plat_memmap_snapshot(&map) != 1)
        std::exit(2);
    for (int i = 0; i < map.count; i++)
        if (std::strstr(map.regions[i].path, name))
            return true;
    return false;
}

bool first_agent() { return plat_nice(nullptr) != nullptr; }

bool first_sdl_call()
{
    SDL_version version{};
    SDL_GetVersion(&version);
    return version.major == 2;
}

bool first_hash()
{
    uint8_t digest[32];
    return plat_sha256_bytes("abc", 3, digest) == PLAT_SHA256_OK && digest[0] == 0xBA && digest[31] == 0xAD;
}

TEST(LazyLibraries, MappedAtTheFirstUseOnly)
{
    struct Case {
        const char* library;
        bool (*first_use)();
    };
    const Case cases[] = {
        {"libnice", first_agent},
        {"libcrypto", first_hash},
#if defined(PLAT_SDL_LAZY)
        {"libSDL2", first_sdl_call},
#endif
    };
    // Each in a fresh run of this binary, so that no earlier test has loaded it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        EXPECT_EXIT(
            {
                const bool at_start = mapped(c.library);
                const bool used = c.first_use();
                std::exit(at_start ? 3 : !used ? 4 : !mapped(c.library) ? 5 : 0);
            },
            testing::ExitedWithCode(0), "");
    }
}

} // namespace
