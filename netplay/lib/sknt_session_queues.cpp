// Senders, arrival rules and takers of the rollback-control, frame-commit, mod-set and SIO
// notice messages (sknt_session_queues.h). The queues are rings of fixed size inside the
// session record; the arrival handler runs inside the pump's receive loop after its checks, so
// an old rollback epoch never reaches them.
#include "netplay/lib/sknt_session_queues.h"

#include "netplay/lib/sknt_proto_bytes.h"
#include "netplay/lib/sknt_session_internal.h"

#include <cstdio>
#include <cstring>

namespace {

// A view onto an array and its index inside the session, so copies of it work on the same queue.
// read equals write both when empty and when full; only count tells them apart. push needs a free
// place and pop a stored entry, which callers check first. With N = 4 and read = 3, at(2) is
// items[1].
template <typename T, int N>
struct Ring {
    T* items;
    SkntQueueIndex* q;
    T& at(uint32_t i) const { return items[(q->read + i) % N]; }
    bool full() const { return q->count >= uint32_t(N); }
    void push(const T& v)
    {
        items[q->write] = v;
        q->write = (q->write + 1) % N;
        q->count++;
    }
    void pop()
    {
        q->read = (q->read + 1) % N;
        q->count--;
    }
};

// Takes the capacity from the array itself, so the modulo cannot drift from the real size.
template <typename T, int N>
Ring<T, N> ring(T (&items)[N], SkntQueueIndex* q)
{
    return Ring<T, N>{items, q};
}

void clear_index(SkntQueueIndex* q)
{
    q->write = q->read = q->count = 0;
}

void rb_ctrl_note_drop(SkntSession* s, const char* name)
{
    s->rb_ctrl_drops++;
    // Logs drops 1, 65, 129 and so on, so a host that stops draining does not flood the log.
    if ((s->rb_ctrl_drops - 1) % 64 == 0)
        fprintf(stderr,
                "skiff_net: %s dropped -- episode-control queue full (%d entries, %u dropped this session); the host "
                "is not draining rb_* messages between pumps\n",
                name, SKNT_RB_QUEUE, s->rb_ctrl_drops);
}

// Compares by signed difference, so the order survives a wrap of the counter: 5 is older than 7,
// and 0xFFFFFFFF is older than 1, both with a difference of -2. Equal epochs are not older.
bool older_epoch(uint32_t queued, uint32_t incoming)
{
    return int32_t(queued - incoming) < 0;
}

// The eviction rule of seal rows, baselines and posts: a full queue makes room only by dropping
// an oldest entry of an older episode; otherwise the new one is dropped and counted.
template <typename T, int N>
bool make_room(SkntSession* s, Ring<T, N> r, uint32_t epoch, const char* name)
{
    if (!r.full())
        return true;
    // at(0) is the entry that arrived first. If it has epoch 5, an arrival of epoch 6 replaces it,
    // while another of epoch 5 is dropped. After true there is room for one push.
    if (older_epoch(r.at(0).epoch, epoch)) {
        r.pop();
        return true;
    }
    rb_ctrl_note_drop(s, name);
    return false;
}

// A resend equal in every field, sender included, is swallowed while the first copy is still
// queued; once that was taken, it is queued again. A full queue keeps what it has, whatever the
// epochs.
void on_rb_sync(SkntSession* s, const SkntMsg* m)
{
    SkntRbSyncEntry e{m->rb_a, m->rb_b, m->rb_c, m->rb_d, m->rb_corrected_slot, m->rb_kind, m->rb_flags, m->slot};
    auto r = ring(s->rb_sync, &s->rb_sync_q);
    for (uint32_t i = 0; i < r.q->count; i++) {
        const SkntRbSyncEntry& q = r.at(i);
        if (q.from == e.from && q.epoch == e.epoch && q.mismatch_tick == e.mismatch_tick &&
            q.load_tick == e.load_tick && q.target_tick == e.target_tick && q.corrected_slot == e.corrected_slot &&
            q.kind == e.kind && q.flags == e.flags)
            return;
    }
    if (r.full()) {
        rb_ctrl_note_drop(s, "RB_SYNC");
        return;
    }
    r.push(e);
}

void on_rb_seal_rows(SkntSession* s, const SkntMsg* m)
{
    auto r = ring(s->rb_seal, &s->rb_seal_q);
    // The count is clamped before the duplicate search, because queued entries hold clamped
    // counts, and it bounds the row copy below.
    uint16_t count = m->seal_count > SKNT_PROTO_MAX_SEAL_ROWS ? SKNT_PROTO_MAX_SEAL_ROWS : m->seal_count;
    for (uint32_t i = 0; i < r.q->count; i++) {
        const SkntRbSealEntry& q = r.at(i);
        if (q.from == m->slot && q.epoch == m->rb_a && q.base_tick == m->rb_b && q.target_tick == m->rb_d &&
            q.seat == m->seal_seat && q.first_row == m->seal_first && q.count == count)
            return;
    }
    if (!make_room(s, r, m->rb_a, "RB_SEAL_ROWS"))
        return;
    SkntRbSealEntry e{};
    e.epoch = m->rb_a;
    e.base_tick = m->rb_b;
    e.target_tick = m->rb_d;
    e.first_row = m->seal_first;
    e.seat = m->seal_seat;
    e.count = count;
    // Rows are stored packed and without their tick; the taker rebuilds it from first_row and the
    // position.
    for (int i = 0; i < count; i++)
        sknt_proto_pack_seal_row(&m->seal_rows[i], e.rows[i]);
    e.from = m->slot;
    r.push(e);
}

// One entry per sender, epoch and load tick. A repeat overwrites the digests and the ready value
// in place, so it keeps its position in the queue and the taker sees only the latest values.
void on_rb_baseline(SkntSession* s, const SkntMsg* m)
{
    auto r = ring(s->rb_baseline, &s->rb_baseline_q);
    for (uint32_t i = 0; i < r.q->count; i++) {
        SkntRbBaselineEntry& q = r.at(i);
        if (q.from == m->slot && q.epoch == m->rb_a && q.load_tick == m->rb_c) {
            q.core_digest = m->rb_e;
            q.ready = m->rb_f;
            q.av_digest = m->rb_g;
            q.ext_digest = m->rb_h;
            return;
        }
    }
    if (make_room(s, r, m->rb_a, "RB_BASELINE"))
        r.push({m->rb_a, m->rb_c, m->rb_e, m->rb_f, m->rb_g, m->rb_h, m->slot});
}

// Works like on_rb_baseline with the tip tick as key: a later post for the same tip replaces the
// digests and the agree value without taking another place.
void on_rb_post(SkntSession* s, const SkntMsg* m)
{
    auto r = ring(s->rb_post, &s->rb_post_q);
    for (uint32_t i = 0; i < r.q->count; i++) {
        SkntRbPostEntry& q = r.at(i);
        if (q.from == m->slot && q.epoch == m->rb_a && q.tip_tick == m->rb_d) {
            q.first_digest = m->rb_e;
            q.second_digest = m->post_second;
            q.agree = m->post_agree;
            return;
        }
    }
    if (make_room(s, r, m->rb_a, "RB_POST"))
        r.push({m->rb_a, m->rb_d, m->rb_e, m->post_second, m->post_agree, m->slot});
}

// Keeps at most one entry per sender, whose tick only moves forward: with 100 queued, 103 replaces
// it and 98 is ignored, also across a wrap. This holds only while the entry is queued; after a
// take the next arrival is stored whatever its tick.
void on_rb_resolved(SkntSession* s, const SkntMsg* m)
{
    auto r = ring(s->rb_resolved, &s->rb_resolved_q);
    for (uint32_t i = 0; i < r.q->count; i++) {
        SkntRbResolvedEntry& q = r.at(i);
        if (q.from == m->slot) {
            if (int32_t(m->resolved_tick - q.tick) > 0)
                q.tick = m->resolved_tick;
            return;
        }
    }
    if (r.full()) {
        rb_ctrl_note_drop(s, "RB_RESOLVED");
        return;
    }
    r.push({m->resolved_tick, m->slot});
}

void on_frame_commit(SkntSession* s, const SkntMsg* m)
{
    SkntQueueIndex* q = &s->commit_q;
    // Here the newest entry wins: a full queue gives up its oldest commit, and this is not counted
    // as a drop. Three parallel arrays share the one index, so all of them must be written before
    // it advances.
    if (q->count >= uint32_t(SKNT_COMMIT_QUEUE)) {
        q->read = (q->read + 1) % SKNT_COMMIT_QUEUE;
        q->count--;
    }
    s->commit_tick[q->write] = m->commit_tick;
    s->commit_digest[q->write] = m->commit_digest;
    s->commit_from[q->write] = m->slot;
    q->write = (q->write + 1) % SKNT_COMMIT_QUEUE;
    q->count++;
}

void on_sio_xfer(SkntSession* s, const SkntMsg* m)
{
    auto r = ring(s->sio_xfer, &s->sio_xfer_q);
    // The oldest notice makes way for the new one, without touching the drop counter.
    if (r.full())
        r.pop();
    r.push({m->sio_b, m->sio_c, m->sio_d, m->sio_a});
}

// Sends one control datagram to every peer the transport reaches; 0 unless not running.
int send_control(SkntSession* s, uint8_t* buf, int length)
{
    // The result of the send is not passed on, so 0 tells the caller that the session was in the
    // right state, not that the datagram went out.
    send_raw(s, buf, length);
    return 0;
}

} // namespace

