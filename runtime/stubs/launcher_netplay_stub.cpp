// Stand-in for the launcher back end's seats, spectators, mods, chat, account and automatch
// callbacks until they land: the table stays empty but for the slots start-up fills, and
// every function answers nothing (0, an empty text). The back end deletes this file.
#include "netplay/lobby/launcher_netplay.h"

// Answers the launcher's calls with constants. No function reads its arguments, writes through an
// output pointer or remembers a call, so the calls can come in any order and give the same
// answers. Each count is 0, and the get function beside it returns 0 with the caller's row left as
// it was, so a row holds nothing to read unless the result is checked first. The string is the
// only data defined here.
std::string g_lnch_lan_endpoint;
int32_t ae_np_seat_move_self(void*, int32_t) { return 0; }
int32_t ae_np_seat_swap_request(void*, int32_t) { return 0; }
// Neither the text buffer nor the integer is written, not even a terminator, so both keep what the
// caller put there.
int32_t ae_np_seat_swap_incoming(void*, char*, size_t, int32_t*) { return 0; }
int32_t ae_np_seat_swap_respond(void*, int32_t) { return 0; }
int32_t ae_np_seat_swap_outgoing(void*) { return 0; }
void ae_np_seat_swap_clear(void*) {}
int32_t ae_np_allow_spectators_get(void*) { return 0; }
// The value is dropped: after a set of 1 the getter above still answers 0.
void ae_np_allow_spectators_set(void*, int32_t) {}
int32_t ae_np_lobby_allow_spectators(void*) { return 0; }
int32_t ae_np_lobby_max_spectators(void*) { return 0; }
int32_t ae_np_lobby_spectator_count(void*) { return 0; }
int32_t ae_np_local_is_spectator(void*) { return 0; }
int32_t ae_np_spectator_slot(void*, int32_t) { return 0; }
int32_t ae_np_chat_send(void*, const char*) { return 0; }
int32_t ae_np_chat_count(void*) { return 0; }
int32_t ae_np_chat_get(void*, int32_t, SkiffLauncherCNetplayChatMessage*) { return 0; }
int32_t ae_np_host_can_spectate(void*) { return 0; }
int32_t ae_np_online_count(void*) { return 0; }
int32_t ae_np_online_get(void*, int32_t, SkiffLauncherCNetplayOnlinePlayer*) { return 0; }
int32_t ae_np_server_chat_send(void*, const char*) { return 0; }
int32_t ae_np_server_chat_count(void*) { return 0; }
int32_t ae_np_server_chat_get(void*, int32_t, SkiffLauncherCNetplayChatMessage*) { return 0; }
int32_t ae_np_account_available(void*) { return 0; }
int32_t ae_np_account_login_begin(void*) { return 0; }
int32_t ae_np_account_state(void*) { return 0; }
// The text functions return a literal, never null: callers can read it without a null check, but
// must not free or modify it.
const char* ae_np_account_handle(void*) { return ""; }
const char* ae_np_account_username(void*) { return ""; }
const char* ae_np_account_error(void*) { return ""; }
void ae_np_account_sign_out(void*) {}
int32_t ae_np_account_set_handle(void*, const char*) { return 0; }
// The array of texts is not walked whatever count is passed, so null pointers do no harm here.
int32_t ae_np_chat_report(void*, const char* const*, int32_t, const char*, const char*) { return 0; }
int32_t ae_np_set_blocks(void*, const char*) { return 0; }
int32_t ae_np_automatch_available(void*) { return 0; }
int32_t ae_np_automatch_ruleset_count(void*) { return 0; }
int32_t ae_np_automatch_ruleset_get(void*, int32_t, SkiffLauncherCNetplayRuleset*) { return 0; }
int32_t ae_np_automatch_queue(void*, const char*) { return 0; }
int32_t ae_np_automatch_cancel(void*) { return 0; }
// Stays 0 even after a queue call, so polling it sees no change.
int32_t ae_np_automatch_state(void*) { return 0; }
int32_t ae_np_automatch_queued_secs(void*) { return 0; }
int32_t ae_np_automatch_pool(void*) { return 0; }
int32_t ae_np_automatch_found_get(void*, SkiffLauncherCNetplayFound*) { return 0; }
int32_t ae_np_automatch_accept(void*, int32_t) { return 0; }
const char* ae_np_automatch_error(void*) { return ""; }
int32_t ae_np_need_mods_count(void*) { return 0; }
int32_t ae_np_need_mods_get(void*, int32_t, SkiffLauncherCNetplayNeedMod*) { return 0; }
int32_t ae_np_need_mods_can_transfer(void*) { return 0; }
int32_t ae_np_mod_xfer_start(void*) { return 0; }
void ae_np_mod_xfer_cancel(void*) {}
int32_t ae_np_mod_xfer_progress(void*) { return 0; }
// The 0 comes with an untouched buffer; it holds no message to show.
int32_t ae_np_mod_xfer_failed(void*, char*, size_t) { return 0; }
int32_t ae_np_lobby_mods_count(void*) { return 0; }
int32_t ae_np_lobby_mods_get(void*, int32_t, SkiffLauncherCNetplayLobbyMod*) { return 0; }
int32_t ae_np_lobby_mods_missing(void*) { return 0; }
int32_t ae_np_lobby_mods_download(void*) { return 0; }
int32_t ae_np_lobby_mods_can_download(void*) { return 0; }
