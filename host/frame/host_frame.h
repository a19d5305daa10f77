// The host frame: the vblank hook the GPU core calls once per guest frame (video standard
// into the pacing period, the frame body, the dynamic-resolution sample), the frame body
// (events and hotkeys, the save-state menu and rewind pause loops, pads, rumble, turbo
// loads, the movie skip, audio, fast-forward and pacing, presentation), and the post-load
// probe. Start-up registers sdl_vblank_present with gpu_set_vblank_callback; psx-run's
// --window runs it too. Main thread only.
#pragma once

#include "mods/runtime/psx_mod_session.h"
#include "runtime/core/cpu/cpu_state.h"

struct PlatSdlInputEvent;

struct HostFrameResult {
    s32 netplay_frame;   // a match was active when input was sampled
    s32 present_skipped; // fast-forward, turbo loads, the movie skip or headless
    s32 barrier_pad;     // -1: the barrier captures the local pad itself
};

// ---- The vblank hook and the body ----------------------------------------------------------
void sdl_vblank_present(void);
void sdl_vblank_present_body(HostFrameResult* result);
void sync_guest_cadence_to_video_standard(void);
bool present_should_wall_pace(void);
// The dynamic-resolution sample of one frame (the hook's step after the body).
void dynres_sample_frame(void);
// The last frame's result (tests and the benchmark read it).
extern HostFrameResult g_host_frame_last;
extern int s_presentation_fast_forward; // this frame runs faster than real time
int psx_presentation_fast_forward(void);
// The widest aspect the adaptive view follows the window to (16:9).
extern int g_ws_adaptive_max_num, g_ws_adaptive_max_den;
// Frames counted by the rumble step; a mod's rumble request (psx_mod_set_host_rumble, in
// mods/runtime/psx_mod_session.h) holds for 8 of them.
extern int g_rumble_vblank;
// Forgets the body's counters, latches, input guard and pacer: every boot, and tests.
void host_frame_reset_for_tests(void);

// ---- Events and hotkeys --------------------------------------------------------------------
// Drains SDL's queue; false when a netplay soft exit was requested (the frame ends at once).
bool drain_host_events(void);
extern int g_manual_turbo_latched;
void fast_forward_toggle_flip(void);
// PSX_FAST_FORWARD_SPEED, read once: 2..16, -1 for "max"/"0", else 4.
int manual_fast_forward_multiplier(void);
int fast_forward_multiplier_parse(const char* text); // the rule, for any text (null = unset)
// "Fast forward: 8x" or "Fast forward: max", with suffix after it; 900 ms.
void fast_forward_toast(const char* suffix);
void fps_telemetry_toggle(void);
int fps_telemetry_enabled(void);

// ---- Save-state menu and rewind pause loops ------------------------------------------------
extern u8 savestate_menu_open;
extern int savestate_menu_slot;
void savestate_menu_toggle(int key_code);
void savestate_menu_close(void);
void savestate_menu_submit(int save);
void savestate_menu_host_pause_loop(void);
void rewind_host_pause_loop(void);
void rewind_pause_present(void);
void rewind_poll_nav(u32 now_ms);
// One navigation step of the menu loop (the loop runs it whenever no event is waiting).
void savestate_menu_poll_nav(void);
// One window event as the open menu takes it (its raw SDL event already seen by the local mouse).
void savestate_menu_event(const PlatSdlInputEvent& e);
// SIGINT or SIGTERM arrived: the normal way out (shutdown, status 0). The body and both
// loops poll it.
void host_frame_exit_if_requested(void);
// Arms the guard after a menu close or a load: min = now + 90 ms, max = now + 700 ms.
void savestate_input_guard_arm(void);

// The host frame's millisecond clock (SDL ticks unless a test sets one) and its delay.
u32 host_frame_ticks(void);
void host_frame_set_clock(u32 (*ticks_ms)(void), void (*delay_ms)(u32 ms));

// ---- Frame steps (pure; the body runs them) ------------------------------------------------
struct TurboLoadState {
    int load_run;
    int release_run;
};
// One frame of turbo-load detection: 1 when turbo is on this frame.
int turbo_load_step(TurboLoadState* st, int loading, int enabled, int release_frames);
extern int g_turbo_load_release_frames; // 6
extern int g_turbo_load_wall_multiplier;
extern u64 g_turbo_loads_frames;
extern int g_turbo_audio_sink_active; // 1 while the audio of a turbo load is sunk

struct MovieSkipState {
    int last_mdec;
    int hold;
};
// One frame of the automatic movie skip: 1 while this frame's movie input is skipped.
int movie_skip_step(MovieSkipState* st, int decode_count, int xa, int no_xa, int no_xa_hold);

// The audio gate of the body: muted frames keep it shut this many frames after the skip.
enum { HOST_AUDIO_HANGOVER_FRAMES = 8 };

// The load-transition ring: a record whenever (reading, loading, turbo) changes.
struct LoadTransition {
    u32 frame, ticks;
    u16 load_run;
    u8 reading, loading, turbo;
};
enum { LOAD_TRANSITION_RING = 512 };
u64 load_transition_total(void);
int load_transition_get(u64 seq, LoadTransition* out); // 1 when seq is held
void load_transition_note(int reading, int loading, int turbo, int load_run);
void load_transition_reset(void); // tests
