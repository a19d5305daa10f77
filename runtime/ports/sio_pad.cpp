// The controller protocol at the far end of SIO0 for both ports (digital pad, analog pad,
// JogCon, NeGcon; configuration mode, the analog switch and its lock, rumble), answering one
// byte per call from the port's routing, and the pad-state API the host side sets the ports
// through. Owns the pad variables of sio_state.h.
#include "runtime/ports/sio_pad.h"

#include <cstring>

#include "runtime/ports/sio_state.h"

// Each controller transaction runs as a three-step state machine held in pad_state: begin accepts
// the address byte, command builds the whole reply in pad_response and returns its first byte, and
// reply_byte hands out the rest while take_parameter applies what the guest sends alongside.
// pad_process_byte picks the step and passes the result to sio_answer. The host-side setters write
// the same per-port arrays the protocol reads, so new buttons or sticks show in the next reply
// built, not in one already under way. A change of kind is either made at once or left in
// pad_type_req until begin runs.
u8 pad_connected;
u16 pad_buttons[2];
u8 pad_stick[2][4];
u8 pad_negcon_analog[2][3];
u8 pad_analog[2];
// The kind that command 0x44 switches back to when the guest turns analog on: analog or JogCon,
// kept while the port presents digital or NeGcon.
u8 pad_analog_device[2];
// -1 means no request. Zero is a real request, for digital, so clearing this array to zero would
// not empty it.
s8 pad_type_req[2];
u8 pad_supports_config[2];
u8 pad_in_config[2];
u8 analog_mode_locked[2];
u8 pad_rumble_map[2][6];
u8 pad_rumble_small[2], pad_rumble_large[2];
s8 pad_jogcon_last_steering[2];
u8 pad_jogcon_motor_command[2];
s32 pad_state;
s32 pad_active_logical;
u8 pad_current_cmd;
u8 pad_response[8];
u8 pad_response_len, pad_response_idx;
s32 g_pad_legacy_cfg;
s32 sio_multitap_analog_hack;

