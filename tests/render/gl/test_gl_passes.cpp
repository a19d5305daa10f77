// Render-pass transactions through the OpenGL renderer: guest functions draw through GP0 in
// the interpreter from pass callbacks, and afterwards the CPU image and the raw and scaled
// surfaces (read back whole) are compared byte for byte with their state before the pass;
// writes outside the rectangle are journaled and undone or refused, a kept local view stays in
// the scaled surface only.
#include <gtest/gtest.h>

#include <cstring>

#include "render/gl/gl_present_internal.h"
#include "tests/render/gl/gl_pass_fixture.h"

namespace {

RenderPassStats pass_stats(void)
{
    RenderPassStats s;
    render_pass_get_stats(&s);
    return s;
}

// The 15-bit colour of a 24-bit GP0 colour, as the surfaces hold it.
u16 rgb15(u32 bgr) { return u16((bgr & 0xF8) >> 3 | (bgr >> 8 & 0xF8) << 2 | (bgr >> 16 & 0xF8) << 7); }

std::string stereo_failure(void)
{
    RenderStereoStats s;
    render_stereo_get_stats(&s);
    return s.last_failure ? s.last_failure : "";
}

} // namespace

TEST_F(GlPassMachine, DiscardedPassesLeaveEveryVramFormAsBeforeAndJournaledWritesAreUndone)
{
    setenv("PSX_RENDER_PASS_VERIFY", "1", 1);
    for (int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        start(scale);
        render_pass_reset_session(); // a pair slower than its budget would shed the next one
        seed_vram();
        const GlVramForms before = gl_read_vram_forms();
        const u64 journaled = gl_renderer_pass_journaled(), reused = gl_renderer_pass_backups_reused();
        const RenderPassStats s0 = pass_stats();
        // Each eye of a stereo pair draws inside its rectangle and fills outside it (the fill is
        // journaled, once per eye); both eyes are captured, then discarded. The GPU-only
        // rectangle stays unread: the CPU image keeps its stale words.
        ASSERT_EQ(run(psx_mod_render_stereo, 64, 32, 128, 64,
                      {rect(64, 32, 128, 64, 0x3020F0), rect(96, 48, 16, 16, 0x10F010), fill(608, 304, 32, 8, 0xFF)},
                      8),
                  1)
            << stderr_text << stereo_failure();
        const RenderPassStats s1 = pass_stats();
        EXPECT_EQ(s1.passes - s0.passes, 2u);
        EXPECT_EQ(s1.verify_checks - s0.verify_checks, 2u);
        EXPECT_EQ(s1.verify_mismatch, s0.verify_mismatch) << stderr_text;
        EXPECT_EQ(gl_renderer_pass_verify_vram(), 1);
        EXPECT_EQ(gl_renderer_pass_journaled() - journaled, 2u);
        EXPECT_EQ(gl_renderer_pass_backups_reused() - reused, 1u) << "the second eye reuses the first one's";
        EXPECT_EQ(gl_vram_forms_diff(before, gl_read_vram_forms()), "");
        EXPECT_EQ(gl_renderer_pass_active(), 0);

        // The left eye holds what the pass drew: the big rectangle with the small one in it.
        GLuint fbo = 0, tex = 0;
        int w = 0, h = 0;
        ASSERT_EQ(stereo_shown_eye(0, &fbo, &tex, &w, &h), 1);
        ASSERT_EQ(w, 128 * scale);
        ASSERT_EQ(h, 64 * scale);
        const std::vector<u8> eye = gl_texture_rgba(tex, w, h);
        auto word_at = [&](int x, int y) {
            const u8* p = &eye[(size_t(y * scale) * w + size_t(x * scale)) * 4];
            return u16(p[0] >> 3 | (p[1] >> 3) << 5 | (p[2] >> 3) << 10);
        };
        EXPECT_EQ(word_at(2, 2), rgb15(0x3020F0));
        EXPECT_EQ(word_at(36, 20), rgb15(0x10F010));
        stop();
    }
}

TEST_F(GlPassMachine, AWriteWhoseJournalCannotBeMadeIsRefusedAndRollsThePassBack)
{
    start(2);
    seed_vram();
    gl_renderer_sync_cpu(); // what a local pair's begin does first
    const GlVramForms before = gl_read_vram_forms();
    const RenderPassStats s0 = pass_stats();
    g_gl_test_pass_journal_fail = 1;
    EXPECT_EQ(run(psx_mod_render_local_pair, 64, 32, 128, 64, {rect(64, 32, 128, 64, 0xF0), fill(608, 304, 32, 8, 0xFF)}),
              0);
    const RenderPassStats s1 = pass_stats();
    EXPECT_EQ(s1.vram_leaks - s0.vram_leaks, 1u);
    EXPECT_EQ(s1.aborted - s0.aborted, 1u);
    EXPECT_NE(stderr_text.find("corvane: render pass refused fill 608,304 32x8 outside 64,32 128x64"),
              std::string::npos)
        << stderr_text;
    EXPECT_NE(stderr_text.find("corvane: render pass rolled back (VRAM write outside the pass rect)"),
              std::string::npos)
        << stderr_text;
    EXPECT_EQ(gl_vram_forms_diff(before, gl_read_vram_forms()), "");
    EXPECT_EQ(gl_renderer_pass_active(), 0);
}

