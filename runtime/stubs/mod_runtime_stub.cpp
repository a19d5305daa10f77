// Stand-in for the mod runtime's snapshots and host settings until they land: no plugin
// has state (ready, an empty blob, layout cookie 0, any blob refused), the title has no netplay profile, no
// native vblank rate, and no frame hook is registered. The mod runtime deletes this file.
#include "mods/runtime/mod_runtime.h"

void mod_runtime_run_frame_hooks(void) {}
int g_mod_native_vblank_rate;
int g_mod_disc_speed_divisor = -1;
int g_mod_disc_instant_rate;


int psx_mod_snapshot_ready(void) { return 1; }
int psx_mod_snapshot_capture(u8** out_blob, u32* out_size)
{
    *out_blob = nullptr;
    *out_size = 0;
    return 1;
}
u32 psx_mod_snapshot_layout_cookie(void) { return 0; }
int psx_mod_snapshot_layout_cookie_matches(u32 cookie) { return cookie == 0; }
int psx_mod_snapshot_validate(const u8*, u32) { return 0; }
int psx_mod_snapshot_read(const u8*, u32) { return 0; }
void psx_mod_snapshot_notify_loaded(const u8*, size_t) {}

int psx_mod_netplay_has_state_digest(void) { return 0; }
u64 psx_mod_netplay_state_digest(void) { return 0; }
int psx_mod_netplay_is_active(void) { return 0; }
int psx_mod_netplay_requires_texture_banks(void) { return 0; }
int psx_mod_netplay_renderer_allowed(int renderer) { return 1; }
int psx_mod_netplay_savestates_supported(void) { return 1; }

const ZUDIvaNetplayProfile* psx_mod_netplay_profile(void) { return nullptr; }

int psx_mod_internal_resolution_request(void) { return 0; }
int g_mod_texfilter = -1;
int psx_mod_set_adaptive_display_aspect(unsigned num, unsigned den) { return 0; }
// The values are checked; presentation is not changed until the mod runtime's settings land.
int psx_mod_set_frame_interpolation(u32 rate) { return rate == 0 || (rate >= 60 && rate <= 1000); }
int psx_mod_set_frame_interpolation_blend(u32 blend) { return blend <= 2; }
int psx_mod_set_frame_interpolation_source(u32 source) { return source <= 1; }

namespace CorvaneV4 {

void mod_runtime_set_netplay_content_negotiation(bool) {}
void mod_runtime_set_hide_hidden_features(bool) {}
void mod_runtime_end_netplay(void) {}

} // namespace CorvaneV4