namespace {

enum : s32 { PAD_IDLE = 0, PAD_COMMAND = 1, PAD_REPLY = 2 };
constexpr u8 MOTOR_SMALL = 0, MOTOR_LARGE = 1, MOTOR_NONE = 0xFF; // rumble mapping bytes
constexpr u8 k_config_id = 0xF3;

bool port_ok(u32 port) { return port < 2; }
// One bit per port: with pad_connected = 2, port 1 is plugged and port 0 is not. The range test
// comes first so that a negative port never becomes a shift count.
bool plugged(s32 port) { return port >= 0 && port < 2 && (pad_connected >> port & 1); }

void zero_jogcon(int p)
{
    pad_jogcon_last_steering[p] = 0;
    pad_jogcon_motor_command[p] = 0;
}

// Entering or leaving the NeGcon forgets what the guest configured.
void forget_configuration(int p)
{
    pad_in_config[p] = 0;
    analog_mode_locked[p] = 0;
    std::memset(pad_rumble_map[p], MOTOR_NONE, sizeof pad_rumble_map[p]);
    pad_rumble_small[p] = 0;
    pad_rumble_large[p] = 0;
}

// The order matters: both comparisons need the old kind, so pad_analog is written only after them.
// Any pending request is dropped, because this switch supersedes it.
void switch_kind(int p, u8 kind)
{
    const u8 old = pad_analog[p];
    if (kind != old)
        zero_jogcon(p);
    // True only when exactly one side is the NeGcon. Analog to JogCon keeps the rumble map and the
    // lock; analog to NeGcon, or back, clears them.
    if ((old == SIO_PAD_NEGCON) != (kind == SIO_PAD_NEGCON))
        forget_configuration(p);
    // Digital and NeGcon leave the remembered kind alone, so a JogCon switched to digital comes
    // back as a JogCon on 0x44.
    if (kind == SIO_PAD_ANALOG || kind == SIO_PAD_JOGCON)
        pad_analog_device[p] = kind;
    pad_analog[p] = kind;
    pad_type_req[p] = -1;
}

void set_sticks(int p, u8 lx, u8 ly, u8 rx, u8 ry)
{
    pad_stick[p][0] = lx;
    pad_stick[p][1] = ly;
    pad_stick[p][2] = rx;
    pad_stick[p][3] = ry;
}

// Requests wait while the port is in configuration mode, or while the guest's lock holds and
// the change stays on one side of the NeGcon boundary.
void apply_requests()
{
    for (int p = 0; p < 2; p++) {
        if (pad_type_req[p] < 0 || pad_in_config[p])
            continue;
        const u8 want = (u8)pad_type_req[p];
        // With the lock held, digital to analog stays pending and is tried again at the next
        // begin, while analog to NeGcon goes ahead and clears the lock through
        // forget_configuration.
        const bool crosses = (pad_analog[p] == SIO_PAD_NEGCON) != (want == SIO_PAD_NEGCON);
        if (analog_mode_locked[p] && !crosses)
            continue;
        switch_kind(p, want);
    }
}

// Takes exactly eight bytes and sets the full length; a caller with a shorter reply must reduce
// pad_response_len afterwards.
void set_reply(const u8 (&bytes)[8])
{
    std::memcpy(pad_response, bytes, 8);
    pad_response_len = 8;
}

void fill_jogcon_poll(int p, u8 id)
{
    // Recentres the unsigned stick on zero: 0x80 gives 0, 0x90 gives 16 and 0x70 gives -16.
    const s8 steer = (s8)(u8)(pad_stick[p][0] - 128);
    u8 dir = 0;
    if (steer > pad_jogcon_last_steering[p])
        dir = 1;
    else if (steer < pad_jogcon_last_steering[p])
        dir = 2;
    // Steering goes out low byte first with its sign extended, so -16 is sent as 0xF0, 0xFF. The
    // next byte holds the motor command above the direction: command 3 with the wheel moved from 0
    // to 16 gives 0x31, and 0x30 on the following poll if the wheel stays there.
    const u8 bytes[8] = {id, 0x5A, (u8)pad_buttons[p], (u8)(pad_buttons[p] >> 8), (u8)steer, (u8)(steer < 0 ? 0xFF : 0x00),
                         (u8)((pad_jogcon_motor_command[p] << 4) + dir), 0};
    set_reply(bytes);
    // Stored last, since the direction above is measured against the previous poll. Each reply
    // built therefore consumes the movement, even if the guest stops reading early.
    pad_jogcon_last_steering[p] = steer;
}

void fill_poll(int p, u8 id)
{
    const u8 kind = pad_analog[p];
    if (kind == SIO_PAD_JOGCON) {
        fill_jogcon_poll(p, id);
        return;
    }
    const u8* s = pad_stick[p];
    // The reply carries the right stick before the left, while pad_stick stores left first.
    const u8 bytes[8] = {id, 0x5A, (u8)pad_buttons[p], (u8)(pad_buttons[p] >> 8), s[2], s[3], s[0], s[1]};
    set_reply(bytes);
    // A digital pad's reply ends after the two button bytes. In configuration mode it keeps all
    // eight, sticks included.
    if (kind == SIO_PAD_DIGITAL && !pad_in_config[p])
        pad_response_len = 4;
}

// The configuration commands' replies; false for a command the mode does not answer.
bool fill_config_reply(int p, u8 cmd)
{
    const u8 kind = pad_analog[p];
    const u8 l = kind != SIO_PAD_DIGITAL ? 1 : 0;
    // Legacy configuration gives a JogCon the ordinary replies, so both settings have to be
    // considered when changing a case below.
    const bool jog = kind == SIO_PAD_JOGCON && !g_pad_legacy_cfg;
    u8 b[8] = {k_config_id, 0x5A, 0, 0, 0, 0, 0, 0};
    switch (cmd) {
    case 0x45: {
        const u8 status[6] = {3, l, 1, 2, 1, 0}, jog_status[6] = {1, 2, 1, 1, 1, 0};
        std::memcpy(b + 2, jog ? jog_status : status, 6);
        break;
    }
    case 0x46:
        // A JogCon's bytes stay zero here because they depend on the first parameter;
        // take_parameter fills them in before they are sent.
        if (!jog)
            b[4] = 0x01, b[5] = 0x02, b[7] = 0x0A;
        break;
    case 0x47:
        b[4] = 0x02, b[6] = 0x01;
        break;
    case 0x4C:
        if (!jog)
            b[5] = 0x04;
        break;
    case 0x4D:
        // Copies the map as it stood before this command. The guest's new map arrives during the
        // same transaction, so it reads the old values while writing the new ones.
        if (!g_pad_legacy_cfg)
            std::memcpy(b + 2, pad_rumble_map[p], 6);
        break;
    case 0x44:
    case 0x4F:
        if (g_pad_legacy_cfg)
            return false;
        break;
    default:
        return false;
    }
    set_reply(b);
    return true;
}

using Answer = SioAnswer;
// Ends the exchange without touching pad_state, so it suits only the idle state; end_with is the
// form that also returns to idle. The flag is false when no further byte is expected.
constexpr Answer k_end = {0xFF, false};

Answer end_with(u8 reply)
{
    pad_state = PAD_IDLE;
    return {reply, false};
}

Answer begin(u8 byte)
{
    // Runs before the address is checked, so a deferred change of kind is in place before any
    // reply is built and never alters one half sent.
    apply_requests();
    if (byte != 0x01 || !plugged(selected_slot))
        return k_end;
    // Fixes the port for the whole transaction; command and the parameter handling use this value
    // rather than selected_slot.
    pad_active_logical = selected_slot;
    pad_state = PAD_COMMAND;
    return {0xFF, true};
}

Answer command(u8 cmd)
{
    // Byte 0 of the reply is the ID returned by this call, so reply_byte starts at index 1.
    pad_response_idx = 1;
    pad_current_cmd = cmd;
    const s32 p = pad_active_logical;
    // Checked again because the host can unplug the pad after the address byte was accepted.
    if (!plugged(p))
        return end_with(0xFF);
    const u8 kind = pad_analog[p];
    if (kind == SIO_PAD_NEGCON) {
        const u8* n = pad_negcon_analog[p];
        const u8 bytes[8] = {0x23, 0x5A, (u8)pad_buttons[p], (u8)(pad_buttons[p] >> 8), pad_stick[p][0], n[0], n[1], n[2]};
        set_reply(bytes);
        // The NeGcon answers only the poll. Other commands still get its ID, but the transaction
        // ends there.
        if (cmd != 0x42)
            return end_with(0x23);
        pad_state = PAD_REPLY;
        return {0x23, true};
    }
    const u8 id = pad_in_config[p] ? k_config_id : kind == SIO_PAD_JOGCON ? 0xE3 : kind == SIO_PAD_ANALOG ? 0x73 : 0x41;
    if (cmd == 0x42) {
        fill_poll(p, id);
    } else if (cmd == 0x43 && pad_supports_config[p]) {
        // Outside configuration mode 0x43 answers like a poll, so entering the mode still delivers
        // buttons and sticks. Inside it, or with legacy replies, the guest gets the configuration
        // ID and zeros.
        if (!g_pad_legacy_cfg && !pad_in_config[p])
            fill_poll(p, id);
        else
            set_reply({k_config_id, 0x5A, 0, 0, 0, 0, 0, 0});
    } else if (!pad_supports_config[p] || (!g_pad_legacy_cfg && !pad_in_config[p]) || !fill_config_reply(p, cmd)) {
        return end_with(0xFF);
    }
    pad_state = PAD_REPLY;
    return {pad_response[0], true};
}

// What a parameter byte does before its reply goes out.
void take_parameter(u8 b, int i)
{
    const s32 p = pad_active_logical >= 0 ? pad_active_logical : selected_slot;
    if (p < 0 || p > 1)
        return;
    const u8 kind = pad_analog[p];
    const u8 cmd = pad_current_cmd;
    // Index 2 is the first parameter. It selects which half of a two-part answer is sent, and
    // bytes 4 to 7 can still be patched because they have not gone out yet.
    if (kind == SIO_PAD_JOGCON && i == 2) {
        if (cmd == 0x46 && b == 0x01)
            pad_response[4] = 1, pad_response[5] = 1, pad_response[6] = 1, pad_response[7] = 0x14;
        else if (cmd == 0x46 && b == 0x00)
            pad_response[4] = 1, pad_response[5] = 2, pad_response[6] = 0, pad_response[7] = 0x0A;
        else if (cmd == 0x47 && b != 0)
            std::memset(pad_response + 4, 0, 4);
        else if (cmd == 0x4C && b == 0x01)
            pad_response[4] = 0x03;
        else if (cmd == 0x4C && b == 0x00)
            pad_response[5] = 0x04;
    }
    if (cmd == 0x42 && i >= 2 && i <= 7 && kind != SIO_PAD_NEGCON) {
        // The map says which motor parameter i - 2 drives, and 0xFF matches neither. With a map
        // starting 0x00, 0x01, a poll sending 0x01, 0x80 sets the small motor to 1 and the large
        // to 0x80.
        const u8 m = pad_rumble_map[p][i - 2];
        if (m == MOTOR_SMALL && kind == SIO_PAD_JOGCON)
            pad_jogcon_motor_command[p] = b >> 4;
        else if (m == MOTOR_SMALL)
            pad_rumble_small[p] = b;
        else if (m == MOTOR_LARGE)
            pad_rumble_large[p] = b;
    }
    if (cmd == 0x4D && i >= 2 && i <= 7)
        pad_rumble_map[p][i - 2] = b;
    if (g_pad_legacy_cfg || pad_active_logical < 0)
        return;
    if (cmd == 0x43 && i == 2) {
        // Any value other than 0x01 leaves configuration mode. This transaction's ID has already
        // been sent, so the new mode shows from the next command.
        pad_in_config[p] = b == 0x01;
    } else if (cmd == 0x44 && i == 2) {
        pad_analog[p] = b == 0x01 ? pad_analog_device[p] : SIO_PAD_DIGITAL;
        // The guest's choice overrides a switch the host had requested but not yet applied.
        pad_type_req[p] = -1;
    } else if (cmd == 0x44 && i == 3) {
        // Other values leave the lock as it was.
        if (b == 0x02)
            analog_mode_locked[p] = 0;
        else if (b == 0x03)
            analog_mode_locked[p] = 1;
    }
}

Answer reply_byte(u8 b)
{
    const int i = pad_response_idx;
    // Must come before the reply byte is read, since a parameter may rewrite later bytes of
    // pad_response, and before the length test, so the final parameter still takes effect.
    take_parameter(b, i);
    if (i >= pad_response_len)
        return end_with(0xFF);
    const u8 reply = pad_response[i];
    pad_response_idx = (u8)(i + 1);
    // With a four-byte digital poll, indexes 1 and 2 return true and index 3 returns its byte with
    // false and goes idle.
    if (pad_response_idx < pad_response_len)
        return {reply, true};
    return end_with(reply);
}

} // namespace

