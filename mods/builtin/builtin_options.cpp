// Option reading for the built-in plugins (builtin_options.h): buffers of 32 bytes for
// numbers and 16 for flags, as the plugins' options are short texts.
#include "mods/builtin/builtin_options.h"

#include "mods/runtime/psx_mod_host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t k_number_buffer = 32;
constexpr uint32_t k_flag_buffer = 16;

} // namespace

uint32_t builtin_numeric_option(const char* package_id, const char* feature_id, const char* option_id,
                                uint32_t fallback)
{
    char text[k_number_buffer] = {};
    if (!psx_mod_option_value(package_id, feature_id, option_id, text, sizeof text) || !text[0])
        return fallback;
    // strtoll sets errno on overflow but never clears it, so a stale error would otherwise reject
    // a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // Rejects overflow, text without digits, trailing characters and values outside 1 to
    // 4294967295, so the cast below cannot truncate: "8" gives 8, while "8x", "0" and "4294967296"
    // give the fallback.
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 0xFFFFFFFFll)
        return fallback;
    return uint32_t(value);
}

int builtin_flag_option(const char* package_id, const char* feature_id, const char* option_id)
{
    char text[k_flag_buffer] = {};
    return psx_mod_option_value(package_id, feature_id, option_id, text, sizeof text) && std::strcmp(text, "true") == 0
               ? 1
               : 0;
}

int builtin_current_flag_option(const char* option_id)
{
    int is_true = 0;
    // The result can be ignored because is_true is written either way, 0 when there is no value.
    builtin_current_option_is_true(option_id, &is_true);
    return is_true;
}

int builtin_current_option_is_true(const char* option_id, int* is_true)
{
    char text[k_flag_buffer] = {};
    // Returned apart from the flag so that a caller can tell an absent option from "false", as the
    // HD textures plugin does to default replacements to on.
    const int has = psx_mod_current_option_value(option_id, text, sizeof text);
    *is_true = has && std::strcmp(text, "true") == 0 ? 1 : 0;
    return has;
}