void on_control_message(SkntSession* s, const SkntMsg* m)
{
    // Our own messages can come back through the transport and must not be queued as a peer's.
    if (m->slot == s->wire_slot)
        return;
    // With a peer slot set, sync, baseline and post are accepted from that slot alone. Seal rows,
    // commits, resolved ticks and the rest still come from everyone, and a negative rb_peer_slot
    // turns the filter off.
    bool peer_filtered = m->type == SKNT_MSG_RB_SYNC || m->type == SKNT_MSG_RB_BASELINE || m->type == SKNT_MSG_RB_POST;
    if (peer_filtered && s->rb_peer_slot >= 0 && m->slot != s->rb_peer_slot)
        return;
    switch (m->type) {
    case SKNT_MSG_RB_SYNC: on_rb_sync(s, m); break;
    case SKNT_MSG_RB_SEAL_ROWS: on_rb_seal_rows(s, m); break;
    case SKNT_MSG_RB_BASELINE: on_rb_baseline(s, m); break;
    case SKNT_MSG_RB_POST: on_rb_post(s, m); break;
    case SKNT_MSG_RB_FRAME_COMMIT: on_frame_commit(s, m); break;
    case SKNT_MSG_RB_RESOLVED: on_rb_resolved(s, m); break;
    case SKNT_MSG_SIO_MULTI_XFER: on_sio_xfer(s, m); break;
    case SKNT_MSG_MODSET:
        // Only the latest text is kept; a new one replaces one not yet taken. The terminator is
        // set here so that strlen in the taker stays inside the array whatever arrived.
        memcpy(s->modset, m->modset, sizeof s->modset);
        s->modset[SKNT_PROTO_MAX_MODSET_TEXT] = 0;
        s->modset_received = 1;
        break;
    case SKNT_MSG_MODSET_ACK:
        // The slot indexes the arrays and shifts the mask below, so it must be in range first.
        if (m->slot >= SKNT_MAX_SLOTS)
            return;
        memcpy(s->modset_ack[m->slot], m->modset_ack, sizeof s->modset_ack[m->slot]);
        s->modset_ack[m->slot][SKNT_PROTO_MAX_MODSET_ACK_TEXT] = 0;
        s->modset_ack_status[m->slot] = m->modset_ack_status;
        // One bit per sender, so a second acknowledgement from the same slot replaces the first if
        // that was not taken yet.
        s->modset_ack_mask |= 1u << m->slot;
        break;
    default: break;
    }
}

