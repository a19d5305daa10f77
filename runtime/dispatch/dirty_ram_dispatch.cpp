// dirty_ram_dispatch: guest code the dispatcher cannot simply run by its translation
// (changed RAM, code outside the translated text, table misses) runs here: the intact
// translation first, then a native overlay module, else the interpreter, driven one
// instruction at a time until control can go back to translated code. Owns the stretch
// counters, the interrupt pump of interpreted code and its resume-point latches.
// A reserved instruction raises the guest's exception (or stops the machine when no
// handler is installed) instead of ending the stretch as though the code had returned.
#include <cstdio>

#include "debug/debug_server.h"
#include "host/host_shell.h"
#include "host/psx_fatal.h"
#include "mods/runtime/mod_runtime.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_gate.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/dispatch_diag.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/dispatch/mips_decode.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_draw_clamp.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/dispatch/psx_game_run.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/overlay/overlay.h"


// Runs guest code from one pc until control can be handed back: dirty_ram_dispatch tries the
// native row, otherwise changed_ram deals with the sentinel, overlays and admission, and interpret
// steps what is left. Control travels in cpu->pc: it is set to the resume address before an
// interrupt check, and afterwards 0 or the same address means carry on, while another address is
// where the guest went. g_psx_call_bail outranks that and unwinds. Loads still in their delay slot
// are flushed before compiled code or an interrupt check sees the registers. Dispatches nest, so
// the activity flag, phase and execution path are saved and put back.
int g_dirty_interp_active;
// 1 while a dispatch is in the changed-RAM path or its epilogue, 3 while a native row runs; the
// outer value returns when dirty_ram_dispatch ends.
int g_exec_phase;
u64 g_dirty_ram_blocks_run;
u64 g_dirty_ram_native_handoffs;
// The value of g_dirty_ram_insns_run at the latest interrupt check. The difference between the two
// is the gap held against k_pump_gap.
u64 g_dirty_ram_last_pump_insns;
u64 g_dirty_ram_guard_yields;
u64 g_dirty_ram_unsupported_midblock;
u64 g_dirty_ram_reserved_exceptions;
u64 g_dirty_window_dispatches;
u64 g_dirty_pump_count;
u64 g_dirty_pump_max_gap_insns;
u64 g_async_rfe_set_count;
u64 g_async_rfe_fire_count;
u64 g_pczero_count;
u64 g_sentinel_reach_dirty;
u64 g_sentinel_reach_traps;
u32 g_sentinel_reach_async;
// Where the last interpreted stretch wants to go on. It is cleared before each stretch and stays 0
// when a bail ends it with HandBackNoChain.
u32 g_dirty_interp_chain_target;
u32 g_dirty_ram_last_unsupported_entry;
u32 g_dirty_ram_last_unsupported_entry_ra;
u32 g_dirty_ram_last_unsupported_entry_sp;
u64 g_dirty_ram_last_unsupported_insns;
u32 g_dirty_ram_last_unsupported_pc;
u32 g_dirty_ram_last_unsupported_insn;
const char* g_dirty_ram_last_unsupported_reason;
int g_pczero_latched;
u32 g_pczero_entry_pc, g_pczero_entry_ra, g_pczero_in_exception, g_pczero_async_pc, g_pczero_resume_pc;

