// I/O register dispatch: the word, halfword and byte tables of the device window (they
// differ on purpose: each width reaches only the registers the console decodes for it),
// sub-word merging into 32-bit registers, the I_STAT acknowledge, the I_MASK write trace
// and the GP0 source tag. Devices are reached through a PsxMmioDevices table.
#include "runtime/core/bus/psx_mmio.h"

#include <cstring>

#include "debug/debug_server.h"
#include "render/pipeline/render_pass.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/media/spu/spu.h"
#include "runtime/overlay/overlay.h"
#include "runtime/ports/sio.h"
#include "runtime/ports/sio_diag.h"

// Each access width walks its own chain of address tests, where the first match wins, so a later
// test may rely on the earlier ones having failed. Before the chain, an access syncs the devices,
// drops the cached event distance unless the register is known to leave it alone, and is counted;
// a write then ends by reporting registers that can move an event. Device handlers are called
// through the s_dev table, while I_STAT, I_MASK and the memory control and RAM size registers are
// plain variables changed here. Sub-word accesses find their bits in a 32-bit register by a lane
// shift.
u64 g_mmio_access_count;
u64 g_io_openbus_reads;
u64 g_io_openbus_writes;
u64 g_vblank_ack_count;
u64 g_shadow_mmio_hits;

static PsxImaskTraceEntry imask_trace[4096];
static u32 imask_trace_idx;
static u32 imask_trace_count;
static u32 imask_bit7_set_count;
static u32 imask_bit7_clear_count;

static const PsxMmioDevices s_builtin_devices = {
    .sio_read = sio_read,
    .sio_write = sio_write,
    .sio_tick = sio_tick,
    .sio_card_handoff_on_imask = sio_card_handoff_on_imask,
    .dma_read = dma_read,
    .dma_write = dma_write,
    .dma_write_masked = dma_write_masked,
    .timers_read = timers_read,
    .timers_write = timers_write,
    .cdrom_read = cdrom_read,
    .cdrom_write = cdrom_write,
    .gpu_read_gpustat = gpu_read_gpustat,
    .gpu_read_gpuread = gpu_read_gpuread,
    .gpu_write_gp0 = gpu_write_gp0,
    .gpu_write_gp1 = gpu_write_gp1,
    .gpu_set_gp0_source = gpu_set_gp0_source,
    .mdec_read = mdec_read,
    .mdec_write = mdec_write,
    .spu_read = spu_read,
    .spu_write = spu_write,
};
static const PsxMmioDevices* s_dev = &s_builtin_devices;

// Null selects the built-in table again. The pointer itself is kept, so the caller's table must
// stay alive while it is in use; the old pointer is returned so that it can be put back.
const PsxMmioDevices* mmio_set_devices(const PsxMmioDevices* devices)
{
    const PsxMmioDevices* old = s_dev;
    s_dev = devices ? devices : &s_builtin_devices;
    return old;
}

enum : u32 {
    kIoBase = 0x1F801000u,
    kIStat = 0x1F801070u,
    kIMask = 0x1F801074u,
    kRamSize = 0x1F801060u,
    kGp0 = 0x1F801810u,
    kGp1 = 0x1F801814u,
};

static inline bool in_timers(u32 p) { return p >= 0x1F801100u && p <= 0x1F80112Fu; }
// Ignoring the low seven bits makes this 0x1F801080 to 0x1F8010FF. The mask also ignores some
// upper bits, such as bit 14, so p must already lie in the I/O window.
static inline bool in_dma(u32 p) { return (p & 0x1F803F80u) == 0x1F801080u; }
static inline bool in_spu(u32 p) { return (p & 0x1F803C00u) == 0x1F801C00u; }
static inline bool in_exp2(u32 p) { return (p & 0x1F803000u) == 0x1F802000u; }
// Nothing sits in expansion region 2 here; an empty bus there reads all ones at any width.
static const u32 k_exp2_unanswered = 0xFFFFFFFFu;
// The shift of the addressed byte within its 32-bit register: an address ending in 6 gives (6 & 3)
// * 8 = 16. half_lane looks at bit 1 alone and gives 0 or 16.
static inline u32 byte_lane(u32 p) { return (p & 3) * 8; }
static inline u32 half_lane(u32 p) { return (p & 2) * 8; }
// 0x1F801010 selects entry 4, and the final & 15 keeps the index inside the array for whatever p.
static inline u32& mem_ctrl_reg(u32 p) { return mem_ctrl[((p - kIoBase) >> 2) & 15]; }

