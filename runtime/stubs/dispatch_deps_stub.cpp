// Stand-in for what the dispatcher and translated code call in subsystems not built yet:
// function tracing, mods, code integrity, the changed-RAM dispatcher, interrupts and
// escapes, traps, slicing and dispatch diagnostics (declared in
// runtime/dispatch/dispatch_deps.h), plus the BIOS backend registry's active pointer.
// Each owner deletes its entries here when its real code lands. Plain and without effect,
// except the two that the dispatcher needs to run anything: the changed-RAM dispatcher
// runs intact game translations, and the last-resort dispatch stops with its report.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/psx_fatal.h"
#include "runtime/dispatch/dispatch_deps.h"
#include "runtime/dispatch/psx_bios_backend.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"

// BIOS backend registry.
const PsxBiosBackend* psx_bios_active;
const PsxBiosBackend OpenBIOS_psx_bios_backend = {
    nullptr, OpenBIOS_psx_dispatch, OpenBIOS_psx_dispatch_call, nullptr, 0, nullptr, 0,
};

// Function-entry trace.
void fntrace_record(CPUState*, u32) {}

// Mod runtime.
u32 g_psx_mod_guest_functions;
int psx_mod_dispatch_guest_function(CPUState*, u32) { return 0; }
int psx_mod_function_entry(CPUState*, u32) { return 0; }
void psx_mod_instruction(CPUState*, u32, u32) {}

// Code integrity: nothing is tracked, so all code counts as intact.
int dirty_ram_text_native_ok(u32) { return 1; }
int dirty_ram_is_dirty(u32) { return 0; }
int dirty_ram_text_native_ok_ranges_from(const PsxCodeRange*, u32 count) { return count != 0; }
int dirty_ram_text_native_ok_ranges(const PsxCodeRange*, u32 count) { return count != 0; }
int psx_kernel_bless_dispatchable(u32) { return 1; }

// Changed-RAM dispatcher: only its first route, the intact game translation.
int dirty_ram_dispatch(CPUState* cpu, u32 pc, u32) { return psx_dispatch_game_compiled(cpu, pc); }

// Interrupts and escapes.
void psx_check_interrupts(CPUState*) {}
void psx_check_interrupts_at(CPUState*, u32) {}
void psx_check_interrupts_dispatch_entry(CPUState*, u32) {}
void psx_rfe_escape_check(CPUState*) {}
void psx_rfe_mark_escape(void) {}
void psx_restore_state_escape(void) {}

// Traps.
namespace {

[[noreturn]] void stop_with(const std::string& report, const char* reason)
{
    std::fputs(report.c_str(), stderr);
    psx_crash_note(report.c_str());
    psx_fatal_halt(reason);
}

std::string hex_line(const char* label, u32 v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "  %-13s 0x%08X\n", label, v);
    return buf;
}

int fail_fast_unknown_dispatch(void)
{
    static int s_value = -1;
    if (s_value < 0) {
        const char* v = std::getenv("PSX_FAIL_FAST_UNKNOWN_DISPATCH");
        s_value = !(v && v[0] == '0');
    }
    return s_value;
}

} // namespace

int psx_syscall(CPUState*, u32) { return 0; }

void psx_break(CPUState*, u32 code, u32 pc)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "BREAK @ PC=0x%08X, code=0x%05X", pc, code);
    stop_with(std::string(buf) + "\n", buf);
}

void psx_arith_overflow(CPUState* cpu)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "OVERFLOW @ PC=0x%08X", cpu->pc);
    stop_with(std::string(buf) + "\n", buf);
}

void psx_unaligned_access(CPUState*, u32 addr, u32 pc)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "ADDRESS ERROR: unaligned access 0x%08X @ PC=0x%08X", addr, pc);
    stop_with(std::string(buf) + "\n", buf);
}

void psx_unknown_dispatch(CPUState* cpu, u32 a, u32 p)
{
    const u32 pc_in = cpu->pc;
    cpu->pc = 0;
    if (a == 0 || p == 0xE10)
        return;
    const u32* r = cpu->gpr;
    if (a & 3) {
        char head[64];
        std::snprintf(head, sizeof head, "DISPATCH FATAL: misaligned target 0x%08X\n", a);
        std::string report = head;
        report += hex_line("aligned form:", a & ~3u);
        report += hex_line("physical:", a & 0x1FFFFFFFu);
        report += hex_line("cpu->pc:", pc_in);
        report += hex_line("$ra:", r[31]);
        report += hex_line("$t9:", r[25]);
        report += hex_line("$v0:", r[2]);
        report += hex_line("$a0:", r[4]);
        report += hex_line("$a1:", r[5]);
        report += hex_line("$a2:", r[6]);
        report += hex_line("$a3:", r[7]);
        report += hex_line("COP0_EPC:", cpu->cop0[PSX_COP0_EPC]);
        report += hex_line("COP0_SR:", cpu->cop0[PSX_COP0_SR]);
        report += hex_line("COP0_Cause:", cpu->cop0[PSX_COP0_CAUSE]);
        stop_with(report, "misaligned dispatch target");
    }
    if (!fail_fast_unknown_dispatch())
        return;
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "FAIL-FAST unknown dispatch: addr=0x%08X phys=0x%08X ra=0x%08X a0=0x%08X a1=0x%08X \xE2\x80\x94 see "
                  "psx_last_run_report.json\n(recompiler discovery gap: if addr is BIOS ROM, seed it \xE2\x80\x94 "
                  "recompiler/seeds/ \xE2\x80\x94 and regen; PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 to survive-and-log "
                  "instead)\n",
                  a, p, r[31], r[4], r[5]);
    stop_with(buf, "unknown dispatch");
}

// Vsync-query HLE, precise slicing, diagnostics.
int psx_vsync_query_hle_try(CPUState*, u32) { return 0; }
s32 g_psx_precise_slice;
int psx_slice_block_impl(CPUState*, u32, u32, int) { return 0; }
void debug_server_trace_dispatch(u32) {}
void psx_segment_miss_record_kind(u32, u32, u32, u32, u64, int) {}
