// The run loop and its escapes: psx_scheduler_run dispatches the guest until it finishes
// or a lobby return is asked for; an escape from any depth of guest code writes the
// escape record and jumps back here, and the loop decides from the record where the guest
// continues. The frames skipped by the jump are plain functions that own nothing.
#include "runtime/core/irq/psx_scheduler.h"

#include <cstdio>

#include "host/host_shell.h"
#include "mods/runtime/mod_runtime.h"
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_rb.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/overlay/overlay.h"

// Runs guest code in passes: psx_scheduler_run picks a pc, dispatches it, and a pass ends either
// by a plain return or by a longjmp out of deeper code. g_sched_escape is the hand-over between
// passes: whoever ends one leaves a code there, and next_pass_pc turns it into the next pc or into
// the end of the run. A thread switch carries no pc of its own, because the context is then loaded
// from the current TCB. The bail ledger and the return-address tripwire further down only record
// what they are told and do not steer the loop.
PsxSchedEscape g_sched_escape;
// Valid only while the psx_scheduler_run frame that filled it is alive; g_in_scheduler_run is the
// guard for that.
std::jmp_buf g_scheduler_jmpbuf;
u8 g_in_scheduler_run;
s32 g_sched_top_level_resume;
u32 g_sched_return_tcb;
s32 g_return_to_lobby_req;
PsxSchedEscapeRecord g_sched_escape_ring[PSX_SCHED_ESCAPE_RING];
u64 g_sched_escape_seq;

static const u8 s_empty_mod_ctx[32] = {};

// Zero and the exception sentinel are control values of the dispatcher rather than code addresses,
// so neither may become a resume pc.
int psx_is_dispatchable(u32 pc) { return pc != 0 && pc != PSX_EXC_SENTINEL; }
int psx_scheduler_top_level_resume_active(void) { return g_sched_top_level_resume; }
void psx_scheduler_top_level_resume_clear(void) { g_sched_top_level_resume = 0; }
int psx_return_to_lobby_requested(void) { return g_return_to_lobby_req; }
void psx_clear_return_to_lobby(void) { g_return_to_lobby_req = 0; }

// The three fields must be written before the jump, since next_pass_pc reads them as soon as the
// loop restarts. Nothing after a call to this runs, and destructors in the skipped frames do not
// run either.
void psx_scheduler_escape(u32 code, u32 thread, u32 pc)
{
    if (!g_in_scheduler_run)
        trap_crash("scheduler: escape requested outside the run loop");
    g_sched_escape.code = code;
    g_sched_escape.thread = thread;
    g_sched_escape.pc = pc;
    std::longjmp(g_scheduler_jmpbuf, 1);
}

void psx_scheduler_resume_at(u32 pc)
{
    if (!psx_is_dispatchable(pc)) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "savestate restore: non-dispatchable resume PC 0x%08X", pc);
        trap_crash(msg);
    }
    // The flag and the armed pc have to be set before the escape, which does not return.
    g_sched_top_level_resume = 1;
    psx_irq_arm_compiled_resume_pc(pc);
    psx_scheduler_escape(PSX_SCHED_RESUME_AT, 0, pc);
}

void psx_request_return_to_lobby(void)
{
    // The request outlives the run: the loop ends on PSX_SCHED_LOBBY, and the flag stays set until
    // psx_clear_return_to_lobby. Outside a run there is nothing to unwind, so the flag alone is
    // the request.
    g_return_to_lobby_req = 1;
    if (g_in_scheduler_run)
        psx_scheduler_escape(PSX_SCHED_LOBBY, 0, 0);
}

void psx_sched_escape_history(CPUState* cpu, u32 from, u32 to)
{
    // The sequence number counts on without wrapping to the ring size, so the newest record sits
    // at (g_sched_escape_seq - 1) % 256. Record 300, for example, overwrites slot 44.
    PsxSchedEscapeRecord& r = g_sched_escape_ring[g_sched_escape_seq % PSX_SCHED_ESCAPE_RING];
    r = {(u32)g_sched_escape_seq, (u32)s_frame_count, 1, from, to, 0, cpu->pc, cpu->gpr[31], cpu->gpr[29]};
    g_sched_escape_seq++;
}

