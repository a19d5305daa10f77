// The serial port's commands: the byte trace and the interrupt log (latest records or a
// window around a byte), the pacing model and the acknowledge audit. The chain, PC and
// control-register logs are not kept: their commands read their keys and answer empty in
// the shapes a client expects.
#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "runtime/ports/sio_diag.h"
#include "runtime/ports/sio_state.h"

namespace {

// The separator goes in front of the object, so the caller passes whether an earlier record was
// already written. That way the array ends without a trailing comma even when the loop does not
// know which record is last.
void byte_record(const SioTraceEntry& e, bool comma)
{
    debug_server_send_fmt("%s{\"seq\":%u,\"tx\":\"0x%02X\",\"rx\":\"0x%02X\",\"mc_pre\":%d,\"mc_post\":%d,"
                          "\"dev_pre\":%d,\"dev_post\":%d,\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"abort\":%d,"
                          "\"irq_cd\":%d,\"in_exc\":%d,\"ctr\":%d,\"sr\":\"0x%08X\",\"slot0\":%d,\"slot1\":%d}",
        comma ? "," : "", e.seq, e.host, e.reply, e.card_state_before, e.card_state_after, e.device_before,
        e.device_after, e.ctrl, e.func, e.aborted, e.countdown, e.in_exception, e.ram_7514, e.sr, e.slot_state[0],
        e.slot_state[1]);
}

void irq_record(const SioIrqEntry& e, bool comma)
{
    // Sources other than 1 and 2 print as "unknown" instead of failing. The control value is cut
    // to its low 16 bits so that it fits the four hex digits of its field.
    debug_server_send_fmt("%s{\"seq\":%u,\"src\":\"%s\",\"slot\":%u,\"delay\":%u,\"byte_seq\":%u,\"mc_state\":%u,"
                          "\"active_device\":%u,\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"counter_7514\":%u,"
                          "\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\"}",
        comma ? "," : "", e.seq,
        e.source == 1       ? "card"
            : e.source == 2 ? "pad"
                            : "unknown",
        e.slot, e.delay, e.byte_seq, e.card_state, e.device, e.ctrl & 0xFFFFu, e.func, e.ram_7514, e.istat_before,
        e.istat_after);
}

void handle_sio_arm_audit(int id, const char*)
{
    // The slots are read by position: 0 is card, 1 is pad and 2 is none, the same order as the
    // names array below. Changing one order without the other would label the counters wrongly.
    SioArmAudit a[3] = {};
    sio_get_card_arm_audit(a);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"countdown_after_last_card\":%d,\"by_device\":{", id,
        sio_get_card_arm_countdown_after());
    static const char* const names[] = { "card", "pad", "none" };
    for (int i = 0; i < 3; i++)
        debug_server_send_fmt("%s\"%s\":{\"tx_total\":%u,\"armed\":%u,\"no_ack\":%u,\"no_ackirqen\":%u,"
                              "\"ctrl_last\":\"0x%04X\",\"stat_pre_last\":\"0x%04X\",\"stat_post_last\":\"0x%04X\"}",
            i ? "," : "", names[i], a[i].bytes, a[i].scheduled, a[i].no_ack, a[i].acked_irq_disabled, a[i].last_ctrl,
            a[i].stat_before, a[i].stat_after);
    // Two objects are still open here, by_device and the reply itself, hence two braces.
    debug_server_send_line("}}");
}

void handle_sio_burst_stats(int id, const char*)
{
    // Eight 64-bit counters fill bytes 0 to 63 and the reason code is byte 64. The rest of the
    // buffer is not reported.
    u8 raw[80];
    sio_get_burst_stats(raw);
    u64 v[8];
    // Copying the bytes avoids reading a byte array through a 64-bit pointer, which could break
    // the alignment and aliasing rules.
    __builtin_memcpy(v, raw, sizeof v);
    const u8 reason = raw[64];
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"calls\":%llu,\"iters_total\":%llu,\"iter_max\":%llu,"
                          "\"break_idle\":%llu,\"break_mode_clear\":%llu,\"break_capped\":%llu,\"fires_in_burst\":%llu,"
                          "\"last_iters\":%llu,\"last_break_reason\":\"%s\"}",
        id, (unsigned long long)v[0], (unsigned long long)v[1], (unsigned long long)v[2], (unsigned long long)v[3],
        (unsigned long long)v[4], (unsigned long long)v[5], (unsigned long long)v[6], (unsigned long long)v[7],
        reason == 1       ? "idle"
            : reason == 2 ? "mode_clear"
            : reason == 3 ? "capped"
                          : "n/a");
}

