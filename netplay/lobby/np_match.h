// The launcher back end's match side: the netplay preferences and the capabilities a host
// builds from them and the launcher's settings (clamped, republished only by the room's
// host), the offers every player publishes (BIOS images, memory card, mods) with the mod plan
// of a modded room, the launcher's setting callbacks, the relay status texts, and starting a
// match: the start request with its settlement, the launch record start-up boots from, its
// clearing, the rematch and the end of an automatch room; the seat plan that numbers a
// match's players densely. Main thread only (the launcher's, later start-up's).
#pragma once

#include "launcher/core/skiff_launcher_c.h"
#include "netplay/lobby/lobby_client.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct SkntHostIceStatus;

// ---- Preferences (process-wide, they survive rooms) ------------------------------------

extern int32_t g_lnch_lobby_input_delay;      // 6
extern int32_t g_lnch_lobby_input_prediction; // 10
extern int32_t g_lnch_rollback;               // 1
extern int32_t g_lnch_guest_memcard;          // 1
extern int32_t g_lnch_relay_host;             // 1
extern int32_t g_lnch_relay_via_ice;          // 1
extern int32_t g_lnch_force_input_relay;      // 0
extern int32_t g_lnch_force_turn;             // 0
// The LAN host's guest-memory-card answer as a guest sees it (1).
extern int32_t g_lnch_lan_guest_memcard_allow;
// This player's memory-card offer (valid, has card, share).
extern PsxLobbyMemcardOffer g_lnch_memcard_offer;
// Why the mod plan could not be built; empty after a build that worked.
extern std::string g_lnch_mod_plan_error;

// ---- Launch state ------------------------------------------------------------------------

// The record built for a LAN room; active non-zero means a LAN launch is pending.
extern SkiffLauncherCNetplayLaunch g_lnch_pending_direct_launch;
// LAN match: seat 1's memory card is card slot 2 for everyone.
extern int32_t g_lnch_lan_guest_memcard_active;
// The session number of the last LAN start a guest heard.
extern int32_t g_lnch_lan_start_plan_session;

// ---- Seat plan ---------------------------------------------------------------------------

// Lobby seats (free numbering, gaps) as match slots (dense from 0, the host first).
struct AeSlotPlan {
    int32_t local_slot; // -1: the local seat is not in the plan
    int32_t slot_count; // at least 2
    uint32_t slot_mask; // one bit per match slot; all bits above 31 slots
    int32_t seats[9];   // lobby seat of each match slot, -1 unused
};

// occupied: the room's seats in any order (repeats and negatives ignored); the first eight
// distinct guest seats are planned after the host, ascending.
void ae_np_plan_session_slots(const int32_t* occupied, int count, int host_seat, int local_seat, bool local_is_host,
                              AeSlotPlan* out);

// ---- Capabilities and offers -------------------------------------------------------------

// The caps the settings (null: none) and the preferences give; v 1.
PsxLobbyMatchCaps ae_netplay_caps_from_settings(const SkiffLauncherCSettings* settings);
// The host republishes its caps (settings may be null): the result of the publish, 0 when
// there is nothing to publish.
int32_t ae_np_push_match_caps(const SkiffLauncherCSettings* settings);
// The mod fingerprint and list of caps: 1 (also with nothing to list), else 0 with
// g_lnch_mod_plan_error set.
int ae_np_fill_caps_mod_plan(PsxLobbyMatchCaps* caps);
// The mod provider's package of that id (described by its current version) into out: false
// when the provider has no package operations or no such package.
bool ae_np_find_mod_package(const SkiffLauncherCModProvider* provider, const char* id, SkiffLauncherCModPackage* out);
// The local offers handed to the lobby client (the BIOS one for a BIOS path, null: none).
void ae_np_refresh_mod_offer(void);
void ae_np_refresh_bios_offer(const char* bios_path);
// This player's standing against the room's mods (no mods missing without room caps), the one
// last refreshed, its refresh (true when it changed), and a standing into a member record.
extern PsxLobbyModStatus g_lnch_mod_status;
PsxLobbyModStatus ae_np_local_mod_status(void);
bool ae_np_refresh_mod_status(void);
void ae_np_member_mod_fields(const PsxLobbyModStatus& status, SkiffLauncherCNetplayMember* out);
// The caps of a start: 0 settled into caps, -1 with the refusal in error.
int ae_np_settle_start_caps(const SkiffLauncherCSettings* settings, PsxLobbyMatchCaps* caps, char* error,
                            size_t error_size);

// ---- Launcher slots (the table's types; the first argument is ignored) ---------------------

int32_t ae_np_request_start(void* u, const SkiffLauncherCSettings* settings); // 24
int32_t ae_np_launch_pending(void* u);                                        // 25
void ae_np_clear_launch_pending(void* u);                                     // 26
int32_t ae_np_fill_launch(void* u, SkiffLauncherCNetplayLaunch* out);         // 27
int32_t ae_np_input_delay_get(void* u);                                       // 32
void ae_np_input_delay_set(void* u, int32_t frames);                          // 33
int32_t ae_np_force_input_relay_get(void* u);                                 // 34
void ae_np_force_input_relay_set(void* u, int32_t on);                        // 35
int32_t ae_np_force_turn_get(void* u);                                        // 37
void ae_np_force_turn_set(void* u, int32_t on);                               // 38
int32_t ae_np_rollback_get(void* u);                                          // 39
void ae_np_rollback_set(void* u, int32_t on);                                 // 40
int32_t ae_np_input_prediction_get(void* u);                                  // 41
void ae_np_input_prediction_set(void* u, int32_t frames);                     // 42
int32_t ae_np_multitap_analog_get(void* u);                                   // 43
void ae_np_multitap_analog_set(void* u, int32_t on);                          // 44
int32_t ae_np_push_match_caps_cb(void* u);                                    // 56
void ae_np_memcard_offer_set(void* u, int32_t has_card, int32_t share);       // 77: share < 0 keeps it
int32_t ae_np_guest_memcard_get(void* u);                                     // 78
int32_t ae_np_guest_memcard_set(void* u, int32_t on);                         // 79
int32_t ae_np_ingest_launch(void* u, const char* record, char* error, size_t error_size); // 118
int32_t ae_np_relay_host_get(void* u);                                        // 119
void ae_np_relay_host_set(void* u, int32_t on);                               // 120
int32_t ae_np_relay_status(void* u, char* buffer, size_t size);               // 121
int32_t ae_np_relay_via_ice_get(void* u);                                     // 123
void ae_np_relay_via_ice_set(void* u, int32_t on);                            // 124

// The relay status text of the host ICE hub's status (the host's seats, or a guest's link).
std::string ae_np_relay_ice_text(const SkntHostIceStatus& status);

// ---- After a match (start-up) ------------------------------------------------------------

// Back in the room for another match: the launch and session BIOS cleared, not ready.
void ae_np_prepare_lobby_rematch(void);
// An automatch room has no host to rematch with: 1 when it was left, else 0.
int ae_np_leave_automatch_room_after_match(void);