namespace {

// A pc that is never looked up as native code or interpreted: changed_ram catches it first and
// treats it as the end of an exception.
constexpr u32 k_sentinel = 0x80000048u;
constexpr u32 k_guard_insns = 1000000;
constexpr u64 k_pump_gap = 4096;

u32 s_interp_entry_poll;
bool s_guard_tripped;

u32 phys_masked(u32 pc)
{
    // Drops the segment bits, then folds RAM mirrors: with a mask of 0x1FFFFF, 0x80212345 becomes
    // 0x00212345 and then 0x00012345. Addresses from 8 MB up are not folded.
    const u32 p = pc & 0x1FFFFFFFu;
    return p < 0x800000u ? p & g_psx_ram_mask : p;
}

// Compares without the top three bits, so 0x80010000 and 0xA0010000 match. RAM mirrors are not
// folded here.
bool same_phys(u32 a, u32 b) { return ((a ^ b) & 0x1FFFFFFFu) == 0; }

// One interrupt check from interpreted code, with the resume pc and site published.
void pump_at(CPUState* cpu, u32 resume, u32 site)
{
    dirty_ram_ld_delay_flush(cpu->gpr);
    // Kept and put back because the check can run guest code that comes through here again; the
    // outer resume pc and site must survive that.
    const u32 old_pc = g_dirty_safe_resume_pc, old_site = g_cosim_dirty_pump_site;
    g_dirty_safe_resume_pc = resume;
    g_cosim_dirty_pump_site = site;
    g_dirty_ram_last_pump_insns = g_dirty_ram_insns_run;
    g_async_rfe_set_count += resume != 0;
    cpu->pc = resume;
    psx_check_interrupts(cpu);
    g_dirty_safe_resume_pc = old_pc;
    g_cosim_dirty_pump_site = old_site;
}

// 1 when the check moved control (or a bail unwinds); a pc left at 0 means nothing came.
int check_moved(CPUState* cpu, u32 resume)
{
    // Tested before pc is looked at, so during a bail cpu->pc stays as the check left it.
    if (g_psx_call_bail)
        return 1;
    if (cpu->pc == 0) {
        if (resume != 0)
            g_async_rfe_fire_count++;
        cpu->pc = resume;
        return 0;
    }
    return !same_phys(cpu->pc, resume);
}

bool entry_poll_enabled() { return psx_switch_on("PSX_DIRTY_ENTRY_POLL"); }

bool interrupt_deliverable(const CPUState* cpu)
{
    const u32 sr = cpu->cop0[PSX_COP0_SR];
    // SR bit 0 is the global interrupt enable and bit 10 (0x400) unmasks the hardware interrupt
    // line; both must be set, with a pending source that i_mask lets through.
    return (i_stat & i_mask) != 0 && !psx_get_in_exception() && (sr & 1u) && (sr & 0x400u);
}

bool admissible(u32 phys, u32 mask, u32 pc)
{
    const u32 p = phys & mask;
    if (p >= g_psx_ram_size)
        return false;
    // Accepts the overlay region and the RAM between 64 KB and the text image; other addresses are
    // refused. The size test above comes first so that the word is fetched only from inside RAM.
    if (!(p >= g_overlay_region_floor || (p >= 0x10000u && p < g_text_image_lo)))
        return false;
    return dirty_ram_word_looks_decodable(fetch_word(pc));
}

struct Stretch {
    CPUState* cpu;
    u32 entry;
    // 0 means there is no return point to stop at.
    u32 ret_pc;
    u32 entry_ra, entry_sp;
    u64 count;
    bool unsupported; // stopped at an unsupported instruction
};

void latch_unsupported(const Stretch& s)
{
    g_dirty_ram_unsupported_midblock++;
    g_dirty_ram_last_unsupported_entry = s.entry;
    g_dirty_ram_last_unsupported_entry_ra = s.entry_ra;
    g_dirty_ram_last_unsupported_entry_sp = s.entry_sp;
    // The failing instruction is not in this count, as interpret raises it only after the
    // unsupported test.
    g_dirty_ram_last_unsupported_insns = s.count;
    g_dirty_ram_last_unsupported_pc = g_unsupported_pc;
    g_dirty_ram_last_unsupported_insn = g_unsupported_insn;
    g_dirty_ram_last_unsupported_reason = g_unsupported_reason;
}

// A reserved encoding becomes the guest's Reserved Instruction exception; without a
// handler at the vector the machine stops with the crash line.
void raise_reserved(CPUState* cpu, u32 insn_pc, u32 cur)
{
    g_dirty_ram_reserved_exceptions++;
    if (!interp_raise_exception(cpu, insn_pc, 10)) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "reserved instruction 0x%08X (%s) at PC=0x%08X and no exception handler",
                      g_unsupported_insn, g_unsupported_reason ? g_unsupported_reason : "?", insn_pc);
        trap_crash(msg);
    }
    if (insn_pc != cur) { // the reserved word was a branch delay slot
        // EPC must name the branch, and bit 31 of CAUSE marks the delay slot. With a branch at
        // 0x80010000 and the reserved word at 0x80010004, EPC becomes 0x80010000, so returning
        // from the handler runs the branch again.
        cpu->cop0[PSX_COP0_EPC] = cur;
        cpu->cop0[PSX_COP0_CAUSE] |= 0x80000000u;
    }
}