// Replaces one lane and keeps the rest: 0x11223344 with value 0xAB, mask 0xFF and lane 8 becomes
// 0x1122AB44.
static inline void merge(u32& reg, u32 value, u32 mask, u32 lane) { reg = (reg & ~(mask << lane)) | ((value & mask) << lane); }

// Reads that change no device state an event distance depends on: the interrupt registers
// and the serial status (the SIO step either read makes says so itself when it counts down
// an interrupt), the CD-ROM status and flag bytes; a guest waiting for the drive or a pad
// polls them. The one such write is the CD-ROM index, which a flag poll writes twice.
static inline bool read_keeps_distances(u32 p)
{
    return (p & ~7u) == kIStat || p == 0x1F801044u || p == 0x1F801800u || p == 0x1F801803u;
}
static inline bool write_keeps_distances(u32 p) { return p == 0x1F801800u; }

// Start of every access: during a render pass some device reads are refused outright.
static bool access_begin_read(u32 p, u32 width_bytes)
{
    if (g_psx_render_pass_active && !render_pass_mmio_read_allowed(p, width_bytes))
        return false;
    psx_devices_mmio_sync();
    if (!read_keeps_distances(p))
        psx_devices_forget_distance();
    g_mmio_access_count++;
    g_shadow_mmio_hits += (u64)g_shadow_mmio_watch;
    return true;
}

static void access_begin_write(u32 p, u32 value, u32 width_bytes)
{
    psx_devices_mmio_sync();
    if (!write_keeps_distances(p))
        psx_devices_forget_distance();
    g_mmio_access_count++;
    g_shadow_mmio_hits += (u64)g_shadow_mmio_watch;
    debug_server_trace_mmio_write(p, value, width_bytes);
}

// The devices whose register writes can start or move a scheduled event (the CD-ROM's index
// register moves none).
static inline bool has_events(u32 p)
{
    return (p & ~0x1Fu) == 0x1F801040u || in_dma(p) || in_timers(p)
        || ((p & ~3u) == 0x1F801800u && !write_keeps_distances(p));
}

// Comes last, once the device has taken the value, so that the notification finds the new register
// contents.
static void access_end_write(u32 p)
{
    if (has_events(p))
        psx_devices_register_written();
}

// The serial port is stepped before i_stat is sampled, so a bit that step sets is already in the
// result. A render pass skips the step and only looks at the current value.
static u32 read_istat(void)
{
    if (!g_psx_render_pass_active)
        s_dev->sio_tick(0);
    return i_stat;
}

// An I_STAT write can only clear bits 0-10, and only in the lanes the access covers.
static void write_istat(u32 value, u32 lane_mask)
{
    u32 old = i_stat;
    // Writing 0 clears a bit and writing 1 keeps it: 0x09 written with 0xFFFFFFFE leaves 0x08. A
    // byte write of 0 to lane 0 has lane_mask 0xFF, so ~lane_mask preserves bits 8 to 10.
    i_stat &= (value & lane_mask) | ~lane_mask | 0xFFFFF800u;
    // Counts only the change of the VBlank bit from 1 to 0, so clearing it again while it is
    // already 0 adds nothing.
    if ((old & 1) && !(i_stat & 1))
        g_vblank_ack_count++;
    psx_irq_refresh_cause_ip2();
}

void interrupt_write_mask_masked(u32 value, u32 mask, u32 width_bits)
{
    u32 old = i_mask;
    // Takes value bits where mask is set and old bits elsewhere, then keeps the eleven interrupt
    // lines. With old 0x401, a byte write of 0x88 to lane 0 gives 0x488: bit 10 survives and bit 0
    // is cleared.
    u32 nw = (old ^ (mask & (value ^ old))) & 0x7FFu;
    i_mask = nw;
    PsxImaskTraceEntry& e = imask_trace[imask_trace_idx];
    e.old_mask = old;
    e.new_mask = nw;
    e.func = g_debug_current_func_addr;
    e.pc = g_debug_last_store_pc;
    e.width_bits = (u8)width_bits;
    // Both flags record changes, not levels: a write that leaves bit 7 as it was, or that covers
    // another lane, sets neither.
    e.bit7_set = (mask & value & 0x80u) && !(old & 0x80u);
    e.bit7_cleared = (old & 0x80u) && !(nw & 0x80u);
    e.in_exception = psx_get_in_exception() ? 1 : 0;
    if (e.bit7_set)
        imask_bit7_set_count++;
    if (e.bit7_cleared)
        imask_bit7_clear_count++;
    // The index names the slot to be written next and wraps at 4096, while the count keeps running
    // past the ring's size.
    imask_trace_idx = (imask_trace_idx + 1) & 4095;
    imask_trace_count++;
    // i_mask already holds the new value when the serial port is told, and the cause bit is
    // refreshed afterwards, so an interrupt change made in this call is taken into account.
    s_dev->sio_card_handoff_on_imask(old, nw);
    psx_irq_refresh_cause_ip2();
}

