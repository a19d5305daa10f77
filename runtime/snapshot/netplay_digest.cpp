// The rollback state digests (see netplay_snap.h): CRC-32s over the live machine, RAM and
// VRAM read where they lie, and over each device's snapshot record written into a scratch
// buffer that only grows (one per device kind, kept for the run), since rollback asks for
// these several times a frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/runtime/mod_runtime.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom_snapshot.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_snapshot.h"
#include "runtime/ports/sio_snapshot.h"
#include "runtime/snapshot/netplay_snap.h"

namespace {


struct Scratch {
    u8* data;
    u32 capacity;
};
// One buffer can serve three devices because each record is reduced to its CRC before the next is
// written. A pointer into it must not be kept across another digest call.
Scratch s_cdrom, s_gpu, s_sio, s_sio_parts, s_shared; // s_shared: SPU, MDEC and DMA

// The scratch buffer grown to at least size bytes; null when it cannot grow.
u8* reserve(Scratch& s, u32 size)
{
    // Old contents need no clearing, since each use overwrites the bytes it then reads. If growing
    // fails, the smaller block and its capacity stay valid.
    if (size > s.capacity) {
        u8* grown = static_cast<u8*>(std::realloc(s.data, size));
        if (!grown)
            return nullptr;
        s.data = grown;
        s.capacity = size;
    }
    return s.data;
}

// A device's record in its scratch buffer; null when the size is 0 or no buffer can be had.
const u8* record(Scratch& s, u32 size, void (*write)(u8*))
{
    u8* p = size ? reserve(s, size) : nullptr;
    if (p)
        write(p);
    return p;
}

// A result of 0 stands for no record, so it cannot be told apart from a CRC that happens to be 0.
u32 record_digest(Scratch& s, u32 size, void (*write)(u8*))
{
    const u8* p = record(s, size, write);
    return p ? crc32_compute(p, size) : 0;
}

// A running CRC: it starts at all ones and is inverted only in done(), so data added in pieces
// gives the same value as in one block. With nothing added, done() gives 0.
struct Crc {
    u32 value = 0xFFFFFFFFu;
    Crc& add(const void* data, size_t size)
    {
        value = crc32_update(value, data, size);
        return *this;
    }
    // Takes the value's four bytes in the host's memory order, so digests compare only between
    // hosts of the same byte order.
    Crc& add32(u32 v) { return add(&v, 4); }
    u32 done() const { return ~value; }
};

// The SIO record's five parts as [start, end) pairs, when its reported ends are in order
// and add up to its size.
bool sio_parts(u32 size, u32 bounds[6])
{
    u32 ends[5];
    sio_snapshot_section_ends(ends);
    bounds[0] = 0;
    for (int i = 0; i < 5; i++) {
        // Ends that go backwards would make a later length, end minus start, wrap to a huge
        // unsigned number.
        if (ends[i] < bounds[i])
            return false;
        bounds[i + 1] = ends[i];
    }
    return ends[4] == size;
}

} // namespace

void netplay_core_digest_parts(CPUState* cpu, NetplayDigestParts* out)
{
    NetplayDigestParts d {};
    if (cpu) {
        // Picks out architectural fields instead of hashing the whole struct, so timing fields
        // such as gte_ready do not affect the digest. The 12 bytes from PSX_COP0_SR cover three
        // consecutive registers.
        d.cpu = Crc()
                    .add(cpu->gpr, sizeof cpu->gpr)
                    .add32(cpu->pc)
                    .add32(cpu->hi)
                    .add32(cpu->lo)
                    .add(&cpu->cop0[PSX_COP0_SR], 12)
                    .add(cpu->gte_data, sizeof cpu->gte_data)
                    .add(cpu->gte_ctrl, sizeof cpu->gte_ctrl)
                    .done();
    }
    d.clocks = Crc()
                   .add(&psx_cycle_count, 8)
                   .add32(i_stat)
                   .add32(i_mask)
                   .add32(interrupts_get_cycles_since_vblank())
                   .add(g_psx_icache_tv, sizeof g_psx_icache_tv)
                   .done();
    u16 values[3], targets[3];
    u32 modes[3], states[3], fractions[3];
    timers_get_snapshot(values, modes, targets, states, fractions);
    // Byte counts for three counters: 6 for the 16-bit arrays and 12 for the 32-bit ones.
    d.timers = Crc().add(values, 6).add(modes, 12).add(targets, 6).add(states, 12).add(fractions, 12).done();
    const u8* ram = memory_get_ram_ptr();
    d.ram = ram ? crc32_compute(ram, memory_get_ram_bytes()) : 0;
    const u32 words = dirty_ram_get_bitmap_word_count();
    if (words) {
        Crc dirty;
        for (u32 i = 0; i < words; i++)
            dirty.add32(dirty_ram_get_bitmap_word(i));
        d.dirty = dirty.done();
    }
    const int titled = psx_mod_netplay_has_state_digest();
    d.mod = titled ? u32(psx_mod_netplay_state_digest()) : 0;
    Crc core;
    // Folds the part CRCs, not the data again, so a differing core can be traced to the part that
    // differs. Their order is part of the result.
    core.add32(d.cpu).add32(d.clocks).add32(d.timers).add32(d.ram).add32(d.dirty);
    // Without a title digest the core covers five values, not six with a 0 at the end, which would
    // give another CRC.
    if (titled)
        core.add32(d.mod);
    d.core = core.done();
    *out = d;
}

