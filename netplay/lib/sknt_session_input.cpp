// The lockstep core: local inputs sampled ahead by the input delay and sent in redundant INPUT
// bundles, remote inputs kept per slot, a tick admitted only when every active slot's input is
// held and every peer confirmed the same input hash, the delay changes agreed with DELAY_SYNC,
// the stall reasons of a waiting tick, and the resets after a state load.
#include "netplay/lib/sknt_session.h"

#include "netplay/lib/sknt_proto_bytes.h"
#include "netplay/lib/sknt_session_internal.h"

#include <cstring>

namespace {

// This limit holds back only a bundle whose tip has not moved; a new tip is sent at once.
constexpr uint64_t k_bundle_repeat_ms = 8;
// Compared with > in the refresh pass, while the prepare pace below is compared with >=, so in
// whole milliseconds both allow a resend from 4 ms on.
constexpr uint64_t k_confirm_resend_ms = 3;
constexpr uint64_t k_confirm_prepare_ms = 4;
// A side that does not admit (starvation, a synchronised save or load, a rollback driver) still
// holds confirmations a peer may have lost; the pump sends them again at this pace.
constexpr uint64_t k_confirm_pump_ms = 16;
// sknt_session_request_delay_change clamps to this range, while on_delay_sync drops a message
// outside it.
constexpr int k_min_delay = 2;
constexpr int k_max_delay = 20;

// Zero means "not set" in the stored times (last_confirm_ms, arrival_ms, stall_start_ms), so a
// clock reading of 0 is stored as 1.
uint64_t now_nonzero(const SkntSession* s)
{
    uint64_t now = session_now(s);
    return now ? now : 1;
}

// For an observer the local slot equals the player count, so every active player slot counts as
// remote.
bool is_remote(const SkntSession* s, int slot)
{
    return slot >= 0 && slot < s->config.player_count && slot < SKNT_MAX_SLOTS && slot != s->config.local_slot &&
           session_slot_active(s, slot);
}

SkntInput empty_input(uint32_t tick)
{
    SkntInput e{};
    e.tick = tick;
    e.valid = 1;
    return e;
}

// The callback's tick is not relied on: it is asked about the current tick while the input belongs
// to a later one, so callers must set e.tick before storing.
SkntInput sample_local(SkntSession* s, uint32_t tick)
{
    SkntInput e{};
    s->cb.sample_local(tick, &e, s->cb.user);
    if (e.length > SKNT_PROTO_MAX_PAYLOAD)
        e.length = SKNT_PROTO_MAX_PAYLOAD;
    e.valid = 1;
    return e;
}

// Runs after each change of sim_tick, so a side switches exactly when it reaches the agreed tick.
// committed_delay and config.input_delay always change together here.
void apply_due_delay(SkntSession* s)
{
    if (s->delay_pending && s->sim_tick >= s->pending_tick) {
        s->committed_delay = s->config.input_delay = s->pending_delay;
        s->delay_pending = 0;
    }
}

void commit_delay(SkntSession* s, uint8_t delay)
{
    s->committed_delay = s->config.input_delay = delay;
    s->delay_pending = 0;
}

// The send time is kept per window position and shared by the refresh and prepare passes, so
// neither repeats what the other has just sent.
void send_confirm(SkntSession* s, uint32_t tick, uint32_t hash)
{
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    send_raw(s, buf,
             sknt_proto_encode_input_confirm(buf, sizeof buf, s->config.tag, s->config.session_word, s->wire_slot,
                                             s->rb_epoch, tick, hash));
    s->last_confirm_ms[tick % SKNT_CONFIRM_WINDOW] = now_nonzero(s);
}

// The flag stays up and blocks admission until session_clear_confirm_tables lowers it. A later
// mismatch replaces the recorded tick and hashes.
void record_desync(SkntSession* s, uint32_t tick, uint32_t local_hash, uint32_t peer_hash)
{
    s->input_desync = 1;
    s->desync_tick = tick;
    s->desync_local_hash = local_hash;
    s->desync_peer_hash = peer_hash;
}

// One resolved input per slot: false when an active slot's input is missing.
bool gather_inputs(const SkntSession* s, uint32_t tick, SkntInput* out)
{
    // Ring 0 holds the local inputs and ring 1 + i those of remote slot i. An inactive slot gets
    // an empty input, so it never holds up a tick. On false, out is only partly filled.
    for (int i = 0; i < s->config.player_count; i++) {
        bool ok = true;
        if (i == s->config.local_slot && !s->observer)
            ok = sknt_ring_get(&s->rings[0], tick, &out[i]);
        else if (session_slot_active(s, i))
            ok = sknt_ring_get(&s->rings[1 + i], tick, &out[i]);
        else
            out[i] = empty_input(tick);
        if (!ok)
            return false;
        out[i].tick = tick;
    }
    return true;
}

// Returns false both for a missing input and for a hash mismatch; the caller tells them apart by
// input_desync.
bool prepare_wire_confirm(SkntSession* s, uint32_t tick)
{
    SkntInput inputs[SKNT_MAX_SLOTS];
    if (!gather_inputs(s, tick, inputs))
        return false;
    uint32_t hash = sknt_session_input_hash(tick, inputs, s->config.player_count, session_active_mask(s));
    // Ticks 128 apart share a position (300 and 172 both give 44), so an entry counts only when
    // its valid flag is set and its stored tick matches.
    int pos = int(tick % SKNT_CONFIRM_WINDOW);
    s->local_tick[pos] = tick;
    s->local_hash[pos] = hash;
    s->local_valid[pos] = 1;
    // A peer's confirmation may arrive before the local hash exists. It is compared here in that
    // case and in on_input_confirm in the other, so whichever side comes second finds the
    // mismatch.
    for (int j = 0; j < SKNT_MAX_SLOTS; j++) {
        if (!is_remote(s, j) || !s->peer_valid[pos][j] || s->peer_tick[pos][j] != tick)
            continue;
        if (s->peer_hash[pos][j] != hash) {
            record_desync(s, tick, hash, s->peer_hash[pos][j]);
            return false;
        }
    }
    uint64_t now = session_now(s);
    if (s->last_confirm_ms[pos] == 0 || now - s->last_confirm_ms[pos] >= k_confirm_prepare_ms)
        send_confirm(s, tick, hash);
    return true;
}

// With no active remote slot the local hash alone is enough. A peer entry left from another tick
// counts as missing, not as a mismatch.
bool wire_confirmations_agree(const SkntSession* s, uint32_t tick)
{
    int pos = int(tick % SKNT_CONFIRM_WINDOW);
    if (!s->local_valid[pos] || s->local_tick[pos] != tick)
        return false;
    for (int j = 0; j < SKNT_MAX_SLOTS; j++)
        if (is_remote(s, j) && (!s->peer_valid[pos][j] || s->peer_tick[pos][j] != tick ||
                                s->peer_hash[pos][j] != s->local_hash[pos]))
            return false;
    return true;
}

// Returns 0 so that sknt_session_try_admit can return it directly. Only the first stall of an
// unbroken run opens an episode: five failed tries and then an admission add five stalls but one
// episode.
int stall(SkntSession* s, uint32_t reason)
{
    if (s->consecutive_stalls == 0)
        s->stall_episodes++;
    s->consecutive_stalls++;
    s->stall_reason = reason;
    uint64_t now = now_nonzero(s);
    if (!s->stall_start_ms)
        s->stall_start_ms = now;
    // A clock that steps backwards gives 0 instead of a huge unsigned difference.
    s->current_stall_ms = now >= s->stall_start_ms ? uint32_t(now - s->stall_start_ms) : 0;
    if (s->current_stall_ms > s->longest_stall_ms)
        s->longest_stall_ms = s->current_stall_ms;
    return 0;
}

void admitted(SkntSession* s)
{
    uint64_t now = session_now(s);
    // After an admission this keeps the length of the wait that has just ended, or 0 when the tick
    // passed at the first try.
    s->current_stall_ms = s->stall_start_ms && now >= s->stall_start_ms ? uint32_t(now - s->stall_start_ms) : 0;
    if (s->current_stall_ms > s->longest_stall_ms)
        s->longest_stall_ms = s->current_stall_ms;
    s->stall_start_ms = 0;
    s->stall_reason = SKNT_STALL_OK;
    s->consecutive_stalls = 0;
    s->admitted_ticks++;
}

// The confirmations of the window around tick sent again once older than resend_ms; with
// prepare, the ticks not yet confirmed locally are prepared (admission's pass).
void refresh_confirm_window(SkntSession* s, uint32_t tick, uint64_t resend_ms, bool prepare)
{
    // With resend depth 10 and delay 4, w is 14, so tick 100 covers 78 to 104. At the limits, w =
    // 56 and delay 20, the pass covers 85 ticks; that stays below SKNT_CONFIRM_WINDOW, so no two
    // of them share a position.
    uint32_t w = uint32_t(s->config.resend_depth) + s->committed_delay;
    w = w < 8 ? 8 : w > 56 ? 56 : w;
    uint32_t first = tick >= 8 + w ? tick - 8 - w : 0;
    uint64_t now = session_now(s);
    // Admission's passes set this too, so the pump's slower resend stays quiet while ticks are
    // being tried.
    s->last_confirm_refresh_ms = now ? now : 1;
    // Counted, not compared with the last tick: near the end of the tick space t wraps.
    for (uint32_t i = 0, t = first, span = tick - first + s->committed_delay; i <= span; i++, t++) {
        int pos = int(t % SKNT_CONFIRM_WINDOW);
        if (s->local_valid[pos] && s->local_tick[pos] == t) {
            if (s->last_confirm_ms[pos] == 0 || now - s->last_confirm_ms[pos] > resend_ms)
                send_confirm(s, t, s->local_hash[pos]);
        } else if (prepare) {
            // Reaches up to the delay past the current tick: a future tick whose inputs are all
            // held is confirmed early, which saves a round trip when its turn comes. A tick with a
            // missing input is left for a later pass.
            prepare_wire_confirm(s, t);
        }
    }
}

// even_while_busy lifts only the state_busy check; an observer, a session that is not running and
// suppressed sending still stop the bundle.
void send_bundle(SkntSession* s, bool even_while_busy)
{
    if (s->observer || s->state != 3 || s->input_send_suppressed || (s->state_busy && !even_while_busy))
        return;
    uint32_t delay = s->committed_delay;
    uint32_t tip = s->sim_tick + delay;
    uint64_t now = session_now(s);
    if (s->bundle_sent && s->last_bundle_tip == tip && now - s->last_bundle_ms < k_bundle_repeat_ms)
        return;
    // The bundle must reach from the current tick to the tip even with a small resend depth. With
    // depth 3, delay 5 and sim_tick 100, n becomes 6 and the bundle runs from 100 to 105.
    uint32_t n = s->config.resend_depth ? s->config.resend_depth : 1;
    if (delay >= n)
        n = delay + 1;
    int64_t first = int64_t(tip) + 1 - n;
    if (first < 0)
        first = 0;
    int pc = s->config.player_count;
    // With two players the bundle stretches back to the tick after the peer's reported one, but to
    // no more than 64 ticks. For tip 200, a report of 150 gives 151, while a report of 50 gives
    // 137.
    if (pc < 3) {
        if (s->peer_held_tick < tip) {
            int64_t lower = int64_t(s->peer_held_tick) + 1;
            if (tip >= 64 && int64_t(tip) - lower > 64)
                lower = int64_t(tip) - 63;
            if (lower < first)
                first = lower;
        }
    } else {
        // With three or more players one bundle serves all peers, so the lowest need decides. -1
        // means no remote slot was found. A peer that has not reported counts as needing tick 0,
        // and a report of 0xFFFFFFFF (nothing held in sequence) wraps to 0 as well.
        int64_t low = -1;
        for (int j = 0; j < SKNT_MAX_SLOTS; j++) {
            if (!is_remote(s, j))
                continue;
            int64_t v = s->peer_ack_known[j] ? int64_t(uint32_t(s->peer_ack[j] + 1u)) : 0;
            if (low < 0 || v < low)
                low = v;
        }
        if (low >= 0) {
            if (uint64_t(tip) + 1 >= 65 && low < int64_t(tip) - 63)
                low = int64_t(tip) - 63;
            if (low < first)
                first = low;
        }
    }
    SkntInput batch[SKNT_PROTO_MAX_INPUTS];
    int count = 0;
    bool sent = false;
    // With two players this is the peer's ring. With more it covers only the next slot, and
    // contiguous_through carries the acknowledgement for each slot.
    uint32_t held = sknt_ring_highest_valid(&s->rings[1 + (s->config.local_slot + 1) % pc]);
    auto flush = [&]() {
        uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
        int len = pc < 3 ? sknt_proto_encode_input(buf, sizeof buf, s->config.tag, s->config.session_word,
                                                   s->wire_slot, s->rb_epoch, held, batch, count)
                         : sknt_proto_encode_input_acks(buf, sizeof buf, s->config.tag, s->config.session_word,
                                                        s->wire_slot, s->rb_epoch, held, batch, count,
                                                        s->contiguous_through, pc);
        if (len > 0) {
            send_raw(s, buf, len);
            s->bundles_sent++;
            sent = true;
        }
        count = 0;
    };
    // Counted like the confirmation window, so the loop ends even where t wraps. Ticks not held
    // locally are left out, and a full batch goes out as its own datagram.
    for (uint32_t i = 0, t = uint32_t(first), span = tip - uint32_t(first); i <= span; i++, t++) {
        if (!sknt_ring_get(&s->rings[0], t, &batch[count]))
            continue;
        if (++count == SKNT_PROTO_MAX_INPUTS)
            flush();
    }
    if (count)
        flush();
    // The repeat limit starts only when something was encoded; otherwise the next call tries again
    // at once.
    if (sent) {
        s->last_bundle_ms = now;
        s->last_bundle_tip = tip;
        s->bundle_sent = 1;
    }
}

// Decides whether a received input is outside the useful range. At sim_tick 200 with depth 10 and
// delay 4, ticks above 222 are refused and 182 to 222 are accepted. Below 182 an input is kept
// only if it lies beyond everything held from that slot and is at most 64 ticks old. Before the
// running state nothing is refused.
bool skip_entry(const SkntSession* s, int from, uint32_t t)
{
    if (s->state != 3)
        return false;
    // Held in 64 bits so the sums below cannot wrap near the end of the tick space.
    uint64_t u = s->sim_tick, depth = s->config.resend_depth;
    if (t > u + depth + s->committed_delay + 8)
        return true;
    if (u > depth + 8 && t < u - depth - 8) {
        const SkntInputRing* r = &s->rings[1 + from];
        SkntInput held;
        if (sknt_ring_get(r, t, &held) || sknt_ring_highest_valid(r) >= t)
            return true;
        if (u > 64 && uint64_t(t) + 64 < u)
            return true;
    }
    return false;
}

} // namespace