// Empties the six rollback queues by their indices alone; old entries stay in memory but can no
// longer be reached. SIO notices, mod-set texts, the drop counter and the peer filter are kept.
void queues_clear_rollback(SkntSession* s)
{
    clear_index(&s->commit_q);
    clear_index(&s->rb_sync_q);
    clear_index(&s->rb_seal_q);
    clear_index(&s->rb_baseline_q);
    clear_index(&s->rb_post_q);
    clear_index(&s->rb_resolved_q);
}

// Like the other rollback senders, this works only in state 3. The buffer has the full datagram
// size although the message is small, because send_raw may append the rollback epoch to it in
// place.
int sknt_session_send_rb_sync(SkntSession* s, uint32_t epoch, uint32_t mismatch_tick, uint32_t load_tick,
                              uint32_t target_tick, uint8_t corrected_slot, uint8_t kind, uint8_t flags)
{
    if (!s || s->state != 3)
        return -1;
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    return send_control(s, buf,
                        sknt_proto_encode_rb_sync(buf, sizeof buf, s->config.tag, s->config.session_word, s->wire_slot,
                                                  epoch, mismatch_tick, load_tick, target_tick, corrected_slot, kind,
                                                  flags));
}

int sknt_session_send_rb_seal_rows(SkntSession* s, uint32_t epoch, uint32_t base_tick, uint32_t target_tick,
                                   uint8_t seat, uint32_t first_row, const SkntInputFrame* rows, int count)
{
    if (!s || !rows || s->state != 3)
        return -1;
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    // A negative count is sent as 0 rows. The encoder receives the rows unpacked; packing for the
    // queue happens on the receiving side.
    return send_control(s, buf,
                        sknt_proto_encode_rb_seal_rows(buf, sizeof buf, s->config.tag, s->config.session_word,
                                                       s->wire_slot, epoch, base_tick, target_tick, seat, first_row,
                                                       rows, count < 0 ? 0 : count));
}

