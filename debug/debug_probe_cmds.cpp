// The cycle watch, PC probe and trace-buffer commands: arming and reading the server's own
// instruments (the dirty-code break hook evaluates the cycle watch), the read-trace address
// ranges, and the I/O, read and GP1 trace buffers the start-up allocates, which nothing fills:
// their dumps answer an empty list once the buffer exists.
#include <cstring>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_trace_state.h"

namespace {

// Only pc is required; end stays 0 when it is not given. The reply is read back from the watch
// after arming, so it shows the physical addresses actually stored, and region is 1 when the
// physical end is not 0.
void handle_cyc_watch(int id, const char* line)
{
    u32 pc = 0, end = 0;
    if (!debug_hex_text(line, "pc", &pc))
        return debug_send_error(id, "cyc_watch requires pc");
    debug_hex_text(line, "end", &end);
    // The limit on hits is held between 1 and the size of the ring.
    const int n = debug_clamp(json_read_int(line, "n", 16), 1, int(k_debug_cyc_watch_ring));
    debug_cyc_watch_arm(pc, end, n);
    const DebugCycleWatch& w = g_debug_cyc_watch;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\","
                          "\"end_phys\":\"0x%08X\",\"region\":%d,\"max_hits\":%d}",
        id, w.anchor_raw, w.anchor_phys, w.end_raw, w.end_phys, w.end_phys ? 1 : 0, w.max_hits);
}

// The reply goes out in pieces: the opening with the state, one piece for each hit, then the
// closing brackets. Returning early between them would leave the client with unfinished JSON.
void handle_cyc_watch_dump(int id, const char*)
{
    const DebugCycleWatch& w = g_debug_cyc_watch;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\","
                          "\"end_phys\":\"0x%08X\",\"region\":%d,\"armed\":%d,\"max_hits\":%d,\"hits\":%u,\"entries\":[",
        id, w.anchor_raw, w.anchor_phys, w.end_raw, w.end_phys, w.end_phys ? 1 : 0, w.armed ? 1 : 0, w.max_hits, w.hits);
    // Hits may count further than the ring is long, so the number of entries is capped. They are
    // listed from slot 0 upwards, and hit_index carries each hit's own number.
    const u32 n = w.hits < k_debug_cyc_watch_ring ? w.hits : k_debug_cyc_watch_ring;
    for (u32 i = 0; i < n; i++) {
        const DebugCycleHit& h = w.ring[i];
        debug_server_send_fmt("%s{\"hit_index\":%u,\"pc\":\"0x%08X\",\"cycles\":%llu}", i ? "," : "", h.number, h.phys,
            (unsigned long long)h.cycles);
    }
    debug_server_send_line("]}");
}

// The watch is disarmed before its addresses and hits are wiped. max_hits is not reset, so a later
// dump still reports the last limit.
void handle_cyc_watch_clear(int id, const char*)
{
    DebugCycleWatch& w = g_debug_cyc_watch;
    w.armed = 0;
    w.anchor_raw = w.anchor_phys = w.end_raw = w.end_phys = 0;
    w.in_region = 0;
    w.region_start = 0;
    w.hits = 0;
    std::memset(w.ring, 0, sizeof w.ring);
    send_ok(id);
}

// Both the arm and the clear command start from this state. sample_max is left alone, which is why
// a dump after a clear still shows it.
void clear_probes(void)
{
    DebugPcProbes& t = g_debug_pc_probes;
    t.armed = 0;
    t.n = 0;
    std::memset(t.probe, 0, sizeof t.probe);
}

// Arming replaces the previous probes instead of adding to them, because the table is cleared
// first. A request that names no probe therefore fails with the old ones already gone.
void handle_pc_probe_arm(int id, const char* line)
{
    clear_probes();
    DebugPcProbes& t = g_debug_pc_probes;
    t.sample_max = debug_clamp(json_read_int(line, "n", 32), 1, 64);
    const int intro = json_read_int(line, "nd_intro", 0);
    switch (intro) {
    case 0:
        break;
    case 2:
        pc_probe_arm_nd_intro_ot_defaults();
        break;
    case 3:
        pc_probe_arm_nd_intro_wood_defaults();
        break;
    case 4:
        pc_probe_arm_nd_intro_depth_defaults();
        break;
    case 5:
        pc_probe_arm_nd_intro_wood_dl_defaults();
        break;
    // The value 1 lands here, and so does any other number without its own case, such as 6 or -1.
    // The reply repeats the number as it was given.
    default:
        pc_probe_arm_nd_intro_defaults();
        break;
    }
    char pcs[512];
    if (json_get_str(line, "pcs", pcs, sizeof pcs))
        pc_probe_parse_list(pcs);
    // The count is checked after both the preset and the pcs list, so either one is enough.
    if (t.n == 0) {
        t.armed = 0;
        return debug_send_error(id, "pc_probe_arm needs pcs=... and/or nd_intro=1..5");
    }
    // Arming comes last, once the table is filled.
    t.armed = 1;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":1,\"n_pcs\":%d,\"sample_max\":%d,\"nd_intro\":%d}", id, t.n,
        t.sample_max, intro);
}

