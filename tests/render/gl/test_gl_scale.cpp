// The internal scale: the choice from request, GPU limit, budget and window policy (the
// edge cases with their exact lines), the switches as the context start reads them on
// llvmpipe, the retry after an allocation failure, and the scale and filter slots.
#include "tests/render/gl/gl_fixture.h"

namespace {

// Budgets are computed in bytes as u64, so 2048 * k_mib is 2^31 and does not overflow a signed
// 32-bit int.
constexpr u64 k_mib = 1ull << 20;

// The arguments are, in order: the requested scale, the largest scale the full surface could have,
// the texture limit, the budget in MiB and the scale of the displayed area. The tests compare
// whole lines, so a change of wording in the renderer must be repeated here.
const char* const k_hiw_line = "corvane: GL internal scale %dx: the full-VRAM surface stops at %dx here (GPU max "
                               "texture %d, budget %llu MiB); keeping VRAM at 1x and the displayed area at %dx "
                               "(high-resolution window)";
const char* const k_clamp_line = "corvane: GL internal scale %dx clamped to %dx (%s; GPU max texture %d, budget %llu "
                                 "MiB)";

// Fits k_hiw_line alone: the arguments go in as three ints, one 64-bit value and one int, and a
// format with another order would be undefined behaviour. k_clamp_line has a string in third place
// and therefore has its own helper below. The cast makes the u64 match %llu whatever type u64 is.
std::string format(const char* fmt, int a, int b, int limit, u64 budget_mib, int w)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, a, b, limit, (unsigned long long)budget_mib, w);
    return buf;
}

// The reason text must end with a space, because the message puts a space after each reason.
// "texture limit " therefore gives "(texture limit ; GPU max texture ...", and two reasons simply
// follow each other.
std::string clamp_line(int r, int n, const char* why, int limit, u64 budget_mib)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, k_clamp_line, r, n, why, limit, (unsigned long long)budget_mib);
    return buf;
}

