// The synchronised exchanges as the pump runs them: a probe waiting for this guest's answer,
// the outcome of the host's probe, the transfers that completed, the card steps, an armed
// save and a load being applied; a blob that failed its checksum ends the match. Also the
// guest's save-state folder and cards, redirected into a sandbox for the match and given
// back at its end.
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_rb.h"
#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_state.h"
#include "netplay/session/np_sync.h"

#include "netplay/lib/sknt_session_state.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/ports/memcard.h"
#include "runtime/snapshot/savestate.h"

#include <cstdio>
#include <cstring>

namespace {

// Drives the state exchanges of a match from np_sync_step, which runs a fixed chain of steps once
// per pump while the session is running. The steps share g_np.sync_phase: the host's card probe
// waits in phase 2, then goes back to 0 on a full match or to 3 while the card blob travels, and
// take_ready returns it to 0. Save and load traffic is offered to the np_saves functions.
// Separately, psx_netplay_bind_guest_saves records the guest's own folder and card paths before
// redirecting them, and np_guest_saves_restore puts them back from those records.
struct GuestSaves {
    char root[512];
    char bios_token[64];
    int had_root;
};
GuestSaves s_guest;
// Id of the last failed transfer looked at, so a failure still reported on later pumps is handled
// once.
u32 s_failed_seen;

void answer_probe(void)
{
    u8 kind = 0, flags = 0;
    u32 size = 0, checksum = 0;
    if (g_np.is_host || !sknt_session_state_probe_pending(g_np.session, &kind, &flags, &size, &checksum))
        return;
    if (kind == 2) {
        np_cards_answer_probe(size, checksum);
    } else if (kind == 3) {
        const int match = psx_netplay_rb_media_kf_probe_match(size, checksum);
        std::printf("corvane: netplay MEDIA-KF probe — %s (size=%u crc=%08x)\n", match ? "match" : "miss", size,
                    checksum);
        sknt_session_state_probe_reply(g_np.session, match);
    } else if (!np_saves_answer_probe(kind, flags, size, checksum)) {
        sknt_session_state_probe_reply(g_np.session, 0);
    }
}

void take_card_outcome(void)
{
    int all = 0;
    // The phase is tested before the take call, so no reply is taken here while another exchange
    // holds the phase.
    if (!g_np.is_host || g_np.sync_phase != 2 || !sknt_session_state_probe_take_reply(g_np.session, &all))
        return;
    sknt_session_state_probe_finish(g_np.session);
    g_np.sync_phase = 0;
    if (all) {
        g_np.cards_synced = 1;
        return;
    }
    // Static storage keeps these 262148 bytes (4 + 2 * 131072) off the stack.
    static u8 blob[NP_MC_BLOB];
    // When the blob cannot be built or the transfer does not start, the cards count as settled and
    // the phase stays 0.
    if (!np_mc_blob(blob) || sknt_session_state_begin(g_np.session, 2, 0, blob, NP_MC_BLOB) != 0) {
        g_np.cards_synced = 1;
        return;
    }
    g_np.sync_phase = 3;
}

// Drains every finished transfer in one pump. Each blob is offered to the handlers in turn, and a
// nonzero return from np_cards_take_blob or np_saves_take_blob means it needs nothing more here.
// What nobody takes is logged and finished.
void take_ready(void)
{
    u8 kind = 0, flags = 0;
    const u8* data = nullptr;
    u32 size = 0;
    int from = -1;
    SkntSession* s = g_np.session;
    while (sknt_session_state_take_ready_from(s, &kind, &flags, &data, &size, &from)) {
        const bool own = from == g_np.local_slot;
        // A blob from the local slot is this side's own upload reported as complete, so there is
        // nothing to apply. Kind 5 frees the phase but leaves cards_synced alone, since only the
        // kind 2 blob settles both cards.
        if (own && (kind == 2 || kind == 5)) {
            sknt_session_state_finish_from(s, from, 0);
            g_np.sync_phase = 0;
            if (kind == 2)
                g_np.cards_synced = 1;
            continue;
        }
        if (!own && kind == 3) {
            psx_netplay_rb_media_kf_on_ready(data, size);
            sknt_session_state_finish_from(s, from, 0);
            continue;
        }
        if (!own && np_cards_take_blob(kind, from, data, size))
            continue;
        if (np_saves_take_blob(kind, flags, own, data, size))
            continue;
        std::printf("corvane: netplay ignoring state blob kind=%u from seat %d (%u bytes)\n", unsigned(kind), from,
                    size);
        sknt_session_state_finish_from(s, from, 0);
    }
}

// A blob that arrived with another checksum is not sent again: the exchange cannot finish.
void check_failed_transfer(void)
{
    SkntSessionStats st{};
    sknt_session_get_stats(g_np.session, &st);
    if (!st.transfer_failed || st.failed_transfer_id == s_failed_seen)
        return;
    // Recorded before the kind is worked out, so a failure that concerns none of these exchanges
    // is dismissed for good.
    s_failed_seen = st.failed_transfer_id;
    const int phase = g_np.sync_phase;
    // Phase 6 maps to a save and phase 8 to a load; in any other phase the failure is put down to
    // the cards until they are synced. After that the kind is -1 and the match goes on.
    const int kind = phase == 6 ? 0 : phase == 8 ? 1 : !g_np.cards_synced ? 2 : -1;
    if (kind < 0)
        return;
    char line[200];
    std::snprintf(line, sizeof line,
                  "corvane: netplay state transfer kind=%d failed its checksum (expected %08x, received %08x); "
                  "ending the match\n",
                  kind, st.failed_expected_checksum, st.failed_actual_checksum);
    np_sync_fail(line);
}

} // namespace

