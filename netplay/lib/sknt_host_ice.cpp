// The host ICE hub (see sknt_host_ice.h): peer slots with their agents, signal routing by
// player id and generation, the held signals, the link probes and a guest's path reports.
#include "netplay/lib/sknt_host_ice.h"

#include "netplay/lib/sknt_env.h"
#include "netplay/lib/sknt_host_relay.h"
#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_probe_wire.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr char k_probe_magic[] = "SKNTHP1";
constexpr const char* k_report_ice = "{\"op\":\"path_report\",\"path\":\"%s\",\"ice\":\"%s\"}";
constexpr const char* k_report = "{\"op\":\"path_report\",\"path\":\"%s\"}";


// A player id as the slots keep it (63 characters).
bool same_id(const char* kept, const char* id)
{
    if (!id)
        return false;
    // Only the first 63 characters count, as a longer id was cut when it was stored; ids that
    // differ only after that are the same player here.
    size_t n = strnlen(id, 63);
    return strlen(kept) == n && memcmp(kept, id, n) == 0;
}

// The callback each agent gets at creation, with its slot as user. It sends the agent's own
// signals out through the owner's callback, stamped with the slot's generation so the other side
// can tell attempts apart.
void hub_emit(const SkntIceSignal* s, void* user)
{
    auto* peer = static_cast<SkntHostIcePeer*>(user);
    SkntHostIce* hub = peer->hub;
    // Generation 0 is a host slot that has not yet had a guest's description: there is no attempt
    // to label the signal with, so it is dropped.
    if ((s->type != 1 && s->type != 3 && s->type != 5) || peer->generation == 0 || !hub->signal)
        return;
    hub->signal(peer->player_id, int(s->type + SKNT_HOST_ICE_SIG_BASE), peer->generation, s->text, hub->user);
}

// The agent is destroyed before the wipe, which would otherwise lose the only pointer to it. The
// wipe also clears the hub link, which peer_build_agent sets again.
void clear_slot(SkntHostIcePeer* p)
{
    sknt_ice_agent_destroy(p->agent);
    memset(p, 0, sizeof *p);
}

// Drops the peers and held signals but keeps the role, callbacks and counters; callers change the
// role themselves.
void reset_all(SkntHostIce* hub)
{
    for (SkntHostIcePeer& p : hub->peers)
        clear_slot(&p);
    sknt_sig_hold_clear(&hub->held);
}

// Replaces the slot's agent and restarts its timers, leaving id, seat and generation to the
// caller. On -1 the slot has no agent but is still in use.
int peer_build_agent(SkntHostIce* hub, SkntHostIcePeer* p, bool controlling)
{
    sknt_ice_agent_destroy(p->agent);
    p->agent = nullptr;
    SkntIceConfig c{};
    // Three cases: not configured means the default server, configured with a host means that one,
    // and configured with an empty host means no STUN server at all.
    if (!hub->stun_configured) {
        c.stun_host = SKNT_DEFAULT_STUN_HOST;
        c.stun_port = SKNT_DEFAULT_STUN_PORT;
    } else {
        c.stun_host = hub->stun_host[0] ? hub->stun_host : nullptr;
        c.stun_port = hub->stun_port;
    }
    c.bind_address = hub->bind_address[0] ? hub->bind_address : nullptr;
    c.controlling = controlling ? 1 : 0;
    // Must be set before the agent can emit, because hub_emit reaches the hub through the slot.
    p->hub = hub;
    p->agent = sknt_ice_agent_create(&c, hub_emit, p);
    if (!p->agent)
        return -1;
    p->created_at = sknt_os_monotonic_ms();
    // -1 stands for no sample yet, so smooth_rtt takes the first one unaveraged.
    p->rtt_ms = -1;
    p->next_probe_at = 0;
    p->path[0] = 0;
    p->report_refresh_at = 0;
    p->rebuild_at = 0;
    if (sknt_ice_agent_start_gathering(p->agent) != 0) {
        sknt_ice_agent_destroy(p->agent);
        p->agent = nullptr;
        return -1;
    }
    return 0;
}

