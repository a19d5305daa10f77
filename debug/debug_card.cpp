// The memory cards' commands: raw bytes of a card image, the transaction log, the first
// sector reads after a reset, the guest stores that received card data and the hand-off
// between card traffic and the interrupt mask. No per-byte card trace is kept apart from the
// serial port's byte trace, so card_trace_dump answers an empty list in its shape.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "runtime/ports/memcard.h"
#include "runtime/ports/sio_diag.h"

namespace {

// Answers debug commands about memory cards by copying card bytes, or records kept by the card and
// serial-port code, into JSON. Ring dumps take the newest n records and print them oldest first,
// working back from the ring's write index. Most replies are built in a DebugText buffer and sent
// whole, but card_txn_dump and card_handoff send theirs piece by piece, so they have no size limit
// to watch. The two reset commands act on the read summary and the data-write log.
constexpr u32 k_card_bytes = 131072;

void handle_card_buffer_dump(int id, const char* line)
{
    const int slot = json_read_int(line, "slot", 0);
    const int offset = json_read_int(line, "offset", 0);
    const int len = json_read_int(line, "len", 256);
    if (slot != 0 && slot != 1)
        return debug_send_error(id, "bad slot");
    // The cast makes a negative offset huge, so this one test refuses both ends: -1 becomes
    // 4294967295. An offset of exactly 131072 passes and leaves a size of 0, hence the minimum
    // allocation of 1 below.
    if (u32(offset) > k_card_bytes)
        return debug_send_error(id, "bad offset");
    if (len < 1)
        return debug_send_error(id, "bad len");
    // len is capped before it is added to the offset, so the sum stays at or below 262144 and
    // cannot overflow. Offset 131000 with len 256 then gives 72 bytes, up to the card's end.
    u32 size = u32(len) < k_card_bytes ? u32(len) : k_card_bytes;
    if (u32(offset) + size > k_card_bytes)
        size = k_card_bytes - u32(offset);
    std::unique_ptr<u8[]> bytes(new (std::nothrow) u8[size ? size : 1]);
    if (!bytes)
        return debug_send_error(id, "alloc failed");
    // The reply's length and hex follow got, the number of bytes really read, not the size
    // requested.
    const u32 got = memcard_debug_read_buffer(u32(slot), u32(offset), size, bytes.get());
    if (got < 1)
        return debug_send_error(id, "slot empty or read failed");
    DebugText out(u64(got) * 2 + 256);
    if (!out.ok())
        return debug_send_error(id, "alloc failed");
    out.add("{\"id\":%d,\"ok\":true,\"slot\":%d,\"offset\":%d,\"len\":%u,\"hex\":\"", id, slot, offset, got);
    out.hex(bytes.get(), got, false);
    out.add("\"}");
    out.send();
}

void handle_card_trace_dump(int id, const char* line)
{
    // Only the upper end is capped; a negative count is echoed as sent.
    int count = json_read_int(line, "count", 200);
    if (count > 65536)
        count = 65536;
    char text[32];
    // Tells only whether an address key was present; its value is not used, and text is just
    // scratch space.
    const bool filtered
        = json_get_str(line, "addr_lo", text, sizeof text) || json_get_str(line, "addr_hi", text, sizeof text);
    DebugText out(2u << 20);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add(
        "{\"id\":%d,\"ok\":true,\"total\":0,\"count\":%d,\"filtered\":%d,\"entries\":[]}", id, count, filtered ? 1 : 0);
    out.send();
}

// Converts a serial-port record to the form emit_card_txn_json prints, so closed and live
// transactions go through one path.
DebugCardTxn txn_of(const SioTxnRecord& r)
{
    DebugCardTxn t {};
    t.txn_seq = r.seq;
    t.start_byte_seq = r.open_byte_seq;
    t.end_byte_seq = r.last_byte_seq;
    t.start_func = r.func_open;
    t.end_func = r.func_close;
    t.slot = r.slot;
    t.cmd = r.cmd;
    t.sector = u16(r.sector);
    t.acks = r.select_acks;
    t.terminal_state = r.state_at_close;
    t.end_reason = r.reason;
    t.bytes = r.count;
    // The size comes from the destination, so the record's host and reply arrays must be at least
    // as long as tx and rx.
    std::memcpy(t.tx, r.host, sizeof t.tx);
    std::memcpy(t.rx, r.reply, sizeof t.rx);
    return t;
}

void handle_card_txn_dump(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", 16), 1, int(SIO_TXN_RECORDS));
    const int slot = json_read_int(line, "slot", -1);
    const SioTxnRecord* ring = nullptr;
    u32 index = 0;
    int open = 0;
    const u32 closed = sio_get_card_txns(&ring, &index, &open);
    const SioTxnRecord* live = sio_get_card_txn_live();
    // n is fixed before the slot filter runs, so a filtered request may list fewer records than
    // exist for that slot. "count" in the reply is the clamped request; "emitted" is the real
    // number.
    const u32 n = closed < u32(count) ? closed : u32(count);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total_closed\":%u,\"open\":%s,\"slot_filter\":%d,\"count\":%d,"
                          "\"entries\":[",
        id, closed, open ? "true" : "false", slot, count);
    // Steps back n places from the write index; the ring size is added first so the unsigned
    // difference cannot wrap. In a ring of 16 with index 3 and n 5, start is 14 and the slots read
    // are 14, 15, 0, 1, 2.
    const u32 start = (index + SIO_TXN_RECORDS - n) % SIO_TXN_RECORDS;
    int emitted = 0;
    // The comma depends on what was emitted, not on the loop index, so records skipped by the
    // filter leave no stray separators.
    auto emit = [&](const SioTxnRecord& r, int is_live) {
        if (slot >= 0 && r.slot != slot)
            return;
        if (emitted)
            debug_server_send_line(",");
        const DebugCardTxn t = txn_of(r);
        emit_card_txn_json(&t, is_live);
        emitted++;
    };
    for (u32 i = 0; i < n && ring; i++)
        emit(ring[(start + i) % SIO_TXN_RECORDS], 0);
    // The transaction still open comes last, being the newest, and is not counted in n.
    if (live)
        emit(*live, 1);
    debug_server_send_fmt("],\"emitted\":%d}", emitted);
}

