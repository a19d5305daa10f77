// The entry points the runtime calls into the debug server whether or not it listens: the
// unknown-dispatch and BIOS-call rings with their counting tables, the watched RAM reads,
// the crash report's getters, the freeze dump's sections, the bound CPU, the movie-quiet and
// trigger switches, the cycle watch and dirty-code break, the capture mark, and the trace
// hooks that record nothing. Rings are written field by field with the sequence first, so
// the crash and freeze readers (another thread, or a signal handler) may see a record half
// written but never a stale one as current.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_server.h"
#include "debug/debug_trace_state.h"
#include "host/diag/diag_fmt.h"
#include "host/diag/gpu_timeline.h"
#include "host/diag/present_image_ring.h"
#include "host/host_png.h"
#include "host/host_shell.h"
#include "render/gl/gl_renderer.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/guest_cycle_profile.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_view.h"

// Records what the runtime reports about dispatches, BIOS calls, watched reads and executed
// addresses, and hands it to the crash report, the freeze dump and the debug commands. The
// unknown-dispatch and BIOS-call recorders each take the next sequence number, write the ring slot
// it maps to and then bump a hash table of distinct keys, so the rings hold recent detail and the
// tables hold totals. The watches are globals that command handlers arm and that the hooks here
// test on each call. Frame stamps come from s_frame_count, and register values from the CPU bound
// by debug_server_set_cpu or passed in by the caller.
CPUState* debug_cpu_ptr;
int g_ram_read_watch_active;
u32 g_psx_recent_fn[64];
u32 g_psx_recent_fn_i;
u32 g_psx_recursion_func;

// No records, an empty [0, 0) range and frame -1: each of these alone keeps a read from being
// stored until the watch is set up.
DebugReadWatch g_debug_read_watch = { nullptr, 0, 0, 0, 0, -1 };
DebugCycleWatch g_debug_cyc_watch;
DebugDirtyBreak g_debug_dirty_break;
DebugCapture g_debug_capture;
// Idle pad values: PlayStation pads report a pressed button as a 0 bit, so 0xFFFF holds nothing
// down, and 0x80 centres each stick axis.
DebugInputOverride g_debug_input_override = { 0, 0xFFFF, 0, 0, { 0x80, 0x80, 0x80, 0x80 }, -1, 0, 0, 0 };
int g_debug_fp_reset_on_load;

namespace {

struct UnknownRecord {
    u64 seq;
    u32 addr, phys, ra, a0, a1, frame;
    u64 spare;
};
struct UnknownCount {
    u32 phys; // 0: empty
    u64 count;
};
using BioscallRecord = DebugBioscallRecord;
using BioscallCount = DebugBioscallCount;

UnknownRecord s_unknown_ring[k_debug_unknown_ring];
u64 s_unknown_seq;
UnknownCount s_unknown_unique[k_debug_unknown_unique];
u32 s_unknown_unique_count;

// The literal sizes here equal k_debug_bioscall_ring and k_debug_bioscall_unique, which users of
// the exported pointers rely on to stay in bounds; change them together.
BioscallRecord s_bioscall_ring[65536];
u64 s_bioscall_seq;
BioscallCount s_bioscall_unique[2048];
u32 s_bioscall_unique_count;

int s_fmv_quiet;
// -1 means the PSX_DEBUG_FMV_QUIET switch has not been read yet; after that it is 0 or 1.
int s_fmv_quiet_allowed = -1;

void count_unknown(u32 phys);

} // namespace

// Keeps the full detail in the ring and the per-address total in the table. Sequence n goes to
// slot n mod 65536, so 65541 overwrites slot 5, and the stored seq is what lets
// crash_trace_unknown_get tell the two apart.
void psx_unknown_dispatch_record(u32 addr, u32 phys, u32 ra, u32 a0, u32 a1)
{
    const u64 seq = s_unknown_seq++;
    UnknownRecord& r = s_unknown_ring[seq % k_debug_unknown_ring];
    r.seq = seq;
    r.addr = addr;
    r.phys = phys;
    r.ra = ra;
    r.a0 = a0;
    r.a1 = a1;
    r.frame = u32(s_frame_count);
    count_unknown(phys);
}