void pad_process_byte(u8 byte)
{
    Answer a = k_end;
    switch (pad_state) {
    case PAD_IDLE:
        a = begin(byte);
        break;
    case PAD_COMMAND:
        a = command(byte);
        break;
    case PAD_REPLY:
        a = reply_byte(byte);
        break;
    // pad_state is a plain integer shared through sio_state.h, so a value outside the three states
    // ends the transaction and recovers to idle.
    default:
        a = end_with(0xFF);
        break;
    }
    sio_answer(a);
}

// Resets progress only; the chosen port, the bytes in pad_response and the per-port configuration
// survive.
void pad_end_transaction(void)
{
    pad_state = PAD_IDLE;
    pad_response_len = 0;
    pad_response_idx = 0;
    pad_current_cmd = 0;
}

// Zero is not neutral for several fields: a zero button word means everything pressed, a zero
// request means digital and a zero map entry means the small motor. They are therefore set
// explicitly. Both ports start unplugged.
void pad_init(void)
{
    pad_end_transaction();
    pad_active_logical = 0;
    std::memset(pad_response, 0, sizeof pad_response);
    pad_connected = 0;
    for (int p = 0; p < 2; p++) {
        forget_configuration(p);
        zero_jogcon(p);
        std::memset(pad_negcon_analog[p], 0, sizeof pad_negcon_analog[p]);
        pad_analog_device[p] = SIO_PAD_ANALOG;
        pad_buttons[p] = 0xFFFF;
        set_sticks(p, 0x80, 0x80, 0x80, 0x80);
        pad_analog[p] = SIO_PAD_DIGITAL;
        pad_type_req[p] = -1;
        pad_supports_config[p] = 1;
    }
}

