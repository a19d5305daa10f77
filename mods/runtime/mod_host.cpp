// The plugin host interface: thin, checked doors into guest memory, the dispatcher, the
// SPU and the GPU, and the calls that concern the calling plugin (its options and resource
// paths, found through the plugin context the hooks keep around every callback).
#include <cstring>
#include <string>

#include "mods/runtime/mod_live_state.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/psx_mod_host.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/spu/spu.h"

using CorvaneV4::ModResolution;
using CorvaneV4::mod_live::RuntimeMods;
using CorvaneV4::mod_live::runtime_mods;

namespace {

constexpr u32 k_spu_transfer_address = 0x1F801DA6;
constexpr u32 k_spu_control = 0x1F801DAA;

bool plan_live(const RuntimeMods& m) { return m.initialized && m.plan.ok; }

// Copies a whole value with its NUL, or leaves "" and answers 0.
int copy_out(const std::string& value, char* buffer, uint32_t size)
{
    // The NUL counts towards the size: seven characters need a buffer of 8. An empty value and one
    // that does not fit give the same answer, 0.
    if (value.empty() || value.size() + 1 > size)
        return 0;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return 1;
}

// The guest RAM range [address, address + length) with its physical start, when it lies in RAM.
bool ram_range(u32 address, u32 length, u32& phys)
{
    // The mask below would turn addresses above this limit into RAM addresses.
    if (address > 0xBFFFFFFFu)
        return false;
    phys = address & 0x1FFFFFFFu;
    // Subtracting avoids the wrap that address plus length could have. With 0x200000 bytes of RAM
    // and a start of 0x801FFFF0, a length of 0x10 fits and 0x11 does not.
    return phys < g_psx_ram_size && length <= g_psx_ram_size - phys;
}

// What a guest call must not change: the multiply/divide and GTE ready cycles and the load
// scoreboard, the tail of CPUState from muldiv_ready on.
constexpr size_t k_timing_offset = offsetof(CPUState, muldiv_ready);
// Depends on the member order of CPUState: whatever is declared from muldiv_ready on is saved and
// put back with it.
struct TimingState {
    u8 bytes[sizeof(CPUState) - k_timing_offset];
};

// Runs a guest function as a subroutine of the host. Arguments go in registers 4 to 7 and the
// result comes from register 2; the callee works on the caller's stack pointer. General registers,
// pc, hi and lo are put back, while guest memory and other CPU state keep what the function did.
// The CPU must not be null.
u32 call_guest(CPUState* cpu, u32 function, u32 ret, u32 a0, u32 a1, u32 a2, u32 a3)
{
    u32 gpr[32];
    std::memcpy(gpr, cpu->gpr, sizeof gpr);
    const u32 pc = cpu->pc, hi = cpu->hi, lo = cpu->lo;
    cpu->gpr[4] = a0;
    cpu->gpr[5] = a1;
    cpu->gpr[6] = a2;
    cpu->gpr[7] = a3;
    cpu->gpr[31] = ret;
    psx_snapshot_host_call_begin();
    psx_dispatch_call(cpu, function, ret);
    // Taken before the restore below overwrites register 2.
    const u32 result = cpu->gpr[2];
    std::memcpy(cpu->gpr, gpr, sizeof gpr);
    cpu->pc = pc;
    cpu->hi = hi;
    cpu->lo = lo;
    psx_snapshot_host_call_end();
    return result;
}

} // namespace

