// The ICE agent: the layer's callbacks into locked rings, signal records both ways, the force
// relay filter and the restart into force relay. The held-signal table is sknt_sig_hold.cpp.
#include "netplay/lib/sknt_ice.h"

#include "netplay/lib/sknt_ice_internal.h"
#include "netplay/lib/sknt_os.h"
#include "platform/plat_ice.h"

#include <cstdio>
#include <cstring>
#include <new>

// Connects a signaling channel to a platform ICE agent. The layer's callbacks store candidates,
// datagrams and state under the agent's lock; the owner collects them with sknt_ice_agent_poll and
// sknt_ice_agent_recv and feeds the peer's records to sknt_ice_agent_push_signal. Types 1 and 3
// carry the local description and candidates out, 2 and 4 bring the peer's in, 5 ends the
// candidates and 6 sets the controlling role. The controlling side gathers when asked, the other
// side after the peer's description. A restart replaces the layer's agent and reuses the stored
// settings.
void sknt_ice_copy_text(char* dst, size_t capacity, const char* src)
{
    if (!dst || capacity == 0)
        return;
    size_t n = 0;
    if (src)
        for (; n + 1 < capacity && src[n]; n++)
            dst[n] = src[n];
    dst[n] = 0;
}

namespace {


// Takes the low 16 bits, so 0 and 65536 both give the default while 70000 gives 4464.
uint16_t port_or_default(int32_t port)
{
    uint16_t p = uint16_t(port & 0xFFFF);
    return p ? p : SKNT_ICE_DEFAULT_PORT;
}

// The layer_ functions turn the user pointer, set to the agent in ice_create_juice, back into its
// type and pass the event on.
void layer_state(PlatIceAgent*, int state, void* user)
{
    ice_on_state_changed(static_cast<SkntIceAgent*>(user), state);
}
void layer_candidate(PlatIceAgent*, const char* line, void* user)
{
    ice_on_candidate(static_cast<SkntIceAgent*>(user), line);
}
void layer_gathering_done(PlatIceAgent*, void* user)
{
    ice_on_gathering_done(static_cast<SkntIceAgent*>(user));
}
void layer_recv(PlatIceAgent*, const char* data, size_t size, void* user)
{
    ice_on_recv(static_cast<SkntIceAgent*>(user), data, size);
}

// The layer's agent from the stored settings (no STUN server in force relay mode).
int ice_create_juice(SkntIceAgent* a)
{
    PlatIceConfig c{};
    // Without a STUN server the layer has no server to learn a reflexive address from; such
    // candidates would be filtered out in this mode anyway.
    if (a->stun_host[0] && !a->force_relay) {
        c.stun_host = a->stun_host;
        c.stun_port = a->stun_port;
    }
    if (a->turn_server_count > 0) {
        c.turn_host = a->turn_host;
        c.turn_port = a->turn_port;
        c.turn_username = a->turn_username;
        c.turn_password = a->turn_password;
    }
    c.bind_address = a->bind_address[0] ? a->bind_address : nullptr;
    c.port_range_begin = a->local_port;
    c.port_range_end = a->local_port;
    c.controlling = int(a->controlling);
    // The layer can keep host addresses out of the checks too, so a forced relay is one.
    c.force_relay = a->force_relay && a->turn_server_count > 0;
    c.callbacks = {layer_state, layer_candidate, layer_gathering_done, layer_recv};
    c.user = a;
    // Overwrites the pointer, so an earlier layer agent has to be destroyed first, as
    // ice_reset_runtime does.
    a->juice = plat_ice_create(&c);
    return a->juice ? 0 : -1;
}

// Clears what belongs to one ICE session. Settings, role, force_relay, frozen, the drop count and
// the fallback mark survive, and ice_create_juice must follow before the agent can connect again.
void ice_reset_runtime(SkntIceAgent* a)
{
    // Destroyed before the lock is taken: the layer's callbacks need that lock, and what they
    // stored until now is wiped below.
    plat_ice_destroy(a->juice);
    a->juice = nullptr;
    {
        std::lock_guard<std::mutex> hold(a->lock);
        a->recv_read = a->recv_write = a->recv_count = 0;
        a->cand_read = a->cand_write = a->cand_count = 0;
        a->gathering_done = 0;
        a->state = 0;
    }
    a->remote_description_set = 0;
    a->gathered = 0;
    a->gather_pending = 0;
    a->selected_pair_logged = 0;
    a->remote_candidates_seen = 0;
    a->public_remote_candidates_seen = 0;
}

// The record lives on the stack, so the callback must copy what it wants to keep. Text longer than
// the record's field is cut.
void emit_record(SkntIceAgent* a, uint32_t type, const char* text)
{
    if (!a->emit)
        return;
    SkntIceSignal s;
    s.type = type;
    s.flag = 0;
    s.slot = 255;
    sknt_ice_copy_text(s.text, sizeof s.text, text);
    a->emit(&s, a->emit_user);
}

// text, or its relay-only form in force relay mode (the text itself when that does not fit).
const char* relay_view(const SkntIceAgent* a, const char* text, char* scratch)
{
    // scratch must hold SKNT_ICE_SDP_BUFFER bytes and outlive the result, which may point into it.
    if (a->force_relay && ice_sdp_strip_non_relay(text, scratch, SKNT_ICE_SDP_BUFFER) >= 0)
        return scratch;
    return text;
}

// Starts gathering once per layer agent: after a success, gathered makes later calls return 0
// without effect until ice_reset_runtime clears it. A failed start leaves both flags as they were,
// so a later trigger can try again.
int ice_gather_now(SkntIceAgent* a)
{
    if (a->gathered)
        return 0;
    if (plat_ice_gather_candidates(a->juice) < 0)
        return -1;
    a->gathered = 1;
    a->gather_pending = 0;
    char sdp[SKNT_ICE_SDP_BUFFER];
    if (plat_ice_get_local_description(a->juice, sdp, sizeof sdp) < 0)
        return 0;
    char filtered[SKNT_ICE_SDP_BUFFER];
    emit_record(a, 1, relay_view(a, sdp, filtered));
    return 0;
}

bool has_relay_marker(const char* line)
{
    return line && strstr(line, " typ relay");
}

// Addresses of class 0 and 1 raise the first counter alone; sknt_ice_agent_remote_only_private
// compares the two.
void ice_note_remote_candidate(SkntIceAgent* a, const char* line)
{
    a->remote_candidates_seen++;
    if (ice_candidate_address_class(line) == 2)
        a->public_remote_candidates_seen++;
}

// The logged mark is set when the layer could name the candidates, so a query that came too early
// is repeated at the next connected or completed state.
void log_selected_pair(SkntIceAgent* a)
{
    char local[512], remote[512];
    if (plat_ice_get_selected_candidates(a->juice, local, sizeof local, remote, sizeof remote) == 0) {
        fprintf(stderr, "sknt_ice: selected candidates\n");
        fprintf(stderr, "  local:  %s\n", local[0] ? local : "(none)");
        fprintf(stderr, "  remote: %s\n", remote[0] ? remote : "(none)");
        a->selected_pair_logged = 1;
        const char* lt = ice_candidate_type(local);
        const char* rt = ice_candidate_type(remote);
        if (a->force_relay && (strcmp(lt, "relay") != 0 || strcmp(rt, "relay") != 0))
            fprintf(stderr,
                    "sknt_ice: force_relay but pair is local=%s remote=%s (libjuice still gathers local host; "
                    "non-relay was stripped from signaled SDP/trickle)\n",
                    lt, rt);
    }
    char la[256], ra[256];
    if (plat_ice_get_selected_addresses(a->juice, la, sizeof la, ra, sizeof ra) == 0)
        fprintf(stderr, "sknt_ice: selected addresses local=%s remote=%s\n", la[0] ? la : "(none)",
                ra[0] ? ra : "(none)");
}

// Moves p past the digits, so the caller goes on at the dot. The check after each digit keeps v
// small: 256 runs through 2, 25 and 256 and fails there, however many digits follow.
bool read_octet(const char*& p, unsigned* out)
{
    if (*p < '0' || *p > '9')
        return false;
    unsigned v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + unsigned(*p - '0');
        if (v > 255)
            return false;
    }
    *out = v;
    return true;
}

} // namespace

