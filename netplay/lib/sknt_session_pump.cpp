// The session pump in its fixed order (ICE progress, receive, handshake resends and START,
// state transfer, keep-alive HELLO, input bundle, DELAY_SYNC resend), the receive loop that
// checks every datagram and hands it to its handler, the HELLO/READY/START/BYE handlers, the
// liveness queries and the statistics.
#include "netplay/lib/sknt_session.h"

#include "netplay/lib/sknt_session_internal.h"

#include <cstdio>
#include <cstring>

namespace {

// The timers are compared with > against these values, so a resend falls due one millisecond
// later: after 99 ms nothing is sent, after 100 ms it is. The keep-alive comes at 250 ms and
// DELAY_SYNC at 50 ms in the same way, rounded up to the next pump.
constexpr uint64_t k_handshake_resend_ms = 99;
constexpr uint64_t k_keepalive_ms = 249;
constexpr uint64_t k_delay_sync_resend_ms = 49;
constexpr uint64_t k_never_heard_floor_ms = 90000;

// Shared by all sessions of the process and not reset here, so the mismatch below is logged once
// per run, not once per match.
bool s_delay_mismatch_logged = false;

// A datagram of this tag with another session word. Counted only before anything of this
// session arrived: later ones are strays of an earlier match.
void note_foreign_session(SkntSession* s, uint32_t word)
{
    if (s->datagrams_received)
        return;
    // A different word restarts the count and the clock, so both describe one uninterrupted run of
    // the same foreign session. The log line needs a count of zero, so a later change of word
    // restarts them silently.
    if (!s->foreign_count || word != s->foreign_word) {
        if (!s->foreign_count)
            fprintf(stderr,
                    "skiff-net: the other side's datagrams carry session %u, this match %u — not linking (start both "
                    "with the same session number)\n",
                    unsigned(word), unsigned(s->config.session_word));
        s->foreign_word = word;
        s->foreign_count = 0;
        s->foreign_first_ms = sknt_os_monotonic_ms();
    }
    s->foreign_count++;
}

// Carries the committed delay along with the player count. A receiver with a non-zero local slot
// adopts that delay when the HELLO comes from slot 0, see on_hello.
void send_hello(SkntSession* s)
{
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    int n = sknt_proto_encode_hello(buf, sizeof buf, s->config.tag, s->config.session_word, s->wire_slot,
                                    s->config.player_count, s->committed_delay);
    send_raw(s, buf, n);
}

void send_ready(SkntSession* s)
{
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    send_raw(s, buf, sknt_proto_encode_ready(buf, sizeof buf, s->config.tag, s->config.session_word, s->wire_slot));
}

void send_start(SkntSession* s)
{
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    send_raw(s, buf, sknt_proto_encode_start(buf, sizeof buf, s->config.tag, s->config.session_word, 0));
}

// Both ways into state 3 end here: the host once everyone is ready, the others on START. Tick and
// state are set before the two calls, so both already see a running session at its start tick.
void enter_running(SkntSession* s, uint32_t tick)
{
    s->sim_tick = tick;
    s->state = 3;
    session_store_delay_inputs(s);
    send_input_bundle(s);
}

// A HELLO with another player count is ignored before anything else, even its wire version. A
// matching one moves state 1 to 2, which stops our own handshake HELLOs while READY goes on. After
// that only a non-zero local slot hearing slot 0 goes further, to follow the host's input delay.
void on_hello(SkntSession* s, const SkntMsg* m)
{
    if (m->player_count != s->config.player_count)
        return;
    if (m->wire_version != SKNT_PROTO_WIRE_VERSION) {
        if (!s->wire_version_mismatch)
            fprintf(stderr,
                    "skiff-net: peer slot %u speaks wire version %u, this build %u — not linking (update both to "
                    "the same build)\n",
                    unsigned(m->slot), unsigned(m->wire_version), unsigned(SKNT_PROTO_WIRE_VERSION));
        // Zero in this field means no mismatch was seen, so a peer that reports version 0 is
        // stored as 255. sknt_session_peer_wire_version_mismatch turns that back into -1.
        s->wire_version_mismatch = m->wire_version ? m->wire_version : 255;
        return;
    }
    if (s->state == 1)
        s->state = 2;
    if (s->config.local_slot == 0 || m->slot != 0)
        return;
    uint8_t d = m->input_delay;
    // Only delays 2 to 20 are taken over; a value outside that range or equal to the present one
    // changes nothing.
    if (d < 2 || d > 20 || d == s->committed_delay)
        return;
    // Before RUNNING a new delay also renews the stored delay inputs, since those depend on it. At
    // tick 0 of a running session only the two delay fields change, and from tick 1 on the delay
    // is fixed and a difference is merely logged.
    if (s->state != 3) {
        s->committed_delay = s->config.input_delay = d;
        session_store_delay_inputs(s);
    } else if (s->sim_tick == 0) {
        s->committed_delay = s->config.input_delay = d;
    } else if (!s_delay_mismatch_logged) {
        s_delay_mismatch_logged = true;
        fprintf(stderr, "skiff-net: HELLO delay mismatch local=%u peer=%u after RUNNING — not adopting\n",
                unsigned(s->committed_delay), unsigned(d));
    }
}

void on_ready(SkntSession* s, const SkntMsg* m)
{
    if (m->slot < s->config.player_count)
        s->ready_seen[m->slot] = 1;
    // A READY that arrives while the host already runs means its sender has not seen START yet, so
    // START is repeated. Peers already in state 3 ignore the extra copy in on_start.
    if (s->host && s->start_sent && s->state == 3 && session_slot_active(s, m->slot))
        send_start(s);
}

void on_start(SkntSession* s, const SkntMsg* m)
{
    if (s->state != 3)
        enter_running(s, m->start_tick);
}

// One BYE from any other slot sets the session-wide flag, while the mask records who left. The
// slot is checked before the shift so that it stays within the mask. Repeated BYEs change nothing
// further.
void on_bye(SkntSession* s, const SkntMsg* m)
{
    if (m->slot == s->wire_slot)
        return;
    s->bye_received = 1;
    if (m->slot < SKNT_MAX_SLOTS)
        s->bye_mask |= 1u << m->slot;
}

// Inactive slots are not waited for. The local slot does count if it is active, which is why
// pump_handshake marks it ready itself before the host asks.
bool all_ready(const SkntSession* s)
{
    for (int i = 0; i < s->config.player_count; i++) {
        if (i >= SKNT_MAX_SLOTS || !session_slot_active(s, i))
            continue;
        if (!s->ready_seen[i])
            return false;
    }
    return true;
}

void pump_handshake(SkntSession* s)
{
    uint64_t now = session_now(s);
    // State 1 sends both HELLO and READY, state 2 only READY. Each has its own timer, so the two
    // resend independently.
    if (s->state == 1 && now - s->last_hello_ms > k_handshake_resend_ms) {
        send_hello(s);
        s->last_hello_ms = now;
    }
    if ((s->state == 1 || s->state == 2) && now - s->last_ready_ms > k_handshake_resend_ms) {
        send_ready(s);
        s->last_ready_ms = now;
    }
    if (s->state != 1 && s->state != 2)
        return;
    if (!s->observer)
        s->ready_seen[s->config.local_slot] = 1;
    // The host starts the match as soon as every active slot is ready, even straight from state 1.
    // start_sent keeps this from happening twice and allows on_ready to answer late READYs with
    // another START.
    if (s->host && !s->start_sent && all_ready(s)) {
        send_start(s);
        s->start_sent = 1;
        enter_running(s, 0);
    }
}

void dispatch(SkntSession* s, const SkntMsg* m)
{
    switch (m->type) {
    case SKNT_MSG_HELLO: on_hello(s, m); break;
    case SKNT_MSG_READY: on_ready(s, m); break;
    case SKNT_MSG_START: on_start(s, m); break;
    case SKNT_MSG_INPUT: on_input(s, m); break;
    case SKNT_MSG_DELAY_SYNC: on_delay_sync(s, m); break;
    case SKNT_MSG_INPUT_CONFIRM: on_input_confirm(s, m); break;
    case SKNT_MSG_BYE: on_bye(s, m); break;
    case SKNT_MSG_STATE_BEGIN:
    case SKNT_MSG_STATE_CHUNK:
    case SKNT_MSG_STATE_ACK:
    case SKNT_MSG_STATE_PROBE:
    case SKNT_MSG_STATE_PROBE_REPLY:
    case SKNT_MSG_STATE_PROBE_DONE: on_state_message(s, m); break;
    default: on_control_message(s, m); break;
    }
}

// Whether the session has never heard anything for longer than its age allows.
bool never_heard_too_long(const SkntSession* s, uint32_t ms)
{
    if (s->state != 1 && s->state != 3)
        return false;
    // The patience for a first datagram is sixty times the caller's timeout, but at least 90
    // seconds: ms = 1000 gives 60000 and is raised to 90000, ms = 2000 gives 120000. The
    // multiplication is done in 64 bits so that a large ms cannot wrap.
    uint64_t limit = uint64_t(ms) * 60u;
    if (limit < k_never_heard_floor_ms)
        limit = k_never_heard_floor_ms;
    uint64_t now = sknt_os_monotonic_ms();
    return now >= s->created_ms && now - s->created_ms > limit;
}

} // namespace

