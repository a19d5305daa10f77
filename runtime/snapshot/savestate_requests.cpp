// Save-state requests and the poll that carries them out: a request only records the slot;
// savestate_poll, at the interrupt check, saves at the next acceptable resume address (or
// gives up after 2,000 ms) and loads behind a raw undo snapshot, so a failed load leaves the
// machine exactly as it was and a good one resumes the guest at the restored pc. Status for
// the debug server, the title-screen block and the load trace live here too.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "mods/runtime/mod_runtime.h"
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_rb.h"
#include "platform/plat_clock.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/snapshot/netplay_snap.h"
#include "runtime/snapshot/savestate.h"
#include "runtime/snapshot/savestate_internal.h"
#include "runtime/snapshot/snapshot.h"

namespace {

// Turns save and load requests into work done later, at a poll where the machine can be captured
// or replaced. The request functions check refusals and set a pending slot; savestate_poll then
// hands it to poll_save or poll_load, which clear it, do the work, set the one-shot flags, move
// the status on and notify the frontend. User requests are refused during a match, while the
// protocol ones skip that test. Both polls use savestate_resolve_resume_pc to find a resume
// address and savestate_resume_pc_ok to judge one. The state is plain static data without locking,
// so requests and polls must not overlap.
enum { OP_SAVE = 0, OP_LOAD = 1, SAVE_DEFER_MS = 2000 };

int s_save_pending = -1;
// The slot whose two-second wait has begun, kept apart from the pending slot so that a new request
// starts a new wait.
int s_save_defer_slot = -1;
u32 s_save_defer_t0;
int s_load_pending = -1;
// Owned copy of a snapshot handed over in memory. While it is set, poll_load restores from it
// instead of the slot's file.
u8* s_load_blob;
size_t s_load_blob_len;
u8 s_save_failed, s_load_failed, s_load_completed;
u32 s_last_save_pc;
int s_title_blocked;
// Goes up once per finished operation, good or bad, so a client can tell a new result from the one
// it has already seen.
u32 s_status_generation;
u8 s_status_pending;
int s_status_last_ok;
u8 s_status_last_load;
int s_status_last_slot = -1;
u32 s_load_generation;
u32 (*s_clock)(void);

// Wraps after about 49.7 days, which is why waits are measured by subtraction and not by comparing
// times.
u32 mono_ms(void) { return u32(plat_mono_ns() / 1000000u); }

void drop_blob(void)
{
    std::free(s_load_blob);
    s_load_blob = nullptr;
    s_load_blob_len = 0;
}

void refuse(int op, int slot, const char* text)
{
    std::fprintf(stderr, "savestate: %s\n", text);
    psx_frontend_on_savestate_refused(op, slot, text);
}

// The refusals a user's and a protocol request share; 1 when the request may go on.
int request_allowed(int op, int slot, const char* unconfigured_line)
{
    if (s_title_blocked) {
        refuse(op, slot, "Save states are unavailable in this game mode");
        return 0;
    }
    if (!psx_mod_netplay_savestates_supported()) {
        refuse(op, slot, "Save states are unavailable in this netplay mode");
        return 0;
    }
    if (!g_ss_cfg.configured) {
        std::fprintf(stderr, "%s", unconfigured_line);
        refuse(op, slot, "Save states are not available yet");
        return 0;
    }
    return 1;
}

int netplay_refused(void)
{
    if (!psx_netplay_active())
        return 0;
    if (psx_netplay_is_guest())
        std::fprintf(stderr, "savestate: netplay guest cannot save/load (host-only)\n");
    else
        std::fprintf(stderr, "savestate: during netplay use host Shift+F / F (synced path)\n");
    return 1;
}

int hle_scheduler_or_refuse(int slot)
{
    if (psx_hle_scheduler_enabled())
        return 1;
    std::fprintf(stderr, "savestate: load requires the HLE scheduler (default); PSX_HLE_SCHEDULER=0 run cannot load "
                         "states.\n");
    refuse(OP_LOAD, slot, "Cannot load: this run uses the legacy thread scheduler");
    return 0;
}

// Records a request of op for slot once the shared refusals pass; 1 when queued.
int queue_request(int op, int slot)
{
    if (!request_allowed(op, slot, "savestate: not configured\n"))
        return 0;
    if (slot < 0 || slot >= SAVESTATE_SLOTS)
        return 0;
    if (op == OP_LOAD && !hle_scheduler_or_refuse(slot))
        return 0;
    if (op == OP_SAVE) {
        s_save_failed = 0;
        s_last_save_pc = 0;
        // Clearing this restarts the wait even when the same slot is asked for again.
        s_save_defer_slot = -1;
        s_save_pending = slot;
    } else {
        s_load_failed = 0;
        s_load_completed = 0;
        s_load_pending = slot;
    }
    s_status_pending = 1;
    s_status_last_load = u8(op);
    s_status_last_slot = slot;
    return 1;
}

void finish_status(int ok)
{
    s_status_pending = 0;
    s_status_last_ok = ok;
    s_status_generation++;
}

void print_no_safe_pc(const char* head, int slot, CPUState* cpu, u32 hint, u32 r)
{
    std::fprintf(stderr,
                 "savestate: %s slot %d — no safe resume PC (hint=0x%08X cpu=0x%08X compiled=0x%08X last=0x%08X "
                 "sticky=0x%08X ra=0x%08X safe=%d site=%d)\n",
                 head, slot, hint, cpu->pc, psx_compiled_irq_resume_pc(), psx_last_irq_check_pc(),
                 psx_netplay_rb_sticky_bb_pc(), cpu->gpr[31], psx_irq_resume_context_snapshot_safe_at(r),
                 int(psx_irq_resume_context_snapshot_site()));
}

void poll_save(CPUState* cpu, u32 hint)
{
    const int slot = s_save_pending;
    const u32 r = savestate_resolve_resume_pc(cpu, hint);
    // Without a hint, the address found must be the one the CPU is at, or the registers would be
    // stored with a pc from elsewhere. The mask drops the top three bits, so 0x80012340 and
    // 0xA0012340 both become 0x00012340 and match.
    const bool now_ok = savestate_resume_pc_ok(r) && psx_irq_resume_context_snapshot_safe_at(r)
                        && (hint || (r & 0x1FFFFFFFu) == (cpu->pc & 0x1FFFFFFFu));
    if (now_ok) {
        s_save_pending = -1;
        s_save_defer_slot = -1;
        char path[SAVESTATE_PATH_CAP];
        int ok = 0;
        if (savestate_slot_path(slot, path, sizeof path)) {
            if (!hint)
                std::fprintf(stderr, "savestate: slot %d resume_pc was 0 — using fallback pc=0x%08X\n", slot, r);
            // Only the copy gets the resume address; the running CPU keeps its own pc.
            CPUState copy = *cpu;
            copy.pc = r;
            ensure_dir(g_ss_cfg.dir);
            ok = boot_state_save(&copy, g_ss_cfg.bios_checksum, g_ss_cfg.entry_pc, path);
            s_last_save_pc = ok ? r : 0;
            s_save_failed = !ok;
            // The thumbnail and residency follow a good snapshot only, and their own failures do
            // not turn the save into a failed one.
            if (ok) {
                savestate_capture_thumb(slot);
                savestate_write_hd_residency(slot);
            }
            std::fprintf(stderr, "savestate: %s slot %d @ pc=0x%08X -> %s\n", ok ? "SAVED" : "SAVE FAILED", slot, r,
                         path);
        } else {
            s_last_save_pc = 0;
            s_save_failed = 1;
        }
        finish_status(ok);
        psx_frontend_on_savestate_notify(OP_SAVE, slot, ok);
        return;
    }
    const u32 now = savestate_now_ms();
    // The first poll without a usable address only starts the clock and logs; later ones stay
    // silent until time runs out.
    if (s_save_defer_slot != slot) {
        s_save_defer_slot = slot;
        s_save_defer_t0 = now;
        print_no_safe_pc("deferring", slot, cpu, hint, r);
        return;
    }
    // The unsigned difference survives the wrap: start 0xFFFFFF00 and now 0x00000100 give 512 ms,
    // still under 2,000.
    if (s32(now - s_save_defer_t0) < SAVE_DEFER_MS)
        return;
    s_save_pending = -1;
    s_save_defer_slot = -1;
    s_last_save_pc = 0;
    s_save_failed = 1;
    finish_status(0);
    print_no_safe_pc("SAVE FAILED", slot, cpu, hint, r);
    psx_frontend_on_savestate_notify(OP_SAVE, slot, 0);
}

void poll_load(CPUState* cpu, u32 hint)
{
    // Unlike a save, a load has no time limit: it stays pending, and savestate_pending stays true,
    // until an address is safe or the title block cancels it.
    if (!psx_irq_resume_context_snapshot_safe_at(savestate_resolve_resume_pc(cpu, hint)))
        return;
    const int slot = s_load_pending;
    const bool blob = s_load_blob != nullptr;
    const u32 gen = ++s_load_generation;
    s_load_pending = -1;
    const double t0 = boot_state_mono_ms();
    u8* undo = nullptr;
    size_t undo_len = 0;
    // Taken before anything is touched, since a restore that fails halfway can only be reversed
    // from this copy. Without it the load is abandoned and the machine stays as it is.
    const int have_undo = boot_state_save_buffer_raw(cpu, g_ss_cfg.bios_checksum, g_ss_cfg.entry_pc, &undo, &undo_len);
    savestate_load_trace("before_apply", gen, slot, blob ? "blob" : "file", cpu);
    if (!have_undo) {
        drop_blob();
        s_load_failed = 1;
        std::fprintf(stderr, "savestate: LOAD FAILED slot %d (cannot capture rollback)\n", slot);
        finish_status(0);
        psx_frontend_on_savestate_notify(OP_LOAD, slot, 0);
        return;
    }
    int ok = 0;
    if (blob) {
        ok = boot_state_load_buffer_checked(s_load_blob, s_load_blob_len, g_ss_cfg.bios_checksum, g_ss_cfg.entry_pc,
                                            cpu, savestate_resume_pc_ok);
        if (!ok)
            std::fprintf(stderr, "savestate: LOAD FAILED blob (%zu bytes, entry=%08X)\n", s_load_blob_len,
                         g_ss_cfg.entry_pc);
        drop_blob();
    } else {
        char path[SAVESTATE_PATH_CAP];
        if (savestate_slot_path(slot, path, sizeof path)) {
            ok = boot_state_load_checked(path, g_ss_cfg.bios_checksum, g_ss_cfg.entry_pc, cpu, savestate_resume_pc_ok);
            if (!ok)
                std::fprintf(stderr, "savestate: LOAD FAILED slot %d %s\n", slot, path);
        } else {
            std::fprintf(stderr, "savestate: LOAD FAILED slot %d (no path)\n", slot);
        }
    }
    if (!ok) {
        s_load_failed = 1;
        psx_frontend_on_savestate_notify(OP_LOAD, slot, 0);
        boot_state_load_buffer_quiet(undo, undo_len, g_ss_cfg.bios_checksum, g_ss_cfg.entry_pc, cpu);
        std::free(undo);
        psx_cycles_resync_after_restore(cpu); // the timing bookkeeping follows the clock put back
        finish_status(0);
        return;
    }
    const double t1 = boot_state_mono_ms();
    savestate_load_trace("after_restore", gen, slot, blob ? "blob" : "file", cpu);
    std::free(undo);
    psx_cycles_resync_after_restore(cpu);
    interrupts_resync_after_restore();
    // The drive's boost is the host's, not the machine's: no snapshot holds it and replays
    // skip it, so inside a match, where both machines must time every read alike, it stays off.
    if (!psx_netplay_active())
        cdrom_accelerate_after_savestate();
    psx_netplay_on_savestate_loaded();
    s_load_completed = 1;
    finish_status(1);
    psx_frontend_on_savestate_loaded();
    // A blob has no slot files of its own, and savestate_request_load_blob_protocol queues it
    // under a plain 0, so reading residency here would pair it with whatever slot 0 holds.
    if (!blob)
        savestate_read_hd_residency(slot);
    const double t2 = boot_state_mono_ms();
    // boot covers the undo capture and the restore, frontend the resync and notices: t0 = 100, t1
    // = 130 and t2 = 142 print 30, 12 and 42 ms.
    std::fprintf(stderr, "savestate: LOADED slot %d -> resuming pc=0x%08X (boot=%.1f frontend=%.1f poll_total=%.1f ms)%s\n",
                 slot, cpu->pc, t1 - t0, t2 - t1, t2 - t0, blob ? " [blob]" : "");
    psx_frontend_on_savestate_notify(OP_LOAD, slot, 1);
    savestate_load_trace("before_resume", gen, slot, blob ? "blob" : "file", cpu);
    // Stays last: the resync, notices, status and traces are all finished before the scheduler is
    // pointed at the restored pc.
    psx_scheduler_resume_at(cpu->pc);
}

} // namespace

