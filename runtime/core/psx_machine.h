// The whole machine's reset: every built device and the CPU context back to power-on, in
// the order start-up boots them. The BIOS boot (psx-run), the test fixtures, benchmarks and
// fuzzers call it instead of resetting the subsystems one by one.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Resets, in boot order: the guest clock and the run's debug words, guest memory with the
// BIOS image at bios_path (exits on an unreadable one, as memory_init does), the GPU, the SPU,
// the CD-ROM drive (its disc stays mounted), the DMA controller, the MDEC, the root counters, the interrupt controller, SIO0 (the card
// images stay bound), the conservative-stepping switch, then cpu as at reset (pc 0xBFC00000)
// with the bus and the interrupt controller bound to its status and cause registers. What
// start-up configures (the RAM size request, the power-on video mode, the guest clock's scale,
// idle skip, the BIOS backend) is left as it stands: set the first two before the call, the
// rest after.
void psx_machine_reset(CPUState* cpu, const char* bios_path);
// The run of that reset from the DMA controller to the conservative-stepping switch (DMA,
// MDEC, root counters, interrupts, SIO0, the switch), which start-up's boot also makes
// between the GPU and the pads.
void psx_machine_init_core_devices(void);
