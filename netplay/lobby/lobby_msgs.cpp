// The server's messages applied to the client record: identity, TURN credentials, the room
// entered, updated, launched and left, seat swaps, signals and errors (the room list, chats
// and member table in lobby_lists.cpp); the hand-off replay and the launch-pending queries.
// One pass over fixed records per message, no allocation (the hand-off copies aside).
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_conn.h"

#include "netplay/lib/sknt_host_ice.h"
#include "netplay/lib/sknt_host_relay.h"
#include "netplay/lib/sknt_lan_beacon.h"
#include "netplay/lobby/lobby_automatch.h"
#include "netplay/lobby/lobby_caps.h"
#include "netplay/lobby/lobby_json.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Set by an accepted hand-off and not cleared again in this process, which makes
// psx_lobby_match_launched answer 0 outside a scripted match.
unsigned char g_handoff_active;

void copy_text(char* dst, size_t cap, const char* src) { lobby_copy_text(dst, cap, src); }

bool eq(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Empties the room's ring by its indices. chat_seq goes on counting, so a line of the next room
// does not repeat a number, and the server chat is untouched.
void chat_ring_clear(void) { g_lc.chat_head = g_lc.chat_count = 0; }

void rtt_reset(void)
{
    // -1 marks a seat without a measurement; on_signal replaces it with the first value and then
    // keeps the largest.
    for (int& r : g_lc.member_rtt_ms)
        r = -1;
    g_lc.next_rtt_ping_ms = 0;
}

void ingest_host_player_id(const char* json)
{
    char id[40];
    lobby_get_str(json, "host_player_id", id);
    // A message without the id must not erase the host already known.
    if (id[0])
        copy_text(g_lc.host_player_id, sizeof g_lc.host_player_id, id);
}

void ingest_match_caps_from_json(const char* json)
{
    static char obj[PSX_LOBBY_CAPS_MEMBER_SIZE];
    if (json_extract_object(json, "match_caps", obj, sizeof obj))
        parse_match_caps_object(obj, &g_lc.caps);
}

void on_welcome(const char* json)
{
    lobby_get_str(json, "player_id", g_lc.player_id);
    automatch_welcome_reset();
    g_lc.room_from_automatch = 0;
    queue_hello();
    std::fprintf(stderr, "psx_lobby: hello as \"%s\" for game \"%s\"\n", g_lc.display_name,
                 g_lc.game_name[0] ? g_lc.game_name : "(none)");
    psx_lobby_request_list();
    if (lobby_connected() && g_lc.pending_count < PSX_LOBBY_QUEUE_SLOTS)
        queue_send("{\"op\":\"get_turn_credentials\"}");
    g_lc.turn.requested = 1;
}

void on_turn_credentials(const char* json)
{
    const int ok = json_get_bool(json, "ok", 0);
    PsxLobbyTurnCredentials& t = g_lc.turn;
    // Emptied before the answer is looked at, so a failed or incomplete one leaves no older
    // credentials in use.
    t = PsxLobbyTurnCredentials{};
    if (!ok) {
        char err[64];
        lobby_get_str(json, "error", err);
        std::fprintf(stderr,
                     "psx_lobby: turn_credentials failed (%s) — online ICE requires Coturn (or PSX_NET_TURN_* / "
                     "PSX_NET_ALLOW_STUN_ONLY=1)\n",
                     err[0] ? err : "unknown");
        return;
    }
    // Filled aside and copied once complete, so a half-read record is not marked valid. An empty
    // stun_host is accepted; the TURN host, user and password are required.
    PsxLobbyTurnCredentials got{};
    lobby_get_str(json, "stun_host", got.stun_host);
    lobby_get_str(json, "turn_host", got.turn_host);
    lobby_get_str(json, "username", got.user);
    lobby_get_str(json, "password", got.pass);
    got.stun_port = json_get_int(json, "stun_port", 3478);
    got.turn_port = json_get_int(json, "turn_port", 3478);
    got.lifetime = uint32_t(json_get_int(json, "ttl_secs", 86400));
    if (!got.turn_host[0] || !got.user[0] || !got.pass[0]) {
        std::fputs("psx_lobby: turn_credentials ok but incomplete fields\n", stderr);
        return;
    }
    got.valid = 1;
    got.issued = uint64_t(std::time(nullptr));
    t = got;
    std::fprintf(stderr, "psx_lobby: turn_credentials ok stun=%s:%d turn=%s:%d user=%s ttl=%us\n",
                 t.stun_host[0] ? t.stun_host : "(none)", t.stun_port, t.turn_host, t.turn_port, t.user,
                 unsigned(t.lifetime));
}

// What entering a room ("created", "joined") resets.
void enter_room(int host)
{
    chat_ring_clear();
    ice_launch_discard();
    g_lc.join.ice_hub = g_lc.join.launch_ice_hub = 0;
    g_lc.in_lobby = 1;
    g_lc.is_host = host;
    g_lc.join.valid = 1;
    g_lc.all_ready = 0;
    // The launch flag exists twice, in g_lc and in the join record, and whoever changes one must
    // change the other, as the functions below do.
    g_lc.launch_pending = g_lc.join.launch_pending = 0;
    // The peer's first round-trip signals can reach this client in the same read as the room
    // message, before the pump's probe step would switch acceptance on: taken now, they wait in
    // the ring for the probe's agent (the step switches it off again without a peer).
    g_lc.ice_signal_accept = 1;
    rtt_reset();
}

// A negative players_default, passed for a room just created, makes the count 1 whatever the
// message says. on_joined assumes seat 1, 2 players and 2 slots where the message leaves them out.
void read_room_endpoints(const char* json, int slot_default, int players_default, int slots_default)
{
    PsxLobbyJoinInfo& j = g_lc.join;
    lobby_get_str(json, "lobby_id", j.lobby_id, 40);
    j.session_id = uint32_t(json_get_int(json, "session_id", 1));
    j.local_seat = json_get_int(json, "local_slot", slot_default);
    lobby_get_str(json, "host_endpoint", j.host_endpoint);
    lobby_get_str(json, "guest_endpoint", j.guest_endpoint);
    j.player_count = players_default < 0 ? 1 : json_get_int(json, "player_count", players_default);
    j.max_slots = json_get_int(json, "max_slots", slots_default);
    j.last_error[0] = 0;
}

void on_created(const char* json)
{
    enter_room(1);
    read_room_endpoints(json, 0, -1, g_lobby_max_slots);
    // Whoever creates the room is its host until the message names one; the id read next replaces
    // this one.
    if (g_lc.player_id[0])
        copy_text(g_lc.host_player_id, sizeof g_lc.host_player_id, g_lc.player_id);
    ingest_host_player_id(json);
    ingest_match_caps_from_json(json);
    fill_peer_bind_from_join();
    parse_slots_array(json);
    // A created message without slots would leave the host out of its own room, so one row is made
    // at index 0 from the local id and name.
    if (g_lc.member_count == 0) {
        PsxLobbyMember& m = g_lc.members[0];
        m = PsxLobbyMember{};
        copy_text(m.player_id, sizeof m.player_id, g_lc.player_id);
        copy_text(m.display_name, sizeof m.display_name, g_lc.display_name);
        g_lc.member_count = 1;
    }
    g_host_adv_state = 1;
    g_host_adv_deadline_ms = lobby_now_ms() + 500;
    lobby_lan_beacon_publish_update();
}

void on_joined(const char* json)
{
    // Read before automatch_reset, after which the state could no longer tell how the room was
    // found.
    const int am = automatch_state();
    g_lc.room_from_automatch = am == 2 || am == 3;
    automatch_reset();
    enter_room(0);
    read_room_endpoints(json, 1, 2, 2);
    ingest_host_player_id(json);
    ingest_match_caps_from_json(json);
    fill_peer_bind_from_join();
    parse_slots_array(json);
}

void on_lobby_update(const char* json)
{
    PsxLobbyJoinInfo& j = g_lc.join;
    g_lc.in_lobby = 1;
    lobby_get_str(json, "host_endpoint", j.host_endpoint);
    lobby_get_str(json, "guest_endpoint", j.guest_endpoint);
    // The present value is the default, so an update may leave out the counts and the session id;
    // all_ready has no such memory and falls to 0.
    j.player_count = json_get_int(json, "player_count", j.player_count);
    j.max_slots = json_get_int(json, "max_slots", j.max_slots);
    j.session_id = uint32_t(json_get_int(json, "session_id", int(j.session_id)));
    g_lc.all_ready = json_get_bool(json, "all_ready", 0);
    ingest_host_player_id(json);
    // The two ids are compared on each update, so the role follows when the server names another
    // host; with either id unknown it stays as it was.
    if (g_lc.host_player_id[0] && g_lc.player_id[0])
        g_lc.is_host = eq(g_lc.host_player_id, g_lc.player_id);
    ingest_match_caps_from_json(json);
    fill_peer_bind_from_join();
    parse_slots_array(json);
}

// Why a launch on endpoints cannot go ahead, or null.
const char* launch_refusal(const char* transport)
{
    const PsxLobbyJoinInfo& j = g_lc.join;
    const bool relayed = !j.transport_is_host && using_server_input_relay();
    const bool no_peer = endpoint_port_is_zero(j.peer_address);
    // A count below 2 gives way to the room's size: 1 player and 4 slots give 4, and the host then
    // needs no guest endpoint in the test below.
    const int players = j.player_count < 2 ? j.max_slots : j.player_count;
    if (relayed)
        return no_peer ? "missing_endpoints" : nullptr;
    if (eq(transport, "ice_p2p")) {
        std::fputs("psx_lobby: launch transport=ice_p2p refused — online lobbies require SFU (§108; upgrade lobby "
                   "server)\n",
                   stderr);
        return "sfu_required";
    }
    // Both sides need the host endpoint; a guest also needs a peer port other than zero, and a
    // host needs the guest endpoint when there are fewer than 3 players.
    if (!j.host_endpoint[0] || (!g_lc.is_host && no_peer) || (g_lc.is_host && players < 3 && !j.guest_endpoint[0]))
        return "missing_endpoints";
    return nullptr;
}

// Ends the waiting room's work: the probes close, the signals are reset and the LAN beacon stops.
// For a hub launch on_launch calls ice_launch_capture before this, while the probe has not yet
// been closed here.
void accept_launch(void)
{
    g_lc.join.last_error[0] = 0;
    g_lc.launch_pending = g_lc.join.launch_pending = 1;
    // Stays 1 after the pending flag is cleared; psx_lobby_resume_waiting_room_rtt or leaving the
    // room sets it back.
    g_lc.rtt_suspended = 1;
    lobby_ice_rtt_close();
    lobby_rtt_probe_close();
    lobby_signals_reset();
    sknt_lan_beacon_close(&g_lan_beacon_pub);
    g_host_adv_state = 0;
    g_host_adv_deadline_ms = 0;
}

void refuse_launch(const char* code)
{
    copy_text(g_lc.join.last_error, sizeof g_lc.join.last_error, code);
    g_lc.launch_pending = g_lc.join.launch_pending = 0;
}

// A launch is applied in order: transport, caps, relay, member table, then the verdict. The
// verdict takes the first case that fits: ICE hub, peer-to-peer ICE, or the endpoint checks of
// launch_refusal.
void on_launch(const char* json)
{
    PsxLobbyJoinInfo& j = g_lc.join;
    char relay[64], transport[16], relay_via[12];
    lobby_get_str(json, "host_endpoint", j.host_endpoint);
    lobby_get_str(json, "guest_endpoint", j.guest_endpoint);
    lobby_get_str(json, "relay_endpoint", relay);
    lobby_get_str(json, "transport", transport);
    j.transport_is_host = eq(transport, "host");
    j.transport_is_ice = j.launch_transport_ice = eq(transport, "ice");
    if (g_host_relay)
        sknt_host_relay_release_port(g_host_relay);
    ice_launch_discard();
    // Cleared so that the test after ice_launch_capture sees this launch's error and not an older
    // one.
    g_il.error[0] = 0;
    j.player_count = json_get_int(json, "player_count", j.player_count);
    j.max_slots = json_get_int(json, "max_slots", j.max_slots);
    j.session_id = uint32_t(json_get_int(json, "session_id", int(j.session_id)));
    ingest_match_caps_from_json(json);
    lobby_get_str(json, "relay_via", relay_via);
    // Taken from the launch itself after match_caps, so it overrides what the caps object or an
    // earlier launch left.
    g_lc.caps.relay_via_ice = eq(relay_via, "ice");
    if (g_lc.caps.relay_via_ice)
        g_lc.caps.v = 1;
    j.ice_hub = j.launch_ice_hub = g_lc.caps.relay_via_ice && j.transport_is_host;
    // A relay endpoint with a port other than zero replaces both the host and the guest endpoint
    // and forces the input relay. A launch with transport ice ignores it.
    if (!j.transport_is_ice && relay[0] && !endpoint_port_is_zero(relay)) {
        char old[64];
        copy_text(old, sizeof old, relay);
        if (rewrite_relay_endpoint_to_lobby_host(relay) != 0)
            std::fprintf(stderr, "psx_lobby: relay_endpoint %s → %s (WS peer/host)\n", old, relay);
        copy_text(j.host_endpoint, sizeof j.host_endpoint, relay);
        copy_text(j.guest_endpoint, sizeof j.guest_endpoint, relay);
        g_lc.caps.v = 1;
        g_lc.caps.force_input_relay = 1;
    } else if (g_lc.caps.v) {
        // No relay is used in this launch, so the flag of an earlier one must not survive in the
        // caps.
        g_lc.caps.force_input_relay = 0;
    }
    // Comes after the endpoints have their final values, relay included, and before launch_refusal
    // tests j.peer_address.
    fill_peer_bind_from_join();
    parse_slots_array(json);
    if (j.ice_hub) {
        ice_launch_capture();
        if (g_il.error[0]) {
            refuse_launch("ice_not_connected");
            std::fprintf(stderr, "psx_lobby: launch refused - %s\n", g_il.error);
            return;
        }
        accept_launch();
        return;
    }
    if (j.transport_is_ice) {
        std::fputs("psx_lobby: launch transport=ice (peer-to-peer, signalled over the lobby)\n", stderr);
        accept_launch();
        return;
    }
    if (const char* code = launch_refusal(transport))
        refuse_launch(code);
    else
        accept_launch();
}

void on_chat(const char* json, bool server)
{
    char text[256], from_id[40], from[64], mid[40], account[40];
    lobby_get_str(json, "text", text);
    lobby_get_str(json, "from_player_id", from_id);
    lobby_get_str(json, "from", from);
    lobby_get_str(json, "mid", mid);
    lobby_get_str(json, "from_account", account);
    if (server)
        schat_push(from_id, from, text, mid, account);
    else
        chat_push(from_id, from, text, mid, account, json_get_bool(json, "system", 0));
}

void on_signal(const char* json)
{
    static char text[2048];
    char from[40];
    const int type = json_get_int(json, "type", 0);
    const int flag = json_get_int(json, "flag", 0);
    lobby_get_str(json, "text", text);
    lobby_get_str(json, "from_player_id", from);
    if (type == 100 || type == 101)
        return;
    if (sknt_host_ice_sig_is_ours(type)) {
        // Seat and role come from the member table, not from the message: a sender without a seat
        // there is refused, and so is a spectator.
        const int seat = member_slot_for_player(from);
        bool spectator = false;
        for (int i = 0; i < g_lc.member_count; i++)
            if (eq(g_lc.members[i].player_id, from))
                spectator = g_lc.members[i].spectator != 0;
        // Gathering done carries no text; every other hub record does.
        lobby_host_ice_refresh();
        if (g_host_ice && (text[0] || type == 135) && seat >= 0 && !spectator)
            sknt_host_ice_push_signal(g_host_ice, from, seat, type, flag, text);
        else
            std::fprintf(stderr, "psx_lobby: host-ice signal from \"%s\" refused (not a seated player)\n", from);
        return;
    }
    if (type == 102) {
        const int seat = member_slot_for_player(from);
        const int index = seat < 0 ? -1 : lobby_rtt_index(seat);
        char* end = nullptr;
        const long ms = std::strtol(text, &end, 10);
        // end == text means no number was read. Values outside 0 to 60000 ms are dropped, and so
        // is a sender without a seat.
        if (index < 0 || end == text || ms < 0 || ms > 60000)
            return;
        // Keeps the worst value since rtt_reset: 40, 55, 30 leaves 55.
        if (g_lc.member_rtt_ms[index] < 0 || g_lc.member_rtt_ms[index] < ms)
            g_lc.member_rtt_ms[index] = int(ms);
        return;
    }
    enqueue_signal(from, type, flag, text);
}

void on_error(const char* json)
{
    char code[64];
    lobby_get_str(json, "code", code);
    copy_text(g_lc.join.last_error, sizeof g_lc.join.last_error, code);
    if (automatch_claim_error(code, json))
        return;
    // An error other than need_mods drops the list of an earlier refusal; a list that fails to
    // parse (n below 0) leaves the count at 0 too.
    g_lc.need_mods_count = 0;
    g_lc.need_mods_can_transfer = 0;
    if (eq(code, "need_mods")) {
        const int n = parse_mod_pkg_array(json, "need_mods", g_lc.need_mods);
        if (n >= 0) {
            g_lc.need_mods_count = n;
            g_lc.need_mods_can_transfer = json_get_bool(json, "can_transfer", 0);
        }
    }
    static const char* const k_refusals[] = {"bad_password",   "full",          "gone",
                                             "already_in_lobby", "lobby_limit", "version_mismatch",
                                             "game_mismatch",  "disc_mismatch", "need_mods"};
    bool refusal = false;
    for (const char* r : k_refusals)
        refusal = refusal || eq(code, r);
    // Inside a room an ordinary error leaves the join record valid; a refusal code, or an error
    // while in no room, means that there is no room to use it for.
    if (!g_lc.in_lobby || refusal)
        g_lc.join.valid = 0;
}

void on_left(void)
{
    chat_ring_clear();
    ice_launch_discard();
    automatch_reset();
    g_lc.room_from_automatch = 0;
    g_lc.swap_incoming = 0;
    g_lc.swap_result = 0;
    g_lc.rtt_suspended = 0;
    lobby_ice_rtt_close();
    lobby_rtt_probe_close();
    g_host_adv_state = 0;
    g_host_adv_deadline_ms = 0;
    // The whole join record goes, last_error and its launch flags included. The player id, the
    // TURN credentials and the server chat are not tied to the room and stay.
    g_lc.join = PsxLobbyJoinInfo{};
    g_lc.in_lobby = g_lc.is_host = 0;
    g_lc.host_player_id[0] = 0;
    g_lc.member_count = g_lc.local_ready = g_lc.all_ready = g_lc.launch_pending = 0;
    psx_lobby_caps_reset(&g_lc.caps);
    rtt_reset();
}

} // namespace

