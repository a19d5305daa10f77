// The freeze and interrupt diagnosis commands: one snapshot of what decides whether the
// emulation thread still moves (exception and slice state, the serial port's interrupt, the
// changed-RAM dispatcher's counters), the exception totals by source, and the small history
// rings the runtime keeps for a stalled machine: writes to the watched RAM word, interrupt
// deliveries, GPU DMA holds, stack-domain changes and the last dispatches. Only
// capture_freeze changes anything (one number).
//
// The ring dumps write each object whole into the room their buffer has left, keeping room
// for the closing, and stop at the first object that does not fit: an interrupt-delivery
// object with large values is longer than its share of the buffer.
#include <cstring>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "host/host_shell.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/dma/psx_dma_diag.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/precise_slice.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/ports/sio.h"
#include "runtime/ports/sio_diag.h"

namespace {

// 0 means no freeze frame is set. It is read only by capture_freeze, for its reply.
u32 s_capture_freeze_frame;

using ull = unsigned long long;

// The longest closing, with a ten-digit count, takes 23 characters and a terminator, so 64 leaves
// a margin.
constexpr u64 k_closing_room = 64; // "],\"emitted\":N}" and its terminator

// The first record a dump visits and how many: the newest n = min(count, total, capacity).
struct Walk {
    // first is a running record number, not a slot; the dumps turn it into a slot with the ring's
    // size.
    u64 first, n;
};
// With 1000 records written, a ring of 256 and a count of 64, this gives first 936 and n 64. With
// 10 written it gives 0 and 10. Because n never exceeds total, the subtraction cannot wrap.
Walk walk(u64 total, u64 capacity, u64 count)
{
    u64 n = total < capacity ? total : capacity;
    if (count < n)
        n = count;
    return Walk{ total - n, n };
}

// One object after the ones written: kept when the text still leaves the closing room.
class RingText {
public:
    // A buffer that could not be had is not reported here, so callers test out.ok() before they
    // write.
    explicit RingText(u64 size) : out(size) {}
    DebugText out;
    u32 emitted = 0;
    // Returns false when the object did not fit, and the caller must then stop and write its
    // closing.
    template <typename... Args> bool object(const char* format, Args... args)
    {
        // Noted before the comma, so taking an object back removes its comma as well and the list
        // still closes as valid JSON.
        const u64 before = out.len;
        if (emitted && !out.add(","))
            return false;
        // In a 512-byte buffer an object may end at length 448; one that ends at 449 is taken
        // back.
        if (!out.add(format, args...) || out.len + k_closing_room > out.size) {
            out.len = before;
            out.data[before] = '\0';
            return false;
        }
        emitted++;
        return true;
    }
};

// Both limits are included and a negative one is open: lo 100 with hi -1 keeps frame 100 and all
// later ones.
bool frame_outside(u32 frame, int lo, int hi)
{
    return (lo >= 0 && frame < u32(lo)) || (hi >= 0 && frame > u32(hi));
}

void handle_freeze_check(int id, const char* line)
{
    // Limited to 1 to 65,536 and given back in the reply.
    const int window = debug_clamp(json_read_int(line, "window", 256), 1, 65536);
    // The values start at 0 so that the reply prints something defined for each of them.
    u64 total_checks = 0, cooldown = 0, entries = 0, reentry = 0;
    s32 dispatches = 0;
    int in_exc = 0;
    psx_get_freeze_diag(&total_checks, &dispatches, &in_exc, &cooldown, &entries, &reentry);
    int sio_pending = 0, sio_countdown = 0, card_active = 0;
    u16 sio_stat = 0, sio_ctrl = 0;
    sio_get_freeze_diag(&sio_pending, &sio_countdown, &sio_stat, &sio_ctrl, &card_active);
    u64 nest_depth = 0, nest_rfepend = 0, nest_esc = 0, nest_iec = 0;
    psx_irq_nestgate_counts(&nest_depth, &nest_rfepend, &nest_esc, &nest_iec);
    // Only the returned total is wanted, so no ring or sequence pointers are passed.
    const u32 sio_irq_total = sio_get_irq_ring(nullptr, nullptr);
    DebugText out(8192);
    if (!out.ok())
        return debug_send_error(id, "oom");
    // The arguments must follow the order and width of the format exactly, which is why 64-bit
    // counters go through ull. The cooldown is printed as an int and therefore capped at
    // 0x7FFFFFFF first. Fields such as fn_entry_total, paused and recent_total are fixed text and
    // take no argument, so count around them when adding a field.
    out.add("{\"id\":%d,\"ok\":true,\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\",\"total_checks\":%llu,"
            "\"dispatch_count\":%u,\"in_exception\":%d,\"post_exception_cooldown\":%d,\"exception_entries\":%llu,"
            "\"exception_reentry_blocks\":%llu,\"sio_irq_pending\":%d,\"sio_irq_countdown\":%d,\"sio_stat\":\"0x%04X\","
            "\"sio_ctrl\":\"0x%04X\",\"sio_card_active\":%d,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\","
            "\"async_rfe_resume_pc\":\"0x%08X\",\"dirty_safe_resume_pc\":\"0x%08X\",\"async_rfe_set\":%llu,"
            "\"async_rfe_fire\":%llu,\"reach_dirty\":%llu,\"reach_traps\":%llu,\"reach_async\":\"0x%08X\","
            "\"dirty_ram_blocks\":%llu,\"dirty_ram_insns\":%llu,\"dirty_ram_aborts\":%llu,\"dirty_ram_guard_yields\":%llu,"
            "\"slice_fired\":%llu,\"slice_irq_taken\":%llu,\"slice_block\":\"0x%08X\",\"slice_first_pc\":\"0x%08X\","
            "\"slice_first_insn\":\"0x%08X\",\"slice_committed\":\"0x%08X\",\"slice_istat\":\"0x%08X\","
            "\"slice_imask\":\"0x%08X\",\"slice_sr\":\"0x%08X\",\"slice_entry_deliverable\":%u,\"fn_entry_total\":0,"
            "\"sio_irq_total\":%u,\"sio_byte_seq\":%u,\"mc_max_state\":%d,\"mc_aborts\":%d,\"mc_read_done\":%d,"
            "\"tx_writes\":%d,\"psx_cycle_count\":%llu,\"frame_count\":%llu,\"paused\":0,\"step_count\":0,\"run_to\":0,"
            "\"client_connected\":0,\"window\":%d,\"recent_func_min\":\"0x00000000\",\"recent_func_max\":\"0x00000000\","
            "\"recent_total\":0,\"pczero_count\":%llu,\"pczero_addr\":\"0x%08X\",\"pczero_ra\":\"0x%08X\","
            "\"pczero_in_exc\":%u,\"pczero_async_rfe\":\"0x%08X\",\"pczero_dirty_safe\":\"0x%08X\",\"nestgate_depth\":%llu,"
            "\"nestgate_rfepend\":%llu,\"nestgate_escreason\":%llu,\"nestgate_iec\":%llu,\"hist\":[",
        id, g_debug_current_func_addr, g_debug_last_store_pc, ull(total_checks), u32(dispatches), in_exc,
        int(cooldown > 0x7FFFFFFF ? 0x7FFFFFFF : cooldown), ull(entries), ull(reentry), sio_pending, sio_countdown,
        sio_stat, sio_ctrl, card_active ? 1 : 0, i_stat, i_mask, g_async_rfe_resume_pc, g_dirty_safe_resume_pc, ull(g_async_rfe_set_count),
        ull(g_async_rfe_fire_count), ull(g_sentinel_reach_dirty), ull(g_sentinel_reach_traps), g_sentinel_reach_async,
        ull(g_dirty_ram_blocks_run), ull(g_dirty_ram_insns_run), ull(g_dirty_ram_aborts), ull(g_dirty_ram_guard_yields),
        ull(g_slice_fired), ull(g_slice_irq_taken), g_slice_last_block, g_slice_last_first_pc, g_slice_last_first_insn,
        g_slice_last_committed, g_slice_last_istat, g_slice_last_imask, g_slice_last_sr, g_slice_entry_deliverable,
        sio_irq_total, sio_get_seq(), sio_get_mc_max_state(), int(sio_get_mc_abort_count()),
        int(sio_get_mc_read_done()), sio_get_tx_writes(), ull(psx_get_cycle_count()), ull(s_frame_count), window,
        ull(g_pczero_count), g_pczero_entry_pc, g_pczero_entry_ra, g_pczero_in_exception, g_pczero_async_pc,
        g_pczero_resume_pc, ull(nest_depth), ull(nest_rfepend), ull(nest_esc), ull(nest_iec));
    // Closes hist, which stays an empty list.
    out.add("]}");
    out.send();
}

// Takes no count: it dumps up to all 32 records, oldest first.
void handle_d44_ring(int id, const char*)
{
    u64 total = 0;
    const PsxD44Note* ring = memory_get_d44_notes(&total);
    const Walk w = walk(total, 32, 32);
    RingText t(8192);
    if (!t.out.ok())
        return debug_send_error(id, "oom");
    t.out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(total));
    // A null ring ends the loop before its first pass, and the reply is then an empty list.
    for (u64 s = w.first; ring && s < w.first + w.n; s++) {
        const PsxD44Note& r = ring[s % 32];
        // Depth and channel are printed as signed numbers, so a stored -1 shows as -1 and not as
        // 4294967295.
        if (!t.object("{\"seq\":%llu,\"frame\":%u,\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"store_pc\":\"0x%08X\","
                      "\"dma_depth\":%d,\"dma_ch\":%d,\"dma_madr\":\"0x%08X\",\"dma_bcr\":\"0x%08X\"}",
                ull(r.seq), r.frame, r.old_value, r.new_value, r.pc, s32(r.dma_depth), s32(r.dma_channel), r.dma_madr,
                r.dma_bcr))
            break;
    }
    t.out.add("]}");
    t.out.send();
}

