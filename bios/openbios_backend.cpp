// The built-in BIOS backend: the project BIOS's translation (generated into bios_rom),
// its image record (generated from the ROM built), the dispatcher layout and the host
// port. The layout keeps the bundled image's kernel and shell ranges, which the project
// ROM stays clear of. The host port's two addresses hold plain returns in the ROM; their
// table rows are host functions, merged into the sorted table before main.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bios/psx_bios_console.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/dispatch/psx_bios_backend.h"
#include "runtime/dispatch/psx_dispatch.h"

namespace bios_rom {
extern const PsxBiosDispatchRow dispatch_table[];
extern const u32 dispatch_table_rows;
} // namespace bios_rom

extern const PsxBiosImage OpenBIOS_psx_bios_image;

namespace {

constexpr u32 k_table_capacity = 4096;
constexpr u32 k_port_putc = 0x1FC00100u;
constexpr u32 k_port_exit = 0x1FC00110u;
constexpr u32 k_unused_key = 0xFFFFFFFFu; // above every physical key, so the table stays sorted

// The translation's rows with the host port's, sorted; unused rows at the end.
PsxBiosDispatchRow s_rows[k_table_capacity];
PsxBiosConsoleFn s_console;
s32 s_exit_code;
int s_exited;

} // namespace

void psx_bios_host_port_putc(CPUState* cpu)
{
    const int c = int(cpu->gpr[4] & 0xFF);
    if (s_console)
        s_console(c);
    else
        psx_guest_tty_putchar(c);
    psx_cpu_charge(2);
    cpu->pc = cpu->gpr[31];
}

void psx_bios_host_port_exit(CPUState* cpu)
{
    s_exit_code = s32(cpu->gpr[4]);
    s_exited = 1;
    cpu->pc = 0;
    if (g_in_scheduler_run)
        psx_scheduler_escape(PSX_SCHED_FINISHED, 0, 0);
}

namespace {

void build_table()
{
    const u32 n = bios_rom::dispatch_table_rows;
    if (n + 2 > k_table_capacity) {
        std::fprintf(stderr, "FATAL: the BIOS translation has %u rows, more than the table holds\n", n);
        std::abort();
    }
    u32 used = 0;
    for (u32 i = 0; i < n; i++)
        if (bios_rom::dispatch_table[i].key != k_port_putc && bios_rom::dispatch_table[i].key != k_port_exit)
            s_rows[used++] = bios_rom::dispatch_table[i];
    s_rows[used++] = {k_port_putc, 0, psx_bios_host_port_putc};
    s_rows[used++] = {k_port_exit, 0, psx_bios_host_port_exit};
    std::sort(s_rows, s_rows + used, [](const auto& a, const auto& b) { return a.key < b.key; });
    for (u32 i = used; i < k_table_capacity; i++)
        s_rows[i] = {k_unused_key, 0, nullptr};
}

struct TableInit {
    TableInit() { build_table(); }
} s_table_init;

} // namespace

const PsxDispatchLayout OpenBIOS_psx_dispatch_layout = {
    0x1FC1E4D4u, 0x46A0u,   // kernel copy in ROM
    0x500u, 0x4BA0u,        // kernel in RAM
    0x1FC0A500u, 0x13D44u,  // shell in ROM
    0x30000u, 0x80030000u,  // shell in RAM and its run address
    s_rows, k_table_capacity,
};

void psx_dispatch_impl(CPUState* cpu, u32 target, u32 ret)
{
    psx_dispatch_loop(&OpenBIOS_psx_dispatch_layout, cpu, target, ret);
}

void OpenBIOS_psx_dispatch(CPUState* cpu, u32 pc) { psx_dispatch_impl(cpu, pc, 0); }

void OpenBIOS_psx_dispatch_call(CPUState* cpu, u32 pc, u32 ret) { psx_dispatch_impl(cpu, pc, ret); }

const PsxBiosBackend OpenBIOS_psx_bios_backend = {
    &OpenBIOS_psx_bios_image, OpenBIOS_psx_dispatch, OpenBIOS_psx_dispatch_call, nullptr, 0, nullptr, 0,
};

void psx_bios_console_set(PsxBiosConsoleFn fn) { s_console = fn; }

int psx_bios_exit_status(s32* code)
{
    if (code)
        *code = s_exit_code;
    return s_exited;
}

void psx_bios_exit_reset(void)
{
    s_exited = 0;
    s_exit_code = 0;
}