TEST_F(GlPassMachine, AKeptLocalViewStaysInTheScaledSurfaceOnlyAndMarksItsTiles)
{
    start(2);
    seed_vram();
    RenderPassOps ops = k_render_pass_ops_real;
    ops.netplay_active = [] { return 1; }; // local views exist only in a match
    g_render_pass_ops = ops;
    gl_renderer_set_cpu_auth_dual(1);
    gl_renderer_flush_cpu_uploads();
    std::memset(s_present_dirty, 0, sizeof s_present_dirty);
    const GlVramForms before = gl_read_vram_forms();
    const u64 commits = gl_renderer_pass_local_commits();
    const int ok = run(psx_mod_render_local_view, 80, 40, 100, 50, {rect(80, 40, 100, 50, 0x0000F8)});
    g_render_pass_ops = k_render_pass_ops_real;
    ASSERT_EQ(ok, 1) << stderr_text;
    EXPECT_EQ(gl_renderer_pass_local_commits() - commits, 1u);
    const GlVramForms after = gl_read_vram_forms();
    EXPECT_EQ(after.cpu, before.cpu) << "the CPU image is as before";
    EXPECT_EQ(after.raw, before.raw) << "the raw surface is as before";
    // The scaled surface holds the view inside the rectangle and nothing else changed.
    const int S = 2;
    long inside = 0, outside = 0;
    for (int y = 0; y < 512 * S; y++)
        for (int x = 0; x < 1024 * S; x++) {
            const size_t i = (size_t(y) * 1024 * S + size_t(x)) * 4;
            const bool in = x >= 80 * S && x < 180 * S && y >= 40 * S && y < 90 * S;
            const bool red = after.scaled[i] == 0xF8 && after.scaled[i + 1] == 0 && after.scaled[i + 2] == 0;
            if (in)
                inside += red;
            else
                outside += std::memcmp(&after.scaled[i], &before.scaled[i], 4) != 0;
        }
    EXPECT_EQ(inside, 100L * 50 * S * S);
    EXPECT_EQ(outside, 0);
    // Tiles of columns 80..179 (5..11) and rows 40..89 (2..5) are marked, no other.
    for (int band = 0; band < 32; band++) {
        const u64 want = band >= 2 && band <= 5 ? ((1ull << 12) - 1) & ~((1ull << 5) - 1) : 0;
        EXPECT_EQ(s_present_dirty[band], want) << "band " << band;
    }
}

TEST_F(GlPassMachine, VerificationReportsADrawingOutsideTheRectangleThatNoPolicyStopped)
{
    setenv("PSX_RENDER_PASS_VERIFY", "1", 1);
    start(1);
    seed_vram();
    gl_renderer_set_cpu_auth_dual(1); // the software rasteriser draws into the CPU image too
    const RenderPassStats s0 = pass_stats();
    // Primitives are clipped by the drawing area only: one outside the pass rectangle stays in
    // the CPU image, which the hash covers whole.
    EXPECT_EQ(run(psx_mod_render_local_pair, 64, 32, 128, 64, {rect(700, 400, 16, 16, 0xF0F0F0)}), 0);
    EXPECT_EQ(gl_renderer_pass_verify_vram(), 0);
    EXPECT_GT(pass_stats().verify_mismatch, s0.verify_mismatch);
    EXPECT_EQ(stereo_failure(), "restore_verify");
    EXPECT_NE(stderr_text.find("corvane: RENDER PASS VERIFY mismatch"), std::string::npos) << stderr_text;
}

// The mask stencil under a pass: whatever an eye leaves in it inside the rectangle is put back
// at the end, by the direct image copy and by the blit the older contexts use, at both scales.
TEST_F(GlPassMachine, TheMaskStencilUnderTheRectangleIsPutBackAfterEachEye)
{
    auto stencil = [](int x, int y, int w, int h) {
        std::vector<u8> out(size_t(w) * size_t(h));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
        glReadPixels(x, y, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, out.data());
        p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return out;
    };
    // A stencil value in a scaled-surface rectangle, standing for mask-setting drawing.
    auto mark = [](int x, int y, int w, int h, int value) {
        p_glBindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        glStencilMask(0xFF);
        glClearStencil(value);
        glClear(GL_STENCIL_BUFFER_BIT);
        glClearStencil(0);
        glDisable(GL_SCISSOR_TEST);
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    };
    for (int blit : {0, 1})
        for (int scale : {1, 2}) {
            SCOPED_TRACE("blit " + std::to_string(blit) + " scale " + std::to_string(scale));
            g_gl_test_pass_stencil_blit = blit;
            start(scale);
            const int S = scale;
            ASSERT_EQ(gl_renderer_local_pair_begin(64, 32, 64, 48, 0), 1); // the surfaces made current
            EXPECT_EQ(gl_renderer_stereo_end(0, 0), 1);
            mark(80 * S, 40 * S, 16 * S, 16 * S, 1); // what the pass backs up holds two values
            const std::vector<u8> before = stencil(64 * S, 32 * S, 64 * S, 48 * S);
            ASSERT_NE(before.front(), before[size_t(10 * S) * 64 * S + size_t(20 * S)]);
            for (u32 eye = 0; eye < 2; eye++) {
                ASSERT_EQ(gl_renderer_local_pair_begin(64, 32, 64, 48, eye), 1);
                mark(64 * S, 32 * S, 64 * S, 48 * S, int(eye) + 2);
                EXPECT_EQ(gl_renderer_stereo_end(eye, 1), 1);
                EXPECT_TRUE(stencil(64 * S, 32 * S, 64 * S, 48 * S) == before) << "eye " << eye;
            }
            stop();
        }
    g_gl_test_pass_stencil_blit = 0;
}