// Cleans up after the host frames an escape abandoned. Charged cycles that generated code
// had not yet added to the clock are dropped with them.
static void after_escape(void)
{
    psx_snapshot_host_call_reset();
    mod_runtime_function_entry_context_restore(s_empty_mod_ctx);
    overlay_loader_shadow_scheduler_escape_fixup();
    // The abandoned frames never reached their own decrements or resets, so the nesting depths and
    // in-progress flags are put back to zero here; otherwise the next pass would start as if still
    // nested.
    g_psx_dispatch_depth = 0;
    g_psx_call_bail = 0;
    psx_in_device_service = 0;
    g_call_unit_depth = 0;
    if (g_psx_cyc_local_acc)
        *g_psx_cyc_local_acc = 0;
    g_psx_cyc_bb_defer = 0;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    psx_exec_switch(PSX_EXEC_OTHER);
}

// Picks the pc of the next pass from the escape record. Returns 0 when the run ends.
static int next_pass_pc(CPUState* cpu, u32* pc_out)
{
    u32 code = g_sched_escape.code;
    // The code is left in place on these two, so g_sched_escape still tells why the run ended; the
    // next psx_scheduler_run resets it.
    if (code == PSX_SCHED_FINISHED || code == PSX_SCHED_LOBBY)
        return 0;
    if (code == PSX_SCHED_FATAL) {
        g_in_scheduler_run = 0;
        trap_crash("scheduler: structured FATAL escape");
    }
    // An explicit pc wins over the TCB: the registers already in cpu are kept and only the pc is
    // replaced. A record with pc 0 falls through to the TCB path below.
    if (code == PSX_SCHED_RESUME_AT && g_sched_escape.pc) {
        u32 pc = g_sched_escape.pc;
        cpu->pc = pc;
        g_sched_escape.code = PSX_SCHED_NONE;
        psx_irq_arm_compiled_resume_pc(pc);
        *pc_out = pc;
        return 1;
    }
    u32 tcb = psx_sched_current_tcb(cpu);
    u32 pc = cpu->pc;
    // Without a valid TCB the guest simply goes on at cpu->pc with its registers as they are.
    if (psx_tcb_valid(cpu, tcb)) {
        pc = psx_restore_context_from_tcb(cpu, tcb);
        if (!psx_is_dispatchable(pc)) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "scheduler: TCB 0x%08X has non-dispatchable resume PC 0x%08X", tcb, pc);
            trap_crash(msg);
        }
    }
    cpu->pc = pc;
    // The record is consumed here, so a later pass cannot act on the same escape twice.
    g_sched_escape.code = PSX_SCHED_NONE;
    *pc_out = pc;
    return 1;
}

// After the thread's code returned to the top: switch back, recover, or end.
static int after_dispatch_return(CPUState* cpu)
{
    u32 ret = g_sched_return_tcb;
    u32 cur = psx_sched_current_tcb(cpu);
    int has_process = cpu->read_word(PSX_KERNEL_PROCESS_PTR) != 0;
    // With a process block present, a switch back makes sense only to a thread other than the
    // current one; without one, a nonzero return TCB is enough.
    if (psx_tcb_valid(cpu, ret) && (has_process ? ret != cur : ret != 0)) {
        // Cleared before the switch, so one request brings the guest back once and a later return
        // to the top can end the run.
        g_sched_return_tcb = 0;
        psx_sched_set_current_tcb(cpu, ret);
        // Makes next_pass_pc take the TCB path, which loads the context of the thread just made
        // current.
        g_sched_escape.code = PSX_SCHED_THREAD_SWITCH;
        psx_sched_escape_history(cpu, psx_sched_current_tcb(cpu), ret);
        return 1;
    }
    u32 pc = 0;
    if (psx_netplay_rb_recover_null_pc(cpu, &pc) && pc) {
        g_sched_escape = {PSX_SCHED_RESUME_AT, 0, pc};
        return 1;
    }
    g_sched_escape.code = PSX_SCHED_FINISHED;
    return 0;
}

