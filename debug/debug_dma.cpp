// The DMA controller's commands: registers and channel progress with the GPU ordering-table
// statistics, the register and transfer trace, and the history of CD-ROM transfers with the
// first and last words each moved.
#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "runtime/core/dma/psx_dma_diag.h"

namespace {

// Reports the DMA controller's registers and its recorded activity as JSON without altering
// either, apart from one command that clears the transfer trace. The state command copies the
// current figures into local structures, while the two dumps borrow a pointer to a ring owned by
// the DMA code and walk it by sequence number. In both dumps the total fixes the range to visit, a
// slot counts only if its stored sequence matches, and the text buffer is sized from the clamped
// count.
constexpr u64 k_state_stop = 3904;

// Kinds are stored as character codes; other values, such as the 0 of a blank record, come out as
// "unknown".
const char* trace_kind_name(u32 kind)
{
    return kind == 'W' ? "write" : kind == 'S' ? "start" : kind == 'C' ? "complete" : "unknown";
}

void handle_dma_state(int id, const char*)
{
    DmaDebugState s {};
    DmaGpuOtStats ot {};
    dma_debug_get_state(&s);
    dma_debug_get_gpu_ot_stats(&ot);
    DebugText out(4096);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"dpcr\":\"0x%08X\",\"dicr\":\"0x%08X\",\"channels\":[", id, s.dpcr, s.dicr);
    for (int ch = 0; ch < 7 && out.len < k_state_stop; ch++) {
        // A channel stays active after its words have moved for as long as its completion is
        // pending. The ordering-table "active" further down is narrower and looks at the pending
        // transfer alone.
        const DmaChannelDebug& c = s.channels[ch];
        out.add("%s{\"ch\":%d,\"madr\":\"0x%08X\",\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"active\":%u,"
                "\"remaining_words\":%u,\"cycles_accum\":%u}",
            ch ? "," : "", ch, c.madr, c.bcr, c.chcr, (c.transfer_pending || c.completion_pending) ? 1u : 0u,
            c.words_left, c.cycles_or_credit);
    }
    // A walk is under way while the GPU channel's transfer is.
    const DmaChannelDebug& gpu = s.channels[2];
    out.add("],\"gpu_ot\":{\"starts\":%llu,\"starts_dropped\":%llu,\"completes\":%llu,\"cancels\":%llu,"
            "\"nodes_last\":%u,\"nodes_max\":%u,\"words_last\":%u,\"words_max\":%u,\"cycles_last\":%llu,"
            "\"cycles_max\":%llu,\"active\":%u},\"gpu_ot_chcr\":{\"reads_total\":%llu,\"reads_in_walk\":%llu,"
            "\"cancel_ring_count\":%u,\"initiator_pc\":\"0x%08X\"},\"gpu_ot_cancels\":[",
        (unsigned long long)ot.walks_started, (unsigned long long)ot.restarts_while_active,
        (unsigned long long)ot.completions, (unsigned long long)ot.cancels, ot.last_nodes, ot.max_nodes, ot.last_steps,
        ot.max_steps, (unsigned long long)ot.last_cycles, (unsigned long long)ot.max_cycles,
        gpu.transfer_pending ? 1u : 0u, (unsigned long long)ot.chcr_reads,
        (unsigned long long)ot.chcr_reads_during_walk, ot.cancel_head, 0u);
    const u32 c = ot.cancel_head;
    // cancel_head keeps counting while the ring holds 8 notes. After 11 cancels, k runs from 3 to
    // 10 and k & 7 visits slots 3 to 7, then 0 to 2, oldest first. The stop at 3904 leaves 192
    // bytes, and a row needs at most 117.
    for (u32 k = c > 8 ? c - 8 : 0, first = k; k < c && out.len < k_state_stop; k++) {
        const DmaGpuCancelNote& n = ot.cancel_ring[k & 7];
        out.add("%s{\"pc\":\"0x%08X\",\"chcr\":\"0x%08X\",\"nodes\":%u,\"words\":%u,\"cycles\":%u,\"polls\":%u}",
            k != first ? "," : "", n.last_store_pc, n.chcr, n.nodes_visited, n.steps, n.cycles, n.chcr_reads);
    }
    out.add("]}");
    out.send();
}

void handle_dma_trace_dump(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", 256), 1, int(DMA_TRACE_ENTRIES));
    const DmaTraceRecord* ring = nullptr;
    const u64 total = dma_debug_get_trace(&ring);
    const u64 oldest = debug_ring_oldest(total, DMA_TRACE_ENTRIES);
    // Comparing the kept span with count first means total - count cannot wrap: with oldest 0 and
    // count 256, a total of 1000 starts at 744 and a total of 100 at 0.
    const u64 first = total - oldest > u64(count) ? total - u64(count) : oldest;
    DebugText out(u64(count) * 512 + 256);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.ring_head(id, total, oldest);
    int emitted = 0;
    // The limit lies 512 bytes, one entry's allowance, below the buffer size. Since count is at
    // least 1, the subtraction cannot wrap. A null ring gives an empty list.
    for (u64 seq = first; seq < total && ring && out.len < u64(count) * 512 - 256; seq++) {
        const DmaTraceRecord& e = ring[seq % DMA_TRACE_ENTRIES];
        // The slot holds some other record than the one sought, so it is not listed under this
        // number.
        if (e.sequence != seq)
            continue;
        out.add("%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"ch\":%d,\"words\":%u,\"madr\":\"0x%08X\","
                "\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\",\"dicr_before\":\"0x%08X\","
                "\"dicr_after\":\"0x%08X\",\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\","
                "\"func\":\"0x%08X\",\"pc\":\"0x%08X\"}",
            emitted ? "," : "", (unsigned long long)e.sequence, e.frame, trace_kind_name(e.kind), e.channel, e.words,
            e.madr, e.bcr, e.chcr, e.dpcr, e.dicr_before, e.dicr_after, e.istat_before, e.istat_after, e.func_addr,
            e.last_store_pc);
        emitted++;
    }
    out.add("],\"emitted\":%d}", emitted);
    out.send();
}