const char* ice_candidate_type(const char* line)
{
    if (!line || !line[0])
        return "unknown";
    static const char* const k_types[] = {"relay", "srflx", "prflx", "host"};
    for (const char* t : k_types) {
        char marker[16];
        snprintf(marker, sizeof marker, " typ %s", t);
        if (strstr(line, marker))
            return t;
    }
    return "unknown";
}

int ice_candidate_address_class(const char* line)
{
    if (!line)
        return 0;
    const char* p = line;
    if (strncmp(p, "a=", 2) == 0)
        p += 2;
    if (strncmp(p, "candidate:", 10) == 0)
        p += 10;
    const char* field = nullptr;
    size_t field_len = 0;
    for (int i = 0; i < 5; i++) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p)
            return 0;
        field = p;
        while (*p && *p != ' ' && *p != '\t')
            p++;
        field_len = size_t(p - field);
    }
    char addr[64];
    if (field_len >= sizeof addr)
        return 0;
    memcpy(addr, field, field_len);
    addr[field_len] = 0;
    const char* q = addr;
    unsigned o[4];
    for (int i = 0; i < 4; i++) {
        if (!read_octet(q, &o[i]))
            return 0;
        // For the fourth octet the test stops at i < 3, so q stays on the character that has to
        // end the text.
        if (i < 3 && *q++ != '.')
            return 0;
    }
    if (*q)
        return 0;
    bool priv = o[0] == 10 || o[0] == 127 || (o[0] == 169 && o[1] == 254) || (o[0] == 172 && o[1] >= 16 && o[1] <= 31) ||
                (o[0] == 192 && o[1] == 168);
    return priv ? 1 : 2;
}

