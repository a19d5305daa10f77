// The host side of the project BIOS's host port: where the guest's character output goes
// and how a run the guest ends through the BIOS is reported. The built-in backend serves
// the port; start-up and the development runner choose the sink and read the status.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

typedef void (*PsxBiosConsoleFn)(int c);

// Null (the default) sends characters to the guest text capture.
void psx_bios_console_set(PsxBiosConsoleFn fn);
// 1 once the guest ended the run (exit or a return from the program), with its status.
int psx_bios_exit_status(s32* code);
void psx_bios_exit_reset(void);

// The host port's two calls as translated functions: character a0 out, and the run ends
// with status a0. Backends of BIOS modules built from the project ROM use them too.
void psx_bios_host_port_putc(CPUState* cpu);
void psx_bios_host_port_exit(CPUState* cpu);
