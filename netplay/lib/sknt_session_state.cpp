// The state-transfer sender and receivers, the inbound memory that answers late repeats of a
// finished transfer, and the probe exchange (sknt_session_state.h). Driven from the pump; the
// handlers run inside its receive loop.
#include "netplay/lib/sknt_session_state.h"

#include "netplay/lib/sknt_session_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Payload bytes in a full chunk. Sender offsets step by it and the receiver's bitmap has one bit
// per such step, so both ends must use the same value.
constexpr uint32_t k_chunk = SKNT_PROTO_MAX_CHUNK;
// The LAN figures stay fixed for a whole transfer: bytes past the slowest receiver, chunks per
// drive call, and milliseconds without progress before a rewind. 128 chunks of 1120 bytes let one
// call send up to 143360 bytes.
constexpr uint32_t k_lan_window = 262144, k_lan_budget = 128, k_lan_timeout = 40;
constexpr uint32_t k_ice_timeout = 80, k_ice_timeout_max = 180, k_ice_timeout_min = 40;
// The "min" values are the least a new ICE transfer starts with, the "floor" values the least that
// losses can bring a running one down to, so a transfer may run below its starting minimum.
constexpr uint32_t k_ice_window_min = 32768, k_ice_window_floor = 8192, k_window_max = 262144;
constexpr uint32_t k_ice_budget_min = 16, k_ice_budget_floor = 4, k_ice_budget_max = 64;
constexpr uint64_t k_probe_resend_ms = 8, k_reply_resend_ms = 50, k_reack_ms = 20, k_ack_ms = 3;

bool on_ice(const SkntSession* s)
{
    return s->transport.kind == SKNT_TRANSPORT_ICE || s->transport.kind == SKNT_TRANSPORT_ICE_HUB;
}

// Kinds the host may send or probe for. Kind 5 is left out because it is the guest's upload, which
// has its own direction and receiver rules.
bool host_kind(uint8_t kind)
{
    return kind <= 4 || kind == 6;
}

// The sender reads a zero last_progress_ms as "no progress yet" and falls back to start_ms, so a
// real clock reading of 0 is stored as 1.
uint64_t now_nonzero(const SkntSession* s)
{
    uint64_t now = session_now(s);
    return now ? now : 1;
}

// Derives state_busy again from what is still moving. A completed transfer no longer counts,
// though it stays active until finished, and a probe counts only with a nonzero size. Call it
// after a change that may end such work.
void recompute_busy(SkntSession* s)
{
    bool busy = (s->sender.active && !s->sender.complete) || (s->probe.active && s->probe.size != 0);
    for (const SkntStateReceiver& r : s->receivers)
        busy = busy || (r.active && !r.complete);
    s->state_busy = busy;
}

// Frees the blob and zeroes the whole record. A pointer handed out by take_ready for the sender
// ends here, and the zeroed window makes state_drive_sender set the pacing up again.
void free_sender(SkntSession* s)
{
    free(s->sender.blob);
    memset(&s->sender, 0, sizeof s->sender);
}

void free_receiver(SkntSession* s, int slot)
{
    free(s->receivers[slot].buffer);
    memset(&s->receivers[slot], 0, sizeof s->receivers[slot]);
}

// Ends the current probe. With keep_done the identity of the last finished probe survives, so
// on_probe_reply can still answer a guest that missed the DONE message; without it that memory
// goes too.
void clear_probe(SkntSession* s, bool keep_done)
{
    SkntStateProbe done = s->probe;
    memset(&s->probe, 0, sizeof s->probe);
    if (keep_done) {
        s->probe.done = done.done;
        s->probe.done_kind = done.done_kind;
        s->probe.done_flags = done.done_flags;
        s->probe.done_size = done.done_size;
        s->probe.done_checksum = done.done_checksum;
    }
}

void send_small(SkntSession* s, int n, const uint8_t* buf)
{
    send_raw(s, const_cast<uint8_t*>(buf), n);
}

// The count is cumulative: bytes held without a gap from offset 0, not the size of the last chunk.
// A lost acknowledgement is thus made good by the next one.
void send_ack(SkntSession* s, uint32_t id, uint32_t received)
{
    uint8_t buf[SKNT_PROTO_SMALL_DATAGRAM];
    send_small(s,
               sknt_proto_encode_state_ack(buf, sizeof buf, s->config.tag, s->config.session_word, s->wire_slot, id,
                                           received),
               buf);
}

void send_begin(SkntSession* s)
{
    const SkntStateSender& tx = s->sender;
    uint8_t buf[SKNT_PROTO_SMALL_DATAGRAM];
    send_small(s,
               sknt_proto_encode_state_begin(buf, sizeof buf, s->config.tag, s->config.session_word, s->wire_slot,
                                             tx.kind, tx.flags, tx.transfer_id, tx.size, tx.checksum),
               buf);
    // Stamped here so that the first BEGIN and its repeats share one timer in state_drive_sender.
    s->sender.last_begin_ms = now_nonzero(s);
}

// Carries the mask of slots that have answered. A guest that finds its own bit there stays silent
// in on_probe, so repeats draw replies only from those still missing.
void send_probe(SkntSession* s)
{
    const SkntStateProbe& p = s->probe;
    uint8_t buf[SKNT_PROTO_SMALL_DATAGRAM];
    send_small(s,
               sknt_proto_encode_state_probe_ex(buf, sizeof buf, s->config.tag, s->config.session_word, s->wire_slot,
                                                p.kind, p.flags, p.size, p.checksum, uint8_t(p.answered)),
               buf);
    s->probe.last_send_ms = now_nonzero(s);
}

