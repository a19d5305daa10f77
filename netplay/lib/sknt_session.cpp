// The session record: creation and destruction, the six starts (a LAN socket with or without
// a peer, a LAN hub, one ICE agent, an ICE hub that creates or adopts its agents, an adopted
// agent), the ICE progress every pump begins with (with the fall-back to TURN relay) and the
// plain queries. The pump, inputs, state transfer and queues are in the sibling files.
#include "netplay/lib/sknt_session.h"

#include "netplay/lib/sknt_env.h"
#include "netplay/lib/sknt_session_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The transport holds its agents as untyped pointers; the two bridges turn them back into agents,
// so a pointer handed to it must really be an agent.
int ice_send_bridge(void* agent, const void* data, size_t length)
{
    return sknt_ice_agent_send(static_cast<SkntIceAgent*>(agent), data, length);
}

int ice_recv_bridge(void* agent, void* buf, size_t capacity, size_t* out_length)
{
    return sknt_ice_agent_recv(static_cast<SkntIceAgent*>(agent), buf, capacity, out_length);
}

void ice_emit_bridge(const SkntIceSignal* signal, void* user)
{
    auto* s = static_cast<SkntSession*>(user);
    if (s && signal && s->cb.emit_signal)
        s->cb.emit_signal(signal, s->cb.user);
}

// The user pointer is the slot's bridge entry, not the session. The slot is written into a copy
// because the signal is const, and it tells the receiver which peer's agent spoke.
void ice_hub_emit_bridge(const SkntIceSignal* signal, void* user)
{
    auto* ctx = static_cast<SkntHubBridge*>(user);
    if (!ctx || !ctx->session || !signal || !ctx->session->cb.emit_signal)
        return;
    SkntIceSignal copy = *signal;
    copy.slot = uint8_t(ctx->slot);
    ctx->session->cb.emit_signal(&copy, ctx->session->cb.user);
}

void destroy_hub_agents(SkntSession* s)
{
    for (int i = 0; i < SKNT_MAX_SLOTS; i++) {
        sknt_ice_agent_destroy(s->hub_agents[i]);
        s->hub_agents[i] = nullptr;
    }
    // The mask has to go with the agents: session_ice_progress and sknt_session_ice_state take the
    // hub path whenever it is not zero.
    s->hub_mask = 0;
}

// The transport back to nothing and every held agent destroyed.
void session_ice_reset_transport(SkntSession* s)
{
    sknt_transport_shutdown(&s->transport);
    sknt_ice_agent_destroy(s->ice_agent);
    s->ice_agent = nullptr;
    destroy_hub_agents(s);
}

// Makes the agent the session's own, to be destroyed with it. The old ice_agent pointer is
// overwritten here, so callers must have destroyed that agent first.
void use_single_agent(SkntSession* s, SkntIceAgent* agent)
{
    sknt_transport_shutdown(&s->transport);
    s->transport.kind = SKNT_TRANSPORT_ICE;
    s->transport.ice_send = ice_send_bridge;
    s->transport.ice_recv = ice_recv_bridge;
    s->transport.single_agent = agent;
    s->ice_agent = agent;
}

// Keeps the first connection time if one is already set; code that wants a new one must set
// ice_connected_ms to 0 beforehand.
void enter_hello(SkntSession* s)
{
    s->state = 1;
    if (s->ice_connected_ms == 0)
        s->ice_connected_ms = session_now(s);
}

// A value out of range gives the fallback and is not moved to the nearer bound: 1000 for a limit
// of 2000 to 60000 with fallback 5000 yields 5000.
uint64_t env_limit(const char* name, uint32_t lo, uint32_t hi, uint32_t fallback)
{
    uint32_t v = sknt_env_u32(name, fallback);
    return v < lo || v > hi ? fallback : v;
}