TEST(GlScaleChoice, EdgeCases)
{
    // One call of gl_choose_scale and its whole result. The full surface is 1024 x 512 times
    // hr_scale, while out_scale is what the displayed area gets; the two differ when hiw is 1. An
    // empty line means that no message may be produced.
    struct Case {
        int request, limit;
        u64 budget;
        int policy; // 1 forced, -1 forbidden, 0 allowed
        int hr, out, hiw;
        u32 reasons;
        std::string line;
    };
    const u64 def = 2048 * k_mib;
    // Limit 8192 allows 8192 / 1024 = 8x. The budget rows agree with a cost of 4 * s * s MiB at
    // scale s: 64 MiB just holds 4x (64) but not 5x (100), and 128 MiB holds 5x but not 6x (144).
    // A limit or budget of 0 means no bound, which leaves the ceiling of 32. Requests below 2
    // never open the window, even when it is forced. The window has bounds of its own: 8x at 64
    // MiB shows 7x and sets a reason bit, yet the message is still the window line.
    const Case cases[] = {
        {0, 16384, def, 0, 1, 1, 0, 0, ""},
        {-5, 16384, def, 1, 1, 1, 0, 0, ""},
        {1, 16384, def, 1, 1, 1, 0, 0, ""},
        {12, 8192, def, -1, 8, 8, 0, GL_CLAMP_TEXTURE_LIMIT, clamp_line(12, 8, "texture limit ", 8192, 2048)},
        {12, 8192, def, 0, 1, 12, 1, 0, format(k_hiw_line, 12, 8, 8192, 2048, 12)},
        {8, 16384, 64 * k_mib, -1, 4, 4, 0, GL_CLAMP_MEMORY_BUDGET, clamp_line(8, 4, "memory budget ", 16384, 64)},
        {8, 16384, 64 * k_mib, 0, 1, 7, 1, GL_CLAMP_TEXTURE_LIMIT, format(k_hiw_line, 8, 4, 16384, 64, 7)},
        {8, 4096, def, 0, 1, 8, 1, 0, format(k_hiw_line, 8, 4, 4096, 2048, 8)},
        {8, 4096, def, -1, 4, 4, 0, GL_CLAMP_TEXTURE_LIMIT, clamp_line(8, 4, "texture limit ", 4096, 2048)},
        {2, 16384, def, 1, 1, 2, 1, 0, format(k_hiw_line, 2, 2, 16384, 2048, 2)},
        {2, 16384, def, 0, 2, 2, 0, 0, ""},
        {8, 16384, 0, -1, 8, 8, 0, 0, ""},
        {8, 0, 0, 0, 8, 8, 0, 0, ""},
        {40, 16384, def, -1, 16, 16, 0, GL_CLAMP_TEXTURE_LIMIT | GL_CLAMP_MEMORY_BUDGET | GL_CLAMP_CEILING,
         clamp_line(40, 16, "texture limit memory budget ceiling ", 16384, 2048)},
        {40, 0, 0, -1, 32, 32, 0, GL_CLAMP_CEILING, clamp_line(40, 32, "ceiling ", 0, 0)},
        // Both tests fail at 9 (limit 8192) and 8 (budget 128 MiB): both bits.
        {9, 8192, 128 * k_mib, -1, 5, 5, 0, GL_CLAMP_TEXTURE_LIMIT | GL_CLAMP_MEMORY_BUDGET,
         clamp_line(9, 5, "texture limit memory budget ", 8192, 128)},
    };
    for (const Case& c : cases) {
        GlScaleChoice got;
        gl_choose_scale({c.request, c.limit, c.budget, c.policy}, &got);
        SCOPED_TRACE(testing::Message() << "request " << c.request << " limit " << c.limit << " budget "
                                        << (c.budget >> 20) << " policy " << c.policy);
        EXPECT_EQ(got.hr_scale, c.hr);
        EXPECT_EQ(got.out_scale, c.out);
        EXPECT_EQ(got.hiw, c.hiw);
        EXPECT_EQ(got.reasons, c.reasons);
        // The message carries no line break; the context start test below adds one when it
        // searches the printed output.
        EXPECT_EQ(std::string(got.message), c.line);
    }
}

TEST(GlScaleChoice, SwitchTexts)
{
    // Unset, empty, signed, padded, suffixed or overflowing text falls back to the default of 2048
    // MiB, so a typing error cannot turn the budget off. A plain "0" does turn it off. 16777217
    // MiB needs more than 32 bits in bytes and must come back exactly.
    EXPECT_EQ(gl_scale_budget(nullptr), 2048 * k_mib);
    EXPECT_EQ(gl_scale_budget(""), 2048 * k_mib);
    EXPECT_EQ(gl_scale_budget("64"), 64 * k_mib);
    EXPECT_EQ(gl_scale_budget("0"), 0u);
    EXPECT_EQ(gl_scale_budget("64MB"), 2048 * k_mib);
    EXPECT_EQ(gl_scale_budget(" 64"), 2048 * k_mib);
    EXPECT_EQ(gl_scale_budget("-1"), 2048 * k_mib);
    EXPECT_EQ(gl_scale_budget("123456789012345678901234567890"), 2048 * k_mib);
    EXPECT_EQ(gl_scale_budget("16777217"), 16777217 * k_mib);
    // The three answers are the policy values of the table above: 1 forced, -1 forbidden, 0
    // allowed. Text that is not a number counts as unset.
    EXPECT_EQ(gl_scale_hiw_policy(nullptr), 0);
    EXPECT_EQ(gl_scale_hiw_policy(""), 0);
    EXPECT_EQ(gl_scale_hiw_policy("1"), 1);
    EXPECT_EQ(gl_scale_hiw_policy("10"), 1);
    EXPECT_EQ(gl_scale_hiw_policy("0"), -1);
    EXPECT_EQ(gl_scale_hiw_policy("yes"), 0);
    // The first four values are limits of which the smallest positive one wins; the fifth is an
    // override that can lower the result but not raise it, so 100000 leaves 16384. Without a
    // positive limit the result is 0, unbounded, unless the override supplies one.
    EXPECT_EQ(gl_scale_limit(16384, 8192, 16384, 16384, 0), 8192);
    EXPECT_EQ(gl_scale_limit(16384, 16384, 16384, 16384, 4096), 4096);
    EXPECT_EQ(gl_scale_limit(16384, 16384, 16384, 16384, 100000), 16384);
    EXPECT_EQ(gl_scale_limit(0, -1, 0, 0, 0), 0);
    EXPECT_EQ(gl_scale_limit(0, 0, 0, 0, 4096), 4096);
}