void send_probe_reply(SkntSession* s)
{
    const SkntStateProbe& p = s->probe;
    uint8_t buf[SKNT_PROTO_SMALL_DATAGRAM];
    send_small(s,
               sknt_proto_encode_state_probe_reply(buf, sizeof buf, s->config.tag, s->config.session_word,
                                                   s->wire_slot, p.kind, p.flags, uint8_t(p.reply_value != 0), p.size,
                                                   p.checksum),
               buf);
    s->probe.last_send_ms = now_nonzero(s);
}

// Takes the identity as arguments because sknt_session_state_probe_finish calls it after the live
// probe has been cleared, and on_probe_reply calls it with the remembered one.
void send_probe_done(SkntSession* s, uint8_t kind, uint8_t flags, uint32_t size, uint32_t checksum)
{
    uint8_t buf[SKNT_PROTO_SMALL_DATAGRAM];
    send_small(s,
               sknt_proto_encode_state_probe_done(buf, sizeof buf, s->config.tag, s->config.session_word,
                                                  s->wire_slot, kind, flags, size, checksum),
               buf);
}

// Bit mask of the slots a new transfer or probe addresses. An upload goes to slot 0 alone.
// Otherwise a valid, active rollback peer is the sole receiver, and failing that each active slot
// but the local one: with local slot 0 and slots 1 and 3 active, 0b1010. A result of 0 makes the
// callers refuse to start.
uint32_t default_receivers(const SkntSession* s, uint8_t kind)
{
    if (kind == 5)
        return 1u;
    int pc = s->config.player_count;
    int peer = s->rb_peer_slot;
    if (peer >= 0 && peer < pc && peer < SKNT_MAX_SLOTS && peer != s->config.local_slot &&
        session_slot_active(s, peer))
        return 1u << peer;
    uint32_t mask = 0;
    for (int i = 0; i < pc && i < SKNT_MAX_SLOTS; i++)
        if (i != s->config.local_slot && session_slot_active(s, i))
            mask |= 1u << i;
    return mask;
}

// LAN pacing is constant. ICE pacing starts from what earlier transfers of this session left
// behind, clamped at both ends: a remembered window of 8192 starts at 32768, one of 100000 is
// kept.
void setup_window(SkntSession* s)
{
    SkntStateSender& tx = s->sender;
    if (!on_ice(s)) {
        tx.window = k_lan_window;
        tx.chunk_budget = k_lan_budget;
        tx.timeout_ms = k_lan_timeout;
        return;
    }
    tx.timeout_ms = k_ice_timeout;
    uint32_t w = s->ice_window;
    tx.window = w <= k_ice_window_min ? k_ice_window_min : w > k_window_max ? k_window_max : w;
    uint32_t b = s->ice_chunk_budget;
    tx.chunk_budget = b <= k_ice_budget_min ? k_ice_budget_min : b > k_ice_budget_max ? k_ice_budget_max : b;
}

// Bytes that every remaining receiver has. With an empty receiver mask the result is the full
// size, which is how dropping the last receiver completes the transfer.
uint32_t lowest_ack(const SkntStateSender& tx)
{
    uint32_t low = tx.size;
    for (int i = 0; i < SKNT_MAX_SLOTS; i++)
        if ((tx.receivers >> i & 1u) && tx.acked[i] < low)
            low = tx.acked[i];
    return low;
}

void check_complete(SkntSession* s)
{
    SkntStateSender& tx = s->sender;
    if (!tx.active || tx.complete || lowest_ack(tx) < tx.size)
        return;
    // Completion leaves the sender active with its blob in place, so take_ready can hand it to the
    // caller; only a finish call or a displacing inbound transfer releases it later.
    tx.complete = 1;
    // Raises the session's remembered pacing to what this transfer ended with, so the next one
    // need not grow from the minimum again. on_loss does the lowering.
    if (on_ice(s)) {
        if (s->ice_window < tx.window)
            s->ice_window = tx.window;
        if (s->ice_chunk_budget < tx.chunk_budget)
            s->ice_chunk_budget = tx.chunk_budget;
    }
    recompute_busy(s);
}

// Halves window and budget and lengthens the timeout by 20 ms, up to 180. A window of 65536
// becomes 32768; one of 16384 or less becomes 8192. The session's memory is pulled down as well,
// so the next transfer starts more slowly.
void on_loss(SkntSession* s)
{
    SkntStateSender& tx = s->sender;
    tx.window = tx.window < 16385 ? k_ice_window_floor : tx.window / 2;
    tx.chunk_budget = tx.chunk_budget < 9 ? k_ice_budget_floor : tx.chunk_budget / 2;
    tx.timeout_ms = tx.timeout_ms + 20 > k_ice_timeout_max ? k_ice_timeout_max : tx.timeout_ms + 20;
    if (s->ice_window > tx.window)
        s->ice_window = tx.window;
    if (s->ice_chunk_budget > tx.chunk_budget)
        s->ice_chunk_budget = tx.chunk_budget;
}

