// The guest operating system's bookkeeping: the ring of thread context saves and restores,
// a live snapshot of the BIOS event control blocks, and the log of interrupt-mask writes.
// The restore, thread, status-register, probe and event-walk traces have no recorder: their
// commands keep their shapes and answer with no records.
#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_server.h"
#include "debug/debug_trace_state.h"
#include "host/host_shell.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mmio.h"
#include "runtime/core/irq/psx_guest_threads.h"

namespace {

// The table's address and its size in bytes are themselves read from guest memory at these two
// places. A block is 28 bytes, or seven words, and at most 32 blocks are reported whatever size
// the guest gives.
constexpr u32 k_evcb_table_ptr = 0x120, k_evcb_table_size = 0x124;
constexpr u32 k_evcb_bytes = 28, k_evcb_max = 32;
// Used as the modulus for the ring from memory_get_imask_trace, so it has to equal that ring's
// real length.
constexpr u32 k_imask_ring = 4096;

// Puts a word together from four byte reads, lowest address first, as the little-endian guest
// stores it: bytes 78 56 34 12 give 0x12345678. It works at any alignment.
u32 guest_word(u32 addr)
{
    return psx_read_byte(addr) | psx_read_byte(addr + 1) << 8 | psx_read_byte(addr + 2) << 16 |
           psx_read_byte(addr + 3) << 24;
}

// Lists the newest records, oldest first. With 10 records so far and the default count of 64, it
// writes sequence numbers 0 to 9.
void handle_thread_ctx_ring(int id, const char* line)
{
    constexpr u64 k_ring = PSX_THREAD_CTX_RING;
    const int want = json_read_int(line, "count", 64);
    // The sign is tested before the cast, because a negative count turned into u64 would become
    // huge. Anything below 1 asks for no records, and the upper limit is the ring's length.
    const u64 count = want < 1 ? 0 : u64(want) > k_ring ? k_ring : u64(want);
    // Counts all records so far, not the ones still held. Record s lies in slot s % k_ring, which
    // is how the loop finds it.
    const u64 total = g_thread_ctx_ring_seq;
    const u64 available = total < k_ring ? total : k_ring;
    const u64 n = total < count ? total : count;
    DebugText t(n * 240 + 256);
    if (!t.ok())
        return debug_send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, (unsigned long long)total,
          (unsigned long long)available);
    // n is no larger than the ring, so no slot is visited twice and each one read has been
    // written. With n at 0 the loop does not run and the list is empty.
    for (u64 s = total - n; s < total; s++) {
        const PsxThreadCtxRecord& r = g_thread_ctx_ring[s % k_ring];
        t.add("%s{\"seq\":%u,\"frame\":%u,\"op\":\"%s\",\"tcb\":\"0x%08X\",\"resume_pc\":\"0x%08X\",\"sp\":\"0x%08X\","
              "\"ra\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\"}",
              s == total - n ? "" : ",", r.seq, r.frame, r.kind ? "restore" : "save", r.tcb, r.resume_pc, r.sp, r.ra,
              r.sr, r.epc);
    }
    t.text("]}");
    t.send();
}

