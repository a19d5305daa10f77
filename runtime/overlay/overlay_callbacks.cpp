// The callback table (see overlay_callbacks.h), filled with the runtime's own entry points.
#include "runtime/overlay/overlay_callbacks.h"

#include "mods/runtime/mod_runtime.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/cpu_timing_inline.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/precise_slice.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/dispatch/recomp_support.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_hud.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_nclip.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_native_entry.h"

namespace {

const OverlayPgxpHooks k_pgxp_hooks = {psx_pgxp_load, psx_pgxp_store, psx_pgxp_alu, psx_pgxp_muldiv, psx_pgxp_cop2};

OverlayRuntimeCallbacks s_callbacks;

} // namespace

const OverlayRuntimeCallbacks* overlay_loader_callbacks(void)
{
    OverlayRuntimeCallbacks& c = s_callbacks;
    c.dispatch_call_probed = overlay_dispatch_call_probed;
    c.ci_wrapper = overlay_ci_wrapper;
    c.ci_at_wrapper = overlay_ci_at_wrapper;
    c.cpu_charge = overlay_cpu_charge;
    c.gte_execute = gte_execute;
    c.syscall = psx_syscall;
    c.unknown_dispatch = psx_unknown_dispatch;
    c.reserved7 = nullptr;
    c.restore_state_escape = psx_restore_state_escape;
    c.call_bail = &g_psx_call_bail;
    c.bail_first = &g_psx_bail_first;
    c.bail_resolved = &g_psx_bail_resolved;
    c.ws_backdrop_x = psx_ws_backdrop_x;
    c.ws_x_margin = psx_ws_x_margin;
    c.ws_sprite_tag = psx_ws_sprite_tag;
    c.ws_backdrop_value = psx_ws_backdrop_value;
    c.native_bad_entry = psx_native_bad_entry;
    c.cyc_load_word_slow = psx_cyc_load_word_slow;
    c.cyc_load_half_slow = psx_cyc_load_half_slow;
    c.cyc_load_byte = psx_cyc_load_byte;
    c.cyc_lwc2_read = psx_cyc_lwc2_read;
    c.icache_fetch = psx_icache_fetch_fn;
    c.muldiv_set = psx_muldiv_set;
    c.muldiv_stall = psx_muldiv_stall;
    c.mult_latency_s = psx_mult_latency_s;
    c.mult_latency_u = psx_mult_latency_u;
    c.gte_stall = psx_gte_stall;
    c.gte_read = psx_gte_read;
    c.slice_block = psx_slice_block_impl;
    c.gte_read_data = gte_read_data;
    c.gte_read_ctrl = gte_read_ctrl;
    c.gte_write_data = gte_write_data;
    c.gte_write_ctrl = gte_write_ctrl;
    c.rfe_mark_escape = psx_rfe_mark_escape;
    c.ws_player_x_bound = psx_ws_player_x_bound;
    c.gte_precision_store_word = gte_precision_store_word;
    c.ws_depth_bound = psx_ws_depth_bound;
    c.ws_plane_nx = psx_ws_plane_nx;
    c.ws_xclip_bound = psx_ws_xclip_bound;
    c.ws_cull_keep_result = psx_ws_cull_keep_result;
    c.ws_aspect_cone_result = psx_ws_aspect_cone_result;
    c.ws_angle_widen = psx_ws_angle_widen;
    c.game_text_native_ok = psx_game_text_native_ok;
    c.pgxp = &k_pgxp_hooks;
    c.ws_screen_x_bound = psx_ws_screen_x_bound;
    c.mod_function_entry = psx_mod_function_entry;
    c.debug_last_store_pc = &g_debug_last_store_pc;
    c.ws_masked_reject = psx_ws_masked_reject;
    c.ws_nclip_branch = psx_ws_nclip_branch;
    c.ws_cull_scale = psx_ws_cull_scale;
    c.gte_nclip_exact_sign = gte_nclip_exact_sign;
    c.mod_instruction = psx_mod_instruction;
    return &s_callbacks;
}

const char* overlay_loader_arch_abi(void) { return OVERLAY_ARCH_ABI; }
