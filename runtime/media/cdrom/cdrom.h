// The CD-ROM drive: what start-up, the bus, the device service, the idle skip, DMA channel 3,
// the game-start marker, the host frame hook and the save-state loaders call. The drive is
// plain state on the guest clock (cdrom_internal.h); it reads the disc only through the
// iso_ functions and feeds the SPU's CD audio input.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/media/cdrom/cdrom_diag.h"

// Resets the drive; with a path, the mounted disc is closed and the image at path mounted
// (none when it cannot be opened). Start-up and the machine reset (path null) call it.
void cdrom_init(const char* path);
// 1 when a disc is mounted and the lid is closed.
int cdrom_has_disc(void);

// Registers (0x1F801800-0x1F801803), called after the devices were brought to the current
// cycle; a word write passes the whole value, a byte write the byte.
u32 cdrom_read(u32 addr);
void cdrom_write(u32 addr, u32 value);
// Advances the drive by that many guest cycles (responses, sectors, CD audio, interrupts).
void cdrom_advance(u32 cycles);
void cdrom_tick(void); // cdrom_advance(33,868), about a millisecond
// Guest cycles until the drive's next event, for the interrupts in mask; all ones when none.
u32 cdrom_cycles_to_irq(u32 mask);

// DMA channel 3.
u32 cdrom_dma_sector_word_count(void); // words of the current sector (512, or 585 whole, when none)
int cdrom_dma_ready(void);             // 1: data request set and a whole word unread
u32 cdrom_dma_read(void);              // next sector word (0 when none)
// Up to max words into out, as that many cdrom_dma_ready/cdrom_dma_read pairs while ready;
// returns the count (0 when not ready, counted as cdrom_dma_ready counts it).
u32 cdrom_dma_read_words(u32* out, u32 max);
s32 cdrom_get_setloc_lba(void);        // last seek target, -1 when none

// Speeds: the divisor (1 real speed, n > 1 faster, 0 the instant rate in sectors a frame).
void cdrom_set_speed(int divisor);
void cdrom_set_game_speed(int divisor);
// The game has started: the drive switches to the game's disc-speed divisor.
void cdrom_notify_game_started(void);
void cdrom_set_instant_rate(int rate); // clamped to 1-4,096
int cdrom_get_instant_rate(void);
// Warm routes: a Setloc to arm_lba, then Setlocs to lbas in order, read at rate sectors a
// frame. Invalid registrations (17th route, count outside 1-64, arm_lba < 0) are ignored.
void cdrom_register_warm_route(s32 arm_lba, const s32* lbas, int count, int rate);
int cdrom_warm_route_set_enabled(int on);

// After a save-state or rewind load: pending waits are capped for the next 180 frames.
void cdrom_accelerate_after_savestate(void);
void cdrom_apply_savestate_delay_caps(int verbose);
void cdrom_savestate_boost_vblank(void); // once per guest frame
int cdrom_savestate_cd_wait_active(void);
int cdrom_xa_stream_active(void); // 1 while an XA-ADPCM stream plays
int cdrom_savestate_boost_vblanks_remaining(void);
// After a rollback load: the next-sector deadline follows the restored read delay.
void cdrom_resync_deadlines_after_restore(void);
