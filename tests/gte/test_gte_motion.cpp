// Motion sets and projection capture: rotation blends against numpy's quaternion slerp
// (and the cases that must not blend), motion sets over guest memory (the shorter arc of
// angles, merged repeats, a frame gap too long, an untracked address), and RTPT captured over
// two frames and replayed during a render pass with the blended rotation and translation.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/gte/gte_host_settings.h"
#include "runtime/gte/gte_motion.h"
#include "tests/gte/gte_test_util.h"
#include "tests/gte/precision_cases.h"
#include "tests/support/machine_fixture.h"

namespace {

// Nine rotation entries are read as decimal text from c[at] onwards, in the order the GTE packs
// them. The translation comes from the caller because the case lines hold rotations only.
PSXMotionMatrix matrix(const PrecisionCase& c, size_t at, s32 tx, s32 ty, s32 tz)
{
    PSXMotionMatrix m{};
    for (int i = 0; i < 9; i++)
        m.m[i] = s16(std::stoi(c[at + size_t(i)]));
    m.t[0] = tx;
    m.t[1] = ty;
    m.t[2] = tz;
    return m;
}

TEST(MotionBlend, RotationsAgainstNumpySlerp)
{
    const auto cases = precision_cases("slerp");
    // precision_cases returns an empty list when its file cannot be opened, so without this count
    // the loop would pass having checked nothing.
    ASSERT_EQ(cases.size(), 5u);
    for (const PrecisionCase& c : cases) {
        SCOPED_TRACE(c[0]);
        // Fields of a case: 0 name, 1 blend fraction, 2 angle limit, 3 to 11 the first rotation,
        // 12 to 20 the second, 21 whether they blend, 22 to 30 the expected entries.
        const double f = std::stod(c[1]), max_angle = std::stod(c[2]);
        const PSXMotionMatrix a = matrix(c, 3, 0, -1, 100), b = matrix(c, 12, 11, -6, 100);
        PSXMotionMatrix out;
        const bool blends = c[21] == "1";
        ASSERT_EQ(psx_motion_blend_matrix(&a, &b, f, max_angle, &out), int(blends));
        if (!blends) {
            // The whole struct is compared, so a refusal must hand back the second translation
            // (11, -6, 100) too, not just the rotation.
            EXPECT_EQ(memcmp(&out, &b, sizeof out), 0) << "a refused blend gives the second matrix";
            continue;
        }
        for (int i = 0; i < 9; i++)
            EXPECT_NEAR(out.m[i], std::stoi(c[22 + size_t(i)]), 1) << "entry " << i;
        // The translations differ by odd amounts, 0 to 11 and -1 to -6, so the midpoint falls on a
        // half and shows the rounding direction. These constants hold for that fraction only.
        if (f == 0.5) {
            EXPECT_EQ(out.t[0], 6) << "5.5 rounds away from zero";
            EXPECT_EQ(out.t[1], -4) << "-3.5 rounds away from zero";
            EXPECT_EQ(out.t[2], 100);
        }
    }
}

class MotionSets : public MachineTest {
protected:
    static constexpr u32 A = 0x80040000u;
    MotionSet* set = nullptr;
    void SetUp() override
    {
        MachineTest::SetUp();
        set = psx_motion_set_create(8);
        ASSERT_NE(set, nullptr);
    }
    void TearDown() override
    {
        psx_motion_set_destroy(set);
        MachineTest::TearDown();
    }
    // Three consecutive halfwords, six bytes in all, so a scalar at A + 16 stays clear of them.
    void angles(u32 addr, u16 a, u16 b, u16 c)
    {
        psx_host_write_half(addr, a);
        psx_host_write_half(addr + 2, b);
        psx_host_write_half(addr + 4, c);
    }
};

TEST_F(MotionSets, AnglesBlendAlongTheShorterArcAndRepeatsMerge)
{
    EXPECT_EQ(psx_motion_set_create(0), nullptr);
    const u32 tag = psx_motion_identity(1, 2, 3);
    psx_motion_begin(set, 10);
    angles(A, 0xFF0, 0x100, 0x7F0);
    ASSERT_EQ(psx_motion_track(set, PSX_MOTION_ANGLES, A, tag), 1);
    psx_host_write_word(A + 16, 100);
    ASSERT_EQ(psx_motion_track(set, PSX_MOTION_SCALAR, A + 16, tag), 1);
    psx_motion_begin(set, 11);
    // Values to be superseded: if they counted, the second angle would go from 0x100 to 0x400 and
    // blend to 0x280 instead of 0x180.
    angles(A, 0x400, 0x400, 0x400);
    psx_motion_track(set, PSX_MOTION_ANGLES, A, tag);
    angles(A, 0x010, 0x200, 0x810); // tracked again: the later values count
    psx_motion_track(set, PSX_MOTION_ANGLES, A, tag);
    psx_host_write_word(A + 16, 201);
    psx_motion_track(set, PSX_MOTION_SCALAR, A + 16, tag);
    // Kind 8 is refused and adds no entry: the prepare below still finds two, from the three
    // accepted calls of frame 11.
    EXPECT_EQ(psx_motion_track(set, 8, A, tag), 0);

    PSXMotionPrepareStats st;
    ASSERT_EQ(psx_motion_prepare(set, nullptr, &st), 2u);
    EXPECT_EQ(st.entries, 2u);
    EXPECT_EQ(st.frame_delta, 1u);
    s32 v[3];
    // The result is 1 for a blended entry, 0 when only the current value is available, and
    // 0xFFFFFFFF for an address that was not tracked.
    EXPECT_EQ(psx_motion_blend_at(set, PSX_MOTION_ANGLES, A, 0.5, v), 1u);
    EXPECT_EQ(v[0], 0x000) << "0xFF0 to 0x010 passes through 0, not 0x800";
    EXPECT_EQ(v[1], 0x180);
    EXPECT_EQ(v[2], 0x800);
    EXPECT_EQ(psx_motion_blend_at(set, PSX_MOTION_ANGLES, A + 64, 0.5, v), 0xFFFFFFFFu);
    psx_motion_apply(set, 0.5);
    EXPECT_EQ(psx_read_half(A) & 0xFFFF, 0x000u);
    EXPECT_EQ(psx_read_half(A + 2) & 0xFFFF, 0x180u);
    EXPECT_EQ(psx_read_word(A + 16), 151u) << "150.5 rounds away from zero";

    // A speed limit rejects the scalar's jump of 101 in one frame.
    const PSXMotionOptions slow{50.0, 0.0};
    // Preparing again pairs the same two frames under new limits, with no new tracking. The angles
    // still match, so one entry remains.
    EXPECT_EQ(psx_motion_prepare(set, &slow, &st), 1u);
    EXPECT_EQ(st.rejected, 1u);
}

TEST_F(MotionSets, AFrameGapOfNineLeavesEverythingUnmatched)
{
    psx_motion_begin(set, 1);
    PSXMotionMatrix m{};
    m.m[0] = m.m[4] = m.m[8] = 0x1000;
    // Written once and tracked in both frames, so the values are identical and only the gap from
    // frame 1 to 10 can prevent a match.
    psx_motion_write_matrix(A, &m, 1);
    psx_motion_track(set, PSX_MOTION_MATRIX, A, 7);
    psx_motion_begin(set, 10);
    psx_motion_track(set, PSX_MOTION_MATRIX, A, 7);
    PSXMotionPrepareStats st;
    EXPECT_EQ(psx_motion_prepare(set, nullptr, &st), 0u);
    EXPECT_EQ(st.unmatched, 1u);
    PSXMotionMatrix out;
    EXPECT_EQ(psx_motion_blend_at(set, PSX_MOTION_MATRIX, A, 0.5, &out), 0u) << "the current value only";
    EXPECT_EQ(out.m[8], 0x1000);
}

// RTPT of one triangle from call site RA, with rotation m and translation t.
struct Call : GteCpu {
    static constexpr u32 RA = 0x80012348u;
    // Constructing a Call runs the projection, so a discarded temporary is enough to feed a
    // capture. The base constructor has already cleared the registers and projection settings.
    Call(const PSXMotionMatrix& m)
    {
        // Control registers 0 to 3 hold two entries each, the lower index in the low half. The u16
        // casts stop a negative entry's sign bits from overwriting its neighbour.
        for (int i = 0; i < 4; i++)
            c(u32(i), u32(u16(m.m[2 * i])) | u32(u16(m.m[2 * i + 1])) << 16);
        c(4, u32(u16(m.m[8])));
        for (int i = 0; i < 3; i++)
            c(u32(5 + i), u32(m.t[i]));
        c(24, 160 << 16);
        c(25, 120 << 16);
        c(26, 0x200);
        for (u32 i = 0; i < 3; i++) {
            // Vertices are (-80, 40, 0), (20, 10, 50) and (120, -20, 100). The index is unsigned,
            // so negative results wrap and the s16 cast recovers them.
            d(2 * i, u32(u16(s16(100 * i - 80))) | u32(u16(s16(40 - 30 * i))) << 16);
            d(2 * i + 1, 50 * i);
        }
        // Register 31 is the return address, which identifies the call site. It must be set before
        // the command runs, and is the same for every Call so that frames can pair.
        cpu.gpr[31] = RA;
        run(GTE_RTPT | GTE_SF);
    }
    u32 sxy(int i) { return d(12 + u32(i)); }
};

// Rotation about Y in 4.12 fixed point, where 4096 is 1.0: 30 degrees gives a cosine of 3547 and a
// sine of 2048.
PSXMotionMatrix yaw(double degrees, s32 tz)
{
    const double r = degrees * 3.14159265358979323846 / 180;
    PSXMotionMatrix m{};
    m.m[0] = s16(std::lround(4096 * std::cos(r)));
    m.m[2] = s16(std::lround(4096 * std::sin(r)));
    m.m[4] = 0x1000;
    m.m[6] = s16(-m.m[2]);
    m.m[8] = m.m[0];
    m.t[2] = tz;
    return m;
}

TEST(ProjectionCapture, ReplayProjectsWithTheBlendedMatrix)
{
    ProjectionHistory* h = psx_projection_create(64);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(psx_projection_create(0x40001), nullptr);
    const PSXMotionMatrix first = yaw(0, 0x800), second = yaw(30, 0x880);
    PSXProjectionStats st;
    psx_projection_capture_begin(h);
    Call{first};
    psx_projection_capture_end(h, 1, 1000.0);
    psx_projection_stats(h, &st);
    EXPECT_EQ(st.captured, 1u);
    EXPECT_EQ(st.unmatched, 1u) << "nothing to pair with yet";
    psx_projection_capture_begin(h);
    Call{second};
    psx_projection_capture_end(h, 1, 1000.0);
    psx_projection_stats(h, &st);
    EXPECT_EQ(st.blended, 1u);
    EXPECT_EQ(st.changed, 1u);

    PSXMotionMatrix half;
    // The reference is blended directly: the 30 degree turn, about 0.52 radians, is within the
    // limit of 1.2, and Z becomes 0x840.
    ASSERT_EQ(psx_motion_blend_matrix(&first, &second, 0.5, 1.2, &half), 1);
    g_psx_render_pass_active = 1;
    // The fraction is 16.16 here, so 0x8000 is the 0.5 used for the reference above.
    psx_projection_replay_begin(h, 0x8000);
    Call replayed{second};
    // Also runs during the replay, but its matrix is not the captured one, so it projects as
    // given.
    Call plain_half{half};
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(replayed.sxy(i), plain_half.sxy(i)) << "vertex " << i;
    EXPECT_EQ(s32(replayed.c(7)), 0x880) << "the registers come back after the command";
    const PSXMotionMatrix moved = yaw(31, 0x880);
    Call changed{moved};
    Call plain_moved{moved};
    psx_projection_stats(h, &st);
    // Four Calls ran during the replay and one was replaced: the one whose matrix equals the
    // captured second frame.
    EXPECT_EQ(st.replayed, 1u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(changed.sxy(i), plain_moved.sxy(i)) << "a changed matrix finds no match";
    psx_projection_replay_end(h);
    // The flag is global, so it is cleared here to keep later tests out of render-pass behaviour.
    g_psx_render_pass_active = 0;

    // The reset empties the history's counts and unhooks the command, but the history itself stays
    // allocated and is still destroyed below.
    psx_projection_reset_session();
    EXPECT_EQ(g_psx_projection_command, nullptr);
    psx_projection_stats(h, &st);
    EXPECT_EQ(st.captured, 0u);
    psx_projection_destroy(h);
}

} // namespace