void savestate_set_clock(u32 (*now_ms)(void)) { s_clock = now_ms; }
u32 savestate_now_ms(void) { return s_clock ? s_clock() : mono_ms(); }

// Accepts a pc that is word aligned, dispatchable and none of three fixed addresses. 0x80012342
// fails on alignment (its low two bits are 2), and 0 is refused because it also means that no
// address was found.
int savestate_resume_pc_ok(u32 pc)
{
    return pc != 0 && (pc & 3) == 0 && psx_is_dispatchable(pc) && pc != 0x80000000u && pc != 0x80000080u
           && pc != 0xBFC00180u;
}

u32 savestate_resolve_resume_pc(CPUState* cpu, u32 hint_pc)
{
    // The interrupt site's own address wins over the caller's hint when it passes; otherwise the
    // list is tried in order. With hint 0 and an acceptable cpu->pc the answer is cpu->pc; if all
    // six fail it is 0.
    if (psx_irq_resume_context_snapshot_site()) {
        const u32 site_pc = psx_irq_resume_context_snapshot_pc();
        if (savestate_resume_pc_ok(site_pc))
            return site_pc;
    }
    const u32 candidates[] = {hint_pc,
                              cpu->pc,
                              psx_compiled_irq_resume_pc(),
                              psx_last_irq_check_pc(),
                              psx_netplay_rb_sticky_bb_pc(),
                              cpu->gpr[31]};
    for (u32 pc : candidates)
        if (savestate_resume_pc_ok(pc))
            return pc;
    return 0;
}

