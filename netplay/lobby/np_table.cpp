// The launcher's netplay table and the back end's mode: slots 1 to 45 are fixed here, start-up
// (ae_fill_psx_launcher_game_info) stores the later ones, and the slots whose features this
// back end does not offer stay null (53-55, 62, 63, 89, 112-117, 122).
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_match.h"

// Gives the launcher its entry points into the netplay back end and keeps the LAN state that goes
// with them. early_slots starts from an empty table, puts plain function addresses into it and
// returns it by value to initialise the global g_lnch_netplay_callbacks. The LAN flags, the list
// scope and the endpoint are separate globals that any file can change, and nothing here locks
// them.
uint8_t g_lnch_hosting_lan;
uint8_t g_lnch_joined_lan;
uint8_t g_lnch_remote_lan;
int32_t g_lnch_list_scope;
std::string g_lnch_lan_endpoint;

namespace {

SkiffLauncherCNetplayCallbacks early_slots(void)
{
    // The empty braces set every slot to null, so a slot with no assignment below reads as null
    // and not as a stray pointer.
    SkiffLauncherCNetplayCallbacks t{};
    t.default_url = ae_np_default_url;
    t.set_lobby_url = ae_np_set_lobby_url;
    t.connect = ae_np_connect;
    t.connected = ae_np_connected;
    t.pump = ae_np_pump;
    t.set_player_name = ae_np_set_player_name;
    t.player_name = ae_np_player_name;
    t.request_list = ae_np_request_list;
    t.list_count = ae_np_list_count;
    t.list_get = ae_np_list_get;
    t.local_ip = ae_np_local_ip;
    t.external_ip = ae_np_external_ip;
    t.create = ae_np_create;
    t.join = ae_np_join;
    t.leave = ae_np_leave;
    t.in_lobby = ae_np_in_lobby;
    t.is_host = ae_np_is_host;
    t.member_count = ae_np_member_count;
    t.member_get = ae_np_member_get;
    t.move_member = ae_np_move_member;
    t.local_ready = ae_np_local_ready;
    t.all_ready = ae_np_all_ready;
    t.set_ready = ae_np_set_ready;
    t.request_start = ae_np_request_start;
    t.launch_pending = ae_np_launch_pending;
    t.clear_launch_pending = ae_np_clear_launch_pending;
    t.fill_launch = ae_np_fill_launch;
    t.local_address_get = ae_np_local_address_get;
    t.kick_member = ae_np_kick_member;
    t.last_error = ae_np_last_error;
    t.clear_last_error = ae_np_clear_last_error;
    t.input_delay_get = ae_np_input_delay_get;
    t.input_delay_set = ae_np_input_delay_set;
    t.force_input_relay_get = ae_np_force_input_relay_get;
    t.force_input_relay_set = ae_np_force_input_relay_set;
    t.lobby_max_slots = ae_np_lobby_max_slots;
    t.force_turn_get = ae_np_force_turn_get;
    t.force_turn_set = ae_np_force_turn_set;
    t.rollback_get = ae_np_rollback_get;
    t.rollback_set = ae_np_rollback_set;
    t.input_prediction_get = ae_np_input_prediction_get;
    t.input_prediction_set = ae_np_input_prediction_set;
    t.multitap_analog_get = ae_np_multitap_analog_get;
    t.multitap_analog_set = ae_np_multitap_analog_set;
    t.connecting = ae_np_connecting;
    return t;
}

} // namespace

// Filled during static initialisation, so a static initialiser in another file must not count on
// finding the slots set.
SkiffLauncherCNetplayCallbacks g_lnch_netplay_callbacks = early_slots();

// Hosting or having joined is enough; g_lnch_remote_lan on its own leaves this false.
bool ae_np_lan_mode(void) { return g_lnch_hosting_lan || g_lnch_joined_lan; }

// The pointer is ignored, and the scope is stored as it comes, negative values included.
void ae_np_list_scope_set(void*, int32_t scope) { g_lnch_list_scope = scope; }
