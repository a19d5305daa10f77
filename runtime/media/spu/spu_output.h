// The SPU's output ring: 16,384 stereo frames at 44,100 Hz (two s16 each, left first)
// that the host audio path drains after a catch-up (spu_catch_up, spu.h). A full ring drops
// its oldest frame for each new one and counts it. The host's gate decides, once per
// catch-up, whether the frames rendered are kept at all.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// The gate returns non-zero while the SPU is to keep no output (muted, resimulating);
// null keeps everything.
typedef int (*SpuOutputGate)(void);
void spu_set_output_gate(SpuOutputGate gate);

u32 spu_output_available(void);
// Copies min(n, held) frames, oldest first, into dst (2 s16 each) and removes them.
u32 spu_output_pop(s16* dst, u32 n);
void spu_output_drop(u32 n); // removes min(n, held) of the oldest frames
void spu_output_flush(void);
u64 spu_output_overflow_drops(void);
