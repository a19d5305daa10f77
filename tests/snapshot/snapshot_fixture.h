// Shared set-up of the machine snapshot tests: a reset machine with patterned RAM,
// scratchpad and VRAM; the whole machine's image (RAM, VRAM and every device record) for
// before-and-after comparisons; snapshots taken to memory and files; and the Python side
// (tests/snapshot/snapshot_checks.py on the independent reader) run as a child.
#pragma once

#include <string>
#include <vector>

#include "runtime/core/cpu/cpu_state.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

using Bytes = std::vector<u8>;

// The identity words the tests' snapshots carry.
inline constexpr u32 k_bios = 0x1B105EEDu;
inline constexpr u32 k_entry = 0x80010000u;

// Everything a snapshot restores, read through the devices' own writers, the bus and the
// renderer front end.
struct MachineImage {
    Bytes cpu;  // the first 524 bytes of CPUState
    u64 clock = 0;
    Bytes ram, scratchpad, vram;
    Bytes irq, timers, gpu, spu, spu_ram, spu_cd, cdrom, dma, sio, mdec, icache, dirty;
    bool operator==(const MachineImage&) const = default;
};
MachineImage machine_image(const CPUState& cpu);
// The names of the parts where two images differ ("" when none).
std::string machine_image_diff(const MachineImage& a, const MachineImage& b);

// Main RAM read word by word through the bus, the scratchpad likewise, and VRAM through the
// renderer front end.
Bytes bus_ram_dump(void);
Bytes bus_scratchpad_dump(void);
Bytes frontend_vram_dump(void);

// Patterns in RAM, the scratchpad and VRAM (VRAM through the front end), from seed.
void fill_machine(u32 seed);

// A compressed or raw snapshot of the machine (the test fails when none can be taken).
Bytes take_snapshot(CPUState* cpu, bool raw, u32 bios_word = k_bios, u32 entry_word = k_entry);

// tests/snapshot/snapshot_checks.py with args; its output goes into the failure message.
ProcessRun run_checks(const std::vector<std::string>& args);

u32 get_le32(const Bytes& b, size_t at);
// The payload of section id in a raw (never compressed) snapshot; empty when absent.
Bytes raw_section(const Bytes& snap, u32 id);