// Polls every peer's agent and freezes those in state 4. The hello starts when all agents present
// have reached that state, so one slow peer holds back the rest; slot 0 is skipped because a hub
// has no agent for it.
void ice_progress_hub(SkntSession* s)
{
    bool all = true, any = false;
    for (int i = 1; i < SKNT_MAX_SLOTS; i++) {
        SkntIceAgent* a = s->hub_agents[i];
        if (!a)
            continue;
        any = true;
        sknt_ice_agent_poll(a);
        if (sknt_ice_agent_state(a) == 4)
            sknt_ice_agent_freeze(a);
        else
            all = false;
    }
    if (any && all && s->state == 0)
        enter_hello(s);
}

// Decides whether the single agent should restart on relay alone, and logs the reason when the
// answer is yes. A running session, an agent without TURN or already forced to relay, a fallback
// already done and the environment flag each rule it out.
bool relay_fallback_due(SkntSession* s, SkntIceAgent* a, uint64_t now)
{
    if (s->state == 3 || sknt_ice_agent_relay_fallback_done(a) || sknt_ice_agent_is_force_relay(a) ||
        !sknt_ice_agent_has_turn(a) || sknt_env_flag("SKNT_ICE_NO_RELAY_FALLBACK"))
        return false;
    uint64_t stall = env_limit("SKNT_ICE_RELAY_FALLBACK_MS", 2000, 60000, 5000);
    uint64_t priv = env_limit("SKNT_ICE_RELAY_PRIVATE_MS", 1000, 30000, 2500);
    uint64_t dead = env_limit("SKNT_ICE_RELAY_DEAD_MS", 2000, 30000, 6000);
    // The early limit cannot exceed the normal one. By default remotes with private addresses
    // alone trigger after 2500 ms, and others after 5000.
    uint64_t early = priv < stall ? priv : stall;
    // Counts as 0 when no start is recorded or the start lies after now, which would otherwise
    // wrap to a huge unsigned time.
    uint64_t elapsed = s->ice_start_ms == 0 || s->ice_start_ms > now ? 0 : now - s->ice_start_ms;
    int st = sknt_ice_agent_state(a);
    bool fire = false, private_only = false;
    // State 5 triggers at once. States before a connection go by elapsed time, and states 3 and 4
    // by whether anything has been received.
    if (st == 5) {
        fire = true;
    } else if (st != 3 && st != 4) {
        private_only = sknt_ice_agent_remote_only_private(a) != 0;
        fire = elapsed >= stall || (private_only && elapsed >= early);
    } else if (s->last_recv_ms == 0 && s->ice_connected_ms != 0 && now >= s->ice_connected_ms + dead) {
        // Connected, yet nothing received for the whole dead time: with a connection at 1000 ms
        // and the default, from 7000 ms on. It triggers if the selected path is known and is not
        // already a relay.
        char path[16] = {0};
        sknt_ice_agent_selected_info(a, path, sizeof path, nullptr, 0, nullptr, 0);
        fire = path[0] && strcmp(path, "relay") != 0;
    }
    if (!fire)
        return false;
    if (private_only && elapsed < stall)
        fprintf(stderr,
                "sknt_ice: TURN fallback with RFC1918-only remotes so far — restarting force_relay so both "
                "sides can gather typ relay (early=%llums stall=%llums)\n",
                (unsigned long long)early, (unsigned long long)stall);
    else
        fprintf(stderr, "sknt_ice: TURN fallback after host/STUN stall (%llums) — restarting force_relay\n",
                (unsigned long long)stall);
    return true;
}

void ice_progress_single(SkntSession* s)
{
    SkntIceAgent* a = s->ice_agent;
    if (!a)
        return;
    uint64_t now = session_now(s);
    // After a successful restart the timers and the state go back to the beginning, so the stall
    // time is measured anew and enter_hello records a new connection time. If the restart fails,
    // nothing is reset and the old attempt goes on.
    if (relay_fallback_due(s, a, now) && sknt_ice_agent_restart_force_relay(a) == 0) {
        s->ice_start_ms = now;
        s->ice_connected_ms = 0;
        s->state = 0;
    }
    sknt_ice_agent_poll(a);
    if (sknt_ice_agent_state(a) == 4) {
        // An agent with TURN is not frozen until something has been received, because until then
        // relay_fallback_due may still ask for a restart.
        if (!sknt_ice_agent_has_turn(a) || s->last_recv_ms != 0)
            sknt_ice_agent_freeze(a);
        if (s->state == 0)
            enter_hello(s);
    }
}

} // namespace