// Callers pass an encoder's result without looking at it, so a failed encoding with a length below
// 1 ends here. Tagging works in the caller's buffer with SKNT_PROTO_MAX_DATAGRAM as its capacity,
// so whoever sends an epoch-tagged type must provide a buffer of that full size.
int send_raw(SkntSession* s, uint8_t* datagram, int length)
{
    if (!s || !datagram || length < 1)
        return -1;
    // The message type sits in bytes 4 and 5, low byte first: 20 and 0 give type 20. The length
    // test comes first so that both bytes are known to exist.
    if (length >= 14 && sknt_proto_is_rb_control(uint16_t(datagram[4] | datagram[5] << 8))) {
        length = sknt_proto_tag_rb_epoch(datagram, size_t(length), SKNT_PROTO_MAX_DATAGRAM, s->rb_epoch);
        if (length < 0 || length > SKNT_PROTO_MAX_DATAGRAM - 2)
            return -1;
    }
    return sknt_transport_send(&s->transport, datagram, size_t(length));
}

// Reads until the transport has nothing more (result 0 or below) or the budget is spent, in which
// case the last positive length is returned. Rejected datagrams use up budget too, so a flood of
// strays cannot hold the pump. The budget is larger during a state transfer, which arrives as many
// chunks.
int pump_recv(SkntSession* s)
{
    int budget = state_transfer_active(s) ? 512 : 64;
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    int n = 0;
    for (int i = 0; i < budget; i++) {
        n = sknt_transport_recv(&s->transport, buf, sizeof buf);
        if (n <= 0)
            return n;
        // One message record in the session is reused for every datagram, so a handler must copy
        // whatever it wants to keep.
        SkntMsg* m = &s->rx_msg;
        if (sknt_proto_decode(buf, size_t(n), s->config.tag, m) != 0)
            continue;
        if (m->session != s->config.session_word) {
            note_foreign_session(s, m->session);
            continue;
        }
        // START is credited to slot 0, and DELAY_SYNC to nobody, so it refreshes the session's
        // liveness but no single slot's.
        int from = m->type == SKNT_MSG_DELAY_SYNC ? -1 : m->type == SKNT_MSG_START ? 0 : m->slot;
        // Tag and session word have both matched by now. Accepting the pending peer any earlier
        // would let a stray datagram settle whom the transport talks to.
        sknt_transport_accept_pending_peer(&s->transport);
        uint64_t now = session_now(s);
        s->last_recv_ms = now;
        // Zero means never heard, so a clock reading of 0 is stored as 1. Our own wire slot is
        // left out, so an echo does not count as a peer.
        if (from >= 0 && from < SKNT_MAX_SLOTS && from != s->wire_slot)
            s->last_heard_ms[from] = now ? now : 1;
        s->datagrams_received++;
        // Checked after the liveness fields on purpose of order: a control message of another
        // rollback epoch is not handled, yet still proves that its sender is alive.
        if (sknt_proto_is_rb_control(m->type) && m->rb_epoch != s->rb_epoch)
            continue;
        dispatch(s, m);
    }
    return n;
}