int sknt_session_send_rb_baseline(SkntSession* s, uint32_t epoch, uint32_t load_tick, uint32_t core_digest,
                                  uint32_t ready, uint32_t av_digest, uint32_t ext_digest)
{
    if (!s || s->state != 3)
        return -1;
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    return send_control(s, buf,
                        sknt_proto_encode_rb_baseline(buf, sizeof buf, s->config.tag, s->config.session_word,
                                                      s->wire_slot, epoch, load_tick, core_digest, ready, av_digest,
                                                      ext_digest));
}

int sknt_session_send_rb_post(SkntSession* s, uint32_t epoch, uint32_t tip_tick, uint32_t first_digest,
                              uint32_t second_digest, uint8_t agree)
{
    if (!s || s->state != 3)
        return -1;
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    return send_control(s, buf,
                        sknt_proto_encode_rb_post(buf, sizeof buf, s->config.tag, s->config.session_word, s->wire_slot,
                                                  epoch, tip_tick, first_digest, second_digest, agree));
}

int sknt_session_send_rb_frame_commit(SkntSession* s, uint32_t tick, uint32_t digest)
{
    if (!s || s->state != 3)
        return -1;
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    return send_control(s, buf,
                        sknt_proto_encode_rb_frame_commit(buf, sizeof buf, s->config.tag, s->config.session_word,
                                                          s->wire_slot, tick, digest));
}

int sknt_session_send_rb_resolved(SkntSession* s, uint32_t tick)
{
    if (!s || s->state != 3)
        return -1;
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    return send_control(s, buf,
                        sknt_proto_encode_rb_resolved(buf, sizeof buf, s->config.tag, s->config.session_word,
                                                      s->wire_slot, tick));
}

int sknt_session_send_modset(SkntSession* s, const char* text)
{
    if (!s || !text || s->state != 3)
        return -1;
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    return send_control(s, buf,
                        sknt_proto_encode_modset(buf, sizeof buf, s->config.tag, s->config.session_word, s->wire_slot,
                                                 text));
}

int sknt_session_send_modset_ack(SkntSession* s, uint8_t status, const char* text)
{
    if (!s || s->state != 3)
        return -1;
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    return send_control(s, buf,
                        sknt_proto_encode_modset_ack(buf, sizeof buf, s->config.tag, s->config.session_word,
                                                     s->wire_slot, status, text));
}

// Allowed in state 2 as well, before the match runs. The notice is sent twice so that one lost
// datagram does not lose it, and on_sio_xfer queues every copy, so the polling side must expect
// repeats.
int sknt_session_send_sio_multi_xfer(SkntSession* s, uint8_t a, uint32_t b, uint16_t c, uint16_t d)
{
    if (!s || s->transport.kind == SKNT_TRANSPORT_NONE || (s->state != 2 && s->state != 3))
        return -1;
    uint8_t buf[SKNT_PROTO_SMALL_DATAGRAM];
    int n = sknt_proto_encode_sio_multi_xfer(buf, sizeof buf, s->config.tag, s->config.session_word, s->wire_slot,
                                             a, b, c, d);
    send_raw(s, buf, n);
    send_raw(s, buf, n);
    return 0;
}

