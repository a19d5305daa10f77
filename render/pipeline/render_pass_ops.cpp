// The real table of what render passes call outside the machine (render_pass_ops.h). Both
// tables are constant-initialised, so they hold before any static constructor runs.
#include "render/pipeline/render_pass_ops.h"

#include "host/frame/host_frame.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/psx_mod_host.h"
#include "netplay/session/netplay.h"
#include "render/gl/gl_present.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/snapshot/savestate.h"

namespace {

// Binds the pass operations to the OpenGL renderer, netplay, snapshot, DMA and mod runtime
// functions. This wrapper gives the table a function of exactly the pointer type it declares, with
// any argument conversion happening inside the call.
int option_value(const char* package, const char* feature, const char* option, char* out, u32 size)
{
    return psx_mod_option_value(package, feature, option, out, size);
}

// Filled by position, so the order must follow RenderPassOps. Neighbours of the same type, such as
// the stereo and local-view unavailable queries, would swap without a compile error.
constexpr RenderPassOps k_ops = {
    gl_renderer_pass_begin,
    gl_renderer_stereo_begin,
    gl_renderer_local_pair_begin,
    gl_renderer_local_view_begin,
    gl_renderer_pass_end,
    gl_renderer_stereo_end,
    gl_renderer_local_view_end,
    gl_renderer_pass_begin_diag,
    gl_renderer_pass_leaks,
    gl_renderer_pass_verify_vram,
    gl_renderer_pass_note_cost,
    gl_renderer_pass_service_presents,
    gl_renderer_pass_unavailable,
    gl_renderer_stereo_unavailable,
    gl_renderer_local_view_unavailable,
    gl_renderer_local_pair_unavailable,
    gl_renderer_pass_plan,
    gl_renderer_stereo_stage_reset,
    gl_renderer_stereo_reset,
    gl_renderer_stereo_publish,
    gl_renderer_stereo_set_presentation,
    gl_renderer_local_pair_set_presentation,
    gl_renderer_pass_set_flip_shown,
    gl_renderer_pass_open_rect,
    gl_renderer_pass_journal,
    gl_renderer_pass_cpu_vram,
    gl_renderer_pass_journal_prepare,
    gl_renderer_pass_journal_copy,
    gl_renderer_pass_note_leak,
    psx_netplay_active,
    psx_netplay_is_resimulating,
    psx_selfcheck_resim_active,
    psx_rewind_is_open,
    psx_presentation_fast_forward,
    dma_gpu_linked_list_active,
    psx_netplay_local_view_clear,
    option_value,
    psx_mod_set_frame_interpolation,
    psx_mod_set_frame_interpolation_blend,
    psx_mod_set_frame_interpolation_source,
    gl_renderer_perf_ticks,
    gl_renderer_perf_frequency,
};

} // namespace

// A const object at namespace scope is normally private to its source file; the extern declaration
// in the header makes this one visible elsewhere.
const RenderPassOps k_render_pass_ops_real = k_ops;
// The writable copy that callers go through. Replacing its entries leaves k_render_pass_ops_real
// intact for putting them back.
RenderPassOps g_render_pass_ops = k_ops;
