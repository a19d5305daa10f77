// The render-pass commands: the pass statistics with the GL side's pass figures and the
// planner's admission record, the PNG dump of pass images armed for the next generations,
// and the switch that makes the GL renderer refuse every pass.
#include <cstdio>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "render/gl/gl_pass.h"
#include "render/pipeline/render_pass.h"
#include "runtime/dispatch/interp/interp.h"

namespace {

using ull = unsigned long long;

// Writes the last refused attempt as a JSON value for handle_render_pass_stats to insert unquoted.
// The reason pointer tells whether there is one: null gives the bare word null.
void format_last_failure(const RenderPassAttempt& f, char* out, size_t size)
{
    if (!f.reason) {
        std::snprintf(out, size, "null");
        return;
    }
    // The GL part has its own reason and resource, and either may be null when the attempt failed
    // elsewhere, so they fall back to empty strings. The texts are not escaped and must hold no
    // quotes or backslashes.
    const RenderPassBeginDiag& g = f.gl;
    std::snprintf(out, size,
        "{\"reason\":\"%s\",\"attempt\":%llu,\"plan\":%llu,\"guest_cycle\":%llu,\"status\":%u,\"alpha_q16\":%u,"
        "\"struct_size\":%u,\"rect\":{\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u},\"gl\":{\"reason\":\"%s\","
        "\"resource\":\"%s\",\"status\":%u,\"active\":%d,\"open_gen\":%d,\"generation\":%d,\"valid\":%d,"
        "\"promoted\":%d,\"hr_scale\":%d,\"out_scale\":%d,\"source_path\":%d,\"wide\":%d,\"requested_w\":%d,"
        "\"requested_h\":%d,\"capture_w\":%d,\"capture_h\":%d,\"generation_rect\":{\"x\":%d,\"y\":%d,\"w\":%d,"
        "\"h\":%d},\"fbo_status\":%u,\"gl_error_before\":%u,\"gl_error\":%u}}",
        f.reason, ull(f.attempt), ull(f.plan), ull(f.guest_cycle), f.status, f.alpha_q16, f.struct_size, f.rect[0],
        f.rect[1], f.rect[2], f.rect[3], g.reason ? g.reason : "", g.resource ? g.resource : "", g.status, g.active,
        g.open_gen, g.generation, g.valid, g.promoted, g.hr_scale, g.out_scale, g.source_path, g.wide, g.requested_w,
        g.requested_h, g.capture_w, g.capture_h, g.generation_rect[0], g.generation_rect[1], g.generation_rect[2],
        g.generation_rect[3], g.fbo_status, g.gl_error_before, g.gl_error);
}

// Takes a snapshot from each source, formats the nested objects into local buffers and then sends
// everything in one reply. The snapshots are taken one after another, so their figures may differ
// slightly in time.
void handle_render_pass_stats(int id, const char*)
{
    // This and the other structures are zeroed before their getters run, so a field that is not
    // filled prints as zero.
    RenderPassStats s {};
    render_pass_get_stats(&s);
    DirtyRamSpanFailure span {};
    dirty_ram_span_last_failure(&span);
    char detail[1153];
    // The abort detail is free text, so it is escaped for the quotes around it in the reply.
    debug_json_escape_cut(detail, sizeof detail, s.last_abort_detail);
    // The nested object must fit whole: snprintf would cut a longer one short, and the missing
    // braces would spoil the entire reply.
    char failure[2048];
    format_last_failure(s.last_failure, failure, sizeof failure);
    // The reply does not print these in index order: after gl[3] come gl[8], gl[4], gl[5], gl[6],
    // gl[9] and gl[7]. A changed key must keep its own index.
    u64 gl[10] = {};
    gl_renderer_pass_diag(gl);
    RenderPassPlanDiag plan {};
    gl_renderer_pass_plan_diag(&plan);
    char admission[768];
    // Several keys differ from the fields behind them: zero_credit_refusals is no_budget, spare_ms
    // is free_ms, frame_ms is window_ms, wanted is replan and planned is phases.
    std::snprintf(admission, sizeof admission,
        "{\"plans\":%llu,\"frame\":%llu,\"zero_credit_refusals\":%llu,\"idle_ms\":%.3f,\"present_ms\":%.3f,"
        "\"prior_pass_ms\":%.3f,\"present_reserve_ms\":%.3f,\"spare_ms\":%.3f,\"frame_ms\":%.3f,\"cost_ms\":%.3f,"
        "\"budget_ms\":%.3f,\"wanted\":%u,\"planned\":%u}",
        ull(plan.plans), ull(plan.guest_frame), ull(plan.no_budget), plan.idle_ms, plan.present_ms, plan.pass_ms,
        plan.present_cost2_ms, plan.free_ms, plan.window_ms, plan.cost_ms, plan.budget_ms, u32(plan.replan),
        u32(plan.phases));
    // The call fills image_bytes as well as returning the count. It stands in its own statement
    // because the order in which function arguments are evaluated is unspecified, and the byte
    // count could be read too early inside the reply call.
    u64 image_bytes = 0;
    const u32 image_textures = gl_renderer_pass_image_textures(&image_bytes);
    // gl[]: promotions, presents, blends, expired, unmatched, early, cost, images, late, re-warms.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"plans\":%llu,\"planned\":%llu,\"wanted\":%llu,\"refused\":%llu,\"passes\":%llu,"
        "\"aborted\":%llu,\"discarded\":%llu,\"watchdog\":%llu,\"vram_leaks\":%llu,\"nesting_repairs\":%llu,"
        "\"device_reads\":%llu,\"last_device_read\":\"0x%08X\",\"last_device_read_width\":%u,\"verify_checks\":%llu,"
        "\"verify_mismatch\":%llu,\"dropped\":{\"spu\":%llu,\"cd\":%llu,\"timer\":%llu,\"dma\":%llu,\"gpu\":%llu,"
        "\"other\":%llu},\"last_pass_ms\":%.3f,\"avg_pass_ms\":%.3f,\"avg_begin_ms\":%.3f,\"avg_guest_ms\":%.3f,"
        "\"avg_end_ms\":%.3f,\"avg_restore_ms\":%.3f,\"guest_cycles_last\":%llu,\"disabled\":%d,"
        "\"promotions\":%llu,\"pass_presents\":%llu,\"blended_presents\":%llu,\"expired\":%llu,"
        "\"late_presents\":%llu,\"unmatched_flips\":%llu,\"early_presents\":%llu,\"cost_us\":%llu,"
        "\"cost_rewarms\":%llu,\"frame_images\":%llu,\"journaled\":%llu,\"image_textures\":%u,\"image_bytes\":%llu,"
        "\"status\":%u,\"backups_reused\":%llu,\"pass_attempts\":%llu,\"argument_refused\":%llu,"
        "\"status_refused\":%llu,\"begin_refused\":%llu,\"checkpoint_refused\":%llu,\"spans\":%llu,"
        "\"span_failures\":%llu,\"local_views\":%llu,\"local_attempts\":%llu,\"local_status\":%u,"
        "\"admission\":%s,\"last_failure\":%s,\"last_abort_detail\":\"%s\",\"span_fail\":{\"reason\":%u,"
        "\"pc\":\"0x%08X\",\"start\":\"0x%08X\",\"stop\":\"0x%08X\",\"ra\":\"0x%08X\",\"after\":\"0x%08X\","
        "\"insns\":%llu}}",
        id, ull(s.plans), ull(s.planned), ull(s.wanted), ull(s.refused), ull(s.passes), ull(s.aborted),
        ull(s.discarded), ull(s.watchdog), ull(s.vram_leaks), ull(s.nesting_repairs), ull(s.device_reads),
        s.last_device_read, s.last_device_read_width, ull(s.verify_checks), ull(s.verify_mismatch),
        ull(s.dropped[RP_DROP_SPU]), ull(s.dropped[RP_DROP_CD]), ull(s.dropped[RP_DROP_TIMER]),
        ull(s.dropped[RP_DROP_DMA]), ull(s.dropped[RP_DROP_GPU]), ull(s.dropped[RP_DROP_OTHER]), s.last_pass_ms,
        s.avg_pass_ms, s.avg_begin_ms, s.avg_guest_ms, s.avg_end_ms, s.avg_restore_ms, ull(s.guest_cycles_last),
        s.disabled, ull(gl[0]), ull(gl[1]), ull(gl[2]), ull(gl[3]), ull(gl[8]), ull(gl[4]), ull(gl[5]), ull(gl[6]),
        ull(gl[9]), ull(gl[7]), ull(gl_renderer_pass_journaled()), image_textures, ull(image_bytes),
        u32(psx_mod_render_pass_status()), ull(gl_renderer_pass_backups_reused()), ull(s.pass_attempts),
        ull(s.argument_refused), ull(s.status_refused), ull(s.begin_refused), ull(s.checkpoint_refused),
        ull(s.spans), ull(s.span_failures), ull(s.local_views), ull(s.local_attempts),
        u32(psx_mod_render_local_view_status()), admission, failure, detail, span.reason, span.pc, span.start,
        span.end, span.ra, span.returned_pc, ull(span.insns));
}

