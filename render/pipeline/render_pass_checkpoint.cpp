// The machine a render pass saves and puts back: the CPU context, RAM, the scratchpad, the
// instruction-cache tags, the interrupt and timer registers, DMA, the nesting values of the
// dispatcher, the interpreter, the overlay loader and the mod runtime, the GTE render pose and
// the dirty-RAM span (the GPU core and the GTE precision state keep their own halves). RAM is
// kept by the bus's undo log, which copies only the pages the pass writes. The state hash
// proves a restore when verification is on; it is compared within the process only.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/runtime/mod_guest_hooks.h"
#include "render/pipeline/render_pass_internal.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mmio.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/bus/psx_ram_undo.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/precise_slice.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/gte_projection.h"
#include "runtime/media/cdrom/cdrom_snapshot.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/media/spu/spu_snapshot.h"
#include "runtime/overlay/overlay.h"
#include "runtime/overlay/overlay_diag.h"
#include "runtime/ports/sio_snapshot.h"

namespace {

// Copies the machine state around a render pass into the single static s_ck and writes it back
// later. checkpoint_save opens the RAM undo log, takes the GPU checkpoint, then copies registers
// and counters; checkpoint_restore undoes this through the same record, so one checkpoint exists
// at a time. state_hash digests the live machine for comparison before and after a pass.
// nesting_balanced and nesting_describe compare live nesting values with s_ck, so they belong
// between save and restore: afterwards the restored values would match by construction.
struct RootCounters {
    u16 values[3];
    u32 modes[3];
    u16 targets[3];
    u32 states[3];
    u32 fractions[3];
};

struct RenderPassCheckpoint {
    CPUState cpu;
    u8 scratchpad[PSX_SCRATCHPAD_SIZE];
    u32 icache_tags[1024];
    u32 i_stat, i_mask;
    u32 cycles_since_vblank;
    RootCounters timers;
    u64 store_count, mmio_count;
    u32 last_store_pc, current_func;
    s32 dispatch_depth, call_bail;
    u32 dma_len, ram_len;
    int call_unit_depth;
    int dma_exec_depth, dma_cur_ch;
    u32 dma_madr, dma_bcr, dma_initiator_pc;
    int host_store_depth, interp_active, exec_phase, precise_mode;
    u32 safe_resume_pc;
    DirtyRamLdDelay ld_delay;
    int overlay_depth;
    u32 overlay_inprogress;
    // Saved and compared as an address, so a pass that leaves a different hook installed counts as
    // unbalanced even when every depth matches.
    void (*flush_hook)(void);
    ModFunctionEntryContext mod_entry;
    s32 host_call_depth;
    GteRenderPose pose;
    u32 span_lo, span_hi;
};

RenderPassCheckpoint s_ck;
// Allocated by the first save that needs it and reused by later ones. state_hash also tests it and
// leaves DMA out while it is null, so two hashes meant to match must both be taken after it
// exists.
u8* s_dma_copy;
// -1 means the switch has not been read yet; verify_on then caches 0 or 1.
int s_verify = -1;
// -1 leaves the next restore alone; 0 and 1 choose what checkpoint_restore damages once it has
// finished.
int s_spoil_next = -1;

// Reads the mod runtime's entry context through a zeroed 32-byte record and takes the leading
// bytes as the struct. This holds as long as ModFunctionEntryContext is no larger than 32 bytes;
// growing it means growing the record here and in mod_entry_put.
ModFunctionEntryContext mod_entry_now(void)
{
    u8 record[32] = {};
    mod_runtime_function_entry_context_save(record);
    ModFunctionEntryContext c;
    std::memcpy(&c, record, sizeof c);
    return c;
}

// The inverse of mod_entry_now: bytes of the record beyond the struct are handed over as zero.
void mod_entry_put(const ModFunctionEntryContext& c)
{
    u8 record[32] = {};
    std::memcpy(record, &c, sizeof c);
    mod_runtime_function_entry_context_restore(record);
}

// FNV-1a over 8-byte little-endian words, a shorter tail byte by byte.
struct StateHash {
    u64 h = 0x14650FB0739D0383ull;
    // Each step depends on the hash so far, so the order of the calls in state_hash is part of the
    // result. The multiplication wraps at 64 bits by design of FNV.
    void word(u64 w) { h = (h ^ w) * 0x100000001B3ull; }
    // Twelve bytes become one 8-byte word and four single-byte words. Where one call ends and the
    // next begins therefore matters: hashing two fields separately need not equal hashing them as
    // one block.
    void bytes(const void* data, size_t n)
    {
        const u8* p = static_cast<const u8*>(data);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            u64 w;
            // The copy allows p + i to be unaligned, which a cast to u64* would not.
            std::memcpy(&w, p + i, 8);
            word(w);
        }
        for (; i < n; i++)
            word(p[i]);
    }
    // A device's fresh snapshot; nothing when it is empty or no buffer can be had.
    void snapshot(u32 size, void (*write)(u8*))
    {
        if (!size)
            return;
        u8* buf = static_cast<u8*>(std::malloc(size));
        if (!buf)
            return;
        write(buf);
        bytes(buf, size);
        std::free(buf);
    }
};

} // namespace

