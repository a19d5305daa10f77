// The SPU's CD audio input: the CD-ROM drive pushes decoded XA-ADPCM and CD-DA audio here
// as 44,100 Hz stereo frames (two s16 each, left first); the mixer takes one frame per
// output frame while the SPU is enabled, heard when SPUCNT bit 0 is set and fed to the
// reverb when bit 2 is set too. The ring holds 352,800 frames (8 seconds); a push that
// does not fit drops the oldest audio and counts it.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Appends count frames after catching the SPU up (frames due before the push mix the older
// audio). Ignores a null pointer or a count of 0 or less.
void spu_cd_audio_push(const s16* frames, s32 count);
// Empties the ring and zeroes its counters (drive reset, disc change, stream start,
// snapshot loads).
void spu_cd_audio_reset(void);

// Set by a snapshot restore of the ring (spu_cd_snapshot_read); the rollback driver reads
// and clears it.
extern int g_spu_cd_restored;
