// The local mouse policy's state machine (local_mouse_policy.h): idle and captured, and within
// a capture holding or not. Every doubtful moment (a stale or future event time, a gap of more
// than 250 ms between updates, the mod's allow() saying no, a malformed sample, non-finite
// motion) ends in reset, which leaves relative mode and tells the mod.
#include "runtime/ports/local_mouse_policy.h"

#include <algorithm>
#include <cmath>

#include "runtime/ports/psx_keybinds.h"

namespace psx {

namespace {
constexpr int k_scancode_escape = 41, k_scancode_left_alt = 226;
constexpr double k_motion_limit = 1e9;
} // namespace

int mouse_control_code(MouseControl c)
{
    if (c == MOUSE_ESCAPE)
        return k_scancode_escape;
    if (c == MOUSE_LEFT_ALT)
        return k_scancode_left_alt;
    // The five buttons have consecutive values, so the offset is enough: MOUSE_RIGHT is 3 and
    // gives 513 + 3 - 1 = 515.
    if (c >= MOUSE_LEFT && c <= MOUSE_SIDE2)
        return PSX_KEYBINDS_MOUSE_FIRST + int(c) - MOUSE_LEFT;
    return 0;
}

bool LocalMousePolicy::install(const ZUDIvaMousePolicy* policy)
{
    // The size must match exactly, and all three function pointers are required because later
    // calls use them unchecked. A second policy is refused until clear() removes the first.
    if (!policy || policy->struct_size != sizeof(ZUDIvaMousePolicy) || policy->hold > 2 || !policy->allow ||
        !policy->event || !policy->sample || installed())
        return false;
    policy_ = *policy;
    reset();
    return true;
}

// Also runs when nothing is captured, and the mod gets its reset event then too. It leaves
// left_down_ and capture_click_ alone, so the release of a consumed click is still consumed after
// a reset.
void LocalMousePolicy::reset()
{
    if (captured_)
        capture_off();
    // Events stamped before the last update are refused from here on, so input queued before the
    // reset cannot act after it.
    epoch_ = last_update_;
    has_event_ = captured_ = holding_ = false;
    hold_latched_ = hold_down_; // a hold key down now must be released before it counts again
    if (policy_.event)
        dispatch(ZUDIVA_MOUSE_RESET, 0, 0, 0);
}

// reset() has to come first, while policy_ is still set, or relative mode would stay on and the
// mod would not hear of the end. The assignment then drops all state but the callbacks.
void LocalMousePolicy::clear()
{
    reset();
    *this = LocalMousePolicy(callbacks_);
}

void LocalMousePolicy::dispatch(u32 kind, u64 timestamp, double dx, double dy)
{
    if (!policy_.event)
        return;
    const ZUDIvaMouseEvent event = {sizeof(ZUDIvaMouseEvent), kind, timestamp, dx, dy};
    policy_.event(&event);
}

MouseControl LocalMousePolicy::hold_control() const
{
    return policy_.hold == 1 ? MOUSE_RIGHT : policy_.hold == 2 ? MOUSE_LEFT_ALT : MOUSE_NONE;
}

// The mod's allow() is last in the chain, so it is asked only once the host's own conditions hold.
bool LocalMousePolicy::allowed() const
{
    return policy_.event && host_.enabled && host_.focused && host_.pad_valid && host_.analog &&
           !host_.stick_active && !host_.start_held && policy_.allow(host_.buttons) != 0;
}

// t <= now is tested first because the unsigned subtraction would wrap for a future time. Equal
// times pass: after an event at 100 ms another at 100 ms is accepted, one at 99 ms is not.
bool LocalMousePolicy::fresh(u64 t, u64 now) const
{
    return t <= now && now - t <= LOCAL_MOUSE_FRESH_NS && t >= epoch_ && (!has_event_ || t >= last_event_);
}

// The max keeps last_event_ from moving back when the hold ends at an older update time.
void LocalMousePolicy::end_hold(u64 at)
{
    dispatch(ZUDIVA_MOUSE_HOLD_END, 0, 0, 0);
    holding_ = false;
    last_event_ = std::max(last_event_, at);
    has_event_ = true;
}

void LocalMousePolicy::notice_once(bool& shown, const char* text)
{
    if (shown)
        return;
    shown = true;
    callbacks_.notice(callbacks_.context, text);
}

void LocalMousePolicy::update(u64 now, const LocalMouseHost& host)
{
    // The first update cannot be a gap. A clock that ran backwards counts as one, and testing it
    // first keeps the subtraction from wrapping.
    const bool gap = has_update_ && (now < last_update_ || now - last_update_ > LOCAL_MOUSE_FRESH_NS);
    // Stored before the checks because allowed() reads host_ and reset() takes last_update_ as the
    // new epoch.
    host_ = host;
    last_update_ = now;
    has_update_ = true;
    if (gap || !allowed())
        reset();
    if (!host_.hold_bound) {
        hold_notice_shown_ = false;
        return;
    }
    notice_once(hold_notice_shown_, "Mouse hold disabled: control is bound to P1");
    // The latch makes this run once instead of at each update, and it blocks a new hold until the
    // control is released.
    if (captured_ && !hold_latched_) {
        hold_latched_ = true;
        if (holding_)
            end_hold(now);
    }
}

// A refused time ends the whole capture, not just the one event. An accepted time becomes the
// lower bound for the next, so call this only for events that are meant to count.
bool LocalMousePolicy::valid_time(u64 t, u64 now)
{
    if (!fresh(t, now)) {
        reset();
        return false;
    }
    last_event_ = t;
    has_event_ = true;
    return true;
}

void LocalMousePolicy::motion(u64 t, u64 now, double dx, double dy)
{
    if (!captured_)
        return;
    const bool sane = std::isfinite(dx) && std::isfinite(dy) && std::fabs(dx) <= k_motion_limit &&
                      std::fabs(dy) <= k_motion_limit;
    if (!allowed() || !sane) {
        reset();
        return;
    }
    // valid_time stands first so that a motion of zero still has its time checked and recorded,
    // though nothing is sent for it.
    if (valid_time(t, now) && (dx != 0 || dy != 0))
        dispatch(ZUDIVA_MOUSE_MOTION, t, dx, dy);
}

void LocalMousePolicy::sample(u64 now, u8& x, u8& y)
{
    if (!captured_)
        return;
    if (allowed()) {
        // Starts at the stick's centre, 0x80. The answer is range-checked before narrowing, since
        // 256 would turn into 0 in a u8. An inactive sample leaves x and y as the caller had them.
        ZUDIvaMouseSample s = {sizeof(ZUDIvaMouseSample), 0, 0x80, 0x80};
        policy_.sample(now, &s);
        if (s.struct_size == sizeof(ZUDIvaMouseSample) && s.active <= 1 && s.x <= 255 && s.y <= 255) {
            if (s.active) {
                x = u8(s.x);
                y = u8(s.y);
            }
            return;
        }
    }
    reset();
}

// Makes up for a release that arrived as no event: if the button was believed down and is not, a
// release at the present time is fed through control().
void LocalMousePolicy::sync_left(u64 now, bool left_down)
{
    if (left_down_ && !left_down)
        control(now, now, MOUSE_LEFT, false, false);
}

bool LocalMousePolicy::control(u64 t, u64 now, MouseControl c, bool down, bool repeat)
{
    if (c == MOUSE_NONE)
        return false;
    if (c == MOUSE_LEFT) {
        const bool was_down = left_down_;
        left_down_ = down;
        if (!down) {
            // Freshness is worked out before the teardown below, since reset() changes captured_,
            // epoch_ and has_event_, which it depends on.
            const bool recent_update = !has_update_ || (last_update_ <= now && now - last_update_ <= LOCAL_MOUSE_FRESH_NS);
            const bool fresh_release = captured_ && allowed() && fresh(t, now) && recent_update;
            const bool click = capture_click_;
            capture_click_ = false;
            if (captured_ || click) {
                // Capture lasts only while the left button is down. Clearing captured_ first keeps
                // reset() from turning relative mode off a second time.
                captured_ = false;
                capture_off();
                reset();
            }
            // Replaces the epoch reset() has just set with the release's own time, so a following
            // press is measured from the release.
            if (fresh_release)
                epoch_ = t;
            return click;
        }
        // valid_time comes last because it can reset or record a time, which should happen only
        // for a press that could start a capture.
        if (repeat || was_down || captured_ || !allowed() || !valid_time(t, now))
            return false;
        callbacks_.suppress(callbacks_.context, MOUSE_LEFT); // the click is not player 1's
        capture_click_ = true;
        // captured_ is still false here, so reset() would not leave relative mode and
        // capture_off() is called directly. The press stays consumed, and so will its release,
        // through capture_click_.
        if (!callbacks_.capture(callbacks_.context, true)) {
            capture_off();
            reset();
            notice_once(capture_notice_shown_, "Mouse capture failed; native controls remain active");
            return true;
        }
        captured_ = true;
        hold_latched_ = hold_down_;
        dispatch(ZUDIVA_MOUSE_CAPTURE, t, 0, 0);
        return true;
    }
    // Returns false on each path, so the hold control's events are passed on to their other uses.
    if (c == hold_control()) {
        const bool was_down = hold_down_;
        hold_down_ = down;
        if (!down) {
            hold_latched_ = false;
            // A stale release still ends the hold, dated to the last update, instead of resetting
            // the capture.
            if (captured_ && holding_)
                end_hold(fresh(t, now) ? t : last_update_);
            return false;
        }
        if (repeat || was_down || !captured_ || host_.hold_bound || hold_latched_ || !valid_time(t, now))
            return false;
        holding_ = true;
        dispatch(ZUDIVA_MOUSE_HOLD_START, t, 0, 0);
        return false;
    }
    // Leaves left_down_ set, so a button still pressed has to be released and pressed again to
    // capture anew.
    if (c == MOUSE_ESCAPE && down && captured_) {
        callbacks_.suppress(callbacks_.context, MOUSE_ESCAPE);
        reset();
        return true;
    }
    return false;
}

} // namespace psx