extern "C" {

int psx_mod_game_started(void) { return fntrace_is_game_started(); }

int psx_mod_option_value(const char* package_id, const char* feature_id, const char* option_id, char* buffer,
                         uint32_t size)
{
    // Cleared ahead of the checks, so a failed call leaves an empty string wherever there is room
    // for one.
    if (buffer && size)
        buffer[0] = 0;
    const RuntimeMods& m = runtime_mods();
    if (!package_id || !feature_id || !option_id || !buffer || size == 0 || !plan_live(m))
        return 0;
    return copy_out(m.manager.feature_option_value(m.plan, package_id, feature_id, option_id), buffer, size);
}

int psx_mod_current_option_value(const char* option_id, char* buffer, uint32_t size)
{
    if (buffer && size)
        buffer[0] = 0;
    // The plugin is known only inside a callback; elsewhere the answer is 0 and an empty string.
    const ModResolution::Plugin* p = runtime_mods().current_plugin;
    if (!p)
        return 0;
    return psx_mod_option_value(p->package_id.c_str(), p->feature_id.c_str(), option_id, buffer, size);
}

int psx_mod_current_resource_path(const char* resource_id, char* buffer, uint32_t size)
{
    if (buffer && size)
        buffer[0] = 0;
    const RuntimeMods& m = runtime_mods();
    const ModResolution::Plugin* p = m.current_plugin;
    if (!resource_id || !*resource_id || !buffer || size == 0 || !p || !plan_live(m))
        return 0;
    // Package and feature must match as well as the id, so a plugin finds only its own feature's
    // resources, even if another uses the same id.
    for (const ModResolution::Resource& r : m.plan.resources)
        if (r.package_id == p->package_id && r.feature_id == p->feature_id && r.resource_id == resource_id)
            return copy_out(r.path.string(), buffer, size);
    return 0;
}

uint32_t psx_mod_read_byte(uint32_t address) { return psx_read_byte(address) & 0xFF; }
void psx_mod_write_byte(uint32_t address, uint32_t value) { psx_host_write_byte(address, value); }

void psx_mod_write_code_word(uint32_t address, uint32_t word)
{
    psx_host_write_word(address, word);
    // The mark takes the physical address, so a write through 0x80012340 or 0xA0012340 marks the
    // same four bytes. The plain byte write above makes no such mark.
    dirty_ram_mark_executable_range(address & 0x1FFFFFFFu, 4);
}

// The whole range is checked before the first write, so a refused call changes nothing. A null
// source is accepted only with length 0.
int psx_mod_host_write_ram(uint32_t address, const void* bytes, uint32_t length)
{
    u32 phys = 0;
    if ((!bytes && length) || !ram_range(address, length, phys))
        return 0;
    const u8* src = static_cast<const u8*>(bytes);
    u32 i = 0;
    // Bytes up to a word boundary, then words, then the remaining bytes. Ten bytes to 0x80010003
    // go as one byte, words at 0x80010004 and 0x80010008, and one byte at 0x8001000C.
    for (; i < length && ((address + i) & 3) != 0; i++)
        psx_host_write_byte(address + i, src[i]);
    for (; length - i >= 4; i += 4) {
        u32 w;
        // Copied because the source may not be word-aligned. On a little-endian host the word
        // stores the bytes in the same order as the byte loops.
        std::memcpy(&w, src + i, 4);
        psx_host_write_word(address + i, w);
    }
    for (; i < length; i++)
        psx_host_write_byte(address + i, src[i]);
    return 1;
}

int psx_mod_dma_write_ram(uint32_t address, const void* bytes, uint32_t length, int32_t tag)
{
    u32 phys = 0;
    // Address and length must both be multiples of 4. The physical start serves only the range
    // check; the address goes on as given.
    if ((address & 3) || (length & 3) || (!bytes && length) || !ram_range(address, length, phys))
        return 0;
    return dma_host_cdrom_write(address, bytes, length, tag);
}

uint32_t psx_mod_alloc_guest_memory(uint32_t size, uint32_t alignment) { return psx_mod_memory_alloc(size, alignment); }

uint32_t psx_mod_alloc_gpu_dma_memory(uint32_t size, uint32_t alignment)
{
    return psx_mod_gpu_dma_memory_alloc(size, alignment);
}

uint32_t psx_mod_call_guest(CPUState* cpu, uint32_t function, uint32_t return_address, uint32_t a0, uint32_t a1,
                            uint32_t a2, uint32_t a3)
{
    // Nothing is rolled back on this path: cycles the function takes and its changes to the timing
    // tail remain.
    return call_guest(cpu, function, return_address, a0, a1, a2, a3);
}

uint32_t psx_mod_call_guest_uncharged_counted(CPUState* cpu, uint32_t function, uint32_t return_address,
                                              uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                                              uint64_t budget, int* charged, uint64_t* counted)
{
    TimingState timing;
    // Saved before the call, since the guest function moves these ready cycles as it runs.
    std::memcpy(timing.bytes, reinterpret_cast<const u8*>(cpu) + k_timing_offset, sizeof timing.bytes);
    PsxCycleFreezeState stretch;
    const bool opened = psx_cycle_uncharged_begin(&stretch, budget) != 0;
    const u32 result = call_guest(cpu, function, return_address, a0, a1, a2, a3);
    int was_charged = 0;
    u64 measured = 0;
    if (opened) {
        // Read while the stretch is still open, before the next call closes it.
        measured = psx_cycle_uncharged_counted();
        // The old ready cycles fit only a clock that has not moved. When the stretch ends any
        // other way, the new ones stay and the caller learns that the time was charged.
        if (psx_cycle_uncharged_end(&stretch) == 1)
            std::memcpy(reinterpret_cast<u8*>(cpu) + k_timing_offset, timing.bytes, sizeof timing.bytes);
        else
            was_charged = 1;
    }
    if (charged)
        *charged = was_charged;
    if (counted)
        *counted = measured;
    return result;
}

uint32_t psx_mod_call_guest_uncharged(CPUState* cpu, uint32_t function, uint32_t return_address, uint32_t a0,
                                      uint32_t a1, uint32_t a2, uint32_t a3, uint64_t budget, int* charged)
{
    return psx_mod_call_guest_uncharged_counted(cpu, function, return_address, a0, a1, a2, a3, budget, charged,
                                                nullptr);
}

int psx_mod_spu_upload(uint32_t spu_address, uint32_t guest_address, uint32_t bytes, int restore)
{
    u32 phys = 0;
    if ((guest_address & 3) || (spu_address & 7) || spu_address > 0x7FFFF || bytes > 0x80000 || (bytes & 3) ||
        !ram_range(guest_address, bytes, phys))
        return 0;
    // The register counts in units of 8 bytes, hence the alignment check: SPU address 0x1010 is
    // written as 0x202.
    psx_write_half(k_spu_transfer_address, spu_address / 8);
    // The mask clears bits 4 and 5, the transfer mode, and 0x20 selects DMA write for the loop.
    // With restore set, the register ends with both bits clear, whatever mode it had before;
    // otherwise it stays in DMA write mode.
    const u32 control = psx_read_half(k_spu_control) & 0xFFCF;
    psx_write_half(k_spu_control, control | 0x20);
    for (u32 i = 0; i < bytes; i += 4)
        spu_dma_write(psx_mod_read_word(guest_address + i));
    if (restore)
        psx_write_half(k_spu_control, control);
    return 1;
}

int psx_mod_psyq_load_image(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t guest_address)
{
    if ((guest_address & 3) || guest_address > 0xBFFFFFFFu || x > 1023 || y > 511 || width == 0 || width > 1024 ||
        height == 0 || height > 512)
        return 0;
    const u32 pixels = width * height;
    // Two 16-bit pixels fill a word and an odd count is rounded up: 3 by 5 is 15 pixels, or 8
    // words. The range check therefore covers the padding half as well.
    const u32 words = (pixels + 1) / 2;
    u32 phys = 0;
    if (!ram_range(guest_address, words * 4, phys))
        return 0;
    gpu_set_gp0_source(guest_address);
    // DMA is switched off and the texture cache cleared before the CPU-to-VRAM copy command. Its
    // position and size words follow, with y and height in the upper half: x 640, y 256 gives
    // 0x01000280.
    gpu_write_gp1(0x04000000);
    gpu_write_gp0(0x01000000);
    gpu_write_gp0(0xA0000000);
    gpu_write_gp0(x | y << 16);
    gpu_write_gp0(width | height << 16);
    // Exactly this many words must follow the command, or the GPU would take later commands as
    // pixels.
    for (u32 i = 0; i < words; i++) {
        // Set again for each word so that it carries its own guest address; the fourth word
        // belongs to guest_address + 12.
        gpu_set_gp0_source(guest_address + 4 * i);
        gpu_write_gp0(psx_mod_read_word(guest_address + 4 * i));
    }
    // An image of 30 pixels or fewer leaves the DMA direction off, as set above; from 31 on it
    // ends as CPU to GP0.
    if (pixels > 30)
        gpu_write_gp1(0x04000002);
    return 1;
}

} // extern "C"