void sknt_session_pump(SkntSession* s)
{
    if (!s)
        return;
    session_ice_progress(s);
    pump_recv(s);
    pump_handshake(s);
    if (s->probe.active)
        state_drive_probe(s);
    // A transfer gets several rounds within one pump, so acknowledgements can release further data
    // without waiting for the next call. At most the sender is driven four times and the socket
    // read five times, counting the read above; the last read picks up replies to the last drive.
    if (state_transfer_active(s)) {
        state_drive_sender(s);
        for (int i = 0; i < 3 && state_transfer_unfinished(s); i++) {
            pump_recv(s);
            state_drive_sender(s);
        }
        if (state_transfer_unfinished(s))
            pump_recv(s);
    }
    // The clock is read again because the receive and transfer rounds above may have taken time.
    uint64_t now = session_now(s);
    // While inputs are held back or the state is busy, HELLO keeps the peers' last_recv_ms and
    // last_heard_ms fresh, so that they do not take the pause for a disconnect.
    if (s->state == 3 && (s->input_send_suppressed || s->state_busy) && now - s->last_hello_ms > k_keepalive_ms) {
        send_hello(s);
        s->last_hello_ms = now;
    }
    send_input_bundle(s);
    session_pump_confirms(s);
    // A last_delay_sync_ms of 0 means none was sent yet, so the first one goes out at once.
    if (s->state == 3 && s->delay_pending &&
        (s->last_delay_sync_ms == 0 || now - s->last_delay_sync_ms > k_delay_sync_resend_ms))
        send_delay_sync(s);
}