void log_progress(SkntSession* s, uint32_t low, uint64_t now)
{
    SkntStateSender& tx = s->sender;
    // A line is written the first time, whenever the lowest count has moved, or after 500 ms
    // without movement.
    if (tx.logged && low == tx.last_logged_low && now - tx.last_log_ms <= 499)
        return;
    uint64_t dt = now > tx.start_ms ? now - tx.start_ms : 0;
    // Widened to 64 bits because low times 1000 can pass 32 bits. For example 1048576 bytes in
    // 2000 ms give 524288 bytes per second, shown as 512 KiB/s.
    uint32_t rate = dt ? uint32_t((uint64_t(low) * 1000u / dt) >> 10) : 0;
    char extra[64] = "";
    int receivers = __builtin_popcount(tx.receivers);
    if (receivers > 1) {
        int done = 0;
        for (int i = 0; i < SKNT_MAX_SLOTS; i++)
            done += (tx.receivers >> i & 1u) && tx.acked[i] >= tx.size;
        snprintf(extra, sizeof extra, " rcv_done=%d/%d mask=0x%02x", done, receivers, tx.receivers);
    }
    fprintf(stderr, "sknt_state: xfer_id=%u op=%u %u/%u acked (%u KiB/s) cwnd=%u chunks=%u to=%ums%s%s\n",
            tx.transfer_id, unsigned(tx.kind), low, tx.size, rate, tx.window, tx.chunk_budget, tx.timeout_ms,
            on_ice(s) ? " (ice)" : "", extra);
    tx.logged = 1;
    tx.last_logged_low = low;
    tx.last_log_ms = now;
}

// Compares ids on a circle, so a counter that wraps still counts as newer: for two uploads, 1
// after 0xFFFFFF differs by 2 and is ahead, while 3 after 5 differs by 0xFFFFFE, more than half
// the circle, and is old. Uploads compare their low 24 bits, because the bits above hold slot and
// marker.
bool id_ahead(uint32_t incoming, uint32_t remembered)
{
    bool uploads = (incoming >> 30 & 1u) && (remembered >> 30 & 1u);
    uint32_t mask = uploads ? 0xFFFFFFu : 0x3FFFFFFFu;
    uint32_t diff = (incoming - remembered) & mask;
    return diff != 0 && diff <= mask / 2;
}

// Which datagrams of the transfer messages a slot may send here.
bool sender_allowed(const SkntSession* s, int slot)
{
    if (slot == s->wire_slot || slot >= SKNT_MAX_SLOTS)
        return false;
    // Once a rollback peer is set, transfer messages from other slots are ignored.
    return s->rb_peer_slot < 0 || slot == s->rb_peer_slot;
}

// A guest takes the host's kinds from the host alone; the host takes only uploads.
bool kind_allowed(const SkntSession* s, int slot, uint8_t kind)
{
    if (kind == 5)
        return s->host && slot != 0;
    return !s->host && slot == 0;
}

// Records both checksums and the id for the caller before free_receiver wipes the record they come
// from. The inbound memory keeps the id, so on_begin opens a new receiver for this slot only under
// an id ahead of it.
void fail_receiver(SkntSession* s, int slot, uint32_t actual)
{
    SkntStateReceiver& r = s->receivers[slot];
    fprintf(stderr, "sknt_state: xfer_id=%u from slot %d failed: checksum 0x%08X expected, 0x%08X received\n",
            r.transfer_id, slot, r.checksum, actual);
    s->transfer_failed = 1;
    s->failed_transfer_id = r.transfer_id;
    s->failed_expected_checksum = r.checksum;
    s->failed_actual_checksum = actual;
    free_receiver(s, slot);
    if (s->ready_index == slot)
        s->ready_index = -1;
}

// Opens a receiver for a new transfer or answers a repeated BEGIN. The order matters: validate,
// deal with a known id, reject old ids, and only then discard the work that the new transfer
// replaces.
void on_begin(SkntSession* s, const SkntMsg* m)
{
    int slot = m->slot;
    if (!sender_allowed(s, slot) || m->state_size < 1 || m->state_size > SKNT_STATE_MAX_BYTES ||
        m->transfer_id == 0 || !kind_allowed(s, slot, m->state_kind))
        return;
    SkntStateInbound& in = s->inbound[slot];
    SkntStateReceiver& r = s->receivers[slot];
    // The sender repeats BEGIN while a receiver's count is 0, so a known id is normal. It must
    // match in all fields, and is answered with the current count, or with the full size once the
    // state was applied, without restarting anything.
    if (m->transfer_id == in.transfer_id) {
        if (m->state_size != in.size || m->state_checksum != in.checksum || m->state_kind != in.kind ||
            m->state_flags != in.flags)
            return;
        if (in.applied)
            send_ack(s, in.transfer_id, in.size);
        else if (r.active && r.transfer_id == in.transfer_id)
            send_ack(s, in.transfer_id, r.contiguous);
        return;
    }
    // A delayed BEGIN of an earlier transfer must not tear down the newer one.
    if (in.transfer_id != 0 && !id_ahead(m->transfer_id, in.transfer_id))
        return;
    // The transfer takes the place of the question: a guest's open probe ends, as does a host's
    // probe that asked this slot alone. A probe with further receivers goes on.
    if (s->probe.active && (!s->probe.ours || s->probe.receivers == (1u << slot)))
        clear_probe(s, true);
    // Both ends may have started sending to each other. An outgoing transfer whose one receiver is
    // this slot gives way to the incoming one; a transfer with more receivers is kept.
    if (s->sender.active && s->sender.receivers == (1u << slot)) {
        free_sender(s);
        if (s->ready_index == 8)
            s->ready_index = -1;
    }
    free_receiver(s, slot);
    // Otherwise a later finish would take the new, still incomplete receiver for the entry that
    // was handed out before.
    if (s->ready_index == slot)
        s->ready_index = -1;
    // Allocated before the inbound memory takes the new id. If it fails, the id is still unknown
    // and a repeated BEGIN gets another attempt.
    auto* buf = static_cast<uint8_t*>(calloc(1, m->state_size));
    if (!buf) {
        recompute_busy(s);
        return;
    }
    r.active = 1;
    r.kind = m->state_kind;
    r.flags = m->state_flags;
    r.transfer_id = m->transfer_id;
    r.size = m->state_size;
    r.checksum = m->state_checksum;
    r.buffer = buf;
    in.transfer_id = m->transfer_id;
    in.size = m->state_size;
    in.checksum = m->state_checksum;
    in.kind = m->state_kind;
    in.flags = m->state_flags;
    in.applied = 0;
    s->state_busy = 1;
    // A count of 0 moves nothing in the sender's on_ack, so its BEGIN repeats run on until some
    // data is acknowledged.
    send_ack(s, r.transfer_id, 0);
    r.last_ack_ms = now_nonzero(s);
}