u32 netplay_core_digest(CPUState* cpu)
{
    NetplayDigestParts d;
    netplay_core_digest_parts(cpu, &d);
    return d.core;
}

u32 netplay_master_digest(CPUState* cpu)
{
    // Without a CPU this gives 0, whereas netplay_core_digest still covers the rest of the machine
    // with its cpu part as 0.
    if (!cpu)
        return 0;
    return Crc().add32(netplay_core_digest(cpu)).add32(netplay_cdrom_digest()).done();
}

u32 netplay_av_digest(void)
{
    Crc crc;
    const u32 size = gpu_snapshot_bytes();
    // If the record cannot be had, VRAM alone is still digested.
    if (u8* p = size ? reserve(s_gpu, size) : nullptr) {
        // The record is written afresh on each call, so the clearing below changes only this
        // scratch copy and not the GPU.
        gpu_snapshot_write(p);
        // The 24-bit display hold: where the record had it, ahead of the fields added since.
        if (size >= GPU_SNAPSHOT_BASE_BYTES)
            std::memset(p + GPU_SNAPSHOT_BASE_BYTES - GPU_SNAPSHOT_D24_BYTES, 0, GPU_SNAPSHOT_D24_BYTES);
        crc.add(p, size);
    }
    if (const u16* vram = gpu_get_vram())
        crc.add(vram, 1024 * 512 * 2);
    return crc.done();
}

u32 netplay_cdrom_digest(void) { return record_digest(s_cdrom, cdrom_snapshot_bytes(), cdrom_snapshot_write); }
u32 netplay_spu_regs_digest(void) { return record_digest(s_shared, spu_snapshot_bytes(), spu_snapshot_write); }
u32 netplay_mdec_digest(void) { return record_digest(s_shared, mdec_snapshot_bytes(), mdec_snapshot_write); }
u32 netplay_dma_digest(void) { return record_digest(s_shared, dma_snapshot_bytes(), dma_snapshot_write); }

u32 netplay_spu_digest(void)
{
    Crc crc;
    // Reduced to a number first, which frees s_shared for the next device.
    crc.add32(netplay_spu_regs_digest());
    const char* regs_only = psx_switch_text("PSX_RB_SPU_DIG_REGS_ONLY");
    // Only the exact text "1" leaves SPU RAM out. This also changes the aux and baseline digests
    // built on it, so two sides must use the same setting for their values to match.
    if (regs_only && std::strcmp(regs_only, "1") == 0) {
        static bool s_said;
        if (!s_said) {
            s_said = true;
            std::fprintf(stderr,
                         "corvane: rb SPU digest REGS-ONLY (PSX_RB_SPU_DIG_REGS_ONLY=1 \u2014 skip SPU RAM in spu/aux)\n");
        }
    } else if (const u8* ram = spu_get_ram_ptr()) {
        crc.add(ram, spu_get_ram_bytes());
    }
    return crc.done();
}

u32 netplay_aux_digest(void) { return Crc().add32(netplay_spu_digest()).add32(netplay_mdec_digest()).done(); }

u32 netplay_spad_digest(void)
{
    const u8* spad = memory_get_scratchpad_ptr();
    return spad ? crc32_compute(spad, 1024) : 0;
}

u32 netplay_sio_digest(void)
{
    const u32 size = sio_snapshot_bytes();
    const u8* p = record(s_sio, size, sio_snapshot_write);
    if (!p)
        return 0;
    u32 ends[5];
    sio_snapshot_section_ends(ends);
    // With ends of 8, 20, 32, 40 and 48 in a 48-byte record, the first 40 bytes are digested and
    // the fifth part is left out. The test on ends[3] keeps the read inside the record.
    return crc32_compute(p, ends[4] == size && ends[3] <= size ? ends[3] : size);
}

void netplay_sio_digest_parts(u32 out[5])
{
    // Cleared first, so the early return below leaves five zeros.
    std::memset(out, 0, 5 * sizeof(u32));
    const u32 size = sio_snapshot_bytes();
    u32 bounds[6];
    const u8* p = record(s_sio_parts, size, sio_snapshot_write);
    if (!p || !sio_parts(size, bounds))
        return;
    // With ends of 8 and 20, part 1 is the 12 bytes from offset 8. An empty part gives 0.
    for (int i = 0; i < 5; i++)
        out[i] = crc32_compute(p + bounds[i], bounds[i + 1] - bounds[i]);
}

u32 netplay_baseline_ext_digest(void)
{
    return Crc()
        .add32(netplay_aux_digest())
        .add32(netplay_cdrom_digest())
        .add32(netplay_spad_digest())
        .add32(netplay_dma_digest())
        .add32(netplay_sio_digest())
        .done();
}
