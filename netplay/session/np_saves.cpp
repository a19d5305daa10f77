// Synchronised saves and loads: the host arms a save for a tick every peer reaches, each peer
// writes its own slot at that tick and the host's file is compared and, on a miss, sent; a
// load is compared the same way, applied on every peer at a safe point and resumed in
// lockstep from a re-primed session once every peer has it.
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_rb.h"
#include "netplay/session/netplay_rb_sync.h"
#include "netplay/session/np_commit.h"
#include "netplay/session/np_play_rb.h"
#include "netplay/session/np_state.h"
#include "netplay/session/np_sync.h"

#include "mods/runtime/psx_mod_netplay.h"
#include "netplay/lib/sknt_proto.h"
#include "netplay/lib/sknt_session_state.h"
#include "runtime/snapshot/savestate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Both conditions are needed: the helpers below pass g_np.session straight to the session calls,
// so the two request functions test this before anything that touches it.
bool in_match(void) { return g_np.active && g_np.session; }

bool saves_allowed(void) { return !savestate_title_blocked() && psx_mod_netplay_savestates_supported(); }

// The host's slots exist only with a game configuration: a save or load it cannot write or
// read would leave the guests frozen at the target until the admission stall ends the match.
bool host_slots(void)
{
    // A guest passes here with or without slots, because the request functions ignore a guest's
    // own request further on. The test matters for the host, whose slot file is the reference the
    // guests are compared with.
    if (!g_np.is_host || savestate_configured())
        return true;
    std::printf("corvane: netplay save states refused — no game configuration, so this machine has no slots\n");
    return false;
}

// Slots run 0..11, so -1 becomes 0 and 15 becomes 11. This is for local requests; a slot number
// that arrives from a peer is refused when out of range, not clamped, since clamping would touch a
// different slot.
int clamp_slot(int slot) { return slot < 0 ? 0 : slot > 11 ? 11 : slot; }

const char* side(void) { return g_np.is_host ? "host" : "guest"; }

void release_hold(const char* reason)
{
    if (g_np.rollback)
        psx_netplay_rb_clear_fmv_desync_hold(reason);
}

// True when a new save or load may start: no exchange in progress here (phase 0), no transfer
// running, no received blob still waiting to be taken, and the cards already synced. The null
// arguments ask whether a blob is ready without fetching it.
bool exchange_free(void)
{
    SkntSession* s = g_np.session;
    return g_np.sync_phase == 0 && !sknt_session_state_busy(s) &&
           !sknt_session_state_take_ready(s, nullptr, nullptr, nullptr, nullptr) && g_np.cards_synced;
}

// Drops what was staged for the tick in progress, which belongs to the state being replaced.
// tip_pad and tip_pad_valid are left alone on purpose: commit_load_sync primes the session from
// them.
void clear_pad_flags(void)
{
    g_np.admitted = 0;
    g_np.tip_produced = 0;
    g_np.staged_pad_valid = 0;
}

// Enters phase 9, where np_load_apply_step waits for the restore. Callers request the restore
// first, because that step treats phase 9 with nothing pending and nothing completed as a failed
// load. The verify fields record which file is being applied, so that np_saves_take_blob can
// recognise the same content arriving again; a size of 0 (slot unreadable) leaves the record
// invalid.
void enter_load_apply(int slot, u32 size, u32 checksum)
{
    g_starv = NpStarv{};
    g_np.sync_phase = 9;
    g_np.load_ready = g_np.load_ready_acked = g_np.load_committed = 0;
    clear_pad_flags();
    g_np.verify_valid = size != 0;
    g_np.verify_applied = 0;
    g_np.verify_slot = slot;
    g_np.verify_size = size;
    g_np.verify_checksum = checksum;
}

