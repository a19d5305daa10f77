// The dispatch of guest addresses to native overlay code (see overlay.h): the miss cache,
// the exact and range paths with lazy loading, the native call with its cycle flush and
// nesting, the interpreter's call hook, the calls modules make while they run (probed
// calls, interrupt checks, cycle charges, bad entries) and the self-modifying write check.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "host/host_shell.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/cpu/cpu_timing_inline.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/dispatch_diag.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/overlay/overlay.h"
#include "runtime/overlay/overlay_candidates.h"
#include "runtime/overlay/overlay_controls.h"
#include "runtime/overlay/overlay_lazy_index.h"
#include "runtime/overlay/overlay_loader_log.h"
#include "runtime/overlay/overlay_lookup.h"
#include "runtime/overlay/overlay_native_entry.h"
#include "runtime/overlay/overlay_run.h"

// Decides for each guest address whether native overlay code or the interpreter runs it.
// overlay_loader_dispatch checks the segment and hands over to dispatch_body, which consults the
// miss cache, then candidates with that exact entry, then lazy loading and, in cps mode,
// candidates whose ranges hold the address. overlay_run_native makes the call and keeps the ring,
// the active stack, the execution phase and the cycle flush hook balanced around it. Running
// modules call back through the wrappers at the end, and the write check uses the active stack to
// find running code that is being overwritten. A result of 0 leaves the address to the
// interpreter.
void (*g_overlay_flush_pending_cycles)(void);
int g_shadow_mmio_watch;
// Above 0 while the call hook runs a call as one unit. ci_admit then refuses interrupt checks.
int g_call_unit_depth;

