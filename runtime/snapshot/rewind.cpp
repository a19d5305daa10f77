// Rewind's settings, store and poll: raw machine snapshots taken every few frames into an
// RbeSnapRing keyed by the rewind frame number, each with a 128 x 96 thumbnail, and the
// load of a chosen entry behind a raw undo snapshot (everything newer is then dropped).
// The host frame counts frames, the interrupt check polls; off during netplay and while
// the game layer blocks it. Main thread.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_osd.h"
#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "mods/runtime/mod_runtime.h"
#include "netplay/session/netplay.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/snapshot/rewind_internal.h"
#include "runtime/snapshot/savestate.h"
#include "runtime/snapshot/snapshot.h"

// Resolves the rewind settings on first use, then carries out two kinds of request at the poll: a
// capture marked due by the frame count, and a load queued by the browser. A snapshot lives in the
// ring and its thumbnail in a separate table; the frame number joins them, so a store, an eviction
// or a load has to change both alike. psx_rewind_configure must have succeeded before frames count
// or the poll acts. All state sits in g_rw, which the browser also changes, and stale tells it
// that its image is out of date.
RewindState g_rw;

namespace {

constexpr int k_intervals[] = {1, 4, 8, 12, 15};
constexpr int k_depths[] = {50, 100, 150, 200};

// Returns the step nearest to v: 10 lies 2 from both 8 and 12 and gives 8, while 60 gives 15.
template <size_t N>
int snap_to(const int (&steps)[N], int v)
{
    int best = steps[0];
    for (int s : steps) {
        const int d = s > v ? s - v : v - s, bd = best > v ? best - v : v - best;
        if (d < bd)
            best = s; // ties keep the smaller, found first
    }
    return best;
}

// A switch's integer: zero_as for 0, cap for anything above it or negative; -1 when unset.
int switch_value(const char* text, int low, int zero_as, int cap)
{
    if (!text)
        return -1;
    // Text that does not begin with a number parses as 0 and so takes zero_as; a value too large
    // for long saturates and ends at cap.
    const long v = std::strtol(text, nullptr, 10);
    if (v < 0 || v > cap)
        return cap;
    if (v == 0)
        return zero_as;
    return v < low ? low : int(v);
}

// An environment switch wins over the stored preference, which wins over the default. Enabled
// leaves -1 here, so rewind_wanted does not resolve again.
void resolve(void)
{
    RewindState& r = g_rw;
    const int env = psx_switch_on("PSX_REWIND");
    r.enabled = env >= 0 ? env : r.enabled_pref > 0;
    int interval = r.interval_pref > 0 ? r.interval_pref : 15;
    const int iv = switch_value(psx_switch_text("PSX_REWIND_INTERVAL"), 1, 1, 60);
    if (iv > 0)
        interval = iv;
    // The switch may give any value from 1 to 60, but the result is one of the offered steps: 6
    // becomes 4. The movie interval below is not snapped.
    r.interval = u32(snap_to(k_intervals, interval));
    const int fmv = switch_value(psx_switch_text("PSX_REWIND_FMV_INTERVAL"), 1, 1, 16);
    r.fmv_interval = fmv > 0 ? u32(fmv) : 4;
    int depth = r.depth_pref > 0 ? r.depth_pref : 50;
    const int dv = switch_value(psx_switch_text("PSX_REWIND_DEPTH"), 4, 4, 200);
    if (dv > 0)
        depth = dv;
    r.depth = u32(snap_to(k_depths, depth));
}

void free_store(void)
{
    rbe_snap_ring_destroy(g_rw.ring);
    std::free(g_rw.thumbs);
    std::free(g_rw.ticks);
    std::free(g_rw.slots);
    // The cleared pointers and configured make live() false, so no frame or poll reaches the freed
    // tables.
    g_rw.ring = nullptr;
    g_rw.thumbs = nullptr;
    g_rw.ticks = nullptr;
    g_rw.slots = nullptr;
    g_rw.count = 0;
    g_rw.configured = 0;
}

bool live(void) { return rewind_wanted() && g_rw.configured && g_rw.ring; }

u32 interval_in_force(void)
{
    const bool movie = gpu_display_is_depth24() || mdec_recently_active(8) || cdrom_xa_stream_active();
    // The movie interval can shorten the spacing but not lengthen it: 15 with a movie value of 4
    // gives 4, while 1 stays 1.
    return movie && g_rw.fmv_interval < g_rw.interval ? g_rw.fmv_interval : g_rw.interval;
}

// Keeps the entries for which keep(tick) holds, in order; the others' blocks become free.
template <typename Keep>
void compact(Keep keep)
{
    RewindState& r = g_rw;
    u32 kept = 0;
    for (u32 i = 0; i < r.count; i++) {
        if (!keep(r.ticks[i]))
            continue;
        const u16 slot = r.slots[i];
        // Rotating instead of overwriting keeps slots a permutation. With slots 0, 1, 2 and the
        // first entry dropped, the result is 1, 2, 0: block 0 waits just past the count for the
        // next entry.
        for (u32 j = i; j > kept; j--) // the dropped blocks move up behind the kept ones
            r.slots[j] = r.slots[j - 1];
        r.slots[kept] = slot;
        r.ticks[kept] = r.ticks[i];
        kept++;
    }
    r.count = kept;
}

// A frame number already in the table reuses its entry and block; otherwise a new entry goes at
// the end and becomes the selection.
void store_thumb(u32 frame)
{
    RewindState& r = g_rw;
    u32 idx = r.count;
    for (u32 i = 0; i < r.count; i++)
        if (r.ticks[i] == frame)
            idx = i;
    if (idx == r.count) {
        if (r.count == r.depth) { // the oldest entry goes, as in the ring
            const u32 oldest = r.ticks[0];
            compact([oldest](u32 tick) { return tick != oldest; });
        }
        // slots[count] is a free block, after an eviction the one the oldest entry just gave up.
        idx = r.count++;
        r.sel = int(idx);
    }
    u32* entry = r.thumbs + size_t(r.slots[idx]) * REWIND_THUMB_WORDS;
    entry[0] = frame;
    r.ticks[idx] = frame;
    savestate_sample_thumb(entry + 1, 0);
}

void capture(CPUState* cpu, u32 hint)
{
    RewindState& r = g_rw;
    const u32 pc = rewind_resolve_resume_pc(cpu, hint);
    // Returning here, or on a failure below, leaves capture_due set, so the next poll tries again.
    if (!psx_irq_resume_context_snapshot_safe_at(pc) || !resume_pc_ok(pc))
        return;
    // The resume address goes into a copy, because the guest is still running on the real
    // registers.
    CPUState copy = *cpu;
    copy.pc = pc;
    u8* data = nullptr;
    size_t size = 0;
    if (!boot_state_save_buffer_raw(&copy, r.bios, r.entry, &data, &size))
        return;
    // On success the ring keeps the buffer; it is freed here only when the ring refuses it. The
    // thumbnail follows the store, so a refused snapshot leaves no entry in the browser.
    if (!rbe_snap_ring_store(r.ring, r.frame, data, size)) {
        std::free(data);
        return;
    }
    store_thumb(r.frame);
    r.stale = 1;
    r.last_capture = r.frame;
    r.capture_due = 0;
}

void load(CPUState* cpu)
{
    RewindState& r = g_rw;
    // Cleared before anything can fail, so a load that cannot be done is dropped rather than
    // repeated at each poll.
    r.load_pending = 0;
    rewind_close();
    if (!psx_hle_scheduler_enabled()) {
        std::fprintf(stderr, "corvane: rewind load needs HLE scheduler\n");
        return;
    }
    size_t size = 0;
    const void* snap = rbe_snap_ring_peek(r.ring, r.load_tick, &size);
    if (!snap)
        return;
    u8* undo = nullptr;
    size_t undo_len = 0;
    // The running machine is saved first, since a failed load may already have overwritten part of
    // it. Without this copy nothing is loaded.
    if (!boot_state_save_buffer_raw(cpu, r.bios, r.entry, &undo, &undo_len))
        return;
    if (!boot_state_load_buffer_checked(static_cast<const u8*>(snap), size, r.bios, r.entry, cpu, resume_pc_ok)) {
        boot_state_load_buffer_quiet(undo, undo_len, r.bios, r.entry, cpu);
        std::free(undo);
        psx_cycles_resync_after_restore(cpu); // the timing bookkeeping follows the clock put back
        return;
    }
    std::free(undo);
    const u32 tick = r.load_tick;
    // snap points into the ring, so entries are dropped only after the load has read it. The ring
    // and the table are cut at the same frame number, and the loaded entry itself stays.
    rbe_snap_ring_drop_after(r.ring, tick);
    compact([tick](u32 t) { return t <= tick; });
    const u32 kept = r.count;
    if (r.sel > int(kept) - 1)
        r.sel = kept ? int(kept) - 1 : 0;
    r.stale = 1;
    // Counting continues from the loaded frame, which keeps ticks ascending: after loading 300 at
    // interval 15, the next capture falls due at 315.
    r.frame = tick;
    r.last_capture = tick;
    psx_cycles_resync_after_restore(cpu);
    interrupts_resync_after_restore();
    cdrom_accelerate_after_savestate();
    psx_frontend_on_savestate_loaded();
    host_osd_push("Rewind loaded", 1200);
    // Resuming does not return here, so the undo buffer is freed and all bookkeeping done
    // beforehand.
    psx_scheduler_resume_at(cpu->pc);
}

} // namespace