// Only plain UDP can wait on its socket. With another transport this sleeps the whole time and
// returns 0, which then does not mean that nothing arrived; the caller should pump either way.
int sknt_session_wait_recv(SkntSession* s, int ms)
{
    if (!s)
        return 0;
    if (s->transport.kind == SKNT_TRANSPORT_UDP)
        return sknt_os_poll_recv(s->transport.socket, ms) == 1;
    if (ms > 0)
        sknt_os_sleep_micros(uint32_t(ms) * 1000u);
    return 0;
}

int sknt_session_send_bye(SkntSession* s)
{
    if (!s || s->transport.kind == SKNT_TRANSPORT_NONE)
        return -1;
    uint8_t buf[SKNT_PROTO_SMALL_DATAGRAM];
    int n = sknt_proto_encode_bye(buf, sizeof buf, s->config.tag, s->config.session_word, s->wire_slot);
    // Three copies, because a BYE is not acknowledged and nothing resends it. Receiving more than
    // one is harmless, as on_bye only sets flags.
    for (int i = 0; i < 3; i++)
        send_raw(s, buf, n);
    return 0;
}

// Answers for the session as a whole: a BYE from any one peer is enough, and so is silence from
// all of them together. With ms = 0 only the BYE counts. Use the per-slot query when one of
// several peers may leave.
int sknt_session_peer_disconnected(const SkntSession* s, uint32_t ms)
{
    if (!s)
        return 0;
    if (s->bye_received)
        return 1;
    if (ms == 0)
        return 0;
    if (s->last_recv_ms != 0) {
        uint64_t now = session_now(s);
        // If the clock reads earlier than the last arrival, the unsigned difference would be huge,
        // so the order is tested first and the peer counts as present.
        return now >= s->last_recv_ms && now - s->last_recv_ms >= ms;
    }
    return never_heard_too_long(s, ms);
}

int sknt_session_peer_slot_disconnected(const SkntSession* s, int slot, uint32_t ms)
{
    // The slot's range is settled before it is used as an index or shift count. The local slot and
    // inactive slots never count as disconnected.
    if (!s || slot < 0 || slot >= s->config.player_count || slot >= SKNT_MAX_SLOTS ||
        slot == s->config.local_slot || !session_slot_active(s, slot))
        return 0;
    if (s->bye_mask >> slot & 1u)
        return 1;
    if (ms == 0)
        return 0;
    if (s->last_heard_ms[slot] == 0)
        return never_heard_too_long(s, ms);
    uint64_t now = session_now(s);
    return now >= s->last_heard_ms[slot] && now - s->last_heard_ms[slot] >= ms;
}

uint32_t sknt_session_disconnected_peers(const SkntSession* s, uint32_t ms)
{
    uint32_t mask = 0;
    for (int i = 0; s && i < SKNT_MAX_SLOTS && i < s->config.player_count; i++)
        if (sknt_session_peer_slot_disconnected(s, i, ms))
            mask |= 1u << i;
    return mask;
}

// Restarts the silence clocks as if every active peer had just spoken, for instance after a long
// local pause. Slots never heard before also get a time, so they leave the long first-contact rule
// and fall under the ordinary timeout. A BYE is not undone.
void sknt_session_touch_peer_liveness(SkntSession* s)
{
    if (!s)
        return;
    uint64_t now = session_now(s);
    if (now == 0)
        now = 1;
    for (int i = 0; i < SKNT_MAX_SLOTS && i < s->config.player_count; i++)
        if (i != s->config.local_slot && session_slot_active(s, i) && !(s->bye_mask >> i & 1u))
            s->last_heard_ms[i] = now;
    if (!s->bye_received)
        s->last_recv_ms = now;
}

