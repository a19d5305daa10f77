// Guest memory bus: region decoding, the raw reads and writes, the hooked CPUState entry
// points (lockstep, data-shard capture, render passes), cache-isolated stores, host
// stores and read wait states. Called by translated code, the interpreter, DMA, BIOS
// services and the host. Owns RAM, scratchpad and BIOS ROM storage and the store counters.
#include "runtime/core/bus/psx_memory.h"

#include <cstring>

#include "debug/debug_server.h"
#include "render/pipeline/render_pass.h"
#include "runtime/core/bus/psx_memory_quick.h"
#include "runtime/core/bus/psx_mmio.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/bus/psx_ram_undo.h"
#include "runtime/core/bus/psx_store_filters.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gte/pgxp.h"
#include "runtime/overlay/overlay.h"
#include "runtime/ports/sio_diag.h"
#include "runtime/snapshot/savestate.h"

// Accesses are masked by their first byte only, so one may run past the nominal end: a word at
// scratchpad offset 0x3FD touches 0x400, which lies in the tail.
alignas(64) u8 g_psx_ram[PSX_RAM_MAX + PSX_STORAGE_TAIL];
alignas(64) u8 g_psx_scratchpad[PSX_SCRATCHPAD_SIZE + PSX_STORAGE_TAIL];
alignas(64) u8 g_psx_bios_rom[PSX_BIOS_SIZE + PSX_STORAGE_TAIL];
u32 mem_ctrl[16];
u32 ram_size_reg;
u32 cache_ctrl;
// Size and mask must change together, the mask being size minus one. With 2 MiB, physical address
// 0x200010 folds onto offset 0x10.
u32 g_psx_ram_size = 0x200000;
u32 g_psx_ram_mask = 0x1FFFFF;
u64 g_guest_store_count;
int g_psx_track_last_store;
u32 g_guest_last_store_addr;
u32 g_guest_last_store_val;
u64 g_kseg2_ignored_reads;
u64 g_kseg2_ignored_writes;
int g_host_store_depth;
u64 g_render_pass_dropped_writes[6];

u32* g_psx_mem_sr_ptr;
// Set while a recorded access is carried out, so an access made from within it goes straight to
// the raw path and is not recorded a second time.
static int s_ls_access_in_progress;

// The pointer is kept, not the value, so the status register must outlive its use here. Until one
// is set, memory_get_sr reports 0.
void memory_set_sr_ptr(u32* sr) { g_psx_mem_sr_ptr = sr; }
u32 memory_get_sr(void) { return g_psx_mem_sr_ptr ? *g_psx_mem_sr_ptr : 0; }