// Reads the table from guest memory at the moment of the request. It stops with an error when
// there is no CPU state, since the reply also shows registers from it.
void handle_evcb_snapshot(int id, const char*)
{
    const CPUState* cpu = debug_cpu_ptr;
    if (!cpu)
        return debug_send_error(id, "no cpu ptr");
    const u32 base = guest_word(k_evcb_table_ptr), size = guest_word(k_evcb_table_size);
    // The guest's size is divided into whole blocks and capped at 32: 448 bytes give 16 blocks,
    // and a leftover part of a block is ignored.
    const u32 entry_count = size / k_evcb_bytes < k_evcb_max ? size / k_evcb_bytes : k_evcb_max;
    DebugText t(8192);
    if (!t.ok())
        return debug_send_error(id, "oom");
    // The two sequence numbers are fixed at the largest 64-bit value and the tag is fixed too,
    // since this snapshot is made on request and has no place in a recorded sequence. Registers 4,
    // 5 and 2 are a0, a1 and v0 in the MIPS convention.
    t.add("{\"id\":%d,\"ok\":true,\"snapshot\":{\"seq\":18446744073709551615,\"fn_entry_seq\":18446744073709551615,"
          "\"tag\":\"entry\",\"evcb_base\":\"0x%08X\",\"evcb_total_bytes\":%u,\"entry_count\":%u,\"a0\":\"0x%08X\","
          "\"a1\":\"0x%08X\",\"v0\":\"0x%08X\",\"counter_7514\":%u,\"flag_755A\":\"0x%08X\",\"flag_75C0\":\"0x%08X\","
          "\"frame\":%u,\"entries\":[",
          id, base, size, entry_count, cpu->gpr[4], cpu->gpr[5], cpu->gpr[2], guest_word(0x7514),
          psx_read_byte(0x755A) & 0xFF, guest_word(0x75C0), u32(s_frame_count));
    // Size 28 to 55 shows one block; above that the count, at least 2 and at most 32.
    const u32 shown = size < k_evcb_bytes ? 0 : entry_count;
    // Removes the segment bits so the address can be compared with the RAM size: 0x8000E028
    // becomes 0xE028. The second mask keeps the result below 8 MB.
    const u32 phys = base & g_psx_ram_mask & 0x7FFFFFu;
    for (u32 i = 0; i < shown; i++) {
        const u32 at = phys + i * k_evcb_bytes;
        // A block that would reach past the end of RAM is still listed, with all its words 0, so
        // the entry numbers stay in step with the table. The sum is made in 64 bits so that it
        // cannot wrap and pass the test.
        u32 w[5] = {};
        if (u64(at) + k_evcb_bytes <= g_psx_ram_size)
            for (int k = 0; k < 5; k++)
                w[k] = guest_word(at + u32(k) * 4);
        // Shows the first five of the block's seven words, in memory order.
        t.add("%s{\"i\":%u,\"class\":\"0x%08X\",\"status\":\"0x%08X\",\"spec\":\"0x%08X\",\"mode\":\"0x%08X\","
              "\"fhandler\":\"0x%08X\"}",
              i ? "," : "", i, w[0], w[1], w[2], w[3], w[4]);
    }
    t.text("]}}");
    t.send();
}

// Selects the newest n entries of the ring and then filters them. Since the filter comes second,
// only_b7c does not look further back for more matches, and "count" is the number selected before
// filtering.
void handle_imask_trace(int id, const char* line)
{
    u32 next = 0, total = 0;
    const PsxImaskTraceEntry* ring = memory_get_imask_trace(&next, &total);
    const int want = json_read_int(line, "count", 64);
    const bool only_b7c = json_read_int(line, "only_b7c", 0) != 0;
    // Compared as signed 64-bit numbers, so a negative count stays negative and is raised to 1
    // below; in unsigned arithmetic it would ask for the whole ring.
    const s64 smaller = s64(total) < want ? s64(total) : want;
    // No ring or no writes gives 0. Otherwise n is between 1 and 4096, and not above total, so
    // slots that were never filled are not shown.
    const u32 n = !ring || total == 0 ? 0 : smaller < 1 ? 1 : smaller > k_imask_ring ? k_imask_ring : u32(smaller);
    DebugText t(u64(n) * 160 + 256);
    if (!t.ok())
        return debug_send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"bit7_sets\":%d,\"bit7_clears\":%d,\"total\":%d,\"count\":%d,\"entries\":[", id,
          int(memory_get_imask_bit7_set_count()), int(memory_get_imask_bit7_clear_count()), int(total), int(n));
    // next is taken as the slot after the newest entry. The ring length is added before
    // subtracting so that the unsigned value cannot wrap: next 10 and n 64 give 4042, and the loop
    // runs through 4095 and on to slot 9.
    const u32 start = (next + k_imask_ring - n) % k_imask_ring;
    // The filter may skip entry 0, so the comma has to follow what was written and not the loop
    // index.
    bool first = true;
    for (u32 i = 0; i < n; i++) {
        const PsxImaskTraceEntry& e = ring[(start + i) % k_imask_ring];
        if (only_b7c && !e.bit7_cleared)
            continue;
        t.add("%s{\"old\":\"0x%03X\",\"new\":\"0x%03X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"w\":%d,\"b7s\":%d,"
              "\"b7c\":%d,\"exc\":%d}",
              first ? "" : ",", e.old_mask, e.new_mask, e.func, e.pc, e.width_bits, e.bit7_set, e.bit7_cleared,
              e.in_exception);
        first = false;
    }
    t.text("]}");
    t.send();
}

