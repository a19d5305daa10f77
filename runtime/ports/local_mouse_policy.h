// The local mouse policy object: the mod's record, the host facts it is updated with and the
// capture and hold state machine over them, talking to the host only through three callbacks
// (relative mouse mode, key suppression, on-screen notices). psx_local_mouse.cpp owns the one
// instance; tests drive one of their own. Times are nanoseconds on SDL's event clock.
//
// Words: "fresh" is an event time no more than 250 ms before now, not after it, not before the
// epoch (the last reset's update time) and not before the last accepted event; "allowed" is
// an installed policy whose allow() agrees while the game window is focused, the host frame
// lets the mouse live and player 1's analog pad is sampled with the right stick centred and
// Start up.
#pragma once

#include "runtime/ports/psx_local_mouse.h"

namespace psx {

// Controls the policy hears of; their key codes are keyboard bindings' (psx_keybinds.h).
enum MouseControl : u32 {
    MOUSE_NONE = 0,
    MOUSE_LEFT = 1,
    MOUSE_MIDDLE = 2,
    MOUSE_RIGHT = 3,
    MOUSE_SIDE1 = 4,
    MOUSE_SIDE2 = 5,
    MOUSE_ESCAPE = 6,
    MOUSE_LEFT_ALT = 7,
};
// Escape's scancode, left Alt's, the mouse pseudo-scancodes 513..517; 0 for none.
int mouse_control_code(MouseControl c);

constexpr u64 LOCAL_MOUSE_FRESH_NS = 250000000ull;

// What the host knows this frame (see the words above).
struct LocalMouseHost {
    u32 buttons = 0xFFFF; // player 1's pad word as last sampled
    u8 enabled = 0;
    u8 focused = 0;
    u8 pad_valid = 0;
    u8 analog = 0;
    u8 stick_active = 0;
    u8 start_held = 0;
    u8 hold_bound = 0; // the hold control is one of player 1's key bindings
};

class LocalMousePolicy {
public:
    struct HostCallbacks {
        void* context;
        bool (*capture)(void* context, bool on);
        void (*suppress)(void* context, MouseControl control);
        void (*notice)(void* context, const char* text);
    };
    explicit LocalMousePolicy(const HostCallbacks& host) : callbacks_(host) {}

    // Checks and copies the record, then resets; false when it is refused.
    bool install(const ZUDIvaMousePolicy* policy);
    bool installed() const { return policy_.event != nullptr; }
    void reset();
    void clear();
    void dispatch(u32 kind, u64 timestamp, double dx, double dy);
    MouseControl hold_control() const;
    bool allowed() const;
    void update(u64 now, const LocalMouseHost& host);
    bool valid_time(u64 t, u64 now);
    // True when the control's event is consumed.
    bool control(u64 t, u64 now, MouseControl c, bool down, bool repeat);
    void sync_left(u64 now, bool left_down);
    void motion(u64 t, u64 now, double dx, double dy);
    void sample(u64 now, u8& x, u8& y);

    bool captured() const { return captured_; }
    bool holding() const { return holding_; }

private:
    bool fresh(u64 t, u64 now) const;
    void capture_off() { callbacks_.capture(callbacks_.context, false); }
    void end_hold(u64 at);
    void notice_once(bool& shown, const char* text);

    HostCallbacks callbacks_;
    ZUDIvaMousePolicy policy_ = {};
    LocalMouseHost host_;
    u64 last_update_ = 0, last_event_ = 0, epoch_ = 0;
    bool has_update_ = false, has_event_ = false, captured_ = false, hold_down_ = false, hold_latched_ = false;
    bool left_down_ = false, capture_click_ = false, holding_ = false;
    bool hold_notice_shown_ = false, capture_notice_shown_ = false;
};

} // namespace psx