// Restarts the session's input stream from the loaded state. Both sides run it during the ready
// exchange of phase 10, the guest on a ready probe and the host on the reply. Ready probes can
// repeat, so load_committed limits it to one run per load; a second resync would discard lockstep
// progress made since the first.
void commit_load_sync(void)
{
    if (g_np.load_committed)
        return;
    SkntSession* s = g_np.session;
    sknt_session_set_input_send_suppress(s, 1);
    sknt_session_hard_resync(s);
    np_rb_forget_local_frontier();
    // Without a last local pad the primed input is neutral: PSX buttons are active low, so 0xFFFF
    // is nothing pressed, and 0x80 is a centred stick axis. The normalised pad is stored back, so
    // tip_pad equals what the session was primed with.
    PsxNetPad pad = g_np.tip_pad_valid ? g_np.tip_pad : PsxNetPad{0xFFFF, 0x80, 0x80, 0x80, 0x80, 1, 1};
    psx_netplay_normalize_pad(&pad);
    sknt_session_prime_delay_inputs(s, &pad, sizeof pad);
    g_np.tip_pad = pad;
    g_np.tip_pad_valid = 1;
    sknt_hc_reset(&g_np.hc);
    np_divergence_reset();
    g_np.load_committed = 1;
    g_np.admitted = 0;
    release_hold("netplay load sync");
}

// 1 when this side's slot file has the size and checksum (and, with loadable, can be loaded).
bool slot_matches(int slot, u32 size, u32 checksum, bool loadable, bool* unloadable)
{
    // Size and checksum are compared before compatibility, so an unreadable, missing or different
    // file ends here with no message. unloadable is written on one path only and must be set to
    // false by the caller.
    u32 my_size = 0, my_crc = 0;
    if (!np_slot_crc(slot, &my_size, &my_crc) || my_size != size || my_crc != checksum)
        return false;
    if (loadable) {
        char why[192] = {};
        if (!savestate_slot_compatible(slot, why, sizeof why)) {
            std::printf("corvane: netplay guest load slot=%u — hash matched but unloadable (%s); requesting transfer\n",
                        unsigned(slot), why[0] ? why : "incompatible");
            *unloadable = true;
            // Identical bytes that cannot be loaded count as a miss, so the guest answers 0 and
            // the host sends its blob.
            return false;
        }
    }
    return true;
}

// Guest half of phase 4, run from np_save_stage on each pass. Nothing is decided until the staged
// write has left the pending state. After a good write the phase stays 4: the guest has answered
// the arming probe and now waits for the host's hash probe to move it on.
void guest_save_done_check(void)
{
    if (!g_np.save_staged || savestate_pending())
        return;
    const unsigned slot = g_np.sync_slot;
    if (savestate_take_save_failed()) {
        sknt_session_state_probe_reply(g_np.session, 0);
        std::printf("corvane: netplay guest save slot=%u — local write failed (no safe resume PC) — aborting\n", slot);
        g_np.sync_phase = 0;
        return;
    }
    // save_done_replied keeps later passes from answering again. A zero save PC holds the reply
    // back, since such a file has no point to resume from.
    if (!g_np.save_done_replied && savestate_slot_exists(int(slot)) && savestate_last_save_pc()) {
        sknt_session_state_probe_reply(g_np.session, 1);
        g_np.save_done_replied = 1;
        std::printf("corvane: netplay guest save slot=%u — local write done @ target sim pc=0x%08X (frozen until hash "
                    "probe)\n",
                    slot, savestate_last_save_pc());
    }
}

