// The snapshot tests' shared set-up (see snapshot_fixture.h).
#include "tests/snapshot/snapshot_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/media/cdrom/cdrom_snapshot.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/media/spu/spu.h"
#include "runtime/media/spu/spu_snapshot.h"
#include "runtime/ports/sio_snapshot.h"
#include "runtime/snapshot/snapshot.h"

namespace {

// Captures the machine's state as plain bytes, so that tests can compare it before and after a
// snapshot. fill_machine writes repeatable contents, take_snapshot serialises them, and
// machine_image with machine_image_diff tells which components changed. The dump helpers read
// through the bus and the GPU front end, whereas machine_image copies RAM through direct pointers.
// Component state goes through record, which sizes the buffer before the writer fills it and skips
// the writer when the size is 0, so the size passed must match what the writer stores.
Bytes record(u32 size, void (*write)(u8*))
{
    Bytes b(size);
    if (size)
        write(b.data());
    return b;
}

} // namespace

// memcpy allows any offset, aligned or not; at + 4 must lie within the buffer.
u32 get_le32(const Bytes& b, size_t at)
{
    u32 v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// Walks the sections in order: the count is at byte 28, the first section header at 36. A header
// takes 16 bytes, with the id at 0 and a 64-bit length at 8, and the payload follows. With a
// 12-byte first payload, the next header is at 36 + 16 + 12 = 64. An id that is not found gives
// empty bytes, just like a section of length 0.
Bytes raw_section(const Bytes& snap, u32 id)
{
    size_t at = 36;
    for (u32 i = 0; i < get_le32(snap, 28) && at + 16 <= snap.size(); i++) {
        u64 length;
        std::memcpy(&length, &snap[at + 8], 8);
        if (get_le32(snap, at) == id)
            return Bytes(snap.begin() + long(at + 16), snap.begin() + long(at + 16 + length));
        at += 16 + size_t(length);
    }
    return {};
}

// Goes through psx_read_word instead of the RAM pointer, so it shows what the bus returns.
Bytes bus_ram_dump(void)
{
    Bytes b(memory_get_ram_bytes());
    for (u32 a = 0; a < b.size(); a += 4) {
        const u32 w = psx_read_word(0x80000000u + a);
        std::memcpy(&b[a], &w, 4);
    }
    return b;
}

Bytes bus_scratchpad_dump(void)
{
    Bytes b(1024);
    for (u32 a = 0; a < b.size(); a += 4) {
        const u32 w = psx_read_word(0x1F800000u + a);
        std::memcpy(&b[a], &w, 4);
    }
    return b;
}

Bytes frontend_vram_dump(void)
{
    std::vector<u16> px(1024 * 512);
    gr_vram_transfer_out(0, 0, 1024, 512, px.data());
    Bytes b(px.size() * 2);
    std::memcpy(b.data(), px.data(), b.size());
    return b;
}

MachineImage machine_image(const CPUState& cpu)
{
    MachineImage m;
    // The comparison covers exactly the first 524 bytes of CPUState.
    m.cpu.assign(reinterpret_cast<const u8*>(&cpu), reinterpret_cast<const u8*>(&cpu) + 524);
    m.clock = psx_get_cycle_count();
    m.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + memory_get_ram_bytes());
    m.scratchpad.assign(memory_get_scratchpad_ptr(), memory_get_scratchpad_ptr() + 1024);
    m.vram = frontend_vram_dump();
    m.irq = record(12, interrupts_snapshot_write);
    m.timers = record(48, timers_snapshot_write);
    m.gpu = record(gpu_snapshot_bytes(), gpu_snapshot_write);
    m.spu = record(spu_snapshot_bytes(), spu_snapshot_write);
    m.spu_ram.assign(spu_get_ram_ptr(), spu_get_ram_ptr() + spu_get_ram_bytes());
    m.spu_cd = record(spu_cd_snapshot_bytes(), spu_cd_snapshot_write);
    m.cdrom = record(cdrom_snapshot_bytes(), cdrom_snapshot_write);
    m.dma = record(dma_snapshot_bytes(), dma_snapshot_write);
    m.sio = record(sio_snapshot_bytes(), sio_snapshot_write);
    m.mdec = record(mdec_snapshot_bytes(), mdec_snapshot_write);
    m.icache.assign(reinterpret_cast<const u8*>(g_psx_icache_tv),
                    reinterpret_cast<const u8*>(g_psx_icache_tv) + sizeof g_psx_icache_tv);
    // Bitmap words are appended in index order, 4 bytes each, so a differing bit shows up as
    // "dirty" in the diff.
    for (u32 i = 0; i < dirty_ram_get_bitmap_word_count(); i++) {
        const u32 w = dirty_ram_get_bitmap_word(i);
        m.dirty.insert(m.dirty.end(), reinterpret_cast<const u8*>(&w), reinterpret_cast<const u8*>(&w) + 4);
    }
    return m;
}

