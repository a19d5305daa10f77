// The start diagnostics of a match (PSX_START_BISECT, PSX_START_CONSUMER): one line per call or
// per change of the Start bit when on; each switch is on only for the exact value "1".
#pragma once

#include "runtime/core/cpu/cpu_state.h"

bool psx_start_bisect_enabled(void);
// The bisect's further switches (PSX_START_BISECT_SPIN, _NO_GC_UPDATE_IN_ADMIT,
// _NO_TIPHOLD_CAPTURE, _NO_CATCHUP, _NO_REPLAY_PRODUCE), each read once and announced once.
bool psx_start_bisect_spin_log(void);
bool psx_start_bisect_no_gc_update_in_admit(void);
bool psx_start_bisect_no_tiphold_capture(void);
bool psx_start_bisect_no_catchup(void);
bool psx_start_bisect_no_replay_produce(void);
void psx_start_bisect_log(const char* path, u32 sim, int sdl, int cap, int deb, int sio, int latch, int tip_hold,
                          int resim);
bool psx_start_consumer_enabled(void);
u32 psx_start_consumer_offline_frame(void); // advances per call; 0 when off
void psx_start_consumer_note(u32 port, u32 sim, u16 buttons);
// The host shell's device sample for the pad trace (PSX_RB_PAD_TRACE=1): the device index,
// whether a fallback device gave it, whether the device held Start, and the button word.
void psx_netplay_pad_trace_dev(int device, int fallback, int sdl_start, u16 buttons);