[[gnu::noinline]] void note_pczero(CPUState* cpu, u32 pc)
{
    g_pczero_count++;
    // Every hit is counted, but the details below describe the first one only.
    if (g_pczero_latched)
        return;
    g_pczero_latched = 1;
    g_pczero_entry_pc = pc;
    g_pczero_entry_ra = cpu->gpr[31];
    g_pczero_in_exception = u32(psx_get_in_exception());
    g_pczero_async_pc = g_async_rfe_resume_pc;
    g_pczero_resume_pc = g_dirty_safe_resume_pc;
}

[[gnu::noinline]] void epilogue_pump(CPUState* cpu)
{
    g_dirty_pump_count++;
    const u32 resume = cpu->pc;
    pump_at(cpu, resume, 6);
    // A pc of 0 after the check means nothing was delivered, so the continuation saved before it
    // is put back. If the continuation was itself 0, it stays 0.
    if (!g_psx_call_bail && cpu->pc == 0 && resume != 0) {
        cpu->pc = resume;
        g_async_rfe_fire_count++;
    }
}

// Inline: every native entry passes here, almost always with nothing owed.
[[gnu::always_inline]] inline void epilogue(CPUState* cpu, u32 pc)
{
    if (cpu->pc == 0)
        note_pczero(cpu, pc);
    // Measured before any check, so the recorded maximum includes the gap that triggers one. A gap
    // of 5000 leads to a check here, one of 4000 does not.
    const u64 gap = g_dirty_ram_insns_run - g_dirty_ram_last_pump_insns;
    if (gap > g_dirty_pump_max_gap_insns)
        g_dirty_pump_max_gap_insns = gap;
    if (gap >= k_pump_gap)
        epilogue_pump(cpu);
}

// HandBack makes changed_ram publish cpu->pc as the chain target. HandBackNoChain is returned only
// while a call bail is unwinding, when that pc must not be followed.
enum class Exit { HandBack, HandBackNoChain };