void handle_card_read_summary(int id, const char*)
{
    const SioReadSummary* ring = nullptr;
    const u32 count = card_read_summary_get(&ring);
    DebugText out(16384);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"count\":%u,\"cap\":%u,\"entries\":[", id, count, SIO_READ_SUMMARY_RECORDS);
    for (u32 i = 0; i < count && ring && i < SIO_READ_SUMMARY_RECORDS; i++) {
        const SioReadSummary& r = ring[i];
        out.add("%s{\"seq\":%llu,\"cyc\":%llu,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":%u,\"checksum\":\"0x%02X\","
                "\"data_idx\":%u,\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\",\"dest_ram\":\"0x%08X\","
                "\"data_peek\":\"",
            i ? "," : "", (unsigned long long)r.seq, (unsigned long long)r.cycle, r.slot, r.cmd, r.sector, r.checksum,
            r.data_idx, r.func, r.last_store, r.dest);
        out.hex(r.first, sizeof r.first, true);
        out.add("\"}");
        // Checked after each entry: going on only at 15871 or less leaves over 512 bytes for the
        // next one. If the loop stops here, "count" still gives the full number, so the list can
        // be shorter.
        if (out.len > 15871)
            break;
    }
    out.add("]}");
    out.send();
}

void handle_card_read_summary_reset(int id, const char*)
{
    card_read_summary_reset();
    send_ok(id);
}

