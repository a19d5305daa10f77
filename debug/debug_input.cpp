// The input commands: button words held or pulsed on either pad port, forced sticks,
// triggers and pad type, the host layer over the real pads, and a route of button words
// played one step after another; and the queries the host frame's pad sampling asks once a
// guest frame while the server listens. Each query consumes one unit of a step or a hold, so
// a route's frames count samplings. Emulation thread only: no lock.
#include <cstdlib>
#include <cstring>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_server.h"
#include "debug/debug_trace_state.h"
#include "host/host_shell.h"
#include "runtime/ports/sio_pad.h"

namespace {

// Port 1 lives in g_debug_input_override (the start-up's forced pad type writes it too):
// pad_forced says an override is held, hold_frames above 0 counts the queries it has left.
struct Port2Override {
    int word; // -1: none
    // Queries left before the word is dropped; 0 means the word is held until it is replaced or
    // cleared.
    int frames;
};
// Port 2 has just a button word and its hold. Sticks, triggers and pad type are forced through the
// port 1 override.
Port2Override s_p2 = { -1, 0 };

// A full pad state that takes effect while on is set. Pad words are active low, so 0xFFFF means no
// button is pressed, and 0x80 is a centred stick.
struct HostLayer {
    u8 on;
    u16 buttons;
    u8 axes[4];
    u8 lt, rt;
};
HostLayer s_host = { 0, 0xFFFF, { 0x80, 0x80, 0x80, 0x80 }, 0, 0 };

struct RouteStep {
    u32 frames, buttons;
};
// A list of steps with a play position. The steps stay in place when the route stops, so it can be
// started again without appending them anew.
struct InputRoute {
    RouteStep steps[k_debug_input_route_steps];
    // count is the number of steps filled, index the one being played, and remaining the queries
    // that step still has to answer.
    u32 count, index, remaining;
    u8 active;
    // While nonzero, the route is active but gives no words; debug_input_note_savestate_loaded
    // clears it.
    int wait_load;
    // The guest frame before which the route gives no words; 0 means no delay.
    u64 start_frame;
    int port;
};
InputRoute s_route = { {}, 0, 0, 0, 0, 0, 0, 1 };

// Leaves the steps, count and index alone. Callers that want the position back at the start set
// index to 0 themselves.
void stop_route(void)
{
    s_route.active = 0;
    s_route.wait_load = 0;
    s_route.remaining = 0;
}

// Releases the buttons, sticks and pad type of port 1. The old button word stays in memory but is
// ignored while pad_forced is 0. The trigger override is not touched here.
void clear_port1(void)
{
    DebugInputOverride& o = g_debug_input_override;
    o.pad_forced = 0;
    o.hold_frames = 0;
    o.axis_override = 0;
    // Filling by byte is right because each axis is one byte, and 0x80 is its centre.
    std::memset(o.axes, 0x80, sizeof o.axes);
    o.pad_type = -1;
}

// The route's word for this query of port, consuming one unit; false when it gives none.
bool route_take(int port, int* word)
{
    InputRoute& r = s_route;
    // Each of these makes the caller fall back to its held override. The index test also protects
    // the array read below.
    if (!r.active || r.port != port || r.index >= r.count || r.wait_load || s_frame_count < r.start_frame)
        return false;
    *word = int(r.steps[r.index].buttons);
    // Guards the decrement: remaining is unsigned and would wrap to 4294967295. Such a step
    // repeats its word without moving on.
    if (r.remaining == 0)
        return true;
    // The word was already taken, so a step's last unit still delivers it before the route moves
    // on. With steps of 2 frames of A and 1 of B, the queries give A, A, B, and the fourth gets no
    // word from the route.
    if (--r.remaining == 0) {
        if (++r.index < r.count)
            r.remaining = r.steps[r.index].frames;
        else
            r.active = 0;
    }
    return true;
}

u8 clamp_byte(int v) { return u8(v < 0 ? 0 : v > 255 ? 255 : v); }

// The range is checked before a handler changes any state, so a refused command leaves the earlier
// override as it was.
bool pad_type_ok(int t) { return t >= -1 && t <= 2; }
const char* const k_pad_type_error = "pad_type must be -1 (automatic), 0, 1, or 2";

// The sticks of set_input and press on port 1: on unless all four are absent or negative.
void read_axes(const char* line)
{
    static const char* const k_keys[4] = { "lx", "ly", "rx", "ry" };
    DebugInputOverride& o = g_debug_input_override;
    int any = 0;
    // A stick left out is centred, not kept from before. With only lx set to 0, the axes become 0,
    // 0x80, 0x80, 0x80 and the override is on for all four.
    for (int i = 0; i < 4; i++) {
        const int v = json_read_int(line, k_keys[i], -1);
        any |= v >= 0;
        o.axes[i] = v < 0 ? 0x80 : clamp_byte(v);
    }
    o.axis_override = any;
}

// Starts or replaces the port 1 override. A frames value of 0 or less means no time limit. Callers
// must have checked pad_type, which is stored as it comes.
void set_port1(int word, int frames, int pad_type)
{
    DebugInputOverride& o = g_debug_input_override;
    o.pad_type = pad_type;
    o.pad_forced = 1;
    o.buttons = u16(word);
    o.hold_frames = frames > 0 ? frames : 0;
}

// Takes one of three paths: the host layer, a held word on port 2, or a held state on port 1. The
// hold has no time limit in any of them; clear_input ends it.
void handle_set_input(int id, const char* line)
{
    char layer[16] = "";
    json_get_str(line, "layer", layer, sizeof layer);
    if (std::strcmp(layer, "host") == 0) {
        // The host layer needs no buttons key: without one the word stays 0xFFFF, no button
        // pressed. The command replaces the whole layer, so sticks and triggers left out return to
        // their rest values.
        u32 buttons = 0xFFFF;
        debug_hex_text(line, "buttons", &buttons);
        static const char* const k_keys[4] = { "lx", "ly", "rx", "ry" };
        for (int i = 0; i < 4; i++) {
            const int v = json_read_int(line, k_keys[i], 128);
            s_host.axes[i] = v < 0 ? 128 : clamp_byte(v);
        }
        const int lt = json_read_int(line, "lt", 0), rt = json_read_int(line, "rt", 0);
        s_host.buttons = u16(buttons);
        s_host.lt = lt < 0 ? 0 : clamp_byte(lt);
        s_host.rt = rt < 0 ? 0 : clamp_byte(rt);
        s_host.on = 1;
        return send_ok(id);
    }
    u32 buttons = 0;
    if (!debug_hex_text(line, "buttons", &buttons))
        return debug_send_error(id, "missing buttons");
    const int pad_type = json_read_int(line, "pad_type", -1);
    if (!pad_type_ok(pad_type))
        return debug_send_error(id, k_pad_type_error);
    // Port 2 keeps only the word. The sticks and triggers of the request are not read on this
    // path.
    if (json_read_int(line, "port", 1) == 2) {
        s_p2 = Port2Override{ int(buttons & 0xFFFF), 0 };
        return send_ok(id);
    }
    // Zero frames means a hold without an end. The sticks follow in a separate step because
    // set_port1 does not touch them.
    set_port1(int(buttons & 0xFFFF), 0, pad_type);
    read_axes(line);
    DebugInputOverride& o = g_debug_input_override;
    const int lt = json_read_int(line, "lt", -1), rt = json_read_int(line, "rt", -1);
    // One trigger is enough to force both: the absent one reads as -1 and is clamped to 0, that
    // is, released. With neither given, the trigger override is switched off.
    o.trigger_override = lt >= 0 || rt >= 0;
    o.trigger_lt = clamp_byte(lt);
    o.trigger_rt = clamp_byte(rt);
    send_ok(id);
}

// Holds a word for a number of pad queries, 2 by default, after which the port's query drops it by
// itself. A frames value of 0 or less holds it without limit. Unlike set_input, it does not read
// or change the triggers.
void handle_press(int id, const char* line)
{
    // Read as a number here, where set_input reads text. A negative value counts as missing, and
    // bits above the lowest 16 are cut off later.
    const int buttons = json_read_int(line, "buttons", -1);
    if (buttons < 0)
        return debug_send_error(id, "missing buttons");
    const int frames = json_read_int(line, "frames", 2);
    const int pad_type = json_read_int(line, "pad_type", -1);
    if (!pad_type_ok(pad_type))
        return debug_send_error(id, k_pad_type_error);
    if (json_read_int(line, "port", 1) == 2) {
        s_p2 = Port2Override{ buttons & 0xFFFF, frames > 0 ? frames : 0 };
        return send_ok(id);
    }
    set_port1(buttons & 0xFFFF, frames, pad_type);
    read_axes(line);
    send_ok(id);
}

// Reports the pads' state next to the overrides. It reads the override fields directly and not
// through the query functions, so asking for the status uses up no hold or route step.
void handle_pad_status(int id, const char*)
{
    DebugText out(4096);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"pad\":\"0x%04X\"", id, sio_get_pad_buttons_slot(0));
    for (u32 s = 0; s < 2; s++) {
        u8 sticks[4], negcon[3];
        sio_get_pad_sticks(s, sticks);
        sio_get_pad_negcon(s, negcon);
        // One value serves twice: as a number it is the type, and as a yes or no any nonzero type
        // counts as analog.
        const u8 analog = sio_get_pad_analog(s);
        out.add(",\"slot%u\":{\"buttons\":\"0x%04X\",\"connected\":%s,\"analog\":%s,\"type\":%u,"
                "\"sticks\":[%u,%u,%u,%u],\"negcon\":[%u,%u,%u],\"mode_locked\":%s}",
            s, sio_get_pad_buttons_slot(s), sio_get_pad_connected(s) ? "true" : "false", analog ? "true" : "false",
            analog, sticks[0], sticks[1], sticks[2], sticks[3], negcon[0], negcon[1], negcon[2],
            sio_get_pad_mode_locked(s) ? "true" : "false");
    }
    // The override is shown as -1 when none is held, the same value the port queries return for
    // it.
    const DebugInputOverride& o = g_debug_input_override;
    out.add(",\"override\":%d,\"override_frames\":%d,\"override_pad_type\":%d,\"override_p2\":%d,"
            "\"override_p2_frames\":%d,\"override_axes\":[%u,%u,%u,%u],\"override_axes_valid\":%s,"
            "\"host_layer\":%s,\"host_buttons\":\"0x%04X\",\"host_axes\":[%u,%u,%u,%u],\"host_lt\":%u,\"host_rt\":%u}\n",
        o.pad_forced ? int(o.buttons) : -1, o.hold_frames > 0 ? o.hold_frames : 0, o.pad_type, s_p2.word,
        s_p2.frames, o.axes[0], o.axes[1], o.axes[2], o.axes[3], o.axis_override ? "true" : "false",
        s_host.on ? "true" : "false", s_host.buttons, s_host.axes[0], s_host.axes[1], s_host.axes[2],
        s_host.axes[3], s_host.lt, s_host.rt);
    out.send();
}