void on_chunk(SkntSession* s, const SkntMsg* m)
{
    int slot = m->slot;
    if (!sender_allowed(s, slot))
        return;
    SkntStateReceiver& r = s->receivers[slot];
    uint64_t now = now_nonzero(s);
    // No receiver is open for this id. A chunk that outran its BEGIN is dropped and comes again
    // after the sender's timeout. If the transfer was already applied, the final acknowledgement
    // was probably lost, so it is sent again, at most every 20 ms.
    if (!r.active || r.transfer_id != m->transfer_id || !r.buffer) {
        SkntStateInbound& in = s->inbound[slot];
        if (in.applied && in.transfer_id == m->transfer_id && now - in.last_reack_ms >= k_reack_ms) {
            send_ack(s, in.transfer_id, in.size);
            in.last_reack_ms = now;
        }
        return;
    }
    // After completion nothing is written to the buffer any more, so the bytes given out by
    // take_ready stay as they were checked. Repeats only bring the final count again.
    if (r.complete) {
        if (now - r.last_ack_ms >= k_reack_ms) {
            send_ack(s, r.transfer_id, r.size);
            r.last_ack_ms = now;
        }
        return;
    }
    // Chunks sit on 1120-byte boundaries with their full length: the bitmap counts whole chunks.
    uint32_t off = m->chunk_offset, len = m->chunk_length;
    // The test of off against the size comes before the subtraction, which could wrap otherwise.
    // With size 2500, offsets 0 and 1120 need 1120 bytes and offset 2240 needs 260; any other
    // length is refused, since one bit stands for a whole chunk.
    if (len < 1 || off % k_chunk != 0 || off >= r.size || len != (r.size - off < k_chunk ? r.size - off : k_chunk))
        return;
    memcpy(r.buffer + off, m->chunk, len);
    uint32_t c = off / k_chunk;
    r.chunk_bits[c >> 3] |= uint8_t(1u << (c & 7));
    // Until completion the contiguous count is a multiple of the chunk size, so the scan resumes
    // where it stopped. With size 2500 and chunks 0 and 2 present it stands at 1120; when chunk 1
    // arrives, next runs to 3 and 3360 is cut to 2500.
    uint32_t next = r.contiguous / k_chunk;
    while (uint64_t(next) * k_chunk < r.size && (r.chunk_bits[next >> 3] >> (next & 7) & 1u))
        next++;
    uint64_t contiguous = uint64_t(next) * k_chunk;
    r.contiguous = contiguous > r.size ? r.size : uint32_t(contiguous);
    // The checksum covers the whole blob, so it is computed once, when the last gap closes. The
    // full count is acknowledged only after it matches.
    if (r.contiguous == r.size) {
        uint32_t actual = sknt_checksum(r.buffer, r.size);
        if (actual != r.checksum) {
            fail_receiver(s, slot, actual);
            recompute_busy(s);
            return;
        }
        r.complete = 1;
        recompute_busy(s);
        send_ack(s, r.transfer_id, r.size);
        r.last_ack_ms = now;
        return;
    }
    // On ICE each accepted chunk is acknowledged, because the sender grows its window from these
    // counts. Elsewhere one acknowledgement more than 3 ms after the last is enough.
    if (on_ice(s) || now - r.last_ack_ms > k_ack_ms) {
        send_ack(s, r.transfer_id, r.contiguous);
        r.last_ack_ms = now;
    }
}

void on_ack(SkntSession* s, const SkntMsg* m)
{
    int slot = m->slot;
    SkntStateSender& tx = s->sender;
    if (!sender_allowed(s, slot) || !tx.active || m->transfer_id != tx.transfer_id || !(tx.receivers >> slot & 1u))
        return;
    // Cut to the size so that the sum of count and window stays within the blob. Counts that do
    // not rise are repeats or arrived out of order and change nothing, not even the timeout.
    uint32_t count = m->ack_received > tx.size ? tx.size : m->ack_received;
    if (count <= tx.acked[slot])
        return;
    uint32_t old_low = lowest_ack(tx);
    tx.acked[slot] = count;
    tx.last_progress_ms[slot] = now_nonzero(s);
    // Pacing grows only when the slowest receiver advances, since the window is measured from it.
    // One such step takes a window of 32768 to 40960, adds two chunks to the budget and takes 5 ms
    // off the timeout, down to 40.
    if (lowest_ack(tx) > old_low && on_ice(s)) {
        tx.window = tx.window >= k_window_max - 8192 ? k_window_max : tx.window + 8192;
        tx.chunk_budget = tx.chunk_budget + 2 > k_ice_budget_max ? k_ice_budget_max : tx.chunk_budget + 2;
        tx.timeout_ms = tx.timeout_ms < k_ice_timeout_min + 5 ? k_ice_timeout_min : tx.timeout_ms - 5;
    }
    check_complete(s);
}

