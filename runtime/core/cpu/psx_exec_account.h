// Where the guest's time goes: guest cycles run by translations (native), by the
// interpreter's one-instruction path (the changed-RAM path) and by its runs (the fast
// interpreter), counted at the switches between them, never per instruction. A switch
// charges the cycles since the last one to the path that was running and makes another
// current; the caller puts the previous path back when it returns. The dispatcher and the
// changed-RAM dispatcher switch, interrupt delivery and the scheduler's escapes put the
// path back over the frames they abandon. A second record is taken when the guest first
// reaches the program's entry (the BIOS hands over), so a run's own share can be read
// apart from the boot. psx-run's last line and the run report print both.
#pragma once

#include "runtime/core/cpu/psx_clock.h"

enum PsxExecPath : u8 {
    PSX_EXEC_OTHER = 0, // the dispatcher between guest code, host emulation of BIOS calls
    PSX_EXEC_NATIVE,    // a translation (game or BIOS)
    PSX_EXEC_INTERP,    // the interpreter's one-instruction path
    PSX_EXEC_FAST,      // the interpreter's runs
    PSX_EXEC_PATHS,
};

struct PsxExecAccount {
    u64 cycles[PSX_EXEC_PATHS];
    u64 native_entries; // game translations entered (through the game tables): progress of native game code
};

extern u8 g_psx_exec_path;
extern u64 g_psx_exec_mark; // the clock at the last switch
extern PsxExecAccount g_psx_exec_total;
extern u32 g_psx_exec_handover_pc; // ~0: none set, or reached already (no target is odd)

// The clock the charges see (psx_get_cycle_count, inline).
static PSX_FORCE_INLINE u64 psx_exec_clock(void)
{
    u64 c = psx_cycle_count + g_psx_cyc_batch;
    if (g_psx_cyc_local_acc)
        c += *g_psx_cyc_local_acc;
    return c;
}

// The cycles since the last switch to the current path. A clock that went back (a
// snapshot, the cycles an escape drops) charges nothing.
static PSX_FORCE_INLINE void psx_exec_settle(void)
{
    const u64 now = psx_exec_clock();
    if (now > g_psx_exec_mark)
        g_psx_exec_total.cycles[g_psx_exec_path] += now - g_psx_exec_mark;
    g_psx_exec_mark = now;
}

// Makes path current; returns the one to put back.
static PSX_FORCE_INLINE u8 psx_exec_switch(u8 path)
{
    const u8 prev = g_psx_exec_path;
    if (path != prev) {
        psx_exec_settle();
        g_psx_exec_path = path;
    }
    return prev;
}

// A game translation entered (counted) and the path to put back after it.
static PSX_FORCE_INLINE u8 psx_exec_enter_game(void)
{
    g_psx_exec_total.native_entries++;
    return psx_exec_switch(PSX_EXEC_NATIVE);
}

void psx_exec_handover_reached(void);

// The dispatcher's note of every target: the first dispatch of the program's entry takes
// the handover record.
static PSX_FORCE_INLINE void psx_exec_note_dispatch(u32 pc)
{
    if (__builtin_expect(pc == g_psx_exec_handover_pc, 0))
        psx_exec_handover_reached();
}

// Machine reset: everything zero, the mark at the clock, no handover pc.
void psx_exec_account_reset(void);
// The clock was replaced (snapshot restore): the mark follows it, nothing is charged.
void psx_exec_account_resync(void);
// The program's entry as the BIOS jumps to it (its header's pc); ~0 forgets it.
void psx_exec_account_set_handover_pc(u32 pc);

// The totals since the reset, up to now (nothing is changed).
void psx_exec_account_total(PsxExecAccount* out);
// Since the handover; 0 (and zeros) while the entry was not reached.
int psx_exec_account_since_handover(PsxExecAccount* out);
// The share of the three guest paths' cycles run natively, 0 to 1 (0 without any).
double psx_exec_native_share(const PsxExecAccount& a);
// "native N (P%), changed-RAM interpreter N (P%), fast interpreter N (P%), other N (P%)",
// truncated to the buffer; the length written.
int psx_exec_account_format(const PsxExecAccount& a, char* out, u32 size);
