// What mod code sees of render passes: the entry points that run a pass, a stereo pair, a
// local view or a local pair, the status queries, the plan of in-between passes per frame,
// the camera overrides a pass may set, the rate activation, and the session statistics with
// their reset (start-up calls it before every run).
#include <cstdlib>
#include <cstring>

#include "render/pipeline/render_pass_internal.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/gte/gte_projection.h"

// Checks what a mod asks for and hands it on: passes and pairs go to render_transaction and
// render_pair, while planning, presentation and frame interpolation go through g_render_pass_ops.
// psx_mod_render_pass_frame joins the parts: it sets the blend from the pass status, asks for a
// plan and runs one pass per planned phase. A successful plan leaves its serial, period and
// open-generation flag in shared variables. The view setters and the guest span work only while
// g_psx_render_pass_active is set.
u64 s_plan_serial;
u32 s_plan_period = 2;
u8 s_netplay_allowed;

namespace {

// Remembers whether passes were last found unavailable, so the blend setter is called on a change
// and not on every frame.
u8 s_crossfade;

} // namespace

int psx_mod_render_pass(CPUState* ctx, const ZUDIvaRenderRect* rect, RenderPassCallback cb, void* user)
{
    return render_transaction(ctx, rect, cb, user, RP_KIND_PASS);
}

int psx_mod_render_stereo(CPUState* ctx, const ZUDIvaRenderRect* rect, RenderPassCallback cb, void* user)
{
    return render_pair(ctx, rect, cb, user, 0);
}

int psx_mod_render_local_pair(CPUState* ctx, const ZUDIvaRenderRect* rect, RenderPassCallback cb, void* user)
{
    return render_pair(ctx, rect, cb, user, 1);
}

// Checks its arguments here and records a refusal in s_attempt and last_failure itself, because
// render_transaction is not reached in that case.
int psx_mod_render_local_view(CPUState* ctx, const ZUDIvaRenderRect* rect, RenderPassCallback cb, void* user)
{
    s_stats.local_attempts++;
    // The edges are inclusive for PlayStation VRAM of 1024 by 512 pixels: x 960 with w 64 passes,
    // w 65 is refused. The null test must stay first.
    if (!rect || rect->struct_size < 16 || rect->x + rect->w > 1024 || rect->y + rect->h > 512) {
        s_stats.argument_refused++;
        std::memset(&s_attempt, 0, sizeof s_attempt);
        if (rect)
            s_attempt.struct_size = rect->struct_size;
        s_attempt.reason = "arguments";
        s_attempt.status = u32(transaction_status(RP_STATUS_LOCAL_VIEW));
        s_stats.last_failure = s_attempt;
        return 0;
    }
    // Works on a copy so that clearing word does not write into the mod's own record.
    ZUDIvaRenderRect copy = *rect;
    copy.word = 0;
    return render_transaction(ctx, &copy, cb, user, RP_KIND_LOCAL_VIEW);
}

int psx_mod_render_pass_plan(u32 period, u32 offset, s32* alphas, u32 capacity)
{
    // Cleared before any check, so a refused or empty plan also ends the generation opened by the
    // previous one.
    s_open_generation = 0;
    if (offset > 8 || period < 1 || period > 8 || !alphas || !capacity || transaction_status(RP_STATUS_PASS) != 0)
        return 0;
    u32 wanted = 0;
    const u32 n = g_render_pass_ops.plan(period, offset, alphas, capacity, &wanted);
    s_stats.wanted += wanted;
    if (!n) {
        // Getting no phases counts as a refusal only when some were wanted; a window without any
        // wanted phase is not a failure.
        if (wanted)
            s_stats.refused++;
        return 0;
    }
    s_plan_serial++;
    s_stats.plans++;
    s_stats.planned += n;
    s_open_generation = 1;
    s_plan_period = period;
    return int(n);
}

int psx_mod_render_pass_frame(CPUState* ctx, const ZUDIvaRenderPassFrame* frame, RenderPassCallback cb, void* user)
{
    const int status = transaction_status(RP_STATUS_PASS);
    // Evaluated before the arguments are checked, so the blend follows the pass status even on a
    // call that is then refused. Status 2 or 3 selects blend 1, anything else blend 2.
    const u8 unavailable = status == 2 || status == 3;
    if (unavailable != s_crossfade) {
        s_crossfade = unavailable;
        g_render_pass_ops.set_frame_interpolation_blend(unavailable ? 1 : 2);
    }
    if (!frame || !ctx || !cb || frame->struct_size < 20 || !frame->period || !frame->w || !frame->h)
        return 0;
    s32 alphas[16];
    const int n = psx_mod_render_pass_plan(frame->period, frame->offset, alphas, 16);
    int captured = 0;
    for (int i = 0; i < n; i++) {
        const ZUDIvaRenderRect rect = {16, u32(alphas[i]), frame->x, frame->y, frame->w, frame->h};
        // Adds up the results, so a pass that returns 0 does not stop the remaining phases. With
        // an empty plan the loop does not run and the result is 0.
        captured += psx_mod_render_pass(ctx, &rect, cb, user);
    }
    return captured;
}

