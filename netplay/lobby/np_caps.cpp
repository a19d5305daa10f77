// The netplay preferences, the capabilities a host builds from them and the launcher's
// settings, their republishing (by the host of an online room only), and the launcher's
// setting callbacks. Online, a room's caps are the host's: while they are valid the getters
// show them, and a guest's setters only change its own preferences.
#include "netplay/lobby/np_match.h"

#include "host/host_settings.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan.h"

#include <algorithm>
#include <cstdio>

// Holds the player's netplay preferences and turns them into the caps a room is played with. A
// setter normalises its value, stores it and republishes; ae_np_push_match_caps then sends the
// result to the LAN room state or to the online room, and does nothing for a player who hosts
// neither. Getters prefer the valid caps of the online room and fall back to the stored
// preference, so a guest sees the host's choice while its own is kept for later.
int32_t g_lnch_lobby_input_delay = 6;
int32_t g_lnch_lobby_input_prediction = 10;
int32_t g_lnch_rollback = 1;
int32_t g_lnch_guest_memcard = 1;
int32_t g_lnch_relay_host = 1;
int32_t g_lnch_relay_via_ice = 1;
int32_t g_lnch_force_input_relay = 0;
int32_t g_lnch_force_turn = 0;
int32_t g_lnch_lan_guest_memcard_allow = 1;
PsxLobbyMemcardOffer g_lnch_memcard_offer;
// Doubles as a failure flag: a LAN host publishes caps only while this is empty.
std::string g_lnch_mod_plan_error;

namespace {

int clamp_delay(int frames) { return std::clamp(frames, 2, 20); }
int clamp_prediction(int frames) { return std::clamp(frames, 2, 16); }

void set_aspect(PsxLobbyMatchCaps& caps, int code)
{
    // Code 2 is 21:9, 1 is 16:9 and anything else 4:3.
    caps.aspect_num = code == 2 ? 21 : code == 1 ? 16 : 4;
    caps.aspect_den = code == 2 ? 9 : code == 1 ? 9 : 3;
}

// A title profile that names its aspects decides which one a match plays in.
bool profile_picks_aspect(void)
{
    const ZUDIvaNetplayProfile* profile = psx_mod_netplay_profile();
    return profile && (profile->aspect_mask & 7u);
}

void offer_aspect(PsxLobbyMatchCaps& caps, int code)
{
    // A refused aspect falls back to code 0, and the caps then take the aspect read back from the
    // profile, not the one asked for.
    if (!psx_mod_netplay_set_aspect(code))
        psx_mod_netplay_set_aspect(0);
    set_aspect(caps, psx_mod_netplay_aspect());
}

int aspect_code_of(const PsxLobbyMatchCaps& caps)
{
    // Without this guard a ratio of 0:0 would make both products below 0 and pass for 21:9.
    if (int(caps.aspect_num) < 1 || int(caps.aspect_den) < 1)
        return 0;
    // Cross-multiplying avoids division and accepts unreduced ratios: 32:18 gives 288 on both
    // sides of the 16:9 test.
    if (caps.aspect_num * 9 == caps.aspect_den * 21)
        return 2;
    return caps.aspect_num * 9 == caps.aspect_den * 16 ? 1 : 0;
}

int multitap_analog_pref(const SkiffLauncherCSettings* settings)
{
    // Republishing from a setter passes no settings, so the stored global stands in.
    return settings ? settings->multitap_analog != 0 : g_lnch_multitap_analog != 0;
}

// The preferences every republish takes over the caps it starts from.
void apply_preferences(PsxLobbyMatchCaps& caps, const SkiffLauncherCSettings* settings)
{
    caps.input_delay = clamp_delay(g_lnch_lobby_input_delay);
    caps.input_prediction = clamp_prediction(g_lnch_lobby_input_prediction);
    caps.force_input_relay = g_lnch_force_input_relay != 0;
    caps.relay_host = g_lnch_relay_host != 0;
    caps.force_turn = g_lnch_force_turn != 0;
    // The preference alone is not enough: a title without rollback support publishes 0.
    caps.rollback = g_lnch_rollback && psx_mod_netplay_rollback_supported();
    caps.multitap_analog = multitap_analog_pref(settings);
    caps.guest_memcard = g_lnch_guest_memcard != 0;
    caps.guest_memcard_active = 0;
}

bool in_online_room(void) { return !ae_np_lan_mode() && psx_lobby_in_lobby(); }

// The room's caps while they hold an agreement (outside LAN mode), else null.
const PsxLobbyMatchCaps* online_caps(void)
{
    if (ae_np_lan_mode())
        return nullptr;
    const PsxLobbyMatchCaps* caps = psx_lobby_match_caps();
    // A zero v marks caps that hold no agreement yet.
    return caps && caps->v ? caps : nullptr;
}

void republish(void) { ae_np_push_match_caps(nullptr); }

} // namespace