// Host half of phase 4. It needs its own file on disk and the guests' replies to the arming probe
// before it closes that probe and opens a second one. The second carries the real size and
// checksum, and a nonzero size is what tells a guest to compare and not to arm. Its result is
// collected in phase 5 by np_saves_take_outcome.
void host_save_done_check(void)
{
    if (!g_np.save_staged || savestate_pending())
        return;
    const int slot = int(g_np.sync_slot);
    if (savestate_take_save_failed()) {
        std::printf("corvane: netplay save slot=%d — local write failed (no safe resume PC) — aborting\n", slot);
        sknt_session_state_probe_finish(g_np.session);
        g_np.sync_phase = 0;
        return;
    }
    int all = 0;
    if (!savestate_slot_exists(slot) || !sknt_session_state_probe_take_reply(g_np.session, &all))
        return;
    sknt_session_state_probe_finish(g_np.session);
    u32 size = 0, crc = 0;
    if (!np_slot_crc(slot, &size, &crc) || sknt_session_state_probe(g_np.session, 0, u8(slot), size, crc) != 0) {
        std::printf("corvane: netplay save slot=%d — hash probe failed\n", slot);
        g_np.sync_phase = 0;
        return;
    }
    g_np.sync_phase = 5;
    std::printf("corvane: netplay save slot=%d — hash probe (%u bytes, pc=0x%08X)\n", slot, size,
                savestate_last_save_pc());
}

// Sends the slot file as a blob of kind: 1 when the transfer started.
bool send_slot(u8 kind, int slot, size_t* sent)
{
    // The local copy of the file is released right after the begin call, whether or not the
    // transfer started. When the slot cannot be read, *sent keeps the caller's value.
    u8* data = nullptr;
    size_t len = 0;
    if (!savestate_read_slot(slot, &data, &len))
        return false;
    const int rc = sknt_session_state_begin(g_np.session, kind, u8(slot), data, u32(len));
    std::free(data);
    *sent = len;
    return rc == 0;
}

} // namespace

// Reads the whole slot file and returns 1 with its size and checksum. An empty file counts as a
// failure, like a missing one, and the outputs are then left untouched, which is why callers start
// them at 0.
int np_slot_crc(int slot, u32* size, u32* checksum)
{
    u8* data = nullptr;
    size_t len = 0;
    if (!savestate_read_slot(slot, &data, &len) || !data || len == 0) {
        std::free(data);
        return 0;
    }
    *size = u32(len);
    *checksum = sknt_checksum(data, len);
    std::free(data);
    return 1;
}

// Ends the exchange in any phase and also raises load_apply_failed, the same flag
// np_load_apply_step sets for a failed restore. The flush gets the line out even if the process
// stops soon after.
void np_sync_fail(const char* line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
    g_np.sync_phase = 0;
    g_np.load_apply_failed = 1;
}

// Returns 0 when saving is not possible here, and 1 when the request was handled, which includes
// being ignored: a guest's request, an exchange already running, or a probe that would not start.
int psx_netplay_request_save(int slot)
{
    if (!saves_allowed() || !in_match() || !host_slots())
        return 0;
    if (!g_np.is_host || !exchange_free())
        return 1;
    slot = clamp_slot(slot);
    const int delay = psx_netplay_input_delay();
    const u32 now = sknt_session_sim_tick(g_np.session);
    // The target lies far enough ahead for the arming probe to reach the guests before they
    // simulate that tick. With now = 1000, a delay of 3 gives 1005, and a delay of 0 falls back to
    // 2 and gives 1004.
    const u32 target = now + u32(delay > 0 ? delay : 2) + 2;
    // Size 0 marks this as an arming probe, and the checksum field carries the target tick. The
    // phase changes after the probe has started, so a failure leaves the session idle.
    if (sknt_session_state_probe(g_np.session, 0, u8(slot), 0, target) != 0)
        return 1;
    g_np.sync_phase = 4;
    g_np.sync_slot = u32(slot);
    g_np.sync_target = target;
    g_np.save_staged = 0;
    g_np.save_done_replied = 0;
    std::printf("corvane: netplay save slot=%d — coordinating local writes (target sim=%u, now=%u)…\n", slot, target,
                now);
    return 1;
}