TEST(GlScaleSlots, ScaleAndFilterAreBounded)
{
    // The scale is held to 1 .. 32 at the nearest end, whereas a filter value out of range falls
    // back to 0 and not to the highest value, 3.
    glb_set_scale(100);
    EXPECT_EQ(s_req_scale, 32);
    glb_set_scale(-3);
    EXPECT_EQ(s_req_scale, 1);
    glb_set_texture_filter(7);
    EXPECT_EQ(glb_texture_filter(), 0u);
    glb_set_texture_filter(3);
    EXPECT_EQ(glb_texture_filter(), 3u);
    glb_set_texture_filter(~0u);
    EXPECT_EQ(glb_texture_filter(), 0u);
    // The slots are globals that outlive the test, so they are left at scale 1 and filter 0.
    glb_set_scale(1);
}

using GlScale = GlTest;

// The switches as the context start reads them, on the real GPU limit.
TEST_F(GlScale, SwitchesAtContextStart)
{
    // A first start without overrides reads the real limit, which the expected lines below must
    // quote. It is shut down again because the switches take effect at a start.
    ASSERT_EQ(start(1), 1);
    const int gpu_limit = s_gl_max_dim;
    gl_renderer_shutdown();
    struct Case {
        const char *max_dim, *budget, *hiw;
        int request;
        int hr, out, hiw_mode;
        std::string line; // a line the start prints ("" none of the two scale lines)
    };
    // These rows need a real limit of at least 8192: the "8192" override must be the value in
    // force, and an 8x request at 64 MiB must fail on the budget alone. "999999" cannot raise the
    // limit, and 2x fits without a message.
    const Case cases[] = {
        {"4096", nullptr, nullptr, 8, 1, 8, 1, format(k_hiw_line, 8, 4, 4096, 2048, 8)},
        {"4096", nullptr, "0", 8, 4, 4, 0, clamp_line(8, 4, "texture limit ", 4096, 2048)},
        {"8192", nullptr, nullptr, 12, 1, 12, 1, format(k_hiw_line, 12, 8, 8192, 2048, 12)},
        {"999999", nullptr, "0", 2, 2, 2, 0, ""},
        {nullptr, "64", "0", 8, 4, 4, 0, clamp_line(8, 4, "memory budget ", gpu_limit, 64)},
        {nullptr, "64", nullptr, 8, 1, 7, 1, format(k_hiw_line, 8, 4, gpu_limit, 64, 7)},
        {nullptr, "", "1", 2, 1, 2, 1, format(k_hiw_line, 2, 2, gpu_limit, 2048, 2)},
        {nullptr, "64MB", "1", 3, 1, 3, 1, format(k_hiw_line, 3, 3, gpu_limit, 2048, 3)},
        {nullptr, "123456789012345678901234567890", "1", 2, 1, 2, 1, format(k_hiw_line, 2, 2, gpu_limit, 2048, 2)},
        {nullptr, "0", "1", 2, 1, 2, 1, format(k_hiw_line, 2, 2, gpu_limit, 0, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "max_dim " << (c.max_dim ? c.max_dim : "unset") << " budget "
                                        << (c.budget ? c.budget : "unset") << " hiw " << (c.hiw ? c.hiw : "unset")
                                        << " request " << c.request);
        // Each round sets the three switches, with nullptr for unset, so that no value of the
        // previous row stays in force.
        set_switch("PSX_GL_MAX_DIM", c.max_dim);
        set_switch("PSX_GL_VRAM_BUDGET_MB", c.budget);
        set_switch("PSX_GL_HIRES_WINDOW", c.hiw);
        std::string lines;
        ASSERT_EQ(start(c.request, &lines), 1) << lines;
        EXPECT_EQ(s_hr_scale, c.hr);
        EXPECT_EQ(s_out_scale, c.out);
        EXPECT_EQ(s_hiw, c.hiw_mode);
        // The public getter reports the displayed scale, not that of the VRAM surface: 8 in the
        // first row, where s_hr_scale is 1.
        EXPECT_EQ(glb_scale(), c.out);
        EXPECT_EQ(s_hr_alloc, c.hr);
        if (c.line.empty()) {
            // The search uses the full prefix because the ready line also contains "internal
            // scale".
            EXPECT_EQ(lines.find("corvane: GL internal scale"), std::string::npos) << lines;
        } else {
            EXPECT_NE(lines.find(c.line + "\n"), std::string::npos) << lines;
        }
        // The two endings exclude each other: a windowed start has " windowed" between the x and
        // the comma.
        const char* ready = c.hiw_mode ? " windowed, mask-bit" : "x, mask-bit";
        EXPECT_NE(lines.find(ready), std::string::npos) << lines;
        gl_renderer_shutdown();
    }
    set_switch("PSX_GL_MAX_DIM", nullptr);
    set_switch("PSX_GL_VRAM_BUDGET_MB", nullptr);
    set_switch("PSX_GL_HIRES_WINDOW", nullptr);
    // With the switches unset the limit is the GPU's again, so an override does not outlast the
    // start that read it.
    ASSERT_EQ(start(1), 1);
    EXPECT_EQ(s_gl_max_dim, gpu_limit);
}

TEST_F(GlScale, AllocationFailureRetriesOneScaleLower)
{
    // Forbidding the window makes the full surface carry the 6x itself; the allocation hook then
    // fails at that scale and lets 5x through.
    set_switch("PSX_GL_HIRES_WINDOW", "0");
    g_gl_test_fail_hr_scale = 6;
    std::string lines;
    ASSERT_EQ(start(6, &lines), 1) << lines;
    const std::string retry = "corvane: GL hr surface 6144x3072 (6x) failed to allocate; retrying at 5x\n";
    const size_t at = lines.find(retry);
    EXPECT_NE(at, std::string::npos) << lines;
    // Searching on from the end of the first message proves that there was a single retry.
    EXPECT_EQ(lines.find("retrying", at + retry.size()), std::string::npos) << lines;
    EXPECT_EQ(s_scale_alloc_retries, 1);
    EXPECT_EQ(s_hr_scale, 5);
    EXPECT_EQ(s_out_scale, 5);
    // The allocated scale and both chosen scales must follow the retry down; a scale left at 6
    // would not match the 5120 x 2560 surface.
    EXPECT_EQ(s_hr_alloc, 5);
    EXPECT_NE(lines.find("internal scale 5x, mask-bit"), std::string::npos) << lines;
    set_switch("PSX_GL_HIRES_WINDOW", nullptr);
}

TEST_F(GlScale, NoScaleAtAllFailsTheStart)
{
    // Below 1x there is nothing to retry, so the start must return 0 and leave no context behind.
    g_gl_test_fail_hr_scale = 1;
    std::string lines;
    EXPECT_EQ(start(1, &lines), 0);
    EXPECT_NE(lines.find("corvane: GL pipeline init failed"), std::string::npos) << lines;
    EXPECT_EQ(s_ctx, nullptr);
}

} // namespace
