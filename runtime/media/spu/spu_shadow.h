// The SPU's float shadow mixer and its verifier: an optional re-mix of each rendered block
// in floating point that replaces the exact mix while a verifier trusts it. What the SPU
// and start-up call of it. Not built yet: runtime/stubs/spu_shadow_stub.cpp stands in with
// the shadow always off.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

void spu_shadow_set_enabled(bool on); // the spu_hq setting
bool spu_shadow_enabled(void);
void spu_shadow_reset(void); // at every SPU reset
// May replace the block of count stereo frames just rendered; called only while enabled.
void spu_shadow_process(s16* frames, u32 count);