void np_sync_step(void)
{
    SkntSession* s = g_np.session;
    if (!g_np.active || !s || !sknt_session_is_running(s))
        return;
    // Failures are looked at before any finished blob is taken. The later steps still run in the
    // same pump after a failure.
    check_failed_transfer();
    answer_probe();
    take_card_outcome();
    np_saves_take_outcome();
    take_ready();
    np_cards_step();
    np_save_stage();
    np_load_apply_step();
}

int psx_netplay_is_guest(void) { return g_np.active && g_np.session && !g_np.is_host; }

// Any nonzero phase counts, so the card exchange in phases 2 and 3 holds this barrier as well as a
// load.
int psx_netplay_in_load_barrier(void) { return g_np.active && g_np.session && g_np.sync_phase != 0; }

// Reading clears the flag, so one failure is reported to one caller.
int psx_netplay_consume_load_apply_failed(void)
{
    const int failed = g_np.load_apply_failed;
    g_np.load_apply_failed = 0;
    return failed;
}

void np_take_integrity_words(void)
{
    constexpr u32 k_no_game_entry = 1; // odd: no executable loads there
    u32 bios = 0, entry = 0;
    savestate_get_integrity(&bios, &entry);
    // A zero word means none was given. The casts to s32 keep the bits, and the users of these
    // words cast them back to u32.
    g_np.integrity_a = s32(bios ? bios : memory_get_bios_checksum());
    g_np.integrity_b = s32(entry ? entry : k_no_game_entry);
}

void psx_netplay_bind_guest_saves(void)
{
    if (!g_np.active || !g_np.session)
        return;
    np_take_integrity_words();
    const u32 bios = u32(g_np.integrity_a), entry = u32(g_np.integrity_b);
    // guest_sandbox makes a repeated call skip this block; running it twice would record the
    // sandbox paths as the guest's own.
    if (g_np.local_slot != 0 && !g_np.guest_sandbox) {
        const char* root = savestate_root_dir();
        std::snprintf(s_guest.root, sizeof s_guest.root, "%s", root && *root ? root : savestate_dir());
        s_guest.had_root = s_guest.root[0] != 0;
        std::snprintf(s_guest.bios_token, sizeof s_guest.bios_token, "%s", savestate_bios_token());
        std::snprintf(g_np.saved_state_dir, sizeof g_np.saved_state_dir, "%s", s_guest.root);
        for (u32 card = 0; card < 2; card++)
            memcard_debug_info(card, g_np.saved_card_path[card], sizeof g_np.saved_card_path[card], nullptr, nullptr,
                               nullptr);
        char dir[512];
        np_sandbox_dir(dir, sizeof dir);
        savestate_configure(dir, bios, entry, nullptr, savestate_openbios_wordsum());
        memcard_ensure_dir(dir);
        // Flushed while the cards are still bound to the guest's own files, so pending writes land
        // there and not in the sandbox.
        memcard_flush_all();
        memcard_rebind_dir(dir);
        for (u32 card = 0; card < 2; card++) {
            char path[512] = {};
            memcard_debug_info(card, path, sizeof path, nullptr, nullptr, nullptr);
            // A card that still has no path after the folder change gets one by name: card 0
            // becomes card1.mcd. The longest dir (511 characters) plus that name fits the 600
            // bytes.
            if (!path[0]) {
                char file[600];
                std::snprintf(file, sizeof file, "%s/card%u.mcd", dir, card + 1);
                memcard_rebind_path(card, file);
            }
        }
        g_np.guest_sandbox = 1;
        std::printf("corvane: netplay guest sandbox -> %s\n", dir);
    }
    if (g_np.local_slot == 0 && g_np.guest_memcard)
        np_enter_host_card_sandbox();
}

// Goes by the two sandbox flags and not by the session, and clears each one, so a second call does
// nothing. It reads the saved paths and integrity words from g_np, which must still be intact.
void np_guest_saves_restore(void)
{
    if (g_np.guest_sandbox) {
        // Flushed before rebinding, so the match's last writes stay in the sandbox files.
        memcard_flush_all();
        memcard_rebind_path(0, g_np.saved_card_path[0]);
        memcard_rebind_path(1, g_np.saved_card_path[1]);
        memcard_reload_bound();
        if (s_guest.had_root)
            savestate_configure(s_guest.root, u32(g_np.integrity_a), u32(g_np.integrity_b),
                                s_guest.bios_token[0] ? s_guest.bios_token : nullptr, savestate_openbios_wordsum());
        g_np.guest_sandbox = 0;
    }
    if (g_np.host_card_sandbox) {
        // Only the second card was redirected on the host, so the first keeps its binding.
        memcard_flush(1);
        memcard_rebind_path(1, g_np.card1_had_path ? g_np.saved_card_path[1] : "");
        memcard_reload_bound();
        g_np.host_card_sandbox = 0;
    }
}
