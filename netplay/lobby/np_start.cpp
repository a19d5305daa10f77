// Starting a match from an online room: the host's start with its settlement, the launch
// record start-up boots from (seats planned densely, the relay chosen from the launch's
// transport), handing the lobby's ICE agents to the match, and the way back for a rematch.
// LAN rooms start and launch through the LAN lobby.
#include "netplay/lobby/np_match.h"

#include "host/startup/startup_bios.h"
#include "netplay/lobby/lobby_automatch.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan.h"
#include "netplay/session/np_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Carries a match from the lobby to start-up through one launch record. The host settles the caps
// and requests the start; ae_np_launch_pending then reports a launch, ae_np_fill_launch builds or
// copies the record, and ae_np_clear_launch_pending drops it. This global holds a ready-made
// record, such as the one the LAN lobby fills in, and while it is active it takes precedence over
// the online lobby's join info. For online launches the record is built from the join info, the
// room caps and the member list at the time of the call. The session BIOS token is set along the
// way and cleared again for a rematch.
SkiffLauncherCNetplayLaunch g_lnch_pending_direct_launch;
int32_t g_lnch_lan_guest_memcard_active;
int32_t g_lnch_lan_start_plan_session;

namespace {

// The size comes from the array itself, so long text is cut to fit, and null becomes an empty
// string.
template <size_t N> void put(char (&field)[N], const char* text) { std::snprintf(field, N, "%s", text ? text : ""); }

// Seat 1's player brings a memory card it shares (the first member found in seat 1 decides).
bool seat_one_shares_card(void)
{
    const int n = psx_lobby_member_count();
    for (int i = 0; i < n; i++) {
        PsxLobbyMember m{};
        // Slots count from 0, so slot 1 is the second player. The offer must be present, hold a
        // card and be shared; any one missing gives false.
        if (psx_lobby_member_get(i, &m) && m.slot == 1)
            return m.memcard_offer_present && m.has_card && m.share;
    }
    return false;
}

// The seated players (spectators and seats past 7 left out), and which of them are the host
// and this player.
struct RoomSeats {
    // Only the first count entries are set.
    int32_t seats[8];
    int count = 0;
    // Stays -1 when no seated member carries the host's id.
    int host = -1;
    int local;
};

RoomSeats room_seats(int local_seat)
{
    RoomSeats r;
    r.local = local_seat;
    const char* host_id = psx_lobby_host_player_id();
    const char* my_id = psx_lobby_player_id();
    const int n = psx_lobby_member_count();
    for (int i = 0; i < n && r.count < 8; i++) {
        PsxLobbyMember m{};
        if (!psx_lobby_member_get(i, &m) || m.spectator || m.slot < 0 || m.slot > 7)
            continue;
        r.seats[r.count++] = m.slot;
        // Empty ids are ruled out first, so a member without an id cannot match a host id that is
        // empty too.
        if (m.player_id[0] && host_id && std::strcmp(m.player_id, host_id) == 0)
            r.host = m.slot;
        // The member list overrides the seat the caller passed in, which remains only when this
        // player's id is not found among the seated members.
        if (m.player_id[0] && my_id && std::strcmp(m.player_id, my_id) == 0)
            r.local = m.slot;
    }
    return r;
}

void choose_relay(const PsxLobbyJoinInfo& j, const PsxLobbyMatchCaps& caps, SkiffLauncherCNetplayLaunch& l)
{
    // A host transport wins over ICE, and the caps' relay setting counts only when neither is in
    // use.
    if (j.transport_is_host) {
        l.force_input_relay = 0;
        l.relay_via_host = 1;
    } else if (j.transport_is_ice) {
        l.force_input_relay = l.relay_via_host = 0;
    } else {
        l.force_input_relay = caps.force_input_relay != 0;
        l.relay_via_host = 0;
    }
    // Both sides behind one address means the server relays their inputs.
    if (!l.force_input_relay && !j.transport_is_ice && j.host_endpoint[0] && j.guest_endpoint[0] &&
        std::strcmp(j.host_endpoint, j.guest_endpoint) == 0) {
        // Only the input relay flag changes here; relay_via_host keeps the value chosen above.
        l.force_input_relay = 1;
        std::fprintf(stderr, "corvane: launch force_input_relay inferred (host_endpoint==guest_endpoint=%s)\n",
                     j.host_endpoint);
    }
}

} // namespace