void sio_set_pad_state_slot(u32 port, u16 buttons)
{
    if (port_ok(port))
        pad_buttons[port] = buttons;
}

void sio_set_pad_state(u16 buttons) { sio_set_pad_state_slot(0, buttons); }

void sio_set_pad_sticks(u32 port, u8 lx, u8 ly, u8 rx, u8 ry)
{
    if (port_ok(port))
        set_sticks(port, lx, ly, rx, ry);
}

void sio_set_pad_negcon(u32 port, u8 a0, u8 a1, u8 a2)
{
    if (!port_ok(port))
        return;
    pad_negcon_analog[port][0] = a0;
    pad_negcon_analog[port][1] = a1;
    pad_negcon_analog[port][2] = a2;
}

void sio_set_pad_connected(u32 port, int on)
{
    if (!port_ok(port))
        return;
    if (on) {
        pad_connected |= (u8)(1u << port);
        return;
    }
    // Unplugging keeps the kind, lock, rumble map and configuration mode, so a pad plugged in
    // again resumes with them.
    pad_connected &= (u8)~(1u << port);
    pad_rumble_small[port] = 0;
    pad_rumble_large[port] = 0;
    zero_jogcon(port);
}

void sio_connect_pad(u32 port) { sio_set_pad_connected(port, 1); }

