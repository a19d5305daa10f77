// The on-screen display: timed messages (toasts), one status line, two diagnostics lines
// and the volume bar, rendered into small 0xAARRGGBB images only when something changed,
// for whichever presenter draws the frame (the SDL path in host_osd_sdl.h, the GPU
// renderers). Also the host output volume the audio pump applies. Main thread; presenters on
// other threads take an image in the same call that may rebuild it and copy it before the
// next call.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Shows text (at most 63 characters kept; "\n" starts a new line) as the toast for
// duration_ms (2000 when < 1), replacing any toast at once. Null or empty is ignored.
void host_osd_push(const char* text, int duration_ms);
// A non-empty text becomes the status line (63 characters kept); null or empty removes it.
void host_osd_set_status(const char* text);
// Sets the two diagnostics lines (null = empty, 63 characters kept each). Returns 0 when
// they equal the lines already set (nothing changes), else 1 while either line is non-empty.
int host_osd_set_diagnostics(const char* line1, const char* line2);
// Shows the volume bar at percent (clamped 0..100) for duration_ms (2000 when < 1).
void host_osd_show_volume(int percent, int duration_ms);

// The host output volume, 0..100 (initially 100). _set stores it clamped without showing
// the bar; _adjust adds delta, clamps, shows the bar for 2000 ms and returns the new value.
s32 host_volume_get(void);
void host_volume_set(s32 v);
s32 host_volume_adjust(s32 delta);

// 1 when the frame must be presented because of the overlays: the save-state menu or the
// rewind browser needs it, a toast, status line, diagnostics or the volume bar is showing
// (or the bar expired in this call), or the display has just emptied and one more present
// must clear it.
int host_osd_needs_present(void);
// The text image (toast or status line first, then the diagnostics lines; 16-pixel cells of
// 2 x 2-scaled glyphs on a 0xFF202020 panel) while any of them shows: 1 with its pixels,
// width and height. Else 0 with null and 0 x 0. Valid until the next call.
int host_osd_image(const u32** pixels, int* width, int* height);
// The 32 x 240 volume bar while it shows; else 0 with null and 0 x 0.
int host_osd_volume_image(const u32** pixels, int* width, int* height);
// A GPU renderer presented a frame with the overlays: once nothing shows any more, the
// display counts as cleared.
void host_osd_present_done(void);

// The millisecond tick the toasts and the volume bar expire by (SDL's tick, whose low 32
// bits are compared as signed differences, so expiry holds across the wrap). Null restores
// SDL's tick; tests drive the clock through it.
void host_osd_set_clock(u32 (*ticks_ms)(void));
