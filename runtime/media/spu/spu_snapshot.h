// The SPU's sections of the machine snapshot, which owns the container and calls these in
// its fixed order: the SPU state section (3,316 bytes, or 6,460 once a private voice was
// used; the older 3,312 and 6,456 without the trailing clock phase are still read) and the
// CD audio section (4 + 4 x queued frames). SPU RAM is a section of its own, stored as it
// is through spu_get_ram_ptr (spu.h). Netplay compares peers through three part digests.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

inline constexpr u32 SPU_SNAPSHOT_BYTES = 3316;
inline constexpr u32 SPU_SNAPSHOT_PRIVATE_BYTES = 6460;
inline constexpr u32 SPU_SNAPSHOT_OLD_BYTES = 3312;
inline constexpr u32 SPU_SNAPSHOT_OLD_PRIVATE_BYTES = 6456;
inline constexpr u32 SPU_SNAPSHOT_VOICE_BYTES = 114;

u32 spu_snapshot_bytes(void);
int spu_snapshot_len_ok(u32 size); // 1 for the four accepted sizes
// Catches the SPU up, then writes spu_snapshot_bytes() bytes.
void spu_snapshot_write(u8* out);
// Restores a section of an accepted size whose every field is in range and returns 1;
// otherwise returns 0 and the SPU is exactly as it was. The output ring is emptied and the
// clock re-anchored at the stored phase.
int spu_snapshot_read(const u8* data, u32 size);
// One 114-byte voice record with its two volume sweeps (v 0-47); reading refuses a bank or
// next bank above 31, a sample index above 28 or an envelope phase above 3.
void spu_w_voice(u8* out, u32 v);
int spu_r_voice(const u8* in, u32 v);

u32 spu_cd_snapshot_bytes(void);
void spu_cd_snapshot_write(u8* out);
// Refuses a null buffer, a size below 4, a count above 352,800 or a size other than
// 4 + 4 x count; leaves the push, overflow and underflow counters as they are.
int spu_cd_snapshot_read(const u8* data, u32 size);

// CRC-32 of the state section's registers (bytes 0-511), guest voices (512-3,247) and the
// rest (globals, private part, clock phase); all 0 when no buffer can be had.
void spu_snapshot_part_digests(u32 out[3]);
