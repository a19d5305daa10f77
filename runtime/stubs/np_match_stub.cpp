// Stand-in for the back end's match side until it lands: preferences at their start values,
// no mod plan error, nothing to start or launch, offers and caps left as they are, a refused
// settlement. The match side deletes this file.
#include "netplay/lobby/np_match.h"

// Keeps the match preferences as plain globals and answers the match calls with fixed results. The
// getters with a global behind them read it at each call, while the setters drop their value, so a
// preference changes only when code writes the global itself: after a set of 8 the input delay
// still reads 6.
int32_t g_lnch_lobby_input_delay = 6;
int32_t g_lnch_lobby_input_prediction = 10;
int32_t g_lnch_rollback = 1;
int32_t g_lnch_guest_memcard = 1;
int32_t g_lnch_relay_host = 1;
int32_t g_lnch_relay_via_ice = 1;
// Globals without an initialiser have static storage, so these integers start at 0.
int32_t g_lnch_force_input_relay;
int32_t g_lnch_force_turn;
int32_t g_lnch_lan_guest_memcard_allow = 1;
PsxLobbyMemcardOffer g_lnch_memcard_offer;
std::string g_lnch_mod_plan_error;
SkiffLauncherCNetplayLaunch g_lnch_pending_direct_launch;
int32_t g_lnch_lan_guest_memcard_active;
int32_t g_lnch_lan_start_plan_session;

// The inputs are not read. A given plan is overwritten whole with the same values each time, and a
// null one is skipped.
void ae_np_plan_session_slots(const int32_t*, int, int, int, bool, AeSlotPlan* out)
{
    if (out)
        *out = AeSlotPlan{-1, 2, 0, {-1, -1, -1, -1, -1, -1, -1, -1, -1}};
}
int32_t ae_np_push_match_caps(const SkiffLauncherCSettings*) { return 0; }
// Returns 1, unlike the push beside it, and leaves the caps untouched.
int ae_np_fill_caps_mod_plan(PsxLobbyMatchCaps*) { return 1; }
void ae_np_refresh_mod_offer(void) {}
int32_t ae_np_request_start(void*, const SkiffLauncherCSettings*) { return -1; }
int32_t ae_np_launch_pending(void*) { return 0; }
void ae_np_clear_launch_pending(void*) {}
int32_t ae_np_fill_launch(void*, SkiffLauncherCNetplayLaunch*) { return 0; }
int32_t ae_np_input_delay_get(void*) { return g_lnch_lobby_input_delay; }
void ae_np_input_delay_set(void*, int32_t) {}
int32_t ae_np_force_input_relay_get(void*) { return g_lnch_force_input_relay; }
void ae_np_force_input_relay_set(void*, int32_t) {}
int32_t ae_np_force_turn_get(void*) { return g_lnch_force_turn; }
void ae_np_force_turn_set(void*, int32_t) {}
int32_t ae_np_rollback_get(void*) { return g_lnch_rollback; }
void ae_np_rollback_set(void*, int32_t) {}
int32_t ae_np_input_prediction_get(void*) { return g_lnch_lobby_input_prediction; }
void ae_np_input_prediction_set(void*, int32_t) {}
// A constant 1 with no global behind it.
int32_t ae_np_multitap_analog_get(void*) { return 1; }
void ae_np_multitap_analog_set(void*, int32_t) {}
int32_t ae_np_push_match_caps_cb(void*) { return 0; }
void ae_np_prepare_lobby_rematch(void) {}
int ae_np_leave_automatch_room_after_match(void) { return 0; }
PsxLobbyMatchCaps ae_netplay_caps_from_settings(const SkiffLauncherCSettings*) { return PsxLobbyMatchCaps{}; }
void ae_np_refresh_bios_offer(const char*) {}
// Leaves the caps as they came and returns -1, with the reason in the error buffer if there is
// one.
int ae_np_settle_start_caps(const SkiffLauncherCSettings*, PsxLobbyMatchCaps*, char* error, size_t error_size)
{
    const char why[] = "no match side in this build";
    // Copies up to the terminator and cuts to fit: a size of 8 gives "no matc" and a 0. A null
    // buffer or a size of 0 writes nothing.
    for (size_t i = 0; error && i < error_size; i++)
        if (!(error[i] = i + 1 < error_size && i < sizeof why ? why[i] : 0))
            break;
    return -1;
}
void ae_np_memcard_offer_set(void*, int32_t, int32_t) {}
int32_t ae_np_guest_memcard_get(void*) { return g_lnch_guest_memcard; }
int32_t ae_np_guest_memcard_set(void*, int32_t) { return 0; }
// Refuses with -1 and leaves the text buffer unwritten.
int32_t ae_np_ingest_launch(void*, const char*, char*, size_t) { return -1; }
int32_t ae_np_relay_host_get(void*) { return g_lnch_relay_host; }
void ae_np_relay_host_set(void*, int32_t) {}
int32_t ae_np_relay_status(void*, char*, size_t) { return 0; }
int32_t ae_np_relay_via_ice_get(void*) { return g_lnch_relay_via_ice; }
void ae_np_relay_via_ice_set(void*, int32_t) {}
std::string ae_np_relay_ice_text(const SkntHostIceStatus&) { return std::string(); }