void handle_pace_state(int id, const char*)
{
    // Slot numbers are the contract with sio_get_pace_state: slot 0 picks the model name, slot 7
    // the bus owner, and the others go out as plain numbers. Inserting a slot in the middle would
    // shift the meaning of every later key.
    u64 p[16];
    sio_get_pace_state(p);
    const char* owner = p[7] == 0 ? "none" : p[7] == 1 ? "card" : p[7] == 2 ? "pad" : "unknown";
    // The cast makes the argument match %llu whichever 64-bit type u64 stands for.
    auto u = [&](int i) { return (unsigned long long)p[i]; };
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"sio_model\":\"%s\",\"sio_quantum_cycles\":%llu,"
                          "\"timing_active\":%d,\"shift_active\":%llu,\"shift_remaining\":%llu,\"tx_buffered\":%llu,"
                          "\"ack_active\":%llu,\"ack_remaining\":%llu,\"bus_owner\":\"%s\",\"bus_byte_index\":%llu,"
                          "\"tx_writes_buffered\":%llu,\"tx_writes_dropped_busy\":%llu,"
                          "\"tx_writes_dropped_cross_device\":%llu,\"tx_buffer_promoted\":%llu,"
                          "\"tx_buffer_promoted_during_card\":%llu,\"pad_byte_processed_in_card_data\":%llu,"
                          "\"cross_device_pad_during_card\":%llu}",
        id, p[0] ? "cycle_paced" : "access_legacy", u(1), int(g_sio_timing_active), u(2), u(3), u(4), u(5), u(6), owner,
        u(8), u(9), u(10), u(11), u(12), u(13), u(14), u(15));
}

void handle_sio_trace(int id, const char* line)
{
    // The upper limit is the ring size, so the index arithmetic below cannot go back further than
    // one full turn.
    const int count = debug_clamp(json_read_int(line, "count", 64), 1, int(SIO_TRACE_ENTRIES));
    const SioTraceEntry* ring = nullptr;
    u32 index = 0;
    const u32 total = sio_get_trace(&ring, &index);
    const u32 n = total < u32(count) ? total : u32(count);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"count\":%u,\"entries\":[", id, total, n);
    // The index is one past the newest record, so the last n records begin n slots earlier. With
    // index 5 and n 3 the slots are 2, 3 and 4; with index 1 and n 3 they are the last two slots
    // and then slot 0. Adding the ring size first keeps the unsigned subtraction from wrapping.
    const u32 start = (index + SIO_TRACE_ENTRIES - n) % SIO_TRACE_ENTRIES;
    for (u32 i = 0; i < n && ring; i++)
        byte_record(ring[(start + i) % SIO_TRACE_ENTRIES], i != 0);
    debug_server_send_line("]}");
}

void handle_sio_trace_window(int id, const char* line)
{
    const int seq = json_read_int(line, "seq", -1);
    // The default of -1 makes a missing key and a negative number the same failure, while 0 is
    // accepted.
    if (seq < 0)
        return debug_send_error(id, "missing seq");
    // A negative width counts as zero, since converting it straight to unsigned would turn it into
    // a huge window.
    const u32 before = u32(json_read_int(line, "before", 8) < 0 ? 0 : json_read_int(line, "before", 8));
    const u32 after = u32(json_read_int(line, "after", 16) < 0 ? 0 : json_read_int(line, "after", 16));
    const SioTraceEntry* ring = nullptr;
    u32 index = 0;
    const u32 total = sio_get_trace(&ring, &index);
    // A byte's sequence number is the byte count once it is routed (1 for the first byte), so
    // byte n sits in the slot written n - 1 bytes in and the held bytes run oldest + 1 to total.
    const u32 oldest = total < SIO_TRACE_ENTRIES ? 0 : total - SIO_TRACE_ENTRIES;
    const u32 low = before > u32(seq) ? 0 : u32(seq) - before;
    // The first held byte is oldest + 1, so this is the lowest start allowed. With total 10 in a
    // larger ring, seq 5 and before 8, low is 0 and the window starts at byte 1. As the start is
    // at least 1, n - 1 below cannot wrap.
    const u32 from = low > oldest ? low : oldest + 1;
    u64 to = u64(u32(seq)) + after;
    // A window lying wholly beyond the last byte ends before it starts and gives an empty list:
    // total 100, seq 200 and before 8 run from 192 to 100.
    if (to > total)
        to = total;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%u,\"oldest\":%u,\"seq\":%d,\"entries\":[", id, total, oldest, seq);
    int emitted = 0;
    // The 64-bit counter lets the loop end even if the limit is the largest 32-bit value.
    for (u64 n = from; total && ring && n <= to; n++) {
        const SioTraceEntry& e = ring[(n - 1) % SIO_TRACE_ENTRIES];
        // A slot is reported just when it holds the byte expected there. This is why the commas
        // and the final count follow emitted, not n.
        if (e.seq != u32(n))
            continue;
        byte_record(e, emitted != 0);
        emitted++;
    }
    debug_server_send_fmt("],\"emitted\":%d}", emitted);
}