// Reports only an explicit BYE; silence, however long, does not show up here.
int sknt_session_peer_gone(const SkntSession* s, int slot)
{
    if (!s || slot < 0 || slot >= SKNT_MAX_SLOTS || slot >= s->config.player_count || slot == s->config.local_slot)
        return 0;
    return int(s->bye_mask >> slot & 1u);
}

uint32_t sknt_session_peer_gone_mask(const SkntSession* s)
{
    return s ? s->bye_mask : 0;
}

// Returns -1 for an invalid or local slot and for one never heard, so a caller can tell that from
// 0, which means heard just now.
int64_t sknt_session_peer_rx_age_ms(const SkntSession* s, int slot)
{
    if (!s || slot < 0 || slot >= SKNT_MAX_SLOTS || slot >= s->config.player_count || slot == s->config.local_slot ||
        s->last_heard_ms[slot] == 0)
        return -1;
    uint64_t now = session_now(s);
    return now > s->last_heard_ms[slot] ? int64_t(now - s->last_heard_ms[slot]) : 0;
}

int sknt_session_peer_wire_version_mismatch(const SkntSession* s)
{
    if (!s || !s->wire_version_mismatch)
        return 0;
    return s->wire_version_mismatch == 255 ? -1 : s->wire_version_mismatch;
}

// True only after at least three datagrams in a row with the same foreign word, the first at least
// ms ago, and only while nothing of this session has arrived. word is written only when the result
// is 1.
int sknt_session_foreign_session(const SkntSession* s, uint32_t ms, uint32_t* word)
{
    if (!s || s->datagrams_received || s->foreign_count < 3 || sknt_os_monotonic_ms() - s->foreign_first_ms < ms)
        return 0;
    if (word)
        *word = s->foreign_word;
    return 1;
}

namespace {

void stats_path(const SkntSession* s, SkntSessionStats* o)
{
    // With a hub the path text follows from the ICE state alone, which the caller must have put
    // into o->ice_state before. The drops of all hub agents are added up onto the zeroed record.
    if (s->hub_mask) {
        int st = o->ice_state;
        snprintf(o->path, sizeof o->path, "%s", st == 4 ? "hub" : st == 5 ? "failed" : "pending");
        for (int i = 1; i < SKNT_MAX_SLOTS; i++)
            if (s->hub_agents[i])
                o->ice_recv_drops += sknt_ice_agent_recv_drops(s->hub_agents[i]);
        return;
    }
    if (!s->ice_agent) {
        snprintf(o->path, sizeof o->path, "lan");
        return;
    }
    sknt_ice_agent_selected_info(s->ice_agent, o->path, sizeof o->path, o->local_candidate,
                                 sizeof o->local_candidate, o->remote_candidate, sizeof o->remote_candidate);
    // A failed state overrides whatever path the agent gave. An empty path becomes "pending"
    // except in states 3 and 4, where it stays empty.
    if (o->ice_state == 5)
        snprintf(o->path, sizeof o->path, "failed");
    else if (!o->path[0] && o->ice_state != 3 && o->ice_state != 4)
        snprintf(o->path, sizeof o->path, "pending");
    o->ice_recv_drops = sknt_ice_agent_recv_drops(s->ice_agent);
}

void stats_transfer(const SkntSession* s, SkntSessionStats* o)
{
    const SkntStateSender& tx = s->sender;
    if (tx.active) {
        o->transfer_active = 1;
        o->transfer_kind = tx.kind;
        o->sending = 1;
        o->transfer_size = tx.size;
        // Progress is that of the slowest receiver: with size 1000 and acknowledgements of 1000
        // and 400 it is 400, and only the first receiver enters the done mask.
        uint32_t low = tx.size;
        for (int i = 0; i < SKNT_MAX_SLOTS; i++) {
            if (!(tx.receivers >> i & 1u))
                continue;
            if (tx.acked[i] < low)
                low = tx.acked[i];
            if (tx.acked[i] >= tx.size)
                o->sender_done_mask |= 1u << i;
        }
        o->transfer_progress = low;
        o->sender_receiver_mask = tx.receivers;
    } else {
        // Our own sending takes precedence in the shared fields. Otherwise they describe the first
        // active receiver, and a probe only if there is none; inbound_mask below names all active
        // receivers.
        for (int i = 0; i < SKNT_MAX_SLOTS; i++) {
            if (!s->receivers[i].active)
                continue;
            o->transfer_active = 1;
            o->transfer_kind = s->receivers[i].kind;
            o->transfer_size = s->receivers[i].size;
            o->transfer_progress = s->receivers[i].contiguous;
            break;
        }
        if (!o->transfer_active && s->probe.active) {
            o->transfer_active = 1;
            o->transfer_kind = s->probe.kind;
        }
    }
    for (int i = 0; i < SKNT_MAX_SLOTS; i++)
        if (s->receivers[i].active)
            o->inbound_mask |= uint8_t(1u << i);
    if (s->probe.active && s->probe.ours) {
        o->probe_receivers = s->probe.receivers;
        o->probe_answered = s->probe.answered & s->probe.receivers;
    }
    o->transfer_failed = s->transfer_failed;
    o->failed_transfer_id = s->failed_transfer_id;
    o->failed_expected_checksum = s->failed_expected_checksum;
    o->failed_actual_checksum = s->failed_actual_checksum;
}

} // namespace

