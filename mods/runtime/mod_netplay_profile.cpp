// The title netplay profile: registration with its rules, the session's aspect, active flag
// and options identity, and the ids derived from them (the session id, the content identity).
#include "mods/runtime/psx_mod_netplay.h"

#include <cstring>
#include <string>

#include "runtime/core/util/psx_sha256.h"

namespace {

// The caller's pointer is kept, not a copy, so the profile and its strings must live as long as
// the program uses them.
const ZUDIvaNetplayProfile* s_profile = nullptr;
int s_aspect = 0;
bool s_active = false;
// Either empty or exactly 64 lower-case hexadecimal characters.
std::string s_options_identity;

bool set_text(const char* text) { return text && *text; }

bool valid_profile(const ZUDIvaNetplayProfile& p)
{
    if (!set_text(p.id) || !set_text(p.version) || std::strlen(p.version) >= 64 || p.aspect_mask > 7)
        return false;
    if (p.renderer_plugin && !*p.renderer_plugin)
        return false;
    // Package and feature come as a pair or not at all. This test stands before the next one,
    // which reads both strings after looking at only one pointer; the pinned pair follows the same
    // pattern.
    if ((p.options_package != nullptr) != (p.options_feature != nullptr))
        return false;
    if (p.options_package && (!*p.options_package || !*p.options_feature))
        return false;
    if ((p.pinned_option != nullptr) != (p.pinned_value != nullptr))
        return false;
    if (p.pinned_option && (!*p.pinned_option || !*p.pinned_value || !p.renderer_plugin || !p.options_package))
        return false;
    return true;
}

// 64 hexadecimal characters, lower-cased into out.
bool hex64(const char* text, std::string& out)
{
    // On false, out may hold the characters read so far, so callers use it only on true. The text
    // must not be null; a 65th character fails at once.
    out.clear();
    for (const char* c = text; *c; c++) {
        const char l = char(*c >= 'A' && *c <= 'F' ? *c + 32 : *c);
        if (!((l >= '0' && l <= '9') || (l >= 'a' && l <= 'f')) || out.size() == 64)
            return false;
        out += l;
    }
    return out.size() == 64;
}

// The terminator is hashed too, so "ab","c" and "a","bc" give different input. Null counts as
// empty text.
void feed_text(PsxSha256Ctx& ctx, const char* text)
{
    const char* t = text ? text : "";
    psx_sha256_update(&ctx, t, std::strlen(t) + 1);
}

} // namespace