void handle_pc_probe_dump(int id, const char*)
{
    const DebugPcProbes& t = g_debug_pc_probes;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"n_pcs\":%d,\"sample_max\":%d,\"samples_n\":0,\"slots\":[",
        id, t.armed ? 1 : 0, t.n, t.sample_max);
    // The second condition keeps the loop inside the probe table whatever the count says.
    for (int i = 0; i < t.n && i < k_debug_pc_probes; i++) {
        const DebugPcProbe& p = t.probe[i];
        debug_server_send_fmt("%s{\"pc\":\"0x%08X\",\"count\":%llu,\"t0_zero\":%u,\"t0_nonzero\":%u,\"last_t0\":\"0x%08X\","
                              "\"last_fp\":\"0x%08X\",\"last_v0\":\"0x%08X\",\"last_mode\":\"0x%08X\",\"last_depth\":\"0x%08X\","
                              "\"last_ot_base\":\"0x%08X\",\"last_ot_index\":\"0x%08X\",\"last_frame\":%u}",
            i ? "," : "", p.pc, (unsigned long long)p.count, p.t0_zero, p.t0_nonzero, p.last_t0, p.last_fp, p.last_v0,
            p.last_mode, p.last_depth, p.last_ot_base, p.last_ot_index, p.last_frame);
    }
    // This closes the slots and opens a samples list that stays empty, matching the fixed
    // samples_n of 0.
    debug_server_send_line("],\"samples\":[");
    debug_server_send_line("]}");
}

void handle_pc_probe_clear(int id, const char*)
{
    clear_probes();
    send_ok(id);
}

// Both bounds are parsed before a slot is taken, so a request with a missing bound uses none up. A
// full table is reported first, whatever the request holds.
void handle_rtrace_arm(int id, const char* line)
{
    DebugTraceDefaults& d = g_debug_trace_defaults;
    if (d.mmio_rtrace_range_count >= 8)
        return debug_send_error(id, "max ranges reached");
    u32 lo = 0, hi = 0;
    if (!debug_hex_text(line, "lo", &lo))
        return debug_send_error(id, "missing lo");
    if (!debug_hex_text(line, "hi", &hi))
        return debug_send_error(id, "missing hi");
    const int slot = d.mmio_rtrace_range_count++;
    // The mask drops the top three address bits, so the cached and uncached views of a location
    // give the same range: 0x80010000 and 0xA0010000 both become 0x00010000. The reply shows the
    // masked values.
    d.mmio_rtrace_ranges[slot][0] = lo & 0x1FFFFFFFu;
    d.mmio_rtrace_ranges[slot][1] = hi & 0x1FFFFFFFu;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, slot,
        d.mmio_rtrace_ranges[slot][0], d.mmio_rtrace_ranges[slot][1]);
}

void handle_rtrace_ranges(int id, const char*)
{
    const DebugTraceDefaults& d = g_debug_trace_defaults;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"ranges\":[", id, d.mmio_rtrace_range_count);
    for (int i = 0; i < d.mmio_rtrace_range_count && i < 8; i++) {
        if (i)
            debug_server_send_line(",");
        debug_server_send_fmt("{\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", i, d.mmio_rtrace_ranges[i][0],
            d.mmio_rtrace_ranges[i][1]);
    }
    debug_server_send_line("]}");
}

// Only the number of ranges is read from state; the other figures are constants.
void handle_rtrace_stats(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":262144,\"oldest_seq\":0,\"newest_seq\":0,"
                          "\"ranges\":%d}",
        id, g_debug_trace_defaults.mmio_rtrace_range_count);
}

// The empty result of a trace buffer, built in a buffer sized from count as the dumps are.
void empty_trace_dump(int id, const char* line, DebugRingId ring, const char* missing, int count_def, int count_max)
{
    // A buffer that was not allocated gives an error, so a client can tell it from one that merely
    // has no entries.
    const DebugRing* r = debug_ring(ring);
    if (!r || !r->data)
        return debug_send_error(id, missing);
    const int count = debug_clamp(json_read_int(line, "count", count_def), 1, count_max);
    // The default of 65536 entries asks for 33554688 bytes. At 262144 the sum is 134217984, 256
    // above the cap of 134217728, and is cut to it. The short answer can thus still fail with
    // "oom" when a large count is asked for.
    u64 size = u64(count) * 512 + 256;
    if (size > (128ull << 20))
        size = 128ull << 20;
    DebugText out(size);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0}", id);
    out.send();
}

void handle_rtrace_dump(int id, const char* line)
{
    empty_trace_dump(id, line, DBG_RING_MMIO_RTRACE, "rtrace not initialized", 65536, 262144);
}

void handle_mmio_dump(int id, const char* line)
{
    empty_trace_dump(id, line, DBG_RING_MMIO_TRACE, "mmio trace not initialized", 65536, 262144);
}

// The limits differ from the two dumps above: the default of 4096 entries needs 2097408 bytes, and
// the highest count allowed is 524288, which the size cap cuts down.
void handle_gp1_dump(int id, const char* line)
{
    empty_trace_dump(id, line, DBG_RING_GP1_TRACE, "gp1 trace not initialized", 4096, 524288);
}

} // namespace

// The two ring clear entries are instances of one template, each with its ring fixed at compile
// time, so they need no handler here.
extern const DebugCommand k_debug_probe_commands[] = {
    { "cyc_watch", handle_cyc_watch },
    { "cyc_watch_dump", handle_cyc_watch_dump },
    { "cyc_watch_clear", handle_cyc_watch_clear },
    { "pc_probe_arm", handle_pc_probe_arm },
    { "pc_probe_dump", handle_pc_probe_dump },
    { "pc_probe_clear", handle_pc_probe_clear },
    { "mmio_dump", handle_mmio_dump },
    { "mmio_clear", debug_handle_ring_reset<DBG_RING_MMIO_TRACE> },
    { "rtrace_arm", handle_rtrace_arm },
    { "rtrace_ranges", handle_rtrace_ranges },
    { "rtrace_stats", handle_rtrace_stats },
    { "rtrace_dump", handle_rtrace_dump },
    { "rtrace_clear", debug_handle_ring_reset<DBG_RING_MMIO_RTRACE> },
    { "gp1_dump", handle_gp1_dump },
    { nullptr, nullptr },
};