int psx_netplay_request_load(int slot)
{
    if (!saves_allowed() || !in_match() || !host_slots())
        return 0;
    if (!g_np.is_host || !exchange_free())
        return 1;
    slot = clamp_slot(slot);
    char why[192] = {};
    // Checked before any peer is involved: a file the host cannot load itself would stall the
    // barrier after the guests had already begun. The key in the message is the slot plus one, so
    // slot 0 is F1 and slot 11 is F12.
    if (!savestate_slot_compatible(slot, why, sizeof why)) {
        std::printf("corvane: netplay load slot=%d refused — %s (resave with this build: Shift+F%d)\n", slot,
                    why[0] ? why : "incompatible", slot + 1);
        return 1;
    }
    u32 size = 0, crc = 0;
    if (!np_slot_crc(slot, &size, &crc) || sknt_session_state_probe(g_np.session, 1, u8(slot), size, crc) != 0)
        return 1;
    g_np.sync_phase = 7;
    g_np.sync_slot = u32(slot);
    g_np.load_ready = g_np.load_apply_failed = 0;
    std::printf("corvane: netplay load slot=%d — hash probe (%u bytes)\n", slot, size);
    return 1;
}

// Phase 4 step for both sides: stages the write once the target tick is reached, then checks
// whether it has finished. Returns whether the write has been staged, and 0 outside phase 4.
int np_save_stage(void)
{
    if (g_np.sync_phase != 4)
        return 0;
    // The test is >= and not ==, so a refused request is tried again on later passes even though
    // the exact target tick has gone by.
    if (!g_np.save_staged && sknt_session_sim_tick(g_np.session) >= g_np.sync_target &&
        savestate_request_save_protocol(int(g_np.sync_slot))) {
        g_np.save_staged = 1;
        std::printf("corvane: netplay %s save slot=%d — staging @ sim=%u (target=%u)\n", side(), int(g_np.sync_slot),
                    sknt_session_sim_tick(g_np.session), g_np.sync_target);
    }
    if (g_np.is_host)
        host_save_done_check();
    else
        guest_save_done_check();
    return g_np.save_staged;
}

// Ticks are still admitted before the save is staged and while it is pending. Once the write is
// done the guest stops, and the host goes on only as long as the remote lead is negative.
int np_save_admit_allowed(void)
{
    if (!g_np.save_staged || savestate_pending())
        return 1;
    if (!g_np.is_host)
        return 0; // frozen until the host's hash probe
    return psx_netplay_remote_lead() < 0;
}