int verify_on(void)
{
    if (s_verify < 0)
        s_verify = psx_switch_on("PSX_RENDER_PASS_VERIFY") ? 1 : 0;
    return s_verify;
}

// Returns 1 with the whole checkpoint taken, or 0 with s_checkpoint_failure naming the step that
// failed. The steps that can fail come first, and each failure after the undo log is open rolls
// the log back, so a refused save does not leave it running.
int checkpoint_save(CPUState* ctx)
{
    const u32 ram_len = memory_get_ram_bytes();
    if (!psx_ram_undo_open()) {
        s_checkpoint_failure = "checkpoint_ram";
        return 0;
    }
    const u32 dma_len = dma_snapshot_bytes();
    if (!s_dma_copy) {
        // malloc(0) may return null, which the next test would take for a lack of memory, so an
        // empty snapshot still asks for one byte.
        s_dma_copy = static_cast<u8*>(std::malloc(dma_len ? dma_len : 1));
        if (!s_dma_copy) {
            psx_ram_undo_rollback();
            s_checkpoint_failure = "checkpoint_dma";
            return 0;
        }
    }
    // The last step that can fail. What follows has no failure path, so the GPU checkpoint needs
    // no undoing in this function.
    if (!gpu_pass_checkpoint_save()) {
        psx_ram_undo_rollback();
        s_checkpoint_failure = "checkpoint_gpu";
        return 0;
    }
    RenderPassCheckpoint& c = s_ck;
    c.cpu = *ctx;
    std::memcpy(c.scratchpad, memory_get_scratchpad_ptr(), sizeof c.scratchpad);
    std::memcpy(c.icache_tags, g_psx_icache_tv, sizeof c.icache_tags);
    c.i_stat = i_stat;
    c.i_mask = i_mask;
    c.cycles_since_vblank = interrupts_get_cycles_since_vblank();
    timers_get_snapshot(c.timers.values, c.timers.modes, c.timers.targets, c.timers.states, c.timers.fractions);
    c.store_count = g_guest_store_count;
    c.mmio_count = g_mmio_access_count;
    c.last_store_pc = g_debug_last_store_pc;
    c.current_func = g_debug_current_func_addr;
    c.dispatch_depth = g_psx_dispatch_depth;
    c.call_bail = g_psx_call_bail;
    c.dma_len = dma_len;
    c.ram_len = ram_len;
    c.call_unit_depth = g_call_unit_depth;
    c.dma_exec_depth = g_dma_exec_depth;
    c.dma_cur_ch = g_dma_cur_ch;
    c.dma_madr = g_dma_cur_madr;
    c.dma_bcr = g_dma_cur_bcr;
    c.dma_initiator_pc = g_dma_initiator_pc;
    c.host_store_depth = g_host_store_depth;
    c.interp_active = g_dirty_interp_active;
    c.exec_phase = g_exec_phase;
    c.precise_mode = g_precise_mode;
    // Read before the live value is zeroed below; swapping the two would make the restore lose the
    // caller's resume point.
    c.safe_resume_pc = g_dirty_safe_resume_pc;
    dirty_ram_ld_delay_save(&c.ld_delay);
    overlay_loader_native_nesting(&c.overlay_depth, &c.overlay_inprogress);
    c.flush_hook = g_overlay_flush_pending_cycles;
    c.mod_entry = mod_entry_now();
    c.host_call_depth = psx_snapshot_host_call_depth();
    gte_render_pose_get(&c.pose);
    dirty_ram_span_get(&c.span_lo, &c.span_hi);
    dma_snapshot_write(s_dma_copy);
    // Guest code run by the pass must not take a save-state resume point.
    g_dirty_safe_resume_pc = 0;
    // Paired with gte_precision_checkpoint_rollback at the end of checkpoint_restore.
    gte_precision_checkpoint_begin();
    return 1;
}

