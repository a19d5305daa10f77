// The start diagnostics of a match (PSX_START_BISECT, PSX_START_CONSUMER): one line per call or
// per change of the Start bit when on; each switch is on only for the exact value "1".
#pragma once

#include "runtime/core/cpu/cpu_state.h"

bool psx_start_bisect_enabled(void);
void psx_start_bisect_log(const char* path, u32 sim, int sdl, int cap, int deb, int sio, int latch, int tip_hold,
                          int resim);
bool psx_start_consumer_enabled(void);
u32 psx_start_consumer_offline_frame(void); // advances per call; 0 when off
void psx_start_consumer_note(u32 port, u32 sim, u16 buttons);
