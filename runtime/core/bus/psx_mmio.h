// I/O register dispatch for the 12 KiB device window from 0x1F801000: brings the devices
// to the current cycle, hands each access to the owning device's entry point with its
// width, and keeps the plain registers (memory control, RAM size), the I_STAT
// acknowledge and the I_MASK write with its trace. Called by the bus with physical addresses.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// The device entry points the dispatch calls. The default table holds the devices' own
// functions; a test may install a recording table.
struct PsxMmioDevices {
    u32 (*sio_read)(u32 addr);
    void (*sio_write)(u32 addr, u32 value);
    void (*sio_tick)(int arg);
    void (*sio_card_handoff_on_imask)(u32 old_mask, u32 new_mask);
    u32 (*dma_read)(u32 addr);
    void (*dma_write)(u32 addr, u32 value);
    void (*dma_write_masked)(u32 addr, u32 value, u32 mask);
    u32 (*timers_read)(u32 addr);
    void (*timers_write)(u32 addr, u32 value);
    u32 (*cdrom_read)(u32 addr);
    void (*cdrom_write)(u32 addr, u32 value);
    u32 (*gpu_read_gpustat)(void);
    u32 (*gpu_read_gpuread)(void);
    void (*gpu_write_gp0)(u32 value);
    void (*gpu_write_gp1)(u32 value);
    void (*gpu_set_gp0_source)(u32 source);
    u32 (*mdec_read)(u32 addr);
    void (*mdec_write)(u32 addr, u32 value);
    u32 (*spu_read)(u32 addr);
    void (*spu_write)(u32 addr, u32 value);
};
// Installs a device table (null: the devices' own entry points); returns the previous one.
const PsxMmioDevices* mmio_set_devices(const PsxMmioDevices* devices);

u32 mmio_read32(u32 phys);
u32 mmio_read16(u32 phys);
u32 mmio_read8(u32 phys);
void mmio_write32(u32 phys, u32 value);
void mmio_write16(u32 phys, u32 value);
void mmio_write8(u32 phys, u32 value);
void render_pass_mmio_write(u32 phys, u32 value, u32 size);
void interrupt_write_mask_masked(u32 value, u32 mask, u32 width_bits);

extern u64 g_mmio_access_count;
extern u64 g_io_openbus_reads;
extern u64 g_io_openbus_writes;
extern u64 g_vblank_ack_count;
extern u64 g_shadow_mmio_hits;

struct PsxImaskTraceEntry {
    u32 old_mask;
    u32 new_mask;
    u32 func;
    u32 pc;
    u8 width_bits;
    u8 bit7_set;
    u8 bit7_cleared;
    u8 in_exception;
};
const PsxImaskTraceEntry* memory_get_imask_trace(u32* out_index, u32* out_count); // 4096 entries
u32 memory_get_imask_bit7_set_count(void);
u32 memory_get_imask_bit7_clear_count(void);