// Accepts a null session and then reads the system's monotonic clock, as it does when the
// callbacks have no clock.
uint64_t session_now(const SkntSession* s)
{
    return s && s->cb.clock ? s->cb.clock(s->cb.user) : sknt_os_monotonic_ms();
}

// A mask given in the config wins; otherwise the lowest player_count bits are set, so 3 players
// give binary 111. The test for 32 keeps the shift within the width of the type.
uint32_t session_active_mask(const SkntSession* s)
{
    if (s->config.active_slot_mask)
        return s->config.active_slot_mask;
    return s->config.player_count >= 32 ? 0xFFu : (1u << s->config.player_count) - 1u;
}

bool session_slot_active(const SkntSession* s, int slot)
{
    // The range is tested before the shift, so a negative or too large slot is answered false.
    return slot >= 0 && slot < SKNT_MAX_SLOTS && (session_active_mask(s) >> slot & 1u);
}

void session_ice_progress(SkntSession* s)
{
    if (s->hub_mask)
        ice_progress_hub(s);
    else
        ice_progress_single(s);
}

// A session must be able to sample local input and publish results, so both callbacks are
// required. A local slot equal to player_count is allowed and makes the session an observer.
SkntSession* sknt_session_create(const SkntSessionConfig* config, const SkntSessionCallbacks* callbacks)
{
    if (!config || !callbacks || !callbacks->sample_local || !callbacks->publish)
        return nullptr;
    const SkntSessionConfig& c = *config;
    if (c.player_count < 2 || c.player_count > SKNT_MAX_SLOTS || c.local_slot > c.player_count)
        return nullptr;
    // An observer's own wire slot must not collide with a player's: with 2 players, 1 is refused
    // and 2 is accepted. 0 means none was given, and the local slot is used instead.
    if (c.local_slot == c.player_count && c.observer_wire_slot != 0 && c.observer_wire_slot < c.player_count)
        return nullptr;
    // The zeroed memory leaves the session in state 0 without agents or mask. The lines below set
    // the fields whose starting value is not zero.
    auto* s = static_cast<SkntSession*>(calloc(1, sizeof(SkntSession)));
    if (!s)
        return nullptr;
    s->config = c;
    s->cb = *callbacks;
    for (uint32_t& v : s->contiguous_through)
        v = 0xFFFFFFFFu;
    s->committed_delay = c.input_delay;
    s->observer = c.local_slot >= c.player_count;
    s->host = c.local_slot == 0 && !s->observer;
    s->wire_slot = c.observer_wire_slot ? c.observer_wire_slot : c.local_slot;
    s->rb_peer_slot = -1;
    s->last_take_from = -1;
    s->ready_index = -1;
    s->created_ms = sknt_os_monotonic_ms();
    sknt_transport_init(&s->transport);
    for (SkntInputRing& r : s->rings)
        sknt_ring_clear(&r);
    return s;
}

void sknt_session_destroy(SkntSession* s)
{
    if (!s)
        return;
    // The agents hold pointers into the session for their signals, so they are destroyed before
    // its memory is released.
    state_free_all(s);
    session_ice_reset_transport(s);
    free(s);
}

// A LAN session has no connection phase, so it goes straight to state 1. If the transport does not
// start, the state is left as it was.
int sknt_session_start_lan(SkntSession* s, const char* bind_text, const char* peer_text)
{
    if (!s || sknt_transport_start_lan(&s->transport, bind_text, peer_text) != 0)
        return -1;
    s->state = 1;
    s->last_hello_ms = 0;
    return 0;
}