namespace {

constexpr u32 k_phys_mask = 0x1FFFFFFFu;
// The top three bits select the segment and the rest is the physical address: 0x80012340 splits
// into segment 0x80000000 and physical 0x00012340.
constexpr u32 k_segment_mask = 0xE0000000u;
constexpr u32 k_kseg0 = 0x80000000u, k_kseg1 = 0xA0000000u;
// Must be a power of two, because miss_slot masks with it.
constexpr u32 k_miss_slots = 16384;
// The CD-ROM request, bit 2 of i_stat and i_mask.
constexpr u32 k_cdrom_bit = 4;

// A remembered address without native code. It holds only while the three generations equal the
// current ones, so a change to any of them drops it without touching the table.
struct MissSlot {
    u32 addr, code_gen, watched_gen, loader_gen;
};

// A direct-mapped use counter. Entries that share a slot push each other out.
struct HotSlot {
    u32 entry;
    u64 count;
};

OverlayRunStats s_st;
MissSlot s_lazy_miss_cache[k_miss_slots];
// Never 0, so a cleared slot, whose watched_gen is 0, cannot pass for a recorded miss of address
// 0.
u32 s_lazy_watched_code_gen = 1;
OverlayNativeRingEntry s_nring[OVERLAY_NRING];
u32 s_nring_pos;
u64 s_nring_seq;
HotSlot s_native_hot[OVERLAY_HOT_SLOTS];
// Candidate indices of the native calls now running, outermost first. The write check walks them,
// and overlay_ci_at_wrapper takes the last one as the running function.
int s_active_stack[OVERLAY_ACTIVE_STACK];
int s_active_depth;
u32 s_native_inprogress;
// Set by psx_native_bad_entry from inside a module, then read and cleared by overlay_run_native
// when the module returns.
int g_native_bad_entry;

// Watches one physical address on the range path. cand is -2 before any lookup and -1 when none
// was found. outcome is 0 for no candidate, 2 for a native run, 3 for device access, 4 for native
// execution off or blocked, 5 for the diff gate, and -1 while undecided.
struct CallProbe {
    u32 addr;
    u32 hits;
    u32 entry;
    s32 cand, nranges, match, outcome, holding;
} s_probe = {0, 0, 0, -2, -1, -1, -1, 0};

// Native code is considered only for addresses in the lowest segment, KSEG0 and KSEG1.
bool valid_segment(u32 s) { return s == 0 || s == k_kseg0 || s == k_kseg1; }

// Text below the overlay region that has not been written to. For it dispatch_body skips both the
// miss cache and lazy loading.
bool clean_static_text(u32 a, u32 p) { return p >= 0x10000u && p < g_overlay_region_floor && !dirty_ram_is_dirty(a); }

// Indexed by word address, so addresses 64 KB apart share a slot: 0x80010000 and 0x80020000 both
// map to slot 0. The full address kept in the slot tells them apart, and the later miss replaces
// the earlier one.
MissSlot& miss_slot(u32 a) { return s_lazy_miss_cache[(a >> 2) & (k_miss_slots - 1)]; }

bool miss_hit(u32 a)
{
    const MissSlot& m = miss_slot(a);
    return m.addr == a && m.code_gen == g_dirty_ram_code_gen && m.watched_gen == s_lazy_watched_code_gen &&
           m.loader_gen == overlay_loader_lazy_gen();
}

bool perf_diag() { return psx_switch_on("PSX_RUNTIME_PERF_DIAG") != 0; }

bool unit_defer_enabled() { return psx_switch_on("PSX_OVERLAY_UNIT_DEFER") != 0; }

// The first usable candidate of segment s in the alias chain of p; *any: the chain holds one
// of that segment.
int exact_candidate(u32 p, u32 s, bool* any)
{
    *any = false;
    // The chain is keyed by physical address and may mix segments, hence the segment test. With
    // *any true and a result of -1, the address is known but nothing in the chain can run now, and
    // dispatch_body then skips the range search.
    for (int i = overlay_cand_first_at(p); i >= 0; i = overlay_cand(i)->next_alias) {
        const OverlayCandidate& c = *overlay_cand(i);
        if (c.segment != s)
            continue;
        *any = true;
        if (c.state != OVERLAY_CAND_BLACKLISTED && overlay_cand_usable(i))
            return i;
    }
    return -1;
}

bool ranges_overlap(const OverlayCandidate& a, const OverlayCandidate& b)
{
    // Ranges are half open and their ends are computed in 64 bits so that they cannot wrap. 0x100
    // with length 0x20 does not overlap a range starting at 0x120.
    for (int i = 0; i < a.range_count; ++i)
        for (int k = 0; k < b.range_count; ++k)
            if (a.range_start[i] < u64(b.range_start[k]) + b.range_len[k] &&
                b.range_start[k] < u64(a.range_start[i]) + a.range_len[i])
                return true;
    return false;
}

bool holds(const OverlayCandidate& c, u32 p)
{
    for (int r = 0; r < c.range_count; ++r)
        if (p >= c.range_start[r] && u64(p) < u64(c.range_start[r]) + c.range_len[r])
            return true;
    return false;
}

// Whether a diff address names candidate c (its entry, a range of it, or a function at that
// address whose ranges overlap c's).
bool diff_related(const OverlayCandidate& c, u32 d)
{
    if (c.entry == d || holds(c, d))
        return true;
    // Catches another build of the code at d: a candidate that starts there and shares bytes with
    // c, even when d itself lies outside c's ranges.
    for (int i = overlay_cand_first_at(d); i >= 0; i = overlay_cand(i)->next_alias)
        if (overlay_cand(i)->entry == d && ranges_overlap(*overlay_cand(i), c))
            return true;
    return false;
}

// What to do with a usable exact candidate: run it natively, run it both ways and compare, or
// leave it to the interpreter.
enum Gate { GATE_NATIVE, GATE_SHADOW, GATE_INTERP };

// Picks the candidates to compare in diff mode. With a diff address set, only related functions
// are compared, without a limit on passes; otherwise each candidate is compared until it has
// OVERLAY_DIFF_PASSES passes. Code below 0x10000 is not compared.
Gate diff_gate(const OverlayCandidate& c, u32 p)
{
    if (!overlay_loader_diff_mode())
        return GATE_NATIVE;
    bool shadow;
    if (const u32 d = overlay_loader_diff_address() & k_phys_mask)
        shadow = diff_related(c, d) && p >= 0x10000u;
    else
        shadow = p >= 0x10000u && !overlay_shadow_in_progress() && c.diff_passes < OVERLAY_DIFF_PASSES;
    // Shadow runs do not nest: a call made while one is in progress goes through natively.
    if (!shadow || overlay_shadow_in_progress())
        return GATE_NATIVE;
    // No comparison is started inside an exception handler. The call is interpreted and counted
    // instead.
    if (psx_get_in_exception()) {
        ++s_st.diffgate_interp;
        return GATE_INTERP;
    }
    return GATE_SHADOW;
}

int holding_count(u32 p)
{
    int n = 0;
    // Walks the whole candidate list, which is why it is called only for the probed address.
    for (int i = 0; i < overlay_cand_count(); ++i)
        n += overlay_cand(i)->state != OVERLAY_CAND_BLACKLISTED && holds(*overlay_cand(i), p);
    return n;
}

void probe_outcome(u32 p, int o)
{
    // An address of 0 means the probe is off, so physical address 0 cannot be probed.
    if (s_probe.addr && s_probe.addr == p)
        s_probe.outcome = o;
}

// The range path for candidate r at a (step 7); -1 when it is not usable after all.
int range_path(CPUState* cpu, int r, u32 a, u32 p)
{
    const bool usable = overlay_cand_usable(r) != 0;
    if (s_probe.addr && s_probe.addr == p)
        s_probe.match = usable;
    // The caller treats -1 as if no range had been found and goes on. 0 and 1 are final answers.
    if (!usable)
        return -1;
    const OverlayCandidate& cd = *overlay_cand(r);
    // Code that touches devices is left to the interpreter, even in the middle of a function.
    if (cd.device_touch) {
        probe_outcome(p, 3);
        return ++s_st.disp_interp, 0;
    }
    // The native half of a shadow run may come back into its own function at an inner address. It
    // must stay native, so this test stands before the diff gate.
    if (overlay_shadow_in_progress() && overlay_shadow_native_cand() == r)
        return overlay_run_native(cpu, r, a, true);
    const u32 d = overlay_loader_diff_address() & k_phys_mask;
    // A comparison starts only at an exact entry. Here a function that still has to be compared is
    // interpreted, so that its native code does not run uncompared.
    if (overlay_loader_diff_mode() && p >= 0x10000u && (d ? diff_related(cd, d) : cd.diff_passes < OVERLAY_DIFF_PASSES)) {
        ++s_st.diffgate_interp;
        probe_outcome(p, 5);
        return ++s_st.disp_interp, 0;
    }
    // Both addresses are tested, so blocking either the function's entry or the inner address is
    // enough.
    if (!overlay_loader_get_native_exec() || overlay_native_blocked(cd.entry) || overlay_native_blocked(a)) {
        ++s_st.would_run_native;
        probe_outcome(p, 4);
        return ++s_st.disp_interp, 0;
    }
    probe_outcome(p, 2);
    return overlay_run_native(cpu, r, a, true);
}

int dispatch_body(CPUState* cpu, u32 a)
{
    const u32 p = a & k_phys_mask, s = a & k_segment_mask;
    const bool clean = clean_static_text(a, p);
    // A recorded miss saves the chain walks and the attempt to load a region. The generations
    // checked by miss_hit make sure nothing relevant has changed since.
    if (!clean && miss_hit(a)) {
        ++s_st.disp_interp;
        return 0;
    }
    // lazy_ok limits the loop to one repeat after a successful load. tried keeps a failed load
    // from being attempted again further down in the same pass.
    bool lazy_ok = true, tried = false;
    for (;;) {
        bool any = false;
        const int c = exact_candidate(p, s, &any);
        if (c >= 0) {
            const OverlayCandidate& cd = *overlay_cand(c);
            // Comes before the device and diff tests, since otherwise the native half would be
            // sent into another shadow run.
            if (overlay_shadow_native_cand() == c)
                return overlay_run_native(cpu, c, a, false); // the native half of its shadow run
            if (cd.device_touch)
                return ++s_st.disp_interp, 0;
            // Outside diff mode this is GATE_NATIVE and the call goes on to the execution switch
            // and the block list.
            const Gate g = diff_gate(cd, p);
            if (g == GATE_SHADOW)
                return overlay_shadow_run(cpu, c, a);
            if (g == GATE_INTERP)
                return ++s_st.disp_interp, 0;
            if (!overlay_loader_get_native_exec() || overlay_native_blocked(cd.entry)) {
                ++s_st.would_run_native;
                return ++s_st.disp_interp, 0;
            }
            return overlay_run_native(cpu, c, a, false);
        }
        if (!any) {
            int range = -1;
            bool looked = false;
            if (!clean) {
                // The range search comes before loading, so an address inside a function already
                // loaded does not cause a file lookup.
                if (g_psx_cps_mode) {
                    range = overlay_find_by_range(s, p);
                    looked = true;
                }
                bool exact_named = false;
                // Compares with the full address, segment included, unlike the physical key of the
                // chain.
                for (int li = overlay_lazy_first_at(p); li >= 0 && !exact_named;
                     li = overlay_lazy_entry(li)->next_same_addr)
                    exact_named = overlay_lazy_entry(li)->man.entry == a;
                // Loads when no range holds the address. It also loads when the one found touches
                // devices and the index names exactly this address, because the newly loaded
                // function may be able to run where the larger one cannot.
                if (lazy_ok && (range < 0 || (exact_named && overlay_cand(range)->device_touch))) {
                    tried = true;
                    if (try_load_region(s, p)) {
                        lazy_ok = false;
                        // The chains may have changed, so the search starts over and the new
                        // candidate goes through the same gates as any other.
                        continue;
                    }
                }
            }
            if (g_psx_cps_mode) {
                // Clean static text skipped the block above, so its range search happens here.
                if (!looked)
                    range = overlay_find_by_range(s, p);
                if (s_probe.addr && s_probe.addr == p) {
                    ++s_probe.hits;
                    s_probe.cand = range;
                    s_probe.entry = range >= 0 ? overlay_cand(range)->entry : 0;
                    s_probe.nranges = range >= 0 ? overlay_cand(range)->range_count : -1;
                    s_probe.holding = holding_count(p);
                    s_probe.match = -1;
                    s_probe.outcome = range >= 0 ? -1 : 0;
                }
                if (range >= 0) {
                    const int r = range_path(cpu, range, a, p);
                    if (r >= 0)
                        return r;
                }
            }
        }
        // No native code for a.
        if (lazy_ok && !clean && !tried && try_load_region(s, p)) {
            lazy_ok = false;
            continue;
        }
        // Recorded with the generations as they are after the load attempt. Results of 0 from the
        // gates above return earlier and are not recorded, since switches and passes can change
        // without a new generation.
        if (!clean)
            miss_slot(a) = {a, g_dirty_ram_code_gen, s_lazy_watched_code_gen, overlay_loader_lazy_gen()};
        ++s_st.disp_interp;
        return 0;
    }
}

} // namespace