// Outcomes are left in g_lc and not returned, so a caller that needs one looks there. An op known
// neither to this chain nor to automatch is dropped without a message.
void handle_server_json(const char* json)
{
    if (!json)
        return;
    char op[32];
    op[0] = 0;
    if (!json_get_str(json, "op", op, sizeof op))
        return;
    if (eq(op, "welcome"))
        on_welcome(json);
    else if (eq(op, "turn_credentials"))
        on_turn_credentials(json);
    else if (eq(op, "lobby_list"))
        lobby_apply_list(json);
    else if (eq(op, "created"))
        on_created(json);
    else if (eq(op, "host_endpoint_ok"))
        return;
    else if (eq(op, "joined"))
        on_joined(json);
    else if (eq(op, "lobby_update"))
        on_lobby_update(json);
    else if (eq(op, "launch"))
        on_launch(json);
    else if (eq(op, "seat_swap_ask")) {
        g_lc.swap_incoming = 1;
        lobby_get_str(json, "asker_player_id", g_lc.swap_asker_player_id);
        lobby_get_str(json, "asker_name", g_lc.swap_asker_name);
        g_lc.swap_from_slot = json_get_int(json, "from_slot", -1);
    } else if (eq(op, "seat_swap_result"))
        g_lc.swap_result = json_get_bool(json, "accept", 0) ? 2 : -1;
    else if (eq(op, "server_chat"))
        on_chat(json, true);
    else if (eq(op, "chat"))
        on_chat(json, false);
    else if (eq(op, "signal"))
        on_signal(json);
    else if (automatch_handle_op(op, json))
        return;
    else if (eq(op, "error"))
        on_error(json);
    else if (eq(op, "lobby_closed") || eq(op, "left") || eq(op, "kicked"))
        on_left();
}