static u32 open_bus_read(void)
{
    g_io_openbus_reads++;
    return 0;
}

u32 mmio_read32(u32 p)
{
    if (!access_begin_read(p, 4))
        return 0;
    u32 v;
    // Only an upper bound is tested, as p is expected to be at or above 0x1F801000.
    if (p <= 0x1F80103Cu)
        v = mem_ctrl_reg(p);
    else if ((p & 0x1F803FE0u) == 0x1F801040u)
        v = s_dev->sio_read(p);
    else if (p == kIMask)
        v = i_mask;
    else if (p == kIStat)
        v = read_istat();
    else if (p == kRamSize)
        v = ram_size_reg;
    else if (in_dma(p))
        v = s_dev->dma_read(p);
    else if (in_timers(p))
        v = s_dev->timers_read(p);
    else if ((p & 0x1F803FFCu) == 0x1F801800u)
        v = s_dev->cdrom_read(p);
    else if (p == kGp1)
        v = s_dev->gpu_read_gpustat();
    else if (p == kGp0)
        v = s_dev->gpu_read_gpuread();
    else if ((p & 0x1F803FFBu) == 0x1F801820u)
        v = s_dev->mdec_read(p);
    else if (in_spu(p))
        v = s_dev->spu_read(p);
    else if (in_exp2(p))
        v = k_exp2_unanswered;
    else
        v = open_bus_read();
    debug_server_trace_mmio_read(p, v, 4);
    return v;
}

// Registers read as whole words are shifted down by the lane: 0x1F8010F6 reads the DMA register at
// 0x1F8010F4 and takes its upper half. The serial port, root counters and SPU get the halfword
// address as it is. The CD-ROM and GPU ports have no case at this width, so they read 0 and count
// as open bus.
u32 mmio_read16(u32 p)
{
    if (!access_begin_read(p, 2))
        return 0;
    u32 lane = half_lane(p);
    u32 v;
    if (p <= 0x1F80103Fu)
        v = mem_ctrl_reg(p) >> lane;
    else if ((p & 0x1F803FFCu) == kRamSize)
        v = ram_size_reg >> lane;
    else if (p <= 0x1F80105Fu)
        v = s_dev->sio_read(p);
    else if ((p & ~2u) == kIStat)
        v = read_istat() >> lane;
    else if ((p & ~2u) == kIMask)
        v = i_mask >> lane;
    else if (in_timers(p))
        v = s_dev->timers_read(p);
    else if (in_dma(p))
        v = s_dev->dma_read(p & 0x1F8010FCu) >> lane;
    else if ((p & 0x1F803FF8u) == 0x1F801820u)
        v = s_dev->mdec_read(p & 0x1F801824u) >> lane;
    else if (in_spu(p))
        v = s_dev->spu_read(p);
    else if (in_exp2(p))
        v = open_bus_read() | k_exp2_unanswered; // halfwords there also count as open bus
    else
        v = open_bus_read();
    v &= 0xFFFFu;
    debug_server_trace_mmio_read(p, v, 2);
    return v;
}