// Guest side: notes the host's question for the caller, who sees it through probe_pending and
// answers with probe_reply. Probes are ignored while any transfer is active, even a completed one
// not yet finished.
void on_probe(SkntSession* s, const SkntMsg* m)
{
    int slot = m->slot;
    int me = s->config.local_slot;
    if (slot == s->wire_slot || s->host || slot != 0 || (me < 8 && (m->answered_mask >> me & 1u)))
        return;
    if (s->sender.active || state_transfer_active(s))
        return;
    SkntStateProbe& p = s->probe;
    // The host asks again because the reply was lost, so the stored answer is repeated without
    // troubling the caller. If the caller has not answered yet, the code below sets the same
    // question up again.
    if (p.active && !p.ours && !p.reply_pending && p.kind == m->state_kind && p.flags == m->state_flags &&
        p.size == m->state_size && p.checksum == m->state_checksum) {
        send_probe_reply(s);
        return;
    }
    clear_probe(s, true);
    p.active = 1;
    p.reply_pending = 1;
    p.kind = m->state_kind;
    p.flags = m->state_flags;
    p.size = m->state_size;
    p.checksum = m->state_checksum;
    if (p.size != 0)
        s->state_busy = 1;
}

void on_probe_reply(SkntSession* s, const SkntMsg* m)
{
    int slot = m->slot;
    SkntStateProbe& p = s->probe;
    if (slot >= SKNT_MAX_SLOTS || slot == s->wire_slot)
        return;
    if (p.active && p.ours && (p.receivers >> slot & 1u) && p.kind == m->state_kind && p.flags == m->state_flags &&
        p.size == m->state_size && p.checksum == m->state_checksum) {
        // A later reply from the same slot overrides its earlier one, so has_blob may be set or
        // cleared again until the probe is finished.
        p.answered |= 1u << slot;
        if (m->has_blob)
            p.has_blob |= 1u << slot;
        else
            p.has_blob &= ~(1u << slot);
        return;
    }
    // The probe is closed, but a guest that holds the blob repeats its reply until it hears DONE.
    // A reply that matches the remembered identity means DONE was missed, so it is sent again.
    if (m->has_blob && p.done && p.done_kind == m->state_kind && p.done_flags == m->state_flags &&
        p.done_size == m->state_size && p.done_checksum == m->state_checksum)
        send_probe_done(s, p.done_kind, p.done_flags, p.done_size, p.done_checksum);
}

void on_probe_done(SkntSession* s, const SkntMsg* m)
{
    SkntStateProbe& p = s->probe;
    if (m->slot != 0 || s->host || !sender_allowed(s, m->slot))
        return;
    // Matched by full identity, so a late DONE for an earlier question cannot end a newer one with
    // other fields. Clearing the probe also stops the reply repeats.
    if (p.active && !p.ours && p.kind == m->state_kind && p.flags == m->state_flags && p.size == m->state_size &&
        p.checksum == m->state_checksum) {
        clear_probe(s, true);
        recompute_busy(s);
    }
}

// Index 8 stands for the outgoing transfer, 0 to 7 for the receiver of that slot. The own
// completed transfer comes first, then the lowest slot.
int pick_ready(const SkntSession* s)
{
    if (s->sender.active && s->sender.complete)
        return 8;
    for (int i = 0; i < SKNT_MAX_SLOTS; i++)
        if (s->receivers[i].active && s->receivers[i].complete)
            return i;
    return -1;
}

void finish_index(SkntSession* s, int index)
{
    if (index == 8) {
        free_sender(s);
        return;
    }
    // Only a completed transfer is marked applied, which lets late chunks and BEGINs be answered
    // after the buffer is gone. Zeroing the time lets the first late chunk be answered at once.
    if (s->receivers[index].complete) {
        s->inbound[index].applied = 1;
        s->inbound[index].last_reack_ms = 0;
    }
    free_receiver(s, index);
}

bool index_active(const SkntSession* s, int index)
{
    return index == 8 ? s->sender.active != 0 : index >= 0 && index < 8 && s->receivers[index].active != 0;
}

} // namespace

// True until the transfer is finished, not merely completed. A new transfer or probe is refused as
// long as this holds.
bool state_transfer_active(const SkntSession* s)
{
    if (s->sender.active)
        return true;
    for (const SkntStateReceiver& r : s->receivers)
        if (r.active)
            return true;
    return false;
}

// A probe of size 0 carries a tick or a request, not a blob's identity (a save armed for a later
// tick, a load's ready check): the ticks must go on running while it waits for its answers.
bool state_any_active(const SkntSession* s)
{
    return state_transfer_active(s) || (s->probe.active && s->probe.size != 0);
}

bool state_transfer_unfinished(const SkntSession* s)
{
    if (s->sender.active && !s->sender.complete)
        return true;
    for (const SkntStateReceiver& r : s->receivers)
        if (r.active && !r.complete)
            return true;
    return false;
}

