// The local mouse policy: one policy a mod may register so that, while the mod allows it, a
// left click in the game window captures the mouse (relative mode), motion goes to the mod as
// events and the mod's samples drive player 1's right stick; a hold control (right button or
// left Alt) is reported as hold start and end; Escape or releasing the left button ends the
// capture. Nothing of ours registers one: until a mod does, these hooks stay idle. Callers:
// the mod runtime (registration), the host frame and its event drain (begin, event, reset,
// clear), pad sampling (pad, reset). Main thread only. The policy object is in
// local_mouse_policy.h.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct SDL_Window;
union SDL_Event;

// What a mod registers (32 bytes). hold: 0 none, 1 right mouse button, 2 left Alt.
struct ZUDIvaMouseEvent;
struct ZUDIvaMouseSample;
struct ZUDIvaMousePolicy {
    u32 struct_size; // 32
    u32 hold;
    int (*allow)(u32 pad_buttons); // may the mouse drive the pad now (player 1's active-low word)
    void (*event)(const ZUDIvaMouseEvent* event);
    void (*sample)(u64 now_ns, ZUDIvaMouseSample* sample);
};
static_assert(sizeof(ZUDIvaMousePolicy) == 32);

enum : u32 {
    ZUDIVA_MOUSE_RESET = 0,
    ZUDIVA_MOUSE_CAPTURE = 1,
    ZUDIVA_MOUSE_MOTION = 2,
    ZUDIVA_MOUSE_HOLD_START = 3,
    ZUDIVA_MOUSE_HOLD_END = 4,
};
struct ZUDIvaMouseEvent {
    u32 struct_size; // 32
    u32 kind;
    u64 timestamp; // the SDL event's time in ns; 0 for reset and hold end
    double dx, dy; // motion only
};
static_assert(sizeof(ZUDIvaMouseEvent) == 32);

// The mod's answer for one frame: when active, x and y (0..255) replace player 1's right stick.
struct ZUDIvaMouseSample {
    u32 struct_size; // 16
    u32 active;      // 0 or 1
    u32 x, y;
};
static_assert(sizeof(ZUDIvaMouseSample) == 16);

// 1 installed; 0 rejected (null, a wrong struct_size, hold above 2, a missing callback or a
// policy already installed), with one line on standard error.
int psx_mod_set_local_mouse_policy(const ZUDIvaMousePolicy* policy);

bool psx_local_mouse_installed(void);
// Uninstalls the policy and forgets everything (a game reset, shutdown).
void psx_local_mouse_clear(void);
// Ends a capture and forgets the pad facts (pad sampling under the input guard).
void psx_local_mouse_reset(void);
// Once per host frame before its events are drained; enabled is local_mouse_live().
void psx_local_mouse_begin(SDL_Window* window, bool enabled);
// For every drained event: true when the event is consumed (a click that captured, Escape
// ending a capture, a key or button still suppressed for player 1).
bool psx_local_mouse_event(const SDL_Event& event);
// Player 1's sampled pad: the policy may overwrite its right stick.
void psx_local_mouse_pad(bool valid, bool analog, u16 buttons, u8& right_x, u8& right_y);
// Whether the host frame may let the mouse live this frame: no headless run, netplay match,
// resimulation, self-check lock or resimulation, render pass, save-state menu, rewind browser
// or save-state input guard.
bool local_mouse_live(void);