int sknt_session_expect_peers(SkntSession* s, const char* list)
{
    return s ? sknt_transport_expect_peers(&s->transport, list) : -1;
}

int sknt_session_start_lan_hub(SkntSession* s, const char* bind_text)
{
    if (!s || sknt_transport_start_lan_hub(&s->transport, bind_text, s->config.tag, s->config.session_word) != 0)
        return -1;
    s->state = 1;
    s->last_hello_ms = 0;
    return 0;
}

int sknt_session_start_ice(SkntSession* s, const SkntIceConfig* config)
{
    if (!s || !config)
        return -1;
    sknt_transport_shutdown(&s->transport);
    sknt_ice_agent_destroy(s->ice_agent);
    s->ice_agent = nullptr;
    // The agent is created from a local copy, so the caller's config stays unchanged.
    SkntIceConfig copy = *config;
    SkntIceAgent* a = sknt_ice_agent_create(&copy, ice_emit_bridge, s);
    if (!a)
        return -1;
    use_single_agent(s, a);
    s->ice_start_ms = session_now(s);
    s->ice_connected_ms = 0;
    // A failure here still leaves the agent with the session, which destroys it on the next start
    // or at its own end.
    if (sknt_ice_agent_start_gathering(a) != 0)
        return -1;
    s->state = 0;
    return 0;
}

// The mask names the peers by slot: binary 110 creates agents for slots 1 and 2. Bit 0 is refused,
// as are bits above slot 7.
int sknt_session_start_ice_hub(SkntSession* s, const SkntIceConfig* config, uint32_t slot_mask)
{
    if (!s || !config || slot_mask == 0 || slot_mask > 0xFFu || (slot_mask & 1u))
        return -1;
    session_ice_reset_transport(s);
    bool ok = true;
    for (int i = 1; i < SKNT_MAX_SLOTS && ok; i++) {
        if (!(slot_mask >> i & 1u))
            continue;
        // Filled in before the agent is created, because the agent is given its address as the
        // user pointer for signals.
        s->hub_bridge[i] = {s, i};
        SkntIceConfig copy = *config;
        s->hub_agents[i] = sknt_ice_agent_create(&copy, ice_hub_emit_bridge, &s->hub_bridge[i]);
        ok = s->hub_agents[i] != nullptr;
    }
    ok = ok && sknt_transport_start_ice_hub(&s->transport, ice_send_bridge, ice_recv_bridge,
                                            reinterpret_cast<void* const*>(s->hub_agents)) == 0;
    if (ok) {
        s->hub_mask = slot_mask;
        s->ice_start_ms = session_now(s);
        s->ice_connected_ms = 0;
        // Gathering starts once all agents exist and the transport has taken them, so a failed
        // setup has not begun to gather for some peers alone.
        for (int i = 1; i < SKNT_MAX_SLOTS && ok; i++)
            if (s->hub_agents[i])
                ok = sknt_ice_agent_start_gathering(s->hub_agents[i]) == 0;
    }
    // Any failure undoes the whole start, including agents already created, so no partly built hub
    // remains.
    if (!ok) {
        session_ice_reset_transport(s);
        return -1;
    }
    s->state = 0;
    return 0;
}

