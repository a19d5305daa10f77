// What the snapshot container's writer, reader and VRAM mirror share: the plugin table in
// use, the layout word both the writer and the header check compute, the CPU records'
// sizes, the mirror's load side, and little-endian helpers. Only runtime/snapshot includes it.
#pragma once

#include <bit>
#include <cstring>

#include "runtime/snapshot/snapshot.h"

enum : u32 {
    BOOT_STATE_CPU_RECORD_BYTES = 524,    // gpr .. gte_ctrl
    BOOT_STATE_CPU_TIMING_BYTES = 48,
    BOOT_STATE_VRAM_BYTES = 1024 * 512 * 2,
    BOOT_STATE_SCRATCHPAD_BYTES = 1024,
    BOOT_STATE_ICACHE_BYTES = 4096,
    BOOT_STATE_TIMER_BYTES = 48,
    BOOT_STATE_CYCLE_SCALE_BYTES = 12,
    BOOT_STATE_PLUGIN_MAX_BYTES = 16u << 20, // the plugin layer never makes a larger blob
};

// The plugin table in use (the mod runtime's unless a test set its own).
const BootStatePlugins& boot_state_plugins(void);

// Header word 8 of a machine in the given state; plugin_cookie is the plugin layout cookie.
u32 boot_state_layout_word(u32 memory_cookie, u32 plugin_cookie, int ram_8mb);
// The RAM-mode constant word 8 carries while the 8 MiB mode is on.
u32 boot_state_layout_ram8_constant(void);

// Section 8 written: from the mirror for a raw sink while the GPU tracks changed rows,
// else read whole through the renderer front end.
int boot_state_write_vram_section(BootStateSink* sink);
// Section 8 applied: VRAM goes to the active renderer and, with row tracking on, becomes the
// mirror (row marks cleared); without tracking the mirror is invalid afterwards.
void boot_state_vram_apply(const u8* data);

// Snapshots are little-endian, as is every host this runs on; the helpers copy bytes as they are.
static_assert(std::endian::native == std::endian::little);

inline u32 boot_state_get32(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
inline u64 boot_state_get64(const u8* p)
{
    u64 v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void boot_state_put32(u8* p, u32 v) { std::memcpy(p, &v, 4); }
inline void boot_state_put64(u8* p, u64 v) { std::memcpy(p, &v, 8); }