void handle_sio_irq_dump(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", 64), 1, int(SIO_IRQ_ENTRIES));
    const int src = json_read_int(line, "src", -1);
    const SioIrqEntry* ring = nullptr;
    u32 index = 0;
    const u32 total = sio_get_irq_ring(&ring, &index);
    // The count is applied before the source filter: the newest n records are taken and then
    // sifted. A request for 64 card records can therefore return fewer although older ones are
    // still in the ring. The reply's shown is n, and emitted is what passed.
    const u32 n = total < u32(count) ? total : u32(count);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%u,\"shown\":%u,\"src_filter\":%d,\"entries\":[", id, total, n, src);
    const u32 start = (index + SIO_IRQ_ENTRIES - n) % SIO_IRQ_ENTRIES;
    int emitted = 0;
    for (u32 i = 0; i < n && ring; i++) {
        const SioIrqEntry& e = ring[(start + i) % SIO_IRQ_ENTRIES];
        // A negative source, also the default, switches the filter off.
        if (src >= 0 && e.source != src)
            continue;
        irq_record(e, emitted != 0);
        emitted++;
    }
    debug_server_send_fmt("],\"emitted\":%d}", emitted);
}

// A required byte_seq key, or the failure sent and false.
bool byte_seq_key(int id, const char* line, int* out)
{
    *out = json_read_int(line, "byte_seq", -1);
    if (*out >= 0)
        return true;
    debug_send_error(id, "missing byte_seq");
    return false;
}

void handle_sio_irq_window(int id, const char* line)
{
    int byte_seq;
    // The helper has already sent the error, so a second reply here would be one too many.
    if (!byte_seq_key(id, line, &byte_seq))
        return;
    const int b = json_read_int(line, "before", 8), a = json_read_int(line, "after", 16);
    const u32 before = b < 0 ? 0 : u32(b), after = a < 0 ? 0 : u32(a), seq = u32(byte_seq);
    const int src = json_read_int(line, "src", -1);
    const SioIrqEntry* ring = nullptr;
    u32 index = 0;
    const u32 total = sio_get_irq_ring(&ring, &index);
    const u32 available = total < SIO_IRQ_ENTRIES ? total : SIO_IRQ_ENTRIES;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"available\":%u,\"byte_seq\":%d,\"src_filter\":%d,"
                          "\"entries\":[",
        id, total, available, byte_seq, src);
    // An interrupt's slot does not follow from its byte number, so the window search walks all
    // held records from the oldest on. In a full ring, available equals the ring size and the
    // start is the index itself.
    const u32 start = (index + SIO_IRQ_ENTRIES - available) % SIO_IRQ_ENTRIES;
    int emitted = 0;
    for (u32 i = 0; i < available && ring; i++) {
        const SioIrqEntry& e = ring[(start + i) % SIO_IRQ_ENTRIES];
        // The lower bound is tested just when the subtraction cannot wrap. Byte 100 with before 8
        // and after 16 keeps 92 to 116; byte 5 with the same widths has no lower bound and keeps
        // everything up to 21.
        if ((before < seq && e.byte_seq < seq - before) || e.byte_seq > seq + after || (src >= 0 && e.source != src))
            continue;
        irq_record(e, emitted != 0);
        emitted++;
    }
    debug_server_send_fmt("],\"emitted\":%d}", emitted);
}

// The logs this port does not keep.
void handle_empty_trace(int id, const char* line)
{
    (void)json_read_int(line, "count", 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}", id);
}

void handle_sio_pc_trace(int id, const char* line)
{
    (void)debug_hex_key(line, "addr_lo", 0);
    (void)debug_hex_key(line, "addr_hi", 0xFFFFFFFFu);
    handle_empty_trace(id, line);
}

// The key is still required and echoed, so a client sees the same errors and fields as from a
// window command with records.
void handle_empty_window(int id, const char* line)
{
    int byte_seq;
    if (!byte_seq_key(id, line, &byte_seq))
        return;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":%d,\"entries\":[],"
                          "\"emitted\":0}",
        id, byte_seq);
}

// With no log behind it, clearing has nothing to do but acknowledge.
void handle_sio_ctrl_reg_clear(int id, const char*) { send_ok(id); }

} // namespace

// A const table is private to its source file by default, and extern makes it visible to the code
// that looks commands up. The pair of nulls marks the end and has to stay last.
extern const DebugCommand k_debug_sio_commands[] = {
    { "sio_arm_audit", handle_sio_arm_audit },
    { "sio_burst_stats", handle_sio_burst_stats },
    { "pace_state", handle_pace_state },
    { "sio_trace", handle_sio_trace },
    { "sio_trace_window", handle_sio_trace_window },
    { "sio_irq_dump", handle_sio_irq_dump },
    { "sio_irq_window", handle_sio_irq_window },
    { "chain_trace", handle_empty_trace },
    { "sio_pc_trace", handle_sio_pc_trace },
    { "sio_pc_window", handle_empty_window },
    { "sio_ctrl_reg_trace", handle_empty_trace },
    { "sio_ctrl_reg_window", handle_empty_window },
    { "sio_ctrl_reg_clear", handle_sio_ctrl_reg_clear },
    { nullptr, nullptr },
};