// The interpretation loop of one stretch; leaves the continuation in cpu->pc.
Exit interpret(Stretch& s, u32 pc, bool in_span)
{
    CPUState* cpu = s.cpu;
    const u32 phys = pc & 0x1FFFFFFFu;
    const u32 mask = phys < 0x800000u ? g_psx_ram_mask : 0x1FFFFFFFu;
    // True for a stretch that starts in the game's text outside a special span. Such code may
    // rejoin its translation after any instruction, so it is stepped singly instead of through
    // interp_exec_run.
    const bool handoff_ok = !in_span && psx_game_address_in_text(pc);
    // In a span or in the lowest 64 KB of RAM, the first taken branch ends the stretch.
    const bool branch_ends = in_span || (phys & mask) < 0x10000u;
    bool page_dirty = dirty_ram_is_dirty(pc);
    u32 cur = pc;
    g_psx_last_block = pc;
    for (;;) {
        u32 word, next = cur + 4;
        int moved;
        if (page_dirty && !handoff_ok) { // straight-line code on a changed page runs without a stop here
            psx_exec_switch(PSX_EXEC_FAST);
            InterpStep st;
            // Leaves room for the instruction that ends the run, which the shared s.count++ below
            // adds: from a count of 0 the value is 999999, and that last one makes 1000000.
            const InterpRunCtx ctx = {s.ret_pc, !branch_ends && !handoff_ok, k_guard_insns - 1 - s.count, s.count};
            interp_exec_run(cpu, cur, &ctx, &st);
            s.count += st.quiet;
            // The run reports the instruction it stopped at, so from here on cur, word, next and
            // moved mean the same as after a single step.
            cur = st.pc;
            word = st.word;
            next = st.next;
            moved = st.moved;
        } else {
            psx_exec_switch(PSX_EXEC_INTERP);
            word = fetch_word(cur);
            moved = exec_one_fetched(cpu, cur, word, &next);
        }
        // Has to be tested before the instruction is counted or its result used, because an
        // unsupported one did not complete.
        if (g_unsupported_seen) {
            latch_unsupported(s);
            s.unsupported = true;
            if (g_unsupported_reason == k_delay_transfer && cpu->pc != 0) {
                // A control transfer in a delay slot: the branch completed; go on there.
                g_unsupported_seen = 0;
                return Exit::HandBack;
            }
            raise_reserved(cpu, g_unsupported_pc, cur);
            return Exit::HandBack;
        }
        g_dirty_ram_insns_run++;
        if (mips_writes_sr_or_cause(word)) {
            const u32 sr = cpu->cop0[PSX_COP0_SR];
            // Bits 8 and 9 are the software interrupts. Guest code that raises one itself, say
            // CAUSE 0x100 with SR 0x101, gets the check right after this instruction instead of at
            // the next branch.
            if ((sr & cpu->cop0[PSX_COP0_CAUSE] & 0x300u) && (sr & 1u)) {
                const u32 resume = !moved && next ? next : cur + 4;
                pump_at(cpu, resume, 0);
                if (check_moved(cpu, resume))
                    return Exit::HandBack;
            }
        }
        s.count++;
        if (s.count >= k_guard_insns) {
            // The guard borrows the unsupported latches to record where it stopped; the reason
            // text tells the two apart, and g_dirty_ram_unsupported_midblock is not raised.
            const u32 at = moved ? cpu->pc : next;
            g_dirty_ram_last_unsupported_pc = at;
            g_dirty_ram_last_unsupported_insn = fetch_word(at);
            g_dirty_ram_last_unsupported_reason = "instruction guard";
            g_dirty_ram_guard_yields++;
            g_dirty_ram_blocks_run++;
            cpu->pc = at;
            if (g_dirty_ram_insns_run - g_dirty_ram_last_pump_insns >= k_pump_gap) {
                pump_at(cpu, at, 4);
                // The result is not needed: cpu->pc holds either the address the check chose or
                // at, put back by this call, and both are handed back alike.
                check_moved(cpu, at);
            }
            return Exit::HandBack;
        }
        if (!moved) {
            if (handoff_ok && psx_game_text_native_ok_full(next)) {
                dirty_ram_ld_delay_flush(cpu->gpr);
                cpu->pc = 0;
                // If the entry is declined, the tests below go on from next and do not depend on
                // the cleared cpu->pc.
                if (interp_enter_compiled(cpu, next)) {
                    g_dirty_ram_native_handoffs++;
                    return Exit::HandBack;
                }
            }
            // Reached by running straight into the return address; a jump to it is handled with
            // the taken branches below.
            if (s.ret_pc != 0 && next == s.ret_pc) {
                cpu->pc = s.ret_pc;
                dirty_ram_ld_delay_flush(cpu->gpr);
                // Skips a second check when one was already made at this address in the current
                // cycle.
                if (!psx_interrupts_checked_at_current_cycle(s.ret_pc)) {
                    pump_at(cpu, s.ret_pc, 2);
                    if (check_moved(cpu, s.ret_pc))
                        return g_psx_call_bail ? Exit::HandBackNoChain : Exit::HandBack;
                }
                // check_moved also accepts another segment's form of the address, so pc is written
                // again exactly as the caller gave it.
                cpu->pc = s.ret_pc;
                g_dirty_ram_blocks_run++;
                return Exit::HandBack;
            }
            const u32 nphys = next & 0x1FFFFFFFu;
            // Where a patched kernel range ends, control can go back to the translation, but not
            // while a load is still waiting to land in its register.
            if (!dirty_ram_ld_pending() && nphys < 0x10000u && psx_kernel_patch_range_ends_at(nphys) &&
                psx_kernel_bless_dispatchable(nphys)) {
                cpu->pc = next;
                g_dirty_ram_native_handoffs++;
                return Exit::HandBack;
            }
            // Compares 4 KB page numbers: going from 0x80012FFC to 0x80013000 changes page and
            // asks dirty_ram_is_dirty again, while steps within a changed page skip that lookup.
            const bool same_page = ((next ^ cur) & ~0xFFFu) == 0;
            if ((page_dirty && same_page) || dirty_ram_is_dirty(next)) {
                page_dirty = true;
                cur = next;
                continue;
            }
            if (!psx_game_address_in_text(next) || psx_game_text_native_ok(next)) {
                cpu->pc = next;
                // The result can be ignored, as cpu->pc ends up at next or wherever the check sent
                // control, and this stretch is over either way.
                dirty_ram_pump_boundary(cpu, next, 3);
                g_dirty_ram_blocks_run++;
                return Exit::HandBack;
            }
            // Text on an unchanged page that still may not run natively: interpretation goes on,
            // one instruction at a time.
            page_dirty = false;
            cur = next;
            continue;
        }
        if (g_psx_call_bail) {
            g_dirty_ram_blocks_run++;
            return Exit::HandBackNoChain;
        }
        if (g_rfe_escape_pending)
            psx_rfe_escape_check(cpu);
        const u32 target = cpu->pc;
        // There is nowhere to continue. The zero pc is left in place, and note_pczero records it
        // from the epilogue.
        if (target == 0)
            return Exit::HandBack;
        g_psx_last_block = target;
        if (!psx_interrupts_checked_at_current_cycle(target)) {
            pump_at(cpu, target, 1);
            if (check_moved(cpu, target))
                return g_psx_call_bail ? Exit::HandBackNoChain : Exit::HandBack;
        }
        cpu->pc = target;
        const u32 tphys = phys_masked(target);
        // Only a jump to another changed page above 64 KB, and not to the return address, keeps
        // the stretch going; a loop in changed RAM therefore stays inside this function.
        if (target == s.ret_pc || branch_ends || tphys < 0x10000u || !dirty_ram_is_dirty(target))
            return Exit::HandBack;
        if (overlay_loader_is_candidate(tphys) && overlay_loader_dispatch(cpu, target)) {
            g_dirty_ram_native_handoffs++;
            return Exit::HandBack;
        }
        if (handoff_ok) {
            dirty_ram_ld_delay_flush(cpu->gpr);
            cpu->pc = 0;
            if (interp_enter_compiled(cpu, target)) {
                g_dirty_ram_native_handoffs++;
                return Exit::HandBack;
            }
            // The declined entry left pc at 0; the hook below and the next round need the real
            // target.
            cpu->pc = target;
        }
        if (g_psx_mod_function_entry_hooks && psx_mod_function_entry(cpu, target))
            return Exit::HandBack;
        page_dirty = true;
        cur = target;
        // Looked at after a taken branch whose count is a multiple of 4096, so the debug server
        // can still pause a guest loop that stays in here.
        if ((s.count & 0xFFF) == 0) {
            debug_server_poll();
            debug_server_wait_if_paused();
        }
    }
}

} // namespace

