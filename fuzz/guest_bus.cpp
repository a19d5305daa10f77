// Fuzzes the guest memory bus and the mod-arena snapshot reader: the input is a list of
// 9-byte operations (kind, guest address, value) run against a booted memory map, then
// its tail is offered to the arena snapshot reader. Every access width at every address
// (unaligned edges, arenas, the device window, KSEG2, cache isolation, render passes)
// must stay inside the storage and leave the arena sizes as the allocations made them.
#include <cstdlib>
#include <cstring>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/psx_machine.h"

static CPUState s_cpu;

// Every input starts from the power-on machine, so no device state (a DMA channel a word
// store started, a counter, a pending line) carries over into the next input. The ROM is
// filled with a pattern so reads of it are told apart from the zeroed storage around it.
static void reset_machine(void)
{
    psx_machine_reset(&s_cpu, "/dev/zero");
    std::memset(g_psx_bios_rom, 0xA5, PSX_BIOS_SIZE);
    psx_mod_memory_reset_session();
    s_cpu.cop0[PSX_COP0_SR] = 0;
}

static u32 rd32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    reset_machine();
    size_t i = 0;
    for (; i + 9 <= size; i += 9) {
        u32 kind = data[i], addr = rd32(data + i + 1), value = rd32(data + i + 5);
        switch (kind % 12) {
        case 0: (void)psx_read_word(addr); break;
        case 1: (void)psx_read_half(addr); break;
        case 2: (void)psx_read_byte(addr); break;
        case 3: psx_write_word(addr, value); break;
        case 4: psx_write_half(addr, value); break;
        case 5: psx_write_byte(addr, value); break;
        case 6: psx_host_write_word(addr, value); break;
        case 7: s_cpu.cop0[PSX_COP0_SR] ^= 0x10000; break;
        case 8: psx_mod_memory_alloc(value & 0xFFFFF, addr & 0x1FFF); break;
        case 9: psx_mod_gpu_dma_memory_alloc(value & 0x7FFFFF, addr & 0x1FFF); break;
        case 10: (void)psx_peek_word(addr, nullptr); break;
        case 11:
            g_psx_render_pass_active = !g_psx_render_pass_active;
            if (!g_psx_render_pass_active)
                render_pass_mod_arenas_rollback();
            break;
        }
    }
    if (g_psx_render_pass_active) {
        g_psx_render_pass_active = 0;
        render_pass_mod_arenas_rollback();
    }
    u32 m = mod_memory_used, g = mod_gpu_dma_memory_used;
    if (m > PSX_MOD_ARENA_SIZE || g > PSX_GPU_DMA_ARENA_SIZE)
        std::abort();
    const uint8_t* tail = data + i;
    u32 tail_len = (u32)(size - i);
    if (psx_mod_memory_snapshot_read(tail, tail_len)) {
        if (tail_len != 16 + m + g || std::memcmp(mod_memory, tail + 16, m) != 0)
            std::abort();
    }
    if (mod_memory_used != m || mod_gpu_dma_memory_used != g)
        std::abort();
    return 0;
}