void handle_irqctx_ring(int id, const char* line)
{
    const int lo = json_read_int(line, "frame_lo", -1), hi = json_read_int(line, "frame_hi", -1);
    // Forced into 1 to the ring's size, so the conversion to u64 below never sees a negative
    // number.
    const int count = debug_clamp(json_read_int(line, "count", 128), 1, PSX_IRQCTX_RING);
    u64 total = 0;
    const PsxIrqCtxRecord* ring = psx_irqctx_ring_get(&total);
    // The frame limits work inside these newest records only. To reach frames further back, the
    // request must raise count as well.
    const Walk w = walk(total, PSX_IRQCTX_RING, u64(count));
    // 480 bytes per record and 512 for the frame around them: 128 records give 61,952 bytes.
    RingText t(w.n * 480 + 512);
    if (!t.out.ok())
        return debug_send_error(id, "oom");
    t.out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(total));
    // Runs from old to new, so when the buffer fills up it is the newest records that are missing.
    for (u64 s = w.first; s < w.first + w.n; s++) {
        const PsxIrqCtxRecord& r = ring[s % PSX_IRQCTX_RING];
        // A skipped record leaves no trace in the text, since the commas depend on the objects
        // written and not on s.
        if (frame_outside(r.frame, lo, hi))
            continue;
        if (!t.object("{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"vblank\":%u,\"d44\":\"0x%08X\",\"cdrom_active\":%u,"
                      "\"dma_depth\":%d,\"sr\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"take_pc\":\"0x%08X\","
                      "\"real_epc\":\"0x%08X\",\"exit_pc\":\"0x%08X\",\"exit_reason\":%u,\"same_thread\":%u,\"restored\":%u,"
                      "\"v0_exit\":\"0x%08X\",\"v0_saved\":\"0x%08X\",\"v1_exit\":\"0x%08X\",\"v1_saved\":\"0x%08X\","
                      "\"ra_exit\":\"0x%08X\",\"ra_saved\":\"0x%08X\",\"redirects\":%u,\"entry_sp\":\"0x%08X\","
                      "\"pump_site\":%u,\"exit_cycle\":%llu}",
                ull(r.seq), ull(r.cycle_entry), r.frame, r.vblank_pending, r.game_word, r.cdrom_dma_active,
                s32(r.dma_exec_depth), r.sr, r.i_stat, r.i_mask, r.candidate_pc, r.epc, r.exit_pc, r.exit_reason,
                r.same_thread, r.restored, r.v0_exit, r.v0_saved, r.v1_exit, r.v1_saved, r.ra_exit, r.ra_saved,
                r.longjmp_restores, r.sp_entry, r.pump_site, ull(r.cycle_exit)))
            break;
    }
    // Tells how many objects were written, which can be below count because of the frame limits or
    // a full buffer.
    t.out.add("],\"emitted\":%u}", t.emitted);
    t.out.send();
}