// Without a port, or with 0, it clears everything. Port 2 clears only that port's word; port 1
// clears the port 1 override and the host layer.
void handle_clear_input(int id, const char* line)
{
    const int port = json_read_int(line, "port", 0);
    // A route playing on the other port goes on. A stopped one is set back to its first step but
    // keeps its steps.
    if (port == 0 || port == s_route.port) {
        stop_route();
        s_route.index = 0;
    }
    if (port == 2 || port == 0)
        s_p2 = Port2Override{ -1, 0 };
    if (port != 2) {
        clear_port1();
        s_host = HostLayer{ 0, 0xFFFF, { 0x80, 0x80, 0x80, 0x80 }, 0, 0 };
    }
    send_ok(id);
}

// Also forgets the steps by setting count to 0, so new ones are appended from the start of the
// array. The route's port is kept.
void handle_route_clear(int id, const char*)
{
    stop_route();
    s_route.index = 0;
    s_route.count = 0;
    send_ok(id);
}

// Refused while a route is active, so the list cannot change under the playing position. A stopped
// route can still be extended.
void handle_route_append(int id, const char* line)
{
    if (s_route.active)
        return debug_send_error(id, "input route is active");
    const int frames = json_read_int(line, "frames", 0);
    // At least one frame per step ensures that a step starts with a nonzero remaining, which
    // route_take needs in order to advance.
    if (frames < 1)
        return debug_send_error(id, "frames must be positive");
    const int buttons = json_read_int(line, "buttons", -1);
    if (buttons < 0 || buttons > 0xFFFF)
        return debug_send_error(id, "buttons must be a 16-bit pad word");
    if (s_route.count >= k_debug_input_route_steps)
        return debug_send_error(id, "input route is full");
    s_route.steps[s_route.count++] = RouteStep{ u32(frames), u32(buttons) };
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"steps\":%u}\n", id, s_route.count);
}

