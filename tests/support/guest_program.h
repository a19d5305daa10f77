// Guest test programs outside a fixture: what each should print, loading its PS-X EXE into RAM
// as start-up does, the A-vector trampoline to the BIOS row at 0x5C4, and a test BIOS layout
// over rows the caller gives. The dispatcher fixture (guest_runner.h) and the dispatcher and
// interpreter benchmarks use these.
#pragma once

#include <string>
#include <vector>

#include "runtime/dispatch/psx_dispatch.h"

// The translations of the guest test programs (tests/guest), which the build links into the
// binaries that run them.
#define GUEST_TRANSLATION(name)                                                                                    \
    namespace guest_##name {                                                                                       \
    extern const PsxGameTables k_psx_game_tables;                                                                  \
    }

GUEST_TRANSLATION(aliasstub)
GUEST_TRANSLATION(arith)
GUEST_TRANSLATION(cop0_ops)
GUEST_TRANSLATION(dma_channels)
GUEST_TRANSLATION(dma_regs)
GUEST_TRANSLATION(divzero)
GUEST_TRANSLATION(gpu_scene)
GUEST_TRANSLATION(gpu_status)
GUEST_TRANSLATION(gpu_streams)
GUEST_TRANSLATION(gpu_vblank)
GUEST_TRANSLATION(gte_cop2)
GUEST_TRANSLATION(hello)
GUEST_TRANSLATION(io_exp2)
GUEST_TRANSLATION(irqcount)
GUEST_TRANSLATION(jumptable)
GUEST_TRANSLATION(loadchain)
GUEST_TRANSLATION(loadslot)
GUEST_TRANSLATION(mdec_movie)
GUEST_TRANSLATION(memops)
GUEST_TRANSLATION(movie_skip)
GUEST_TRANSLATION(recursion)
GUEST_TRANSLATION(selfmod)
GUEST_TRANSLATION(sio_driver)
GUEST_TRANSLATION(spinwait)
GUEST_TRANSLATION(timer_target)
GUEST_TRANSLATION(unaligned)
GUEST_TRANSLATION(ws_hud)

// What guest program name must print: its host build's output (plain C programs, whose host
// build must exit with 0) or its expected file (assembly programs).
std::string guest_reference(const std::string& name, bool plain_c);

// The address of symbol name in guest program program's ELF (read by mipsel-linux-gnu-nm); a
// failure of the test and 0 when it has none.
u32 guest_symbol(const std::string& program, const std::string& name);

// Copies the text of the PS-X EXE at path to its load address in RAM and, as start-up does,
// registers it as the reference text image with the overlay area starting after it. Returns
// the entry point, 0 when the file is no whole PS-X EXE. The text copy lives until the next load.
u32 guest_exe_load(const std::string& path);

// The A-vector at 0xA0 as a real trampoline (lui t0,0 / addiu t0,t0,0x5C4 / jr t0 / nop) to the
// BIOS row at 0x5C4, which serves the programs' putchar (0x3C) and exit (0x06).
void guest_a_vector_install(void);

// *layout becomes the built-in BIOS layout with rows (sorted by key) as its table, and kernel
// blessing is set up with an empty kernel body for each row in kernel RAM, held in *bodies, so
// the kernel-intact check always passes. rows and bodies must outlive their use.
void test_bios_layout(PsxDispatchLayout* layout, const std::vector<PsxBiosDispatchRow>& rows,
                      std::vector<PsxKernelBody>* bodies);