int ae_np_settle_start_caps(const SkiffLauncherCSettings* settings, PsxLobbyMatchCaps* caps, char* error,
                            size_t error_size)
{
    if (error && error_size)
        error[0] = 0;
    if (!caps)
        return -1;
    *caps = ae_netplay_caps_from_settings(settings);
    // This has to follow the assignment from the settings, which replaces the whole struct. Both
    // this host's setting and the card offered from seat 1 are needed.
    caps->guest_memcard_active = g_lnch_guest_memcard && seat_one_shares_card();
    std::printf("corvane: lobby guest memcard (P2 card as slot 2) = %s\n", caps->guest_memcard_active ? "on" : "off");
    std::fflush(stdout);
    const int r = psx_lobby_settle_session_bios(caps->session_bios, sizeof caps->session_bios, &caps->session_bios_crc,
                                                error, error_size);
    return r == 0 ? 0 : -1;
}

int32_t ae_np_request_start(void*, const SkiffLauncherCSettings* settings)
{
    const char* bios = settings && settings->bios_path[0] ? settings->bios_path : nullptr;
    if (g_lnch_hosting_lan)
        return ae_np_lan_start(settings, bios);
    if (ae_np_lan_mode() || !psx_lobby_is_host())
        return -1;
    ae_np_refresh_bios_offer(bios);
    ae_np_refresh_mod_offer();
    psx_lobby_set_ready(1);
    PsxLobbyMatchCaps caps{};
    char why[192] = {};
    // Nothing has been sent to start the match yet, so a refusal only records the reason as the
    // lobby's last error and drops the session BIOS token.
    if (ae_np_settle_start_caps(settings, &caps, why, sizeof why) != 0) {
        std::printf("corvane: lobby start refused: %s\n", why);
        std::fflush(stdout);
        psx_lobby_set_last_error(why);
        ae_np_set_session_bios_token(nullptr, 0);
        return -1;
    }
    if (!g_lnch_mod_plan_error.empty())
        return -1;
    ae_np_set_session_bios_token(nullptr, 0);
    // A settlement that leaves the name empty is launched as "openbios", with the CRC it gave.
    ae_np_set_session_bios_token(caps.session_bios[0] ? caps.session_bios : "openbios", caps.session_bios_crc);
    ae_np_log_settled_bios("lobby");
    return psx_lobby_request_start(&caps);
}

int32_t ae_np_launch_pending(void*)
{
    // Asking can also fetch: a ready LAN launch is copied into the global record here. The active
    // test comes first, so a record already held is not overwritten.
    if (!g_lnch_pending_direct_launch.active && ae_np_lan_mode() &&
        ae_np_lan_launch_ready(&g_lnch_pending_direct_launch))
        return 1;
    return g_lnch_pending_direct_launch.active ? 1 : psx_lobby_launch_pending() ? 1 : 0;
}

void ae_np_clear_launch_pending(void*)
{
    // The ICE agents have to be stashed before the lobby's pending launch is cleared below. A
    // launch from the global record skips this step.
    if (!g_lnch_pending_direct_launch.active && psx_lobby_launch_pending())
        psx_netplay_ice_stash_from_lobby();
    std::memset(&g_lnch_pending_direct_launch, 0, sizeof g_lnch_pending_direct_launch);
    psx_lobby_clear_launch_pending();
}