namespace {

// Open addressing over the whole table: slots are tried in pairs from phys >> 2, which makes 512
// pairs, or each of the 1024 slots once. Address 0x1234 gives 1165 and so starts at slot 141.
// Slots are never freed one by one, so the first empty slot proves the address is absent. With the
// table full, a new address is left uncounted, though its ring record stays.
void count_unknown(u32 phys)
{
    if (!phys)
        return; // 0 marks an empty slot: it cannot be counted
    for (u32 i = 0; i < k_debug_unknown_unique / 2; i++) {
        const u32 h = (phys >> 2) + 2 * i;
        for (u32 k = 0; k < 2; k++) {
            UnknownCount& slot = s_unknown_unique[(h + k) % k_debug_unknown_unique];
            if (slot.phys == phys) {
                slot.count++;
                return;
            }
            if (slot.phys == 0) {
                slot.phys = phys;
                slot.count = 1;
                s_unknown_unique_count++;
                return;
            }
        }
    }
}

} // namespace

// Repeatedly picks the largest remaining count, so the results come out in descending order. This
// uses up the counts, which is why the table is rebuilt afterwards, even when max is 0. phys and
// counts must each have room for max entries.
int debug_unknown_summary(u32* phys, u64* counts, int max)
{
    int n = 0;
    for (; n < max; n++) {
        UnknownCount* best = nullptr;
        // The strict comparison keeps the first slot found among equal counts.
        for (UnknownCount& c : s_unknown_unique)
            if (c.phys && c.count && (!best || c.count > best->count))
                best = &c;
        if (!best)
            break;
        phys[n] = best->phys;
        counts[n] = best->count;
        // Zeroing the count takes this address out of the next pass.
        best->count = 0;
    }
    // The table is counted again from what the ring still holds.
    std::memset(s_unknown_unique, 0, sizeof s_unknown_unique);
    s_unknown_unique_count = 0;
    const u64 total = s_unknown_seq;
    // After this the counts cover only records still in the ring: an address whose records have
    // all been overwritten disappears, and one that found the table full earlier can now get a
    // slot.
    for (u64 q = debug_ring_oldest(total, k_debug_unknown_ring); q < total; q++)
        count_unknown(s_unknown_ring[q % k_debug_unknown_ring].phys);
    return n;
}

// Returns 1 with a copy, or 0 when the sequence is not yet written, already overwritten or record
// is null. With 70000 records taken, the valid sequences are 4464 to 69999.
int crash_trace_unknown_get(CrashTraceUnknownRecord* record, u64 sequence)
{
    const u64 total = s_unknown_seq;
    if (!record || sequence >= total || total - sequence > k_debug_unknown_ring)
        return 0;
    const UnknownRecord& r = s_unknown_ring[sequence % k_debug_unknown_ring];
    // The counter moves before the slot is filled, so a reader can arrive while the slot still
    // holds the record from one lap earlier; the sequence mismatch rejects it.
    if (r.seq != sequence)
        return 0;
    *record = CrashTraceUnknownRecord{ r.seq, r.addr, r.phys, r.ra, r.a0, r.a1, r.frame };
    return 1;
}

u64 crash_trace_unknown_seq_get(void) { return s_unknown_seq; }
u32 debug_unknown_unique_count(void) { return s_unknown_unique_count; }
// Scans all slots instead of probing. The phys test keeps 0 from matching empty slots.
u64 debug_unknown_count_of(u32 phys)
{
    for (const UnknownCount& c : s_unknown_unique)
        if (phys && c.phys == phys)
            return c.count;
    return 0;
}
// No dispatch ring is kept here, and a sequence of 0 tells a reader there is nothing to fetch.
u32 crash_trace_dispatch_ring_get(u32) { return 0; }
u64 crash_trace_dispatch_seq_get(void) { return 0; }

void psx_bioscall_record(u32 table, u32 index, u32 func, u32 a0, u32 a1, u32 a2, u32 a3, u32 ra)
{
    const u64 seq = s_bioscall_seq++;
    BioscallRecord& r = s_bioscall_ring[seq % 65536];
    r.seq = seq;
    r.table = table;
    r.index = index;
    r.func = func;
    r.a0 = a0;
    r.a1 = a1;
    r.a2 = a2;
    r.a3 = a3;
    r.ra = ra;
    // The entry address last stored by debug_server_log_call_entry_fn, so it is as fresh as that
    // hook's latest call.
    r.current_func = g_psx_last_fn_entry;
    r.frame = u32(s_frame_count);
    r.in_exc = psx_get_in_exception() ? 1 : 0;
    // Mixes the table address with the index so that neighbouring calls spread out: table 0xA0,
    // index 1 gives 40 ^ 433 = 409, the first slot tried. Probing then runs on through all 2048
    // slots at most, and a new pair that finds none free is dropped from the counts only.
    u32 h = u16((table >> 2) ^ (index * 433u));
    for (u32 n = 0; n < 2048; h += 2) {
        for (u32 k = 0; k < 2 && n < 2048; k++, n++) {
            BioscallCount& slot = s_bioscall_unique[(h + k) % 2048];
            // Here the count marks a slot as used, not the key, so a pair with index 0 can be
            // counted.
            if (slot.count && slot.table == table && slot.index == index) {
                slot.count++;
                return;
            }
            if (!slot.count) {
                slot = BioscallCount{ table, index, 1 };
                s_bioscall_unique_count++;
                return;
            }
        }
    }
}

