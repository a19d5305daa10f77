// The records render passes share with mod code, the OpenGL side and the debug server: the
// rectangle, frame and view records mods fill (each begins with its own size, so an older or
// newer caller is recognised), the record of the attempt in progress, the session statistics
// and the status codes. Plain records in a fixed field order; the offsets are checked below.
#pragma once

#include <cstddef>

#include "render/gl/gl_pass.h"
#include "runtime/core/cpu/cpu_state.h"

// What transaction_status and the status entry points answer.
enum {
    RENDER_PASS_READY = 0,
    RENDER_PASS_RENDERER_CANNOT = 1,  // the renderer's own code: not now
    RENDER_PASS_RENDERER_REFUSES = 2, // the renderer's own code: not in this mode
    RENDER_PASS_DISABLED = 3,         // after the eighth fault, until the session resets
    RENDER_PASS_SESSION_MODE = 4,     // netplay rules, resimulation, rewind menu, lockstep
    RENDER_PASS_FAST_FORWARD = 5,
    RENDER_PASS_BUSY = 6, // a transaction open, time frozen, an exception, a GPU list DMA
};

// Dropped-store classes (index into g_render_pass_dropped_writes and RenderPassStats::dropped).
enum { RP_DROP_SPU = 0, RP_DROP_CD = 1, RP_DROP_TIMER = 2, RP_DROP_DMA = 3, RP_DROP_GPU = 4, RP_DROP_OTHER = 5 };

struct ZUDIvaRenderRect {
    u32 struct_size; // at least 16
    u32 word;        // pass: alpha_q16 (1-65535); pair: frames of budget (1-8); local view: ignored
    u16 x, y, w, h;  // the VRAM rectangle drawn into (x + w <= 1024, y + h <= 512)
};

struct ZUDIvaRenderPassFrame {
    u32 struct_size; // at least 20
    u32 period;      // source frames the plan window spans, 1-8
    u32 offset;      // source frames from the current one to the window start, 0-8
    u16 x, y, w, h;
};

struct ZUDIvaRenderView {
    u32 struct_size;        // at least 76
    s32 rotation[9];        // 4096 = 1.0, each -4096..4096
    s32 translation[3];     // each -65536..65536
    u32 mode;               // 1: the projection values below apply
    u32 reference_distance; // at most 0xFFFF
    s32 x_scale, y_scale;   // Q16, both positive in mode 1
    s32 x_offset, y_offset; // Q16 pixels, unchecked
};

struct RenderPassAttempt {
    const char* reason; // null while none
    u64 attempt;        // pass_attempts after counting this one
    u64 plan;
    u64 guest_cycle;
    u32 status;
    u32 alpha_q16;
    u32 struct_size;
    u16 rect[4];
    RenderPassBeginDiag gl;
};

struct RenderPassStats {
    u64 plans, planned, wanted, refused;
    u64 pass_attempts, argument_refused, status_refused, begin_refused, checkpoint_refused;
    RenderPassAttempt last_failure;
    u64 passes, local_views, local_attempts, aborted, discarded, watchdog, vram_leaks, device_reads;
    u32 last_device_read, last_device_read_width;
    u64 nesting_repairs;
    char last_abort_detail[192];
    u64 verify_checks, verify_mismatch, spans, span_failures;
    u64 dropped[6];
    double last_pass_ms, avg_pass_ms, avg_begin_ms, avg_guest_ms, avg_end_ms, avg_restore_ms;
    u64 guest_cycles_last;
    s32 disabled;
    s32 watchdog_flag; // not reported: 1 while the watchdog fired in the running transaction
};

struct RenderStereoStats {
    u64 attempts, pairs, refused, failed, shed, last_pair_id, last_guest_cycle;
    u64 eye_cycles[2];
    u64 eye_hashes[2];
    s32 eye_view[2][3];
    double last_pair_ms, avg_pair_ms;
    s32 last_eye = -1; // outside a pair
    const char* last_failure;
    u64 last_failed_attempt, retained_pair_id;
    s32 last_failed_eye;
    const char* last_failed_reason;
};

static_assert(sizeof(ZUDIvaRenderRect) == 16 && offsetof(ZUDIvaRenderRect, x) == 8 &&
              offsetof(ZUDIvaRenderRect, h) == 14);
static_assert(sizeof(ZUDIvaRenderPassFrame) == 20 && offsetof(ZUDIvaRenderPassFrame, x) == 12);
static_assert(sizeof(ZUDIvaRenderView) == 76 && offsetof(ZUDIvaRenderView, mode) == 52 &&
              offsetof(ZUDIvaRenderView, y_offset) == 72);