void handle_card_data_writes(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", 256), 1, int(SIO_DATA_WATCH_RECORDS));
    const SioDataWatchRecord* ring = nullptr;
    u64 total = 0;
    u32 head = 0;
    const u32 avail = card_data_writes_get(&ring, &total, &head);
    const u32 n = avail < u32(count) ? avail : u32(count);
    DebugText out(65536);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"total_seq\":%llu,\"avail\":%u,\"count\":%u,\"entries\":[", id,
        (unsigned long long)total, avail, n);
    const u32 start = (head + SIO_DATA_WATCH_RECORDS - n) % SIO_DATA_WATCH_RECORDS;
    // The first record is printed whatever the length; later ones need 512 bytes of room left. As
    // the order is oldest first, a full buffer leaves out the newest records, while "count" still
    // reports n.
    for (u32 i = 0; i < n && ring && (i == 0 || out.len < 65024); i++) {
        const SioDataWatchRecord& r = ring[(start + i) % SIO_DATA_WATCH_RECORDS];
        out.add("%s{\"seq\":%llu,\"cyc\":%llu,\"addr\":\"0x%08X\",\"value\":\"0x%08X\",\"width\":%u,\"mc_state\":%u,"
                "\"mc_idx\":%u,\"slot\":%u,\"store_pc\":\"0x%08X\",\"func\":\"0x%08X\"}",
            i ? "," : "", (unsigned long long)r.seq, (unsigned long long)r.cycle, r.addr, r.value, r.width,
            r.card_state, r.data_idx, r.slot, r.last_store, r.func);
    }
    out.add("]}");
    out.send();
}

void handle_card_data_writes_reset(int id, const char*)
{
    card_data_writes_reset();
    send_ok(id);
}

// The bound 6 must match the length of names; a kind outside the table prints as "?", like kind 0.
const char* handoff_kind_name(u8 kind)
{
    static const char* const names[] = { "?", "probe_abort", "b7_set", "b7_clear", "tx", "card_ack" };
    return kind < 6 ? names[kind] : "?";
}

void handle_card_handoff(int id, const char* line)
{
    const int count = json_read_int(line, "count", 64);
    u32 index = 0, total = 0;
    const SioHandoffEntry* ring = sio_get_card_handoff(&index, &total);
    const u32 cap = sio_card_handoff_cap();
    const u32 held = total < cap ? total : cap;
    // A negative count makes n negative: the loop below does not run and the reply reports 0.
    const int n = count < int(held) ? count : int(held);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%d,\"count\":%d,\"entries\":[", id,
        sio_card_handoff_armed(), int(total), n < 1 ? 0 : n);
    // The test of cap also keeps the modulo below from dividing by zero.
    for (int i = 0; i < n && ring && cap; i++) {
        // With cap 64, index 10 and n 20 the first slot is 54; the walk wraps to 0 at i = 10 and
        // ends at slot 9, just before the write index.
        const SioHandoffEntry& e = ring[(cap + index - u32(n) + u32(i)) % cap];
        debug_server_send_fmt("%s{\"kind\":\"%s\",\"byte\":\"0x%02X\",\"imask\":\"0x%03X\",\"pc\":\"0x%08X\","
                              "\"func\":\"0x%08X\",\"ctrl\":\"0x%04X\",\"stat\":\"0x%04X\",\"card_state\":%u,"
                              "\"cyc\":%llu}",
            i ? "," : "", handoff_kind_name(e.kind), e.byte, e.imask & 0x7FFu, e.last_store, e.func, e.ctrl & 0xFFFFu,
            e.stat & 0xFFFFu, e.card_state, (unsigned long long)e.cycle);
    }
    debug_server_send_line("]}");
}

} // namespace

// extern is needed because a const object at namespace scope is otherwise private to its source
// file in C++. The null pair ends the table.
extern const DebugCommand k_debug_card_commands[] = {
    { "card_buffer_dump", handle_card_buffer_dump },
    { "card_trace_dump", handle_card_trace_dump },
    { "card_txn_dump", handle_card_txn_dump },
    { "card_read_summary", handle_card_read_summary },
    { "card_read_summary_reset", handle_card_read_summary_reset },
    { "card_data_writes", handle_card_data_writes },
    { "card_data_writes_reset", handle_card_data_writes_reset },
    { "card_handoff", handle_card_handoff },
    { nullptr, nullptr },
};