u64 debug_bioscall_seq(void) { return s_bioscall_seq; }

// Rings, sequences and tables must be cleared together: if only the unknown table were emptied,
// the next debug_unknown_summary would count the old ring records back in.
void debug_trace_rings_reset(void)
{
    std::memset(s_unknown_ring, 0, sizeof s_unknown_ring);
    std::memset(s_unknown_unique, 0, sizeof s_unknown_unique);
    s_unknown_seq = 0;
    s_unknown_unique_count = 0;
    std::memset(s_bioscall_ring, 0, sizeof s_bioscall_ring);
    std::memset(s_bioscall_unique, 0, sizeof s_bioscall_unique);
    s_bioscall_seq = 0;
    s_bioscall_unique_count = 0;
}
const DebugBioscallRecord* debug_bioscall_ring(void) { return s_bioscall_ring; }
const DebugBioscallCount* debug_bioscall_counts(void) { return s_bioscall_unique; }
u32 debug_bioscall_unique_count(void) { return s_bioscall_unique_count; }

// Stores a read only when the address lies in the half-open range and the current frame is exactly
// the armed one. The frame is tested for a negative value before the cast, since -1 would
// otherwise become a huge unsigned number.
void debug_server_trace_ram_read_watch(u32 address, u32 value)
{
    DebugReadWatch& w = g_debug_read_watch;
    if (address < w.lo || address >= w.hi || w.frame < 0 || u64(w.frame) != s_frame_count)
        return;
    // The first reads of the frame are the ones kept; later ones only raise overflow, so count
    // plus overflow is the number of reads that matched.
    if (!w.records || w.count >= k_debug_read_watch_records) {
        w.overflow++;
        return;
    }
    DebugReadRecord& r = w.records[w.count++];
    r.kind = 4;
    r.address = address;
    r.value = value;
    r.reserved = 0;
    r.cycle = psx_get_cycle_count();
}

// Writes a fixed report with no frames in it. The result is the text length without its
// terminator, cut to size - 1 when the buffer is too small.
int ce_profile_json(char* buffer, int size)
{
    if (!buffer || size < 1)
        return 0;
    const int n = std::snprintf(buffer, size_t(size),
        "{\"cur_frame\":4294967295,\"cur_entries\":0,\"cur_max_kb\":0,\"trip\":{\"frame\":0,\"kb\":0,\"base\":\"0x0\","
        "\"dealloc\":\"0x0\",\"sp\":\"0x0\"},\"frames\":[]}");
    return n < size ? n : size - 1;
}

// By MIPS convention register 31 holds the return address and 29 the stack pointer; both getters
// give 0 while no CPU is bound.
u32 debug_guest_ra(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[31] : 0; }
u32 debug_guest_sp(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[29] : 0; }

void debug_server_set_cpu(CPUState* cpu)
{
    debug_cpu_ptr = cpu;
    guest_cycle_profile_install();
}

// The relaxed store keeps the value whole for a reader on another thread but orders no other
// memory with it.
void debug_server_log_call_entry_fn(u32 guest_addr) { __atomic_store_n(&g_psx_last_fn_entry, guest_addr, __ATOMIC_RELAXED); }

// Returns the state now in force, which stays 0 when the switch forbids quiet mode, so a caller
// should use the result and not its own argument. The switch is read on the first call only; text
// starting with 0 forbids.
int debug_server_set_fmv_quiet(int on)
{
    if (s_fmv_quiet_allowed < 0) {
        const char* v = psx_switch_text("PSX_DEBUG_FMV_QUIET");
        s_fmv_quiet_allowed = !(v && v[0] == '0');
    }
    s_fmv_quiet = on && s_fmv_quiet_allowed;
    return s_fmv_quiet;
}

int debug_server_fmv_quiet(void) { return s_fmv_quiet ? 1 : 0; }
int debug_server_check_watchpoints(void) { return s_fmv_quiet; }

