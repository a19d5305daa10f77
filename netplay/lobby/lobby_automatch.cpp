// Automatch's record and the server's side of it: rulesets, queued, status, offers, accepts,
// re-queues and cancellations, the error codes it claims with their user texts, and the resets.
#include "netplay/lobby/lobby_automatch.h"

#include "netplay/lib/sknt_os.h"
#include "netplay/lobby/lobby_caps.h"
#include "netplay/lobby/lobby_conn.h"
#include "netplay/lobby/lobby_json.h"
#include "netplay/lobby/lobby_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Two fields start at -1 because 0 is a valid value for both: a round trip under a millisecond
// measures 0, and 0 can be a real descriptor. All else starts at zero, which is the idle state
// with no probe in flight.
PsxLobbyAutomatch g_am = [] {
    PsxLobbyAutomatch a{};
    a.rtt_ms = -1;
    a.probe_sock = -1;
    return a;
}();

namespace {

bool eq(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

const char k_cooldown[] = "%d Second Cooldown For Declining";

void fail_cooldown(int secs)
{
    char text[64];
    std::snprintf(text, sizeof text, k_cooldown, secs);
    automatch_fail(text);
}

// A message without a "probe" object leaves the earlier probe target in place.
void ingest_probe_of(const char* json)
{
    char obj[256];
    if (json_extract_object(json, "probe", obj, sizeof obj))
        automatch_ingest_probe(obj);
}

// The answer replaces the whole list. rulesets_ready is set even when the list is empty, so
// psx_lobby_automatch_available also checks the count.
void on_rulesets(const char* json)
{
    g_am.rulesets_ready = 1;
    // Clearing the flag lets psx_lobby_automatch_request_rulesets ask again later, for a refresh.
    g_am.rulesets_requested = 0;
    g_am.ruleset_count = 0;
    // The target has to be read before the probe at the end of this function, which is sent to it.
    ingest_probe_of(json);
    const char* p = lobby_json_array_of(json, "rulesets");
    char obj[1024];
    bool closed = false;
    // The count is tested before an object is read, so the eight-entry array can't overflow;
    // further entries are ignored.
    while (p && g_am.ruleset_count < 8 && (p = lobby_json_next_object(p, obj, sizeof obj, &closed))) {
        PsxLobbyAutomatchRuleset& r = g_am.rulesets[g_am.ruleset_count];
        // An entry without an id doesn't advance the count, so the next one overwrites its slot:
        // ids "a", "" and "b" end up as entries 0 and 1.
        r = PsxLobbyAutomatchRuleset{};
        lobby_get_str(obj, "id", r.id);
        lobby_get_str(obj, "label", r.label);
        lobby_get_str(obj, "caps_summary", r.caps_summary);
        lobby_get_str(obj, "game_version", r.game_version);
        r.max_slots = json_get_int(obj, "max_slots", 2);
        if (r.id[0])
            g_am.ruleset_count++;
    }
    std::fprintf(stderr, "psx_lobby: automatch %d ruleset(s) for \"%s\"\n", g_am.ruleset_count, g_lc.game_name);
    if (g_am.ruleset_count > 0 && g_am.rtt_ms < 0)
        automatch_probe_send();
}

// The server's confirmation turns a pending request into state 1. From here the queued state, no
// longer queue_pending, blocks a second queue request.
void on_queued(const char* json)
{
    g_am.state = 1;
    g_am.error[0] = 0;
    g_am.queue_pending = 0;
    lobby_get_str(json, "ticket_id", g_am.ticket_id);
    g_am.queued_secs = 0;
    g_am.pool = automatch_first_pool(json);
    ingest_probe_of(json);
    // With no latency known, a probe goes out and automatch_probe_answer reports the result, since
    // the state is already 1. A latency measured between the queue op and this confirmation was
    // not reported then, so it is sent here if the op queue has room.
    if (g_am.rtt_ms < 0)
        automatch_probe_send();
    else if (!g_am.rtt_reported && g_lc.pending_count < PSX_LOBBY_QUEUE_SLOTS) {
        char op[64];
        std::snprintf(op, sizeof op, "{\"op\":\"automatch_rtt\",\"rtt_ms\":%d}", g_am.rtt_ms);
        if (queue_send(op))
            g_am.rtt_reported = 1;
    }
    std::fprintf(stderr, "psx_lobby: automatch queued (pool=%d)\n", g_am.pool);
}

void on_found(const char* json)
{
    PsxLobbyAutomatchFound& f = g_am.found;
    // Clearing first keeps a previous opponent's details from showing when the message has no
    // "opponent" object.
    f = PsxLobbyAutomatchFound{};
    lobby_get_str(json, "match_id", g_am.match_id);
    char obj[512];
    if (json_extract_object(json, "opponent", obj, sizeof obj)) {
        lobby_get_str(obj, "handle", f.opponent_handle);
        lobby_get_str(obj, "discord_username", f.opponent_discord_username);
        lobby_get_str(obj, "country", f.opponent_country);
    }
    lobby_get_str(json, "ruleset_id", f.ruleset_id);
    lobby_get_str(json, "ruleset_label", f.ruleset_label);
    f.est_rtt_ms = json_get_int(json, "est_rtt_ms", -1);
    f.accept_secs = json_get_int(json, "accept_secs", 15);
    // The time to answer becomes a point on the local clock, so psx_lobby_automatch_found_get can
    // count it down: 15 seconds give now + 15,000 ms. A negative value counts as 0, which makes
    // the offer due at once.
    g_am.accept_deadline_ms = lobby_now_ms() + uint64_t(f.accept_secs > 0 ? f.accept_secs : 0) * 1000;
    g_am.state = 2;
    std::fprintf(stderr, "psx_lobby: automatch found opponent=\"%s\" est_rtt=%d ms, %d s to answer\n",
                 f.opponent_handle, f.est_rtt_ms, f.accept_secs);
}

// A lapsed offer puts the player back in state 1 unless the server says "queued" is false.
// rtt_reported is kept, so a latency already sent isn't sent again.
void on_requeue(const char* json)
{
    if (!json_get_bool(json, "queued", 1)) {
        automatch_fail("The server is out of rooms -- try again shortly");
        return;
    }
    g_am.state = 1;
    g_am.found = PsxLobbyAutomatchFound{};
    g_am.accept_deadline_ms = 0;
    g_am.pool = automatch_first_pool(json);
    std::fprintf(stderr, "psx_lobby: automatch re-queued (the offer lapsed)\n");
}

// The reset comes before the failure because it sets state 0; the other way round it would wipe
// out state 4. A decline without a cooldown, or any other reason, just ends in idle.
void on_cancelled(const char* json)
{
    char reason[32];
    lobby_get_str(json, "reason", reason);
    const int cooldown = json_get_int(json, "cooldown_secs", 0);
    automatch_reset();
    if (eq(reason, "timeout")) {
        if (cooldown < 1)
            automatch_fail("The offer lapsed before you answered");
        else
            fail_cooldown(cooldown);
    } else if (eq(reason, "declined") && cooldown >= 1)
        fail_cooldown(cooldown);
}

struct ErrorText {
    const char* code;
    const char* text;
};

// Codes are matched whole by automatch_claim_error. "cooldown" is handled apart because its text
// needs the seconds from the message.
const ErrorText k_errors[] = {
    {"need_account", "Sign in to use automatch"},
    {"automatch_off", "This server has no automatch queues"},
    {"already_queued", "This account is already in a queue"},
    {"already_in_lobby", "Leave the room first"},
    {"unknown_ruleset", "That queue type is gone -- refresh"},
    {"need_disc_fp", "The server needs a disc fingerprint this build did not send"},
    {"version_not_pooled", "This release is not the one this queue pools"},
    {"mods_not_pooled", "Turn off sim-affecting mods to queue"},
    {"mod_not_approved", "A mod exemption is not on this queue's approved list"},
    {"slots_not_pooled", "Automatch is two-player only"},
    {"queue_full", "The queue is full -- try again shortly"},
};

} // namespace

// State 4 does not block a new attempt: psx_lobby_automatch_queue refuses only states 1 to 3 and a
// pending request, and the latter is cleared here.
void automatch_fail(const char* text)
{
    g_am.state = 4;
    g_am.queue_pending = 0;
    lobby_copy_text(g_am.error, sizeof g_am.error, text ? text : "automatch failed");
    std::fprintf(stderr, "psx_lobby: automatch failed: %s\n", g_am.error);
}

void psx_lobby_automatch_refuse_local(const char* text) { automatch_fail(text); }

// The endpoint is split at its last colon, so "h:7000" gives host "h" and port 7000. Without a
// colon or a port after it, the old target stays. The port's range is checked later, by
// automatch_probe_send.
void automatch_ingest_probe(const char* object)
{
    char endpoint[160];
    lobby_get_str(object, "endpoint", endpoint);
    const char* colon = std::strrchr(endpoint, ':');
    if (!colon || !colon[1])
        return;
    const size_t n = size_t(colon - endpoint);
    // The host is cut to 127 characters to leave room for the NUL in probe_host.
    std::snprintf(g_am.probe_host, sizeof g_am.probe_host, "%.*s", int(n < 127 ? n : 127), endpoint);
    g_am.probe_port = std::atoi(colon + 1);
    g_am.probe_magic = uint32_t(json_get_int(object, "magic", 0));
    g_am.probe_type = json_get_int(object, "type", 200);
}

// Only the first title counts, as the queue op names just one. An empty array or an entry without
// "pool" gives 0.
int automatch_first_pool(const char* json)
{
    const char* p = lobby_json_array_of(json, "titles");
    if (!p)
        return g_am.pool;
    char obj[512];
    bool closed = false;
    return lobby_json_next_object(p, obj, sizeof obj, &closed) ? json_get_int(obj, "pool", 0) : 0;
}

int automatch_handle_op(const char* op, const char* json)
{
    if (eq(op, "automatch_rulesets_ok"))
        on_rulesets(json);
    else if (eq(op, "automatch_queued"))
        on_queued(json);
    else if (eq(op, "automatch_status")) {
        // A status that arrives after an offer or a cancellation is ignored, so it can't alter the
        // figures of another state.
        if (g_am.state == 1) {
            g_am.queued_secs = json_get_int(json, "queued_secs", g_am.queued_secs);
            g_am.pool = automatch_first_pool(json);
        }
    } else if (eq(op, "automatch_found"))
        on_found(json);
    else if (eq(op, "automatch_accept_ok")) {
        // psx_lobby_automatch_accept has already moved the state, so this normally confirms it. An
        // acceptance arriving in any state but 2 or 3 changes nothing, so a late one can't revive
        // an offer that is gone.
        if (!json_get_bool(json, "accept", 1))
            automatch_reset();
        else if (g_am.state == 2 || g_am.state == 3)
            g_am.state = 3;
    } else if (eq(op, "automatch_requeue"))
        on_requeue(json);
    else if (eq(op, "automatch_cancelled"))
        on_cancelled(json);
    else if (!eq(op, "automatch_rtt_ok"))
        return 0;
    // automatch_rtt_ok also ends here: it is claimed but needs no action.
    return 1;
}

int automatch_claim_error(const char* code, const char* json)
{
    // Some codes, such as "already_in_lobby", could answer other ops too, so an error is claimed
    // only while a queue request is pending or automatch is in states 1 to 3.
    if (!g_am.queue_pending && (g_am.state < 1 || g_am.state > 3))
        return 0;
    if (eq(code, "cooldown")) {
        const int secs = json_get_int(json, "retry_secs", 0);
        if (secs >= 1)
            fail_cooldown(secs);
        else
            automatch_fail("Cooldown For Declining");
        return 1;
    }
    for (const ErrorText& e : k_errors)
        if (eq(code, e.code)) {
            automatch_fail(e.text);
            return 1;
        }
    // An unlisted code is left to the caller, and the automatch state stays as it was.
    return 0;
}

// rtt_reported is cleared because the next queue entry must be told the latency again; rtt_ms
// itself is kept, so that entry can carry it without a new probe.
void automatch_reset(void)
{
    g_am.state = 0;
    g_am.ticket_id[0] = 0;
    g_am.match_id[0] = 0;
    g_am.queued_secs = 0;
    g_am.pool = 0;
    g_am.rtt_reported = 0;
    g_am.queue_pending = 0;
    g_am.accept_deadline_ms = 0;
    g_am.found = PsxLobbyAutomatchFound{};
}

void automatch_welcome_reset(void)
{
    automatch_reset();
    sknt_os_socket_destroy(&g_am.probe_sock);
    // A nonzero time would make automatch_probe_send believe a probe is still in flight and refuse
    // to send one.
    g_am.probe_sent_at = 0;
    // Clearing rulesets_requested matters when a request was never answered: the new session could
    // not ask again otherwise.
    g_am.rulesets_ready = g_am.rulesets_requested = g_am.ruleset_count = 0;
    g_am.rtt_ms = -1;
    g_lc.room_from_automatch = 0;
}

int automatch_state(void) { return g_am.state; }