// 32-bit FNV-1a over the tick, then for each slot a length byte, a zero byte and the payload.
// Peers compare the results, so byte order, player count and active mask must be the same on every
// side; a change on one side alone shows up as a desync.
uint32_t sknt_session_input_hash(uint32_t tick, const SkntInput* inputs, int player_count, uint32_t active_mask)
{
    uint8_t head[4];
    sknt_bytes::put32(head, tick);
    uint32_t h = 0x811C9DC5u;
    auto mix = [&h](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; i++) {
            h ^= p[i];
            h *= 16777619u;
        }
    };
    mix(head, 4);
    for (int i = 0; i < player_count; i++) {
        bool active = i < SKNT_MAX_SLOTS && (active_mask >> i & 1u) && inputs;
        // An inactive slot, or a null inputs pointer, hashes as length 0. The length keeps slots
        // apart: payload 05 in slot 0 of two mixes 01 00 05 00 00, in slot 1 it mixes 00 00 01 00
        // 05.
        uint8_t len = active ? uint8_t(inputs[i].length > 32 ? 32 : inputs[i].length) : 0;
        uint8_t pre[2] = {len, 0};
        mix(pre, 2);
        if (len)
            mix(inputs[i].payload, len);
    }
    return h;
}

void send_input_bundle(SkntSession* s)
{
    send_bundle(s, false);
}

