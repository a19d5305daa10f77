// The start and the end of a match: the clamps, the execution digest and content identity, the
// transport, the library session, and everything given back at the end.
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_rb.h"
#include "netplay/session/np_commit.h"
#include "netplay/session/np_diag.h"
#include "netplay/session/np_play_rb.h"
#include "netplay/session/np_sched.h"
#include "netplay/session/np_state.h"
#include "netplay/session/np_sync.h"

#include "host/present/present.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "netplay/lobby/lobby_transport.h"
#include "netplay/lobby/netplay_messages.h"
#include "platform/plat_exe_dir.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_hex.h"
#include "runtime/overlay/overlay_loader.h"

#include <cstdio>
#include <cstring>

// Starts a match from a configuration and takes it down again. psx_netplay_start clamps the
// settings, derives the content identity, picks LAN, ICE or ICE hub, creates the session, opens
// its transport, and only then fills the rest of g_np and binds the scheduler and, in rollback
// mode, the driver. Waiting-room ICE agents arrive through g_np_ice_stash, and whoever holds them
// must destroy them or hand them to the session. Scheduler and driver hold pointers into g_np, so
// psx_netplay_shutdown unbinds both before it wipes the structure, keeping only the CPU and the
// start count.
PsxNetplayState g_np;
int g_np_host_spectates;
int g_np_port_map_valid;
// Slots 0 to 2 take the configured ports, or -1 when the match has no valid map.
s32 g_np_port_of_slot[4];
// One bit per occupied seat other than our own.
u32 g_np_peer_seats;
NpContent s_content;
// Kept outside g_np on purpose of lifetime: psx_netplay_start may shut down a running match first,
// and the memset there must not lose agents already handed over for the next one.
NpIceStash g_np_ice_stash;
NpDiagStatus g_np_diag = {"off", 0, 0};
int g_psx_netplay_on = 0;