u32 dirty_ram_recursion_limit(void) { return u32(psx_switch_int("PSX_RECURSION_LIMIT")); }

// A plausibility test on the opcode fields alone; passing it does not prove the word is code. A
// zero word passes as a no-op, and 0x8FBF0010 passes as opcode 35, a load word.
int dirty_ram_word_looks_decodable(u32 word)
{
    if (word == 0xFFFFFFFFu || word == 0xFFFFFFFDu)
        return 0;
    const u32 op = word >> 26;
    if (op > 0x3A)
        return 0;
    if (op == 0) {
        const u32 f = word & 0x3F;
        return f == 0 || f == 2 || f == 3 || f == 4 || f == 6 || f == 7 || f == 8 || f == 9 || f == 12 || f == 13 ||
               (f >= 16 && f <= 19) || (f >= 24 && f <= 27) || (f >= 32 && f <= 39) || f == 42 || f == 43;
    }
    if (op == 1) {
        // In this group the rt field picks the branch; BLTZ, BGEZ and their two linking forms are
        // accepted.
        const u32 rt = (word >> 16) & 31;
        return rt == 0 || rt == 1 || rt == 16 || rt == 17;
    }
    return (op >= 2 && op <= 16) || op == 18 || (op >= 32 && op <= 38) || (op >= 40 && op <= 43) || op == 46 ||
           op == 48 || op == 50 || op == 56 || op == 58;
}