OverlayRunStats* overlay_run_stats(void) { return &s_st; }

const OverlayNativeRingEntry* overlay_nring(u32* pos)
{
    if (pos)
        *pos = s_nring_pos;
    return s_nring;
}

// Calls candidate ci and returns 1 when it ran, or 0 when the module reported a bad entry. With
// range set, a lies inside the function instead of at its entry.
int overlay_run_native(CPUState* cpu, int ci, u32 a, bool range)
{
    const OverlayCandidate& c = *overlay_cand(ci);
    OverlayNativeRingEntry& ring = s_nring[s_nring_pos++ & (OVERLAY_NRING - 1)];
    ring = {range ? a : c.entry, c.expected_crc, u32(s_frame_count), ++s_nring_seq, 0};
    ++s_st.native_calls_total;
    // Kept in a local so that the outer function shows as in progress again after a nested call
    // returns.
    const u32 prev_inprogress = s_native_inprogress;
    s_native_inprogress = c.entry;
    if (perf_diag()) {
        // The table size must be a power of two for the mask. An entry that takes over a slot
        // starts at 1, so counts cover only the time since the last takeover.
        HotSlot& h = s_native_hot[((c.entry >> 2) * 0xB1u) & (OVERLAY_HOT_SLOTS - 1)];
        if (h.entry == c.entry)
            ++h.count;
        else
            h = {c.entry, 1};
    }
    // A call nested deeper than the stack still runs but is not recorded. The flag keeps the pop
    // below from removing another call's entry.
    const bool pushed = s_active_depth < OVERLAY_ACTIVE_STACK;
    if (pushed)
        s_active_stack[s_active_depth++] = ci;
    ++s_st.disp_native;
    // Tells the function at which inner address to start.
    if (range)
        cpu->pc = a;
    const int phase = g_exec_phase;
    void (*const pending)(void) = g_overlay_flush_pending_cycles;
    // The calling module's uncharged cycles go to the clock first, so the callee sees the right
    // time. The hook then points to the callee's own flush.
    if (pending)
        pending();
    g_overlay_flush_pending_cycles = overlay_loader_module_flush(c.module_index);
    g_exec_phase = 2;
    c.function(cpu);
    // Charges what the callee still holds, before its hook is replaced and before the clock is
    // read below.
    if (g_overlay_flush_pending_cycles)
        g_overlay_flush_pending_cycles();
    g_overlay_flush_pending_cycles = pending;
    g_exec_phase = phase;

    OverlayIrqControls& irq = *overlay_irq_controls();
    if (irq.post_call_pump && !overlay_shadow_in_progress()) {
        const u64 now = psx_get_cycle_count();
        bool check = true;
        if (irq.cycle_budget) {
            // All ones in last_check_cycle means no check has been made yet, so the first one
            // passes. With a budget of 1,000 and a last check at 5,000, a call ending at 5,400 is
            // suppressed and one ending at 6,000 is checked.
            if (irq.last_check_cycle != ~u64(0) && now - irq.last_check_cycle < irq.cycle_budget) {
                ++irq.suppressed;
                check = false;
            } else {
                irq.last_check_cycle = now;
            }
        }
        if (check) {
            // A nonzero pc is where the guest goes on, so the check is made for that address.
            if (cpu->pc)
                psx_check_interrupts_at(cpu, cpu->pc);
            else
                psx_check_interrupts(cpu);
        }
    }
    ring.returned = 1;
    // The depth is tested again because overlay_loader_set_native_nesting can change it while the
    // function runs.
    if (pushed && s_active_depth > 0)
        --s_active_depth;
    s_native_inprogress = prev_inprogress;
    // Moves the call from the native to the interpreted counter, so each dispatch is counted once.
    // The caller gets 0 and interprets the address.
    if (g_native_bad_entry) {
        g_native_bad_entry = 0;
        --s_st.disp_native;
        ++s_st.disp_interp;
        return 0;
    }
    return 1;
}

