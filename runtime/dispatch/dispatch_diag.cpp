// The changed-RAM dispatcher's records: the per-pc entry table with the dispatch bitmaps,
// the per-frame site counters and their JSON, the call/return watch ring and the one-record
// logs. The dispatcher and the interpreter write them; the crash report and the debug
// server read them. Nothing here changes guest execution. Emulation thread only.
#include "runtime/dispatch/dispatch_diag.h"

#include <cstring>

#include "host/diag/diag_fmt.h"
#include "host/host_shell.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/overlay/overlay.h"

// Collects diagnostic state in globals while the guest runs. An interpreted entry is hashed into a
// fixed table keyed by physical address and also marked in the bitmaps, which still record it when
// the table has no room. Site counters close a frame lazily, on the first hit in a different one,
// and the JSON writers walk the finished frames in their ring. A watched call takes two steps:
// callret_begin hands out a ring slot holding starting totals, and callret_end, given that slot,
// turns them into differences. The freeze counter sets the flag that stops dirty_ram_log_marker.
constinit PlatZeroArray<DirtyRamPcEntry, DIRTY_RAM_PC_TABLE> g_dirty_ram_pc_table;
// The ~0u in cur_frame marks a counter without hits, so the first hit does not push an invented
// frame into the history.
static constexpr DirtyRamSiteCounter k_site_empty = {{}, 0, 0, ~0u, 0};
DirtyRamSiteCounter g_site_dd264 = k_site_empty, g_site_dd954 = k_site_empty, g_site_interp = k_site_empty;
u32 g_callret_lo, g_callret_hi;
u64 g_callret_seq;
CallretRecord g_callret_ring[CALLRET_RING];
DirtyRamBlockLogRecord g_dirty_ram_block_log;
u64 g_dirty_ram_block_log_seq;
DirtyRamInsnLogRecord g_dirty_ram_insn_log;
u64 g_dirty_ram_insn_log_seq;
u32 g_insn_freeze_addr, g_insn_freeze_nth = 1, g_insn_freeze_count;

namespace {

u32 frame_now() { return u32(s_frame_count); }

// The low 18 bits of the product depend only on the low 18 bits of pc, so 0x8001A954 and
// 0x0001A954 start at the same slot without masking the segment first.
u32 slot_of(u32 pc) { return (pc * 0x379B1u) & (DIRTY_RAM_PC_TABLE - 1); }

// Finds pc's slot, claiming an empty one when claim is set; null when the probe is full.
DirtyRamPcEntry* find_slot(u32 pc, bool claim)
{
    const u32 phys = pc & 0x1FFFFFFFu;
    // Zero marks an empty slot, so physical address 0 cannot be stored.
    if (phys == 0)
        return nullptr;
    const u32 start = slot_of(pc);
    for (u32 i = 0; i < DIRTY_RAM_PC_PROBES; i++) {
        DirtyRamPcEntry& e = g_dirty_ram_pc_table[(start + i) & (DIRTY_RAM_PC_TABLE - 1)];
        if (e.pc == phys)
            return &e;
        // Claims take the first empty slot on the path, so a gap proves pc is absent; clearing a
        // single entry would hide those behind it.
        if (e.pc == 0) {
            if (!claim)
                return nullptr;
            e.pc = phys;
            return &e;
        }
    }
    return nullptr;
}

void set_bit(u32* plane, u32 pc)
{
    // One word covers 128 bytes, one bit per instruction: 0x8001A954 becomes 0x1A954, word 850,
    // bit 21. Addresses 8 MB apart share a bit.
    plane[((pc & 0x1FFFFFFFu) & 0x7FFFFFu) >> 7] |= 1u << ((pc >> 2) & 31);
}

// The segment plane of a virtual pc: KUSEG 0, KSEG0 1, KSEG1 2, none for the others.
int segment_plane(u32 pc)
{
    if (pc < 0x20000000u)
        return 0;
    if (pc >= 0x80000000u && pc < 0xA0000000u)
        return 1;
    if (pc >= 0xA0000000u && pc < 0xC0000000u)
        return 2;
    return -1;
}

u64 exception_entries()
{
    u64 total = 0, entries = 0, cooldown = 0, reentry = 0;
    s32 dispatches = 0;
    int in_exc = 0;
    psx_get_freeze_diag(&total, &dispatches, &in_exc, &cooldown, &entries, &reentry);
    return entries;
}

} // namespace

DirtyRamPcEntry* dirty_ram_note_entry(const CPUState* cpu, u32 pc)
{
    DirtyRamPcEntry* e = find_slot(pc, true);
    if (e)
        e->hits++;
    set_bit(g_dirty_ram_dispatch_pc_bitmap, pc);
    const int plane = segment_plane(pc);
    if (plane >= 0)
        set_bit(g_dirty_ram_dispatch_seg_bitmap[plane], pc);
    // A continued stretch counts as a hit but keeps the checksum and ra of the last fresh entry.
    // The comparison uses the full virtual pc, unlike the table key.
    if (e && pc != g_dirty_interp_chain_target) {
        e->entries++;
        int ok = 0;
        e->occ_crc = psx_overlay_resident_crc_at(pc & 0x1FFFFFFFu, &ok);
        e->occ_ok = u8(ok);
        e->ext_ra = cpu->gpr[31];
    }
    return e;
}