// Checks everything before touching the route, then starts from the first step. The start is
// immediate, at a given frame, or on the next loaded state.
void handle_route_start(int id, const char* line)
{
    // The first step is read below, so an empty route has to be refused here.
    if (s_route.count == 0)
        return debug_send_error(id, "input route is empty");
    const int port = json_read_int(line, "port", 1);
    if (port != 1 && port != 2)
        return debug_send_error(id, "port must be 1 or 2");
    const int at_frame = json_read_int(line, "at_frame", 0);
    const int after_load = json_read_int(line, "after_load", 0);
    if ((after_load != 0 && after_load != 1) || (after_load == 1 && at_frame > 0))
        return debug_send_error(id, "after_load must be 0 or 1 and cannot combine with at_frame");
    s_route.port = port;
    // Drops any override on the route's port, so that an old hold does not come back when the
    // route ends. The other port keeps its own.
    if (port == 2)
        s_p2 = Port2Override{ -1, 0 };
    else
        clear_port1();
    s_route.index = 0;
    s_route.remaining = s_route.steps[0].frames;
    // A frame already reached counts as no delay. At frame 500, at_frame 300 starts at once and
    // reports 500, while at_frame 800 waits and reports 800.
    const bool delayed = at_frame > 0 && s_frame_count < u64(at_frame);
    s_route.start_frame = delayed ? u64(at_frame) : 0;
    s_route.wait_load = after_load;
    s_route.active = 1;
    // When waiting for a load the starting frame is not known yet, so 0 is reported.
    const u64 reported = after_load ? 0 : delayed ? u64(at_frame) : s_frame_count;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"steps\":%u,\"port\":%d,\"waiting_for_load\":%s,\"start_frame\":%llu}\n",
        id, s_route.count, port, after_load ? "true" : "false", (unsigned long long)reported);
}