int overlay_loader_dispatch(CPUState* cpu, u32 a)
{
    if (!overlay_loader_active())
        return 0;
    if (!valid_segment(a & k_segment_mask))
        return 0;
    const int r = dispatch_body(cpu, a);
    // Counts only addresses outside KSEG0: those below 0x80000000 and those from 0xA0000000 up.
    if (a < k_kseg0 || a >= k_kseg1)
        ++(r ? s_st.segment_native : s_st.segment_alias_interp);
    return r;
}

int overlay_loader_call_native(CPUState* cpu, u32 target)
{
    if (!overlay_loader_active() || !overlay_loader_get_native_exec() || !valid_segment(target & k_segment_mask))
        return 0;
    const u32 p = target & k_phys_mask, s = target & k_segment_mask;
    // The hook takes a call only when a candidate or a lazy entry names the target exactly in this
    // segment. Other targets go back to the interpreter without a dispatch.
    bool named = false;
    for (int i = overlay_cand_first_at(p); i >= 0 && !named; i = overlay_cand(i)->next_alias)
        named = overlay_cand(i)->segment == s;
    for (int li = overlay_lazy_first_at(p); li >= 0 && !named; li = overlay_lazy_entry(li)->next_same_addr)
        named = overlay_lazy_entry(li)->man.entry == target;
    if (!named)
        return 0;
    const bool fp = overlay_fp_enabled();
    OverlayRegsSnap snap;
    if (fp)
        overlay_regs_snap(&snap, cpu);
    const bool unit = unit_defer_enabled();
    // Adds 1 or 0, and the same stored value is taken off afterwards, so the depth stays balanced
    // even if the switch changes during the call.
    g_call_unit_depth += unit;
    const int r = overlay_loader_dispatch(cpu, target);
    g_call_unit_depth -= unit;
    if (r && fp)
        overlay_fp_log(target, &snap, cpu, 1);
    return r;
}