void handle_dma_trace_clear(int id, const char*)
{
    dma_debug_clear_trace();
    send_ok(id);
}

// The drive's state a history entry keeps at each end: status, mode, request, 0, then the
// sector read position and size (u32 each).
struct CdEnd {
    u8 mode;
    s32 pos, size;
};
// Needs at least 12 readable bytes. Copying with memcpy avoids any alignment demand on raw and
// takes the numbers in host byte order.
CdEnd cd_end(const u8* raw)
{
    CdEnd e { raw[1], 0, 0 };
    __builtin_memcpy(&e.pos, raw + 4, 4);
    __builtin_memcpy(&e.size, raw + 8, 4);
    return e;
}

void handle_dma_cdrom_history(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", 256), 1, int(DMA_CD_HISTORY_ENTRIES));
    const int lo = json_read_int(line, "frame_lo", -1), hi = json_read_int(line, "frame_hi", -1);
    const int newest = json_read_int(line, "newest", 0);
    const CdromDmaHistoryEntry* ring = nullptr;
    const u64 total = dma_debug_get_cdrom_history(&ring);
    const u64 oldest = debug_ring_oldest(total, DMA_CD_HISTORY_ENTRIES);
    u64 first = oldest;
    // Without newest, the scan starts at the oldest entry and goes on until count entries match.
    // With it, the window is the last count entries and the frame filter applies inside that
    // window, so fewer may be listed. The count < total test guards the unsigned subtraction.
    if (newest && u64(count) < total && total - u64(count) > oldest)
        first = total - u64(count);
    DebugText out(u64(count) * 1152 + 256);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.ring_head(id, total, oldest);
    int emitted = 0;
    for (u64 seq = first; seq < total && ring && emitted < count && out.len < u64(count) * 1152 - 896; seq++) {
        const CdromDmaHistoryEntry& e = ring[seq % DMA_CD_HISTORY_ENTRIES];
        if (e.sequence != seq || (lo >= 0 && s64(s32(e.frame_start)) < lo) || (hi >= 0 && s64(s32(e.frame_start)) > hi))
            continue;
        const CdEnd a = cd_end(e.cd_start), b = cd_end(e.cd_end);
        // Mode and sector size come from the start of the transfer; the end adds its position and
        // availability. A sector is available while unread bytes remain: of 2048 bytes, position
        // 512 gives 1 and position 2048 gives 0.
        out.add(
            "%s{\"seq\":%llu,\"frame_start\":%u,\"frame_end\":%u,\"start_addr\":\"0x%08X\",\"final_addr\":\"0x%08X\","
            "\"requested_words\":%u,\"moved_words\":%u,\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\","
            "\"dicr_start\":\"0x%08X\",\"dicr_end\":\"0x%08X\",\"i_stat_start\":\"0x%08X\",\"i_stat_end\":\"0x%08X\","
            "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"lba\":%d,\"sector_size\":%d,\"sector_read_pos_start\":%d,"
            "\"sector_read_pos_end\":%d,\"mode\":\"0x%02X\",\"sector_available_start\":%u,"
            "\"sector_available_end\":%u,\"completed\":%u,\"first_words\":",
            emitted ? "," : "", (unsigned long long)e.sequence, e.frame_start, e.frame_end, e.start_address,
            e.current_address, e.words, e.words_moved, e.bcr, e.chcr, e.dpcr, e.dicr_start, e.dicr_end, e.istat_start,
            e.istat_end, e.func_addr, e.last_store_pc, e.lba, a.size, a.pos, b.pos, a.mode,
            a.size > 0 && a.pos < a.size ? 1u : 0u, b.size > 0 && b.pos < b.size ? 1u : 0u, e.completed);
        // The last words sit in a ring by words moved: put them back in transfer order.
        const u32 kept = e.words_moved < 16 ? e.words_moved : 16;
        u32 last[16];
        // After 20 words, 16 are kept and the oldest of them is in slot 20 - 16 = 4, so slots 4 to
        // 15 are read and then 0 to 3. After 5 words, slots 0 to 4 are read.
        for (u32 k = 0; k < kept; k++)
            last[k] = e.last_words[(e.words_moved - kept + k) & 15];
        // Both lists use kept, so a short transfer shows no unused slots. Up to 16 words moved,
        // the two lists cover the same words.
        append_word_array(out.data, out.size, &out.len, e.first_words, kept);
        out.add(",\"last_words\":");
        append_word_array(out.data, out.size, &out.len, last, kept);
        out.add("}");
        emitted++;
    }
    out.add("],\"emitted\":%d}", emitted);
    out.send();
}

} // namespace

// The null pair ends the table and must stay last.
extern const DebugCommand k_debug_dma_commands[] = {
    { "dma_state", handle_dma_state },
    { "dma_trace_dump", handle_dma_trace_dump },
    { "dma_trace_clear", handle_dma_trace_clear },
    { "dma_cdrom_history", handle_dma_cdrom_history },
    { nullptr, nullptr },
};