// After the settings are resolved, a choice takes effect at once unless PSX_REWIND is set. Turning
// rewind on allocates nothing; captures still wait for psx_rewind_configure.
void psx_rewind_set_enabled(int on)
{
    g_rw.enabled_pref = on != 0;
    if (g_rw.enabled >= 0 && psx_switch_on("PSX_REWIND") < 0)
        g_rw.enabled = on != 0;
}

void psx_rewind_set_depth(int n)
{
    g_rw.depth_pref = snap_to(k_depths, n);
    if (g_rw.enabled >= 0)
        g_rw.depth = u32(g_rw.depth_pref);
}

void psx_rewind_set_interval(int n)
{
    g_rw.interval_pref = snap_to(k_intervals, n);
    if (g_rw.enabled >= 0)
        g_rw.interval = u32(g_rw.interval_pref);
}

int rewind_wanted(void)
{
    if (g_rw.enabled < 0)
        resolve();
    return g_rw.enabled;
}

// Starts an empty store, discarding earlier entries; returns 0 when rewind is off or memory runs
// out. The two words are handed to each snapshot save and load.
int psx_rewind_configure(u32 bios_word, u32 entry_word)
{
    if (!rewind_wanted())
        return 0;
    RewindState& r = g_rw;
    free_store();
    r.bios = bios_word;
    r.entry = entry_word;
    r.ring = rbe_snap_ring_create(r.depth);
    // A block is 12289 words, or 49156 bytes, so a depth of 50 takes about 2.4 MB.
    r.thumbs = static_cast<u32*>(std::calloc(r.depth, REWIND_THUMB_WORDS * sizeof(u32)));
    r.ticks = static_cast<u32*>(std::calloc(r.depth, sizeof(u32)));
    r.slots = static_cast<u16*>(std::calloc(r.depth, sizeof(u16)));
    if (!r.ring || !r.thumbs || !r.ticks || !r.slots) {
        free_store();
        std::fprintf(stderr, "corvane: rewind alloc failed — disabled\n");
        r.enabled = 0;
        return 0;
    }
    for (u32 i = 0; i < r.depth; i++)
        r.slots[i] = u16(i);
    r.configured = 1;
    r.frame = 0;
    // With no capture yet, the first counted frame is due regardless of the interval.
    r.last_capture = -1;
    r.count = 0;
    r.sel = 0;
    r.capture_due = 0;
    std::fprintf(stderr, "corvane: rewind on (interval=%u fmv=%u depth=%u ~%.1fs) — F8 / View / L3\n", r.interval,
                 r.fmv_interval, r.depth, double(r.depth) * r.interval / 60.0);
    return 1;
}