void overlay_loader_note_code_write(void)
{
    // Raising the generation drops all recorded misses at once. When the counter wraps to 0 the
    // table is cleared, since old entries could otherwise match again.
    if (++s_lazy_watched_code_gen == 0)
        overlay_miss_cache_clear();
}

void overlay_miss_cache_clear(void)
{
    std::memset(s_lazy_miss_cache, 0, sizeof s_lazy_miss_cache);
    s_lazy_watched_code_gen = 1;
}

// Blacklists each running function whose code the write touches and returns the active depth,
// which is 0 when no native code is running.
int overlay_loader_active_write_check(u32 addr, u32 size)
{
    const u32 lo = addr & k_phys_mask & 0x7FFFFFu;
    // A size of 0 counts as one byte. A 4-byte write at 0x80010000 covers 0x10000 up to but not
    // including 0x10004, so a range starting at 0x10004 is not touched.
    const u64 hi = u64(lo) + (size ? size : 1);
    for (int d = 0; d < s_active_depth; ++d) {
        const int ci = s_active_stack[d];
        const OverlayCandidate* c = overlay_cand(ci);
        // Skipping blacklisted candidates also keeps a function that is on the stack twice, or
        // written to again, from being counted twice.
        if (!c || c->state == OVERLAY_CAND_BLACKLISTED)
            continue;
        bool overlap = false;
        for (int r = 0; r < c->range_count && !overlap; ++r)
            overlap = lo < u64(c->range_start[r]) + c->range_len[r] && c->range_start[r] < hi;
        if (!overlap)
            continue;
        ++s_st.selfmod;
        overlay_cand_blacklist(ci);
        s_st.selfmod_pc = g_debug_last_store_pc;
        s_st.selfmod_addr = addr;
        s_st.selfmod_size = size;
        loader_log("blacklist self-mod entry 0x%08X (write 0x%08X)", c->entry, addr);
    }
    return s_active_depth;
}