// Names the differing components, separated by spaces and in the order below: "ram gpu" if those
// two differ, an empty string if the images match.
std::string machine_image_diff(const MachineImage& a, const MachineImage& b)
{
    std::string out;
    const auto part = [&out](bool same, const char* name) {
        if (!same)
            out += std::string(out.empty() ? "" : " ") + name;
    };
    part(a.cpu == b.cpu, "cpu");
    part(a.clock == b.clock, "clock");
    part(a.ram == b.ram, "ram");
    part(a.scratchpad == b.scratchpad, "scratchpad");
    part(a.vram == b.vram, "vram");
    part(a.irq == b.irq, "irq");
    part(a.timers == b.timers, "timers");
    part(a.gpu == b.gpu, "gpu");
    part(a.spu == b.spu, "spu");
    part(a.spu_ram == b.spu_ram, "spu_ram");
    part(a.spu_cd == b.spu_cd, "spu_cd");
    part(a.cdrom == b.cdrom, "cdrom");
    part(a.dma == b.dma, "dma");
    part(a.sio == b.sio, "sio");
    part(a.mdec == b.mdec, "mdec");
    part(a.icache == b.icache, "icache");
    part(a.dirty == b.dirty, "dirty");
    return out;
}

// The same seed gives the same contents. RAM below 0x10000 is left as it was.
void fill_machine(u32 seed)
{
    u32 s = seed;
    const auto next = [&s] { return s = s * 1664525u + 1013904223u; };
    u8* ram = memory_get_ram_ptr();
    // In every 16 KiB the first 4 KiB are random and the other three pages each repeat one word:
    // 0x10000 is random, 0x11000 holds 0x11111111.
    for (u32 a = 0x10000; a < memory_get_ram_bytes(); a += 4) {
        // Runs of repeats, so compression has something to take, between random words.
        const u32 w = (a & 0x3000) ? (a >> 12) * 0x01010101u : next();
        std::memcpy(ram + a, &w, 4);
    }
    u8* spad = memory_get_scratchpad_ptr();
    for (u32 a = 0; a < 1024; a += 4) {
        // The first half is four 128-byte blocks of 0x00000000, 0x11111111, 0x22222222 and
        // 0x33333333; the second half is random.
        const u32 w = a < 512 ? 0x11111111u * (a >> 7) : next();
        std::memcpy(spad + a, &w, 4);
    }
    std::vector<u16> px(1024 * 512);
    // Every third row holds a constant, its row number divided by 4, so row 6 is filled with 1.
    // The other rows take the generator's upper 16 bits, as its low bits repeat after short
    // cycles.
    for (u32 i = 0; i < px.size(); i++)
        px[i] = (i >> 10) % 3 ? u16(next() >> 16) : u16(i >> 12);
    gr_vram_transfer_in(0, 0, 1024, 512, px.data());
}

Bytes take_snapshot(CPUState* cpu, bool raw, u32 bios_word, u32 entry_word)
{
    u8* data = nullptr;
    size_t size = 0;
    const int ok = raw ? boot_state_save_buffer_raw(cpu, bios_word, entry_word, &data, &size)
                       : boot_state_save_buffer(cpu, bios_word, entry_word, &data, &size);
    EXPECT_EQ(ok, 1);
    Bytes b(data, data + size);
    // The save call hands over a heap buffer, which is freed once copied. If a failed save leaves
    // data null and size 0, the result is empty and free does nothing.
    std::free(data);
    return b;
}

ProcessRun run_checks(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = { "python3", CORVANE_SOURCE_DIR "/tests/snapshot/snapshot_checks.py" };
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, 120000);
}