// Leaves both outputs untouched and returns 0 when no override is held; either pointer may be
// null.
int debug_server_get_trigger_override(int* lt, int* rt)
{
    const DebugInputOverride& o = g_debug_input_override;
    if (!o.trigger_override)
        return 0;
    if (lt)
        *lt = o.trigger_lt;
    if (rt)
        *rt = o.trigger_rt;
    return 1;
}

void debug_server_note_savestate_loaded(void)
{
    debug_input_note_savestate_loaded();
    if (g_debug_fp_reset_on_load) {
        // One-shot: the request is cleared, so later loads keep the fingerprints until the command
        // arms it again.
        g_debug_fp_reset_on_load = 0;
        debug_frames_reset_fingerprints();
    }
}

// Serves two independent tools per executed address: the cycle watch, which only records, and then
// the dirty-code break, which alone decides the result. It returns 1 once per arming, when the
// address falls in [lo, hi).
int debug_server_dirty_break_maybe_pause(u32 guest_addr, const CPUState* cpu)
{
    DebugCycleWatch& w = g_debug_cyc_watch;
    if (w.armed) {
        // Drops the segment bits, so 0x80012340 and 0xA0012340 both match the anchor 0x00012340.
        const u32 p = guest_addr & 0x1FFFFFFFu;
        const u64 c = psx_get_cycle_count();
        // The same address reported twice in a row at the same cycle is one visit and must not
        // count as two hits.
        if (p != w.last_phys || c != w.last_cycle) {
            w.last_phys = p;
            w.last_cycle = c;
            if (w.end_phys) {
                // The first anchor visit opens the region, and further ones before the end do not
                // restart it. Opening at cycle 1000 and reaching the end at 1450 stores 450.
                if (!w.in_region && p == w.anchor_phys) {
                    w.in_region = 1;
                    w.region_start = c;
                } else if (w.in_region && p == w.end_phys) {
                    // hits keeps counting past the ring size, so the ring holds the latest 1024
                    // hits, and number tells which hit a slot holds.
                    w.ring[w.hits % k_debug_cyc_watch_ring] = DebugCycleHit{ w.hits, p, c - w.region_start };
                    w.hits++;
                    w.in_region = 0;
                    if (w.hits >= u32(w.max_hits))
                        w.armed = 0;
                }
            } else if (p == w.anchor_phys && w.hits < u32(w.max_hits)) {
                // Without an end address the absolute cycle is stored, so a reader takes
                // differences between hits itself.
                w.ring[w.hits % k_debug_cyc_watch_ring] = DebugCycleHit{ w.hits, p, c };
                w.hits++;
                if (w.hits >= u32(w.max_hits))
                    w.armed = 0;
            }
        }
    }
    DebugDirtyBreak& b = g_debug_dirty_break;
    // The bounds are compared with the unmasked address, so lo and hi must use the same segment
    // form as the caller's guest_addr.
    if (!b.active || guest_addr < b.lo || guest_addr >= b.hi)
        return 0;
    // Disarms before reporting, so running the same code again does not break again; hits carries
    // on across armings.
    b.active = 0;
    b.hits++;
    b.target = guest_addr;
    b.ra = cpu ? cpu->gpr[31] : 0;
    b.a0 = cpu ? cpu->gpr[4] : 0;
    b.a1 = cpu ? cpu->gpr[5] : 0;
    b.a2 = cpu ? cpu->gpr[6] : 0;
    b.a3 = cpu ? cpu->gpr[7] : 0;
    b.sp = cpu ? cpu->gpr[29] : 0;
    b.frame = u32(s_frame_count);
    return 1;
}

int debug_capture_frozen(void) { return g_debug_capture.frozen; }

