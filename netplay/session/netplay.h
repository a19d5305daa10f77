// The netplay match layer as the rest of the program sees it: the settings record
// (np_config.h), the start and end of a match, the pads every peer agreed on reaching the
// controller ports, the local player's view, and the running match (netplay_play.h; its
// saves, diagnostics and rollback driver are netplay_saves.h's, netplay_diag.h's and
// netplay_rb.h's).
#pragma once

#include "netplay/session/netplay_diag.h"
#include "netplay/session/netplay_play.h"
#include "netplay/session/netplay_saves.h"
#include "netplay/session/np_config.h"
#include "runtime/core/cpu/cpu_state.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/ports/psx_net_pad.h"
#include "runtime/ports/sio_pad.h" // where psx_pad_apply_to_sio hands a pad

// Non-zero while a match runs. g_psx_netplay_on mirrors it for the inline interrupt check.
int psx_netplay_active(void);
extern int g_psx_netplay_on;
// The local player's slot, -1 without a session; whether this side hosts; the simulation tick
// (0 without a session).
int psx_netplay_local_slot(void);
int psx_netplay_is_host(void);
u32 psx_netplay_sim_tick(void);

// The build identity peers compare: 64 lower-case hexadecimal digits, fixed when the build is
// configured.
const char* psx_netplay_build_identity(void);

// 0 started; -1 not enabled, the title profile uncommitted or a spectator without a relay slot;
// -2 the session could not be made; -3 the LAN socket failed; -4 transport refused, TURN
// required or ICE failed; -5 a bad content fingerprint or identity, or the ICE hub hand-over
// refused; -6 adopting the handed-over ICE agent failed. A refusal leaves no session.
int psx_netplay_start(const PsxNetplayConfig* cfg);
// Ends the match (BYE, the session, the pads); harmless without one. The bound CPU stays.
void psx_netplay_shutdown(void);
// Before a cold boot: the pad latches, the local view and the rollback driver, without ending
// the session.
void psx_netplay_cold_reset(void);
void psx_netplay_bind_cpu(CPUState* cpu);
// Both controller ports back to the canonical pads of two slots.
void psx_netplay_release_pads(void);

// Sets valid; a pad type above 3 becomes 0; type 0 centres all four stick bytes (0x80);
// types 1 and 2 centre stick bytes within 105..151, type 3 only the first.
void psx_netplay_normalize_pad(PsxNetPad* pad);
// Hands one pad to a controller port (0 or 1); a type of 4 or above plays as digital.
void psx_pad_apply_to_sio(int port, const PsxNetPad* pad);
// The host shell's local sample for the coming tick (null forgets it).
void psx_netplay_stage_local(const PsxNetPad* pad);
// 1 while the local input of the current tick is still to be produced (0 outside a match).
int psx_netplay_needs_local_sample(void);
// The staged pad's buttons and 1, or 0xFFFF and 0 without one.
int psx_netplay_live_pad_buttons(u16* out);
// The pad applied to a slot for the current tick: 1 with it.
int psx_netplay_sim_pad(int slot, PsxNetPad* out);
// After every rollback snapshot load: keeps a button the local player holds now pressed.
void psx_netplay_on_rb_snap_loaded(void);
// After a save-state load inside a match: both ports' host inputs, which no snapshot holds, the
// same on every peer (released, sticks centred) until the first tick after it is published.
void psx_netplay_on_savestate_loaded(void);

// The local player's view rectangle in VRAM, recorded per tick; asked for a w x h display
// (1 with it); forgotten after each local view drawn; and whether this peer, behind, presents
// the shared frame instead (own-view shedding).
void psx_netplay_present_local_view(u32 x, u32 y, u32 w, u32 h);
int psx_netplay_local_view(int display_w, int display_h, int* x, int* y, int* w, int* h);
void psx_netplay_local_view_clear(void);
int psx_netplay_local_view_shed(void);
