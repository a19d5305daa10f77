// The machine fixture every test of guest state starts from: start-up's settings of a run
// without a game configuration, then the whole machine's reset (psx_machine_reset) on a
// generated 512 KiB BIOS image. Folder fixtures (DMA, interrupts, the dispatcher) build on it.
#pragma once

#include <gtest/gtest.h>

#include <string>

// What the machine's tests reach: the bus, the mod arenas, the clock and the CPU timing.
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/overlay/overlay.h"

// Word i of the generated BIOS image.
inline u32 test_bios_word(u32 i) { return 0xB1050000u ^ (i * 0x9E3779B1u); }

// The generated BIOS image, written once per process into its scratch folder.
const std::string& test_bios_path(void);

// Start-up's settings of a run without a game configuration: the environment switches read
// afresh, the guest clock unscaled and ungated with load timing on, no lockstep, recording or
// render pass, no mod memory, a 2 MiB RAM request and NTSC at power-on.
void machine_default_settings(void);

class MachineTest : public ::testing::Test {
protected:
    CPUState cpu;

    void SetUp() override;
    void TearDown() override;

    // Guest memory again from the generated BIOS, with 2 or 8 MiB of RAM.
    void boot_memory(bool ram_8mb);

    // Clock including batched cycles.
    static u64 now();
};
