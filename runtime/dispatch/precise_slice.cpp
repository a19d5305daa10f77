// Precise slicing: the slice decision at a translated block start and the slice itself,
// the block interpreted instruction by instruction with at most one interrupt delivered at
// its exact instruction, until a pc the dispatcher must take. Owns the switch, the settings
// read at the first test and the slice diagnostics. Emulation thread only.
#include "runtime/dispatch/precise_slice.h"

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"

s32 g_psx_precise_slice;
int g_precise_mode;

u64 g_slice_fired;
u64 g_slice_irq_taken;
u32 g_slice_entry_deliverable;
u32 g_slice_last_block, g_slice_last_first_pc, g_slice_last_first_insn;
u32 g_slice_last_committed, g_slice_last_istat, g_slice_last_imask, g_slice_last_sr;
u32 g_slice_exit_pc, g_slice_exit_reason, g_slice_exit_iter, g_slice_exit_dispatchable;
u32 g_slice_exit_dirty, g_slice_exit_in_text, g_slice_exit_want;

static int s_settings_read;
static int s_always;
static u32 s_margin;
// No deadline reaches it: the common case is not decided inline until the settings are read.
constexpr u64 k_no_fast_path = u64(1) << 62;
u64 g_psx_slice_fast_bias = k_no_fast_path;

void psx_precise_slice_init_from_env(void) { g_psx_precise_slice = psx_switch_on("PSX_PRECISE_SLICE"); }

void psx_precise_slice_reset_for_tests(void)
{
    s_settings_read = 0;
    g_psx_slice_fast_bias = k_no_fast_path;
}

static void settings_once(void)
{
    if (s_settings_read)
        return;
    s_settings_read = 1;
    s_always = psx_switch_on("PSX_PRECISE_ALWAYS");
    s_margin = u32(psx_switch_int("PSX_PRECISE_MARGIN"));
    g_psx_slice_fast_bias = s_always ? k_no_fast_path : u64(s_margin);
}

static bool deliverable(const CPUState* cpu)
{
    const u32 sr = cpu->cop0[12];
    const u32 soft = sr & cpu->cop0[13] & 0x300u;
    if (!soft && !(i_stat & i_mask))
        return false;
    if (!(sr & 1u) || psx_get_in_exception())
        return false;
    return (sr & 0x400u) || soft;
}

// The service deadline is never past the next device event (the service sets it so, and an
// event device's register write brings it forward), and the clock is never behind the devices;
// so reach short of the deadline means no event, masked or not, within reach. Frozen time
// (its deadline is a polling interval) and a lockstep replay (its clock is the recorded one)
// take the exact distance.
static bool far_from_every_event(u32 reach)
{
    const u64 deadline = psx_next_service_cycle, now = psx_cycle_count;
    return deadline > now && deadline - now > reach && !(g_psx_guest_time_frozen | g_ls_replay_active);
}

static bool needs_dispatcher(u32 pc)
{
    return !psx_game_address_in_text(pc) || dirty_ram_is_dirty(pc) || psx_game_is_function_entry(pc);
}

// Delivers the pending interrupt with pc as the interrupted instruction; returns where
// execution goes on.
static u32 deliver(CPUState* cpu, u32 pc)
{
    g_slice_last_committed = pc;
    g_slice_last_istat = i_stat;
    g_slice_last_imask = i_mask;
    g_slice_last_sr = cpu->cop0[12];
    cpu->pc = pc;
    const u32 old_site = g_cosim_dirty_pump_site;
    g_dirty_safe_resume_pc = pc;
    g_cosim_dirty_pump_site = 7;
    g_async_rfe_set_count += pc != 0;
    g_dirty_ram_last_pump_insns = g_dirty_ram_insns_run;
    psx_check_interrupts(cpu);
    if (cpu->pc == 0 && pc != 0) {
        g_async_rfe_fire_count++;
        cpu->pc = pc;
    }
    g_dirty_safe_resume_pc = 0;
    g_cosim_dirty_pump_site = old_site;
    g_slice_irq_taken++;
    return cpu->pc ? cpu->pc : pc;
}

