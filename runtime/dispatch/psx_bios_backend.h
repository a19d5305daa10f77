// A BIOS backend as the dispatcher sees it: the image description, the backend's own
// dispatcher entries and its kernel tables. The registry that holds backends and makes
// one active lives with the BIOS code; psx_dispatch forwards to the active one.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/dispatch/psx_dispatch_tables.h"

// The image a backend was made from: where its kernel lives, the shell entry, the
// event-return anchor and the identity of the ROM.
struct PsxBiosImage {
    u32 kbless_ram_lo;
    u32 kbless_ram_hi;
    u32 kbless_rom_off;
    u32 shell_entry_phys;
    u32 deliver_event_ret;
    u32 size;
    u32 crc32;
    u32 image_wordsum;
    const char* sha256;
    const char* image_id;
    s32 bundled;
};

struct PsxBiosBackend {
    const PsxBiosImage* image;
    void (*dispatch)(CPUState* cpu, u32 pc);
    void (*dispatch_call)(CPUState* cpu, u32 pc, u32 ret);
    const PsxKernelBody* kernel_bodies;
    u32 kernel_body_count;
    const PsxKernelPatchRange* kernel_patch_ranges;
    u32 kernel_patch_range_count;
};

extern const PsxBiosBackend* psx_bios_active; // null until start-up activates one
extern const PsxBiosBackend OpenBIOS_psx_bios_backend;
