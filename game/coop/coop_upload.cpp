// The game's VRAM upload of a hero's retained image: a source inside one of the two character
// arenas (the co-op layer's own guest memory) is checked against the arena and VRAM and sent
// through the GPU ports by the co-op layer; any other source stays the game's.
#include "game/coop/coop_hud.h"
#include "game/coop/coop_state.h"
#include "mods/runtime/mod_memory.h"
#include "runtime/gpu/gpu.h"

namespace {

VelkCoopState& s = g_velk_coop;

constexpr uint32_t k_upload_sync = 0x800EA20Cu;
constexpr uint32_t k_fail_upload_bounds = 9;

// The arena holding address (its base), 0 when neither does.
uint32_t arena_of(uint32_t address)
{
    for (const VelkCoopAssets& hero : s.assets) {
        const uint32_t base = hero.arena[0];
        if (base && address - base < VELK_ARENA_BYTES)
            return base;
    }
    return 0;
}

} // namespace

int velk_coop_retained_upload(CPUState* cpu, uint32_t)
{
    if (s.upload_guard)
        return 0;
    const uint32_t rect = cpu->gpr[4], source = cpu->gpr[5];
    const uint32_t base = arena_of(source);
    if (!base)
        return 0;
    // The halves read unsigned: a negative coordinate or size is as far out as a large one.
    const uint32_t x = psx_mod_read_half(rect), y = psx_mod_read_half(rect + 2);
    const uint32_t width = psx_mod_read_half(rect + 4), height = psx_mod_read_half(rect + 6);
    const uint64_t words = (uint64_t(width) * height + 1) / 2;
    if ((source & 3) || y >= 512 || x >= 1024 || height < 1 || height > 512 || width < 1 || width > 1024 ||
        source - base + 4 * words > VELK_ARENA_BYTES) {
        s.failed = k_fail_upload_bounds;
        return velk_coop_finish(cpu, 0xFFFFFFFFu);
    }
    s.upload_guard = 1;
    velk_coop_call(cpu, k_upload_sync, 0, 0);
    // The arenas are mod memory, outside the RAM a LoadImage source may be: sent word by word.
    gpu_set_gp0_source(source);
    gpu_write_gp1(0x04000000u);
    gpu_write_gp0(0x01000000u);
    gpu_write_gp0(0xA0000000u);
    gpu_write_gp0(y << 16 | x);
    gpu_write_gp0(height << 16 | width);
    for (uint32_t i = 0; i < words; i++) {
        gpu_set_gp0_source(source + 4 * i);
        gpu_write_gp0(psx_mod_read_word(source + 4 * i));
    }
    if (width * height > 30)
        gpu_write_gp1(0x04000002u);
    s.upload_guard = 0;
    return velk_coop_finish(cpu, 0);
}
