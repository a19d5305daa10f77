// The frontend's plain-function interface to the rest of the runtime: save-state outcomes
// with their on-screen messages, the presentation and pacing reset after a snapshot load,
// the display aspect and widescreen projection, scanlines and 60 FPS smoothing, and the
// read-only getters over the host's rings and the stack profile. Callers: save states,
// rewind, the self-check, netplay rollback, mods, the debug server and the host frame. Main
// thread (the ring getters may be read elsewhere and may then see a record being replaced).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct PresentRingRecord;

// ---- State -------------------------------------------------------------------------------
extern u8 g_ws_adaptive_view; // the aspect follows the window; a fixed aspect clears it
extern u8 g_ws_engaged;       // the boot hold: 4:3 until the game has started
extern int g_ws_projection_mode, g_ws_projection_num, g_ws_projection_den; // mode -1: refresh
extern u32 g_savestate_input_guard_min_until, g_savestate_input_guard_max_until;
extern int g_audio_cycle_resync; // set by a snapshot load: the audio output drops what is stale

// ---- Save states -------------------------------------------------------------------------
// op 0 save, 1 load; slot 0-based (shown from 1). "Saved slot %d", "Loaded slot %d",
// "Save failed slot %d" or "Load failed slot %d" for 2 s; a load also holds input back
// (90 ms, at most 700 ms) and forgets the mouse policy's state; a save marks the slot menu
// stale.
void psx_frontend_on_savestate_notify(int op, int slot, int ok);
void psx_frontend_on_savestate_refused(int op, int slot, const char* text); // toast for 3 s
// After a slot or rewind restore: projection, mouse and mods reset, dynamic resolution
// held 2 s, one blank frame more, smoothing and pacing restarted, audio resynchronised, the
// 24-bit state and the renderers' VRAM re-staged, the post-load probe armed when asked.
void psx_frontend_on_savestate_loaded(void);
// After a rollback or self-check restore (the lighter reset; movies keep their blank).
void psx_frontend_on_rb_snap_loaded(void);
// The pacer deadline and the FPS window start the load reset sets to 0 (the host frame
// keeps them; null until it registers them).
extern u64* g_present_pacer_deadline;
extern u64* g_present_fps_window_start;

// ---- Switches ----------------------------------------------------------------------------
int psx_smooth_60fps_set(int on);
void psx_video_set_scanlines(int on, float strength);
int psx_video_get_scanlines(float* strength);
void psx_ws_set_native_wide(int on);
int psx_ws_get_native_wide(void);

// ---- Display aspect and projection -------------------------------------------------------
// The projection for a display aspect: mode 0 plain 4:3, 1 widened projection, 2 native
// wide; the aspect the GTE projects to and the one handed to the widescreen engine.
struct WsProjection {
    int mode, gte_num, gte_den, ws_num, ws_den;
};
// split: a netplay vertical split screen with the local viewport on and a displayable picture.
WsProjection ws_projection_choose(int num, int den, int native_wide, int local_view_only, int split);
void refresh_widescreen_projection(void);
// A mod's or the debug server's aspect: adaptive goes to the mods; else 1..99 each and at
// least 4:3, or refused (0).
int psx_debug_display_aspect(unsigned num, unsigned den, int adaptive);
int psx_debug_window_size(int width, int height);
void psx_video_resolution_info(int* internal_res, int* ref_lines, int* scale, int* high_density, int* win_w,
    int* win_h, int* pixel_w, int* pixel_h);
void debug_get_fmv_config(int* auto_skip, int* total_table, int* movie_id, int* no_xa_hold, const char** config_path);
int psx_debug_toggle_key(int unused, char* buffer, int size);

// ---- Rings and profiles ------------------------------------------------------------------
// The stack profile the host frame writes: the current frame and KiB, the maximum, and a
// ring of 512 samples (every 128th frame).
enum : u32 { STACK_PROFILE_RING = 512, STACK_PROFILE_STRIDE = 128 };
struct StackProfile {
    u32 seq, frame_now, kb_now, max_kb;
    struct {
        u32 frame, kb;
    } ring[STACK_PROFILE_RING];
};
extern StackProfile g_stack_profile;
// Appends one sample (and moves the current values and maximum).
void stack_profile_note(u32 frame, u32 kb);
// The profile as one JSON object; the length snprintf reports (it may exceed size).
int stack_profile_json(char* buffer, int size);

