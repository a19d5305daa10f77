// Per-dispatch bookkeeping (see psx_fntrace.h). Every dispatch pays the tail write, one
// stack compare, two notifications and one combined test (psx_fntrace_record.h); the large
// argument trace is written only for armed pcs (or all, by switch) until the instruction
// log freezes at the first dispatch into the exception vectors' page.
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/dispatch/psx_fntrace_record.h"

#include <cctype>
#include <cstdlib>

#include "host/host_shell.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/text_xlate.h"
#include "platform/plat_env.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/snapshot/savestate.h"
#include "runtime/snapshot/snapshot.h"

// A dispatched pc passes through the inline recorder, which calls fntrace_record_rare when one of
// its combined tests holds; the rare part then tests the conditions singly. The rings are written
// at a growing sequence number modulo their size, so new records overwrite the oldest. Setting the
// game's entry point makes the start pending, and the first dispatch that qualifies runs the start
// steps and raises the flag that ends the search. The armed list and its two summary variables
// choose which pcs reach the argument trace.
FntraceDispatch g_disp_tail[FNTRACE_TAIL];
u64 g_disp_tail_seq;
FntraceSpdom g_spdom_ring[FNTRACE_SPDOM];
u64 g_spdom_seq;
constinit PlatZeroArray<FntraceEntry, FNTRACE_RING> g_fntrace_ring;
u64 g_fntrace_seq;
int g_insn_log_frozen;
int g_fntrace_game_started;
u32 g_fntrace_game_entry_phys;
u32 g_fntrace_spdom_prev_sp;
u64 g_fntrace_bail_seen;
int g_fntrace_arm_all;
u32 g_fntrace_arm_count;

namespace {

u32 s_arm_targets[FNTRACE_ARM_MAX];

// Compares the full address, segment bits included: arming 0x80012340 does not catch a dispatch to
// 0xA0012340.
bool armed(u32 pc)
{
    for (u32 i = 0; i < g_fntrace_arm_count; i++)
        if (s_arm_targets[i] == pc)
            return true;
    return false;
}

// Does not test the flag itself; callers do. The flag goes up before the steps, so a mark made
// while they run does nothing.
void start_game(CPUState* cpu)
{
    g_fntrace_game_started = 1;
    dirty_ram_clear_image_baseline();
    memory_clear_low_boot_scratch();
    cdrom_notify_game_started();
    boot_state_trigger_capture(cpu);
}

bool is_sep(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';'; }

} // namespace

// The stack pointer moved to another 64 KiB region: note where from, where to and the
// running guest thread.
void fntrace_note_stack_region(u32 pc, u32 ra, u32 sp)
{
    // Zero means no region is known yet, so the first call just sets the starting point and
    // records no change.
    if (g_fntrace_spdom_prev_sp != 0) {
        // Two reads: the word at 0x108 is a pointer and the word it points to identifies the
        // thread. A null pointer is noted as thread 0.
        const u32 tcb_ptr = psx_read_word(0x108);
        const u32 thread = tcb_ptr ? psx_read_word(tcb_ptr) : 0;
        const u64 seq = g_spdom_seq++;
        g_spdom_ring[seq % FNTRACE_SPDOM] = {seq, psx_get_cycle_count(), g_fntrace_spdom_prev_sp, sp, pc, ra, thread,
                                              u32(s_frame_count)};
    }
    g_fntrace_spdom_prev_sp = sp;
}

namespace {

// An entry of the argument trace when every pc or this one is recorded.
[[gnu::noinline]] void record_entry(const CPUState* cpu, u32 pc, u32 ra, u32 sp, bool all)
{
    if (!all && !g_fntrace_arm_all && !armed(pc))
        return;
    const u32* r = cpu->gpr;
    // Registers 4 to 7 hold the arguments a0 to a3, and 19 is s3.
    g_fntrace_ring[g_fntrace_seq++ % FNTRACE_RING] = {u32(s_frame_count), pc, ra, r[4], r[5], r[6], r[7], r[19], sp};
}

} // namespace

void fntrace_record(CPUState* cpu, u32 pc) { fntrace_record_inl(cpu, pc); }

