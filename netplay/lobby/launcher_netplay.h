// The launcher's netplay back end as the host sees it: the table the launcher drives its
// netplay pages through, the late slots start-up fills into it (seats and swaps, spectators,
// guest memory cards, chat, players online, accounts and moderation, automatch, the hand-off
// record, relays; and the room's mods when content is negotiated) and the LAN room's endpoint
// shown when the launcher reopens on its netplay page. The table itself with its first 45
// slots and the list scope are np_backend.h's; the match side (capabilities, offers, settings
// slots, relays, the start and the launch) is np_match.h's. Main thread.
#pragma once

#include "launcher/core/skiff_launcher_c.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_match.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The LAN room's host endpoint ("host:port"), empty when none.
extern std::string g_lnch_lan_endpoint;
// Whether the player was in a room (LAN or online) at the last room chat call: a change
// empties the LAN chat ring, so every room starts with an empty chat.
extern int32_t g_lnch_chat_was_seated;

// Whether the local mod packages hold the room's package: 1, else 0 with the reason ("not
// installed", "version mismatch", or why the package does not fit this game image) written
// into reason (when given; emptied first). A package without an id is never installed.
int32_t ae_mod_pkg_installed(const PsxLobbyModPkg* pkg, char* reason, size_t size);

// The slots filled on every fill of the game information, in slot order, and those filled
// only when the match negotiates its content (mods; with slot 56, ae_np_push_match_caps_cb).
#define LNCH_NETPLAY_LATE_SLOTS(X) X(seat_move_self) X(seat_swap_request) X(seat_swap_incoming) X(seat_swap_respond) \
    X(seat_swap_outgoing) X(seat_swap_clear) X(allow_spectators_get) X(allow_spectators_set) \
    X(lobby_allow_spectators) X(lobby_max_spectators) X(lobby_spectator_count) X(local_is_spectator) \
    X(spectator_slot) X(memcard_offer_set) X(guest_memcard_get) X(guest_memcard_set) X(chat_send) X(chat_count) \
    X(chat_get) X(host_can_spectate) X(online_count) X(online_get) X(server_chat_send) X(server_chat_count) \
    X(server_chat_get) X(account_available) X(account_login_begin) X(account_state) X(account_handle) \
    X(account_username) X(account_error) X(account_sign_out) X(account_set_handle) X(chat_report) X(set_blocks) \
    X(list_scope_set) X(automatch_available) X(automatch_ruleset_count) X(automatch_ruleset_get) X(automatch_queue) \
    X(automatch_cancel) X(automatch_state) X(automatch_queued_secs) X(automatch_pool) X(automatch_found_get) \
    X(automatch_accept) X(automatch_error) X(ingest_launch) X(relay_host_get) X(relay_host_set) X(relay_status) \
    X(relay_via_ice_get) X(relay_via_ice_set)
#define LNCH_NETPLAY_MOD_SLOTS(X) X(need_mods_count) X(need_mods_get) X(need_mods_can_transfer) X(mod_xfer_start) \
    X(mod_xfer_cancel) X(mod_xfer_progress) X(mod_xfer_failed) X(lobby_mods_count) \
    X(lobby_mods_get) X(lobby_mods_missing) X(lobby_mods_download) X(lobby_mods_can_download)

// ae_np_<slot>: the back end's function of that slot (of the slot's type).
int32_t ae_np_seat_move_self(void* u, int32_t to_seat);
int32_t ae_np_seat_swap_request(void* u, int32_t target_seat);
int32_t ae_np_seat_swap_incoming(void* u, char* name, size_t name_size, int32_t* from_seat);
int32_t ae_np_seat_swap_respond(void* u, int32_t accept);
int32_t ae_np_seat_swap_outgoing(void* u);
void ae_np_seat_swap_clear(void* u);
int32_t ae_np_allow_spectators_get(void* u);
void ae_np_allow_spectators_set(void* u, int32_t on);
int32_t ae_np_lobby_allow_spectators(void* u);
int32_t ae_np_lobby_max_spectators(void* u);
int32_t ae_np_lobby_spectator_count(void* u);
int32_t ae_np_local_is_spectator(void* u);
int32_t ae_np_spectator_slot(void* u, int32_t index);
int32_t ae_np_chat_send(void* u, const char* text);
int32_t ae_np_chat_count(void* u);
int32_t ae_np_chat_get(void* u, int32_t index, SkiffLauncherCNetplayChatMessage* out);
int32_t ae_np_host_can_spectate(void* u);
int32_t ae_np_online_count(void* u);
int32_t ae_np_online_get(void* u, int32_t index, SkiffLauncherCNetplayOnlinePlayer* out);
int32_t ae_np_server_chat_send(void* u, const char* text);
int32_t ae_np_server_chat_count(void* u);
int32_t ae_np_server_chat_get(void* u, int32_t index, SkiffLauncherCNetplayChatMessage* out);
int32_t ae_np_account_available(void* u);
int32_t ae_np_account_login_begin(void* u);
int32_t ae_np_account_state(void* u);
const char* ae_np_account_handle(void* u);
const char* ae_np_account_username(void* u);
const char* ae_np_account_error(void* u);
void ae_np_account_sign_out(void* u);
int32_t ae_np_account_set_handle(void* u, const char* handle);
int32_t ae_np_chat_report(void* u, const char* const* message_ids, int32_t count, const char* reason,
                          const char* note);
int32_t ae_np_set_blocks(void* u, const char* blocked_ids);
int32_t ae_np_automatch_available(void* u);
int32_t ae_np_automatch_ruleset_count(void* u);
int32_t ae_np_automatch_ruleset_get(void* u, int32_t index, SkiffLauncherCNetplayRuleset* out);
int32_t ae_np_automatch_queue(void* u, const char* ruleset_id);
int32_t ae_np_automatch_cancel(void* u);
int32_t ae_np_automatch_state(void* u);
int32_t ae_np_automatch_queued_secs(void* u);
int32_t ae_np_automatch_pool(void* u);
int32_t ae_np_automatch_found_get(void* u, SkiffLauncherCNetplayFound* out);
int32_t ae_np_automatch_accept(void* u, int32_t accept);
const char* ae_np_automatch_error(void* u);
int32_t ae_np_need_mods_count(void* u);
int32_t ae_np_need_mods_get(void* u, int32_t index, SkiffLauncherCNetplayNeedMod* out);
int32_t ae_np_need_mods_can_transfer(void* u);
int32_t ae_np_mod_xfer_start(void* u);
void ae_np_mod_xfer_cancel(void* u);
int32_t ae_np_mod_xfer_progress(void* u);
int32_t ae_np_mod_xfer_failed(void* u, char* buffer, size_t size);
int32_t ae_np_lobby_mods_count(void* u);
int32_t ae_np_lobby_mods_get(void* u, int32_t index, SkiffLauncherCNetplayLobbyMod* out);
int32_t ae_np_lobby_mods_missing(void* u);
int32_t ae_np_lobby_mods_download(void* u);
int32_t ae_np_lobby_mods_can_download(void* u);
