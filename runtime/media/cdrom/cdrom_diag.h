// The CD-ROM drive's recorders and status queries: the event trace of every register access
// and drive event, the command and sector histories, per-sector timing records with their
// window and delay probes, read bursts, the netplay bisect lines, the debug record DMA
// channel 3 copies, the last-sector copy and two JSON field writers. The drive calls the
// recorders at each event; the debug server, DMA, rollback, rewind and the host read them.
// None changes what the drive does. Ring entry k lives at k modulo the ring's size; an entry
// whose sequence differs from the one asked for has been overwritten.
#pragma once

#include <cstddef>

#include "runtime/core/cpu/cpu_state.h"

constexpr u32 CDROM_TRACE_ENTRIES = 65536;
constexpr u32 CDROM_COMMAND_ENTRIES = 8192;
constexpr u32 CDROM_SECTOR_ENTRIES = 8192;
constexpr u32 CDROM_TIMING_RECORDS = 4096;
constexpr u32 CDROM_BURST_RECORDS = 128;
constexpr u32 CDROM_BURST_GAP_FRAMES = 30; // frames after a burst's last sector that still extend it

struct CdTraceEntry {
    u64 seq;
    u32 addr, val, func, pc, frame, i_stat;
    u8 kind, w, index, stat, irq_enable, irq_flag, param, resp_read, resp_count, sector_avail, request, mode,
        pending_cmd, pending, reading, read_cmd;
    u32 sector_pos, sector_size, pending_delay;
    s32 read_delay;
};
static_assert(sizeof(CdTraceEntry) == 64 && offsetof(CdTraceEntry, kind) == 32 && offsetof(CdTraceEntry, sector_pos) == 48);

struct CdCommandRecord {
    u64 seq, cycle;
    u32 frame, func, pc, i_stat;
    u8 kind, cmd, param_count, params[16];
    u8 stat, request, irq_enable, irq_flag, mode, seek_msf[3], read_msf[3], read_cmd, reading, pending_cmd, pending,
        queued_cmd, queued, response_count, response[16], zero[3];
};
static_assert(sizeof(CdCommandRecord) == 88 && offsetof(CdCommandRecord, stat) == 51
              && offsetof(CdCommandRecord, response) == 69);

struct CdSectorRecord {
    u64 seq;
    s32 lba, size;
    u32 frame;
    u8 mode, have_raw, raw_mode, xa_file, xa_channel, xa_submode, xa_coding, data_delivered, xa_audio_delivered,
        skip_reason;
    u16 bytes_len;
    u8 bytes[128];
};
static_assert(sizeof(CdSectorRecord) == 160 && offsetof(CdSectorRecord, bytes) == 32);

// Timing flags.
enum : u8 {
    CD_TIMING_DATA = 0x01,
    CD_TIMING_DMA = 0x02,
    CD_TIMING_PENDED = 0x04,
    CD_TIMING_LOST = 0x08,
    CD_TIMING_IRQ_ARMED = 0x10,
    CD_TIMING_INTC = 0x20,
};
struct CdSectorTiming {
    u64 seq, due, buffer, irq_arm, intc;
    u32 frame;
    s32 lba;
    u8 flags, zero[7];
};
static_assert(sizeof(CdSectorTiming) == 56);

struct CdReadBurst {
    u32 start_frame, end_frame;
    u64 start_ms, end_ms;
    u32 sectors, rate, divisor, zero;
};
static_assert(sizeof(CdReadBurst) == 40);

struct CdromDebugSnapshot {
    u64 trace_total;
    u8 index, stat, request, irq_enable, irq_flag, mode, seek_min, seek_sec, seek_sect, pending_cmd, queued_cmd,
        queued, queued_len, zero0[3];
    s32 has_disc, param_count, response_read, response_count, sector_pos, sector_avail, sector_size, reading, read_min,
        read_sec, read_sect;
    u8 read_cmd, filter_file, filter_channel, muted;
    s32 read_delay, present_left, pending_active, pending_left, pending_phase, disc_speed_divisor;
    u32 i_stat;
    s32 last_sector_lba, last_sector_size;
    u32 last_sector_frame;
    u8 last_sector_mode, last_sector_have_raw, zero1[6];
    u64 zero2[2], int1_pended, int1_lost, ring_starved, ring_dropped, accel_consumer_waits,
        accel_consumer_wait_cycles;
    u8 pending_dataready, zero3[7];
};
static_assert(sizeof(CdromDebugSnapshot) == 192 && offsetof(CdromDebugSnapshot, has_disc) == 24
              && offsetof(CdromDebugSnapshot, read_cmd) == 68 && offsetof(CdromDebugSnapshot, last_sector_mode) == 112
              && offsetof(CdromDebugSnapshot, int1_pended) == 136 && offsetof(CdromDebugSnapshot, pending_dataready) == 184);

