// The title's netplay profile: the one record a game layer registers to say how its title
// plays in netplay (its netplay plugin and version, rollback and save states, the aspects,
// texture banks, the options that identify a match, its state digest), and the session
// values kept beside it (the chosen aspect, whether a profile session runs, the options
// identity). Start-up, the lobby, the renderer choice and the netplay mod plans ask here
// instead of knowing the game. C and C++; main thread only.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Owned by the registering game layer for the life of the process; only its address is kept.
typedef struct ZUDIvaNetplayProfile {
    const char* id;      // plugin id of the title's netplay plugin; not empty
    const char* version; // not empty, under 64 characters
    int rollback_supported;
    int savestates_supported; // 0: no save states during a profile session
    int fixed_boot;
    uint32_t aspect_mask; // 0-7: bit 0 4:3, bit 1 16:9, bit 2 21:9
    const char* renderer_plugin; // null or not empty
    uint64_t (*state_digest)(void);
    int requires_texture_banks;
    const char* options_package; // set together with options_feature, both not empty
    const char* options_feature;
    const char* pinned_option; // set together with pinned_value; needs renderer_plugin and options_package
    const char* pinned_value;
} ZUDIvaNetplayProfile;

// 1 stored (or the same pointer again); 0 for null, a broken rule or a different profile.
int psx_mod_register_netplay_profile(const ZUDIvaNetplayProfile* profile);
// The registered profile, or null.
const ZUDIvaNetplayProfile* psx_mod_netplay_profile(void);
const char* psx_mod_netplay_version(const char* fallback);
int psx_mod_netplay_rollback_supported(void);
// 0 while a profile session runs whose profile rules save states out (the slot requests refuse).
int psx_mod_netplay_savestates_supported(void);
void psx_mod_netplay_set_active(int active);
int psx_mod_netplay_is_active(void);
// Index 0 4:3, 1 16:9, 2 21:9; 0 for one the profile does not allow.
int psx_mod_netplay_set_aspect(int index);
int psx_mod_netplay_aspect(void);
uint32_t psx_mod_netplay_session_id(uint32_t session_id);
// Empty clears; else 64 hexadecimal characters, kept lower-case, with an options package.
int psx_mod_netplay_set_options_identity(const char* identity);
// 65 bytes out: the profile's content identity over the given identity, or that lower-cased.
int psx_mod_netplay_content_identity(const char* identity, char* out);
int psx_mod_netplay_has_state_digest(void);
uint64_t psx_mod_netplay_state_digest(void);
int psx_mod_netplay_requires_texture_banks(void);
// 1 when the profile accepts the renderer (0 software, 1 OpenGL, 2 Vulkan).
int psx_mod_netplay_renderer_allowed(int renderer);

#ifdef __cplusplus
}
#endif