// Copies text line by line, leaves out candidates that are not relayed and returns the length.
// Line ends become a single newline: "a=mid:0" and a host candidate, both ended by CR LF, give
// "a=mid:0" and a newline, length 8. On -1 for lack of room, out may hold an unterminated part.
int ice_sdp_strip_non_relay(const char* text, char* out, size_t out_size)
{
    if (!text || !out || out_size == 0)
        return -1;
    size_t used = 0;
    const char* p = text;
    while (*p) {
        const char* start = p;
        while (*p && *p != '\r' && *p != '\n')
            p++;
        size_t len = size_t(p - start);
        // CR LF is taken as one line end; otherwise the LF would be copied out as an empty line.
        if (*p == '\r' && p[1] == '\n')
            p += 2;
        else if (*p)
            p++;
        const char* s = start;
        while (s < start + len && (*s == ' ' || *s == '\t'))
            s++;
        size_t rest = size_t(start + len - s);
        bool candidate = (rest >= 12 && strncmp(s, "a=candidate:", 12) == 0) ||
                         (rest >= 10 && strncmp(s, "candidate:", 10) == 0);
        if (candidate) {
            bool relay = false;
            // The search is bounded by the line's end, so a relay marker in a later candidate does
            // not keep this one.
            for (const char* c = start; c + 10 <= start + len && !relay; c++)
                relay = memcmp(c, " typ relay", 10) == 0;
            if (!relay)
                continue;
        }
        // Counts the line, its newline and the terminator, with a byte to spare: an empty 16-byte
        // buffer takes a line of 13 characters but not one of 14.
        if (used + len + 2 > out_size - 1)
            return -1;
        memcpy(out + used, start, len);
        used += len;
        out[used++] = '\n';
    }
    out[used] = 0;
    return int(used);
}