// Admission at tick t samples the input for t + delay, so the first ticks have no sample of their
// own. With delay 4, tick 0 produces the input for 4, and 0 to 3 are filled here. Ticks already
// held are kept.
void session_store_delay_inputs(SkntSession* s)
{
    for (uint32_t t = 0; t < s->committed_delay; t++)
        if (!sknt_ring_get(&s->rings[0], t, nullptr)) {
            SkntInput e = empty_input(t);
            sknt_ring_store(&s->rings[0], &e);
        }
}

void send_delay_sync(SkntSession* s)
{
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    send_raw(s, buf,
             sknt_proto_encode_delay_sync(buf, sizeof buf, s->config.tag, s->config.session_word, s->pending_delay,
                                          s->pending_tick));
    s->last_delay_sync_ms = now_nonzero(s);
}

void session_pump_confirms(SkntSession* s)
{
    // Only confirmations made before are sent: the pump prepares none, so a rollback match that
    // admits without them sends nothing here.
    if (s->observer || s->state != 3 || s->input_send_suppressed || s->state_busy)
        return;
    // The pace counts from the last pass of either kind, admission's or the pump's.
    uint64_t now = session_now(s);
    if (s->last_confirm_refresh_ms && now - s->last_confirm_refresh_ms < k_confirm_pump_ms)
        return;
    refresh_confirm_window(s, s->sim_tick, k_confirm_pump_ms, false);
}