int dirty_ram_pump_boundary(CPUState* cpu, u32 pc, u32 site)
{
    g_dirty_ram_last_pump_insns = g_dirty_ram_insns_run;
    if (!psx_interrupts_checked_at_current_cycle(pc)) {
        pump_at(cpu, pc, site);
    } else {
        cpu->pc = pc;
    }
    // A moved pc is left untouched for the caller to follow. With 0 or the same address, the lines
    // below put back pc in the caller's form.
    if (g_psx_call_bail || (cpu->pc != 0 && !same_phys(cpu->pc, pc)))
        return 1;
    if (cpu->pc == 0 && pc != 0)
        g_async_rfe_fire_count++;
    cpu->pc = pc;
    return 0;
}

int dirty_ram_return_point_check(CPUState* cpu, u32 ret_pc)
{
    cpu->pc = ret_pc;
    g_dirty_ram_last_pump_insns = g_dirty_ram_insns_run;
    if (!psx_interrupts_checked_at_current_cycle(ret_pc))
        pump_at(cpu, ret_pc, 5);
    if (g_psx_call_bail)
        return 1;
    if (cpu->pc == 0 && ret_pc != 0) {
        cpu->pc = ret_pc;
        g_async_rfe_fire_count++;
    }
    return cpu->pc != 0 && !same_phys(cpu->pc, ret_pc);
}

void dirty_ram_irq_ambient_resync_after_restore(void)
{
    // Starts the gap afresh, so instructions counted on the other side of a restore do not cause a
    // check. Clearing the entry counter puts the next periodic poll at the 64th entry.
    g_dirty_ram_last_pump_insns = g_dirty_ram_insns_run;
    s_interp_entry_poll = 0;
}

int dirty_ram_interp_is_active(void) { return g_dirty_interp_active; }
int psx_exec_phase(void) { return g_exec_phase; }

namespace {

// Everything but the intact translation, which dirty_ram_dispatch runs itself: the
// exception-return sentinel, overlays, admission and the interpreter. 1 when handled.
[[gnu::noinline]] int changed_ram(CPUState* cpu, u32 pc, u32 ret_pc, u32 phys, bool in_span)
{
    const u32 mask = phys < 0x800000u ? g_psx_ram_mask : 0x1FFFFFFFu;
    if (pc == k_sentinel) {
        g_sentinel_reach_dirty++;
        if (!psx_get_in_exception())
            g_sentinel_reach_traps++;
        g_sentinel_reach_async = g_async_rfe_resume_pc;
        cpu->pc = 0;
        // Leaves through the long jump while an exception is active. Otherwise the saved
        // asynchronous resume address, if there is one, becomes the continuation.
        if (psx_get_in_exception())
            psx_exception_longjmp();
        if (g_async_rfe_resume_pc != 0) {
            g_async_rfe_fire_count++;
            cpu->pc = g_async_rfe_resume_pc;
        }
        return 1;
    }

    // Stays true for a span, which therefore skips the admission test further down.
    bool in_text = true;
    if (!in_span) { // the intact translation was declined by the caller
        in_text = psx_game_address_in_text(pc);
        if (in_text)
            psx_segment_miss_note(pc, psx_game_is_function_entry, cpu->gpr[31], cpu->gpr[29], u32(s_frame_count));
        const u32 pm = phys & mask;
        const bool candidate = pm < 0x10000u || pm >= g_overlay_region_floor || dirty_ram_is_dirty(pc);
        if (g_insn_freeze_addr == phys && candidate && overlay_loader_is_candidate(phys))
            insn_freeze_note_dispatch(phys);
        if (overlay_fp_enabled() && candidate && overlay_loader_is_candidate(phys)) {
            OverlayRegsSnap snap;
            // Taken before the dispatch, because a module that runs changes the registers the log
            // compares.
            overlay_regs_snap(&snap, cpu);
            if (overlay_loader_dispatch(cpu, pc)) {
                overlay_fp_log(pc, &snap, cpu, 1);
                return 1;
            }
            overlay_fp_log(pc, &snap, cpu, 0);
        } else if (overlay_loader_dispatch(cpu, pc)) {
            return 1;
        }
    }

    if (!in_text && !dirty_ram_is_dirty(pc)) {
        // Returning 0 reports the address as not handled; cpu->pc has not been touched, and the
        // epilogue is skipped.
        if (!admissible(phys, mask, pc))
            return 0;
        dirty_ram_mark_executable_range(phys & mask, 4);
    }

    // Clears what an earlier stretch may have left, since interpret tests this flag after its
    // first step.
    g_unsupported_seen = 0;
    DirtyRamPcEntry* entry = nullptr;
    if (!in_span) {
        const u32 pm = phys & mask;
        if (pm < 0x10000u || pm >= g_overlay_region_floor || dirty_ram_is_dirty(pc))
            g_dirty_window_dispatches++;
        if (g_psx_mod_function_entry_hooks && psx_mod_function_entry(cpu, pc))
            return 1;
        entry = dirty_ram_note_entry(cpu, pc);
    }
    g_dirty_interp_chain_target = 0;

    if (entry_poll_enabled()) {
        ++s_interp_entry_poll;
        // With the switch on, a deliverable interrupt is checked for at once, and otherwise on
        // every 64th entry: 64, 128 and so on.
        if (interrupt_deliverable(cpu) || (s_interp_entry_poll & 63) == 0) {
            cpu->pc = pc;
            g_dirty_ram_last_pump_insns = g_dirty_ram_insns_run;
            psx_check_interrupts_at(cpu, pc);
            // The guest went elsewhere, so pc is not interpreted now; the new address is published
            // as the chain target.
            if (cpu->pc != 0 && !same_phys(cpu->pc, pc)) {
                g_dirty_ram_blocks_run++;
                g_dirty_interp_chain_target = cpu->pc;
                dirty_ram_ld_delay_flush(cpu->gpr);
                return 1;
            }
        }
    }

    Stretch s{cpu, pc, ret_pc, cpu->gpr[31], cpu->gpr[29], 0, false};
    const Exit e = interpret(s, pc, in_span);
    // A stretch that stopped at an unsupported instruction adds nothing to its entry's total.
    if (entry && !s.unsupported)
        entry->insns += s.count;
    if (e == Exit::HandBack)
        g_dirty_interp_chain_target = cpu->pc;
    dirty_ram_ld_delay_flush(cpu->gpr);
    return 1;
}

} // namespace