// Copies the settings into the agent, because ice_create_juice reads them again at each restart.
// Text too long for its field is cut.
SkntIceAgent* sknt_ice_agent_create(const SkntIceConfig* config, SkntIceEmitFn emit, void* emit_user)
{
    if (!config)
        return nullptr;
    auto* a = new (std::nothrow) SkntIceAgent();
    if (!a)
        return nullptr;
    a->emit = emit;
    a->emit_user = emit_user;
    if (config->stun_host && config->stun_host[0]) {
        sknt_ice_copy_text(a->stun_host, sizeof a->stun_host, config->stun_host);
        a->stun_port = port_or_default(config->stun_port);
    }
    // A TURN server counts when host, user name and password are all given; the relay fallback
    // depends on that count.
    if (config->turn_host && config->turn_host[0] && config->turn_username && config->turn_password) {
        sknt_ice_copy_text(a->turn_host, sizeof a->turn_host, config->turn_host);
        sknt_ice_copy_text(a->turn_username, sizeof a->turn_username, config->turn_username);
        sknt_ice_copy_text(a->turn_password, sizeof a->turn_password, config->turn_password);
        a->turn_port = port_or_default(config->turn_port);
        a->turn_server_count = 1;
    }
    if (config->bind_address && config->bind_address[0])
        sknt_ice_copy_text(a->bind_address, sizeof a->bind_address, config->bind_address);
    a->local_port = config->local_port;
    a->controlling = config->controlling ? 1 : 0;
    a->force_relay = config->force_relay ? 1 : 0;
    if (ice_create_juice(a) < 0) {
        delete a;
        return nullptr;
    }
    if (a->force_relay) {
        if (a->turn_server_count > 0)
            fprintf(stderr, "sknt_ice: force_relay — strip non-relay from SDP/trickle (no STUN/srflx; libjuice may "
                            "still gather local host)\n");
        else
            fprintf(stderr, "sknt_ice: force_relay set but no TURN server in SkntIceConfig — agent created without relay\n");
    }
    return a;
}

void sknt_ice_agent_destroy(SkntIceAgent* agent)
{
    if (!agent)
        return;
    // The layer goes first, because its callbacks hold the agent as their user pointer.
    plat_ice_destroy(agent->juice);
    delete agent;
}

// The controlling side gathers now and offers its description. The other side leaves
// gather_pending set until sknt_ice_agent_push_signal brings the peer's description or gives it
// the controlling role.
int sknt_ice_agent_start_gathering(SkntIceAgent* agent)
{
    if (!agent || !agent->juice)
        return -1;
    if (agent->controlling || agent->remote_description_set)
        return ice_gather_now(agent);
    agent->gather_pending = 1;
    return 0;
}

// Empties the ring under the lock and emits after releasing it, so a slow callback does not hold
// up the layer's and may itself call functions that lock.
void sknt_ice_agent_poll(SkntIceAgent* agent)
{
    if (!agent)
        return;
    char lines[SKNT_ICE_CAND_RING][SKNT_ICE_CAND_MAX + 1];
    uint32_t n = 0;
    uint32_t done;
    {
        std::lock_guard<std::mutex> hold(agent->lock);
        for (; agent->cand_count > 0; agent->cand_count--, n++) {
            memcpy(lines[n], agent->cand_ring[agent->cand_read], sizeof lines[n]);
            agent->cand_read = (agent->cand_read + 1) % SKNT_ICE_CAND_RING;
        }
        agent->cand_read = agent->cand_write = 0;
        // Read under the same lock as the candidates, so record 5 follows those stored before
        // gathering ended. Clearing the flag keeps it from going out again.
        done = agent->gathering_done;
        agent->gathering_done = 0;
    }
    for (uint32_t i = 0; i < n && agent->emit; i++)
        emit_record(agent, 3, lines[i]);
    if (done)
        emit_record(agent, 5, "");
}