void on_input(SkntSession* s, const SkntMsg* m)
{
    // Ticks restart at 0 after a hard resync, so an input of another epoch could carry a current
    // tick number and be stored as the wrong one.
    if (m->rb_epoch != s->rb_epoch)
        return;
    int from = m->slot;
    if (from >= s->config.player_count || from >= SKNT_MAX_SLOTS || from == s->config.local_slot)
        return;
    int pc = s->config.player_count;
    SkntInputRing* ring = &s->rings[1 + from];
    for (uint32_t i = 0; i < m->input_count && i < uint32_t(SKNT_PROTO_MAX_INPUTS); i++) {
        SkntInput e = m->inputs[i];
        // The first copy of a tick wins. Bundles repeat ticks on purpose, and a held input may
        // already be part of a confirmed hash, so it must not change.
        if (skip_entry(s, from, e.tick) || sknt_ring_get(ring, e.tick, nullptr))
            continue;
        e.valid = 1;
        sknt_ring_store(ring, &e);
        if (pc >= 3) {
            // Starts at 0xFFFFFFFF, so the first tick looked for is 0. Holding 0, 1 and 3 leaves
            // it at 1; when 2 arrives it moves on to 3.
            uint32_t& ct = s->contiguous_through[from];
            while (sknt_ring_get(ring, ct + 1u, nullptr))
                ct++;
        }
        s->arrival_ms[from][e.tick % SKNT_RING_SIZE] = now_nonzero(s);
        s->arrival_tick[from][e.tick % SKNT_RING_SIZE] = e.tick;
    }
    // The peer cannot hold a tick this side never produced: a higher report (corrupt or forged)
    // would keep every later bundle from reaching back to the peer's gap.
    const uint32_t produced = sknt_ring_highest_valid(&s->rings[0]);
    // Reports only move forward, so a reordered datagram cannot take an acknowledgement back.
    // 0xFFFFFFFF is taken only as a peer's first report; any real tick then replaces it.
    if (pc >= 3) {
        int me = s->config.local_slot;
        if (session_slot_active(s, from) && m->ack_count == pc && me < m->ack_count) {
            uint32_t v = m->acks[me];
            if (v == 0xFFFFFFFFu || v <= produced) {
                if (!s->peer_ack_known[from]) {
                    s->peer_ack[from] = v;
                    s->peer_ack_known[from] = 1;
                } else if (v != 0xFFFFFFFFu && (s->peer_ack[from] == 0xFFFFFFFFu || s->peer_ack[from] < v)) {
                    s->peer_ack[from] = v;
                }
            }
        }
    } else if (m->highest_tick > s->peer_held_tick && m->highest_tick <= produced) {
        s->peer_held_tick = m->highest_tick;
    }
}