// Puts back what the last successful checkpoint_save kept; there is no check that one was made.
// Plain counters are assigned after the device, RAM and interrupt calls, so whatever those calls
// might do to the counters is overwritten by the saved values.
void checkpoint_restore(CPUState* ctx)
{
    const RenderPassCheckpoint& c = s_ck;
    gpu_pass_checkpoint_restore();
    dma_snapshot_read(s_dma_copy, c.dma_len);
    timers_set_snapshot(c.timers.values, c.timers.modes, c.timers.targets, c.timers.states, c.timers.fractions);
    interrupts_set_cycles_since_vblank(c.cycles_since_vblank);
    i_stat = c.i_stat;
    i_mask = c.i_mask;
    psx_ram_undo_rollback();
    std::memcpy(memory_get_scratchpad_ptr(), c.scratchpad, sizeof c.scratchpad);
    std::memcpy(g_psx_icache_tv, c.icache_tags, sizeof c.icache_tags);
    *ctx = c.cpu;
    // Cause bit IP2 mirrors the masked interrupt status on the PlayStation and lives in COP0, so
    // this has to follow both the i_stat and i_mask assignments and the copy of the CPU registers.
    psx_irq_refresh_cause_ip2();
    g_guest_store_count = c.store_count;
    g_mmio_access_count = c.mmio_count;
    g_debug_last_store_pc = c.last_store_pc;
    g_debug_current_func_addr = c.current_func;
    g_psx_dispatch_depth = c.dispatch_depth;
    g_psx_call_bail = c.call_bail;
    g_call_unit_depth = c.call_unit_depth;
    g_dma_exec_depth = c.dma_exec_depth;
    g_dma_cur_ch = c.dma_cur_ch;
    g_dma_cur_madr = c.dma_madr;
    g_dma_cur_bcr = c.dma_bcr;
    g_dma_initiator_pc = c.dma_initiator_pc;
    g_host_store_depth = c.host_store_depth;
    g_dirty_interp_active = c.interp_active;
    g_exec_phase = c.exec_phase;
    g_precise_mode = c.precise_mode;
    g_dirty_safe_resume_pc = c.safe_resume_pc;
    dirty_ram_ld_delay_restore(&c.ld_delay);
    overlay_loader_set_native_nesting(c.overlay_depth, c.overlay_inprogress);
    g_overlay_flush_pending_cycles = c.flush_hook;
    mod_entry_put(c.mod_entry);
    psx_snapshot_host_call_restore(c.host_call_depth);
    gte_render_pose_set(&c.pose);
    dirty_ram_span_set(c.span_lo, c.span_hi);
    render_pass_mod_arenas_rollback();
    gte_precision_checkpoint_rollback();
    // Runs after everything else so that the damage survives the restore. The RAM byte is covered
    // by state_hash; the store counter is not hashed, so choice 1 leaves the hash unchanged.
    if (s_spoil_next == 0)
        memory_get_ram_ptr()[0x100] ^= 0xFFu;
    else if (s_spoil_next == 1)
        g_guest_store_count++;
    // Makes the spoil a one-shot: the restore after this one is left alone.
    s_spoil_next = -1;
}