// Hands one incoming signal to the peer's agent if it belongs to the current attempt. Both fresh
// signals and those held for a new slot come through here.
void apply_record(SkntHostIce* hub, SkntHostIcePeer* p, const SkntIceSignal* s)
{
    if (!p->agent)
        return;
    // On the host, a guest's description opens an attempt, and its flag is the attempt's
    // generation.
    if (hub->role == 1 && s->type == 2) {
        if (s->flag == 0 || s->flag == p->generation)
            return;
        // The first description uses the agent built when the member was added; a later one needs
        // a fresh agent. From generation 0, flag 1 keeps the agent, a second flag 1 is ignored as
        // a repeat, and flag 2 rebuilds.
        if (p->generation != 0 && peer_build_agent(hub, p, false) != 0)
            return;
        p->generation = s->flag;
    } else if (s->flag != p->generation) {
        // Left over from another attempt; its candidates would not fit the present agent.
        return;
    }
    if (p->agent && !sknt_ice_agent_is_frozen(p->agent))
        sknt_ice_agent_push_signal(p->agent, s);
}

// The result points into the hub's own array and holds only until that slot is cleared. A null id
// finds nothing.
SkntHostIcePeer* find_peer(SkntHostIce* hub, const char* id)
{
    for (SkntHostIcePeer& p : hub->peers)
        if (p.in_use && same_id(p.player_id, id))
            return &p;
    return nullptr;
}

void smooth_rtt(int32_t sample, void* user)
{
    auto* p = static_cast<SkntHostIcePeer*>(user);
    // Three parts old value to one part new, with 2 added for rounding: 40 and a sample of 60 give
    // (120 + 60 + 2) / 4 = 45.
    p->rtt_ms = p->rtt_ms < 0 ? sample : (3 * p->rtt_ms + sample + 2) / 4;
}

// Answers probes, turns echoes into the smoothed round trip and sends the next probe.
void probe_peer(SkntHostIcePeer* p, uint64_t now)
{
    sknt_probe_tagged_serve(p->agent, k_probe_magic, now, smooth_rtt, p);
    // A build sets next_probe_at to 0, so the first probe leaves in the first update that finds
    // the link connected.
    if (now >= p->next_probe_at) {
        char ping[48];
        int len = sknt_probe_tagged_format(k_probe_magic, 'P', sknt_os_monotonic_ms(), 0, ping, sizeof ping);
        if (len > 0)
            sknt_ice_agent_send(p->agent, ping, size_t(len));
        p->next_probe_at = now + SKNT_HOST_ICE_PROBE_MS;
    }
}

bool send_report(SkntHostIce* hub, const char* path, const char* ice)
{
    if (!hub->operation)
        return false;
    // Like every value of a lobby operation, the words go in escaped.
    char path_text[6 * 16 + 1], ice_text[6 * 16 + 1];
    if (!sknt_json_escape(path, path_text, sizeof path_text) || (ice && !sknt_json_escape(ice, ice_text, sizeof ice_text)))
        return false;
    char json[288];
    if (ice)
        snprintf(json, sizeof json, k_report_ice, path_text, ice_text);
    else
        snprintf(json, sizeof json, k_report, path_text);
    // Only an accepted operation is counted and remembered; on false the caller leaves its own
    // path state unchanged.
    if (hub->operation(json, hub->user) != 0)
        return false;
    hub->path_reports++;
    sknt_ice_copy_text(hub->last_path, sizeof hub->last_path, path);
    return true;
}