// Keeps the index, so a later status request shows the step where the route was stopped.
void handle_route_stop(int id, const char*)
{
    stop_route();
    send_ok(id);
}

void handle_route_status(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":%s,\"steps\":%u,\"port\":%d,\"waiting_for_load\":%s,"
                          "\"index\":%u,\"remaining\":%u}\n",
        id, s_route.active ? "true" : "false", s_route.count, s_route.port, s_route.wait_load ? "true" : "false",
        s_route.index, s_route.remaining);
}

} // namespace

// Returns the word for port 1, or -1 for none. A route comes first, and while it gives words the
// held override does not count down. Each call may use up one unit, so a second call in the same
// frame would shorten a hold.
int debug_server_get_input_override(void)
{
    int word;
    if (route_take(1, &word))
        return word;
    DebugInputOverride& o = g_debug_input_override;
    if (!o.pad_forced)
        return -1;
    // Copied before the hold is counted down, so the last query of a hold still gets the word: a
    // press of 2 frames answers two queries, and the third returns -1.
    word = o.buttons;
    if (o.hold_frames > 0 && --o.hold_frames == 0)
        o.pad_forced = 0;
    return word;
}

int debug_server_get_input_override_port2(void)
{
    int word;
    if (route_take(2, &word))
        return word;
    word = s_p2.word;
    // Only a word with a limit is counted down; with frames at 0 it stays. The word to return was
    // saved above, so clearing it here does not lose the last query.
    if (word >= 0 && s_p2.frames > 0 && --s_p2.frames == 0)
        s_p2.word = -1;
    return word;
}

// Packs the four sticks into one word with lx in the lowest byte, then ly, rx and ry; all centred
// gives 0x80808080. It uses up nothing, and axes may be null when only the answer matters.
int debug_server_get_axis_override(u32* axes)
{
    const DebugInputOverride& o = g_debug_input_override;
    if (!o.axis_override)
        return 0;
    if (axes)
        *axes = u32(o.axes[0]) | u32(o.axes[1]) << 8 | u32(o.axes[2]) << 16 | u32(o.axes[3]) << 24;
    return 1;
}

// Gives the host layer's state when it is on and leaves all outputs untouched when it is off. Each
// output may be null.
int debug_server_get_host_pad(u16* buttons, u32* axes, u8* lt, u8* rt)
{
    if (!s_host.on)
        return 0;
    if (buttons)
        *buttons = s_host.buttons;
    if (axes)
        *axes = u32(s_host.axes[0]) | u32(s_host.axes[1]) << 8 | u32(s_host.axes[2]) << 16 | u32(s_host.axes[3]) << 24;
    if (lt)
        *lt = s_host.lt;
    if (rt)
        *rt = s_host.rt;
    return 1;
}

int debug_server_get_pad_type_override(void) { return g_debug_input_override.pad_type; }

// Has an effect only on an active route that is waiting for a load. It begins again at the first
// step with no frame delay, so the steps count from the load. Later loads do not restart it, since
// the wait is cleared.
void debug_input_note_savestate_loaded(void)
{
    if (!s_route.active || !s_route.wait_load || s_route.count == 0)
        return;
    s_route.wait_load = 0;
    s_route.index = 0;
    s_route.remaining = s_route.steps[0].frames;
    s_route.start_frame = 0;
}

// Returns all input state to its starting values. The trigger override is cleared separately
// because clear_port1 leaves it alone. Old steps need no erasing: with count at 0 they are not
// read.
void debug_input_reset(void)
{
    clear_port1();
    g_debug_input_override.trigger_override = 0;
    s_p2 = Port2Override{ -1, 0 };
    s_host = HostLayer{ 0, 0xFFFF, { 0x80, 0x80, 0x80, 0x80 }, 0, 0 };
    stop_route();
    s_route.count = s_route.index = 0;
    s_route.port = 1;
}

extern const DebugCommand k_debug_input_commands[] = {
    { "set_input", handle_set_input },
    { "press", handle_press },
    { "pad_status", handle_pad_status },
    { "clear_input", handle_clear_input },
    { "input_route_clear", handle_route_clear },
    { "input_route_append", handle_route_append },
    { "input_route_start", handle_route_start },
    { "input_route_stop", handle_route_stop },
    { "input_route_status", handle_route_status },
    { nullptr, nullptr },
};
