// The match diagnostics inside the match layer: the diagnostics file, JSON escaping, the ICE
// path's class, the pad edge and trace lines of the stages this layer sees, and the CD bisect
// window. All off unless their switches are set; none of it changes the match.
#pragma once

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/ports/psx_net_pad.h"

#include <cstddef>

// One diagnostics step (the pumps call it); the file closed (shutdown).
void psx_netplay_diag_tick(void);
void np_diag_file_close(void);
// in JSON-escaped into out: a backslash before '"' and '\\', characters below 32 dropped, cut
// so the escaped text and its NUL fit cap.
void np_json_escape(const char* in, char* out, size_t cap);
const char* np_diag_ice_nat(const char* path);

// Pad diagnostics (PSX_RB_PAD_LOG=1, PSX_RB_PAD_TRACE=1): a staged local sample and a pad
// applied to a slot for a tick.
void np_pad_diag_stage(const PsxNetPad* pad, u32 sim);
// The local tip produced for tick sim (sent for wire tick wire) by the replay or finish path.
void np_pad_diag_tip(const PsxNetPad* pad, u32 sim, u32 wire);
void np_pad_diag_sio(int slot, u32 sim, u16 buttons);
// The latches of the pad, start-consumer and CD bisect diagnostics cleared (start, shutdown).
void np_diag_reset(void);

// CD bisect (PSX_RB_CD_BISECT): the window in force; arming for span ticks after tick; the
// arming cleared; after each frame of a tick, that tick's line once when it is active and a
// CPU is bound.
void np_cd_bisect_window(u32* lo, u32* hi, u32* span);
void psx_netplay_cd_bisect_arm(u32 tick, u32 span);
void np_cd_bisect_reset(void);
void np_cd_bisect_tick(u32 tick);
