// What the host frame's files share inside host/frame: the diagnostics of the body's start
// and end (frame report, runtime performance, bench window, cadence line), the FPS readout's
// once-a-second tick, the pacer-wait note and the pacer itself.
#pragma once

#include <string>

#include "host/host_frame_pacer.h"
#include "runtime/core/cpu/cpu_state.h"

extern FramePacer s_frame_pacer;
extern u64 g_frame_report_wait_ticks; // ticks the wall-clock pacer waited, in total
extern std::string s_fps_base_title;
extern u64 s_fps_last_time, s_fps_last_frame;

void frame_diag_begin(void);
void frame_diag_end(void);
void frame_diag_note_pacer(u64 ticks);
void fps_telemetry_tick(void);