struct CdLastSectorInfo {
    s32 available, read_pos, size, lba, last_size;
    u32 frame;
    u8 mode, have_raw;
};
static_assert(sizeof(CdLastSectorInfo) == 28);

// Recorders the drive calls.
void trace_cdrom(u8 kind, u32 addr, u32 val, u32 w);
void record_command_history(u8 kind, u8 cmd, const u8* params, int n); // 'C' executed, 'Q' queued
// The sector just read (its LBA and fields are the last sector's); bytes are its first 128
// delivered bytes, or of its user data when not delivered.
void record_sector_history(int delivered, int xa_played, int skip_reason, const u8* bytes);
// While the netplay CD bisect diagnostic is on, one line on standard error after a command
// ("ISSUE" executed, "QUEUE" queued, "DONE" second response tried); the formatter writes it.
void cd_bisect_cmd_log(const char* name, u8 cmd, const u8* params, int n);
int cd_bisect_format_cmd(char* out, size_t size, const char* name, u8 cmd, const u8* params, int n);
// With PSX_RB_CD_BISECT, one line at each read stream start (its first-sector delay).
void cd_bisect_read_arm(u32 first_delay);
// Sector timing: a record for a sector that became due (its sequence number), its flags,
// its INT1 set now (the record presentation marks), and that INT1 reaching the controller.
u64 cdrom_timing_begin(u64 due, s32 lba);
void cdrom_timing_flag(u64 seq, u8 flags);
void cdrom_timing_arm(u64 seq);
void cdrom_timing_mark_intc(void);
void cdrom_burst_note_sector(void); // a data sector was delivered
enum CdProbe { CD_PROBE_READ_START, CD_PROBE_PAUSE, CD_PROBE_SEEK, CD_PROBE_MOTOR, CD_PROBE_STOP };
void cdrom_probe_note(int probe, u32 cycles);
void cdrom_diag_reset(void); // cdrom_init: the trace and both histories cleared
// An interrupt was set while the guest had not acknowledged the previous one (its number).
void cdrom_note_irq_overwrite(u8 previous, u8 next);
struct CdIrqOverwrites {
    u32 count;
    u8 first_prev, first_new, last_prev, last_new;
    u32 first_frame, last_frame;
};

// Rings and records for the readers.
u64 cdrom_debug_get_trace(const CdTraceEntry** out);
u64 cdrom_debug_get_command_history(const CdCommandRecord** out);
u64 cdrom_debug_get_sector_history(const CdSectorRecord** out);
void cdrom_debug_clear_trace(void);
void cdrom_debug_clear_command_history(void);
void cdrom_debug_clear_sector_history(void);
int cdrom_timing_record(u64 seq, CdSectorTiming* out); // 1 copied; 0 gone, never written or null out
void cdrom_timing_reset(void);                          // a new timing window, probes zeroed
// JSON fields without the braces; nothing for a null buffer or a size below 1. The result
// is the formatter's (snprintf).
int cdrom_timing_stats_json(char* buffer, size_t size);
int cdrom_warm_route_stats_json(char* buffer, size_t size);
int cdrom_get_bursts(CdReadBurst* out, int count); // newest first; the number copied
void cdrom_get_irq_overwrites(CdIrqOverwrites* out);
void cdrom_debug_snapshot(CdromDebugSnapshot* out);
u32 cdrom_debug_copy_last_sector(u32 pos, u32 len, u8* dst, CdLastSectorInfo* info);

// Status queries.
s32 cdrom_get_delivered_lba(void);
int cdrom_fmv_stream_pending(void);
int cdrom_data_read_active(void);
int cdrom_load_in_progress(void);
u64 cdrom_get_dataready_fires(void);
u64 cdrom_get_burst_total(void);
u64 cdrom_timing_total(void);
// Non-zero while the game loads from the disc (the vsync-query HLE's event horizon).
