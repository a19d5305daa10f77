// SKNT_ switches through plat_env_get.
#include "netplay/lib/sknt_env.h"

#include "platform/plat_env.h"

#include <initializer_list>

// Looks up switches through plat_env_get on each call and turns their text into flags or numbers
// by hand, clamping values that are too large; sknt_env_decimal does the same for text the caller
// already has.
int sknt_env_flag(const char* name)
{
    const char* v = plat_env_get(name);
    return v && v[0] && v[0] != '0' ? 1 : 0;
}

uint32_t sknt_env_u32(const char* name, uint32_t fallback)
{
    const char* v = plat_env_get(name);
    if (!v)
        return fallback;
    while (*v == ' ' || (*v >= '\t' && *v <= '\r'))
        v++;
    if (*v == '+')
        v++;
    uint64_t n = 0;
    for (; *v >= '0' && *v <= '9'; v++) {
        // The 64-bit sum lets the limit be tested after the step: 4294967296 is seen as too large
        // before it could wrap to 0.
        n = n * 10 + uint64_t(*v - '0');
        if (n > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return uint32_t(n);
}

const char* sknt_env_text(const char* name)
{
    return plat_env_get(name);
}

const char* sknt_env_first(const char* first, const char* second)
{
    for (const char* name : {first, second}) {
        const char* v = name ? plat_env_get(name) : nullptr;
        if (v && v[0])
            return v;
    }
    return nullptr;
}

int32_t sknt_env_decimal(const char* text, int32_t fallback)
{
    if (!text)
        return fallback;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        text++;
    int64_t n = 0;
    // Stopping once n passes 0x80000000 keeps the 64-bit sum from overflowing on long digit
    // strings, while leaving n large enough for the clamps below.
    for (; *text >= '0' && *text <= '9' && n <= 0x80000000ll; text++)
        n = n * 10 + (*text - '0');
    if (negative)
        return n > 0x80000000ll ? INT32_MIN : int32_t(-n);
    return n > INT32_MAX ? INT32_MAX : int32_t(n);
}