// Guest side of the host's probes. flags is the slot, and two fields select the meaning: kind 0
// with size 0 arms a save at tick checksum; kind 0 with a size compares a written save; kind 1
// with size 0 and NP_LOAD_READY asks whether the load is applied; any other kind 1 compares a file
// to load. Returns 1 when the probe was one of these, even if the reply is put off, and 0 for
// kinds handled elsewhere.
int np_saves_answer_probe(u8 kind, u8 flags, u32 size, u32 checksum)
{
    SkntSession* s = g_np.session;
    if (kind != 0 && kind != 1)
        return 0;
    if (!saves_allowed()) {
        sknt_session_state_probe_reply(s, 0);
        return 1;
    }
    if (flags > 11) {
        std::printf("corvane: netplay guest %s probe for slot %u refused (slots are 0..11)\n",
                    kind == 0 ? "save" : "load", unsigned(flags));
        sknt_session_state_probe_reply(s, 0);
        return 1;
    }
    const unsigned slot = flags;
    if (kind == 0 && size == 0) {
        // A repeat of the same arming probe must not fall through: clearing save_staged again
        // would write the slot a second time at a later tick, and its hash would no longer match
        // the host's.
        if (g_np.sync_phase == 4 && g_np.sync_target == checksum)
            return 1; // armed; answered once written
        g_np.sync_phase = 4;
        g_np.sync_slot = slot;
        g_np.sync_target = checksum;
        g_np.save_staged = 0;
        g_np.save_done_replied = 0;
        std::printf("corvane: netplay guest save slot=%u — armed target sim=%u\n", slot, checksum);
        return 1;
    }
    if (kind == 0) {
        bool unused = false;
        if (slot_matches(int(slot), size, checksum, false, &unused)) {
            sknt_session_state_probe_reply(s, 1);
            std::printf("corvane: netplay guest save slot=%u — hashes match, skip transfer\n", slot);
            g_np.sync_phase = 0;
            release_hold("netplay save complete");
        } else {
            // On a miss the guest stays in phase 6 until the host's blob arrives through
            // np_saves_take_blob, which ends the exchange.
            sknt_session_state_probe_reply(s, 0);
            g_np.sync_phase = 6;
        }
        return 1;
    }
    if (size == 0 && checksum == NP_LOAD_READY) {
        if (g_np.sync_phase == 9 && !g_np.load_ready)
            return 1; // still applying: answered once applied
        // Answered on every repeat, in case an earlier reply did not arrive, while
        // commit_load_sync and the log line take effect once per load.
        if (g_np.sync_phase == 10 || g_np.load_ready) {
            sknt_session_state_probe_reply(s, 1);
            commit_load_sync();
            if (!g_np.load_ready_acked) {
                g_np.load_ready_acked = 1;
                std::printf("corvane: netplay load slot=%u — ready acked, waiting lockstep…\n", slot);
            }
        }
        return 1;
    }
    bool unloadable = false;
    if (!slot_matches(int(slot), size, checksum, true, &unloadable)) {
        sknt_session_state_probe_reply(s, 0);
        // The slot is recorded now, but nothing is loaded; np_saves_take_blob starts the restore
        // when the transfer completes.
        g_np.sync_phase = 8;
        g_np.sync_slot = slot;
        std::printf("corvane: netplay guest load slot=%u — hash miss, waiting for transfer…\n", slot);
        return 1;
    }
    sknt_session_state_probe_reply(s, 1);
    // A repeated hash probe gets its reply again but must not request a second restore while the
    // first is being applied (9) or is waiting for the host (10).
    if (g_np.sync_phase == 9 || g_np.sync_phase == 10)
        return 1;
    savestate_request_load_protocol(int(slot));
    g_np.sync_slot = slot;
    enter_load_apply(int(slot), size, checksum);
    std::printf("corvane: netplay guest load slot=%u — hashes match, applying…\n", slot);
    return 1;
}

// Host side: collects the guests' combined answer and picks the next phase. Phase 5 goes to 0 on a
// match or 6 with a transfer, phase 7 goes to 9 on a match or 8 with a transfer, and phase 10
// stays put once both sides are ready. Returns 1 when an answer was acted on.
int np_saves_take_outcome(void)
{
    SkntSession* s = g_np.session;
    const int phase = g_np.sync_phase;
    const int slot = int(g_np.sync_slot);
    int all = 0;
    // The phase is tested before the reply is taken, so in phase 4 the reply is left for
    // host_save_done_check, which needs it to know the guests have written.
    if ((phase != 5 && phase != 7 && phase != 10) || !sknt_session_state_probe_take_reply(s, &all))
        return 0;
    if (phase == 10) {
        if (g_np.load_ready_acked)
            return 0;
        sknt_session_state_probe_finish(s);
        commit_load_sync();
        g_np.load_ready_acked = 1;
        std::printf("corvane: netplay load slot=%d — mutual ready, waiting lockstep…\n", slot);
        return 1;
    }
    sknt_session_state_probe_finish(s);
    size_t sent = 0;
    if (phase == 5) {
        if (all) {
            std::printf("corvane: netplay save slot=%d — hashes match, skip transfer\n", slot);
            g_np.sync_phase = 0;
            release_hold("netplay save complete");
        } else if (!savestate_last_save_pc()) {
            std::printf("corvane: netplay save slot=%d — refusing null-PC transfer\n", slot);
            g_np.sync_phase = 0;
        } else if (!send_slot(0, slot, &sent)) {
            std::printf("corvane: netplay save slot=%d — transfer begin failed\n", slot);
            g_np.sync_phase = 0;
        } else {
            std::printf("corvane: netplay save slot=%d — transferring %zu bytes to guest (pc=0x%08X)\n", slot, sent,
                        savestate_last_save_pc());
            g_np.sync_phase = 6;
        }
        return 1;
    }
    u32 size = 0, crc = 0;
    // Read afresh because enter_load_apply records them. If the read fails both stay 0 and the
    // verify record is marked invalid.
    np_slot_crc(slot, &size, &crc);
    if (all) {
        savestate_request_load_protocol(slot);
        enter_load_apply(slot, size, crc);
        std::printf("corvane: netplay load slot=%d — hashes match, applying…\n", slot);
    } else if (send_slot(1, slot, &sent)) {
        // The host does not load yet: phase 8 lasts until its own transfer is reported complete,
        // and np_saves_take_blob then requests the restore, so it does not run ahead of guests
        // still receiving.
        g_np.load_ready = g_np.load_ready_acked = g_np.load_committed = 0;
        g_np.sync_phase = 8;
        std::printf("corvane: netplay load slot=%d — transferring %zu bytes\n", slot, sent);
    } else {
        g_np.sync_phase = 0;
    }
    return 1;
}