namespace {

constexpr u32 k_datagram_tag = 0x534B4E54; // "SKNT"

// psx_transport_decide returns one of these values, or a negative number when it refuses.
enum NpTransportChoice { NP_LAN = 0, NP_ICE = 1, NP_ICE_HUB = 2 };

template <std::size_t N>
void copy_text(char (&dst)[N], const char* src)
{
    // Text longer than the array is cut to N - 1 characters and still terminated; a null source
    // becomes an empty string.
    std::snprintf(dst, N, "%s", src ? src : "");
}

// The content identity into s_content: 0, or -5 for a bad identity or occupied mask.
int fill_content(const char* identity, u32 occupied, int local_slot)
{
    // Cleared first, so an empty identity returns 0 with enabled still 0, and a bad digit found
    // halfway also leaves the content disabled.
    std::memset(&s_content, 0, sizeof s_content);
    const std::size_t n = std::strlen(identity);
    if (n == 0)
        return 0;
    // An identity is exactly 64 hex digits, and the occupied mask may use only its low nine bits
    // (511 = 0x1ff).
    if (n != 64 || occupied > 511)
        return -5;
    for (std::size_t i = 0; i < 64; i++) {
        const int v = psx_hex_digit(identity[i]);
        if (v < 0)
            return -5;
        // Eight digits make one word, most significant first: digits 0 to 7 fill word 0, digits 8
        // to 15 fill word 1, so "0000001f" gives 0x1f.
        s_content.identity[i / 8] = s_content.identity[i / 8] << 4 | u32(v);
    }
    s_content.enabled = 1;
    s_content.local_slot = u8(local_slot);
    // Our own bit is added even when the mask lacks it. A spectator of a two-seat match sits in
    // slot 2, so 0x3 becomes 0x7. Agreement starts with ourselves alone.
    s_content.occupied_mask = occupied | 1u << local_slot;
    s_content.agreed_mask = 1u << local_slot;
    return 0;
}

void host_on_signal(const SkntIceSignal* signal, void*)
{
    if (signal)
        psx_lobby_send_signal(signal->type, signal->flag, signal->text);
}

// A refused hand-over: every held agent destroyed, the reason logged and left for the launcher.
int hub_refuse(const char* reason)
{
    // The discard comes first and covers whatever is still in the stash, so callers must refuse
    // before they move agents out of it.
    psx_netplay_ice_stash_discard();
    std::fprintf(stderr, "psx_netplay: host relay over ICE refused: %s\n", reason);
    psx_lobby_set_last_error(reason);
    return -5;
}

// The waiting room's ICE agents for this match: the hub seats (count) or the guest agent (0).
int ice_hub_acquire(int spectator, int local_slot, const PsxNetplayConfig& cfg, int seats,
                    SkntIceHubEntry (&entries)[8], SkntIceAgent** guest_agent)
{
    if (spectator)
        return hub_refuse("spectators are not on the ICE host-relay path");
    // Agents already in the stash win; the lobby is asked only when there are none.
    if (!psx_netplay_ice_stash_held() && !psx_netplay_ice_stash_from_lobby())
        return hub_refuse("no ICE connection was handed over for this launch");
    if (!g_np_ice_stash.host) {
        if (local_slot == 0)
            return hub_refuse("guest launch holding the host seat");
        *guest_agent = g_np_ice_stash.guest_agent;
        // Ownership has moved to the caller. Without this reset a later discard would destroy the
        // agent while the session is using it.
        g_np_ice_stash = NpIceStash{};
        return 0;
    }
    if (local_slot != 0) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "host launch with a non-host seat (%d)", local_slot);
        return hub_refuse(reason);
    }
    int lobby_seats[8], slots[8], error = 0;
    const int count = g_np_ice_stash.count;
    for (int i = 0; i < count; i++)
        lobby_seats[i] = g_np_ice_stash.seats[i].lobby_seat;
    // Seats are mapped while the stash still owns the agents, so a mapping error can go through
    // hub_refuse and destroy them all. Only after success are the agents copied out and the stash
    // emptied.
    if (psx_ice_hub_map_seats(cfg.port_of_slot, cfg.port_map_valid, seats, cfg.host_spectates, lobby_seats, count,
                              slots, &error) != 0) {
        char reason[128];
        std::snprintf(reason, sizeof reason, "cannot seat the connected players: %s",
                      psx_ice_hub_map_error_text(error));
        return hub_refuse(reason);
    }
    for (int i = 0; i < count; i++) {
        entries[i] = SkntIceHubEntry{slots[i], g_np_ice_stash.seats[i].agent};
        std::fprintf(stderr, "psx_netplay: ICE hub lobby seat %d -> session slot %d\n", lobby_seats[i], slots[i]);
    }
    g_np_ice_stash = NpIceStash{};
    // The count is above 0 for a host, which is how psx_netplay_start tells it from a guest, whose
    // result is 0 with guest_agent set.
    return count;
}

// For agents that have left the stash but were not adopted by a session. On a hub host guest_agent
// is null, and on a guest the count is 0, so one call covers both roles.
void destroy_agents(const SkntIceHubEntry* entries, int count, SkntIceAgent* guest_agent)
{
    for (int i = 0; i < count; i++)
        psx_lobby_ice_destroy_agent(entries[i].agent);
    psx_lobby_ice_destroy_agent(guest_agent);
}

int popcount(u32 v) { return __builtin_popcount(v); }

void fail_session(void)
{
    // The pointer must be nulled as well: psx_netplay_start, psx_netplay_shutdown and the getters
    // below take a non-null session as a live one.
    sknt_session_destroy(g_np.session);
    g_np.session = nullptr;
}

} // namespace

int psx_netplay_ice_stash_held(void) { return g_np_ice_stash.count > 0 || g_np_ice_stash.guest_agent; }

void psx_netplay_ice_stash_discard(void)
{
    // The stash is reset after its agents are destroyed, so a second call finds a count of 0 and
    // cannot destroy a hub agent twice.
    for (int i = 0; i < g_np_ice_stash.count; i++)
        psx_lobby_ice_destroy_agent(g_np_ice_stash.seats[i].agent);
    psx_lobby_ice_destroy_agent(g_np_ice_stash.guest_agent);
    g_np_ice_stash = NpIceStash{};
}