// Arms the dump and replies at once; the images belong to later generations, so the reply does not
// say that files exist.
void handle_render_pass_dump(int id, const char* line)
{
    const int count = json_read_int(line, "count", 1);
    char path[400];
    if (!json_get_str(line, "path", path, sizeof path))
        return debug_send_error(id, "missing path");
    // A path is required whatever the count, but the folder check applies to positive counts, the
    // ones that ask for images.
    if (count > 0 && !debug_request_folder_ok(path))
        return debug_send_error(id, "path outside the working folder");
    gl_renderer_pass_dump_arm(path, count);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d}", id, count);
}

void handle_render_pass_refuse(int id, const char* line)
{
    // A request without the key turns refusal on, and so does a nonzero value; "on":0 lifts it.
    const int on = json_read_int(line, "on", 1) != 0;
    gl_renderer_pass_force_refuse(on);
    // The status is read after the switch has been set, so it shows what a pass request meets from
    // now on.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"status\":%u}", id, on, u32(psx_mod_render_pass_status()));
}

} // namespace

// As with the overlay table, extern gives the const array external linkage, and the null pair
// closes it.
extern const DebugCommand k_debug_pass_commands[] = {
    { "render_pass_stats", handle_render_pass_stats },
    { "render_pass_dump", handle_render_pass_dump },
    { "render_pass_refuse", handle_render_pass_refuse },
    { nullptr, nullptr },
};