int savestate_request_save(int slot)
{
    if (netplay_refused())
        return 0;
    return queue_request(OP_SAVE, slot);
}

int savestate_request_load(int slot)
{
    if (netplay_refused())
        return 0;
    return queue_request(OP_LOAD, slot);
}

int savestate_request_save_protocol(int slot) { return queue_request(OP_SAVE, slot); }

int savestate_request_load_protocol(int slot)
{
    // A blob left waiting would take the place of the slot's file in poll_load, so it is released
    // before the slot is queued.
    drop_blob();
    return queue_request(OP_LOAD, slot);
}

int savestate_request_load_blob_protocol(const u8* data, size_t len)
{
    if (!request_allowed(OP_LOAD, -1, "savestate: load_blob — not configured\n"))
        return 0;
    if (!data || len == 0 || len > SAVESTATE_BLOB_MAX)
        return 0;
    if (!psx_hle_scheduler_enabled()) {
        std::fprintf(stderr, "savestate: load_blob requires the HLE scheduler\n");
        return 0;
    }
    // The caller keeps its buffer. The old blob is released only once the new copy exists, so
    // running out of memory leaves an earlier request intact.
    u8* copy = static_cast<u8*>(std::malloc(len));
    if (!copy) {
        std::fprintf(stderr, "savestate: load_blob malloc(%zu) failed\n", len);
        return 0;
    }
    std::memcpy(copy, data, len);
    drop_blob();
    s_load_blob = copy;
    s_load_blob_len = len;
    s_load_failed = 0;
    s_load_completed = 0;
    s_load_pending = 0;
    return 1;
}

