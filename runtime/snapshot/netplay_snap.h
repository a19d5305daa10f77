// The rollback side of machine snapshots: raw snapshots saved into and loaded from the
// netplay library's RbeSnapRing by tick (with save telemetry and an optional audit file),
// the small CRC-32 digests by which two peers, or a replay and its first run, are compared
// part by part, and the conversion of a pad into the library's input frame and back. The
// rollback driver, the determinism self-check and the save-state load trace call these on
// the main thread; the digests share scratch buffers and are not reentrant.
//
// Every CRC-32 here is the reflected 0xEDB88320 one (runtime/core/util/psx_crc32.h) over
// little-endian bytes; "over a, b" means one CRC over the 4-byte values in that order.
#pragma once

#include "netplay/lib/rbe_snap_ring.h"
#include "netplay/lib/sknt_input_frame.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/ports/psx_net_pad.h"

// 1 when a raw snapshot of the machine was stored in ring under tick (the ring owns it).
int netplay_snap_ring_save(RbeSnapRing* ring, u32 tick, CPUState* cpu, u32 bios_word, u32 entry_word);
// 1 when the tick's snapshot was loaded (plugins notified, no resume-address check); 0 when
// the ring has no such tick or no CPU context is given.
int netplay_snap_ring_load(RbeSnapRing* ring, u32 tick, CPUState* cpu, u32 bios_word, u32 entry_word);

struct NetplayDigestParts {
    u32 cpu;    // gpr, pc, hi, lo, status, cause, EPC, gte_data, gte_ctrl
    u32 clocks; // psx_cycle_count, I_STAT, I_MASK, cycles since vblank, the instruction-cache tags
    u32 timers; // the root counters' five arrays, as snapshot section 5
    u32 ram;    // main RAM; 0 without RAM
    u32 dirty;  // the changed-RAM page bitmap words; 0 when there are none
    u32 mod;    // low 32 bits of the title's state digest; 0 when the title supplies none
    u32 core;   // over cpu, clocks, timers, ram, dirty, then mod only when the title supplies it
};
void netplay_core_digest_parts(CPUState* cpu, NetplayDigestParts* out);
u32 netplay_core_digest(CPUState* cpu);
u32 netplay_master_digest(CPUState* cpu); // over the core and CD-ROM digests; 0 without a CPU
// The GPU registers with their last 12 bytes (the 24-bit display hold) as 0, then VRAM.
u32 netplay_av_digest(void);
// One device's snapshot record; 0 when its size is 0 or no buffer can be had.
u32 netplay_cdrom_digest(void);
u32 netplay_spu_regs_digest(void);
u32 netplay_mdec_digest(void);
u32 netplay_dma_digest(void);
// Over the SPU register digest and the SPU RAM (only the former while PSX_RB_SPU_DIG_REGS_ONLY
// is exactly "1").
u32 netplay_spu_digest(void);
u32 netplay_aux_digest(void);  // over the SPU and MDEC digests
u32 netplay_spad_digest(void); // the scratchpad; 0 without one
// The SIO record up to the end of its fourth part (the whole record when its reported parts
// do not add up to its size), and each of its five parts (all 0 then).
u32 netplay_sio_digest(void);
void netplay_sio_digest_parts(u32 out[5]);
u32 netplay_baseline_ext_digest(void); // over the aux, CD-ROM, scratchpad, DMA and SIO digests

// A pad (normalised first; null: nothing pressed) as the input frame of frame_number, and
// back (an invalid or missing frame gives an idle pad).
void netplay_ih_pad_to_frame(const PsxNetPad* pad, u32 frame_number, int flag, SkntInputFrame* out);
void netplay_ih_frame_to_pad(const SkntInputFrame* frame, PsxNetPad* out_pad);