int psx_netplay_ice_stash_from_lobby(void)
{
    const PsxLobbyJoinInfo* join = psx_lobby_join_info();
    // Checked before the discard, so a call with no hub launch pending leaves the current stash
    // alone.
    if (!join->valid || !join->launch_ice_hub || !join->launch_pending)
        return 0;
    // Agents from an earlier hand-over are destroyed here, since the assignments below would
    // overwrite the only pointers to them.
    psx_netplay_ice_stash_discard();
    g_np_ice_stash.host = psx_lobby_is_host();
    if (g_np_ice_stash.host) {
        const int n = psx_lobby_ice_take_hub(g_np_ice_stash.seats, 8);
        if (n <= 0) {
            std::fprintf(stderr, "psx_netplay: ICE hub handover failed: %s\n", psx_lobby_ice_launch_error());
            // host may stay set, but count is still 0 and guest_agent null, so
            // psx_netplay_ice_stash_held goes on reporting an empty stash.
            return 0;
        }
        g_np_ice_stash.count = n;
        return 1;
    }
    g_np_ice_stash.guest_agent = psx_lobby_ice_take_guest_agent();
    if (!g_np_ice_stash.guest_agent) {
        std::fprintf(stderr, "psx_netplay: ICE guest handover failed: %s\n", psx_lobby_ice_launch_error());
        return 0;
    }
    return 1;
}

namespace {

// The rollback driver reads the match's own fields through its binding.
void np_rb_bind_and_start(void)
{
    // Guards the casts and pointers below: the driver gets the addresses of these fields, so their
    // sizes must match the types it reads them as.
    static_assert(sizeof(g_np.integrity_a) == sizeof(u32) && sizeof(g_np.seats) == sizeof(int));
    const PsxNetplayRbBinding b{&g_np.session,
                                &g_np.cpu,
                                &g_np.history,
                                &g_np.hc,
                                reinterpret_cast<u32*>(&g_np.integrity_a),
                                reinterpret_cast<u32*>(&g_np.integrity_b),
                                &g_np.seats,
                                &g_np.local_slot,
                                &g_np.input_delay,
                                np_publish_hist_sio,
                                np_rb_apply_frame_slot};
    // The binding goes in before the start, so the driver has the match's fields and its two
    // callbacks when it begins.
    psx_netplay_rb_bind(&b);
    psx_netplay_rb_start();
    std::printf("corvane: netplay mode=rollback (D=%d P=%d invent+contract)\n", int(g_np.input_delay),
                int(g_np.prediction));
    const std::string path = plat_executable_path();
    std::printf("corvane: rb binary path=%s size=%lld (same game version + digests; per-peer PGO OK)\n",
                path.empty() ? "(unknown)" : path.c_str(), plat_executable_size());
}

} // namespace