void on_input_confirm(SkntSession* s, const SkntMsg* m)
{
    // The epoch check keeps a confirmation from before a resync from being compared with the new
    // tick of the same number.
    if (m->rb_epoch != s->rb_epoch || m->slot >= s->config.player_count || m->slot == s->config.local_slot)
        return;
    int pos = int(m->confirm_tick % SKNT_CONFIRM_WINDOW);
    s->peer_tick[pos][m->slot] = m->confirm_tick;
    s->peer_hash[pos][m->slot] = m->confirm_hash;
    s->peer_valid[pos][m->slot] = 1;
    if (s->local_valid[pos] && s->local_tick[pos] == m->confirm_tick && s->local_hash[pos] != m->confirm_hash)
        record_desync(s, m->confirm_tick, s->local_hash[pos], m->confirm_hash);
}

void on_delay_sync(SkntSession* s, const SkntMsg* m)
{
    // No sender asks for a delay outside the request's range; one beyond the ring's reach
    // would let the tip lap unsent ticks.
    if (m->new_delay < k_min_delay || m->new_delay > k_max_delay)
        return;
    // Outside the running state, or with the agreed tick already reached, there is nothing to wait
    // for and the delay applies now. Otherwise the message replaces any change still pending.
    if (s->state != 3 || s->sim_tick >= m->delay_tick) {
        commit_delay(s, m->new_delay);
        return;
    }
    s->delay_pending = 1;
    s->pending_delay = m->new_delay;
    s->pending_tick = m->delay_tick;
}

