// The CD-ROM drive's state and the calls between its files: registers and interrupts
// (cdrom_regs.cpp), commands (cdrom_commands.cpp), read pacing and speed-ups
// (cdrom_read.cpp), sector delivery with the ring, FIFO and DMA view (cdrom_sector.cpp),
// XA-ADPCM and CD audio (cdrom_audio.cpp). The drive's recorders and its snapshot reach the
// same record. Emulation thread only.
#pragma once

#include "runtime/core/cpu/psx_clock.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/disc/iso_access.h"

constexpr u32 CD_RAW_SECTOR = 2352;
constexpr u32 CD_SLOT_BYTES = 2340;
constexpr u32 CD_USER_BYTES = 2048;
constexpr int CD_RING_SLOTS = 8;
constexpr u32 CD_IRQ_PRESENT_DELAY = 5000;
constexpr u32 CD_FRAME_CYCLES = 564480;         // one NTSC frame: the instant rate's unit
constexpr u32 CD_PERIOD_SINGLE = 451584;        // 75 sectors a second
constexpr u32 CD_PERIOD_DOUBLE = 225792;        // 150 sectors a second
constexpr int CD_MAX_WARM_ROUTES = 16;
constexpr int CD_MAX_ROUTE_LBAS = 64;
constexpr u64 CD_NO_SEQ = ~0ull;

// Status bits.
enum : u8 {
    CD_STAT_ERROR = 0x01,
    CD_STAT_MOTOR = 0x02,
    CD_STAT_SHELL_OPEN = 0x10,
    CD_STAT_READING = 0x20,
    CD_STAT_SEEKING = 0x40,
    CD_STAT_PLAYING = 0x80,
};
// Mode bits.
enum : u8 {
    CD_MODE_AUTO_PAUSE = 0x02,
    CD_MODE_REPORT = 0x04,
    CD_MODE_XA_FILTER = 0x08,
    CD_MODE_WHOLE_SECTOR = 0x20,
    CD_MODE_XA = 0x40,
    CD_MODE_DOUBLE = 0x80,
};
// Interrupt types.
enum : u8 { CD_INT_DATA_READY = 1, CD_INT_COMPLETE = 2, CD_INT_ACK = 3, CD_INT_DATA_END = 4, CD_INT_ERROR = 5 };

struct CdSectorSlot {
    u8 data[CD_SLOT_BYTES];
    s32 size;
    s32 pos;
};

struct CdWarmRoute {
    s32 arm_lba;
    s32 lbas[CD_MAX_ROUTE_LBAS];
    s32 count;
    s32 rate;
};

struct CdromState {
    // Registers and FIFOs.
    u8 index_reg, request_reg, irq_enable, irq_flag, stat_reg, mode_reg;
    u8 param_fifo[16];
    s32 param_count;
    u8 response_fifo[16];
    s32 response_read, response_count;
    u8 filter_file, filter_channel, cd_muted;
    u8 cd_pending_vol[4], cd_decode_vol[4]; // LL, LR, RL, RR

    // Interrupt presentation.
    u64 irq_present_due;
    u32 intc_request_latched;
    u32 irq_generation, intc_latched_generation;

    // Second response and the one-deep queue.
    struct {
        u8 cmd;
        u32 active, phase;
        u64 due;
    } pending;
    struct {
        u8 cmd;
        u8 params[16];
        s32 len;
        u32 queued;
    } queued_cmd;

    // Seek target and read stream.
    u8 seek_min, seek_sec, seek_sect;
    s32 setloc_lba;
    s32 setloc_seek_far;
    u8 setloc_pending;
    s32 read_min, read_sec, read_sect;
    s32 reading;
    u8 read_cmd;
    s32 read_delay;
    u64 timing_next_due;
    u8 pending_dataready, pending_dataready_stat;
    u32 pending_dataready_slot;
    u64 pending_present_due;
    u64 timing_pending_seq;
    s32 accel_block_accum;
    int read_error_reported; // the unreadable-sector line was printed for this stream
    int read_error_pending;  // that stream's INT5 waits for the guest's acknowledge

    // Disc and lid.
    IsoHandle iso_handle;
    char region[4]; // GetID's licence bytes for the mounted disc
    struct {
        u64 close_due;
        u8 is_open, shell_latch;
    } lid;
    u8 lid_irq_pending;

    // Sector ring and the last sector read.
    CdSectorSlot ring[CD_RING_SLOTS];
    u32 ring_read, ring_write;
    u8 last_sector_buffer[CD_SLOT_BYTES];
    s32 last_sector_lba, last_sector_size;
    u32 last_sector_frame;
    u8 last_sector_mode, last_sector_have_raw, last_sector_raw_mode;
    u8 last_sector_xa_file, last_sector_xa_channel, last_sector_xa_submode, last_sector_xa_coding;