int32_t ae_np_fill_launch(void*, SkiffLauncherCNetplayLaunch* out)
{
    if (!out)
        return 0;
    if (g_lnch_pending_direct_launch.active) {
        *out = g_lnch_pending_direct_launch;
        return 1;
    }
    const PsxLobbyJoinInfo* j = psx_lobby_join_info();
    const PsxLobbyMatchCaps* caps = psx_lobby_match_caps();
    if (!j || !j->valid || !caps || !caps->v)
        return 0;
    // Starts from the caller's record, so fields not set below keep their values, and a refusal
    // further down leaves the caller's record as it was.
    SkiffLauncherCNetplayLaunch l = *out;
    const bool is_host = psx_lobby_is_host() != 0;
    l.active = 1;
    l.local_slot = j->local_seat;
    l.spectator = j->local_is_spectator != 0;
    l.spectator_relay_slot = 0;
    l.host_spectates = j->host_spectates != 0;
    // A host that spectates still takes slot 0 and is not launched as a spectator.
    if (l.host_spectates && is_host) {
        l.local_slot = 0;
        l.spectator = 0;
    } else if (l.spectator) {
        l.spectator_relay_slot = psx_lobby_local_wire_slot();
        if (l.spectator_relay_slot < 1) {
            std::fprintf(stderr,
                         "netplay: refusing to launch as a spectator - the host published no spectator relay slot "
                         "(lobby seat %d)\n",
                         j->local_seat);
            return 0;
        }
    }
    l.local_port = -1;
    put(l.bind_address, j->bind_address);
    put(l.peer_address, j->peer_address);
    l.session_id = j->session_id;
    l.input_delay = caps->input_delay;
    // Prediction is held to 2..16, so 0 becomes 2 and 20 becomes 16.
    l.input_prediction = std::clamp(int(caps->input_prediction), 2, 16);
    l.seat_count = 2 + l.host_spectates;
    const RoomSeats r = room_seats(l.spectator ? -1 : j->local_seat);
    AeSlotPlan plan{};
    // The host comes first and the others follow by seat. With the host in seat 2 and guests in 0
    // and 5, the seats are 2, 0, 5, the count is 3 and the mask is 7; the guest in seat 5 gets
    // slot 2.
    ae_np_plan_session_slots(r.seats, r.count, r.host, r.local, is_host, &plan);
    if (!l.spectator && plan.local_slot < 0) {
        std::fprintf(stderr, "netplay: this peer (seat %d) is not in the start's seat table - refusing to launch\n",
                     r.local);
        return 0;
    }
    if (!l.spectator)
        l.local_slot = plan.local_slot;
    l.local_index = plan.local_slot;
    l.player_count = plan.slot_count;
    // The larger count wins: a spectating host asks for 3 seats, but a plan of 4 slots raises that
    // to 4.
    l.seat_count = std::max(l.seat_count, plan.slot_count);
    l.wire_mask = int32_t(plan.slot_mask);
    l.plan_valid = 1;
    for (int i = 0; i < 8; i++)
        l.wire_seat[i] = plan.seats[i];
    choose_relay(*j, *caps, l);
    l.force_turn = caps->force_turn != 0;
    l.rollback = caps->rollback != 0;
    l.guest_memcard_active = caps->guest_memcard_active != 0;
    if (caps->session_bios[0])
        ae_np_set_session_bios_token(caps->session_bios, caps->session_bios_crc);
    *out = l;
    return 1;
}

int32_t ae_np_ingest_launch(void*, const char* record, char* error, size_t error_size)
{
    return psx_lobby_ingest_record(record, error, error_size);
}

void ae_np_prepare_lobby_rematch(void)
{
    // The old record must go, since ae_np_fill_launch would serve it again while it is active.
    std::memset(&g_lnch_pending_direct_launch, 0, sizeof g_lnch_pending_direct_launch);
    ae_np_set_session_bios_token(nullptr, 0);
    psx_lobby_set_ready(0);
    psx_lobby_clear_launch_pending();
    psx_lobby_clear_signals();
    psx_lobby_set_ice_signal_accept(0);
    psx_lobby_resume_waiting_room_rtt();
    if (ae_np_lan_mode())
        ae_np_lan_rematch();
}

int ae_np_leave_automatch_room_after_match(void)
{
    if (ae_np_lan_mode() || !psx_lobby_automatch_room())
        return 0;
    std::fprintf(stderr, "corvane: leaving the automatch room (no host to rematch with)\n");
    psx_lobby_leave();
    return 1;
}