void session_clear_confirm_tables(SkntSession* s)
{
    // The stored ticks and hashes may stay, since they are read only behind the valid flags. A
    // zeroed send time lets the next confirmation go out at once.
    memset(s->local_valid, 0, sizeof s->local_valid);
    memset(s->peer_valid, 0, sizeof s->peer_valid);
    memset(s->last_confirm_ms, 0, sizeof s->last_confirm_ms);
    s->last_confirm_refresh_ms = 0;
    s->input_desync = 0;
    s->desync_tick = s->desync_local_hash = s->desync_peer_hash = 0;
}

// Meant to be called again with the same tick until it returns 1. It does not move sim_tick: the
// caller must follow a 1 with sknt_session_advance, or the next call publishes the same tick
// again.
int sknt_session_try_admit(SkntSession* s, uint32_t tick)
{
    if (!s)
        return 0;
    if (s->state != 3)
        return stall(s, SKNT_STALL_NOT_RUNNING);
    if (state_any_active(s))
        return stall(s, SKNT_STALL_STATE_XFER);
    if (tick != s->sim_tick)
        return stall(s, SKNT_STALL_SIM_MISMATCH);
    if (s->input_desync)
        return stall(s, SKNT_STALL_DESYNC);
    uint32_t delay = s->committed_delay;
    if (!s->observer) {
        // The ring check makes the callback run once per target tick, however often the tick is
        // retried. At tick 100 with delay 4 the sample is stored as 104.
        if (!sknt_ring_get(&s->rings[0], tick + delay, nullptr)) {
            SkntInput e = sample_local(s, tick);
            e.tick = tick + delay;
            sknt_ring_store(&s->rings[0], &e);
        }
        send_input_bundle(s);
    }
    refresh_confirm_window(s, tick, k_confirm_resend_ms, true);
    if (!s->observer && !sknt_ring_get(&s->rings[0], tick, nullptr)) {
        send_input_bundle(s);
        return stall(s, SKNT_STALL_WAIT_LOCAL);
    }
    // The bundle is sent again while waiting because the peer may be stuck on a lost local input;
    // the repeat limit keeps frequent retries from flooding the link.
    for (int j = 0; j < SKNT_MAX_SLOTS; j++)
        if (is_remote(s, j) && !sknt_ring_get(&s->rings[1 + j], tick, nullptr)) {
            send_input_bundle(s);
            return stall(s, SKNT_STALL_WAIT_REMOTE);
        }
    SkntInput inputs[SKNT_MAX_SLOTS];
    // The checks above found every active slot's input, so the result needs no test.
    gather_inputs(s, tick, inputs);
    uint32_t hash = sknt_session_input_hash(tick, inputs, s->config.player_count, session_active_mask(s));
    bool prepared = prepare_wire_confirm(s, tick);
    if (!prepared || s->input_desync)
        return stall(s, s->input_desync ? SKNT_STALL_DESYNC : SKNT_STALL_WAIT_CONFIRM);
    int pos = int(tick % SKNT_CONFIRM_WINDOW);
    if (s->local_hash[pos] != hash) {
        record_desync(s, tick, hash, s->local_hash[pos]);
        return stall(s, SKNT_STALL_DESYNC);
    }
    // The inputs go to the match only here, after every active peer has confirmed the same hash.
    if (wire_confirmations_agree(s, tick)) {
        s->cb.publish(tick, inputs, s->config.player_count, s->cb.user);
        admitted(s);
        return 1;
    }
    prepare_wire_confirm(s, tick);
    send_input_bundle(s);
    return stall(s, SKNT_STALL_WAIT_CONFIRM);
}

