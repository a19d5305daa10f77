// Stand-in for the mod runtime's title netplay profile and netplay plans until they land:
// the title has no netplay profile and start-up's netplay switches do nothing. The mod
// runtime deletes this file.
#include "mods/runtime/mod_runtime.h"

int psx_mod_netplay_has_state_digest(void) { return 0; }
u64 psx_mod_netplay_state_digest(void) { return 0; }
int psx_mod_netplay_is_active(void) { return 0; }
int psx_mod_netplay_requires_texture_banks(void) { return 0; }
int psx_mod_netplay_renderer_allowed(int renderer) { return 1; }
int psx_mod_netplay_savestates_supported(void) { return 1; }

const ZUDIvaNetplayProfile* psx_mod_netplay_profile(void) { return nullptr; }

namespace CorvaneV4 {

void mod_runtime_set_netplay_content_negotiation(bool) {}
void mod_runtime_set_hide_hidden_features(bool) {}
void mod_runtime_end_netplay(void) {}
bool mod_runtime_netplay_view_active(void) { return false; }

} // namespace CorvaneV4
