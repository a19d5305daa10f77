// The pad-state API of SIO0: the only way the host side (host input, netplay, the game layer,
// diagnostics) sets what each controller port holds and reads back what the guest asked of
// it (kind, lock, motor levels). Main thread only, between guest instructions. Setters
// ignore ports above 1; getters give the neutral value for them.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Pad kinds a port presents, with the ID byte each answers (0xF3 in configuration mode).
constexpr u8 SIO_PAD_DIGITAL = 0; // 0x41
constexpr u8 SIO_PAD_ANALOG = 1;  // 0x73
constexpr u8 SIO_PAD_JOGCON = 2;  // 0xE3
constexpr u8 SIO_PAD_NEGCON = 3;  // 0x23

// Buttons: the active-low word as sent to the guest (0xFFFF = nothing pressed).
void sio_set_pad_state_slot(u32 port, u16 buttons);
void sio_set_pad_state(u16 buttons); // port 0
// Sticks in the order left X, left Y, right X, right Y; 0x80 is the centre.
void sio_set_pad_sticks(u32 port, u8 lx, u8 ly, u8 rx, u8 ry);
// The NeGcon's three further analog bytes, in reply order.
void sio_set_pad_negcon(u32 port, u8 a0, u8 a1, u8 a2);
// Unplugging also zeroes the port's motor levels and JogCon values.
void sio_set_pad_connected(u32 port, int on);
void sio_connect_pad(u32 port);
// Off also leaves configuration mode and zeroes the motor levels.
void sio_set_pad_config_capable(u32 port, int on);
// Immediate switches: digital (off) or analog (on), or any kind (above 3 counts as digital),
// storing the sticks and cancelling a deferred request.
void sio_set_pad_analog(u32 port, int on, u8 lx, u8 ly, u8 rx, u8 ry);
void sio_set_pad_type(u32 port, u32 kind, u8 lx, u8 ly, u8 rx, u8 ry);
// Deferred switch, applied at the start of a controller transaction unless the port is in
// configuration mode, or the guest locked the analog switch and the change does not cross
// the NeGcon boundary.
void sio_request_pad_type(u32 port, u32 kind);
// Legacy configuration replies (also leaves configuration mode on both ports).
void sio_set_legacy_cfg(int on);
int sio_get_legacy_cfg(void);

u16 sio_get_pad_buttons(void); // port 0
u16 sio_get_pad_buttons_slot(u32 port);
void sio_get_pad_sticks(u32 port, u8 out[4]);  // nothing for a null out
void sio_get_pad_negcon(u32 port, u8 out[3]);  // nothing for a null out
int sio_get_pad_connected(u32 port);
u8 sio_get_pad_analog(u32 port); // the kind now presented
int sio_get_pad_mode_locked(u32 port);
// The motor levels the guest last sent, 0 when the port is not plugged; returns the small
// one. Either out may be null.
u8 sio_get_pad_rumble(u32 port, u8* small_out, u8* large_out);

// No multitap is emulated: these accept a value and report none.
void sio_set_multitap(int on);
void sio_set_multitap_port(u32 port, int on);
int sio_get_multitap(void);
int sio_get_multitap_port(u32 port);
int sio_pad_on_multitap(u32 port);
// A flag the host side consults (analog pads behind a multitap); the protocol ignores it.
void sio_set_multitap_analog(int on);
int sio_get_multitap_analog(void);

// Netplay's canonical pad state, so both peers start a match from identical pads: the
// controller transaction reset, both ports plugged, digital, configuration capable, unlocked,
// buttons released, sticks centred, no request, no rumble. slot_count is not used.
void sio_netplay_canonicalize_session_pads(u32 slot_count);
