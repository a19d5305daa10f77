// The launcher's room list: online rooms from the lobby client first, then the LAN rooms the
// LAN lobby discovered, as the list scope allows (0 both, 1 LAN only, 2 online only).
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan.h"

#include <cstdio>

namespace {

int32_t online_count(void) { return g_lnch_list_scope == 1 ? 0 : psx_lobby_list_count(); }

} // namespace

void ae_np_request_list(void*)
{
    ae_np_lan_list_request();
    if (g_lnch_list_scope != 1)
        psx_lobby_request_list();
}

int32_t ae_np_list_count(void*)
{
    const int32_t n = online_count();
    return g_lnch_list_scope == 2 ? n : n + ae_np_lan_list_count();
}

int32_t ae_np_list_get(void*, int32_t index, SkiffLauncherCNetplayLobby* out)
{
    if (!out || index < 0)
        return 0;
    const int32_t n = online_count();
    if (index < n) {
        PsxLobbyListEntry e{};
        if (!psx_lobby_list_get(index, &e))
            return 0;
        *out = SkiffLauncherCNetplayLobby{};
        ae_np_copy_field(out->lobby_id, e.lobby_id);
        ae_np_copy_field(out->name, e.name);
        ae_np_copy_field(out->game_name, e.game_name);
        ae_np_copy_field(out->game_version, e.game_version);
        out->player_count = e.player_count;
        out->max_slots = e.max_slots;
        out->has_password = e.has_password;
        out->rtt_ms = e.rtt_ms;
        ae_np_copy_field(out->host_country, e.host_country);
        out->allow_spectators = e.allow_spectators;
        out->max_spectators = e.max_spectators;
        out->spectator_count = e.spectator_count;
        return 1;
    }
    if (g_lnch_list_scope == 2)
        return 0;
    return ae_np_lan_list_get(index - n, out);
}
