// The CD-ROM drive's recorders: the event trace, command and sector histories, per-sector
// timing records, read bursts, delay probes, the netplay bisect lines and the debug record
// DMA channel 3 copies. The drive calls them at each event; none changes what the drive
// does. Not built yet: runtime/stubs/cdrom_diag_stub.cpp records nothing.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Event trace entry of kind (a letter) with its address, value and width.
void trace_cdrom(u8 kind, u32 addr, u32 val, u32 w);
// Command history entry (kind 'C' executed, 'Q' queued) with n parameter bytes.
void record_command_history(u8 kind, u8 cmd, const u8* params, int n);
// Sector history entry of the sector just read; bytes are its first 128 delivered bytes.
void record_sector_history(int delivered, int xa_played, int skip_reason, const u8* bytes);
// Bisect lines: after a command ("ISSUE", "QUEUE", "DONE") and at a stream start.
void cd_bisect_cmd_log(const char* name, u8 cmd, const u8* params, int n);
void cd_bisect_read_arm(u32 first_delay);

// Sector timing: a record for a sector that became due (its sequence number, or all ones
// when none is kept), its flags, its interrupt armed now (the record presentation marks),
// and the mark when a data-ready interrupt reached the interrupt controller.
enum : u8 {
    CD_TIMING_DATA = 0x01,
    CD_TIMING_DMA = 0x02,
    CD_TIMING_PENDED = 0x04,
    CD_TIMING_LOST = 0x08,
    CD_TIMING_IRQ_ARMED = 0x10,
};
u64 cdrom_timing_begin(u64 due, s32 lba);
void cdrom_timing_flag(u64 seq, u8 flags);
void cdrom_timing_arm(u64 seq);
void cdrom_timing_mark_intc(void);
// A data sector was delivered (read bursts).
void cdrom_burst_note_sector(void);
// A delay the drive scheduled, by kind (read start, pause, seek, motor, stop).
enum CdProbe { CD_PROBE_READ_START, CD_PROBE_PAUSE, CD_PROBE_SEEK, CD_PROBE_MOTOR, CD_PROBE_STOP };
void cdrom_probe_note(int probe, u32 cycles);

// The drive's registers for DMA channel 3's history.
struct CdromDebugState {
    u8 status;
    u8 mode;
    u8 data_request;
    u8 reserved;
    u32 buffer_pos;
    u32 buffer_len;
};
void cdrom_debug_snapshot(CdromDebugState* out);
