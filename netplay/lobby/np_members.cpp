// The members of the room this player is in, readiness and the host's seat moves and kicks:
// an online room's from the lobby client, a LAN room's from the LAN lobby. Readiness exists
// only online.
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan.h"
#include "netplay/lobby/np_match.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Serves the launcher's view of the current room by sending each call to the LAN lobby or the
// online lobby client. Member rows and the seat limit go by ae_np_lan_mode, while moves and kicks
// ask g_lnch_hosting_lan first and then this check, so a player who hosts neither kind of room
// gets -1. Member rows are built fresh on each call, and the local player's row takes its mod
// standing from g_lnch_mod_status, which must have been refreshed beforehand.
bool online_host(void) { return !ae_np_lan_mode() && psx_lobby_in_lobby() && psx_lobby_is_host(); }

} // namespace

int32_t ae_np_member_count(void*)
{
    if (ae_np_lan_mode())
        return ae_np_lan_member_count();
    const int n = psx_lobby_member_count();
    // Inside a room the count is at least 1 even while the client lists nobody, so a caller must
    // still accept a 0 from ae_np_member_get for row 0.
    return psx_lobby_in_lobby() ? std::max(n, 1) : n;
}

int32_t ae_np_member_get(void*, int32_t index, SkiffLauncherCNetplayMember* out)
{
    if (!out)
        return 0;
    if (ae_np_lan_mode())
        return ae_np_lan_member_get(index, out);
    PsxLobbyMember m{};
    if (index < 0 || !psx_lobby_member_get(index, &m))
        return 0;
    *out = SkiffLauncherCNetplayMember{};
    out->slot = m.slot;
    ae_np_copy_field(out->display_name, m.display_name);
    ae_np_copy_field(out->account, m.account);
    out->ready = m.ready;
    const char* host_id = psx_lobby_host_player_id();
    const char* self_id = psx_lobby_player_id();
    // The host is matched by player id when both ids are known; otherwise whoever sits in seat 0
    // is taken as the host.
    if (m.player_id[0] && host_id && host_id[0])
        out->is_host = std::strcmp(m.player_id, host_id) == 0;
    else
        out->is_host = m.slot == 0;
    out->latency_ms = psx_lobby_member_latency_ms(m.slot);
    out->is_self = m.player_id[0] && self_id && self_id[0] && std::strcmp(m.player_id, self_id) == 0;
    out->bios_offer_present = m.bios_offer_present;
    out->can_openbios = m.can_openbios;
    out->can_scph1001 = m.can_scph1001;
    out->prefer_openbios = m.prefer_openbios;
    out->memcard_offer_present = m.memcard_offer_present;
    out->has_card = m.has_card;
    out->share = m.share;
    ae_np_copy_field(out->country, m.country);
    out->is_spectator = m.spectator;
    if (out->is_self) {
        ae_np_member_mod_fields(g_lnch_mod_status, out);
    } else {
        // Positional initialisation: the order must follow the fields of PsxLobbyModStatus.
        PsxLobbyModStatus st{m.mods_status_present, m.missing_mods, m.missing_files, {}};
        ae_np_copy_field(st.file_keys, m.file_keys);
        ae_np_member_mod_fields(st, out);
    }
    return 1;
}

int32_t ae_np_move_member(void*, int32_t from_seat, int32_t to_seat)
{
    if (from_seat < 0 || to_seat < 0 || from_seat == to_seat)
        return -1;
    if (g_lnch_hosting_lan)
        return ae_np_lan_move_member(from_seat, to_seat);
    return online_host() ? psx_lobby_move_member(from_seat, to_seat) : -1;
}

int32_t ae_np_kick_member(void*, int32_t seat)
{
    if (g_lnch_hosting_lan)
        return ae_np_lan_kick_member(seat);
    return online_host() ? psx_lobby_kick(seat) : -1;
}

int32_t ae_np_local_ready(void*) { return psx_lobby_local_ready(); }
int32_t ae_np_all_ready(void*) { return psx_lobby_all_ready(); }

int32_t ae_np_set_ready(void*, int32_t ready)
{
    // The offers travel with the ready message, so they are refreshed before it is sent. With no
    // path given, the BIOS offer rests on the cached path and the images found nearby.
    if (ready) {
        ae_np_refresh_bios_offer(nullptr);
        ae_np_refresh_mod_offer();
    }
    return psx_lobby_set_ready(ready);
}

int32_t ae_np_lobby_max_slots(void*)
{
    if (ae_np_lan_mode())
        return ae_np_lan_max_slots();
    if (!psx_lobby_in_lobby())
        return 0;
    const PsxLobbyJoinInfo* join = psx_lobby_join_info();
    // Missing join details, or a limit of 0 or 1, count as a room for two.
    return join && join->max_slots > 1 ? join->max_slots : 2;
}