// Root counters, SPU and GPU ports have no case at this width and read 0 as open bus, although
// mmio_write8 does reach the root counters. In the interrupt pair, addresses below kIMask take the
// status path with its serial step; a mask byte is read without it, so 0x1F801075 is just bits 8
// to 15 of i_mask.
u32 mmio_read8(u32 p)
{
    if (!access_begin_read(p, 1))
        return 0;
    u32 lane = byte_lane(p);
    u32 v;
    if (p <= 0x1F80103Fu)
        v = mem_ctrl_reg(p) >> lane;
    else if ((p & ~3u) == kRamSize)
        v = ram_size_reg >> lane;
    else if ((p & 0x1F803FF8u) == kIStat)
        v = (p < kIMask ? read_istat() : i_mask) >> lane;
    else if (p >= 0x1F801040u && p <= 0x1F80104Fu)
        v = s_dev->sio_read(p & 0x1F803FFCu); // the low byte, whatever the lane
    else if (in_dma(p))
        v = s_dev->dma_read(p & 0x1F8010FCu) >> lane;
    else if ((p & 0x1F803FF8u) == 0x1F801820u)
        v = s_dev->mdec_read(p & 0x1F801824u) >> lane;
    else if ((p & 0x1F803FFCu) == 0x1F801800u)
        v = s_dev->cdrom_read(p);
    else if (in_exp2(p))
        v = k_exp2_unanswered;
    else
        v = open_bus_read();
    v &= 0xFFu;
    debug_server_trace_mmio_read(p, v, 1);
    return v;
}

// The store address alone does not prove which code is running, since RAM can be overwritten. The
// BIOS checksum must match as well, and the instruction word in RAM must still equal its
// counterpart in the ROM.
static bool gp0_store_from_bios_packet_writer(void)
{
    if (!debug_cpu_ptr || g_debug_last_store_pc != 0x80050B1Cu || psx_bios_image.crc32 != 0x37157331u)
        return false;
    u32 ram, rom;
    std::memcpy(&ram, g_psx_ram + (0x50B1Cu & g_psx_ram_mask), 4);
    std::memcpy(&rom, g_psx_bios_rom + 0x38B1Cu, 4);
    return ram == rom;
}

// The source is set before each word so that the GPU has the tag when the word arrives. For the
// recognised BIOS routine the tag is the key of the word just below the pointer in gpr[4]; other
// stores are tagged with the port address itself.
static void write_gp0(u32 value)
{
    u32 source = gp0_store_from_bios_packet_writer() ? psx_gpu_packet_key(debug_cpu_ptr->gpr[4] - 4) : kGp0;
    s_dev->gpu_set_gp0_source(source);
    s_dev->gpu_write_gp0(value);
}

// A word write covers all lanes, so the interrupt helpers get a full mask. Writes to expansion
// region 2 are dropped without being counted as open bus.
void mmio_write32(u32 p, u32 v)
{
    access_begin_write(p, v, 4);
    if (p <= 0x1F80103Cu)
        mem_ctrl_reg(p) = v;
    else if ((p & ~0x1Fu) == 0x1F801040u)
        s_dev->sio_write(p, v);
    else if (p == kIMask)
        interrupt_write_mask_masked(v, 0xFFFFFFFFu, 32);
    else if (p == kIStat)
        write_istat(v, 0xFFFFFFFFu);
    else if (p == kRamSize)
        ram_size_reg = v;
    else if ((p & ~0x7Fu) == 0x1F801080u)
        s_dev->dma_write(p, v);
    else if (in_timers(p))
        s_dev->timers_write(p, v);
    else if ((p & ~3u) == 0x1F801800u)
        s_dev->cdrom_write(p, v);
    else if (p == kGp1)
        s_dev->gpu_write_gp1(v);
    else if (p == kGp0)
        write_gp0(v);
    else if ((p & ~4u) == 0x1F801820u)
        s_dev->mdec_write(p, v);
    else if ((p & ~0x3FFu) == 0x1F801C00u)
        s_dev->spu_write(p, v);
    else if ((p & ~0xFFFu) != 0x1F802000u)
        g_io_openbus_writes++;
    access_end_write(p);
}

// Sub-word write to an MDEC word register: read, replace the lane, write back.
static void mdec_merge_write(u32 p, u32 value, u32 mask, u32 lane)
{
    // 0x1F801826 becomes register 0x1F801824 with lane 16. The untouched lane is filled with what
    // the device reads back, and the device then sees one full word write.
    u32 reg_addr = p & 0x1F801824u;
    u32 w = s_dev->mdec_read(reg_addr);
    merge(w, value, mask, lane);
    s_dev->mdec_write(reg_addr, w);
}

