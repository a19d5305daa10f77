// The DMA controller: seven channels between guest RAM and the MDEC, GPU, CD-ROM, SPU and
// the ordering-table clear, with DPCR and DICR. Registers are reached through the I/O
// dispatch; the device scheduler advances transfers on the guest clock (dma_advance and
// the event distances); the machine snapshot uses the snapshot triple.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Current-transfer context read by the memory bus while the controller moves words.
extern int g_dma_exec_depth;
extern int g_dma_cur_ch; // -1 when none
extern u32 g_dma_cur_madr;
extern u32 g_dma_cur_bcr;
extern u32 g_dma_initiator_pc;

// The device ports the controller moves words through. The default table holds the
// devices' own functions; a test may install a recording one.
struct DmaDevices {
    void (*gpu_write_gp0)(u32 word);
    void (*gpu_set_gp0_source)(u32 address);
    u32 (*gpu_read_gpuread)(void);
    int (*mdec_dma_write_ready)(void);
    int (*mdec_dma_read_ready)(void);
    void (*mdec_dma_write_word)(u32 word);
    u32 (*mdec_dma_write_words)(const u32* words, u32 count);
    u32 (*mdec_dma_read_word)(void);
    u32 (*cdrom_dma_sector_word_count)(void);
    int (*cdrom_dma_ready)(void);
    u32 (*cdrom_dma_read)(void);
    s32 (*cdrom_get_setloc_lba)(void);
    void (*spu_dma_write)(u32 word);
    u32 (*spu_dma_read)(void);
    // Optional (null: word by word through cdrom_dma_ready and cdrom_dma_read).
    u32 (*cdrom_dma_read_words)(u32* out, u32 max);
};
// Installs a device table (null: the devices' own functions); returns the previous one.
const DmaDevices* dma_set_devices(const DmaDevices* devices);

// Registers (physical addresses; byte and halfword writes come shifted into their lane
// with the lane mask, at the address & 0x1F8010FC).
u32 dma_read(u32 address);
void dma_write(u32 address, u32 value);
void dma_write_masked(u32 address, u32 value, u32 mask);

// Progress on the guest clock and event distances (0xFFFFFFFF: none).
void dma_advance(u32 cycles);
u32 dma_cycles_to_internal_event(void);
u32 dma_cycles_to_irq(u32 interrupt_mask);
u32 dma_cycles_to_deliverable_irq(u32 interrupt_mask);

// Status.
u32 dma_get_dicr(void); // bit 31 computed
u32 dma_get_dpcr(void);
int dma_gpu_linked_list_active(void);
int dma_cdrom_transfer_active(void);

// Sector data placed in RAM by the host exactly as channel 3 would (no register, flag or
// interrupt changes). 1 done (or a valid empty range), 0 refused.
int dma_host_cdrom_write(u32 address, const void* words, u32 length, s32 lba);

// Lifecycle and snapshot (253 bytes).
void dma_init(void);
u32 dma_snapshot_bytes(void);
void dma_snapshot_write(u8* buffer);
int dma_snapshot_read(const u8* buffer, u32 size);