void overlay_dispatch_call_probed(CPUState* cpu, u32 target, u32 ret)
{
    dirty_ram_xprobe_call_note(cpu, target, ret, 0);
    const int phase = g_exec_phase;
    // The phase is saved and restored, not reset, because these calls nest inside native code that
    // has a phase of its own.
    g_exec_phase = 3;
    psx_dispatch_call(cpu, target, ret);
    g_exec_phase = phase;
    dirty_ram_xprobe_call_note(cpu, target, ret, 1);
}

namespace {

// Steps 1 to 6 of an interrupt check inside native code: true when the check goes on.
bool ci_admit(CPUState* cpu)
{
    // The order of the tests decides which counter a refused check goes to, and the later ones
    // rely on side effects of the earlier ones such as the cycle stamp.
    OverlayIrqControls& irq = *overlay_irq_controls();
    auto suppress = [&] {
        ++irq.suppressed;
        ++s_st.ci_skip_supp;
        return false;
    };
    if (g_call_unit_depth > 0) {
        ++s_st.ci_skip_unit;
        return false;
    }
    if (overlay_shadow_in_progress())
        return suppress();
    // The call counter advances only while suppress is on and a limit is set. With a limit of 4,
    // calls 1 to 3 are refused and the 4th goes on to the next tests.
    if (irq.suppress && (irq.rate_limit == 0 || ++irq.call_counter % irq.rate_limit != 0))
        return suppress();
    // True only when the CD-ROM is the sole enabled request. Together with another one it goes on.
    if (irq.skip_cdrom_only && (i_stat & i_mask) == k_cdrom_bit)
        return suppress();
    if (irq.cycle_budget) {
        const u64 now = psx_get_cycle_count();
        if (irq.last_check_cycle != ~u64(0) && now - irq.last_check_cycle < irq.cycle_budget)
            return suppress();
        // Set before the tests for a pending interrupt, so a check that those refuse still starts
        // a new budget period.
        irq.last_check_cycle = now;
    }
    if ((i_stat & i_mask) == 0) {
        ++s_st.ci_skip_none;
        return false;
    }
    // Both bits of the status register must be set: bit 0, the interrupt enable, and bit 10, the
    // mask bit of the interrupt line. Otherwise the CPU would not take the interrupt.
    if ((cpu->cop0[PSX_COP0_SR] & 0x401u) != 0x401u) {
        ++s_st.ci_skip_sr;
        return false;
    }
    if (!psx_interrupt_delivery_needed(cpu)) {
        ++s_st.ci_skip_deliv;
        return false;
    }
    ++s_st.ci_enter;
    return true;
}

void ci_run(CPUState* cpu, const u32* target)
{
    // Hides the CD-ROM request during this check so that only the others are delivered, then puts
    // it back for a later one. defer is worked out once, so the bit is restored only if it was
    // taken away.
    const bool defer = overlay_irq_controls()->defer_cdrom && (i_stat & k_cdrom_bit);
    if (defer)
        i_stat &= ~k_cdrom_bit;
    if (target)
        psx_check_interrupts_at(cpu, *target);
    else
        psx_check_interrupts(cpu);
    if (defer)
        i_stat |= k_cdrom_bit;
}

} // namespace