int sknt_session_start_ice_hub_adopt(SkntSession* s, const SkntIceHubEntry* entries, int count)
{
    if (!s || !entries || count < 1 || count > 7)
        return -1;
    // All entries are checked before the session is touched, so a bad one leaves the running
    // transport and the caller's agents alone. The mask catches a slot named twice, and each agent
    // must already be in state 4.
    uint32_t mask = 0;
    for (int i = 0; i < count; i++) {
        int slot = entries[i].slot;
        if (!entries[i].agent || slot < 1 || slot > 7 || (mask >> slot & 1u) ||
            sknt_ice_agent_state(entries[i].agent) != 4)
            return -1;
        mask |= 1u << slot;
    }
    session_ice_reset_transport(s);
    for (int i = 0; i < count; i++) {
        int slot = entries[i].slot;
        s->hub_agents[slot] = entries[i].agent;
        s->hub_bridge[slot] = {s, slot};
    }
    if (sknt_transport_start_ice_hub(&s->transport, ice_send_bridge, ice_recv_bridge,
                                     reinterpret_cast<void* const*>(s->hub_agents)) != 0) {
        // Clearing the array keeps the session from destroying agents on a later teardown that it
        // did not take over.
        memset(s->hub_agents, 0, sizeof s->hub_agents); // still the caller's
        return -1;
    }
    for (int i = 0; i < count; i++) {
        int slot = entries[i].slot;
        // From here on signals go through this session's bridge, which stamps the slot, in place
        // of the emit target set before.
        sknt_ice_agent_set_emit(entries[i].agent, ice_hub_emit_bridge, &s->hub_bridge[slot]);
        sknt_ice_agent_freeze(entries[i].agent);
    }
    s->hub_mask = mask;
    s->ice_start_ms = session_now(s);
    s->last_recv_ms = 0;
    s->ice_connected_ms = 0;
    // State 0 although the agents are connected: the next progress step finds them in state 4,
    // moves to the hello and records the connection time.
    s->state = 0;
    return 0;
}

// The agent must already be in state 4; if it is refused, the session keeps its old transport and
// the caller its agent. On success the session owns the agent and any earlier ones are destroyed.
int sknt_session_adopt_ice_agent(SkntSession* s, SkntIceAgent* agent)
{
    if (!s || !agent || sknt_ice_agent_state(agent) != 4)
        return -1;
    session_ice_reset_transport(s);
    use_single_agent(s, agent);
    sknt_ice_agent_set_emit(agent, ice_emit_bridge, s);
    sknt_ice_agent_freeze(agent);
    s->ice_start_ms = session_now(s);
    s->ice_connected_ms = 0;
    s->last_recv_ms = 0;
    s->state = 0;
    return 0;
}

void sknt_session_push_signal(SkntSession* s, const SkntIceSignal* signal)
{
    if (s && s->ice_agent && signal)
        sknt_ice_agent_push_signal(s->ice_agent, signal);
}

// Serves the hub's agents, while sknt_session_push_signal serves the single one. A slot without an
// agent gives -1, so the caller learns that the signal was not delivered.
int sknt_session_push_signal_from(SkntSession* s, int slot, const SkntIceSignal* signal)
{
    if (!s || !signal || slot < 1 || slot > 7 || !s->hub_agents[slot])
        return -1;
    sknt_ice_agent_push_signal(s->hub_agents[slot], signal);
    return 0;
}

int sknt_session_ice_state(const SkntSession* s)
{
    if (!s)
        return 0;
    if (!s->hub_mask)
        return s->ice_agent ? sknt_ice_agent_state(s->ice_agent) : 0;
    // A hub is as far along as its slowest agent: states 4, 2 and 4 give 2. State 5 in any agent
    // is reported at once, ahead of the lowest.
    int lowest = 4;
    for (int i = 1; i < SKNT_MAX_SLOTS; i++) {
        if (!s->hub_agents[i])
            continue;
        int st = sknt_ice_agent_state(s->hub_agents[i]);
        if (st == 5)
            return 5;
        if (st < lowest)
            lowest = st;
    }
    return lowest;
}

int sknt_session_local_slot(const SkntSession* s)
{
    // A null session gives -1 rather than 0, because 0 is a real slot, the host's.
    return s ? s->config.local_slot : -1;
}

int sknt_session_is_observer(const SkntSession* s)
{
    return s ? s->observer : 0;
}

uint32_t sknt_session_sim_tick(const SkntSession* s)
{
    return s ? s->sim_tick : 0;
}

int sknt_session_is_running(const SkntSession* s)
{
    return s && s->state == 3;
}

uint8_t sknt_session_committed_delay(const SkntSession* s)
{
    return s ? s->committed_delay : 0;
}