int psx_mod_render_pass_status(void) { return transaction_status(RP_STATUS_PASS); }
int psx_mod_render_local_view_status(void) { return transaction_status(RP_STATUS_LOCAL_VIEW); }
int psx_mod_render_stereo_status(void) { return s_pair_busy ? RENDER_PASS_BUSY : transaction_status(RP_STATUS_STEREO); }

int psx_mod_run_guest_span(CPUState* ctx, u32 start, u32 stop)
{
    if (!g_psx_render_pass_active)
        return 0;
    if (dirty_ram_run_span(ctx, start, stop, 1000000)) {
        s_stats.spans++;
        return 1;
    }
    s_stats.span_failures++;
    return 0;
}

int psx_mod_render_view(const ZUDIvaRenderView* view)
{
    if (!g_psx_render_pass_active || !view || view->struct_size < 76 || view->mode > 1 ||
        view->reference_distance > 0xFFFFu)
        return 0;
    // GTE rotation entries are fixed point with 4096 as 1.0, so each one is held to the range from
    // -1.0 to 1.0. A refusal in any of these checks leaves the current pose untouched.
    for (s32 r : view->rotation)
        if (r < -4096 || r > 4096)
            return 0;
    for (s32 t : view->translation)
        if (t < -65536 || t > 65536)
            return 0;
    if (view->mode == 1 && (view->x_scale <= 0 || view->y_scale <= 0))
        return 0;
    static_assert(sizeof(GteRenderPose) == sizeof(ZUDIvaRenderView), "the view record is the pose");
    GteRenderPose pose;
    std::memcpy(&pose, view, sizeof pose);
    // Needs no undo here: checkpoint_save kept the earlier pose and checkpoint_restore sets it
    // again after the pass.
    gte_render_pose_set(&pose);
    return 1;
}

int psx_mod_render_view_offset(s32 x, s32 y, s32 z)
{
    if (!g_psx_render_pass_active)
        return 0;
    const GteRenderView v = {x, y, z};
    gte_render_view_set(&v);
    return 1;
}

int psx_mod_local_view_scope(void) { return s_local_scope; }

int psx_mod_set_render_pass_netplay(int allow)
{
    s_netplay_allowed = allow != 0;
    return 1;
}

int psx_mod_set_render_pass_flip(u32 flip)
{
    if (flip > 1)
        return 0;
    g_render_pass_ops.set_flip_shown(flip == 1);
    return 1;
}

int psx_mod_set_stereo_presentation(u32 mode)
{
    return mode <= 1 ? g_render_pass_ops.stereo_set_presentation(mode) : 0;
}

int psx_mod_set_local_pair_presentation(int mode) { return g_render_pass_ops.local_pair_set_presentation(mode); }

int psx_mod_activate_render_pass_rate(const char* package, const char* feature, const char* option, u32 flip)
{
    const RenderPassOps& ops = g_render_pass_ops;
    char value[16] = {};
    u32 rate = 0;
    // The rate stays 0 for a missing or empty option, for "display" and for text that is not a
    // plain number. "60" gives 60, "60x" gives 0.
    if (ops.option_value(package, feature, option, value, sizeof value) && std::strcmp(value, "display") != 0 &&
        value[0]) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(value, &end, 10);
        // strtoul also accepts leading blanks and a minus sign, which would wrap "-5" to a huge
        // value, so the first character must be a digit. The upper limit matters where unsigned
        // long has 64 bits.
        if (*end == 0 && value[0] >= '0' && value[0] <= '9' && v <= 0xFFFFFFFFul)
            rate = u32(v);
    }
    // Matches the blend 2 set just below, so the next frame call sees a change only if passes are
    // unavailable.
    s_crossfade = 0;
    if (!ops.set_frame_interpolation_source(1) || !psx_mod_set_render_pass_flip(flip) ||
        !ops.set_frame_interpolation_blend(2))
        return 0;
    return ops.set_frame_interpolation(rate);
}

void render_pass_get_stats(RenderPassStats* out)
{
    if (!out)
        return;
    *out = s_stats;
    // The live counts are kept in their own array, so they replace whatever s_stats holds in that
    // field.
    std::memcpy(out->dropped, g_render_pass_dropped_writes, sizeof out->dropped);
}

void render_stereo_get_stats(RenderStereoStats* out)
{
    if (out)
        *out = s_stereo;
}

int render_pass_netplay_enabled(void) { return s_netplay_allowed; }

// Returns session state to its defaults, including the netplay permission, which a mod has to
// grant again. s_plan_serial is not cleared here.
void render_pass_reset_session(void)
{
    s_netplay_allowed = 0;
    s_stats = RenderPassStats{};
    std::memset(g_render_pass_dropped_writes, 0, sizeof g_render_pass_dropped_writes);
    s_open_generation = 0;
    s_plan_period = 2; // the last session's plan is no plan of this one
    s_device_read_fault = 0;
    s_restored_valid = 0;
    s_attempt = RenderPassAttempt{};
    s_stereo = RenderStereoStats{};
    s_pair_busy = 0;
    s_pair_retry = 0;
    g_render_pass_ops.stereo_reset();
    g_render_pass_ops.set_flip_shown(0);
}