int psx_lobby_ingest_record(const char* record, char* err, size_t err_size)
{
    // The room is replayed first because on_launch builds on the join record: counts and a session
    // id missing from the launch keep the room's values.
    if (psx_lobby_replay_room(record, err, err_size) != 0)
        return -1;
    char* launch = handoff_object(record, "handoff_launch");
    if (!launch) {
        if (err && err_size)
            copy_text(err, err_size, "the launch record has no launch");
        return -1;
    }
    // The stored launch takes the path of a live message, so it needs its own op member;
    // launch_pending afterwards tells whether it was accepted.
    handle_server_json(launch);
    delete[] launch;
    if (g_lc.launch_pending) {
        g_handoff_active = 1;
        return 0;
    }
    if (err && err_size) {
        if (g_lc.join.last_error[0])
            std::snprintf(err, err_size, "the match could not be joined: %s", g_lc.join.last_error);
        else
            copy_text(err, err_size, "the launch was refused");
    }
    return -1;
}

int psx_lobby_handoff_active(void) { return g_handoff_active; }
int psx_lobby_launch_pending(void) { return g_lc.launch_pending; }

void psx_lobby_clear_launch_pending(void)
{
    // rtt_suspended is left set: the launch has been taken, but psx_lobby_match_launched must
    // still see a match in progress.
    g_lc.launch_pending = g_lc.join.launch_pending = 0;
    lobby_ice_rtt_close();
    lobby_rtt_probe_close();
}

void psx_lobby_resume_waiting_room_rtt(void)
{
    // Outside a scripted match this is what turns psx_lobby_match_launched back to 0 when the
    // players return to the same room.
    g_lc.rtt_suspended = 0;
    lobby_ice_rtt_close();
    lobby_rtt_probe_close();
}