// Hashes guest-visible state in a fixed order. The nesting depths and debug counters kept in s_ck
// are left out, and nesting_balanced covers the nesting side.
u64 state_hash(CPUState* ctx)
{
    StateHash h;
    h.bytes(ctx->gpr, sizeof ctx->gpr);
    h.bytes(&ctx->hi, 4);
    h.bytes(&ctx->lo, 4);
    h.bytes(ctx->cop0, sizeof ctx->cop0);
    h.bytes(ctx->gte_data, sizeof ctx->gte_data);
    h.bytes(ctx->gte_ctrl, sizeof ctx->gte_ctrl);
    h.bytes(memory_get_ram_ptr(), memory_get_ram_bytes());
    h.bytes(memory_get_scratchpad_ptr(), PSX_SCRATCHPAD_SIZE);
    h.word(render_pass_mod_arenas_hash());
    h.bytes(g_psx_icache_tv, sizeof g_psx_icache_tv);
    h.bytes(&i_stat, 4);
    h.bytes(&i_mask, 4);
    const u32 since_vblank = interrupts_get_cycles_since_vblank();
    h.bytes(&since_vblank, 4);
    // The cycle count and the scale below have no field in RenderPassCheckpoint, yet they are
    // hashed, so two hashes match only if both are the same at both moments.
    h.word(psx_cycle_count);
    u32 scale[3];
    psx_guest_cycle_scale_snapshot(scale);
    h.bytes(scale, sizeof scale);
    RootCounters t;
    timers_get_snapshot(t.values, t.modes, t.targets, t.states, t.fractions);
    // Hashed array by array, since the struct as a whole has padding: values takes 6 bytes and
    // modes starts at byte 8. The two bytes between are unspecified and could make equal timers
    // hash differently.
    h.bytes(t.values, sizeof t.values);
    h.bytes(t.modes, sizeof t.modes);
    h.bytes(t.targets, sizeof t.targets);
    h.bytes(t.states, sizeof t.states);
    h.bytes(t.fractions, sizeof t.fractions);
    if (s_dma_copy)
        h.snapshot(dma_snapshot_bytes(), dma_snapshot_write);
    h.word(gpu_pass_state_hash());
    // These four devices have no field in s_ck either, so a pass that changes one of them shows up
    // as a different hash.
    h.snapshot(cdrom_snapshot_bytes(), cdrom_snapshot_write);
    h.snapshot(spu_snapshot_bytes(), spu_snapshot_write);
    h.snapshot(sio_snapshot_bytes(), sio_snapshot_write);
    h.snapshot(mdec_snapshot_bytes(), mdec_snapshot_write);
    return h.h;
}

// Returns 1 when the nesting values compared here equal those in s_ck. nesting_describe looks at
// two more things, the cycle deferral and the pending load, so it can list items while this still
// returns 1.
int nesting_balanced(void)
{
    const RenderPassCheckpoint& c = s_ck;
    int depth = 0;
    u32 inprogress = 0;
    overlay_loader_native_nesting(&depth, &inprogress);
    u32 lo = 0, hi = 0;
    dirty_ram_span_get(&lo, &hi);
    const ModFunctionEntryContext m = mod_entry_now();
    return g_call_unit_depth == c.call_unit_depth && g_dma_exec_depth == c.dma_exec_depth &&
           g_host_store_depth == c.host_store_depth && g_dirty_interp_active == c.interp_active &&
           g_exec_phase == c.exec_phase && g_precise_mode == c.precise_mode && depth == c.overlay_depth &&
           g_overlay_flush_pending_cycles == c.flush_hook && lo == c.span_lo && hi == c.span_hi &&
           m.depth == c.mod_entry.depth && m.plugin == c.mod_entry.plugin && m.cpu == c.mod_entry.cpu &&
           m.finish == c.mod_entry.finish && psx_snapshot_host_call_depth() == c.host_call_depth;
}