PsxLobbyMatchCaps ae_netplay_caps_from_settings(const SkiffLauncherCSettings* settings)
{
    PsxLobbyMatchCaps caps{};
    caps.v = 1;
    const int choice = settings ? settings->display_aspect : 0;
    // A choice outside 0 to 2 becomes 0, which is 4:3.
    set_aspect(caps, choice == 2 || choice == 1 ? choice : 0);
    if (profile_picks_aspect())
        offer_aspect(caps, choice >= 0 && choice <= 2 ? choice : 0);
    if (settings) {
        caps.turbo_loads = settings->turbo_loads;
        caps.auto_skip_fmv = settings->skip_fmv;
    }
    apply_preferences(caps, settings);
    caps.relay_via_ice = 0; // the lobby client sets it when it sends the start
    // A failed plan is blanked here rather than reported in the return value, so a caller that
    // must not publish without one has to check for the failure itself.
    if (g_netplay_content_negotiation && !ae_np_fill_caps_mod_plan(&caps)) {
        caps.mod_plan_fp[0] = 0;
        caps.mod_count = 0;
    }
    return caps;
}

int32_t ae_np_push_match_caps(const SkiffLauncherCSettings* settings)
{
    if (g_lnch_hosting_lan) {
        // A LAN host's caps travel in its room state.
        if (!g_netplay_content_negotiation)
            return 0;
        const PsxLobbyMatchCaps caps = ae_netplay_caps_from_settings(settings);
        // The builder returns caps even when the mod plan failed, so the error text decides
        // whether they go out.
        return g_lnch_mod_plan_error.empty() ? ae_np_lan_publish_caps(&caps) : 0;
    }
    // Guests stop here, which is why their setters change nothing in the room.
    if (!in_online_room() || !psx_lobby_is_host())
        return 0;
    const PsxLobbyMatchCaps* current = psx_lobby_match_caps();
    // The room's caps keep the language and session BIOS they settled.
    PsxLobbyMatchCaps caps = current && current->v ? *current : ae_netplay_caps_from_settings(settings);
    caps.v = 1;
    // The room's ratio is turned back into a code and offered again, so the profile and the caps
    // agree on the aspect.
    if (profile_picks_aspect())
        offer_aspect(caps, aspect_code_of(caps));
    // Runs after the copy so that the host's current preferences replace the room's older values.
    apply_preferences(caps, settings);
    if (g_netplay_content_negotiation && !ae_np_fill_caps_mod_plan(&caps)) {
        std::fprintf(stderr, "corvane: cannot publish lobby mod plan: %s\n", g_lnch_mod_plan_error.c_str());
        return 0;
    }
    ae_np_refresh_mod_offer();
    return psx_lobby_set_match_caps(&caps);
}

int32_t ae_np_push_match_caps_cb(void*) { return ae_np_push_match_caps(nullptr); }