// Releases the buffers but leaves the inbound memory and the probe alone, so ids seen before are
// still recognised afterwards.
void state_free_all(SkntSession* s)
{
    free_sender(s);
    for (int i = 0; i < SKNT_MAX_SLOTS; i++)
        free_receiver(s, i);
    s->ready_index = -1;
}

// One pump step: repeat BEGIN if needed, rewind for receivers that stalled, then send up to one
// budget of chunks inside the window. One send position serves all receivers, so a rewind for one
// repeats data for the others too.
void state_drive_sender(SkntSession* s)
{
    SkntStateSender& tx = s->sender;
    if (!tx.active || tx.complete || !tx.blob)
        return;
    if (tx.window == 0 || tx.chunk_budget == 0)
        setup_window(s);
    uint64_t now = now_nonzero(s);
    bool ice = on_ice(s);
    bool someone_at_zero = false;
    for (int i = 0; i < SKNT_MAX_SLOTS; i++)
        someone_at_zero = someone_at_zero || ((tx.receivers >> i & 1u) && tx.acked[i] == 0);
    if (someone_at_zero && now - tx.last_begin_ms >= (ice ? k_ice_timeout : k_lan_timeout))
        send_begin(s);
    uint32_t low = lowest_ack(tx);
    if (low < tx.size) {
        bool loss = false;
        // Loss is judged against the position before the loop, because an earlier receiver in the
        // same pass may already have moved send_pos back.
        uint32_t old_pos = tx.send_pos;
        for (int i = 0; i < SKNT_MAX_SLOTS; i++) {
            if (!(tx.receivers >> i & 1u) || tx.acked[i] >= tx.size)
                continue;
            uint64_t since = tx.last_progress_ms[i] ? tx.last_progress_ms[i] : tx.start_ms;
            if (now - since < tx.timeout_ms)
                continue;
            if (tx.acked[i] < tx.send_pos)
                tx.send_pos = tx.acked[i];
            // Restarts the clock, so the same gap causes the next rewind only after another full
            // timeout.
            tx.last_progress_ms[i] = now;
            loss = loss || tx.acked[i] < old_pos || tx.acked[i] == low;
        }
        if (loss && ice)
            on_loss(s);
        // After a rewind, acknowledgements may overtake send_pos; data that every receiver already
        // has is skipped.
        if (tx.send_pos < low)
            tx.send_pos = low;
        // Computed in 64 bits so the sum cannot wrap before it is cut to the size.
        uint64_t limit = uint64_t(low) + tx.window;
        if (limit > tx.size)
            limit = tx.size;
        uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
        // Whole chunks are sent while the start lies below the limit, so the last may reach past
        // it. From offset 0 a window of 32768 admits 30 chunks, 33600 bytes; with a budget of 16
        // that takes two calls, 16 and then 14.
        for (uint32_t sent = 0; tx.send_pos < limit && sent < tx.chunk_budget; sent++) {
            uint32_t len = tx.size - tx.send_pos < k_chunk ? tx.size - tx.send_pos : k_chunk;
            int n = sknt_proto_encode_state_chunk(buf, sizeof buf, s->config.tag, s->config.session_word,
                                                  s->wire_slot, tx.transfer_id, tx.send_pos, tx.blob + tx.send_pos,
                                                  int(len));
            send_raw(s, buf, n);
            tx.send_pos += len;
        }
        log_progress(s, low, now);
    }
    check_complete(s);
}

// The host repeats its question every 8 ms until all receivers have answered. A guest repeats a
// positive reply every 50 ms until DONE, a new question or a transfer ends it.
void state_drive_probe(SkntSession* s)
{
    SkntStateProbe& p = s->probe;
    uint64_t now = session_now(s);
    if (p.ours && (p.answered & p.receivers) != p.receivers && now - p.last_send_ms >= k_probe_resend_ms)
        send_probe(s);
    if (!p.ours && p.reply_resend && now - p.last_send_ms >= k_reply_resend_ms)
        send_probe_reply(s);
}

void on_state_message(SkntSession* s, const SkntMsg* m)
{
    switch (m->type) {
    case SKNT_MSG_STATE_BEGIN: on_begin(s, m); break;
    case SKNT_MSG_STATE_CHUNK: on_chunk(s, m); break;
    case SKNT_MSG_STATE_ACK: on_ack(s, m); break;
    case SKNT_MSG_STATE_PROBE: on_probe(s, m); break;
    case SKNT_MSG_STATE_PROBE_REPLY: on_probe_reply(s, m); break;
    case SKNT_MSG_STATE_PROBE_DONE: on_probe_done(s, m); break;
    default: break;
    }
}