    // XA decoder.
    s32 xa_stream_active;
    u8 xa_stream_file, xa_stream_channel, xa_stream_coding;
    s32 xa_hist_l[2], xa_hist_r[2];
    s32 xa_data_end_pending;

    // CD audio.
    s32 cdda_playing, cdda_track, cdda_lba, cdda_delay, cdda_data_end_pending;
    u64 cdda_sectors_played;

    // Speed settings and speed-ups.
    s32 disc_speed_divisor, game_divisor, instant_max_per_frame;
    CdWarmRoute warm_routes[CD_MAX_WARM_ROUTES];
    s32 warm_routes_count;
    u8 warm_route_configured;
    s32 warm_route_enabled;
    u8 warm_route_armed;
    s32 warm_route_armed_lba;
    u8 warm_route_active;
    s32 warm_route_active_index, warm_route_next, warm_route_last_lba;
    s32 savestate_cd_boost_vblanks;

    // Counters.
    u64 warm_route_matches, warm_route_mismatches, warm_route_sectors;
    u64 warm_route_consumer_waits, warm_route_consumer_wait_cycles;
    u64 int1_pended, int1_lost, ring_starved, ring_dropped;
    u64 accel_consumer_waits, accel_consumer_wait_cycles, dataready_fires;
    u64 read_errors; // streams stopped on a sector the image could not supply
};

extern CdromState g_cd;

inline u64 cd_now(void) { return psx_cycle_count; }

// Position arithmetic.
inline s32 cd_msf_lba(s32 m, s32 s, s32 f) { return m * 4500 + s * 75 + f - 150; }
inline u8 cd_bcd(u32 v) { return u8((v / 10) * 16 + v % 10); }
inline u8 cd_unbcd(u8 b) { return u8(b - (b >> 4) * 6); }
void cd_lba_msf(s32 lba, u8* m, u8* s, u8* f); // of n = lba + 150 (0 below)
inline s32 cd_read_lba(void) { return cd_msf_lba(g_cd.read_min, g_cd.read_sec, g_cd.read_sect); }
void cd_advance_read_position(void);
int cd_has_disc_now(void); // a disc is mounted and the lid is closed

// Registers and interrupts (cdrom_regs.cpp).
void cd_set_irq(u8 type);                    // one response set: generation, flag, presentation
void cd_respond(const u8* bytes, int n, u8 type); // response bytes (at most 16), then cd_set_irq
void cd_respond_stat(u8 type);               // the one-byte [status] response
void present_cdrom_irq(void);
void cd_run_queued_if_idle(void);
// The lid-open interrupt (INT5 0x11 0x08) once no interrupt is outstanding.
void cd_present_lid_open_irq_if_ready(void);

// Commands (cdrom_commands.cpp).
void exec_command(u8 cmd);
void process_pending(void);
u32 cd_scaled(u32 d);
void cd_stop_read_stream(void);
void cd_stop_cdda(void);
void cd_reset_xa(void);

// Read pacing and speed-ups (cdrom_read.cpp).
void start_read_stream(u8 cmd);
void cd_read_step(u32 elapsed);
void cd_deliver_deferred_dataready(void);
void cd_deliver_read_error(void);
void cd_warm_route_match(s32 lba);
void cd_warm_route_disarm(void);
int cd_acceleration_applies(void);
int cd_guest_ready(void);
void cd_read_reset(void);

// Sector delivery (cdrom_sector.cpp).
enum CdSectorResult { CD_SECTOR_NOT_DELIVERED = 0, CD_SECTOR_DELIVERED = 1, CD_SECTOR_UNREADABLE = 2 };
int read_sector_at(s32 m, s32 s, s32 f);
void cd_ring_clear(void);
int cd_slot_has_unread(void); // the current slot has unread bytes
int cd_slot_check(void);      // the same, counting a starved read when a newer sector waits
u8 cd_fifo_byte(void);        // next data FIFO byte of the current slot, 0 when none

// XA-ADPCM and CD audio (cdrom_audio.cpp).
void cd_play_xa_sector(const u8* raw, s32 lba);
void cd_cdda_step(u32 elapsed);
void deliver_cdda_data_end(void);
void cd_apply_volumes(s16* frames, s32 count);
// Exposed for the tests and the benchmark: decodes one XA sector's 18 sound groups into
// stereo frames (2,016 stereo, 4,032 mono) with the histories given; returns the count.
s32 cd_xa_decode(const u8* raw, int stereo, s32 hist_l[2], s32 hist_r[2], s16* out);
// Resamples n frames at rate (37,800 or 18,900) to 44,100 Hz; returns the output count (at
// most 9,408).
s32 cd_xa_resample(const s16* in, s32 n, s32 rate, s16* out);
// Writes a silence event (AUDIO_EV_CD_SILENCE, tag added) for every run of 64 or more frames
// silent in both channels.
void cd_note_silence(const s16* frames, s32 count, s32 lba, u32 tag);
