// The CD-ROM drive: what the bus, the device service, the idle skip, DMA channel 3 and the
// game-start marker call. Not built yet: runtime/stubs/cdrom_stub.cpp stands in with a
// drive that has no disc (registers read 0, no sector data, no interrupt ever due).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Registers (0x1F801800-0x1F801803), called after the devices were brought to the current
// cycle; a word write passes the whole value, a byte write the byte.
u32 cdrom_read(u32 addr);
void cdrom_write(u32 addr, u32 value);
// Advances the drive by that many guest cycles (responses, sectors, CD audio, interrupts).
void cdrom_advance(u32 cycles);
// Guest cycles until the drive's next interrupt enabled in mask; all ones when none.
u32 cdrom_cycles_to_irq(u32 mask);

// DMA channel 3.
struct CdromDebugState {
    u8 status;
    u8 mode;
    u8 data_request;
    u8 reserved;
    u32 buffer_pos;
    u32 buffer_len;
};
u32 cdrom_dma_sector_word_count(void); // words of the buffered sector (512 or 585 when none)
int cdrom_dma_ready(void); // 1: data request set and a whole word unread
u32 cdrom_dma_read(void); // next sector word (0 when none)
s32 cdrom_get_setloc_lba(void); // last seek target, -1 when none
void cdrom_debug_snapshot(CdromDebugState* out); // for the DMA's CD-ROM history only

// The game has started: the drive switches to the game's disc-speed divisor.
void cdrom_notify_game_started(void);