namespace {

// The slice loop; returns the exit reason with the final pc in *pc and the iterations in *iter.
u32 run_slice(CPUState* cpu, u32* pc_io, u32* iter, u32* want)
{
    u32 pc = *pc_io;
    u32 i = 0;
    bool delivered = false;
    u32 reason = 0;
    auto count = [&]() {
        if (++i >= k_slice_iteration_cap)
            reason = PSX_SLICE_EXIT_CAP;
        return reason == 0;
    };
    auto test = [&]() {
        if (needs_dispatcher(pc)) {
            *want = 1;
            reason = PSX_SLICE_EXIT_DISPATCH;
            return false;
        }
        return count();
    };
    for (;;) {
        if (!delivered && deliverable(cpu)) {
            pc = deliver(cpu, pc);
            if (needs_dispatcher(pc)) {
                *want = 1;
                reason = PSX_SLICE_EXIT_DISPATCH;
                break;
            }
            delivered = true;
            if (!count())
                break;
        }
        g_unsupported_seen = 0;
        u32 next = pc + 4;
        const int moved = exec_one_fetched(cpu, pc, fetch_word(pc), &next);
        g_dirty_ram_insns_run++;
        const u32 np = moved ? cpu->pc : next;
        if (g_unsupported_seen) {
            g_unsupported_seen = 0;
            pc = np;
            reason = PSX_SLICE_EXIT_UNSUPPORTED;
            break;
        }
        if (!delivered && deliverable(cpu)) {
            cpu->pc = np;
            pc = np;
            if (g_psx_call_bail) {
                reason = PSX_SLICE_EXIT_BAIL;
                break;
            }
            pc = deliver(cpu, np);
            delivered = true;
            *want = 1;
            if (!test())
                break;
            continue;
        }
        cpu->pc = np;
        pc = np;
        if (g_psx_call_bail) {
            reason = PSX_SLICE_EXIT_BAIL;
            break;
        }
        if (!delivered && !moved) {
            if (!count())
                break;
            continue;
        }
        if (!test())
            break;
    }
    *pc_io = pc;
    *iter = reason == PSX_SLICE_EXIT_CAP ? k_slice_iteration_cap : i;
    return reason;
}

} // namespace

static u32 reach_of(u32 count) { return count + s_margin < count ? 0xFFFFFFFFu : count + s_margin; }

int psx_slice_block_slow(CPUState* cpu, u32 block_pc, u32 count, int force)
{
    if (psx_get_in_exception())
        return 0;
    settings_once();
    const u32 reach = reach_of(count);
    if (!s_always && !force && (far_from_every_event(reach) || cycles_to_next_event() > reach) && !deliverable(cpu))
        return 0;

    g_slice_entry_deliverable = deliverable(cpu);
    g_slice_fired++;
    cpu->pc = block_pc;
    const int saved_mode = g_precise_mode, saved_interp = g_dirty_interp_active, saved_phase = g_exec_phase;
    g_precise_mode = g_dirty_interp_active = g_exec_phase = 1;
    g_slice_last_block = g_slice_last_first_pc = block_pc;
    g_slice_last_first_insn = fetch_word(block_pc);
    g_slice_exit_pc = block_pc;
    g_slice_exit_reason = g_slice_exit_iter = g_slice_exit_dispatchable = g_slice_exit_want = 0;
    g_slice_exit_dirty = dirty_ram_is_dirty(block_pc) != 0;
    g_slice_exit_in_text = psx_game_address_in_text(block_pc) != 0;

    u32 pc = block_pc, iter = 0, want = 0;
    const u8 path = psx_exec_switch(PSX_EXEC_INTERP); // the block runs interpreted inside its translation
    const u32 reason = run_slice(cpu, &pc, &iter, &want);
    psx_exec_switch(path);

    cpu->pc = pc;
    g_slice_exit_pc = pc;
    g_slice_exit_reason = reason;
    g_slice_exit_iter = iter;
    g_slice_exit_want = want;
    g_slice_exit_dispatchable = needs_dispatcher(pc);
    g_slice_exit_dirty = dirty_ram_is_dirty(pc) != 0;
    g_slice_exit_in_text = psx_game_address_in_text(pc) != 0;
    g_precise_mode = saved_mode;
    g_dirty_interp_active = saved_interp;
    g_exec_phase = saved_phase;
    return 1;
}
