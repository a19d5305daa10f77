// The GPU timeline: the last 32,768 GPU-related events (vblanks, display-start and
// drawing-area changes, linked-list DMA starts and ends, fills, presents and skipped
// presents), each stamped with the guest cycle and the host frame, to show afterwards how
// drawing, display changes and presentation lined up. Written without a lock by the GPU
// core, the DMA code and the host; read by the debug server, whose capture mark freezes it.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct GpuTimelineEvent {
    u64 cycle; // committed guest cycles
    u32 frame; // low 32 bits of the host frame counter
    u32 a, b; // by kind
    u8 kind; // GpuTimelineKind
};

enum GpuTimelineKind : u8 {
    GPU_TL_VBLANK = 1, // a: the field bit after its toggle
    GPU_TL_DISP_START = 2, // a, b: the display area's x and y in VRAM
    GPU_TL_DRAW_AREA = 3, // a, b: left and top edges
    GPU_TL_LL_START = 4, // a: the list's guest address
    GPU_TL_LL_END = 5, // a, b: the list walk's totals
    GPU_TL_PRESENT = 6, // a: the present path, b: two 16-bit values
    GPU_TL_PRESENT_SKIP = 7, // as present
    GPU_TL_DISP_CAPTURE = 8, // b: display y << 16 | x
    GPU_TL_FILL = 9, // a: y << 16 | x, b: height << 16 | width (padded to 16)
};

constexpr u32 k_gpu_timeline_size = 32768;

void gpu_timeline_note(u8 kind, u32 a, u32 b);
void gpu_timeline_set_frozen(int frozen);
u64 gpu_timeline_total(void);
// Copies event number sequence; 0 when not yet noted or already overwritten.
int gpu_timeline_get(u64 sequence, GpuTimelineEvent* out_event);
// The kind's name, "?" for a kind outside the table.
const char* gpu_timeline_kind_name(u8 kind);