// The order is the index order of the totals arrays, so a name must not move on its own. The first
// eleven follow the bits of the console's interrupt status register.
const char* const k_sources[12] = { "vblank", "gpu", "cdrom", "dma", "tmr0", "tmr1", "tmr2", "sio0", "sio1", "spu",
    "lightpen", "sw" };

void handle_irq_exc_stats(int id, const char*)
{
    u64 exits = 0, cycles = 0, n[12] = {}, cyc[12] = {}, deliveries = 0;
    psx_irq_exception_totals(&exits, &cycles, n, cyc);
    // Called for the delivery total alone; the returned ring is ignored.
    psx_irqctx_ring_get(&deliveries);
    DebugText out(2048);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"cycle\":%llu,\"frame\":%llu,\"deliveries\":%llu,\"exits\":%llu,\"exc_cycles\":%llu,"
            "\"src\":{",
        id, ull(psx_get_cycle_count()), ull(s_frame_count), ull(deliveries), ull(exits), ull(cycles));
    // Each source gets its own key with its exception count and cycles, and sources that never
    // fired appear with zeros.
    for (int i = 0; i < 12; i++)
        out.add("%s\"%s\":{\"n\":%llu,\"cyc\":%llu}", i ? "," : "", k_sources[i], ull(n[i]), ull(cyc[i]));
    out.add("}}");
    out.send();
}

