// The renderer's exported entry points and the borrowing rule: with the render thread running,
// every entry point that touches GL or shared state borrows the context with its own reason
// (the newest acquire event afterwards) and the plain readers leave no event; the coherence
// ring's reader at the edges of what it still holds; the scale figures before and after the
// context start, and the highest reachable scale.
#include <functional>
#include <string>
#include <vector>

#include "render/gl/gl_dynres.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/render_thread.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "tests/render/gl/gl_present_fixture.h"

namespace {

// Each test changes process-wide state: the chosen backend, the render thread, an environment
// switch. The fixture undoes all of it, so a new test that touches further globals needs its reset
// added here.
class GlEntryPoints : public GlPresentTest {
protected:
    // GoogleTest runs this even when an ASSERT has ended the body early, so the cleanup belongs
    // here and not at the end of a test. The render thread is stopped first, before the backend
    // changes and the base fixture tears down what the thread works with.
    void TearDown() override
    {
        gl_renderer_render_thread_stop();
        gr_set_backend(0);
        // Set only by the scale test; put back here so the value does not carry over into a later
        // test in the same process.
        set_switch("PSX_GL_MAX_DIM", nullptr);
        GlPresentTest::TearDown();
    }
};

// One call and the reason its borrow must record. The reason is compared as text with the newest
// acquire event; with a null reason the acquire counter must not move.
struct EntryCase {
    const char* reason; // null: reads without borrowing
    std::function<void()> call;
};

TEST_F(GlEntryPoints, EachBorrowLeavesItsReasonAndReadersLeaveNone)
{
    gr_set_backend(1);
    gpu_set_power_on_video_mode(0);
    gpu_init();
    ASSERT_EQ(open(320, 240, 1), 1);
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    // Static storage lets the lambdas below use these buffers without capturing them. Their
    // contents are never checked: they only give the calls somewhere to write.
    static u16 words[16];
    static u32 pixels[64 * 64];
    static u64 u64s[16];
    static s32 s32s[16];
    static int ints[8];
    static double doubles[8];
    static u8 bytes[64];
    // An automatic variable, unlike the buffers above, so its lambda captures it by reference.
    // That holds because the table and the triangle live in the same test body.
    const GlProjectedVertex tri[3] = {{0, 0, 1, 0, 0, 1, 1, 1}, {8, 0, 1, 8, 0, 1, 1, 1}, {0, 8, 1, 0, 8, 1, 1, 1}};
    // A setter and its getter may share one reason, as with fmv_chroma and post_aa, so a reason
    // names a group of calls and not always a single one. Dynamic resolution stays off throughout,
    // which is what lets the step and request rows expect no borrow.
    const std::vector<EntryCase> cases = {
        {"set_swap_interval", [] { gl_renderer_set_swap_interval(1); }},
        {"get_swap_interval", [] { gl_renderer_get_swap_interval(); }},
        {"sync_cpu", [] { gl_renderer_sync_cpu(); }},
        {"flush_cpu_uploads", [] { gl_renderer_flush_cpu_uploads(); }},
        {"restage_vram_after_savestate", [] { gl_renderer_restage_vram_after_savestate(); }},
        {"invalidate_present", [] { gl_renderer_invalidate_present(); }},
        {"set_cpu_auth_dual", [] { gl_renderer_set_cpu_auth_dual(0); }},
        {nullptr, [] { gl_renderer_cpu_auth_dual(); }},
        {"fbo_peek", [] { gl_renderer_fbo_peek(0, 0, 4, 1, words); }},
        {nullptr, [] { gl_renderer_fbo_peek_deferred(0, 0, 4, 1, words); }},
        {"vram_diff", [] { gl_renderer_vram_diff(nullptr, nullptr, nullptr, nullptr); }},
        {"set_dynamic_resolution", [] { gl_renderer_set_dynamic_resolution(0); }},
        {nullptr, [] { gl_renderer_dynamic_resolution_ceiling(); }},
        {nullptr, [] { gl_renderer_step_internal_scale_now(2); }}, // no ceiling: nothing to do
        {nullptr, [] { gl_renderer_request_internal_scale(2); }},
        {nullptr, [] {
             GlDynresStats st;
             gl_renderer_dynres_stats(&st);
         }},
        {nullptr, [] { gl_renderer_host_ledger(u64s); }},
        {nullptr, [] { gl_renderer_texture_banks_supported(); }},
        {"select_texture_bank", [] { gl_renderer_select_texture_bank(0); }},
        {"select_texture_bank_live_clut", [] { gl_renderer_select_texture_bank_live_clut(0); }},
        {"forget_texture_bank_range", [] { gl_renderer_forget_texture_bank_range(0, 1); }},
        {"clear_hd_texture_cache", [] { gl_renderer_clear_hd_texture_cache(); }},
        {"set_hd_texture_mode", [] { gl_renderer_set_hd_texture_mode(0); }},
        {"scale_info", [] {
             GlScaleInfo info;
             gl_renderer_scale_info(&info);
         }},
        {"coh_total", [] { gl_renderer_coh_total(); }},
        {"coh_get", [] {
             // Only the borrow is checked, not whether event 0 exists; what the reader answers is
             // covered by the coherence ring test.
             GlCohEvent e;
             gl_renderer_coh_get(0, &e);
         }},
        {"pres_total", [] { gl_renderer_pres_total(); }},
        {"pres_get", [] { gl_renderer_pres_get(0, bytes); }},
        {"diag", [] { gl_renderer_diag(ints, s32s, s32s + 5); }},
        {"perf_prim_split", [] { gl_renderer_perf_prim_split(doubles); }},
        {"perf_aggregate", [] {
             GlPerfAggregate a;
             gl_renderer_perf_aggregate(-1, &a);
         }},
        {nullptr, [] { gl_renderer_runtime_diag(u64s); }},
        {nullptr, [&tri] { gl_renderer_draw_projected_triangle(tri, 0, 0, 0, 1, -1, 1); }}, // recorded: command 28
        // Every other entry point that borrows, with its own reason.
        {"set_texture_window_batching", [] { gl_renderer_set_texture_window_batching(1); }},
        {"batch_diag", [] { gl_renderer_batch_diag(u64s); }},
        {"batch_sites", [] { gl_renderer_batch_sites(0, ints, u64s, 4); }},
        {"set_pgxp_depth", [] { gl_renderer_set_pgxp_depth(0); }},
        {"set_pgxp_color_perspective", [] { gl_renderer_set_pgxp_color_perspective(0); }},
        {"set_pgxp_seam", [] { gl_renderer_set_pgxp_seam(0); }},
        {"set_pgxp_depth_threshold", [] { gl_renderer_set_pgxp_depth_threshold(0.5f); }},
        {"pgxp_depth_clear_reasons", [] { gl_renderer_pgxp_depth_clear_reasons(u64s); }},
        {"pgxp_render_stats", [] { gl_renderer_pgxp_render_stats(u64s, u64s + 1, u64s + 2); }},
        {"present_hold_last", [] { gl_renderer_present_hold_last(); }},
        {"set_interpolation", [] { gl_renderer_set_interpolation(0, 60.0, 0.0, 60.0, 0); }},
        {"set_interpolation_blend", [] { gl_renderer_set_interpolation_blend(0); }},
        {"set_interpolation_source", [] { gl_renderer_set_interpolation_source(0); }},
        {"interpolation_diag", [] {
             gl_renderer_interpolation_diag(ints, ints + 1, ints + 2, doubles, doubles + 1, u64s);
         }},
        {"interpolation_source_diag",
         [] { gl_renderer_interpolation_source_diag(ints, ints + 1, u64s, u64s + 1); }},
        {"present_rect_dirty", [] { gl_renderer_present_rect_dirty(0, 0, 8, 8); }},
        {"set_bezel", [] { gl_renderer_set_bezel(nullptr, 0, 0); }},
        {"set_display_aspect", [] { gl_renderer_set_display_aspect(4, 3); }},
        {"set_fmv_filter", [] { gl_renderer_set_fmv_filter(0); }},
        {"set_scanlines", [] { gl_renderer_set_scanlines(0, 0.5f); }},
        {"set_post_gamma", [] { gl_renderer_set_post_gamma(1.0f); }},
        {"fmv_chroma", [] { gl_renderer_set_fmv_chroma_smoothing(0); }},
        {"fmv_chroma", [] { gl_renderer_fmv_chroma_smoothing(); }},
        {"fmv_chroma_stats", [] { gl_renderer_fmv_chroma_frames(); }},
        {"present_d24", [] { gl_renderer_note_present_depth24(0); }},
        {"present", [] { gl_renderer_present(pixels, 64, 64, 0, 0, 0); }},
        {"capture_display_hires", [] { gl_renderer_capture_display_hires(pixels, 64 * 4, 0, 0, 16, 16); }},
        {"read_display_hires", [] { gl_renderer_read_display_hires(0, 0, 16, 16, pixels, 64 * 64, ints, ints + 1); }},
        {"post_aa", [] { gl_renderer_set_post_aa(0); }},
        {"post_aa", [] { gl_renderer_post_aa(); }},
        {"post_aa_stats", [] { gl_renderer_post_aa_passes(); }},
        {"present_blank", [] { gl_renderer_present_blank(); }},
        {"present_probe_reset", [] { gl_renderer_present_probe_reset(); }},
        {"present_probe_take", [] { gl_renderer_present_probe_take(u64s, u64s + 1, u64s + 2, ints); }},
        {"texture_lod", [] { gl_renderer_set_texture_lod(0, 1); }},
        {"accurate_blending", [] { gl_renderer_set_accurate_blending(1); }},
        {"set_wide_fast", [] { gl_renderer_set_wide_fast(1); }},
        {"set_ws_ablate", [] { gl_renderer_set_ws_ablate(0); }},
        {"wide_triangle_recovery_count", [] { gl_renderer_wide_triangle_recovery_count(); }},
    };
    // The index goes into the failure messages because the cases without a reason have no other
    // name.
    for (size_t i = 0; i < cases.size(); i++) {
        const EntryCase& c = cases[i];
        // Hands the context back before each case. If it were still held from the case before, the
        // next call would have nothing to acquire and its borrow would not be counted.
        gl_renderer_render_thread_frame_boundary();
        ASSERT_EQ(rt_held(), 0) << i << ": handed back";
        RtStats before{}, after{};
        // Taken after the hand-back, so the difference between the two counts belongs to this one
        // call.
        rt_get_stats(&before);
        c.call();
        rt_get_stats(&after);
        if (!c.reason) {
            // The counter alone decides here: the newest event would still be the one an earlier
            // case left.
            EXPECT_EQ(after.acquires, before.acquires) << "case " << i << " borrowed";
            continue;
        }
        // Exactly one more: a call that acquired twice, or not at all, fails too.
        EXPECT_EQ(after.acquires, before.acquires + 1) << c.reason;
        RtAcquireEvent ev[1];
        // Room for one event returns the newest. The assertion keeps the next line from reading an
        // unfilled entry.
        ASSERT_EQ(rt_acquire_events(ev, 1), 1);
        EXPECT_STREQ(ev[0].reason, c.reason);
    }
}

TEST_F(GlEntryPoints, CoherenceRingReaderHoldsTheLast65536)
{
    ASSERT_EQ(start(1), 1);
    // 70000 is more than the 65536 the ring holds, so the oldest events are overwritten. The x
    // value carries the loop index modulo 1024 and so tells neighbouring events apart.
    for (int i = 0; i < 70000; i++)
        coh_log(GL_COH_FILL, i & 1023, 0, i & 1023, 0);
    // The start may log events of its own, so the total can exceed 70000. The indices below
    // therefore count back from the total and not up from zero.
    const u64 total = gl_renderer_coh_total();
    ASSERT_GE(total, 70000u);
    GlCohEvent e{};
    // Indices start at zero, so the total is one past the newest event.
    EXPECT_EQ(gl_renderer_coh_get(total, &e), 0);
    // One older than the oldest event still held.
    EXPECT_EQ(gl_renderer_coh_get(total - 65537, &e), 0);
    ASSERT_EQ(gl_renderer_coh_get(total - 65536, &e), 1);
    EXPECT_EQ(e.kind, GL_COH_FILL);
    // The newest event has i = 69999, so the oldest held is 65535 before it: i = 4464, and 4464 &
    // 1023 is 368.
    EXPECT_EQ(e.x0, s16((69999 - 65535) & 1023));
    ASSERT_EQ(gl_renderer_coh_get(total - 1, &e), 1);
    // 69999 & 1023 is 367, one less than at the oldest event, so a read that is one slot off shows
    // up at either end.
    EXPECT_EQ(e.x0, s16(69999 & 1023));
}

TEST_F(GlEntryPoints, ScaleFiguresBeforeAndAfterTheStart)
{
    GlScaleInfo info{};
    EXPECT_EQ(gl_renderer_scale_info(nullptr), 0);
    glb_set_scale(3);
    // Before the context starts the answer is 0, yet the struct is still filled: the requested
    // scale is reported and the figures for the surface are zero.
    EXPECT_EQ(gl_renderer_scale_info(&info), 0);
    EXPECT_EQ(info.requested, 3);
    EXPECT_EQ(info.displayed, 0);
    EXPECT_EQ(info.surface_w, 0);
    EXPECT_EQ(info.surface_h, 0);
    EXPECT_EQ(info.scale, 0);

    set_switch("PSX_GL_MAX_DIM", "16384");
    ASSERT_EQ(start(3), 1);
    ASSERT_EQ(gl_renderer_scale_info(&info), 1);
    EXPECT_EQ(info.requested, 3);
    EXPECT_EQ(info.displayed, 3);
    EXPECT_EQ(info.scale, 3);
    // 1024 x 512 at 3x.
    EXPECT_EQ(info.surface_w, 3072);
    EXPECT_EQ(info.surface_h, 1536);
    EXPECT_EQ(info.window_w, 320);
    EXPECT_EQ(info.window_h, 240);
    EXPECT_EQ(info.budget_mib, 2048);
    // The reported limit can differ from the switch's value, so the reachable scale is checked
    // only when it is the expected one.
    if (info.limit == 16384) {
        EXPECT_EQ(info.reachable, 32) << "16x for the full surface, 32x for the window";
    }
    EXPECT_EQ(info.ceiling, 0);

    // Zero for the limit or the budget means no bound from it, and the answer stays within 1 to
    // 32. With a limit, these rows give limit / 512: 8192 gives 16, and a 256 MiB budget does not
    // lower the 32 for 16384. Without one, they match 4 MiB times the square of the scale: 22
    // takes 1936 MiB, 23 would take 2116, over the 2048 budget; 3 MiB is too little even for 1x
    // and still gives 1.
    struct Case {
        int limit;
        u64 budget_mib;
        int reachable;
    } cases[] = {
        {16384, 2048, 32}, {8192, 2048, 16}, {4096, 0, 8}, {16384, 256, 32}, {0, 0, 32},
        {0, 4096, 32},     {0, 2048, 22},    {0, 3, 1},    {1024, 2048, 2},
    };
    // The shift turns MiB into bytes. The budget is 64-bit because 4096 MiB is 2^32 bytes, which
    // would not fit in 32.
    for (const Case& c : cases)
        EXPECT_EQ(gl_scale_reachable(c.limit, c.budget_mib << 20), c.reachable) << c.limit << " " << c.budget_mib;
}

} // namespace