int savestate_pending(void) { return s_save_pending >= 0 || s_load_pending >= 0; }

// Reading the flag clears it, so one load is reported to one caller; the two functions below work
// alike.
int savestate_take_load_completed(void)
{
    const int v = s_load_completed;
    s_load_completed = 0;
    return v;
}

int savestate_take_load_failed(void)
{
    const int v = s_load_failed;
    s_load_failed = 0;
    return v;
}

int savestate_take_save_failed(void)
{
    const int v = s_save_failed;
    s_save_failed = 0;
    return v;
}

u32 savestate_last_save_pc(void) { return s_last_save_pc; }
int savestate_title_blocked(void) { return s_title_blocked; }

void savestate_set_title_blocked(int on)
{
    const int was = s_title_blocked;
    s_title_blocked = on != 0;
    // Only the change from unblocked to blocked cancels work; repeated calls while blocked and the
    // unblocking call leave requests and flags alone.
    if (!s_title_blocked || was)
        return;
    // Cancelled work raises the failure flags so that a caller polling the take functions gets an
    // answer; the status generation does not move.
    if (s_save_pending >= 0 || s_save_defer_slot >= 0)
        s_save_failed = 1;
    if (s_load_pending >= 0)
        s_load_failed = 1;
    s_save_pending = s_save_defer_slot = s_load_pending = -1;
    s_last_save_pc = 0;
    s_status_pending = 0;
    drop_blob();
}