void overlay_ci_wrapper(CPUState* cpu)
{
    if (ci_admit(cpu))
        ci_run(cpu, nullptr);
}

void overlay_ci_at_wrapper(CPUState* cpu, u32 target)
{
    if (!ci_admit(cpu))
        return;
    // Decides whether execution stays in known code: the target is the return address or lies in
    // the function on top of the active stack.
    bool inside = target == cpu->gpr[31];
    if (!inside && s_active_depth > 0) {
        const OverlayCandidate* c = overlay_cand(s_active_stack[s_active_depth - 1]);
        inside = c && (target & k_segment_mask) == c->segment && holds(*c, target & k_phys_mask);
    }
    const int idle = g_idle_note_suppress;
    // Idle notes are switched off for such a target while the check runs. The old value is put
    // back afterwards, since checks can nest.
    if (inside)
        g_idle_note_suppress = 1;
    ci_run(cpu, &target);
    g_idle_note_suppress = idle;
}

void overlay_cpu_charge(u32 cycles) { psx_cpu_charge_inl(cycles); }

// Called by a module that was entered at an address it has no code for. It only records this;
// overlay_run_native acts on it after the module has returned.
void psx_native_bad_entry(CPUState*, u32 owner, u32 pc)
{
    g_native_bad_entry = 1;
    s_st.bad_entry_owner = owner;
    s_st.bad_entry_pc = pc;
    ++s_st.bad_entry_count;
}

