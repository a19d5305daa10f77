// The interpreter's own widescreen classifiers on hand-assembled code (GNU as): the
// automatic screen-cull test widens an SLTI against the width in a routine that also
// compares the height, and classifies again once the code around it is rewritten; the
// backdrop classification finds the two scroll sites after a camera MULT by 0x66666667
// and rejects the near misses (the halfword at 0x1F800174, equal immediates); a keep site
// makes a taken BEQ fall through only while the margin is positive.
#include <string>
#include <vector>

#include "runtime/dispatch/interp/interp_ws_hooks.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "tests/dispatch/interp/interp_fixture.h"
#include "tests/support/gnu_as.h"

namespace {

class InterpWs : public InterpTest {
protected:
    void SetUp() override
    {
        InterpTest::SetUp();
        gpu_write_gp1(0x08000001u); // 320 wide
    }
    void TearDown() override
    {
        gpu_ws_set_auto_hooks(0, 0);
        gpu_ws_set_adaptive_backdrop_preload(0);
        const u32 none = 0;
        gpu_ws_set_branch_cull_sites(&none, 0, &none, 0, &none, 0);
        gpu_ws_configure(4, 3, 0, 0, 0);
        gpu_ws_set_full_2d(0);
        InterpTest::TearDown();
    }

    u32 place_asm(const std::vector<std::string>& lines, u32 at = CODE)
    {
        const std::vector<u32> words = gnu_as_words(lines);
        u32 a = at;
        for (u32 w : words) {
            psx_write_word(a, w);
            a += 4;
        }
        return a;
    }
};

TEST_F(InterpWs, AutomaticCullSiteWidensAndForgetsRewrittenCode)
{
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_full_2d(1);
    gpu_ws_set_auto_hooks(1, 0);
    const std::vector<std::string> routine = {
        "slti $9, $8, 320",  // the width compare: the site
        "slti $10, $8, 241", // a height compare in the same window
        "nop",
    };
    const u32 stop = place_asm(routine);
    cpu.gpr[8] = 330;
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_EQ(cpu.gpr[9], 1u); // 330 < 320 + 53
    EXPECT_EQ(ws_cull_site(CODE), 1);

    // No height compare left, written as a loader writes code (the code generation moves on).
    psx_write_word(CODE + 4, gnu_as_words({"slti $10, $8, 100"}).at(0));
    dirty_ram_mark_executable_range((CODE + 4) & 0x1FFFFFu, 4);
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_EQ(cpu.gpr[9], 0u);
    EXPECT_EQ(ws_cull_site(CODE), 0);
    EXPECT_EQ(ws_cull_site(0xBFC00000u), 0); // the BIOS ROM has no window: no site
}

TEST_F(InterpWs, KeepSiteBranchFallsThroughOnlyWhileWide)
{
    const u32 stop = place_asm({"beq $8, $8, 0b+12", "addiu $9, $0, 1", "addiu $10, $0, 1", "nop"});
    const u32 keep[] = {CODE};
    gpu_ws_set_branch_cull_sites(nullptr, 0, nullptr, 0, keep, 1);
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_EQ(cpu.gpr[10], 0u); // 4:3: the branch is taken
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_full_2d(1);
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_EQ(cpu.gpr[10], 1u);
}

// The scroll code: the camera halfword at 0x1F800176 times 0x66666667, the high part
// shifted by 5, then two uses of it with immediates 10 and 30 (the left and right columns).
std::vector<std::string> scroll_code(const char* camera_offset, const char* second_imm)
{
    return {
        "lui $8, 0x6666",
        "ori $8, $8, 0x6667",
        "lui $9, 0x1F80",
        std::string("lh $10, ") + camera_offset + "($9)",
        "nop",
        "mult $8, $10",
        "mfhi $11",
        "sra $12, $11, 5",
        "addiu $13, $12, 10",
        std::string("addiu $14, $12, ") + second_imm,
        "nop",
    };
}

struct BackdropCase {
    const char* what;
    const char* camera_offset;
    const char* second_imm;
    u32 left, right; // t5, t6 after the run, camera 3200: 40 + 10 and 40 + second
};

TEST_F(InterpWs, BackdropClassificationFindsTheScrollSites)
{
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_set_full_2d(1);
    gpu_ws_set_auto_hooks(0, 1);
    gpu_ws_set_adaptive_backdrop_preload(1);
    psx_write_half(0x1F800176u, 3200);
    psx_write_half(0x1F800174u, 3200);
    const BackdropCase cases[] = {
        {"the pattern: both sites shift by ceil(53 * 20 / 320) = 4", "0x176", "30", 46, 74},
        {"the halfword at 0x1F800174 is no camera", "0x174", "30", 50, 70},
        {"equal immediates give no sites", "0x176", "10", 50, 50},
    };
    u32 at = CODE;
    for (const BackdropCase& c : cases) {
        at += 0x2000; // each routine in code of its own
        const u32 stop = place_asm(scroll_code(c.camera_offset, c.second_imm), at);
        const u32 seq = psx_ws_backdrop_ring_seq();
        EXPECT_EQ(run(at, stop), stop) << c.what;
        EXPECT_EQ(cpu.gpr[13], c.left) << c.what;
        EXPECT_EQ(cpu.gpr[14], c.right) << c.what;
        EXPECT_EQ(psx_ws_backdrop_ring_seq() - seq, c.left == 46 ? 2u : 0u) << c.what;
    }
    gpu_ws_configure(4, 3, 0, 0, 0); // not native wide: the plain sums
    const u32 stop = place_asm(scroll_code("0x176", "30"));
    EXPECT_EQ(run(CODE, stop), stop);
    EXPECT_EQ(cpu.gpr[13], 50u);
    EXPECT_EQ(cpu.gpr[14], 70u);
}

} // namespace