void handle_dma_hold_stats(int id, const char*)
{
    DmaGpuHoldTotals h{};
    const DmaGpuHoldRecord* ring = nullptr;
    dma_debug_get_gpu_hold(&h, &ring);
    // The reply's names differ from the struct's: words carries h.steps, and steps carries
    // h.iterations. The ring pointer is fetched but not used here.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu,\"count\":%llu,\"held_cycles\":%llu,\"host_us\":%llu,"
                          "\"words\":%llu,\"steps\":%llu,\"exc_count\":%llu,\"exc_held_cycles\":%llu,\"exc_host_us\":%llu}",
        id, ull(s_frame_count), ull(h.holds), ull(h.cycles), ull(h.micros), ull(h.steps), ull(h.iterations),
        ull(h.exc_holds), ull(h.exc_cycles), ull(h.exc_micros));
}

void handle_dma_hold_ring(int id, const char* line)
{
    const int count = json_read_int(line, "count", 256);
    const int lo = json_read_int(line, "frame_lo", -1), hi = json_read_int(line, "frame_hi", -1);
    DmaGpuHoldTotals h{};
    const DmaGpuHoldRecord* ring = nullptr;
    dma_debug_get_gpu_hold(&h, &ring);
    // A null ring counts as empty, so the loop never touches it, while the reply still gives the
    // true total. A count below 1 becomes 1 before the conversion; a negative one would otherwise
    // turn into a huge number and select the whole ring.
    const Walk w = walk(ring ? h.holds : 0, DMA_HOLD_ENTRIES, u64(count < 1 ? 1 : count));
    RingText t(w.n * 260 + 256);
    if (!t.out.ok())
        return debug_send_error(id, "oom");
    t.out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(h.holds));
    for (u64 s = w.first; s < w.first + w.n; s++) {
        const DmaGpuHoldRecord& r = ring[s % DMA_HOLD_ENTRIES];
        if (frame_outside(r.frame, lo, hi))
            continue;
        // As in the totals, words comes from r.steps and steps from r.iterations. Both flags are
        // reduced to 0 or 1.
        if (!t.object("{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"held_cycles\":%u,\"words\":%u,\"steps\":%u,"
                      "\"host_us\":%u,\"kick_pc\":\"0x%08X\",\"madr\":\"0x%08X\",\"in_exc\":%u,\"still_active\":%u}",
                ull(r.sequence), ull(r.start_cycle), r.frame, r.cycles, r.steps, r.iterations, r.micros,
                r.last_store_pc, r.madr, r.in_exception ? 1u : 0u, r.still_active ? 1u : 0u))
            break;
    }
    t.out.add("],\"emitted\":%u}", t.emitted);
    t.out.send();
}