int dirty_ram_dispatch(CPUState* cpu, u32 pc, u32 ret_pc)
{
    if (g_psx_dispatch_depth > s32(dirty_ram_recursion_limit()) && !s_guard_tripped) {
        // Set before halting, so a dispatch made during the halt does not trip the guard again.
        s_guard_tripped = true;
        psx_fatal_halt("dispatch recursion guard tripped — runaway self-call (see dispatch_depth + dirty_block "
                       "cycle for the recursing PC)");
    }
    if (fntrace_game_start_pending())
        fntrace_maybe_mark_game_started(cpu, pc);
    if (pc == 0x80046264u)
        dirty_ram_site_hit(&g_site_dd264);
    else if (pc == 0x8001A954u)
        dirty_ram_site_hit(&g_site_dd954);

    const int saved_active = g_dirty_interp_active, saved_phase = g_exec_phase;
    const u8 saved_path = g_psx_exec_path;
    g_dirty_interp_active = 1;
    g_exec_phase = 1;
    const u32 phys = pc & 0x1FFFFFFFu;
    const bool in_span = dirty_ram_pc_in_span_inl(phys);
    int result = 1;
    // The sentinel and special spans never take the native route; changed_ram has its own handling
    // for both.
    const PsxGameDispatchRow* row = pc != k_sentinel && !in_span ? psx_game_native_row_inl(pc) : nullptr;
    if (__builtin_expect(row != nullptr, 1)) {
        g_mixed_depth++;
        g_exec_phase = 3;
        ls_func_enter_inl(pc, cpu);
        psx_game_run_row_inl(cpu, pc, row);
        ls_func_exit_inl(pc, cpu, 1);
        g_exec_phase = 1;
        g_mixed_depth--;
    } else {
        result = changed_ram(cpu, pc, ret_pc, phys, in_span);
    }
    // Runs after native rows too, so long interpreted gaps are settled whichever path was taken.
    // An unhandled pc is left alone.
    if (result)
        epilogue(cpu, pc);
    psx_exec_switch(saved_path);
    g_dirty_interp_active = saved_active;
    g_exec_phase = saved_phase;
    return result;
}