void sio_set_pad_config_capable(u32 port, int on)
{
    if (!port_ok(port))
        return;
    pad_supports_config[port] = on ? 1 : 0;
    if (!on) {
        pad_in_config[port] = 0;
        pad_rumble_small[port] = 0;
        pad_rumble_large[port] = 0;
    }
}

void sio_set_pad_analog(u32 port, int on, u8 lx, u8 ly, u8 rx, u8 ry)
{
    if (!port_ok(port))
        return;
    const u8 kind = on ? SIO_PAD_ANALOG : SIO_PAD_DIGITAL;
    // The new kind is never NeGcon here, so the boundary can only be crossed by leaving it. The
    // guest's lock is not consulted.
    if (kind != pad_analog[port]) {
        zero_jogcon(port);
        if (pad_analog[port] == SIO_PAD_NEGCON)
            forget_configuration(port);
    }
    if (on)
        pad_analog_device[port] = SIO_PAD_ANALOG;
    pad_analog[port] = kind;
    pad_type_req[port] = -1;
    set_sticks(port, lx, ly, rx, ry);
}

void sio_set_pad_type(u32 port, u32 kind, u8 lx, u8 ly, u8 rx, u8 ry)
{
    if (!port_ok(port))
        return;
    // JogCon forces configuration support on, and nothing here turns it off again when the port
    // later changes kind.
    if (kind == SIO_PAD_JOGCON)
        pad_supports_config[port] = 1;
    switch_kind(port, kind > SIO_PAD_NEGCON ? SIO_PAD_DIGITAL : (u8)kind);
    set_sticks(port, lx, ly, rx, ry);
}