// Removes the browser at once, without a slide out. Resolved settings, preferences and the title
// block survive.
void psx_rewind_shutdown(void)
{
    free_store();
    RewindState& r = g_rw;
    r.frame = 0;
    r.last_capture = -1;
    r.capture_due = 0;
    r.open = 0;
    r.sel = 0;
    r.slide = 0.0f;
    r.anim_dir = 0;
    r.anim_t0 = 0;
    r.load_pending = 0;
    r.rep_dir = 0;
    r.stale = 1;
}

int psx_rewind_enabled(void) { return live(); }
int psx_rewind_is_open(void) { return g_rw.open; }
u32 psx_rewind_snap_count(void) { return g_rw.count; }
int psx_rewind_title_blocked(void) { return g_rw.title_blocked; }

void psx_rewind_note_frame(void)
{
    RewindState& r = g_rw;
    if (!live() || r.open || psx_netplay_active() || r.title_blocked)
        return;
    // The count stands still while the browser is open, so these numbers are rewind's own and not
    // the game's frame count.
    r.frame++;
    if (r.last_capture < 0 || s64(r.frame) - r.last_capture >= s64(interval_in_force()))
        r.capture_due = 1;
}

u32 rewind_resolve_resume_pc(CPUState* cpu, u32 hint_pc) { return savestate_resolve_resume_pc(cpu, hint_pc); }
int resume_pc_ok(u32 pc) { return savestate_resume_pc_ok(pc); }

void psx_rewind_poll(CPUState* cpu, u32 resume_hint)
{
    RewindState& r = g_rw;
    if (!cpu || !live() || !psx_mod_snapshot_ready())
        return;
    // A queued load holds back captures and waits, poll after poll, for a point where the guest
    // can be interrupted.
    if (r.load_pending) {
        if (psx_irq_resume_context_snapshot_safe_at(rewind_resolve_resume_pc(cpu, resume_hint)))
            load(cpu);
        return;
    }
    if (r.capture_due && !r.open && !psx_netplay_active() && !r.title_blocked)
        capture(cpu, resume_hint);
}

void psx_rewind_set_title_blocked(int on)
{
    g_rw.title_blocked = on != 0;
    if (!on)
        return;
    // A capture already due is forgotten, but stored entries remain for when the block is lifted.
    g_rw.capture_due = 0;
    if (g_rw.open)
        rewind_close();
}

// The ticks pointer refers to the live table: later captures change its contents and freeing the
// store ends it.
void psx_rewind_info(RewindInfo* out)
{
    const RewindState& r = g_rw;
    *out = {r.interval, r.fmv_interval, r.depth, r.frame, int(r.last_capture), r.capture_due, r.sel, r.count, r.ticks};
}

const u32* psx_rewind_thumb(u32 index)
{
    return index < g_rw.count ? g_rw.thumbs + size_t(g_rw.slots[index]) * REWIND_THUMB_WORDS + 1 : nullptr;
}

void psx_rewind_reset_for_tests(void)
{
    // The store is freed first, because the assignment below overwrites the pointers to it.
    psx_rewind_shutdown();
    g_rw = RewindState{};
}
