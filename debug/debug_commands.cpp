// The command table: the families' tables in search order. A family not built yet has no
// table here, so its names answer "unknown command" until it lands.
#include <cstring>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"

namespace {

// Resolves a command name by a linear search through these tables, so the first family holding a
// name answers it. One extra table, set at run time, is tried last and cannot take over a name
// listed here. The result points into a table rather than to a copy.
const DebugCommand* const k_families[] = {
    k_debug_frame_commands,
    k_debug_cdrom_commands,
    k_debug_spu_commands,
    k_debug_dma_commands,
    k_debug_sio_commands,
    k_debug_card_commands,
    k_debug_gpu_commands,
    k_debug_disc_commands,
    k_debug_machine_commands,
    k_debug_devstate_commands,
    k_debug_runtime_commands,
    k_debug_guest_os_commands,
    k_debug_dirty_ram_commands,
    k_debug_calls_commands,
    k_debug_dispatch_commands,
    k_debug_shot_commands,
    k_debug_video_commands,
    k_debug_render_setting_commands,
    k_debug_pass_commands,
    k_debug_video_ring_commands,
    k_debug_gpu_stat_commands,
    k_debug_stereo_commands,
    k_debug_profile_commands,
    k_debug_pgxp_commands,
    k_debug_widescreen_commands,
    k_debug_layer_commands,
    k_debug_overlay_commands,
    k_debug_input_commands,
    k_debug_savestate_commands,
    k_debug_watch_commands,
    k_debug_probe_commands,
    k_debug_insn_watch_commands,
    k_debug_freeze_commands,
    k_debug_verify_commands,
};

// Null until debug_command_set_extra is called, and a null table is searched as an empty one. Only
// the pointer is kept, so the table must outlive its use here.
const DebugCommand* s_extra;

const DebugCommand* find_in(const DebugCommand* table, const char* name)
{
    for (const DebugCommand* c = table; c && c->name; c++)
        if (std::strcmp(c->name, name) == 0)
            return c;
    return nullptr;
}

} // namespace

const DebugCommand* debug_command_find(const char* name)
{
    for (const DebugCommand* table : k_families)
        if (const DebugCommand* c = find_in(table, name))
            return c;
    return find_in(s_extra, name);
}

void debug_command_set_extra(const DebugCommand* table) { s_extra = table; }