int sknt_session_state_begin(SkntSession* s, uint8_t kind, uint8_t flags, const void* data, uint32_t size)
{
    if (!s || !data || size < 1 || size > SKNT_STATE_MAX_BYTES || s->state != 3 || state_transfer_active(s) ||
        s->observer)
        return -1;
    // Direction is fixed by kind: uploads come from a guest, the other kinds from the host.
    if (kind == 5 ? s->host : (!s->host || !host_kind(kind)))
        return -1;
    uint32_t receivers = default_receivers(s, kind);
    if (!receivers)
        return -1;
    // The data is copied, so the caller may release its own on return. Allocation comes before any
    // state changes, which leaves a running probe untouched on failure.
    auto* blob = static_cast<uint8_t*>(malloc(size));
    if (!blob) {
        recompute_busy(s);
        return -1;
    }
    clear_probe(s, false);
    free_sender(s);
    memcpy(blob, data, size);
    SkntStateSender& tx = s->sender;
    // Id 0 is skipped on wrap, because receivers refuse it and use it for "nothing seen yet".
    if (++s->last_transfer_id == 0)
        s->last_transfer_id = 1;
    uint32_t id = s->last_transfer_id;
    // Puts the slot into an upload's id: 24 bits of counter, the slot less one in bits 24 to 29,
    // and bit 30 as the upload marker that id_ahead tests. Slot 3 with counter 7 gives 0x42000007.
    if (kind == 5)
        id = (id & 0xFFFFFFu) | (uint32_t(s->config.local_slot - 1) & 0x3Fu) << 24 | 1u << 30;
    tx.active = 1;
    tx.kind = kind;
    tx.flags = flags;
    tx.transfer_id = id;
    tx.size = size;
    tx.checksum = sknt_checksum(blob, size);
    tx.blob = blob;
    tx.receivers = receivers;
    tx.start_ms = now_nonzero(s);
    setup_window(s);
    send_begin(s);
    // The first chunks leave right after BEGIN, without waiting for an acknowledgement.
    state_drive_sender(s);
    s->state_busy = 1;
    return 0;
}

// Unlike the state_busy flag, this also counts probes of size 0, and drops a probe of ours once
// all have answered. A completed transfer waiting to be taken is not busy.
int sknt_session_state_busy(const SkntSession* s)
{
    if (!s)
        return 0;
    const SkntStateProbe& p = s->probe;
    if (p.active && p.ours && (p.answered & p.receivers) != p.receivers)
        return 1;
    if (p.active && !p.ours && (p.reply_pending || p.reply_resend))
        return 1;
    return state_transfer_unfinished(s);
}

int sknt_session_state_take_ready_from(SkntSession* s, uint8_t* kind, uint8_t* flags, const uint8_t** buffer,
                                       uint32_t* size, int* slot)
{
    if (!s)
        return 0;
    int i = pick_ready(s);
    if (i < 0)
        return 0;
    // Remembered so that finish releases the entry the caller was shown. The buffer still belongs
    // to the session and is valid until then; without a finish the next call offers a completed
    // entry again.
    s->ready_index = i;
    bool tx = i == 8;
    if (kind)
        *kind = tx ? s->sender.kind : s->receivers[i].kind;
    if (flags)
        *flags = tx ? s->sender.flags : s->receivers[i].flags;
    if (buffer)
        *buffer = tx ? s->sender.blob : s->receivers[i].buffer;
    if (size)
        *size = tx ? s->sender.size : s->receivers[i].size;
    if (slot)
        *slot = tx ? s->config.local_slot : i;
    return 1;
}

int sknt_session_state_take_ready(SkntSession* s, uint8_t* kind, uint8_t* flags, const uint8_t** buffer,
                                  uint32_t* size)
{
    return sknt_session_state_take_ready_from(s, kind, flags, buffer, size, nullptr);
}

void sknt_session_state_finish(SkntSession* s, int resync)
{
    if (!s)
        return;
    // Prefers the entry last handed out, then any completed one. If there is neither, everything
    // is dropped, unfinished transfers included, and those are not marked applied.
    int index = index_active(s, s->ready_index) ? s->ready_index : pick_ready(s);
    if (index >= 0) {
        finish_index(s, index);
    } else {
        for (int i = 0; i < SKNT_MAX_SLOTS; i++)
            finish_index(s, i);
        finish_index(s, 8);
    }
    s->ready_index = -1;
    if (resync)
        sknt_session_hard_resync(s);
    recompute_busy(s);
}

// Here the caller names the entry: -1 for all, the local slot for the own outgoing transfer,
// another slot for its receiver. An observer cannot start a transfer, so for it the local slot
// number means a receiver as well.
void sknt_session_state_finish_from(SkntSession* s, int slot, int resync)
{
    if (!s)
        return;
    if (slot == -1) {
        for (int i = 0; i < SKNT_MAX_SLOTS; i++)
            finish_index(s, i);
        finish_index(s, 8);
    } else if (slot == s->config.local_slot && !s->observer) {
        finish_index(s, 8);
    } else if (slot >= 0 && slot < SKNT_MAX_SLOTS) {
        finish_index(s, slot);
    }
    s->ready_index = -1;
    if (resync)
        sknt_session_hard_resync(s);
    recompute_busy(s);
}

// Stops waiting for a slot in the outgoing transfer and in our own probe. If it was the last one
// missing, the transfer completes here, and a probe left with no unanswered receiver counts as
// answered. Returns 1 if the slot was awaited in either.
int sknt_session_state_drop_peer(SkntSession* s, int slot)
{
    if (!s || slot < 0 || slot >= SKNT_MAX_SLOTS)
        return 0;
    uint32_t bit = 1u << slot;
    bool found = false;
    if (s->sender.active && (s->sender.receivers & bit)) {
        s->sender.receivers &= ~bit;
        found = true;
        check_complete(s);
    }
    if (s->probe.active && s->probe.ours && (s->probe.receivers & bit)) {
        s->probe.receivers &= ~bit;
        found = true;
    }
    recompute_busy(s);
    return found;
}

int sknt_session_state_progress(const SkntSession* s, int slot, uint32_t* acked, uint32_t* size)
{
    if (!s || !s->sender.active || slot < 0 || slot >= SKNT_MAX_SLOTS || !(s->sender.receivers >> slot & 1u))
        return 0;
    if (acked)
        *acked = s->sender.acked[slot];
    if (size)
        *size = s->sender.size;
    return 1;
}