// Returns 0 when the match runs. Otherwise: -1 for an unusable configuration, -2 when no session
// could be created, -3 for a LAN or expected-peer failure, -4 for a refused or failed transport,
// -5 for bad content or a refused hub hand-over, -6 for a failed adoption, or
// NETPLAY_START_NO_SIGNALLING. A running match is shut down early on, so many refusals still end
// the previous one.
int psx_netplay_start(const PsxNetplayConfig* in)
{
    if (!in || !in->enabled)
        return -1;
    if (psx_mod_netplay_profile() && !psx_mod_netplay_is_active()) {
        std::fputs("corvane: title netplay profile was not committed\n", stderr);
        return -1;
    }
    PsxNetplayConfig cfg = *in;
    // Works on the local copy, leaving the caller's configuration as it was. It must precede the
    // delay floor, so that a match forced to delay-sync keeps a delay of 1 to 4.
    if (cfg.mode == PSX_NET_MODE_ROLLBACK && !psx_mod_netplay_rollback_supported()) {
        cfg.mode = PSX_NET_MODE_DELAY_SYNC;
        std::fputs("corvane: trusted netplay profile forces delay-sync\n", stderr);
    }
    if (g_np.session)
        psx_netplay_shutdown();
    np_pads_forget_cache();

    const int base = cfg.host_spectates ? 3 : 2;
    // Seats run from 2 to the base: a slot_count of 4 gives 3 when the host spectates and 2
    // otherwise, and a slot_count of 1 gives 2.
    const int seats = cfg.slot_count > base ? base : cfg.slot_count > 2 ? cfg.slot_count : 2;
    const int shown = seats < 3 ? seats : 3;
    g_np_host_spectates = cfg.host_spectates != 0;
    g_np_port_map_valid = cfg.port_map_valid != 0;
    if (g_np_port_map_valid) {
        std::fputs("corvane: netplay slot->port map:", stderr);
        for (int i = 0; i < 3; i++)
            g_np_port_of_slot[i] = cfg.port_of_slot[i];
        for (int i = 0; i < shown; i++)
            std::fprintf(stderr, " %d->%d", i, g_np_port_of_slot[i]);
        std::fputc('\n', stderr);
    } else {
        for (int i = 0; i < 3; i++)
            g_np_port_of_slot[i] = -1;
    }

    const int local = cfg.local_slot < 0 ? 0 : cfg.local_slot >= seats ? seats - 1 : cfg.local_slot;
    // The relay slot must lie beyond the players' seats, and at most at 255 because it is narrowed
    // to a u8 below.
    if (cfg.spectator && (cfg.relay_slot < 1 || cfg.relay_slot < seats || cfg.relay_slot > 255)) {
        std::fprintf(stderr, "corvane: spectator without a usable relay slot (%d, seats=%d) — refusing to start\n",
                     cfg.relay_slot, seats);
        return -1;
    }
    // A spectator takes the first slot after the players, for example 2 in a two-seat match, while
    // the wire carries its relay slot instead.
    const int session_slot = cfg.spectator ? seats : local;
    const int wire_slot = cfg.spectator ? cfg.relay_slot : 0;

    int delay = cfg.input_delay < 0 ? 0 : cfg.input_delay > 20 ? 20 : cfg.input_delay;
    // Only 1 to 4 are raised: in rollback a delay of 3 becomes 5, while 0 stays 0.
    if (cfg.mode == PSX_NET_MODE_ROLLBACK && delay >= 1 && delay <= 4) {
        std::fprintf(stderr, "corvane: rb session delay floor %u → 5 (rollback min)\n", unsigned(delay));
        delay = 5;
    }
    const u32 session_word = psx_mod_netplay_session_id(cfg.session_id ? cfg.session_id : 1);

    const u32 all = (1u << seats) - 1;
    u32 occupied = all;
    // A zero mask means that all seats are taken. Otherwise our own seat is added before the cut
    // to the real seats: with three seats, slot 0 and a mask of 0x2, 0x7 & 0x3 leaves 0x3, so seat
    // 2 counts as empty. A spectator's bit lies outside the seats and drops out.
    if (cfg.occupied_mask)
        occupied &= cfg.occupied_mask | 1u << session_slot;
    if (occupied != all)
        std::fprintf(stderr, "psx_netplay: occupied_mask=0x%x (sparse seats get local neutral inputs)\n", occupied);

    char fp[65];
    if (np_content_fp_lower(cfg.content_fp, fp) != 0)
        return -5;
    char digest[65], identity[65] = {};
    // The fingerprint feeds the execution digest, and the mod layer turns that digest into the
    // identity that fill_content parses. A failure in the lowering, the identity or the parse
    // stops the start before a transport is opened.
    np_execution_digest(fp, digest);
    if (!psx_mod_netplay_content_identity(digest, identity))
        return -5;
    if (fill_content(identity, occupied, session_slot) != 0)
        return -5;
    g_np_port_of_slot[3] = 0;
    const int input_player = cfg.input_player == 0 || cfg.input_player == 1 ? cfg.input_player : 0;

    // The transport.
    const int connected_lobby = psx_lobby_connected() && psx_lobby_in_lobby();
    const int has_peer = cfg.peer[0] != 0;
    int choice;
    // The lobby's own choice of ICE applies only when no relay flag is set; with one set,
    // psx_transport_decide rules.
    if (connected_lobby && !cfg.force_input_relay && !cfg.host_relay_ice && !cfg.host_relay &&
        psx_lobby_join_info()->launch_transport_ice) {
        std::fputs("psx_netplay: lobby launch transport=ice — ICE peer-to-peer\n", stderr);
        choice = NP_ICE;
    } else {
        choice = psx_transport_decide(cfg.transport, cfg.host_relay_ice, cfg.host_relay, cfg.force_input_relay,
                                      psx_lobby_in_lobby(), has_peer, 1);
        if (choice < 0) {
            if (cfg.host_relay_ice)
                std::fprintf(stderr, "psx_netplay: host relay over ICE refused (%s)\n",
                             cfg.transport == PSX_NET_TRANSPORT_LAN ? "PSX_NET_TRANSPORT=lan forces UDP"
                                                                    : "this build has no ICE");
            else
                std::fputs("psx_netplay: Vrax online / force_input_relay needs a peer or SFU endpoint (empty peer)\n",
                           stderr);
            return -4;
        }
        if (choice == NP_ICE_HUB)
            std::fputs("psx_netplay: host relay over ICE - adopting the waiting room's connected agents (no UDP "
                       "bind, no dial)\n",
                       stderr);
        else if (choice == NP_LAN && cfg.host_relay)
            std::fprintf(stderr, "psx_netplay: host relay - LAN transport (%s)\n", has_peer ? "dial host" : "host binds");
        else if (choice == NP_LAN && (cfg.force_input_relay || psx_lobby_in_lobby()) &&
                 cfg.transport != PSX_NET_TRANSPORT_LAN)
            std::fprintf(stderr, "psx_netplay: server input relay - LAN transport to %s\n", cfg.peer);
    }

    // ICE's candidates travel as the lobby's room signals: without a lobby the agent would only
    // wait out the link stall.
    if (choice == NP_ICE && !psx_lobby_signal_path()) {
        std::fputs("psx_netplay: ICE transport refused: no lobby connection to carry its signals "
                   "(PSX_NET_TRANSPORT=ice needs a lobby match)\n",
                   stderr);
        return NETPLAY_START_NO_SIGNALLING;
    }

    SkntIceHubEntry hub[8] = {};
    int hub_count = 0;
    SkntIceAgent* guest_agent = nullptr;
    // From here the agents belong to these locals, so a failure before the session adopts them
    // must call destroy_agents. A refused acquire has already destroyed what the stash held.
    if (choice == NP_ICE_HUB) {
        hub_count = ice_hub_acquire(cfg.spectator, local, cfg, seats, hub, &guest_agent);
        if (hub_count < 0)
            return -5;
    }

    SkntSessionConfig sc{};
    sc.player_count = u8(seats);
    sc.local_slot = u8(session_slot);
    sc.observer_wire_slot = u8(wire_slot);
    sc.input_delay = u8(delay);
    sc.resend_depth = 3;
    sc.session_word = session_word;
    sc.tag = k_datagram_tag;
    sc.active_slot_mask = occupied;
    SkntSessionCallbacks cb{};
    cb.sample_local = host_sample_local;
    cb.publish = host_publish;
    // Only plain ICE sends its signals through the lobby; hub agents arrive already connected.
    cb.emit_signal = choice == NP_ICE ? host_on_signal : nullptr;
    cb.user = &g_np;
    g_np.session = sknt_session_create(&sc, &cb);
    if (!g_np.session) {
        destroy_agents(hub, hub_count, guest_agent);
        return -2;
    }

    if (choice == NP_ICE) {
        SkntIceConfig ice{};
        if (np_ice_configure(cfg.force_turn, !cfg.spectator && session_slot == 0, &ice) != 0) {
            fail_session();
            return -4;
        }
        if (sknt_session_start_ice(g_np.session, &ice) != 0) {
            // A failed ICE start ends here rather than trying LAN.
            std::fputs("psx_netplay: start_ice failed; refusing unsafe LAN fallback for an online lobby\n", stderr);
            fail_session();
            return -4;
        }
    } else if (choice == NP_ICE_HUB) {
        // A host adopts one agent per connected player, a guest its single agent to the host. When
        // adoption fails the agents are still ours, so they are destroyed along with the session.
        const int rc = hub_count > 0 ? sknt_session_start_ice_hub_adopt(g_np.session, hub, hub_count)
                                     : sknt_session_adopt_ice_agent(g_np.session, guest_agent);
        if (rc != 0) {
            destroy_agents(hub, hub_count, guest_agent);
            std::fputs("psx_netplay: ICE adopt failed; the match is not started\n", stderr);
            psx_lobby_set_last_error("The connection to the host was lost before the match started.");
            fail_session();
            return -6;
        }
    } else if (sknt_session_start_lan(g_np.session, cfg.bind, cfg.peer) != 0) {
        fail_session();
        return -3;
    } else if (!cfg.peer[0] && cfg.expect_peers[0]) {
        // Applies only to the side that binds without a peer of its own. An unreadable list fails
        // the start, so the match never runs without the restriction that was asked for.
        if (sknt_session_expect_peers(g_np.session, cfg.expect_peers) != 0) {
            std::fprintf(stderr, "psx_netplay: the expected players' addresses '%s' cannot be read\n",
                         cfg.expect_peers);
            fail_session();
            return -3;
        }
        std::fprintf(stderr, "psx_netplay: admitting the other player only from %s\n", cfg.expect_peers);
    }

    copy_text(g_np_diag.architecture, cfg.host_relay_ice      ? "ice_host_relay"
                                      : cfg.force_input_relay ? "server_relay"
                                      : seats < 3             ? "p2p"
                                                              : "host_relay");
    g_np_diag.max_players = seats;
    g_np_diag.players = cfg.player_count >= 1 ? cfg.player_count : seats;
    psx_frontend_netplay_force_sw_gpu();
    // Set only once the transport is up, so the failure paths above have no active flag to undo.
    g_np.active = 1;
    g_psx_netplay_on = 1;
    sknt_hc_reset(&g_np.hc);
    g_np.rollback = cfg.mode == PSX_NET_MODE_ROLLBACK;
    sknt_ih_reset(&g_np.history, seats);
    g_np.wire_rewind_busy = 0;
    g_np.wire_rewind_tick = 0;
    g_np.wire_rewind_slot = -1;

    g_np.ice = choice == NP_ICE;
    g_np.ice_hub = choice == NP_ICE_HUB;
    g_np.seats = seats;
    g_np.local_slot = session_slot;
    g_np.spectator = cfg.spectator != 0;
    g_np.host_spectates = cfg.host_spectates != 0;
    // Seat 0 of a two-seat match gets 0x2, one peer, so the hash check receives a mask of 0. A
    // spectator in slot 2 gets 0x3, two peers, and passes that mask on.
    const u32 peers = occupied & ~(1u << session_slot) & all;
    g_np_peer_seats = peers;
    sknt_hc_set_peer_mask(&g_np.hc, popcount(peers) >= 2 ? peers : 0);
    if (cfg.host_spectates)
        std::fprintf(stderr,
                     "corvane: HOST SPECTATES - slot 0 runs the match with a muted pad; %d pad port(s) at session "
                     "slot - 1\n",
                     np_pad_count());
    if (cfg.spectator)
        std::fprintf(stderr,
                     "corvane: SPECTATING - simulating %d seat(s) from the wire, relay slot %u, contributing no input\n",
                     seats, unsigned(wire_slot));

    g_np.input_player = input_player;
    g_np.input_delay = delay;
    g_np.prediction = cfg.prediction < 2 ? 2 : cfg.prediction > 16 ? 16 : cfg.prediction;
    const std::string force_env = psx_switch_text_now("PSX_NET_FORCE_TURN");
    // A leading 1 or 0 in the environment switch overrides the configuration; other text, or none,
    // leaves force_turn to decide.
    const int relay_forced = force_env[0] == '1' ? 1 : force_env[0] == '0' ? 0 : cfg.force_turn != 0;
    // The record is a local, but the addresses in it point into the global g_np, so they stay
    // valid after this function returns.
    NpSchedBindRecord bind{&g_np.session, &g_np.input_delay, &g_np.prediction, &g_np.local_slot, u32(relay_forced)};
    np_sched_bind(&bind);
    np_take_integrity_words();
    if (g_np.rollback)
        np_rb_bind_and_start();

    sio_set_multitap(np_pad_count() > 2);

    g_np.guest_memcard = cfg.guest_memcard != 0;
    // Without a guest memory card there is nothing to wait for, so the card counts as settled from
    // the start.
    g_np.guest_card_settled = !g_np.guest_memcard;
    g_np.verify_slot = -1;
    g_np.force_input_relay = cfg.force_input_relay != 0;
    g_np.session_word = session_word;
    g_np.is_host = session_slot == 0;
    g_np.frames_finished = 0;
    g_np.start_count++;
    g_starv = NpStarv{};
    g_np.cards_synced = 0;
    g_np.card_probe_sent = g_np.card_upload_sent = 0;
    np_divergence_reset();
    np_diag_reset();
    copy_text(g_np.bind_text, cfg.bind);
    copy_text(g_np.peer_text, cfg.peer);
    if (choice == NP_ICE && connected_lobby) {
        copy_text(g_np.match_kind, "hosted_lobby");
        copy_text(g_np.lobby_url, psx_lobby_default_url());
        copy_text(g_np.lobby_id, psx_lobby_join_info()->lobby_id);
        // In a hosted lobby the lobby names the host, replacing the guess from slot 0 above.
        g_np.is_host = psx_lobby_is_host();
    } else {
        copy_text(g_np.match_kind, "direct_ip");
    }

    sio_netplay_canonicalize_session_pads(2);
    std::fprintf(stderr,
                 "psx_netplay: started transport=%s slot=%d input_player=%d session=%u delay=%u force_input_relay=%d "
                 "force_turn=%d bind=%s peer=%s\n",
                 choice == NP_ICE_HUB ? "ice_hub" : choice == NP_ICE ? "ice" : "lan", session_slot, input_player,
                 session_word, unsigned(delay), g_np.force_input_relay, relay_forced, cfg.bind,
                 choice == NP_LAN ? cfg.peer : "(ice)");
    return 0;
}