void handle_sp_ring(int id, const char* line)
{
    const int count = json_read_int(line, "count", 64);
    // The sequence counter is the number of records ever written, so it serves as the total and,
    // modulo the ring's size, as the next slot.
    const Walk w = walk(g_spdom_seq, FNTRACE_SPDOM, u64(count < 1 ? 1 : count));
    RingText t(w.n * 200 + 256);
    if (!t.out.ok())
        return debug_send_error(id, "oom");
    t.out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(g_spdom_seq));
    for (u64 s = w.first; s < w.first + w.n; s++) {
        const FntraceSpdom& r = g_spdom_ring[s % FNTRACE_SPDOM];
        if (!t.object("{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"prev_sp\":\"0x%08X\",\"new_sp\":\"0x%08X\","
                      "\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"tcb\":\"0x%08X\"}",
                ull(r.seq), ull(r.cycle), r.frame, r.prev_sp, r.new_sp, r.pc, r.ra, r.thread))
            break;
    }
    // This closing carries no emitted count; a reader compares the number of objects with what was
    // asked for.
    t.out.add("]}");
    t.out.send();
}

void handle_disp_ring(int id, const char* line)
{
    const int count = json_read_int(line, "count", 64);
    const Walk w = walk(g_disp_tail_seq, FNTRACE_TAIL, u64(count < 1 ? 1 : count));
    // 130 bytes per record: the default of 64 gives a buffer of 8,576 bytes.
    RingText t(w.n * 130 + 256);
    if (!t.out.ok())
        return debug_send_error(id, "oom");
    t.out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, ull(g_disp_tail_seq));
    for (u64 s = w.first; s < w.first + w.n; s++) {
        const FntraceDispatch& r = g_disp_tail[s % FNTRACE_TAIL];
        // The sequence number printed is the loop's own s, not a field of the record as in the
        // other rings.
        if (!t.object("{\"seq\":%llu,\"cycle\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\"}", ull(s),
                ull(r.cycle), r.pc, r.ra, r.sp))
            break;
    }
    t.out.add("]}");
    t.out.send();
}

// Without a frame, or with a negative one, this only reports the current state. Frame 0 clears the
// setting.
void handle_capture_freeze(int id, const char* line)
{
    const int frame = json_read_int(line, "frame", -1);
    if (frame >= 0)
        s_capture_freeze_frame = u32(frame);
    const u32 cur = u32(s_frame_count);
    // With the number set to 500, the reply says 0 at frame 480 and 1 from frame 500 on. The test
    // against 0 keeps a cleared setting from counting as reached.
    const int frozen = s_capture_freeze_frame != 0 && s_capture_freeze_frame <= cur;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_frame\":%u,\"cur_frame\":%u,\"frozen\":%d}", id,
        s_capture_freeze_frame, cur, frozen);
}

} // namespace

// A const object at namespace scope is private to its file by default; extern lets other files
// link to the table. The null pair ends it.
extern const DebugCommand k_debug_freeze_commands[] = {
    { "freeze_check", handle_freeze_check },
    { "d44_ring", handle_d44_ring },
    { "irqctx_ring", handle_irqctx_ring },
    { "irq_exc_stats", handle_irq_exc_stats },
    { "dma_hold_stats", handle_dma_hold_stats },
    { "dma_hold_ring", handle_dma_hold_ring },
    { "sp_ring", handle_sp_ring },
    { "disp_ring", handle_disp_ring },
    { "capture_freeze", handle_capture_freeze },
    { nullptr, nullptr },
};
