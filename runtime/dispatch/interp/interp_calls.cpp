// Calls between interpreted and translated code, and the guest span runner. The
// interpreter enters a translation with interp_enter_compiled (bounded by a host-stack
// watermark, past which a call bail unwinds to the outermost dispatcher), checks that a
// native callee came back with the caller's sp and ra, and calls non-local guest code
// through the dispatcher. dirty_ram_run_span runs guest code up to a stop address with
// everything inside the span interpreted (mods, render passes).
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/dispatch_diag.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_run.h"
#include "runtime/dispatch/psx_game_tables.h"


int g_mixed_depth;
int g_nl_exit_code;
u32 g_dirty_ram_span_lo, g_dirty_ram_span_hi;

namespace {

// Written only when a span fails, so a later success leaves the old record. Reasons: 1 pc became
// 0, 2 left the span other than by a call, 3 call bail, 4 budget spent, 5 the dispatcher refused
// the pc, 6 bad arguments or a span already running, 7 a callee came back elsewhere.
DirtyRamSpanFailure s_span_failure;
// Not cleared when the depth falls back to 0, so it means something only while g_mixed_depth is
// above 0.
const char* s_stack_base; // frame of the outermost mixed entry

bool mixed_owner_on() { return psx_switch_on("PSX_MIXED_OWNER"); }

} // namespace

u32 interp_mixed_stack_limit_kb(void) { return u32(psx_switch_int("PSX_MIXED_STACK_KB")); }

u32 interp_mixed_stack_used_kb(void)
{
    if (g_mixed_depth <= 0 || !s_stack_base)
        return 0;
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    return s_stack_base > here ? u32((s_stack_base - here) / 1024) : 0;
}

int dirty_ram_pc_in_span(u32 phys) { return dirty_ram_pc_in_span_inl(phys); }

// Returns 0 when pc has no translation, and the caller must run it another way. A 1 does not prove
// the code ran: past the stack limit it only sets cpu->pc and the bail flag, so test
// g_psx_call_bail afterwards.
int interp_enter_compiled(CPUState* cpu, u32 pc)
{
    if (pc == 0x8001A954u)
        dirty_ram_site_hit(&g_site_interp);
    const PsxGameDispatchRow* row = psx_game_native_row(pc);
    if (!row)
        return 0;
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (g_mixed_depth == 0 || !s_stack_base)
        s_stack_base = here;
    if (mixed_owner_on()) {
        const long used = s_stack_base > here ? long(s_stack_base - here) : 0;
        if (used > long(interp_mixed_stack_limit_kb()) * 1024) {
            cpu->pc = pc;
            g_psx_call_bail = 1;
            return 1;
        }
    }
    // Saved and put back rather than reset, because entries nest and the outer one may already be
    // in phase 3.
    const int saved_phase = g_exec_phase;
    g_mixed_depth++;
    g_exec_phase = 3;
    ls_func_enter(pc, cpu);
    psx_game_run_row(cpu, pc, row);
    ls_func_exit(pc, cpu, 1);
    g_exec_phase = saved_phase;
    g_mixed_depth--;
    return 1;
}

int psx_call_contract(CPUState* cpu, u32 ret_pc, u32 entry_sp)
{
    u32* r = cpu->gpr;
    if (g_psx_call_bail) {
        // Both must match: a recursive call shares the return address with its outer frames, and
        // only sp tells them apart.
        if (cpu->pc == ret_pc && r[29] == entry_sp) {
            g_psx_bail_resolved++;
            g_psx_call_bail = 0;
            cpu->pc = 0;
            return 0;
        }
        return 1;
    }
    // The callee returned into some other frame, so running on after this call would use the wrong
    // stack. The bail carries the guest's own ra outwards until a frame matches it.
    if (r[29] != entry_sp || r[31] != ret_pc) {
        g_psx_call_bail = 1;
        g_psx_bail_first++;
        psx_bail_record(ret_pc, entry_sp, r[31], r[29]);
        cpu->pc = r[31];
        return 1;
    }
    return 0;
}

int dirty_ram_finish_call_return(CPUState* cpu, u32 ret_pc, u32* out_next)
{
    // The check may change cpu->pc; its value is kept only when control went elsewhere.
    const u32 saved = cpu->pc;
    if (dirty_ram_return_point_check(cpu, ret_pc))
        return 1;
    cpu->pc = saved;
    *out_next = ret_pc;
    return 0;
}