// Takes the oldest entry and returns 1, or returns 0 and leaves the outputs untouched. Each output
// may be null. The sender is not an output but is left in last_take_from, so ask for it before the
// next take.
int sknt_session_take_rb_sync(SkntSession* s, uint32_t* epoch, uint32_t* mismatch_tick, uint32_t* load_tick,
                              uint32_t* target_tick, uint8_t* corrected_slot, uint8_t* kind, uint8_t* flags)
{
    if (!s || s->rb_sync_q.count == 0)
        return 0;
    auto r = ring(s->rb_sync, &s->rb_sync_q);
    SkntRbSyncEntry e = r.at(0);
    r.pop();
    if (epoch) *epoch = e.epoch;
    if (mismatch_tick) *mismatch_tick = e.mismatch_tick;
    if (load_tick) *load_tick = e.load_tick;
    if (target_tick) *target_tick = e.target_tick;
    if (corrected_slot) *corrected_slot = e.corrected_slot;
    if (kind) *kind = e.kind;
    if (flags) *flags = e.flags;
    s->last_take_from = e.from;
    return 1;
}

int sknt_session_take_rb_seal_rows(SkntSession* s, uint32_t* epoch, uint32_t* base_tick, uint32_t* target_tick,
                                   uint8_t* seat, uint32_t* first_row, SkntInputFrame* rows, uint16_t* count)
{
    if (!s || s->rb_seal_q.count == 0)
        return 0;
    auto r = ring(s->rb_seal, &s->rb_seal_q);
    // A reference into the queue, not a copy, to avoid copying all the rows; the pop must
    // therefore come after the last read.
    const SkntRbSealEntry& e = r.at(0);
    if (epoch) *epoch = e.epoch;
    if (base_tick) *base_tick = e.base_tick;
    if (target_tick) *target_tick = e.target_tick;
    if (seat) *seat = e.seat;
    if (first_row) *first_row = e.first_row;
    if (count) *count = e.count;
    // Each row gets its number back from its position: with first_row 40, the third row is number
    // 42. rows has no capacity argument, so it must have space for SKNT_PROTO_MAX_SEAL_ROWS
    // entries.
    for (int i = 0; rows && i < e.count; i++)
        rows[i] = sknt_proto_unpack_seal_row(e.rows[i], e.first_row + uint32_t(i));
    s->last_take_from = e.from;
    r.pop();
    return 1;
}

// The values are those of the last arrival for this sender, epoch and load tick, since
// on_rb_baseline updates queued entries. A baseline that arrives after the take forms a new entry.
int sknt_session_take_rb_baseline(SkntSession* s, uint32_t* epoch, uint32_t* load_tick, uint32_t* core_digest,
                                  uint32_t* ready, uint32_t* av_digest, uint32_t* ext_digest)
{
    if (!s || s->rb_baseline_q.count == 0)
        return 0;
    auto r = ring(s->rb_baseline, &s->rb_baseline_q);
    SkntRbBaselineEntry e = r.at(0);
    r.pop();
    if (epoch) *epoch = e.epoch;
    if (load_tick) *load_tick = e.load_tick;
    if (core_digest) *core_digest = e.core_digest;
    if (ready) *ready = e.ready;
    if (av_digest) *av_digest = e.av_digest;
    if (ext_digest) *ext_digest = e.ext_digest;
    s->last_take_from = e.from;
    return 1;
}

int sknt_session_take_rb_post(SkntSession* s, uint32_t* epoch, uint32_t* tip_tick, uint32_t* first_digest,
                              uint32_t* second_digest, uint8_t* agree)
{
    if (!s || s->rb_post_q.count == 0)
        return 0;
    auto r = ring(s->rb_post, &s->rb_post_q);
    SkntRbPostEntry e = r.at(0);
    r.pop();
    if (epoch) *epoch = e.epoch;
    if (tip_tick) *tip_tick = e.tip_tick;
    if (first_digest) *first_digest = e.first_digest;
    if (second_digest) *second_digest = e.second_digest;
    if (agree) *agree = e.agree;
    s->last_take_from = e.from;
    return 1;
}