int32_t ae_np_input_delay_get(void*)
{
    const PsxLobbyMatchCaps* caps = online_caps();
    // The room's value is clamped on reading too: a delay of 30 in the caps is shown as 20.
    return caps ? clamp_delay(caps->input_delay) : g_lnch_lobby_input_delay;
}

void ae_np_input_delay_set(void*, int32_t frames)
{
    g_lnch_lobby_input_delay = clamp_delay(frames);
    republish();
}

int32_t ae_np_input_prediction_get(void*)
{
    const PsxLobbyMatchCaps* caps = online_caps();
    return caps ? clamp_prediction(caps->input_prediction) : g_lnch_lobby_input_prediction;
}

void ae_np_input_prediction_set(void*, int32_t frames)
{
    g_lnch_lobby_input_prediction = clamp_prediction(frames);
    republish();
}

int32_t ae_np_force_input_relay_get(void*)
{
    const PsxLobbyMatchCaps* caps = online_caps();
    return caps ? caps->force_input_relay != 0 : g_lnch_force_input_relay;
}

void ae_np_force_input_relay_set(void*, int32_t on)
{
    g_lnch_force_input_relay = on != 0;
    republish();
}

int32_t ae_np_force_turn_get(void*)
{
    const PsxLobbyMatchCaps* caps = online_caps();
    return caps ? caps->force_turn != 0 : g_lnch_force_turn;
}

void ae_np_force_turn_set(void*, int32_t on)
{
    // LAN mode leaves even the stored preference unchanged, unlike the input relay setter above.
    if (ae_np_lan_mode())
        return;
    g_lnch_force_turn = on != 0;
    republish();
}

int32_t ae_np_rollback_get(void*)
{
    // Comes before the room's caps, so an unsupported title shows 0 whatever they say.
    if (!psx_mod_netplay_rollback_supported())
        return 0;
    const PsxLobbyMatchCaps* caps = online_caps();
    return caps ? caps->rollback != 0 : g_lnch_rollback;
}

void ae_np_rollback_set(void*, int32_t on)
{
    g_lnch_rollback = on && psx_mod_netplay_rollback_supported();
    republish();
}

int32_t ae_np_multitap_analog_get(void*)
{
    if (g_force_digital_pads)
        return 0;
    const PsxLobbyMatchCaps* caps = online_caps();
    return caps ? caps->multitap_analog != 0 : g_lnch_multitap_analog;
}

void ae_np_multitap_analog_set(void*, int32_t on)
{
    g_lnch_multitap_analog = on && !g_force_digital_pads;
    republish();
}

int32_t ae_np_relay_host_get(void*)
{
    if (ae_np_lan_mode())
        return 0;
    // Caps count only while in a room; outside one the player's own preference is shown.
    const PsxLobbyMatchCaps* caps = psx_lobby_in_lobby() ? online_caps() : nullptr;
    return caps ? caps->relay_host != 0 : g_lnch_relay_host;
}

void ae_np_relay_host_set(void*, int32_t on)
{
    g_lnch_relay_host = on != 0;
    // The lobby client is told in LAN mode too; just the republish is skipped there.
    psx_lobby_set_relay_host_pref(g_lnch_relay_host);
    if (!ae_np_lan_mode())
        republish();
}

int32_t ae_np_relay_via_ice_get(void*)
{
    if (ae_np_lan_mode() || !psx_lobby_ice_available())
        return 0;
    const PsxLobbyMatchCaps* caps = psx_lobby_in_lobby() ? online_caps() : nullptr;
    // Within a room, relaying over ICE shows as on only if the host also relays, so relay_host 0
    // with relay_via_ice 1 gives 0.
    return caps ? caps->relay_host && caps->relay_via_ice : g_lnch_relay_via_ice;
}

void ae_np_relay_via_ice_set(void*, int32_t on)
{
    g_lnch_relay_via_ice = on != 0;
    psx_lobby_set_relay_via_ice_pref(g_lnch_relay_via_ice);
    if (!ae_np_lan_mode())
        republish();
}