int dispatch_nonlocal_call(CPUState* cpu, u32 target, u32 ret_pc, u32* out_next)
{
    const int saved_phase = g_exec_phase;
    // Cleared first so that a non-zero pc after the call can only mean control did not come back
    // normally.
    cpu->pc = 0;
    g_exec_phase = 3;
    psx_dispatch_call(cpu, target, ret_pc);
    g_exec_phase = saved_phase;
    if (g_psx_call_bail) {
        g_nl_exit_code = 11;
        return 1;
    }
    if (cpu->pc != 0) {
        g_nl_exit_code = 12;
        return 1;
    }
    // Set before the check, so 13 covers both a plain return and one the check diverted.
    g_nl_exit_code = 13;
    if (dirty_ram_return_point_check(cpu, ret_pc))
        return 1;
    cpu->pc = 0;
    *out_next = ret_pc;
    return 0;
}

int is_local_dirty_target(u32 pc)
{
    u32 p = pc & 0x1FFFFFFFu;
    if (p < 0x800000u)
        p &= g_psx_ram_mask;
    // The first 64 KiB never count as local, even when changed: 0x8000A000 masks to 0xA000 and
    // gives 0.
    return p > 0xFFFFu && dirty_ram_is_dirty(p);
}

void dirty_ram_span_get(u32* out_lo, u32* out_hi)
{
    if (out_lo)
        *out_lo = g_dirty_ram_span_lo;
    if (out_hi)
        *out_hi = g_dirty_ram_span_hi;
}

void dirty_ram_span_set(u32 lo, u32 hi)
{
    g_dirty_ram_span_lo = lo;
    g_dirty_ram_span_hi = hi;
}

void dirty_ram_span_last_failure(DirtyRamSpanFailure* out)
{
    if (out)
        *out = s_span_failure;
}

namespace {

bool is_call_word(u32 w) { return (w >> 26) == 3 || ((w >> 26) == 0 && (w & 0x3F) == 9); }

} // namespace

int dirty_ram_run_span(CPUState* cpu, u32 start, u32 end, u64 budget)
{
    const u64 insns0 = g_dirty_ram_insns_run;
    u32 cur = start, ra = cpu ? cpu->gpr[31] : 0, returned = 0, reason = 0;
    // The xor demands equal top three address bits: 0x80010000 with 0xA0020000 gives 0x20030000
    // and is refused. A non-zero upper bound means a span is already running.
    if (!cpu || g_dirty_ram_span_hi != 0 || (start ^ end) > 0x1FFFFFFFu || (start & 3) || (end & 3) ||
        (start & 0x1FFFFFFFu) >= (end & 0x1FFFFFFFu)) {
        s_span_failure = {6, start, start, end, ra, 0, 0};
        return 0;
    }
    g_dirty_ram_span_lo = start & 0x1FFFFFFFu;
    g_dirty_ram_span_hi = end & 0x1FFFFFFFu;
    cpu->pc = start;
    u64 passes = 0; // a pass that runs no instruction (an exception taken at once) still counts
    while (cur != end) {
        if (cur == 0) {
            reason = 1;
            break;
        }
        if (g_psx_call_bail) {
            reason = 3;
            break;
        }
        const u32 phys = cur & 0x1FFFFFFFu;
        if (dirty_ram_pc_in_span(phys)) {
            // Tested before each dispatch, so the last one may overrun the budget.
            if (g_dirty_ram_insns_run - insns0 + passes++ > budget) {
                reason = 4;
                break;
            }
            if (!dirty_ram_dispatch(cpu, cur, end)) {
                reason = 5;
                break;
            }
            cur = cpu->pc;
            ra = cpu->gpr[31];
            continue;
        }
        // A call links the address after its delay slot: a JAL at 0x80010000 leaves ra 0x80010008.
        // Without a call word there, ra may be stale and no place to resume.
        const u32 site = ra - 8;
        const bool site_in = dirty_ram_pc_in_span(site & 0x1FFFFFFFu);
        const bool ra_ok = ra == end || dirty_ram_pc_in_span(ra & 0x1FFFFFFFu);
        if (!site_in || !ra_ok || !is_call_word(fetch_word(site))) {
            reason = 2;
            break;
        }
        cpu->pc = 0;
        psx_dispatch_call(cpu, cur, ra);
        if (g_psx_call_bail) {
            reason = 3;
            break;
        }
        if (cpu->pc != 0 && cpu->pc != ra) {
            returned = cpu->pc;
            reason = 7;
            break;
        }
        cpu->pc = ra;
        cur = ra;
    }
    // Every way out of the loop passes here; a bound left set would make each later span fail with
    // reason 6.
    g_dirty_ram_span_hi = 0;
    g_dirty_ram_span_lo = 0;
    dirty_ram_ld_delay_flush(cpu->gpr);
    if (reason != 0) {
        s_span_failure = {reason, cur, start, end, ra, returned, g_dirty_ram_insns_run - insns0};
        return 0;
    }
    return 1;
}