// Commits lie in parallel arrays instead of a Ring, so the three reads must all use the same read
// index before it moves on.
int sknt_session_take_rb_frame_commit(SkntSession* s, uint32_t* tick, uint32_t* digest)
{
    if (!s || s->commit_q.count == 0)
        return 0;
    SkntQueueIndex* q = &s->commit_q;
    if (tick) *tick = s->commit_tick[q->read];
    if (digest) *digest = s->commit_digest[q->read];
    s->last_take_from = s->commit_from[q->read];
    q->read = (q->read + 1) % SKNT_COMMIT_QUEUE;
    q->count--;
    return 1;
}

// Returns the highest tick a sender had reported while its entry was queued, so ticks in between
// are not delivered one by one.
int sknt_session_take_rb_resolved(SkntSession* s, uint32_t* tick)
{
    if (!s || s->rb_resolved_q.count == 0)
        return 0;
    auto r = ring(s->rb_resolved, &s->rb_resolved_q);
    SkntRbResolvedEntry e = r.at(0);
    r.pop();
    if (tick) *tick = e.tick;
    s->last_take_from = e.from;
    return 1;
}

// The flag is cleared before the size is tested, so a received text is offered once, whether or
// not it fits. The text is never cut: ten characters need a capacity of at least 11, otherwise the
// result is 0.
int sknt_session_take_modset(SkntSession* s, char* buf, size_t capacity)
{
    if (!s || !s->modset_received)
        return 0;
    s->modset_received = 0;
    size_t n = strlen(s->modset);
    if (!buf || n >= capacity)
        return 0;
    memcpy(buf, s->modset, n + 1);
    return 1;
}

int sknt_session_take_modset_ack(SkntSession* s, uint8_t* status, char* buf, size_t capacity)
{
    if (!s || !s->modset_ack_mask)
        return 0;
    int slot = 0;
    // Picks the lowest slot waiting: a mask of 1010 in binary gives slot 1 now and slot 3 on the
    // next call. The loop ends because the mask was found to be non-zero above.
    while (!(s->modset_ack_mask >> slot & 1u))
        slot++;
    s->modset_ack_mask &= ~(1u << slot);
    s->last_take_from = slot;
    if (status)
        *status = s->modset_ack_status[slot];
    // Unlike the mod-set text, this one is shortened to fit: with a capacity of 8, a text of 20
    // characters yields 7 and the terminator. The call still returns 1, and without a buffer the
    // status alone is delivered.
    if (buf && capacity) {
        size_t n = strlen(s->modset_ack[slot]);
        if (n > capacity - 1)
            n = capacity - 1;
        memcpy(buf, s->modset_ack[slot], n);
        buf[n] = 0;
    }
    return 1;
}

// The queue entry holds no sender, so last_take_from keeps the value of an earlier take.
int sknt_session_poll_sio_multi_xfer(SkntSession* s, uint8_t* a, uint32_t* b, uint16_t* c, uint16_t* d)
{
    if (!s || s->sio_xfer_q.count == 0)
        return 0;
    auto r = ring(s->sio_xfer, &s->sio_xfer_q);
    SkntSioXferEntry e = r.at(0);
    r.pop();
    if (a) *a = e.a;
    if (b) *b = e.b;
    if (c) *c = e.c;
    if (d) *d = e.d;
    return 1;
}

// Names the sender of the latest successful take of a rollback, commit or mod-set acknowledgement
// entry. Taking the mod-set text or polling SIO notices does not change it.
int sknt_session_rb_last_take_from(const SkntSession* s)
{
    return s ? s->last_take_from : -1;
}

// Counts over the whole session, as queues_clear_rollback does not reset it. Swallowed duplicates
// and entries pushed out by newer ones are not included.
uint32_t sknt_session_rb_ctrl_dropped(const SkntSession* s)
{
    return s ? s->rb_ctrl_drops : 0;
}

// Affects only messages that arrive from now on; entries already queued from other slots stay and
// can still be taken. Pass a negative slot to accept all peers again.
void sknt_session_set_rb_peer_slot(SkntSession* s, int slot)
{
    if (s)
        s->rb_peer_slot = slot;
}