// The copies allow an unaligned p. Narrow values come back zero-extended, and a size other than 4
// or 2 reads one byte.
static PSX_FORCE_INLINE u32 load_le(const u8* p, u32 size)
{
    if (size == 4) {
        u32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
    if (size == 2) {
        u16 v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return *p;
}

// Size 4 is handled apart because shifting a 32-bit value by 32 is undefined.
static inline u32 width_mask(u32 size) { return size == 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1; }

// Testing offset < used first keeps the subtraction from wrapping. With 0x100 bytes used, a word
// at 0xFE has only 2 bytes left and is refused.
static inline bool arena_covers(u32 offset, u32 size, u32 used) { return offset < used && used - offset >= size; }

// Everything outside RAM (physical address at or above 0x800000).
static u32 read_phys_other(u32 p, u32 size)
{
    if (p < 0x1000000u) {
        u32 off = p - 0x800000u;
        return arena_covers(off, size, mod_gpu_dma_memory_used) ? load_le(mod_gpu_dma_memory + off, size) : 0;
    }
    if ((p & 0xFF800000u) == 0x1F000000u) {
        u32 off = p - 0x1F000000u;
        // Outside the used part this arena reads as all ones in the access width, such as 0xFFFF
        // for a halfword, whereas the GPU DMA arena above reads as 0.
        return arena_covers(off, size, mod_memory_used) ? load_le(mod_memory + off, size) : width_mask(size);
    }
    if ((p & 0xFFFFFC00u) == 0x1F800000u)
        return load_le(g_psx_scratchpad + (p & 0x3FFu), size);
    // One unsigned compare checks both ends of 0x1F801000 to 0x1F803FFF, since a lower address
    // wraps to a large value.
    if (p - 0x1F801000u <= 0x2FFFu)
        return size == 4 ? mmio_read32(p) : size == 2 ? mmio_read16(p) : mmio_read8(p);
    if ((p & 0xFFF80000u) == 0x1FC00000u)
        return load_le(g_psx_bios_rom + (p & 0x7FFFFu), size);
    return 0;
}

static PSX_FORCE_INLINE u32 read_raw(u32 addr, u32 size)
{
    // Up here only a word access to the cache control register has an effect. This must be tested
    // before the segment bits are masked off, or the address would alias a physical one.
    if (addr >= 0xC0000000u) {
        if (addr == 0xFFFE0130u && size == 4)
            return cache_ctrl;
        g_kseg2_ignored_reads++;
        return 0;
    }
    u32 p = addr & 0x1FFFFFFFu;
    if (p < PSX_RAM_MAX) {
        u32 off = p & g_psx_ram_mask;
        u32 v = load_le(g_psx_ram + off, size);
        if (size == 4 && g_ram_read_watch_active)
            debug_server_trace_ram_read_watch(off, v);
        return v;
    }
    return read_phys_other(p, size);
}

u32 psx_read_word_raw(u32 addr) { return read_raw(addr, 4); }
u32 psx_read_half_raw(u32 addr) { return read_raw(addr, 2); }

static __attribute__((noinline)) u32 read_raw_sized(u32 addr, u32 size) { return read_raw(addr, size); }

// Reached only while lockstep or data-shard recording is on. In mode 2 the hook supplies the value
// and memory is not read here; in mode 1 the real read comes first and its result is passed to the
// hook.
static u32 read_hooked(u32 addr, u32 size)
{
    if (g_ls_mode == 2)
        return ls_read_hook(addr, size, 0);
    // Byte reads, DMA and exception handlers are left out of the recording.
    if (size != 1 && g_ds_recording && g_dma_exec_depth <= 0 && !psx_get_in_exception())
        ds_note_read(addr, size);
    if (g_ls_mode != 1 || s_ls_access_in_progress || g_ls_suppress_record > 0 || g_dma_exec_depth > 0)
        return read_raw_sized(addr, size);
    s_ls_access_in_progress = 1;
    u32 v = read_raw_sized(addr, size);
    s_ls_access_in_progress = 0;
    if (!psx_get_in_exception())
        ls_read_hook(addr, size, v);
    return v;
}

static PSX_FORCE_INLINE u32 read_wrapper(u32 addr, u32 size)
{
    if (__builtin_expect(g_ls_mode == 0 && !g_ds_recording, 1))
        return read_raw(addr, size);
    return read_hooked(addr, size);
}

u32 psx_read_word(u32 addr) { return read_wrapper(addr, 4); }
u32 psx_read_half(u32 addr) { return read_wrapper(addr, 2); }
u32 psx_read_byte(u32 addr) { return read_wrapper(addr, 1); }

// With the cache isolated a store only reaches the instruction cache tags and, when the
// cache control register maps it there, the scratchpad.
static void isolated_store(u32 addr, u32 value, u32 size)
{
    if (g_ls_mode == 1)
        ls_shadow_record_unreplayable();
    psx_icache_isc_store(cache_ctrl, addr, value);
    // Bit 7 must be set and bit 0 clear: 0x80 and 0x88 reach the scratchpad, 0x81 does not. The
    // segment and upper address bits are ignored, and bytes past offset 0x3FF wrap to its start.
    if ((cache_ctrl & 0x81u) == 0x80u)
        for (u32 i = 0; i < size; i++)
            g_psx_scratchpad[(addr + i) & 0x3FFu] = (u8)(value >> (8 * i));
}

// The observers of a RAM store, each called only when its owner's state says the store
// can matter to it: the pc-specific filters and the watched word (word stores only),
// the parity and card traces, the code-integrity hooks and the PGXP shadow.
static __attribute__((noinline)) void ram_store_observed(u32 addr, u32 off, u32 value, u32 size)
{
    // The filter comes first because a dropped store must leave no trace: neither the observers
    // below nor RAM see it.
    if (size == 4) {
        if (psx_store_filter_drops(off, value))
            return;
        if (off == 0x79D44u)
            psx_store_watch_note(off, value);
    }
    if (g_parity_trace_armed) {
        // During DMA the last store pc belongs to some earlier instruction, so the pc that started
        // the transfer is reported when it is known.
        u32 pc = (g_dma_exec_depth > 0 && g_dma_initiator_pc) ? g_dma_initiator_pc : g_debug_last_store_pc;
        parity_trace_note_write(off, size, pc);
    }
    if (g_card_data_writes_armed)
        card_data_writes_check(off, value, size);
    // The low 64 KiB hold the kernel pages, whose writes also decide the verdicts on BIOS
    // routines.
    if (off <= 0xFFFFu)
        dirty_ram_mark_kernel_write(off);
    if (text_ref_image && off >= text_ref_lo && off < text_ref_hi)
        text_guard_note_write(off, value, size);
    const u32 page = off >> 12;
    if (psx_page_bit(g_dirty_ram_exec_page_bitmap, page) || psx_page_bit(overlay_watch_bitmap, page))
        overlay_watch_note_write(off, size);
    if (psx_device_or_host_store())
        pgxp_invalidate_word(addr);
    // Comes last, so the observers above run while RAM still holds the old bytes.
    psx_store_le(g_psx_ram + off, value, size);
}

// The common case is a single test and a plain store. Any new observer in ram_store_observed must
// also be covered by psx_ram_store_unobserved, or it will miss stores.
static PSX_FORCE_INLINE void ram_store(u32 addr, u32 off, u32 value, u32 size)
{
    if (__builtin_expect(psx_ram_store_unobserved(off, value, size), 1))
        psx_store_le(g_psx_ram + off, value, size);
    else
        ram_store_observed(addr, off, value, size);
}

static void write_phys_other(u32 addr, u32 p, u32 value, u32 size)
{
    if (p < 0x1000000u) {
        u32 off = p - 0x800000u;
        if (arena_covers(off, size, mod_gpu_dma_memory_used))
            psx_store_le(mod_gpu_dma_memory + off, value, size);
        return;
    }
    if ((p & 0xFF800000u) == 0x1F000000u) {
        u32 off = p - 0x1F000000u;
        if (arena_covers(off, size, mod_memory_used))
            psx_store_le(mod_memory + off, value, size);
        return;
    }
    if ((p & 0xFFFFFC00u) == 0x1F800000u) {
        if (psx_device_or_host_store())
            pgxp_invalidate_word(addr);
        psx_store_le(g_psx_scratchpad + (p & 0x3FFu), value, size);
        return;
    }
    if (p - 0x1F801000u <= 0x2FFFu) {
        if (size == 4)
            mmio_write32(p, value);
        else if (size == 2)
            mmio_write16(p, value);
        else
            mmio_write8(p, value);
    }
    // BIOS ROM and unmapped space ignore stores.
}

static PSX_FORCE_INLINE void write_raw(u32 addr, u32 value, u32 size)
{
    // Counted before any decoding, so isolated and ignored stores are included.
    g_guest_store_count++;
    if (g_psx_track_last_store) {
        // A narrow store sets the address to 0xFFFFFFFF and leaves the old value standing, so the
        // value belongs to the address only when that is not the marker.
        g_guest_last_store_addr = size == 4 ? addr : 0xFFFFFFFFu;
        if (size == 4)
            g_guest_last_store_val = value;
    }
    // Must precede the address decoding: while the cache is isolated, no store may reach RAM, a
    // device or the cache control register.
    if (psx_cache_isolated()) {
        isolated_store(addr, value, size);
        return;
    }
    if (addr >= 0xC0000000u) {
        if (addr == 0xFFFE0130u && size == 4)
            cache_ctrl = value;
        else
            g_kseg2_ignored_writes++;
        return;
    }
    u32 p = addr & 0x1FFFFFFFu;
    if (p < PSX_RAM_MAX)
        ram_store(addr, p & g_psx_ram_mask, value, size);
    else
        write_phys_other(addr, p, value, size);
}

static __attribute__((noinline)) void write_raw_sized(u32 addr, u32 value, u32 size) { write_raw(addr, value, size); }

void psx_write_word_raw(u32 addr, u32 value) { write_raw_sized(addr, value, 4); }
// Masking to the width matters because the hooks compare the value as a whole, and stray upper
// bits would make equal data look different.
void psx_write_half_raw(u32 addr, u32 value) { write_raw_sized(addr, value & 0xFFFFu, 2); }
void psx_write_byte_raw(u32 addr, u32 value) { write_raw_sized(addr, value & 0xFFu, 1); }

// The order decides who owns the store. Pending overlay cycles are flushed ahead of every route,
// then a render pass or lockstep mode 2 takes the store over completely, and only what remains is
// recorded and written to guest memory.
static void write_hooked(u32 addr, u32 value, u32 size)
{
    if (g_overlay_flush_pending_cycles)
        g_overlay_flush_pending_cycles();
    if (g_psx_render_pass_active) {
        render_pass_store(addr, value, size);
        return;
    }
    if (g_ls_mode == 2) {
        ls_write_hook(addr, size, value);
        return;
    }
    if (size != 1 && g_ds_recording) {
        if (g_dma_exec_depth > 0)
            ds_note_dma_write();
        else if (!psx_get_in_exception())
            ds_note_write(addr, size);
    }
    if (g_ls_mode != 1 || s_ls_access_in_progress || g_ls_suppress_record > 0 || g_dma_exec_depth > 0) {
        write_raw_sized(addr, value, size);
        return;
    }
    // Called before the write, unlike the read hook, so memory still holds the old contents at
    // this point.
    if (!psx_get_in_exception())
        ls_write_hook(addr, size, value);
    s_ls_access_in_progress = 1;
    write_raw_sized(addr, value, size);
    s_ls_access_in_progress = 0;
}

static PSX_FORCE_INLINE void write_wrapper(u32 addr, u32 value, u32 size)
{
    if (__builtin_expect(psx_store_unwrapped(), 1)) {
        write_raw(addr, value, size);
        return;
    }
    write_hooked(addr, value, size);
}

void psx_write_word(u32 addr, u32 value) { write_wrapper(addr, value, 4); }
void psx_write_half(u32 addr, u32 value) { write_wrapper(addr, value & 0xFFFFu, 2); }
void psx_write_byte(u32 addr, u32 value) { write_wrapper(addr, value & 0xFFu, 1); }

// Answers 1 only if storing the words one by one would trigger none of the observers that
// psx_dma_ram_store_words bypasses. That function checks nothing itself, so this question must be
// asked first, with the same range and no change of state between.
int psx_dma_ram_words_unobserved(u32 off, u32 n)
{
    // The end is computed in 64 bits: for n = 0x40000000, 4 * n would wrap to 0 and pass. Kernel
    // pages are refused because their stores must reach dirty_ram_mark_kernel_write.
    if (n == 0 || (off & 3) || u64(off) + 4ull * n > g_psx_ram_size || off <= 0xFFFFu || g_dma_exec_depth <= 0)
        return 0;
    if (!psx_store_unwrapped() || g_psx_track_last_store || g_parity_trace_armed || g_card_data_writes_armed
        || g_debug_last_store_pc == 0x00001CE4u) // the card filter's pc
        return 0;
    const u32 end = off + 4 * n;
    // Refuses a range holding the watched word at 0x79D44 or touching the text reference, as both
    // need to see single stores.
    if ((off <= 0x79D44u && 0x79D44u < end) || (text_ref_image && off < text_ref_hi && end > text_ref_lo))
        return 0;
    // end is exclusive, so end - 1 names the last page: a range ending at 0x11000 stops at page
    // 0x10.
    for (u32 page = off >> 12; page <= (end - 1) >> 12; page++)
        if (psx_page_bit(g_dirty_ram_exec_page_bitmap, page) || psx_page_bit(overlay_watch_bitmap, page))
            return 0;
    return 1;
}

void psx_dma_ram_store_words(u32 off, const u32* words, u32 n)
{
    g_guest_store_count += n;
    for (u32 i = 0; i < n; i++)
        pgxp_invalidate_word(off + 4 * i);
    // Must come before the copy, while the old contents are still there to be noted for the undo.
    psx_ram_undo_note(off, 4 * n);
    std::memcpy(g_psx_ram + off, words, 4 * size_t(n));
}

// The depth marks the store as the host's for the code it passes through. It is a counter, not a
// flag, so nested host stores keep the mark until the outermost one returns.
void psx_host_write_word(u32 addr, u32 value)
{
    g_host_store_depth++;
    psx_write_word(addr, value);
    g_host_store_depth--;
}

void psx_host_write_half(u32 addr, u32 value)
{
    g_host_store_depth++;
    psx_write_half(addr, value);
    g_host_store_depth--;
}

void psx_host_write_byte(u32 addr, u32 value)
{
    g_host_store_depth++;
    psx_write_byte(addr, value);
    g_host_store_depth--;
}

// Whether psx_host_write_byte of each of n bytes from addr would be a plain RAM store that only
// counts and clears the PGXP shadow: no wrapper, tracking, trace or PGXP shadow, all of it in
// one RAM mirror above the kernel pages, and no text guard, watched or executed-code page on it.
static bool host_bytes_plain(u32 addr, u32 n)
{
    const u32 p = addr & 0x1FFFFFFFu, off = p & g_psx_ram_mask;
    // The second sum keeps the copy within one mirror. With 2 MiB, 0x20 bytes at 0x1FFFF0 would
    // run past the end, so they take the byte loop, which folds each address back to the start.
    if (n == 0 || addr >= 0xC0000000u || u64(p) + n > PSX_RAM_MAX || u64(off) + n > g_psx_ram_size || off <= 0xFFFFu)
        return false;
    if (!psx_store_unwrapped() || g_psx_track_last_store || g_parity_trace_armed || g_card_data_writes_armed
        || pgxp_active())
        return false;
    if (text_ref_image && off < text_ref_hi && off + n > text_ref_lo)
        return false;
    for (u32 page = off >> 12; page <= (off + n - 1) >> 12; page++)
        if (psx_page_bit(g_dirty_ram_exec_page_bitmap, page) || psx_page_bit(overlay_watch_bitmap, page))
            return false;
    return true;
}

// Both routes add n to the store count; the bulk copy replaces the loop only where nothing else
// could tell them apart.
void psx_host_write_bytes(u32 addr, const u8* bytes, u32 n)
{
    if (!host_bytes_plain(addr, n)) {
        for (u32 i = 0; i < n; i++)
            psx_host_write_byte(addr + i, bytes[i]);
        return;
    }
    g_guest_store_count += n;
    std::memcpy(g_psx_ram + ((addr & 0x1FFFFFFFu) & g_psx_ram_mask), bytes, n);
}

// A render-pass store into the used part of an arena: its pages are logged for the undo
// first (1 stored, 0 the log could not grow, -1 not inside the used part).
static int render_pass_arena_store(int arena, u8* mem, u32 used, u32 off, u32 value, u32 size)
{
    if (!arena_covers(off, size, used))
        return -1;
    // The log must hold the old page before it changes. If that fails nothing is stored, since the
    // pass could not be undone.
    if (!render_pass_mod_arena_log_range(arena, off, size))
        return 0;
    psx_store_le(mem + off, value, size);
    return 1;
}

int render_pass_store(u32 addr, u32 value, u32 size)
{
    u32 p = addr & 0x1FFFFFFFu;
    // Arena addresses are handled here, as the context passed to render_pass_store_to below
    // describes only RAM and scratchpad.
    if (addr < 0xC0000000u && p >= g_psx_ram_size && p > 0x7FFFFFu) {
        int r = -1;
        if (((addr >> 23) & 0x3Fu) == 1)
            r = render_pass_arena_store(1, mod_gpu_dma_memory, mod_gpu_dma_memory_used, p - 0x800000u, value, size);
        else if ((p & 0xFF800000u) == 0x1F000000u)
            r = render_pass_arena_store(0, mod_memory, mod_memory_used, p - 0x1F000000u, value, size);
        // A completed arena store returns -1 and a failed log 5. An offset outside the used part
        // leaves r at -1 and falls through to the general path.
        if (r >= 0)
            return r ? -1 : 5;
    }
    RenderPassStoreContext ctx = {g_psx_ram, g_psx_ram_size, g_psx_scratchpad, PSX_SCRATCHPAD_SIZE, 0,
                                 render_pass_mmio_write, psx_ram_undo_note};
    if (psx_cache_isolated()) {
        ctx.cache_isolated = 1;
        isolated_store(addr, value, size);
    }
    int r = render_pass_store_to(&ctx, addr, value, size);
    // Codes 0 to 5 index the drop counters; a negative result is not counted.
    if (r >= 0 && r < 6)
        g_render_pass_dropped_writes[r]++;
    return r;
}

// Returns 1 when all words are stored, also for n = 0, and 0 when none are, so the caller can
// still store them one by one. It refuses whenever a mode is on that must see single stores.
int psx_mod_arena_store_words(u32 addr, const u32* words, u32 n)
{
    if (n == 0)
        return 1;
    // Limiting n first keeps 4 * n from overflowing further down.
    if (n > PSX_GPU_DMA_ARENA_SIZE / 4 || (addr & 3) || addr >= 0xC0000000u || g_overlay_flush_pending_cycles ||
        g_ls_mode != 0 || g_ds_recording || g_psx_track_last_store)
        return 0;
    const u32 p = addr & 0x1FFFFFFFu, bytes = 4 * n;
    int arena;
    u8* mem;
    u32 used, off;
    if (p >= PSX_RAM_MAX && p < 0x1000000u) {
        arena = 1, mem = mod_gpu_dma_memory, used = mod_gpu_dma_memory_used, off = p - 0x800000u;
    } else if ((p & 0xFF800000u) == 0x1F000000u) {
        arena = 0, mem = mod_memory, used = mod_memory_used, off = p - 0x1F000000u;
    } else {
        return 0;
    }
    if (!arena_covers(off, bytes, used))
        return 0;
    if (g_psx_render_pass_active) {
        // The whole range is logged before the first word changes, so a failure leaves the arena
        // as it was.
        if (!render_pass_mod_arena_log_range(arena, off, bytes))
            return 0;
    } else {
        // Render-pass stores are not counted, as in write_hooked, which diverts them before
        // write_raw can count.
        g_guest_store_count += n;
    }
    for (u32 i = 0; i < n; i++)
        psx_store_le(mem + off + 4 * i, words[i], 4);
    return 1;
}

static int mmio_wait_enabled(void) { return psx_switch_on("PSX_MMIO_WAIT"); }

// The wait a read of size bytes adds at physical address p. RAM has a flat 3 whatever the switch
// says; device waits apply only with PSX_MMIO_WAIT on.
u32 psx_mmio_read_wait(u32 p, u32 size)
{
    if (p < 0x800000u)
        return 3;
    if (p < 0x1F801000u || p >= 0x1F803000u || !mmio_wait_enabled())
        return 0;
    // Matches the SPU registers, 0x1F801C00 to 0x1F801FFF.
    if ((p & 0x1F803C00u) == 0x1F801C00u)
        return size == 4 ? 36 : 16;
    // The CD-ROM registers, 0x1F801800 to 0x1F80180F, cost 6 per byte: 6, 12 or 24.
    if ((p & 0x1F803FF0u) == 0x1F801800u)
        return 6 * size;
    if (p < 0x1F801024u || (p & 0x1F803FE0u) == 0x1F801040u || (p & 0x1F803FF8u) == 0x1F801070u ||
        (p & 0x1F803F80u) == 0x1F801080u || (p & 0x1F803FC0u) == 0x1F801100u ||
        (p & 0x1F803FF8u) == 0x1F801810u || (p & 0x1F803FF8u) == 0x1F801820u)
        return 1;
    return 0;
}

// True means the store is done; false means nothing was stored or noted and the caller must take
// the full path. A filtered offset or a watched overlay page is refused before anything changes.
bool psx_ram_store_quick_text_attention(u32 off, u32 value, u32 size)
{
    if (psx_ram_offset_filtered(off, value, size) || psx_page_bit(overlay_watch_bitmap, off >> 12))
        return false;
    if (psx_ram_offset_in_text(off) && off + size <= text_ref_hi && !text_guard_write_settled(off, size)) {
        // Bytes equal to the reference's mark nothing; only a change takes the hook, and
        // none is needed where the marks are settled.
        u32 ref = 0;
        // ref starts at 0 so that a narrow compare works on the whole word: one reference byte
        // 0xAB gives 0x000000AB. The value must therefore carry no bits above its width.
        std::memcpy(&ref, text_ref_image + (off - text_ref_lo), size);
        if (ref != value)
            text_guard_note_write(off, value, size);
    }
    psx_ram_store_quick_do(off, value, size);
    return true;
}