// Applies one record from the peer. A frozen agent ignores descriptions and candidates but still
// takes types 5 and 6.
void sknt_ice_agent_push_signal(SkntIceAgent* agent, const SkntIceSignal* signal)
{
    if (!agent || !signal)
        return;
    char text[SKNT_ICE_TEXT_MAX + 1];
    sknt_ice_copy_text(text, sizeof text, signal->text);
    switch (signal->type) {
    case 2: {
        if (agent->frozen || !text[0])
            return;
        // A further description means that the peer restarted, so the old layer agent and its
        // rings are replaced before it is applied. With TURN at hand this side joins the forced
        // relay and marks the fallback as used, which keeps it from starting a restart of its own
        // later.
        if (agent->remote_description_set) {
            if (agent->turn_server_count > 0 && !agent->force_relay) {
                agent->force_relay = 1;
                agent->relay_fallback_done = 1;
                fprintf(stderr, "sknt_ice: peer ICE restart — adopting force_relay\n");
            }
            ice_reset_runtime(agent);
            if (ice_create_juice(agent) < 0)
                return;
        }
        if (!agent->juice)
            return;
        char filtered[SKNT_ICE_SDP_BUFFER];
        if (plat_ice_set_remote_description(agent->juice, relay_view(agent, text, filtered)) < 0)
            return;
        agent->remote_description_set = 1;
        // Comes after the remote description is in place, since the side that is not controlling
        // answers it with its own.
        if (agent->gather_pending || !agent->controlling)
            ice_gather_now(agent);
        return;
    }
    case 4:
        if (agent->frozen || !agent->juice || !text[0])
            return;
        // Dropped before it is counted, so in force relay mode the counters see relay candidates
        // alone.
        if (agent->force_relay && !has_relay_marker(text))
            return;
        ice_note_remote_candidate(agent, text);
        plat_ice_add_remote_candidate(agent->juice, text);
        return;
    case 5:
        if (agent->juice)
            plat_ice_set_remote_gathering_done(agent->juice);
        return;
    case 6:
        agent->controlling = signal->flag ? 1 : 0;
        if (agent->controlling && agent->gather_pending && agent->juice)
            ice_gather_now(agent);
        return;
    default:
        return;
    }
}

void sknt_ice_agent_set_emit(SkntIceAgent* agent, SkntIceEmitFn emit, void* user)
{
    if (!agent)
        return;
    agent->emit = emit;
    agent->emit_user = user;
}

// Lasts until sknt_ice_agent_restart_force_relay lifts it; sending, receiving and polling go on
// meanwhile.
void sknt_ice_agent_freeze(SkntIceAgent* agent)
{
    if (agent)
        agent->frozen = 1;
}

int sknt_ice_agent_is_frozen(const SkntIceAgent* agent)
{
    return agent && agent->frozen ? 1 : 0;
}

int sknt_ice_agent_state(const SkntIceAgent* agent)
{
    return agent ? int(agent->state) : 0;
}

int sknt_ice_agent_send(SkntIceAgent* agent, const void* data, size_t length)
{
    if (!agent || !data || length == 0 || !agent->juice)
        return -1;
    uint32_t state = agent->state;
    // 3 is connected and 4 completed, as in sknt_ice_state_name. In other states the data is
    // refused, not queued.
    if (state != 3 && state != 4)
        return -1;
    int sent = plat_ice_send(agent->juice, data, length);
    return sent < 0 ? -1 : int(length);
}