// Takes a completed transfer on either side. With own set, the host learns its blob was delivered;
// otherwise a guest has received one, and flags is the slot. Paths that handle the blob also
// finish it in the session, without which exchange_free could not see the session idle. Returns 0
// for other kinds, leaving them to the caller.
int np_saves_take_blob(u8 kind, u8 flags, int own, const u8* data, u32 size)
{
    SkntSession* s = g_np.session;
    if (kind != 0 && kind != 1)
        return 0;
    if (own) {
        // The host's transfer reached every guest.
        sknt_session_state_finish_from(s, g_np.local_slot, 0);
        if (kind == 0) {
            g_np.sync_phase = 0;
            release_hold("netplay save complete");
        } else {
            u32 sz = 0, crc = 0;
            np_slot_crc(int(g_np.sync_slot), &sz, &crc);
            savestate_request_load_protocol(int(g_np.sync_slot));
            enter_load_apply(int(g_np.sync_slot), sz, crc);
        }
        return 1;
    }
    const unsigned slot = flags;
    if (slot > 11) {
        std::printf("corvane: netplay guest %s blob for slot %u refused (slots are 0..11)\n",
                    kind == 0 ? "save" : "load", slot);
        sknt_session_state_finish_from(s, 0, 0);
        g_np.sync_phase = 0;
        return 1;
    }
    const u32 crc = sknt_checksum(data, size);
    if (kind == 0) {
        u32 back_size = 0, back_crc = 0;
        // The file is read back after writing, and the hold is released only if size and checksum
        // agree with the blob. The exchange ends in phase 0 either way.
        if (!savestate_write_slot(int(slot), data, size))
            std::printf("corvane: netplay guest save slot=%u — write failed\n", slot);
        else if (!np_slot_crc(int(slot), &back_size, &back_crc) || back_size != size || back_crc != crc)
            std::printf("corvane: netplay guest save slot=%u — post-CRC mismatch\n", slot);
        else {
            std::printf("corvane: netplay guest save slot=%u — synced (%zu bytes)\n", slot, size_t(size));
            release_hold("netplay save complete");
        }
        sknt_session_state_finish_from(s, 0, 0);
        g_np.sync_phase = 0;
        return 1;
    }
    u32 mine_size = 0, mine_crc = 0;
    // The blob may hold exactly what this guest has already restored. All of these must agree: the
    // load is finished and waiting in phase 10, the verify record names this slot, size and
    // checksum, and the slot file still has them. Restoring again would drop back to phase 9 and
    // lose the ready state the host is waiting for.
    if (g_np.load_ready && g_np.sync_phase == 10 && g_np.verify_valid && g_np.verify_slot == int(slot) &&
        g_np.verify_size == size && g_np.verify_checksum == crc && np_slot_crc(int(slot), &mine_size, &mine_crc) &&
        mine_size == size && mine_crc == crc) {
        std::printf("corvane: netplay guest load slot=%u — verified host blob matches completed local apply (size=%u "
                    "crc=%08x); skipping duplicate restore\n",
                    slot, size, crc);
        if (!savestate_write_slot(int(slot), data, size))
            std::printf("corvane: netplay guest load slot=%u — verified sandbox mirror failed (completed local apply "
                        "retained)\n",
                        slot);
        sknt_session_state_finish_from(s, 0, 0);
        return 1;
    }
    // The restore is staged from the received bytes and not from the slot file, so a failed disk
    // write below costs the saved copy but not the load.
    if (!savestate_request_load_blob_protocol(data, size)) {
        std::printf("corvane: netplay guest load slot=%u — blob stage failed (%zu bytes, sandbox='%s')\n", slot,
                    size_t(size), savestate_dir());
        sknt_session_state_finish_from(s, 0, 0);
        g_np.sync_phase = 0;
        return 1;
    }
    if (!savestate_write_slot(int(slot), data, size))
        std::printf("corvane: netplay guest load slot=%u — sandbox mirror failed (in-memory apply continues)\n", slot);
    sknt_session_state_finish_from(s, 0, 0);
    g_np.sync_slot = slot;
    enter_load_apply(int(slot), size, crc);
    std::printf("corvane: netplay load slot=%u — applying after transfer…\n", slot);
    return 1;
}