// Controls and probes.
int overlay_loader_call_unit_depth(void) { return g_call_unit_depth; }

void overlay_loader_native_nesting(int* depth, u32* inprogress)
{
    if (depth)
        *depth = s_active_depth;
    if (inprogress)
        *inprogress = s_native_inprogress;
}

void overlay_loader_set_native_nesting(int depth, u32 inprogress)
{
    // A depth outside the stack is ignored so that later walks stay within bounds, but inprogress
    // is still set. The stack entries themselves are not changed.
    if (depth >= 0 && depth <= OVERLAY_ACTIVE_STACK)
        s_active_depth = depth;
    s_native_inprogress = inprogress;
}

u32 overlay_loader_native_inprogress(void) { return s_native_inprogress; }
u32 overlay_loader_get_inprogress(void) { return s_native_inprogress; }

void overlay_loader_cps_probe_set(u32 addr)
{
    // Setting the probe also clears its earlier results. An address of 0 turns it off.
    s_probe = {addr & k_phys_mask, 0, 0, -2, -1, -1, -1, 0};
}

void overlay_loader_cps_probe_get(u32* addr, u32* hits, u32* entry, int* cand, int* nranges, int* match, int* outcome,
                                  int* holding)
{
    if (addr)
        *addr = s_probe.addr;
    if (hits)
        *hits = s_probe.hits;
    if (entry)
        *entry = s_probe.entry;
    if (cand)
        *cand = s_probe.cand;
    if (nranges)
        *nranges = s_probe.nranges;
    if (match)
        *match = s_probe.match;
    if (outcome)
        *outcome = s_probe.outcome;
    if (holding)
        *holding = s_probe.holding;
}

void overlay_loader_bad_entry_stats(u32* owner, u32* pc, u32* count)
{
    if (owner)
        *owner = s_st.bad_entry_owner;
    if (pc)
        *pc = s_st.bad_entry_pc;
    if (count)
        *count = s_st.bad_entry_count;
}

int overlay_loader_take_hot_native(u32* entry, u64* count)
{
    int best = -1;
    // Slots with a count of 0 are passed over, because their entry may remain from before the last
    // clearing. The strict comparison keeps the first slot on a tie.
    for (int i = 0; i < OVERLAY_HOT_SLOTS; ++i)
        if (s_native_hot[i].count && (best < 0 || s_native_hot[i].count > s_native_hot[best].count))
            best = i;
    if (entry)
        *entry = best >= 0 ? s_native_hot[best].entry : 0;
    if (count)
        *count = best >= 0 ? s_native_hot[best].count : 0;
    for (HotSlot& h : s_native_hot)
        h.count = 0;
    return best >= 0;
}

void overlay_run_reset(void)
{
    // Returns the dispatcher to its starting state. It must not run inside a native call, whose
    // saved locals would write old values back afterwards.
    s_st = {};
    overlay_miss_cache_clear();
    std::memset(s_nring, 0, sizeof s_nring);
    s_nring_pos = 0;
    s_nring_seq = 0;
    std::memset(s_native_hot, 0, sizeof s_native_hot);
    s_active_depth = 0;
    s_native_inprogress = 0;
    g_native_bad_entry = 0;
    g_call_unit_depth = 0;
    g_overlay_flush_pending_cycles = nullptr;
    s_probe = {0, 0, 0, -2, -1, -1, -1, 0};
    overlay_shadow_reset();
}
