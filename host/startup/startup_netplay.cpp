// The boot's netplay steps: the match start (the disc checked for online play, the input
// player and the mod plan fingerprint settled, a failed start explained) and the admission of
// the first guest frame.
#include "host/startup/startup_netplay.h"

#include "host/host_settings.h"
#include "host/present/present.h"
#include "host/startup/netplay_glue.h"
#include "host/startup/startup_boot.h"
#include "host/startup/startup_disc.h"
#include "mods/runtime/mod_live.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/session/netplay.h"
#include "platform/sdl/plat_sdl_input.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/media/disc/disc_identity.h"
#include "runtime/overlay/overlay.h"
#include "runtime/ports/host_controllers.h"

#include <cstdio>
#include <cstring>

namespace {

bool has_device(int player) { return g_players[player].kind != PSX_PLAYER_NONE; }

// The disc good for online play: its TOC fingerprint offered to the lobby.
bool disc_ok_for_online(const StartupState& st)
{
    // An empty path means no disc is mounted here to identify, so an earlier verdict of this
    // session stands, but only when both the approval flag and a fingerprint are present.
    const std::string& disc = st.boot_disc;
    if (disc.empty()) {
        if (g_session_netplay_disc_ok && !g_session_disc_fp.empty())
            return true;
        std::fputs("corvane: netplay refused — no verified disc TOC fingerprint (mount the supported .cue dump)\n",
                   stderr);
        return false;
    }
    const CorvaneV4::NetplayDiscExpect expect = netplay_expect_for_disc(disc);
    const CorvaneV4::DiscIdentity id = CorvaneV4::identify_disc(
        disc, expected_serial_for_disc(disc, st.game_id), st.disc_crc, st.has_disc_crc, false, &expect);
    // Stored before the verdict, so a refused disc also replaces the previous disc's fingerprint,
    // and the lobby is given the same value that fold_disc reads later.
    g_session_disc_fp = id.toc_fingerprint;
    psx_lobby_set_disc_fp(g_session_disc_fp.c_str());
    g_session_netplay_disc_ok = id.netplay_ok && !g_session_disc_fp.empty();
    if (!g_session_netplay_disc_ok) {
        // The online-specific message wins over the general identification message; the fixed text
        // in the print covers the case where both are empty.
        const std::string& why = !id.netplay_message.empty() ? id.netplay_message : id.message;
        std::fprintf(stderr, "corvane: netplay refused — disc mount not valid for online (%s)\n",
                     why.empty() ? "TOC fingerprint missing or policy failed" : why.c_str());
    }
    return g_session_netplay_disc_ok;
}

// A configured value below 2 is kept even if that player has no device. From 2 up a player is
// picked: with no device on player 0, local slot 1 and a device on player 1, the result is 1. With
// no device at all it is 0.
int settle_input_player(const PsxNetplayConfig& cfg)
{
    if (cfg.input_player < 2)
        return cfg.input_player;
    if (has_device(0))
        return 0;
    if ((cfg.local_slot == 0 || cfg.local_slot == 1) && has_device(cfg.local_slot))
        return cfg.local_slot;
    return has_device(1) ? 1 : 0;
}

// Peers with different guest cycle scales must not match: the scale is folded into the last
// eight digits of the plan fingerprint.
void fold_cycle_scale(char (&fp)[68])
{
    // Scale 1 leaves the fingerprint untouched, so peers at that scale compare by plan and disc
    // alone.
    const u32 scale = psx_guest_cycle_scale_config();
    if (scale == 1)
        return;
    // The low 23 bits hold the scale and bit 23 the batch flag: scale 2 gives 0x5C000002 without
    // batching and 0x5C800002 with it. Scale 0 gives a zero word, which changes no digit.
    u32 word = scale < 2 ? 0 : (scale & 0x7FFFFFu) | (g_psx_gcs_batch ? 1u << 23 : 0) | 0x5C000000u;
    // The fold needs 64 digits to work on, so a fingerprint of another length is replaced by a
    // fixed one that is the same on every peer.
    if (std::strlen(fp) != 64)
        std::snprintf(fp, sizeof fp, "%s", "5c0e5ca1e5c0e5ca1e5c0e5ca1e5c0e5ca1e5c0e5ca1e5c0e5ca1e5c00000000");
    fp[64] = 0;
    static const char k_hex[] = "0123456789abcdef";
    for (int i = 0; i < 8; i++) {
        const char c = fp[56 + i];
        const int v = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        // The word goes in from its top four bits down, one hex digit per step: for i = 0 an 'a'
        // (10) XOR 5 becomes 'f' (15).
        fp[56 + i] = k_hex[(v ^ int(word >> (28 - 4 * i))) & 0xF];
    }
    std::printf("corvane: netplay requires guest_cycle_scale %u, batch profile %d on every peer\n", scale,
                g_psx_gcs_batch ? 1 : 0);
}

// The disc is part of what the peers must agree on: its TOC fingerprint is folded into the
// plan fingerprint (taken as it is when there is none), so another disc is a content mismatch.
void fold_disc(char (&fp)[68])
{
    const std::string& disc = g_session_disc_fp;
    // Anything but exactly 64 hex digits leaves the plan fingerprint as it was; the digit
    // arithmetic below relies on this check.
    if (disc.size() != 64 || disc.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return;
    if (std::strlen(fp) != 64) {
        std::snprintf(fp, sizeof fp, "%s", disc.c_str());
        return;
    }
    static const char k_hex[] = "0123456789abcdef";
    auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    // Each pair of digits is XORed, so the length stays 64: 'c' (12) with '5' (5) gives '9'.
    for (int i = 0; i < 64; i++)
        fp[i] = k_hex[nibble(fp[i]) ^ nibble(disc[size_t(i)])];
}

} // namespace

bool startup_netplay_start(StartupState& st)
{
    PsxNetplayConfig& cfg = st.netplay;
    // Must come first: it settles g_session_disc_fp, which fold_disc mixes into the content
    // fingerprint below.
    if (!disc_ok_for_online(st))
        return false;
    if (!cfg.bind[0]) {
        std::fprintf(stderr, "corvane: netplay refused — empty bind (bind='%s' peer='%s' session=%u)\n", cfg.bind,
                     cfg.peer, cfg.session_id);
        return false;
    }
    cfg.input_player = settle_input_player(cfg);
    cfg.slot_count = 2;
    std::memset(cfg.content_fp, 0, sizeof cfg.content_fp);
    const PsxLobbyMatchCaps* caps = psx_lobby_match_caps();
    // Without negotiation, or when the lobby's match caps apply and the mode is not 2, the plan
    // part stays empty and fold_disc starts from the disc alone.
    if (g_netplay_content_negotiation && (cfg.mode == 2 || !caps || !caps->v))
        std::snprintf(cfg.content_fp, sizeof cfg.content_fp, "%s", CorvaneV4::mod_runtime_session_plan_fp().c_str());
    // Both peers must fold in this order. With an empty plan, the disc becomes the base and the
    // scale is XORed into it; the other way round, the fixed base of fold_cycle_scale would be
    // mixed in and the result would differ.
    fold_disc(cfg.content_fp);
    fold_cycle_scale(cfg.content_fp);
    const int rc = psx_netplay_start(&cfg);
    if (rc != 0) {
        netplay_start_failure(rc, cfg);
        // A failed start ends a direct run with status 1; a lobby match goes back to the lobby.
        if (!g_netplay_from_lobby)
            return false;
        netplay_soft_exit("netplay_start_failed");
        // startup_lobby_rematch hands this text to the lobby as its last error and then clears it.
        // Returning true keeps the boot from ending with status 1.
        g_netplay_exit_reason_text = netplay_start_failure_why();
        return true;
    }
    apply_netplay_local_viewport_aspect(true);
    const char* transport = psx_netplay_transport_name();
    std::printf("corvane: netplay transport=%s slot=%d input_player=%d delay=%d force_turn=%d bind=%s peer=%s "
                "session=%u\n",
                transport, cfg.local_slot, cfg.input_player, cfg.input_delay, cfg.force_turn ? 1 : 0, cfg.bind,
                std::strcmp(transport, "ice") == 0 ? "(ice)" : cfg.peer, cfg.session_id);
    return true;
}

void startup_netplay_admit(bool rematch)
{
    if (!psx_netplay_active())
        return;
    // Pumping first brings pending events into SDL's queue, so the flush can drop quit requests
    // left from before the match.
    plat_sdl_pump_events();
    plat_sdl_flush_quit_events();
    std::puts("corvane: netplay waiting for peer START + tick-0 admit…");
    std::fflush(stdout);
    netplay_barrier_admit(-1);
    // The wait can end with a return to the lobby instead of an admitted frame; the lockstep
    // switches below are then left alone.
    if (psx_return_to_lobby_requested())
        return;
    // The flag is set before the cadence is applied, so the new cadence is chosen with vsync
    // already forced off.
    g_netplay_vsync_forced_off = 1;
    apply_present_cadence();
    if (g_idle_skip_enabled > 0) {
        g_idle_skip_enabled = 0;
        std::puts("corvane: netplay — idle_skip forced off");
    }
    g_auto_skip_fmv = 0;
    std::printf("corvane: netplay lockstep armed (sim_tick=%u, vsync off)\n", psx_netplay_sim_tick());
    if (rematch) {
        char stall[96];
        u32 sim = 0;
        int lead = 0;
        psx_netplay_admit_wait_info(stall, sizeof stall, &sim, &lead);
        std::fprintf(stderr, "corvane: rematch enter-guest sim=%u stall=%s lead=%d device_svc=%d call_unit=%d cyc=%llu\n",
                     sim, stall[0] ? stall : "-", lead, psx_in_device_service, g_call_unit_depth,
                     static_cast<unsigned long long>(psx_get_cycle_count()));
    }
    std::fflush(stdout);
}