void savestate_status_json(char* buf, size_t cap)
{
    if (!buf || cap == 0)
        return;
    // Writes bare members without braces, for the caller to place inside an object.
    std::snprintf(buf, cap, "\"generation\":%u,\"pending\":%d,\"last_ok\":%d,\"last_op\":\"%s\",\"last_slot\":%d",
                  s_status_generation, int(s_status_pending), s_status_last_ok, s_status_last_load ? "load" : "save",
                  s_status_last_slot);
}

void savestate_poll(CPUState* cpu, u32 resume_hint)
{
    if (!cpu || !savestate_pending() || psx_mod_function_entry_active() || !psx_mod_snapshot_ready())
        return;
    // A save goes first, so when both wait and the save succeeds, a load of the same slot reads
    // the new file. A save still deferred does not hold the load back.
    if (s_save_pending >= 0)
        poll_save(cpu, resume_hint);
    if (s_load_pending >= 0)
        poll_load(cpu, resume_hint);
}

void savestate_load_trace(const char* stage, u32 generation, int slot, const char* source, CPUState* cpu)
{
    static const int s_on = [] {
        const char* v = psx_switch_text("PSX_NETPLAY_LOAD_TRACE");
        return v && std::strcmp(v, "1") == 0;
    }();
    if (!s_on || !cpu)
        return;
    NetplayDigestParts p;
    netplay_core_digest_parts(cpu, &p);
    std::fprintf(stderr,
                 "savestate: load_trace gen=%u stage=%s source=%s slot=%d sim=%u pc=%08x core=%08x cpu=%08x clk=%08x "
                 "timers=%08x ram=%08x dirty=%08x av=%08x cd=%08x spu=%08x mdec=%08x aux=%08x\n",
                 generation, stage ? stage : "?", source ? source : "?", slot, psx_netplay_sim_tick(), cpu->pc, p.core,
                 p.cpu, p.clocks, p.timers, p.ram, p.dirty, netplay_av_digest(), netplay_cdrom_digest(),
                 netplay_spu_digest(), netplay_mdec_digest(), netplay_aux_digest());
    std::fflush(stderr);
}