void psx_netplay_shutdown(void)
{
    // The saves go back first, while g_np still describes the match; the memset below wipes
    // guest_memcard and the rest.
    np_guest_saves_restore();
    np_diag_file_close();
    np_diag_reset();
    if (g_np.session) {
        // The bye needs a live session, so it goes out before the destroy.
        sknt_session_send_bye(g_np.session);
        sknt_session_destroy(g_np.session);
        g_np.session = nullptr;
    }
    // The driver is stopped before its binding is taken away, and both unbinds come before the
    // memset because the bindings point into g_np.
    psx_netplay_rb_shutdown();
    psx_netplay_rb_bind(nullptr);
    np_sched_bind(nullptr);
    g_np_host_spectates = 0;
    g_np_port_map_valid = 0;
    // The bound CPU stays, and the start count goes on counting (it names each match).
    CPUState* cpu = g_np.cpu;
    const u32 starts = g_np.start_count;
    std::memset(&g_np, 0, sizeof g_np);
    g_np.cpu = cpu;
    g_np.start_count = starts;
    sknt_hc_reset(&g_np.hc);
    g_starv = NpStarv{};
    g_psx_netplay_on = 0;
    psx_netplay_cold_reset();
}

// Leaves g_np alone and resets only state kept elsewhere: pads, rollback play, the driver, the
// overlay loader's lazy misses and the interrupt resume latches. Shutdown runs it last.
void psx_netplay_cold_reset(void)
{
    np_pads_reset();
    np_rb_play_reset();
    psx_netplay_rb_cold_reset();
    overlay_loader_clear_lazy_miss();
    psx_irq_clear_resume_latches();
}

void psx_netplay_bind_cpu(CPUState* cpu) { g_np.cpu = cpu; }

// The mirror is the flag (tests standing in for a running match set it alone).
int psx_netplay_active(void) { return g_psx_netplay_on; }
// Gives -1 without a session, so that slot 0 always means a real seat.
int psx_netplay_local_slot(void) { return g_np.session ? g_np.local_slot : -1; }
int psx_netplay_is_host(void) { return g_np.active && g_np.is_host; }
u32 psx_netplay_sim_tick(void) { return g_np.session ? sknt_session_sim_tick(g_np.session) : 0; }