void sio_request_pad_type(u32 port, u32 kind)
{
    if (!port_ok(port))
        return;
    if (kind == SIO_PAD_JOGCON)
        pad_supports_config[port] = 1;
    const u8 k = kind > SIO_PAD_NEGCON ? SIO_PAD_DIGITAL : (u8)kind;
    // Asking for the kind already presented cancels an earlier request: on a digital port, analog
    // then digital leaves -1. Configuration support for a JogCon is set above at once, even though
    // the switch waits.
    pad_type_req[port] = k == pad_analog[port] ? -1 : (s8)k;
}

void sio_set_legacy_cfg(int on)
{
    g_pad_legacy_cfg = on ? 1 : 0;
    pad_in_config[0] = pad_in_config[1] = 0;
}

int sio_get_legacy_cfg(void) { return g_pad_legacy_cfg; }

u16 sio_get_pad_buttons(void) { return pad_buttons[0]; }

u16 sio_get_pad_buttons_slot(u32 port) { return port_ok(port) ? pad_buttons[port] : 0xFFFF; }

void sio_get_pad_sticks(u32 port, u8 out[4])
{
    if (!out)
        return;
    if (port_ok(port))
        std::memcpy(out, pad_stick[port], 4);
    else
        std::memset(out, 0x80, 4);
}

void sio_get_pad_negcon(u32 port, u8 out[3])
{
    if (!out)
        return;
    if (port_ok(port))
        std::memcpy(out, pad_negcon_analog[port], 3);
    else
        std::memset(out, 0, 3);
}

int sio_get_pad_connected(u32 port) { return port_ok(port) && plugged((s32)port) ? 1 : 0; }

u8 sio_get_pad_analog(u32 port) { return port_ok(port) ? pad_analog[port] : SIO_PAD_DIGITAL; }

int sio_get_pad_mode_locked(u32 port) { return port_ok(port) ? analog_mode_locked[port] : 0; }

u8 sio_get_pad_rumble(u32 port, u8* small_out, u8* large_out)
{
    const bool on = port_ok(port) && plugged((s32)port);
    const u8 small = on ? pad_rumble_small[port] : 0;
    const u8 large = on ? pad_rumble_large[port] : 0;
    if (small_out)
        *small_out = small;
    if (large_out)
        *large_out = large;
    // An unplugged or out-of-range port reports zero for both motors, and null outputs are skipped
    // independently.
    return small;
}

void sio_set_multitap(int on) {}
void sio_set_multitap_port(u32 port, int on) {}
int sio_get_multitap(void) { return 0; }
int sio_get_multitap_port(u32 port) { return 0; }
int sio_pad_on_multitap(u32 port) { return 0; }

void sio_set_multitap_analog(int on) { sio_multitap_analog_hack = on ? 1 : 0; }
int sio_get_multitap_analog(void) { return sio_multitap_analog_hack; }

void sio_netplay_canonicalize_session_pads(u32 slot_count)
{
    pad_end_transaction();
    pad_active_logical = 0;
    selected_slot = 0;
    std::memset(pad_response, 0, sizeof pad_response);
    // Releases the bus only if a pad held it; another active device keeps its selection, though
    // selected_slot is reset either way.
    if (active_device == SIO_DEVICE_PAD)
        active_device = SIO_DEVICE_NONE;
    for (int p = 0; p < 2; p++) {
        set_sticks(p, 0x80, 0x80, 0x80, 0x80);
        pad_buttons[p] = 0xFFFF;
        pad_supports_config[p] = 1;
        pad_analog_device[p] = SIO_PAD_ANALOG;
        if (pad_analog[p] != SIO_PAD_DIGITAL)
            zero_jogcon(p);
        pad_analog[p] = SIO_PAD_DIGITAL;
        forget_configuration(p);
        pad_type_req[p] = -1;
    }
    pad_connected = 3;
}
