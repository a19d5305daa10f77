// What the snapshot writer and reader share (see boot_state_internal.h): the plugin table,
// the layout word with its two build constants, the container's millisecond clock and the
// CPU-timing-restored flag.
#include "runtime/snapshot/boot_state_internal.h"

#include "mods/runtime/mod_runtime.h"
#include "platform/plat_clock.h"

int g_boot_state_cpu_timing_restored;

namespace {

// Identity values of this build in header word 8: any two distinct non-zero words serve, as
// long as the writer and the checker share them.
constexpr u32 k_layout_build = 0x6C8E3A15u;
constexpr u32 k_layout_ram8 = 0x0B5D9F27u;

constexpr BootStatePlugins k_mod_runtime_plugins = {
    psx_mod_snapshot_ready, psx_mod_snapshot_capture, psx_mod_snapshot_layout_cookie,
    psx_mod_snapshot_layout_cookie_matches, psx_mod_snapshot_validate, psx_mod_snapshot_read,
    psx_mod_snapshot_notify_loaded,
};
const BootStatePlugins* s_plugins = &k_mod_runtime_plugins;

} // namespace

void boot_state_set_plugins(const BootStatePlugins* plugins) { s_plugins = plugins ? plugins : &k_mod_runtime_plugins; }

const BootStatePlugins& boot_state_plugins(void) { return *s_plugins; }

u32 boot_state_layout_word(u32 memory_cookie, u32 plugin_cookie, int ram_8mb)
{
    return memory_cookie ^ plugin_cookie ^ k_layout_build ^ (ram_8mb ? k_layout_ram8 : 0);
}

u32 boot_state_layout_ram8_constant(void) { return k_layout_ram8; }

double boot_state_mono_ms(void) { return double(plat_mono_ns()) / 1e6; }