void sknt_session_advance(SkntSession* s)
{
    if (!s)
        return;
    s->sim_tick++;
    // Applied after the step: with a pending tick of 120, advancing from 119 makes 120 the first
    // tick under the new delay.
    apply_due_delay(s);
}

// Moves only the tick and a delay change that falls due; rings and confirmations stay as they are.
void sknt_session_set_sim_tick(SkntSession* s, uint32_t tick)
{
    if (!s)
        return;
    s->sim_tick = tick;
    apply_due_delay(s);
}

// Fills the local ring up to the tip without waiting for remote inputs or confirmations. One
// sample serves every gap: if the delay grows from 2 to 4 at tick 100 with 101 held, ticks 102 to
// 104 all get it.
int sknt_session_prepare_local_tip(SkntSession* s, uint32_t tick)
{
    if (!s || s->state != 3 || tick != s->sim_tick)
        return 0;
    bool sampled = false;
    SkntInput e{};
    for (uint32_t i = 0, t = tick; i <= s->committed_delay; i++, t++) {
        if (sknt_ring_get(&s->rings[0], t, nullptr))
            continue;
        if (!sampled) {
            e = sample_local(s, tick);
            sampled = true;
        }
        e.tick = t;
        sknt_ring_store(&s->rings[0], &e);
    }
    send_input_bundle(s);
    return 1;
}

// Unlike sknt_session_peek_remote_input, this reads the ring as it is and does not supply an empty
// input for an inactive slot.
int sknt_session_peek_input(const SkntSession* s, int slot, uint32_t tick, SkntInput* out)
{
    if (!s || slot < 0 || slot >= s->config.player_count)
        return 0;
    const SkntInputRing* r = slot == s->config.local_slot ? &s->rings[0] : &s->rings[1 + slot];
    return sknt_ring_get(r, tick, out);
}

int sknt_session_peek_remote_input(const SkntSession* s, int slot, uint32_t tick, SkntInput* out)
{
    if (!s || slot < 0 || slot == s->config.local_slot || slot >= s->config.player_count || slot >= SKNT_MAX_SLOTS)
        return 0;
    if (session_slot_active(s, slot))
        return out ? sknt_ring_get(&s->rings[1 + slot], tick, out) : 0;
    if (!out)
        return 0;
    *out = empty_input(tick);
    return 1;
}

int sknt_session_remote_tip(const SkntSession* s, int slot, uint32_t* out_tick)
{
    if (!s || !is_remote(s, slot))
        return 0;
    // The highest tick held; earlier ones may still be missing.
    if (out_tick)
        *out_tick = sknt_ring_highest_valid(&s->rings[1 + slot]);
    return 1;
}

// All ones means the arrival is unknown. The stored tick is checked because ticks SKNT_RING_SIZE
// apart share a position.
uint64_t sknt_session_remote_arrival_age_ms(const SkntSession* s, int slot, uint32_t tick)
{
    if (!s || slot < 0 || slot >= s->config.player_count || slot >= SKNT_MAX_SLOTS || slot == s->config.local_slot)
        return ~0ull;
    int pos = int(tick % SKNT_RING_SIZE);
    if (!s->arrival_ms[slot][pos] || s->arrival_tick[slot][pos] != tick)
        return ~0ull;
    uint64_t now = session_now(s);
    return now > s->arrival_ms[slot][pos] ? now - s->arrival_ms[slot][pos] : 0;
}

int sknt_session_request_delay_change(SkntSession* s, int delay)
{
    if (!s || s->state != 3)
        return 0;
    uint8_t nd = uint8_t(delay < k_min_delay ? k_min_delay : delay > k_max_delay ? k_max_delay : delay);
    // The lead gives the message time to arrive before either side reaches the tick. At sim_tick
    // 100 with delay 4 the change is planned for 116.
    uint32_t planned = s->sim_tick + 2u * s->committed_delay + 8u;
    if (!s->delay_pending) {
        if (nd == s->committed_delay)
            return 0;
        s->delay_pending = 1;
        s->pending_delay = nd;
        s->pending_tick = planned;
    } else if (nd != s->pending_delay || s->sim_tick >= s->pending_tick) {
        // Reached only for a different delay or an overdue plan. Repeating the same request sends
        // the agreed tick again and does not push it back.
        s->pending_delay = nd;
        s->pending_tick = planned;
    }
    send_delay_sync(s);
    return 1;
}