// Writes the differences into s_abort_detail and returns how many there are; 0 leaves an empty
// string. The cycle deferral comes in as an argument because s_ck does not hold it. If deferral
// and DMA depth both went from 0 to 1, the text is "cycle deferral +1, DMA depth +1" and the
// result 2.
int nesting_describe(int saved_bb_defer)
{
    const RenderPassCheckpoint& c = s_ck;
    char* out = s_abort_detail;
    const size_t cap = sizeof s_abort_detail;
    out[0] = 0;
    int items = 0;
    auto add = [&](const char* fmt, auto... args) {
        size_t used = std::strlen(out);
        // The separator goes in only if its two characters and the terminator fit: with 192 bytes,
        // used may be at most 189. snprintf then cuts a long item short and terminates it. The
        // count still rises when text no longer fits, so the result can exceed the items that can
        // be read.
        if (items && used + 2 < cap) {
            std::memcpy(out + used, ", ", 3);
            used += 2;
        }
        if (used + 1 < cap)
            std::snprintf(out + used, cap - used, fmt, args...);
        items++;
    };
    if (g_psx_cyc_bb_defer != saved_bb_defer)
        add("cycle deferral %+d", g_psx_cyc_bb_defer - saved_bb_defer);
    if (g_call_unit_depth != c.call_unit_depth)
        add("call unit %+d", g_call_unit_depth - c.call_unit_depth);
    int depth = 0;
    u32 inprogress = 0;
    overlay_loader_native_nesting(&depth, &inprogress);
    if (depth != c.overlay_depth)
        add("shard stack %+d", depth - c.overlay_depth);
    if (g_overlay_flush_pending_cycles != c.flush_hook)
        add("shard cycle hook");
    if (g_dma_exec_depth != c.dma_exec_depth)
        add("DMA depth %+d", g_dma_exec_depth - c.dma_exec_depth);
    if (g_host_store_depth != c.host_store_depth)
        add("host store depth %+d", g_host_store_depth - c.host_store_depth);
    if (g_dirty_interp_active != c.interp_active)
        add("interpreter flag");
    if (g_precise_mode != c.precise_mode)
        add("precise flag");
    if (g_exec_phase != c.exec_phase)
        add("exec phase %d->%d", g_exec_phase, c.exec_phase);
    DirtyRamLdDelay ld;
    dirty_ram_ld_delay_save(&ld);
    if (std::memcmp(&ld, &c.ld_delay, sizeof ld) != 0)
        add("pending load");
    const ModFunctionEntryContext m = mod_entry_now();
    if (m.depth != c.mod_entry.depth)
        add("mod entries %+d", int(m.depth) - int(c.mod_entry.depth));
    if (m.plugin != c.mod_entry.plugin)
        add("mod owner");
    if (m.cpu != c.mod_entry.cpu || m.finish != c.mod_entry.finish)
        add("mod completion context");
    const s32 host_depth = psx_snapshot_host_call_depth();
    if (host_depth != c.host_call_depth)
        add("host adapter depth %u->%u", unsigned(c.host_call_depth), unsigned(host_depth));
    u32 lo = 0, hi = 0;
    dirty_ram_span_get(&lo, &hi);
    if (lo != c.span_lo || hi != c.span_hi)
        add("guest span");
    return items;
}

void render_pass_test_forget_switches(void)
{
    s_verify = -1;
    psx_switches_reset_for_tests();
    render_pass_forget_watchdog();
}

void render_pass_test_spoil_next_restore(int what) { s_spoil_next = what; }
