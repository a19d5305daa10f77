// Guest cycles by path (see psx_exec_account.h): the totals, the record taken at the
// handover and the text both programs print. Switched on the main thread; the run report
// reads the records without a lock, as it reads every counter.
#include "runtime/core/cpu/psx_exec_account.h"

#include <cstdio>

u8 g_psx_exec_path;
u64 g_psx_exec_mark;
PsxExecAccount g_psx_exec_total;
u32 g_psx_exec_handover_pc = ~0u;

namespace {

PsxExecAccount s_at_handover;
int s_handed_over;

} // namespace

void psx_exec_handover_reached(void)
{
    psx_exec_settle();
    s_at_handover = g_psx_exec_total;
    s_handed_over = 1;
    g_psx_exec_handover_pc = ~0u;
}

void psx_exec_account_reset(void)
{
    g_psx_exec_total = {};
    s_at_handover = {};
    s_handed_over = 0;
    g_psx_exec_path = PSX_EXEC_OTHER;
    g_psx_exec_handover_pc = ~0u;
    g_psx_exec_mark = psx_exec_clock();
}

void psx_exec_account_resync(void) { g_psx_exec_mark = psx_exec_clock(); }

void psx_exec_account_set_handover_pc(u32 pc)
{
    g_psx_exec_handover_pc = pc;
    s_handed_over = 0;
    s_at_handover = {};
}

// The totals with the current path's cycles since the last switch, leaving the state as it
// is (the run report may read from another thread).
void psx_exec_account_total(PsxExecAccount* out)
{
    *out = g_psx_exec_total;
    const u64 now = psx_exec_clock(), mark = g_psx_exec_mark;
    if (now > mark)
        out->cycles[g_psx_exec_path % PSX_EXEC_PATHS] += now - mark;
}

int psx_exec_account_since_handover(PsxExecAccount* out)
{
    *out = {};
    if (!s_handed_over)
        return 0;
    psx_exec_account_total(out);
    for (u32 i = 0; i < PSX_EXEC_PATHS; i++)
        out->cycles[i] -= s_at_handover.cycles[i];
    out->native_entries -= s_at_handover.native_entries;
    return 1;
}

double psx_exec_native_share(const PsxExecAccount& a)
{
    const u64 guest = a.cycles[PSX_EXEC_NATIVE] + a.cycles[PSX_EXEC_INTERP] + a.cycles[PSX_EXEC_FAST];
    return guest ? double(a.cycles[PSX_EXEC_NATIVE]) / double(guest) : 0.0;
}

int psx_exec_account_format(const PsxExecAccount& a, char* out, u32 size)
{
    u64 all = 0;
    for (u64 c : a.cycles)
        all += c;
    const auto pct = [all](u64 c) { return all ? 100.0 * double(c) / double(all) : 0.0; };
    const int n = std::snprintf(out, size,
                                "native %llu (%.1f%%), changed-RAM interpreter %llu (%.1f%%), fast interpreter %llu "
                                "(%.1f%%), other %llu (%.1f%%)",
                                (unsigned long long)a.cycles[PSX_EXEC_NATIVE], pct(a.cycles[PSX_EXEC_NATIVE]),
                                (unsigned long long)a.cycles[PSX_EXEC_INTERP], pct(a.cycles[PSX_EXEC_INTERP]),
                                (unsigned long long)a.cycles[PSX_EXEC_FAST], pct(a.cycles[PSX_EXEC_FAST]),
                                (unsigned long long)a.cycles[PSX_EXEC_OTHER], pct(a.cycles[PSX_EXEC_OTHER]));
    if (n < 0)
        return 0;
    return n < int(size) ? n : size ? int(size) - 1 : 0;
}