int sknt_session_input_desync(const SkntSession* s, uint32_t* tick, uint32_t* local_hash, uint32_t* peer_hash)
{
    if (!s || !s->input_desync)
        return 0;
    if (tick)
        *tick = s->desync_tick;
    if (local_hash)
        *local_hash = s->desync_local_hash;
    if (peer_hash)
        *peer_hash = s->desync_peer_hash;
    return 1;
}

void sknt_session_clear_remote_inputs(SkntSession* s)
{
    if (!s)
        return;
    // The local ring is kept. With the peers' reports forgotten below, the next bundles reach back
    // as far as the limit allows and offer those inputs again.
    for (int i = 1; i <= SKNT_MAX_SLOTS; i++)
        if (i - 1 != s->config.local_slot)
            sknt_ring_clear(&s->rings[i]);
    s->peer_held_tick = 0;
    for (int i = 0; i < SKNT_MAX_SLOTS; i++) {
        s->contiguous_through[i] = 0xFFFFFFFFu;
        s->peer_ack_known[i] = 0;
    }
}

// Peers must resync the same number of times, because both sides drop inputs and confirmations
// whose epoch differs from their own. The committed delay is kept, but a pending change is dropped
// since its tick belonged to the old count.
void sknt_session_hard_resync(SkntSession* s)
{
    if (!s)
        return;
    for (SkntInputRing& r : s->rings)
        sknt_ring_clear(&r);
    session_clear_confirm_tables(s);
    s->peer_held_tick = 0;
    for (int i = 0; i < SKNT_MAX_SLOTS; i++) {
        s->contiguous_through[i] = 0xFFFFFFFFu;
        s->peer_ack_known[i] = 0;
    }
    s->bundle_sent = 0;
    s->last_bundle_ms = 0;
    s->sim_tick = 0;
    s->rb_epoch++;
    queues_clear_rollback(s);
    s->last_take_from = -1;
    // No inputs or confirmations are sent by the bundle and pump paths until
    // sknt_session_prime_delay_inputs or sknt_session_set_input_send_suppress lifts this.
    s->input_send_suppressed = 1;
    s->delay_pending = 0;
}

void sknt_session_set_input_send_suppress(SkntSession* s, int flag)
{
    if (s)
        s->input_send_suppressed = flag != 0;
}

// Gives the ticks before the first new sample one fixed payload: at sim_tick 0 with delay 4 it
// fills 0 to 3, and admission of tick 0 then samples 4. Returns -1 without changing anything when
// the session is not running or the payload is null, empty or too long.
int sknt_session_prime_delay_inputs(SkntSession* s, const void* payload, int length)
{
    if (!s || s->state != 3 || !payload || length < 1 || length > SKNT_PROTO_MAX_PAYLOAD)
        return -1;
    for (uint32_t i = 0, t = s->sim_tick; i < s->committed_delay; i++, t++) {
        SkntInput e{};
        e.tick = t;
        e.length = uint16_t(length);
        memcpy(e.payload, payload, size_t(length));
        e.valid = 1;
        sknt_ring_store(&s->rings[0], &e);
    }
    // Clearing the repeat limit and the suppression comes first, or the bundle below could be held
    // back. It is sent even while a state transfer keeps the session busy.
    s->last_bundle_ms = 0;
    s->bundle_sent = 0;
    s->input_send_suppressed = 0;
    send_bundle(s, true);
    return 0;
}

const char* sknt_admit_stall_name(uint32_t reason)
{
    // Indexed by SkntAdmitStall, so the order must follow the enum.
    static const char* const k_names[] = {"ok",       "not_running",      "state_xfer",        "sim_mismatch",
                                          "desync",   "wait_local_input", "wait_remote_input", "wait_confirm"};
    return reason < sizeof k_names / sizeof k_names[0] ? k_names[reason] : "unknown";
}