// Called for a guest's slot in each update, after the poll. A connected link is reported as direct
// and repeated at intervals; a failed or overdue one is reported as fail, then rebuilt after a
// pause under a new generation.
void guest_report(SkntHostIce* hub, SkntHostIcePeer* p, int state, uint64_t now)
{
    if (state == 4) {
        if (strcmp(p->path, "direct") == 0 && now < p->report_refresh_at)
            return;
        char kind[16];
        sknt_ice_agent_selected_info(p->agent, kind, sizeof kind, nullptr, 0, nullptr, 0);
        // Only these three kinds are passed on; for anything else the report leaves the ice field
        // out.
        bool named = strcmp(kind, "host") == 0 || strcmp(kind, "srflx") == 0 || strcmp(kind, "prflx") == 0;
        if (send_report(hub, "direct", named ? kind : nullptr)) {
            sknt_ice_copy_text(p->path, sizeof p->path, "direct");
            // Moved on only after a successful send, so a refused report is tried again in the
            // next update.
            p->report_refresh_at = now + SKNT_HOST_ICE_REPORT_MS;
        }
        return;
    }
    // The update reads now before it builds agents, so created_at can be later than now; without
    // the first test the unsigned difference would wrap and a new agent would look overdue.
    bool overdue = now > p->created_at && now - p->created_at > SKNT_HOST_ICE_CONNECT_MS;
    if (state != 5 && !overdue)
        return;
    // Zero means no rebuild is planned yet. This first pass plans it whether or not the report got
    // through, so a failing callback cannot hold up the new attempt.
    if (p->rebuild_at == 0) {
        if (strcmp(p->path, "fail") != 0 && send_report(hub, "fail", nullptr))
            sknt_ice_copy_text(p->path, sizeof p->path, "fail");
        p->rebuild_at = now + SKNT_HOST_ICE_REBUILD_MS;
        return;
    }
    if (now < p->rebuild_at)
        return;
    // The new attempt's generation is set before the agent is built: its description leaves
    // during the build and must carry the new number, or the host takes it for a repeat.
    uint32_t previous = p->generation;
    // The generation travels in one byte and 0 means none, so it runs 1 to 255 and then starts
    // again at 1.
    p->generation = p->generation >= 255 ? 1 : p->generation + 1;
    if (peer_build_agent(hub, p, true) != 0) {
        p->generation = previous;
        clear_slot(p); // the next update adds the member again
    }
}

} // namespace

int sknt_host_ice_available(void)
{
    return 1;
}

SkntHostIce* sknt_host_ice_create(void)
{
    return new (std::nothrow) SkntHostIce();
}

void sknt_host_ice_destroy(SkntHostIce** hub)
{
    if (!hub || !*hub)
        return;
    reset_all(*hub);
    delete *hub;
    *hub = nullptr;
}

int sknt_host_ice_sig_is_ours(int type)
{
    return type >= 131 && type <= 136 ? 1 : 0;
}

int sknt_host_ice_push_signal(SkntHostIce* hub, const char* player_id, int seat, int type, int flag, const char* text)
{
    if (!hub)
        return -1;
    // The even types are refused here although sknt_host_ice_sig_is_ours accepts them, which
    // leaves 131, 133 and 135. A guest listens to its host alone.
    if (!player_id || !player_id[0] || hub->role == 0 || seat < 0 || !sknt_host_ice_sig_is_ours(type) || flag < 0 ||
        flag > 255 || type == 132 || type == 134 || type == 136 ||
        (hub->role == 2 && !same_id(hub->host_player_id, player_id))) {
        hub->rejected_signals++;
        return -1;
    }
    SkntIceSignal s;
    // Maps to the agent's incoming types: 131 to 2, 133 to 4 and 135 to 5.
    s.type = type == 131 ? 2 : type == 133 ? 4 : 5;
    s.flag = uint8_t(flag);
    s.slot = 255;
    sknt_ice_copy_text(s.text, sizeof s.text, text);
    SkntHostIcePeer* p = find_peer(hub, player_id);
    // A signal can arrive before the update that adds its member or moves it to a new seat. It is
    // then held, and applied when the slot is built. A 0 from this branch means delivered to the
    // slot, not that the generation matched.
    if (p && p->agent && p->seat == seat) {
        apply_record(hub, p, &s);
        return 0;
    }
    return sknt_sig_hold_push(&hub->held, player_id, seat, &s, sknt_os_monotonic_ms());
}