// The record is zeroed before the session is checked, so a null session yields all zeros.
// ice_state has to be filled before stats_path, which reads it from the record.
void sknt_session_get_stats(const SkntSession* s, SkntSessionStats* out)
{
    if (!out)
        return;
    memset(out, 0, sizeof *out);
    if (!s)
        return;
    uint64_t now = session_now(s);
    out->sim_tick = s->sim_tick;
    out->committed_delay = s->committed_delay;
    out->local_slot = s->config.local_slot;
    out->player_count = s->config.player_count;
    out->running = s->state == 3;
    out->bye_received = s->bye_received;
    out->ms_since_recv = s->last_recv_ms && now > s->last_recv_ms ? now - s->last_recv_ms : 0;
    bool any_remote = false;
    for (int i = 0; i < s->config.player_count && i < SKNT_MAX_SLOTS; i++) {
        if (i == s->config.local_slot || !session_slot_active(s, i))
            continue;
        any_remote = true;
        // The ring of slot i is rings[1 + i].
        uint32_t tip = sknt_ring_highest_valid(&s->rings[1 + i]);
        if (tip > out->highest_remote_tip)
            out->highest_remote_tip = tip;
    }
    // The unsigned difference is read as signed, so a tip behind the simulation gives a negative
    // lead: tip 95 at tick 97 gives -2.
    out->remote_lead = any_remote ? int32_t(out->highest_remote_tip - s->sim_tick) : 0;
    out->stall_reason = s->stall_reason;
    out->consecutive_stalls = s->consecutive_stalls;
    out->admitted_ticks = s->admitted_ticks;
    out->stall_episodes = s->stall_episodes;
    out->current_stall_ms = s->current_stall_ms;
    out->longest_stall_ms = s->longest_stall_ms;
    // A stall still in progress is measured up to now and may raise the longest one, but only in
    // the copy handed out; the session itself is not changed.
    if (s->stall_start_ms && now >= s->stall_start_ms) {
        out->current_stall_ms = uint32_t(now - s->stall_start_ms);
        if (out->current_stall_ms > out->longest_stall_ms)
            out->longest_stall_ms = out->current_stall_ms;
    }
    out->input_desync = s->input_desync;
    out->desync_tick = s->desync_tick;
    out->desync_local_hash = s->desync_local_hash;
    out->desync_peer_hash = s->desync_peer_hash;
    out->ice_state = sknt_session_ice_state(s);
    stats_path(s, out);
    stats_transfer(s, out);
    out->datagrams_received = s->datagrams_received;
    out->bundles_sent = s->bundles_sent;
    out->bye_mask = s->bye_mask;
    for (int i = 0; i < SKNT_MAX_SLOTS; i++) {
        if (i == s->config.local_slot || i >= s->config.player_count || s->last_heard_ms[i] == 0)
            out->silence_ms[i] = -1;
        else
            out->silence_ms[i] = now > s->last_heard_ms[i] ? int64_t(now - s->last_heard_ms[i]) : 0;
    }
}