// The traces without a recorder.
void handle_evcb_walk_dump(int id, const char*)
{
    // The reply below is fixed, yet the command answers an error while the event-block ring has no
    // memory, so a caller can tell the two states apart.
    if (!debug_ring(DBG_RING_EVCB)->data)
        return debug_send_error(id, "evcb ring not allocated");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"entry_count\":0,\"exit_count\":0,\"shown\":0,"
                          "\"snapshots\":[]}",
                          id);
}

// All figures are constants. The limit of 32 entries agrees with k_evcb_max, and a change there
// should be carried over to this text.
void handle_evcb_walk_stats(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"entry_count\":0,\"exit_count\":0,\"unwound_count\":0,"
                          "\"pending_active\":0,\"ring_cap\":4096,\"max_entries\":32}",
                          id);
}

// The common shape of a trace with no records. Commands whose callers expect further keys, such as
// emitted or oldest_seq, write their own reply.
void empty_trace(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}", id); }

void handle_restore_trace(int id, const char*) { empty_trace(id); }
void handle_probe_trace(int id, const char*) { empty_trace(id); }

void handle_restore_trace_window(int id, const char* line)
{
    char text[32];
    // This read only checks that the key is present. The value is read again as an int for the
    // echo, where the default of 0 alone could not tell a missing key from a real 0.
    if (!json_get_str(line, "byte_seq", text, sizeof text))
        return debug_send_error(id, "missing byte_seq");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":%d,\"entries\":[],"
                          "\"emitted\":0}",
                          id, json_read_int(line, "byte_seq", 0));
}

// Differs from empty_trace by the keys emitted and oldest_seq.
void handle_thread_trace(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0,"
                          "\"oldest_seq\":0}",
                          id);
}

void handle_sreg_trace_dump(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"oldest_seq\":0,\"entries\":[],"
                          "\"emitted\":0}",
                          id);
}

// Reports found as false next to an empty list, so a search that matches nothing is still a
// successful command.
void handle_sreg_trace_find(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"found\":false,\"total\":0,\"entries\":[]}", id);
}

void handle_sreg_trace_stats(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"capacity\":262144}", id);
}

// Serves the clear commands of the traces without records: there is nothing to clear, so it just
// acknowledges.
void handle_ack(int id, const char*) { send_ok(id); }

} // namespace

// The four clear commands share handle_ack. The null pair ends the list and must stay last.
const DebugCommand k_debug_guest_os_commands[] = {
    { "thread_ctx_ring", handle_thread_ctx_ring },
    { "evcb_snapshot", handle_evcb_snapshot },
    { "imask_trace", handle_imask_trace },
    { "evcb_walk_dump", handle_evcb_walk_dump },
    { "evcb_walk_stats", handle_evcb_walk_stats },
    { "restore_trace", handle_restore_trace },
    { "restore_trace_window", handle_restore_trace_window },
    { "restore_trace_clear", handle_ack },
    { "thread_trace", handle_thread_trace },
    { "thread_trace_clear", handle_ack },
    { "sreg_trace_dump", handle_sreg_trace_dump },
    { "sreg_trace_find", handle_sreg_trace_find },
    { "sreg_trace_stats", handle_sreg_trace_stats },
    { "sreg_trace_clear", handle_ack },
    { "probe_trace", handle_probe_trace },
    { "probe_clear", handle_ack },
    { nullptr, nullptr },
};