// Slots that still lack part of the outgoing blob, such as those a caller might give up on with
// drop_peer.
uint32_t sknt_session_state_pending_receivers(const SkntSession* s)
{
    if (!s || !s->sender.active)
        return 0;
    uint32_t pending = 0;
    for (int i = 0; i < SKNT_MAX_SLOTS; i++)
        if ((s->sender.receivers >> i & 1u) && s->sender.acked[i] < s->sender.size)
            pending |= 1u << i;
    return pending;
}

uint32_t sknt_session_state_inbound_mask(const SkntSession* s)
{
    uint32_t mask = 0;
    for (int i = 0; s && i < SKNT_MAX_SLOTS; i++)
        if (s->receivers[i].active)
            mask |= 1u << i;
    return mask;
}

int sknt_session_state_probe(SkntSession* s, uint8_t kind, uint8_t flags, uint32_t size, uint32_t checksum)
{
    if (!s || !s->host || s->state != 3 || state_transfer_active(s) || !host_kind(kind) ||
        size > SKNT_STATE_MAX_BYTES)
        return -1;
    const SkntStateProbe& old = s->probe;
    // A question still waiting for answers is not replaced; a fully answered one is, even if it
    // was not finished.
    if (old.active && old.ours && (old.answered & old.receivers) != old.receivers)
        return -1;
    uint32_t receivers = default_receivers(s, kind);
    if (!receivers)
        return -1;
    clear_probe(s, false);
    SkntStateProbe& p = s->probe;
    p.active = 1;
    p.ours = 1;
    p.receivers = receivers;
    p.kind = kind;
    p.flags = flags;
    p.size = size;
    p.checksum = checksum;
    if (size != 0)
        s->state_busy = 1;
    send_probe(s);
    return 0;
}

// Despite the name nothing is consumed: it returns 1 on each call from the last answer until the
// probe is cleared. all_have is 1 only if every remaining receiver has the blob.
int sknt_session_state_probe_take_reply(SkntSession* s, int* all_have)
{
    if (!s || !s->probe.active || !s->probe.ours)
        return 0;
    const SkntStateProbe& p = s->probe;
    if ((p.answered & p.receivers) != p.receivers)
        return 0;
    if (all_have)
        *all_have = (p.has_blob & p.receivers) == p.receivers;
    return 1;
}

// Reads one slot's answer without waiting for the others.
int sknt_session_state_probe_take_reply_from(SkntSession* s, int slot, int* has)
{
    if (!s || !s->probe.active || !s->probe.ours || slot < 0 || slot >= SKNT_MAX_SLOTS ||
        !(s->probe.answered >> slot & 1u))
        return 0;
    if (has)
        *has = int(s->probe.has_blob >> slot & 1u);
    return 1;
}

// Answers are masked with the current receivers, so a slot removed by drop_peer disappears from
// all three masks.
void sknt_session_state_probe_replies(const SkntSession* s, uint32_t* receivers, uint32_t* answered, uint32_t* has)
{
    uint32_t r = s ? s->probe.receivers : 0;
    if (receivers)
        *receivers = r;
    if (answered)
        *answered = s ? s->probe.answered & r : 0;
    if (has)
        *has = s ? s->probe.has_blob & r : 0;
}

int sknt_session_state_probe_pending(const SkntSession* s, uint8_t* kind, uint8_t* flags, uint32_t* size,
                                     uint32_t* checksum)
{
    if (!s || s->host || !s->probe.active || s->probe.ours || !s->probe.reply_pending)
        return 0;
    if (kind)
        *kind = s->probe.kind;
    if (flags)
        *flags = s->probe.flags;
    if (size)
        *size = s->probe.size;
    if (checksum)
        *checksum = s->probe.checksum;
    return 1;
}

int sknt_session_state_probe_reply(SkntSession* s, int has)
{
    if (!s || !s->probe.active || s->probe.ours || !s->probe.reply_pending)
        return -1;
    SkntStateProbe& p = s->probe;
    p.reply_value = has != 0;
    p.reply_pending = 0;
    send_probe_reply(s);
    // These questions end with a single reply. If it is lost, the host's repeat finds no probe and
    // is put to the caller anew. For the rest the probe stays open: a positive answer is repeated
    // until DONE, a negative one waits for the transfer that will clear it.
    if (p.size == 0 || p.kind == 1 || p.kind == 4) {
        clear_probe(s, true);
    } else if (p.reply_value) {
        p.reply_resend = 1;
    }
    recompute_busy(s);
    return 0;
}

// Closes the host's question. Only if every receiver has the blob is DONE sent and remembered for
// guests that miss it; otherwise they keep their probe until a transfer or a new question replaces
// it.
void sknt_session_state_probe_finish(SkntSession* s)
{
    if (!s)
        return;
    // Copied first, because clear_probe wipes the live record whose identity DONE still needs.
    const SkntStateProbe p = s->probe;
    bool all = (p.answered & p.receivers) == p.receivers && (p.has_blob & p.receivers) == p.receivers;
    clear_probe(s, true);
    if (p.active && p.ours && p.size != 0 && all) {
        send_probe_done(s, p.kind, p.flags, p.size, p.checksum);
        s->probe.done = 1;
        s->probe.done_kind = p.kind;
        s->probe.done_flags = p.flags;
        s->probe.done_size = p.size;
        s->probe.done_checksum = p.checksum;
    }
    recompute_busy(s);
}