const char* write_wide_png(const char* path, u32* width, s32* height)
{
    gl_renderer_sync_cpu();
    if (!gr_wide_supported())
        return "active backend has no wide compositor";
    const int extra = ws_nw_extra();
    if (extra < 1)
        return "native-wide not engaged (extra=0; need a wide game frame)";
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    if (info.disabled || info.width < 1 || info.height < 1)
        return "display disabled";
    // A scale below 1 is treated as 1, so the sizes computed from it stay positive.
    const int scale = gr_scale() > 1 ? gr_scale() : 1;
    const int viewport = gpu_ws_netplay_local_viewport_width();
    const int base = viewport >= 1 ? gpu_ws_netplay_local_viewport_base_x() : info.vram_x;
    // The width is in output pixels: at scale 2, a 320-pixel display with 106 extra columns and
    // 240 lines gives 852 by 480. A netplay viewport replaces both the width and the base column.
    const int w = scale * (viewport >= 1 ? viewport : info.width + extra), h = scale * info.height;
    u32* px = static_cast<u32*>(std::malloc(size_t(w) * size_t(h) * 4));
    if (!px)
        return "alloc failed";
    if (gr_render_wide_display(px, w * 4, base, info.vram_y, info.height) < 1) {
        std::free(px);
        return "no wide surface for displayed buffer";
    }
    u8* rgb = static_cast<u8*>(std::malloc(size_t(w) * size_t(h) * 3));
    if (!rgb) {
        std::free(px);
        return "alloc failed";
    }
    // Turns each 32-bit pixel into three bytes, red first: 0x00FF8040 becomes FF 80 40, and the
    // top byte is dropped.
    for (size_t k = 0; k < size_t(w) * size_t(h); k++) {
        rgb[3 * k] = u8(px[k] >> 16);
        rgb[3 * k + 1] = u8(px[k] >> 8);
        rgb[3 * k + 2] = u8(px[k]);
    }
    std::free(px);
    // From here failures are carried in error instead of returned, so rgb is freed in one place
    // and the outputs are set only on success.
    const char* error = nullptr;
    std::FILE* f = debug_open_request_file(path);
    if (!f) {
        error = debug_request_file_failure("cannot open file");
    } else {
        const int ok = png_write_rgb(f, rgb, u32(w), u32(h));
        // fclose comes first in the test so that the file is closed even after a failed encode,
        // and a failed final flush counts as an error. Either way the partial file is removed.
        if (std::fclose(f) != 0 || !ok) {
            std::remove(path);
            error = "png encode failed";
        }
    }
    std::free(rgb);
    if (!error && width)
        *width = u32(w);
    if (!error && height)
        *height = h;
    return error;
}

void debug_server_capture_mark(void)
{
    DebugCapture& c = g_debug_capture;
    // The first mark wins: further marks do nothing while frozen is set.
    if (c.frozen)
        return;
    c.mark_frame = s_frame_count;
    c.mark_count++;
    std::snprintf(c.wide_path, sizeof c.wide_path, "capture_mark_%llu_wide.png", (unsigned long long)c.mark_frame);
    // A failed image is only noted in wide_ok; the rings are frozen regardless, so the mark still
    // keeps its history.
    c.wide_ok = write_wide_png(c.wide_path, nullptr, nullptr) == nullptr;
    c.frozen = 1;
    gpu_gp0_ring_set_frozen(1);
    present_image_ring_set_frozen(1);
    gpu_timeline_set_frozen(1);
}

// Sections of the freeze dump whose traces nothing records.
void debug_server_freeze_dump_wtrace_all_json(DebugDumpSink sink, void* ctx, u32) { sink(ctx, "[]", 2); }
// The length 2 leaves out the terminator; an empty array keeps the section valid JSON.
void debug_server_freeze_dump_wtrace_json(DebugDumpSink sink, void* ctx, u32) { sink(ctx, "[]", 2); }
void debug_server_freeze_dump_sio_pc_json(DebugDumpSink sink, void* ctx, u32) { sink(ctx, "[]", 2); }
void debug_server_freeze_dump_thread_trace_json(DebugDumpSink sink, void* ctx, u32) { sink(ctx, "[]", 2); }
void debug_server_freeze_dump_restore_trace_json(DebugDumpSink sink, void* ctx, u32) { sink(ctx, "[]", 2); }
void debug_server_freeze_dump_fn_entry_json(DebugDumpSink sink, void* ctx, u32) { sink(ctx, "[]", 2); }
// The changed-RAM dispatcher keeps no last-block record yet, so there is nothing to show.
void debug_server_freeze_dump_dirty_block_json(DebugDumpSink sink, void* ctx, u32) { sink(ctx, "[]", 2); }

// Trace points of the runtime that record nothing.
void debug_server_wait_if_paused(void) {}
void debug_server_trace_mmio_read(u32, u32, u32) {}
void debug_server_trace_mmio_write(u32, u32, u32) {}
void debug_server_log_sio_write(u32) {}
void debug_server_trace_dispatch(u32) {}
void debug_server_log_probe(void) {}
void debug_server_log_restore_event(int, u32, u32) {}
void debug_server_log_thread_event(int, CPUState*, u32, u32, u32) {}
