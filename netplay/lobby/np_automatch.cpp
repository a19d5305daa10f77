// Automatch as the launcher sees it: queueing for an opponent through the lobby client, which
// only an online connection offers (a LAN room never queues).
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/lobby_automatch.h"
#include "netplay/lobby/np_backend.h"

#include <cstring>

namespace {

// Offers the lobby client's automatch to the launcher, translating its records into the launcher's
// structures. Availability and queueing first require a live lobby connection outside LAN mode;
// the other callbacks pass straight to the client, which holds all the state. The launcher learns
// the rulesets, queues with the id of one, then polls the state and the opponent found before it
// accepts.
bool online(void) { return !ae_np_lan_mode() && psx_lobby_connected(); }

} // namespace

int32_t ae_np_automatch_available(void*)
{
    if (!online())
        return 0;
    if (!psx_lobby_automatch_available())
        psx_lobby_automatch_request_rulesets(); // asked once per connection by the client
    // Read again after the request; an answer that arrives later shows at a later poll.
    return psx_lobby_automatch_available();
}

int32_t ae_np_automatch_ruleset_count(void*) { return psx_lobby_automatch_ruleset_count(); }

int32_t ae_np_automatch_ruleset_get(void*, int32_t index, SkiffLauncherCNetplayRuleset* out)
{
    PsxLobbyAutomatchRuleset r{};
    // On failure out keeps its old contents.
    if (!out || !psx_lobby_automatch_ruleset_get(index, &r))
        return 0;
    ae_np_copy_field(out->id, r.id);
    ae_np_copy_field(out->name, r.label);
    ae_np_copy_field(out->description, r.caps_summary);
    ae_np_copy_field(out->tag, r.game_version);
    // A ruleset without a usable slot count is shown as a two-player one: 0 gives 2, while 4 stays
    // 4.
    out->players = r.max_slots < 1 ? 2 : r.max_slots;
    return 1;
}

int32_t ae_np_automatch_queue(void*, const char* ruleset_id)
{
    if (!online())
        return -1;
    // Every client failure becomes -1, the same result as being offline.
    return psx_lobby_automatch_queue(ruleset_id, 0, "") == 0 ? 0 : -1;
}

int32_t ae_np_automatch_cancel(void*) { return psx_lobby_automatch_cancel(); }
int32_t ae_np_automatch_state(void*) { return psx_lobby_automatch_state(); }
int32_t ae_np_automatch_queued_secs(void*) { return psx_lobby_automatch_queued_secs(); }
int32_t ae_np_automatch_pool(void*) { return psx_lobby_automatch_pool(); }

int32_t ae_np_automatch_found_get(void*, SkiffLauncherCNetplayFound* out)
{
    PsxLobbyAutomatchFound f{};
    if (!out || !psx_lobby_automatch_found_get(&f))
        return 0;
    // Cleared just after a successful fetch, so a failed one leaves out alone and fields not set
    // below read as zero.
    std::memset(out, 0, sizeof *out);
    ae_np_copy_field(out->opponent, f.opponent_handle);
    ae_np_copy_field(out->opponent_account, f.opponent_discord_username);
    ae_np_copy_field(out->country, f.opponent_country);
    ae_np_copy_field(out->ruleset, f.ruleset_label);
    out->latency_ms = f.est_rtt_ms;
    out->accept_secs = f.accept_secs;
    return 1;
}

int32_t ae_np_automatch_accept(void*, int32_t accept) { return psx_lobby_automatch_accept(accept); }
const char* ae_np_automatch_error(void*) { return psx_lobby_automatch_error(); }