void mmio_write16(u32 p, u32 v)
{
    // Narrowing comes first, so the trace and the devices see 16 bits and a shift by the lane
    // cannot carry stray bits into the other half.
    v &= 0xFFFFu;
    access_begin_write(p, v, 2);
    // DMA writes pass the shifted value together with its lane mask instead of being merged here.
    // The DMA interrupt register clears flags by writing ones, so writing back a merged word could
    // acknowledge flags the guest never touched. Expansion region 2 has no case at this width and
    // counts as open bus.
    u32 lane = half_lane(p);
    if ((p & ~0x3Fu) == kIoBase)
        merge(mem_ctrl_reg(p), v, 0xFFFFu, lane);
    else if ((p & ~3u) == kRamSize)
        merge(ram_size_reg, v, 0xFFFFu, lane);
    else if ((p & ~0x1Fu) == 0x1F801040u)
        s_dev->sio_write(p, v);
    else if ((p & ~2u) == kIStat)
        write_istat(v << lane, 0xFFFFu << lane);
    else if ((p & ~2u) == kIMask)
        interrupt_write_mask_masked(v << lane, 0xFFFFu << lane, 16);
    else if (in_timers(p))
        s_dev->timers_write(p, v);
    else if (in_dma(p))
        s_dev->dma_write_masked(p & 0x1F8010FCu, v << lane, 0xFFFFu << lane);
    else if ((p & ~7u) == 0x1F801820u)
        mdec_merge_write(p, v, 0xFFFFu, lane);
    else if (in_spu(p))
        s_dev->spu_write(p, v);
    else
        g_io_openbus_writes++;
    access_end_write(p);
}

void mmio_write8(u32 p, u32 v)
{
    v &= 0xFFu;
    access_begin_write(p, v, 1);
    u32 lane = byte_lane(p);
    if (p <= 0x1F80103Fu) {
        merge(mem_ctrl_reg(p), v, 0xFFu, lane);
    } else if ((p & ~3u) == kIMask) {
        interrupt_write_mask_masked(v << lane, 0xFFu << lane, 8);
    } else if ((p & ~3u) == kIStat) {
        write_istat(v << lane, 0xFFu << lane);
    } else if ((p & ~3u) == kRamSize) {
        merge(ram_size_reg, v, 0xFFu, lane);
    } else if (p >= 0x1F801040u && p <= 0x1F80105Fu) {
        // The byte goes to the aligned register address unshifted, whatever its lane: a write to
        // 0x1F80104B arrives as one to 0x1F801048.
        s_dev->sio_write(p & 0x1F80105Cu, v);
    } else if (in_dma(p)) {
        s_dev->dma_write_masked(p & 0x1F8010FCu, v << lane, 0xFFu << lane);
    } else if (in_timers(p)) {
        // The counters take whole values here, so the byte is merged into a read-back: 0x1F801111
        // reads register 0x1F801110, replaces bits 8 to 15 and writes the result.
        u32 reg_addr = p & 0x1F80113Cu;
        u32 w = s_dev->timers_read(reg_addr);
        merge(w, v, 0xFFu, lane);
        s_dev->timers_write(reg_addr, w);
    } else if ((p & ~7u) == 0x1F801820u) {
        mdec_merge_write(p, v, 0xFFu, lane);
    } else if ((p & ~3u) == 0x1F801800u) {
        s_dev->cdrom_write(p, v);
    } else if (!in_exp2(p)) {
        g_io_openbus_writes++;
    }
    access_end_write(p);
}

// Unlike reads, writes are not tested against the render pass here, so the caller decides which
// replayed stores get this far. A size other than 2 or 4 is written as a byte.
void render_pass_mmio_write(u32 p, u32 value, u32 size)
{
    if (size == 2)
        mmio_write16(p, value);
    else if (size == 4)
        mmio_write32(p, value);
    else
        mmio_write8(p, value);
}

// Returns the live ring, not a copy. Once the count has reached 4096, the entry at the index is
// the oldest one; before that, entries from the index on are unused. Either output pointer may be
// null.
const PsxImaskTraceEntry* memory_get_imask_trace(u32* out_index, u32* out_count)
{
    if (out_index)
        *out_index = imask_trace_idx;
    if (out_count)
        *out_count = imask_trace_count;
    return imask_trace;
}

u32 memory_get_imask_bit7_set_count(void) { return imask_bit7_set_count; }
u32 memory_get_imask_bit7_clear_count(void) { return imask_bit7_clear_count; }