// Drives the whole hub and is meant to be called repeatedly: it takes over the settings, drops
// peers that left, adds new ones with their held signals, then polls every agent. Links neither
// advance nor get probed between calls.
void sknt_host_ice_update(SkntHostIce* hub, const SkntHostIceConfig* config)
{
    if (!hub)
        return;
    // Switched off, the hub goes back to role 0, in which sknt_host_ice_push_signal rejects
    // everything.
    if (!config || !config->enabled || !config->members) {
        reset_all(hub);
        hub->role = 0;
        return;
    }
    uint64_t now = sknt_os_monotonic_ms();
    uint32_t role = config->is_host ? 1 : 2;
    // Host and guest agents are built with opposite controlling settings, so none survives a
    // change of role.
    if (role != hub->role) {
        reset_all(hub);
        hub->role = role;
        hub->last_path[0] = 0;
    }
    hub->signal = config->signal;
    hub->operation = config->operation;
    hub->user = config->user;
    hub->stun_configured = config->stun_host ? 1 : 0;
    sknt_ice_copy_text(hub->stun_host, sizeof hub->stun_host, config->stun_host);
    hub->stun_port = config->stun_port;
    sknt_ice_copy_text(hub->bind_address, sizeof hub->bind_address, config->bind_address);
    // The environment fills in only when the config names no address, whereas the STUN switch
    // below overrides the config.
    if (!hub->bind_address[0]) {
        const char* env = sknt_env_text("SKNT_HOST_ICE_BIND");
        if (env && env[0])
            sknt_ice_copy_text(hub->bind_address, sizeof hub->bind_address, env);
    }
    const char* no_stun = sknt_env_text("SKNT_HOST_ICE_NO_STUN");
    if (no_stun && no_stun[0] == '1') {
        hub->stun_configured = 1;
        hub->stun_host[0] = 0;
    }
    int members = config->member_count < SKNT_HOST_ICE_PEERS ? config->member_count : SKNT_HOST_ICE_PEERS;
    if (members < 0)
        members = 0;
    // A guest takes its first member for the host; sknt_host_ice_push_signal compares senders with
    // this id.
    if (role == 2)
        sknt_ice_copy_text(hub->host_player_id, sizeof hub->host_player_id, members > 0 ? config->members[0].player_id : "");

    // Dropping comes before adding, so a member whose seat changed loses its old slot here and
    // gets a new one in the same update. A guest also starts over when its own seat changes.
    for (SkntHostIcePeer& p : hub->peers) {
        if (!p.in_use)
            continue;
        bool keep = false;
        for (int i = 0; i < members && !keep; i++)
            keep = same_id(p.player_id, config->members[i].player_id) && config->members[i].seat == p.seat &&
                   (role == 1 || config->local_seat == p.local_seat);
        if (!keep)
            clear_slot(&p);
    }
    for (int i = 0; i < members; i++) {
        const SkntHostIceMember& m = config->members[i];
        if (!m.player_id || !m.player_id[0] || m.seat < 0 || find_peer(hub, m.player_id))
            continue;
        SkntHostIcePeer* p = nullptr;
        for (SkntHostIcePeer& f : hub->peers)
            if (!f.in_use) {
                p = &f;
                break;
            }
        if (!p)
            break;
        p->in_use = 1;
        sknt_ice_copy_text(p->player_id, sizeof p->player_id, m.player_id);
        p->seat = m.seat;
        p->local_seat = config->local_seat;
        // Set before the build because hub_emit drops signals at generation 0. A guest opens with
        // attempt 1; a host waits at 0 for the guest's number.
        p->generation = role == 2 ? 1 : 0;
        if (peer_build_agent(hub, p, role == 2) != 0) {
            // The slot is freed and the held signals stay, so the next update can try this member
            // again.
            clear_slot(p);
            continue;
        }
        int held = sknt_sig_hold_count(&hub->held, p->player_id);
        for (int k = 0; k < held; k++) {
            const SkntSigHeld* h = sknt_sig_hold_get(&hub->held, p->player_id, k);
            // Signals held for another seat are not applied, but the drop below removes them with
            // the rest.
            if (h && h->seat == p->seat)
                apply_record(hub, p, &h->signal);
        }
        sknt_sig_hold_drop(&hub->held, p->player_id);
    }

    for (SkntHostIcePeer& p : hub->peers) {
        if (!p.in_use || !p.agent)
            continue;
        sknt_ice_agent_poll(p.agent);
        int state = sknt_ice_agent_state(p.agent);
        if (state == 4) {
            // Once connected the agent is frozen, and from then on apply_record passes it no more
            // signals.
            sknt_ice_agent_freeze(p.agent);
            probe_peer(&p, now);
        }
        // Last in the loop body, since a failed rebuild in there clears the slot.
        if (role == 2)
            guest_report(hub, &p, state, now);
    }
    sknt_sig_hold_expire(&hub->held, now, SKNT_HOST_ICE_HOLD_MS);
}