// Takes the oldest datagram, or returns -1 with the outputs untouched when none waits. A small
// buffer gets the start and the rest is lost with the entry: 100 bytes read into 60 give 60.
int sknt_ice_agent_recv_at(SkntIceAgent* agent, void* buf, size_t capacity, size_t* out_length, uint64_t* arrival_ms)
{
    if (!agent || !buf || capacity == 0 || !out_length)
        return -1;
    std::lock_guard<std::mutex> hold(agent->lock);
    if (agent->recv_count == 0)
        return -1;
    const SkntIceRecvEntry& e = agent->recv_ring[agent->recv_read];
    size_t n = e.length < capacity ? size_t(e.length) : capacity;
    memcpy(buf, e.data, n);
    *out_length = n;
    if (arrival_ms)
        *arrival_ms = e.arrival_ms;
    agent->recv_read = (agent->recv_read + 1) % SKNT_ICE_RECV_RING;
    agent->recv_count--;
    return 0;
}

int sknt_ice_agent_recv(SkntIceAgent* agent, void* buf, size_t capacity, size_t* out_length)
{
    return sknt_ice_agent_recv_at(agent, buf, capacity, out_length, nullptr);
}

// A running total; neither reading it nor a restart sets it back.
uint32_t sknt_ice_agent_recv_drops(SkntIceAgent* agent)
{
    if (!agent)
        return 0;
    std::lock_guard<std::mutex> hold(agent->lock);
    return agent->recv_drops;
}

// Empties the outputs first, so they are terminated even without an agent. path is relay if either
// end is relayed, otherwise the remote type, or the local one when the remote is unknown: local
// srflx with remote host gives host.
void sknt_ice_agent_selected_info(SkntIceAgent* agent, char* path, size_t path_size, char* local,
                                  size_t local_size, char* remote, size_t remote_size)
{
    if (path && path_size)
        path[0] = 0;
    if (local && local_size)
        local[0] = 0;
    if (remote && remote_size)
        remote[0] = 0;
    if (!agent || !agent->juice)
        return;
    char lc[512], rc[512];
    const char* kind = "unknown";
    if (plat_ice_get_selected_candidates(agent->juice, lc, sizeof lc, rc, sizeof rc) == 0) {
        const char* lt = ice_candidate_type(lc);
        const char* rt = ice_candidate_type(rc);
        if (strcmp(lt, "relay") == 0 || strcmp(rt, "relay") == 0)
            kind = "relay";
        else
            kind = strcmp(rt, "unknown") != 0 ? rt : lt;
    }
    if (path && path_size)
        sknt_ice_copy_text(path, path_size, kind);
    bool want_local = local && local_size;
    bool want_remote = remote && remote_size;
    if (!want_local && !want_remote)
        return;
    // Takes the address the caller did not ask for; the return above rules out that both sides
    // write to it.
    char scratch[256];
    plat_ice_get_selected_addresses(agent->juice, want_local ? local : scratch, want_local ? local_size : sizeof scratch,
                                    want_remote ? remote : scratch, want_remote ? remote_size : sizeof scratch);
}

int sknt_ice_agent_has_turn(const SkntIceAgent* agent)
{
    return agent && agent->turn_server_count > 0 ? 1 : 0;
}

int sknt_ice_agent_is_force_relay(const SkntIceAgent* agent)
{
    return agent && agent->force_relay ? 1 : 0;
}

// Stays 0 until a candidate has been counted, so a peer that has sent none does not pass for a
// private one.
int sknt_ice_agent_remote_only_private(const SkntIceAgent* agent)
{
    return agent && agent->remote_candidates_seen > 0 && agent->public_remote_candidates_seen == 0 ? 1 : 0;
}

int sknt_ice_agent_relay_fallback_done(const SkntIceAgent* agent)
{
    return agent && agent->relay_fallback_done ? 1 : 0;
}

void sknt_ice_agent_mark_relay_fallback_done(SkntIceAgent* agent)
{
    if (agent)
        agent->relay_fallback_done = 1;
}