const DirtyRamPcEntry* dirty_ram_pc_entry(u32 pc) { return find_slot(pc, false); }

void dirty_ram_site_hit(DirtyRamSiteCounter* site)
{
    const u32 frame = frame_now();
    if (site->cur_frame == frame) {
        site->cur_count++;
    } else {
        if (site->cur_frame != ~0u) {
            DirtyRamSiteFrame& h = site->history[site->seq % 32];
            // Hits in frames 10, 10 and 12 store {10, 2} at the third hit; frame 11 leaves no
            // record. The cycle is that of the closing hit, not of the frame's end.
            h = {site->cur_frame, site->cur_count, psx_cycle_count};
            site->seq++;
        }
        site->cur_frame = frame;
        site->cur_count = 1;
    }
    if (site->cur_count > site->max_per_frame)
        site->max_per_frame = site->cur_count;
}

void dirty_ram_sites_reset(void)
{
    g_site_dd264 = g_site_dd954 = g_site_interp = k_site_empty;
}

int site_json(char* buffer, int size, const char* name, const DirtyRamSiteCounter* site)
{
    if (!buffer || size <= 0)
        return 0;
    size_t len = 0;
    const size_t cap = size_t(size);
    buffer[0] = '\0';
    if (!append_fmt(buffer, cap, &len, "  \"%s\": {\"max_per_frame\":%u,\"cur_frame\":%u,\"cur_count\":%u,\"history\":[",
                    name, site->max_per_frame, site->cur_frame, site->cur_count))
        return 0;
    const u64 n = site->seq < 32 ? site->seq : 32;
    for (u64 i = site->seq - n; i < site->seq; i++) {
        // An entry takes at most 59 characters, so this reserve also leaves room for the closing
        // text. A short buffer loses the newest frames, since the oldest go first.
        if (cap - len < 96)
            break;
        const DirtyRamSiteFrame& h = site->history[i % 32];
        append_fmt(buffer, cap, &len, "%s{\"f\":%u,\"n\":%u,\"cyc\":%llu}", i + n == site->seq ? "" : ",", h.frame,
                   h.count, (unsigned long long)h.cycle);
    }
    if (!diag_append(buffer, cap, &len, "]},\n"))
        return 0;
    return int(len);
}

int dirty_ram_re954_json(char* buffer, int size)
{
    int len = 0;
    const struct {
        const char* name;
        const DirtyRamSiteCounter* site;
    } members[] = {{"reentry_interp_8001A954", &g_site_interp},
                   {"dispatch_8001A954", &g_site_dd954},
                   {"dispatch_80046264", &g_site_dd264}};
    // A member that does not fit returns 0, so the next one is tried at the same position.
    for (const auto& m : members)
        len += site_json(buffer + len, size - len, m.name, m.site);
    return len;
}

int callret_begin(const u32* gpr, u32 pc, u32 target)
{
    if (!(pc >= g_callret_lo && pc < g_callret_hi))
        return -1;
    const int slot = int(g_callret_seq++ % CALLRET_RING);
    CallretRecord& r = g_callret_ring[slot];
    r = {};
    r.cycle = psx_cycle_count;
    r.frame = frame_now();
    r.pc = pc;
    r.target = target;
    r.sp = gpr[29];
    r.ra = gpr[31];
    r.s0 = gpr[16];
    r.s3 = gpr[19];
    // These three hold running totals until callret_end subtracts them: 1000 now and 1012 then
    // leaves 12.
    r.static_hits = g_dispatch_static_hits;
    r.dirty_blocks = g_dirty_ram_blocks_run;
    r.exception_entries = exception_entries();
    r.func = g_debug_current_func_addr;
    return slot;
}

void callret_end(int slot, const CPUState* cpu, int code)
{
    if (slot < 0 || slot >= int(CALLRET_RING))
        return;
    CallretRecord& r = g_callret_ring[slot];
    const u32* g = cpu->gpr;
    r.code = code;
    r.end_pc = cpu->pc;
    r.end_ra = g[31];
    r.end_sp = g[29];
    r.end_s0 = g[16];
    r.end_s3 = g[19];
    r.end_v0 = g[2];
    r.bail = u32(g_psx_call_bail);
    r.rfe_pending = u32(g_rfe_escape_pending);
    r.escape = u32(g_exc_escape_reason);
    r.in_exception = u32(psx_get_in_exception());
    r.static_hits = g_dispatch_static_hits - r.static_hits;
    r.dirty_blocks = g_dirty_ram_blocks_run - r.dirty_blocks;
    r.exception_entries = exception_entries() - r.exception_entries;
    // Replaces the function address stored at the start with the one current after the call.
    r.func = g_debug_current_func_addr;
}

void dirty_ram_log_marker(u32 pc, u32 target, u32 length)
{
    if (g_insn_log_frozen)
        return;
    g_dirty_ram_insn_log = {g_dirty_ram_insn_log_seq, pc, target, frame_now(), length - 56};
    g_dirty_ram_insn_log_seq++;
}

void insn_freeze_note_dispatch(u32 phys)
{
    if (g_insn_freeze_addr == 0 || phys != g_insn_freeze_addr)
        return;
    // Equality makes this fire once: with nth at 3 the third match freezes the log, and later
    // matches only raise the count.
    if (++g_insn_freeze_count == g_insn_freeze_nth)
        g_insn_log_frozen = 1;
}
