// Automatch: the player queues for a two-player match with a ruleset and a measured latency,
// is offered an opponent and accepts or declines before the deadline; the server then seats
// both in a room. The one record g_am, the ops the client sends, the UDP latency probe and the
// server's automatch messages and error codes, all on the pumping thread.
#pragma once

#include <cstdint>

struct PsxLobbyAutomatchRuleset {
    char id[48];
    char label[64];
    char caps_summary[128];
    char game_version[64];
    int max_slots; // 2 when not given
};

struct PsxLobbyAutomatchFound {
    char opponent_handle[64];
    char opponent_discord_username[64];
    char opponent_country[4];
    char ruleset_id[48];
    char ruleset_label[64];
    int est_rtt_ms;  // -1 unknown
    int accept_secs; // seconds given to answer, 15 when not given
};

struct PsxLobbyAutomatch {
    int rulesets_ready;
    int rulesets_requested; // at most once per connection
    int ruleset_count;
    PsxLobbyAutomatchRuleset rulesets[8];
    int state; // 0 idle, 1 queued, 2 found, 3 accepted, 4 failed
    char ticket_id[40];
    char match_id[40];
    int queued_secs;
    int pool;
    char error[160];
    PsxLobbyAutomatchFound found;
    uint64_t accept_deadline_ms; // monotonic; 0 when no offer waits
    char probe_host[128];
    int probe_port;
    uint32_t probe_magic;
    int probe_type;
    int rtt_ms; // 0..2000, -1 unknown
    uint32_t probe_nonce;
    uint64_t probe_sent_at; // 0 when no probe is in flight
    int64_t probe_sock;     // -1 when none
    int rtt_reported;
    int queue_pending;
};

extern PsxLobbyAutomatch g_am;

// Ops: 0 sent or queued, -1 refused (nothing changes) or failed locally (the text in error).
int psx_lobby_automatch_request_rulesets(void);
int psx_lobby_automatch_available(void);
int psx_lobby_automatch_ruleset_count(void);
int psx_lobby_automatch_ruleset_get(int index, PsxLobbyAutomatchRuleset* out);
// ruleset_id empty or null: the first ruleset; mod_exempt: package ids split by ';' or '\n'.
int psx_lobby_automatch_queue(const char* ruleset_id, int mods_enabled, const char* mod_exempt);
int psx_lobby_automatch_accept(int accept);
int psx_lobby_automatch_cancel(void);
int psx_lobby_automatch_state(void);
int psx_lobby_automatch_queued_secs(void);
int psx_lobby_automatch_pool(void);
int psx_lobby_automatch_room(void);
const char* psx_lobby_automatch_error(void);
// The offer with accept_secs as the whole seconds left, rounded up: 1, or 0 unless found.
int psx_lobby_automatch_found_get(PsxLobbyAutomatchFound* out);
void psx_lobby_automatch_refuse_local(const char* text);

// State 4 with text (null: "automatch failed"), queue_pending cleared, one log line.
void automatch_fail(const char* text);
// One latency probe to the server's probe endpoint unless one is in flight.
void automatch_probe_send(void);
// The "probe" object: endpoint "host:port", magic and type.
void automatch_ingest_probe(const char* object);
// The pool of the first "titles" entry (the current pool without that array).
int automatch_first_pool(const char* json);

// 1 when the kind is automatch's and was handled.
int automatch_handle_op(const char* op, const char* json);
// 1 when the error code is automatch's and was handled.
int automatch_claim_error(const char* code, const char* json);
// Back to idle (room events): rulesets, probe target, round trip and error text stay.
void automatch_reset(void);
// The reset of a new server session or a disconnect: also the probe, rulesets and round trip.
void automatch_welcome_reset(void);
int automatch_state(void);
// One datagram read from the probe socket: 1 when it answers the probe in flight (at least 10
// bytes carrying its nonce), which then gives the round trip.
int automatch_probe_answer(const uint8_t* data, int size);
// The pump's first step: the probe's answer or its time-out.
void automatch_pump(void);