// Rebuilds the session over TURN, once per agent. The mark is set before the rebuild, so a failed
// attempt uses up the fallback too.
int sknt_ice_agent_restart_force_relay(SkntIceAgent* agent)
{
    if (!agent || agent->turn_server_count <= 0 || agent->relay_fallback_done)
        return -1;
    // Has to be set before ice_create_juice, which reads it to leave out STUN and force the relay.
    agent->force_relay = 1;
    agent->relay_fallback_done = 1;
    fprintf(stderr, "sknt_ice: auto TURN fallback — restarting ICE with force_relay (STUN/host path failed or stalled)\n");
    ice_reset_runtime(agent);
    // Lifted so that the peer's new description and candidates are accepted.
    agent->frozen = 0;
    if (ice_create_juice(agent) < 0)
        return -1;
    if (agent->controlling)
        ice_gather_now(agent);
    else
        agent->gather_pending = 1;
    return 0;
}

const char* sknt_ice_state_name(int state)
{
    // Ordered by state number; a new state needs its name at its own index and a wider bound
    // below.
    static const char* const k_names[] = {"idle", "gathering", "connecting", "connected", "completed", "failed"};
    return state >= 0 && state <= 5 ? k_names[state] : "unknown";
}

void ice_on_state_changed(SkntIceAgent* a, int state)
{
    if (!a)
        return;
    {
        // Held for the store alone and released before log_selected_pair, which calls into the
        // layer.
        std::lock_guard<std::mutex> hold(a->lock);
        a->state = state >= 1 && state <= 5 ? uint32_t(state) : 0;
    }
    if ((state == 3 || state == 4) && !a->selected_pair_logged)
        log_selected_pair(a);
    if (state == 5)
        fprintf(stderr, "sknt_ice: state=FAILED (check STUN/TURN / NAT path)\n");
}

void ice_on_candidate(SkntIceAgent* a, const char* line)
{
    if (!a || (a->force_relay && !has_relay_marker(line)))
        return;
    std::lock_guard<std::mutex> hold(a->lock);
    if (!line || !line[0])
        return;
    // A full ring gives up its oldest candidate. Read then equals write: with both at 0, the entry
    // at 0 is dropped, read moves to 1 and the new line takes slot 0.
    if (a->cand_count == SKNT_ICE_CAND_RING) {
        a->cand_read = (a->cand_read + 1) % SKNT_ICE_CAND_RING;
        a->cand_count--;
    }
    sknt_ice_copy_text(a->cand_ring[a->cand_write], sizeof a->cand_ring[a->cand_write], line);
    a->cand_write = (a->cand_write + 1) % SKNT_ICE_CAND_RING;
    a->cand_count++;
}

// Sets a flag instead of emitting, so that sknt_ice_agent_poll can send the stored candidates
// first.
void ice_on_gathering_done(SkntIceAgent* a)
{
    if (!a)
        return;
    std::lock_guard<std::mutex> hold(a->lock);
    a->gathering_done = 1;
}

void ice_on_recv(SkntIceAgent* a, const char* data, size_t size)
{
    // An oversized datagram is dropped whole and is not counted in recv_drops.
    if (!a || !data || size == 0 || size > SKNT_ICE_RECV_MAX)
        return;
    // Taken before the lock, so time spent waiting for it does not shift the arrival time.
    uint64_t now = sknt_os_monotonic_ms();
    std::lock_guard<std::mutex> hold(a->lock);
    // A full ring drops its oldest datagram in favour of the new one and counts the loss.
    if (a->recv_count == SKNT_ICE_RECV_RING) {
        a->recv_read = (a->recv_read + 1) % SKNT_ICE_RECV_RING;
        a->recv_count--;
        a->recv_drops++;
    }
    SkntIceRecvEntry& e = a->recv_ring[a->recv_write];
    memcpy(e.data, data, size);
    e.length = size;
    e.arrival_ms = now;
    a->recv_write = (a->recv_write + 1) % SKNT_ICE_RECV_RING;
    a->recv_count++;
}