void fntrace_record_rare(CPUState* cpu, u32 pc, u32 ra, u32 sp)
{
    if (g_parity_trace_armed)
        parity_trace_record(0, pc, ra, sp, pc, parity_rw_cb, cpu);
    // Compares counts, not events: if the counter moved by three since the last look, one record
    // is made, for the current dispatch.
    if (g_psx_bail_flattened != g_fntrace_bail_seen) {
        g_fntrace_bail_seen = g_psx_bail_flattened;
        psx_bail_record(g_debug_current_func_addr, sp, pc, ra);
    }
    if (!g_fntrace_game_started && g_fntrace_game_entry_phys != 0)
        fntrace_maybe_mark_game_started(cpu, pc);
    // Taken before the freeze below, so the dispatch that triggers the freeze is still traced and
    // the next one is not.
    const int was_frozen = g_insn_log_frozen;
    // The mask drops the segment and the low six bits, leaving physical 0x00 to 0x3F: 0x8000003C
    // freezes the log, 0x80000040 does not.
    if ((pc & 0x1FFFFFC0u) == 0)
        g_insn_log_frozen = 1;
    const bool all = fntrace_all_on();
    if (!was_frozen && (all || g_fntrace_arm_all || g_fntrace_arm_count != 0))
        record_entry(cpu, pc, ra, sp, all);
}

void fntrace_set_game_range(u32 entry, u32 size)
{
    (void)size;
    // An entry whose physical part is 0 switches off detection by dispatch.
    g_fntrace_game_entry_phys = entry & 0x1FFFFFFFu;
    g_fntrace_game_started = 0;
}

int fntrace_is_game_started(void) { return g_fntrace_game_started; }

int fntrace_restore_game_started(int flag)
{
    // Sets the flag alone; the steps of start_game are not run again for a restored state.
    g_fntrace_game_started = flag ? 1 : 0;
    return g_fntrace_game_started;
}

void fntrace_mark_game_started(CPUState* cpu)
{
    if (!g_fntrace_game_started)
        start_game(cpu);
}

void fntrace_maybe_mark_game_started(CPUState* cpu, u32 pc)
{
    if (g_fntrace_game_started || g_fntrace_game_entry_phys == 0)
        return;
    // Either the entry point through any segment alias, or, once a text image is registered, a pc
    // in game text whose translation may run now. The second case catches a start in which the
    // entry itself is not seen.
    if ((pc & 0x1FFFFFFFu) == g_fntrace_game_entry_phys ||
        (dirty_ram_text_image_registered() && psx_game_address_in_text(pc) && psx_game_text_native_ok(pc)))
        start_game(cpu);
}

void fntrace_arm(u32 target)
{
    // Two values are commands, not addresses: 0xFFFFFFFF arms everything and 0 disarms everything.
    // A duplicate, or a target beyond the 32 slots, is dropped silently.
    if (target == 0xFFFFFFFFu) {
        g_fntrace_arm_all = 1;
    } else if (target == 0) {
        fntrace_arm_clear();
    } else if (!armed(target) && g_fntrace_arm_count < FNTRACE_ARM_MAX) {
        s_arm_targets[g_fntrace_arm_count++] = target;
    }
}

void fntrace_arm_clear(void)
{
    // Old targets stay in the array, but the count bounds both the search and fntrace_arm_get.
    g_fntrace_arm_count = 0;
    g_fntrace_arm_all = 0;
}

u32 fntrace_arm_count(void) { return g_fntrace_arm_count; }
u32 fntrace_arm_get(u32 index) { return index < g_fntrace_arm_count ? s_arm_targets[index] : 0; }

// Entries act in order, in strtoul's base 0 notation: "0x80010000,0,0x80020000" leaves only the
// last armed, because the 0 clears what came before.
void fntrace_arm_from_env(const char* name)
{
    const char* s = plat_env_get(name);
    while (s && *s) {
        if (is_sep(*s)) {
            s++;
            continue;
        }
        // The tests stop at the first mismatch, so a terminator in a short word ends them before
        // anything past it is read.
        if (std::tolower(u8(s[0])) == 'a' && std::tolower(u8(s[1])) == 'l' && std::tolower(u8(s[2])) == 'l' &&
            (s[3] == 0 || is_sep(s[3]))) {
            g_fntrace_arm_all = 1;
            s += 3;
            continue;
        }
        char* end = nullptr;
        const bool neg = *s == '-';
        const unsigned long v = std::strtoul(neg ? s + 1 : s, &end, 0);
        // No digits were consumed: skip to the next separator, or the loop would stay on the same
        // character forever.
        if (end == (neg ? s + 1 : s)) {
            while (*s && !is_sep(*s))
                s++;
            continue;
        }
        // A minus sign negates in 32 bits, so "-1" becomes 0xFFFFFFFF and arms everything.
        fntrace_arm(neg ? u32(0u - u32(v)) : u32(v));
        s = end;
    }
}

// Restarts the numbering; the old entries stay in the ring until overwritten.
void fntrace_clear(void) { g_fntrace_seq = 0; }

u64 parity_host_frame(void) { return s_frame_count; }
u64 parity_host_cycle(void) { return psx_get_cycle_count(); }
u32 parity_rw_cb(CPUState* cpu, u32 address) { return cpu->read_word(address); }