void psx_scheduler_run(CPUState* cpu)
{
    g_in_scheduler_run = 1;
    g_sched_escape.code = PSX_SCHED_NONE;
    for (;;) {
        // Armed anew on each pass. A direct call yields 0 and skips the cleanup, so after_escape
        // runs only when a longjmp landed here. The cpu parameter is not changed after setjmp,
        // which is what keeps its value defined after the jump.
        if (setjmp(g_scheduler_jmpbuf) != 0)
            after_escape();
        psx_devices_forget_distance(); // the host may have changed a device between passes
        u32 pc = 0;
        if (!next_pass_pc(cpu, &pc))
            break;
        psx_dispatch(cpu, pc);
        if (!after_dispatch_return(cpu))
            break;
    }
    g_in_scheduler_run = 0;
}

static u32 s_bail_unique;
struct BailSlot {
    u32 site_ra, wild_pc, site_sp, guest_sp;
    u64 count;
    u32 frame;
    u8 used;
};
static BailSlot s_bail_ledger[1024];
static int s_bail_first_latched;
u32 g_bail_first_site_ra, g_bail_first_wild_pc, g_bail_first_site_sp, g_bail_first_guest_sp, g_bail_first_frame;
int g_bail_first_in_exc;

// Counts bails per pair of site_ra and wild_pc. The stack pointers and the frame in a slot come
// from the first sighting of the pair and are not updated later.
void psx_bail_record(u32 site_ra, u32 site_sp, u32 wild_pc, u32 guest_sp)
{
    if (!s_bail_first_latched) {
        s_bail_first_latched = 1;
        g_bail_first_site_ra = site_ra;
        g_bail_first_wild_pc = wild_pc;
        g_bail_first_site_sp = site_sp;
        g_bail_first_guest_sp = guest_sp;
        g_bail_first_frame = (u32)s_frame_count;
        g_bail_first_in_exc = in_exception;
    }
    u32 h = (site_ra * 433u) ^ (wild_pc * 567u);
    for (u32 i = 0; i < 16; i++) {
        // Linear probing over up to 16 slots, wrapping at the table's end: a start at slot 1020
        // tries 1020 to 1023 and then 0 to 11. Slots are not released, so a free one proves that
        // the pair is not stored further along.
        BailSlot& s = s_bail_ledger[(h + i) & 0x3FF];
        if (s.used && s.site_ra == site_ra && s.wild_pc == wild_pc) {
            s.count++;
            return;
        }
        if (!s.used) {
            s = {site_ra, wild_pc, site_sp, guest_sp, 1, (u32)s_frame_count, 1};
            s_bail_unique++;
            return;
        }
    }
    s_bail_ledger[h & 0x3FF].count++;
}

void psx_bail_ledger_top(u32* site_ra, u32* wild_pc, u32* site_sp, u32* guest_sp, u64* count, u32* distinct)
{
    // On equal counts the lower slot wins. An empty ledger reports zeros, and null output pointers
    // are skipped.
    const BailSlot* best = nullptr;
    for (const BailSlot& s : s_bail_ledger)
        if (s.used && (!best || s.count > best->count))
            best = &s;
    BailSlot none = {};
    if (!best)
        best = &none;
    if (site_ra)
        *site_ra = best->site_ra;
    if (wild_pc)
        *wild_pc = best->wild_pc;
    if (site_sp)
        *site_sp = best->site_sp;
    if (guest_sp)
        *guest_sp = best->guest_sp;
    if (count)
        *count = best->count;
    if (distinct)
        *distinct = s_bail_unique;
}

u32 g_ra_tw_latched, g_ra_tw_site, g_ra_tw_pc, g_ra_tw_prev_ra, g_ra_tw_frame, g_ra_tw_sp;
int g_ra_tw_in_exc;

void psx_ra_tripwire(CPUState* cpu, u32 prev_ra, u32 pc, u32 site)
{
    // Fires once, on the change of $ra to 1: a caller that already had 1 before is ignored, so the
    // latched site is where the value first appeared.
    if (g_ra_tw_latched || prev_ra == 1 || cpu->gpr[31] != 1)
        return;
    g_ra_tw_latched = 1;
    g_ra_tw_site = site;
    g_ra_tw_pc = pc;
    g_ra_tw_prev_ra = prev_ra;
    g_ra_tw_frame = (u32)s_frame_count;
    g_ra_tw_in_exc = in_exception;
    g_ra_tw_sp = cpu->gpr[29];
}