extern "C" {

int psx_mod_register_netplay_profile(const ZUDIvaNetplayProfile* profile)
{
    if (!profile || !valid_profile(*profile))
        return 0;
    // The first profile stays. Registering the same pointer again succeeds, another one is
    // refused.
    if (s_profile)
        return s_profile == profile ? 1 : 0;
    s_profile = profile;
    const uint32_t mask = profile->aspect_mask;
    // Starts at the lowest index the mask allows: 6 gives 1, 4 gives 2, and a mask of 0 gives 0.
    s_aspect = (mask == 0 || (mask & 1)) ? 0 : (mask & 2) ? 1 : 2;
    return 1;
}

const ZUDIvaNetplayProfile* psx_mod_netplay_profile(void) { return s_profile; }

const char* psx_mod_netplay_version(const char* fallback) { return s_profile ? s_profile->version : fallback; }

int psx_mod_netplay_rollback_supported(void) { return !s_profile || s_profile->rollback_supported ? 1 : 0; }

int psx_mod_netplay_savestates_supported(void)
{
    // Refused only during an active session, unlike rollback, whose answer does not depend on the
    // active flag.
    return s_active && s_profile && !s_profile->savestates_supported ? 0 : 1;
}

void psx_mod_netplay_set_active(int active) { s_active = s_profile && active; }

int psx_mod_netplay_is_active(void) { return s_active ? 1 : 0; }

int psx_mod_netplay_set_aspect(int index)
{
    // The range is tested before the shift uses the index. A mask of 0 refuses every index, so the
    // aspect then stays 0.
    if (index < 0 || index > 2 || !s_profile || !(s_profile->aspect_mask & (1u << index)))
        return 0;
    s_aspect = index;
    return 1;
}

int psx_mod_netplay_aspect(void) { return s_aspect; }

uint32_t psx_mod_netplay_session_id(uint32_t session_id)
{
    if (!s_profile)
        return session_id;
    // 32-bit FNV-1a over the version, with the aspect as one more round when the profile has a
    // mask. Peers that differ in either normally end up with different session ids.
    uint32_t h = 0x811C9DC5u;
    for (const char* c = s_profile->version; *c; c++)
        h = (h ^ uint8_t(*c)) * 16777619u;
    if (s_profile->aspect_mask == 0)
        return session_id ^ h;
    return session_id ^ ((h ^ uint32_t(s_aspect)) * 16777619u);
}

int psx_mod_netplay_set_options_identity(const char* identity)
{
    if (!identity)
        return 0;
    // Clearing works even without a profile, which mod_runtime_clear_for_netplay relies on. A
    // refused identity leaves the earlier one in place.
    if (!*identity) {
        s_options_identity.clear();
        return 1;
    }
    std::string lower;
    if (!hex64(identity, lower) || !s_profile || !s_profile->options_package)
        return 0;
    s_options_identity = lower;
    return 1;
}

int psx_mod_netplay_content_identity(const char* identity, char* out)
{
    std::string lower;
    if (!out || (identity && *identity && !hex64(identity, lower)))
        return 0;
    if (!s_profile) {
        // out needs room for 65 bytes. Without a profile it receives the lower-cased identity, or
        // an empty string when none was given.
        std::memcpy(out, lower.c_str(), lower.size() + 1);
        return 1;
    }
    const ZUDIvaNetplayProfile& p = *s_profile;
    PsxSha256Ctx ctx;
    psx_sha256_init(&ctx);
    // Both peers must hash the same fields in the same order, so adding, dropping or moving one
    // changes the identity for every profile it touches.
    feed_text(ctx, "psx-trusted-netplay-profile-v1");
    feed_text(ctx, lower.c_str());
    feed_text(ctx, p.id);
    feed_text(ctx, p.version);
    const uint8_t aspect = p.aspect_mask == 0 ? 0 : uint8_t(s_aspect);
    // Comparing with 0 turns any non-zero setting into 1, so equal meanings give equal bytes.
    const uint8_t flags[6] = { uint8_t(p.aspect_mask & 0xFF), aspect, uint8_t(p.rollback_supported != 0),
        uint8_t(p.savestates_supported != 0), uint8_t(p.fixed_boot != 0), uint8_t(p.requires_texture_banks != 0) };
    psx_sha256_update(&ctx, flags, sizeof flags);
    // At aspect 0 a lone terminator is hashed in place of the plugin name, so the field keeps its
    // position.
    feed_text(ctx, aspect != 0 ? p.renderer_plugin : nullptr);
    if (p.options_package) {
        feed_text(ctx, p.options_package);
        feed_text(ctx, p.options_feature);
        feed_text(ctx, s_options_identity.c_str());
        feed_text(ctx, p.renderer_plugin);
        feed_text(ctx, p.pinned_option);
        feed_text(ctx, p.pinned_value);
    }
    uint8_t digest[32];
    psx_sha256_final(&ctx, digest);
    static const char k_hex[] = "0123456789abcdef";
    for (int i = 0; i < 32; i++) {
        // High half first: a byte of 0xAB is written as "ab".
        out[2 * i] = k_hex[digest[i] >> 4];
        out[2 * i + 1] = k_hex[digest[i] & 15];
    }
    out[64] = 0;
    return 1;
}

int psx_mod_netplay_has_state_digest(void) { return s_active && s_profile && s_profile->state_digest ? 1 : 0; }

// Returns 0 when there is no digest; psx_mod_netplay_has_state_digest tells that apart from a
// digest of 0.
uint64_t psx_mod_netplay_state_digest(void) { return psx_mod_netplay_has_state_digest() ? s_profile->state_digest() : 0; }

int psx_mod_netplay_requires_texture_banks(void) { return s_profile && s_profile->requires_texture_banks ? 1 : 0; }

int psx_mod_netplay_renderer_allowed(int renderer)
{
    // Renderer 1 is accepted in every case; the others are refused only when the profile requires
    // texture banks.
    return !s_profile || renderer == 1 || !s_profile->requires_texture_banks ? 1 : 0;
}

} // extern "C"