// Hands a connected agent over to the caller, who then owns it and frees it with
// sknt_host_ice_destroy_agent. The slot becomes free, so an update that still lists the member
// builds a new agent for it.
SkntIceAgent* sknt_host_ice_take_completed(SkntHostIce* hub, const char* player_id)
{
    if (!hub)
        return nullptr;
    SkntHostIcePeer* p = find_peer(hub, player_id);
    if (!p || !p->agent || sknt_ice_agent_state(p->agent) != 4)
        return nullptr;
    SkntIceAgent* agent = p->agent;
    // The callback's user pointer is the slot about to be wiped, so it is detached first.
    sknt_ice_agent_set_emit(agent, nullptr, nullptr);
    sknt_ice_agent_freeze(agent);
    // Nulled so that clear_slot does not destroy the agent being handed out.
    p->agent = nullptr;
    clear_slot(p);
    return agent;
}

void sknt_host_ice_destroy_agent(SkntIceAgent* agent)
{
    sknt_ice_agent_destroy(agent);
}

void sknt_host_ice_status(const SkntHostIce* hub, SkntHostIceStatus* out)
{
    if (!out)
        return;
    memset(out, 0, sizeof *out);
    if (!hub)
        return;
    out->role = int32_t(hub->role);
    for (const SkntHostIcePeer& p : hub->peers) {
        if (!p.in_use)
            continue;
        // Entries are packed in slot order without gaps, so an index here is not a slot number;
        // match peers by id or seat.
        SkntHostIcePeerStatus& s = out->peers[out->peer_count++];
        sknt_ice_copy_text(s.player_id, sizeof s.player_id, p.player_id);
        s.seat = p.seat;
        s.ice_state = p.agent ? sknt_ice_agent_state(p.agent) : 0;
        s.generation = p.generation;
        if (s.ice_state == 4) {
            out->connected_count++;
            char kind[16];
            sknt_ice_agent_selected_info(p.agent, kind, sizeof kind, nullptr, 0, nullptr, 0);
            sknt_ice_copy_text(s.path, sizeof s.path, kind);
        }
    }
    out->held_signal_drops = hub->held.drops;
    out->rejected_signals = hub->rejected_signals;
    out->path_reports = hub->path_reports;
    sknt_ice_copy_text(out->last_path, sizeof out->last_path, hub->last_path);
}

int sknt_host_ice_peer_rtt_ms(const SkntHostIce* hub, int seat)
{
    if (!hub)
        return -1;
    for (const SkntHostIcePeer& p : hub->peers)
        if (p.in_use && p.agent && p.seat == seat)
            return p.rtt_ms;
    return -1;
}

int sknt_host_ice_peer_completed(const SkntHostIce* hub, const char* player_id)
{
    if (!hub)
        return 0;
    // The cast only lets the shared lookup be used; nothing is changed through the pointer.
    const SkntHostIcePeer* p = find_peer(const_cast<SkntHostIce*>(hub), player_id);
    return p && p->agent && sknt_ice_agent_state(p->agent) == 4 ? 1 : 0;
}

int sknt_host_ice_held_count(const SkntHostIce* hub, const char* player_id)
{
    return hub ? sknt_sig_hold_count(&hub->held, player_id) : 0;
}