// Phase 9 step for both sides: waits for the requested restore to finish, then moves to phase 10
// or gives the load up.
void np_load_apply_step(void)
{
    if (g_np.sync_phase != 9 || savestate_pending())
        return;
    const int slot = int(g_np.sync_slot);
    const bool completed = savestate_take_load_completed() != 0;
    // No restore pending and none completed also counts as a failure. enter_load_apply cleared
    // load_ready, so a request that vanished without a result ends here and does not wait forever.
    if (savestate_take_load_failed() || (!completed && !g_np.load_ready)) {
        std::printf("corvane: netplay load slot=%d — apply failed (incompatible or missing .pst) — aborting barrier\n",
                    slot);
        sknt_session_state_finish_from(g_np.session, -1, 0);
        g_np.sync_phase = 0;
        g_np.load_ready = g_np.load_ready_acked = g_np.load_committed = 0;
        g_np.verify_valid = g_np.verify_applied = 0;
        g_np.verify_slot = -1;
        g_np.load_apply_failed = 1;
        // commit_load_sync switches input sending off, so leaving the barrier early has to switch
        // it back on or the peers would get no more input from this side.
        sknt_session_set_input_send_suppress(g_np.session, 0);
        return;
    }
    g_np.load_ready = 1;
    if (g_np.verify_slot == slot)
        g_np.verify_applied = 1;
    // Cleared so that the ready exchange now starting runs commit_load_sync for this load.
    g_np.load_ready_acked = g_np.load_committed = 0;
    clear_pad_flags();
    g_np.sync_phase = 10;
    // The guest sends nothing by itself. Its readiness is reported when the host's ready probe
    // reaches np_saves_answer_probe, which leaves that probe unanswered while the guest is still
    // in phase 9.
    if (!g_np.is_host) {
        std::printf("corvane: netplay guest load slot=%d — applied, waiting for host…\n", slot);
        return;
    }
    // Size 0 with NP_LOAD_READY sets this apart from the hash probe of the same kind. The guests'
    // answer comes back through the phase 10 branch of np_saves_take_outcome.
    if (sknt_session_state_probe(g_np.session, 1, u8(slot), 0, NP_LOAD_READY) != 0) {
        std::printf("corvane: netplay load slot=%d — ready probe failed\n", slot);
        g_np.sync_phase = 0;
        g_np.load_ready = 0;
        sknt_session_set_input_send_suppress(g_np.session, 0);
        return;
    }
    std::printf("corvane: netplay load slot=%d — applied, waiting for guest…\n", slot);
}
