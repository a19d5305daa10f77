// What the session's files share: its clock, the active-slot test, the one send path, and the
// receive loop's handlers that each file owns (the pump's handshake, the inputs, the state
// transfer, the control queues). Internal to the library.
#pragma once

#include "netplay/lib/sknt_session.h"

#include <cstddef>
#include <cstdint>

uint64_t session_now(const SkntSession* s);
uint32_t session_active_mask(const SkntSession* s);
bool session_slot_active(const SkntSession* s, int slot);
// Every datagram leaves here: types 20..25 get the rollback epoch; lengths below 1 or an
// epoch-tagged one above 1198 bytes are not sent. The transport's result, or -1.
int send_raw(SkntSession* s, uint8_t* datagram, int length);
int pump_recv(SkntSession* s);
// The ICE step every pump begins with (sknt_session.cpp).
void session_ice_progress(SkntSession* s);

// Inputs (sknt_session_input.cpp).
void send_input_bundle(SkntSession* s);
void session_store_delay_inputs(SkntSession* s);
void on_input(SkntSession* s, const SkntMsg* m);
void on_input_confirm(SkntSession* s, const SkntMsg* m);
void on_delay_sync(SkntSession* s, const SkntMsg* m);
void send_delay_sync(SkntSession* s);
// The pump's pass over the confirmations already made, while admission makes none.
void session_pump_confirms(SkntSession* s);
void session_clear_confirm_tables(SkntSession* s);

// State transfer (sknt_session_state.cpp).
bool state_transfer_active(const SkntSession* s); // the sender or a receiver active
bool state_any_active(const SkntSession* s);      // ... or a probe of a blob (size not 0)
bool state_transfer_unfinished(const SkntSession* s);
void state_drive_sender(SkntSession* s);
void state_drive_probe(SkntSession* s);
void state_free_all(SkntSession* s);
void on_state_message(SkntSession* s, const SkntMsg* m);

// Control queues (sknt_session_queues.cpp).
void on_control_message(SkntSession* s, const SkntMsg* m);
void queues_clear_rollback(SkntSession* s);
