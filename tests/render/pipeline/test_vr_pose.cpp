// The headset host layer without a runtime and the pose maths: the records' layouts against
// a Python struct model, the stub answers, and the render view and transform of random poses
// against vr_model.py's numpy (rotation in 4.12, translation and the Q16 projection rounded
// half away from zero), with the identity case and the refusals worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "render/pipeline/openxr_host.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

// The script's exit status is the verdict; the tests print its output only when that is not 0.
ProcessRun vr_model(const char* mode, const std::string& file)
{
    return run_process({CORVANE_NUMPY_PYTHON, CORVANE_SOURCE_DIR "/tests/render/pipeline/vr_model.py", mode, file},
                       120000);
}

// Quaternions are stored x, y, z, w, so the identity has its 1 last.
const double k_id[4] = {0, 0, 0, 1}, k_origin[3] = {0, 0, 0};

} // namespace

// Writes one line with the type, the field and its byte offset to a stream that must be called out
// where the macro is used. The names come from the macro arguments, so FIELD(PSXOpenXRInput,
// stick) starts its line with "PSXOpenXRInput stick".
#define FIELD(T, f) out << #T " " #f " " << offsetof(T, f) << "\n"

TEST(VrRecords, LayoutsEqualThePythonStructModel)
{
    std::ostringstream out;
    FIELD(PSXOpenXRInput, struct_size); FIELD(PSXOpenXRInput, focused); FIELD(PSXOpenXRInput, active);
    FIELD(PSXOpenXRInput, synthetic); FIELD(PSXOpenXRInput, stick); FIELD(PSXOpenXRInput, sequence);
    FIELD(PSXOpenXRInput, trigger); FIELD(PSXOpenXRInput, squeeze); FIELD(PSXOpenXRInput, trigger_active);
    FIELD(PSXOpenXRInput, squeeze_active); FIELD(PSXOpenXRInput, buttons); FIELD(PSXOpenXRInput, buttons_active);
    // The size line catches padding or a change at the end of the record that the offsets alone
    // would not show.
    out << "PSXOpenXRInput size " << sizeof(PSXOpenXRInput) << "\n";
    FIELD(PSXOpenXRHands, struct_size); FIELD(PSXOpenXRHands, focused); FIELD(PSXOpenXRHands, synthetic);
    FIELD(PSXOpenXRHands, origin_valid); FIELD(PSXOpenXRHands, sequence); FIELD(PSXOpenXRHands, predicted_time);
    FIELD(PSXOpenXRHands, age_ms); FIELD(PSXOpenXRHands, origin_position_m);
    FIELD(PSXOpenXRHands, origin_orientation_xyzw); FIELD(PSXOpenXRHands, pose);
    out << "PSXOpenXRHands size " << sizeof(PSXOpenXRHands) << "\n";
    FIELD(PSXOpenXRStats, compiled); FIELD(PSXOpenXRStats, enabled); FIELD(PSXOpenXRStats, initialized);
    FIELD(PSXOpenXRStats, running); FIELD(PSXOpenXRStats, state); FIELD(PSXOpenXRStats, tracking);
    FIELD(PSXOpenXRStats, frame_open); FIELD(PSXOpenXRStats, result); FIELD(PSXOpenXRStats, last_failure_result);
    FIELD(PSXOpenXRStats, last_failure); FIELD(PSXOpenXRStats, view_flags); FIELD(PSXOpenXRStats, stage);
    FIELD(PSXOpenXRStats, waits); FIELD(PSXOpenXRStats, submitted); FIELD(PSXOpenXRStats, empty);
    FIELD(PSXOpenXRStats, failures); FIELD(PSXOpenXRStats, predicted_time); FIELD(PSXOpenXRStats, ipd_m);
    FIELD(PSXOpenXRStats, units_per_meter); FIELD(PSXOpenXRStats, gl_version);
    FIELD(PSXOpenXRStats, min_gl_version); FIELD(PSXOpenXRStats, max_gl_version);
    FIELD(PSXOpenXRStats, swapchain_format); FIELD(PSXOpenXRStats, runtime); FIELD(PSXOpenXRStats, eye_pose);
    FIELD(PSXOpenXRStats, fov_lrud); FIELD(PSXOpenXRStats, view); FIELD(PSXOpenXRStats, submitted_pair_id);
    FIELD(PSXOpenXRStats, submitted_guest_cycle); FIELD(PSXOpenXRStats, submitted_predicted_time);
    FIELD(PSXOpenXRStats, submitted_layer); FIELD(PSXOpenXRStats, quad_submitted);
    FIELD(PSXOpenXRStats, quad_distance_m); FIELD(PSXOpenXRStats, quad_width_m);
    FIELD(PSXOpenXRStats, quad_height_m); FIELD(PSXOpenXRStats, submitted_source);
    FIELD(PSXOpenXRStats, native_submitted); FIELD(PSXOpenXRStats, submitted_native_frame);
    FIELD(PSXOpenXRStats, losses);
    out << "PSXOpenXRStats size " << sizeof(PSXOpenXRStats) << "\n";
    ScratchDir dir;
    write_file(dir / "layout.txt", out.str());
    const ProcessRun r = vr_model("layout", (dir / "layout.txt").string());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Two sizes in one comparison: 96 * 10000 + 240 = 960240. The same 96 and 240 are the
    // struct_size values the host test passes.
    EXPECT_EQ(sizeof(PSXOpenXRInput) * 10000 + sizeof(PSXOpenXRHands), 960240u);
    EXPECT_EQ(sizeof(PSXOpenXRStats), 616u);
}

TEST(VrHost, TheStubsKeepTheirRecordsAndNeverOpenASession)
{
    EXPECT_EQ(psx_openxr_enable(1), 0);
    // Left uninitialised on purpose of the check: the fields read below must all come from the
    // call.
    PSXOpenXRStats st;
    psx_openxr_stats(&st);
    EXPECT_STREQ(st.stage, "not_compiled");
    EXPECT_EQ(st.enabled + st.initialized + st.running + st.frame_open, 0u);
    EXPECT_EQ(psx_openxr_enable(0), 1);
    // Recentering returns the hands' new sequence number, and the shutdown on the next line steps
    // it once more.
    const u64 seq = psx_openxr_recenter();
    EXPECT_EQ(psx_openxr_shutdown(), seq + 1);
    PSXOpenXRHands hands{};
    // One byte short of the full record is refused; the exact size is accepted.
    hands.struct_size = 239;
    EXPECT_EQ(psx_openxr_hands(&hands), 0);
    hands.struct_size = 240;
    ASSERT_EQ(psx_openxr_hands(&hands), 1);
    // Still seq + 1, so neither the refused nor the accepted read moved the sequence on.
    EXPECT_EQ(hands.sequence, seq + 1);
    EXPECT_EQ(hands.age_ms, -1);
    PSXOpenXRInput in{};
    in.struct_size = 95;
    EXPECT_EQ(psx_openxr_input(&in), 0);
    in.struct_size = 96;
    ASSERT_EQ(psx_openxr_input(&in), 1);
    PSXOpenXRInput snap{};
    psx_openxr_input_snapshot(&snap);
    EXPECT_EQ(snap.sequence, in.sequence);
    // The accepted input call took the sequence to seq + 2 and this recenter to seq + 3, so the
    // refused input call and the snapshot added nothing.
    EXPECT_EQ(psx_openxr_recenter(), seq + 3) << "the input reset the hands too";
    // One sum covers five calls that must each answer 0 without a session.
    EXPECT_EQ(psx_openxr_session_active() + psx_openxr_view() + psx_openxr_begin(320, 240, 1.0) + psx_openxr_quad() +
                  psx_openxr_end(nullptr, nullptr),
              0);
    EXPECT_EQ(psx_openxr_interp_gate(1, 1, 1, 1), 1);
    EXPECT_EQ(psx_openxr_interp_gate(1, 0, 1, 1), 0);
}

TEST(VrPose, TheIdentityCaseAndTheRefusals)
{
    // Angles in radians in the order left, right, up, down.
    const double fov[4] = {-0.5, 0.5, 0.5, -0.5};
    ZUDIvaRenderView v{};
    ASSERT_EQ(vr_pose_to_view(k_id, k_origin, k_id, k_origin, fov, 1000, 512, 240, &v), 1);
    EXPECT_EQ(v.struct_size, 76u);
    // Indices 0, 4 and 8 are the diagonal, and 4096 is 1.0 in 4.12.
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(v.rotation[i], i % 4 == 0 ? 4096 : 0);
    // The OR is 0 only if all three parts are 0.
    EXPECT_EQ(v.translation[0] | v.translation[1] | v.translation[2], 0);
    EXPECT_EQ(v.mode, 1u);
    // The scale is the width divided by the sum of the tangents on both sides: 512 / (2 * 0.5463)
    // is about 468.6, then held in Q16. For a positive value, adding 0.5 and taking the floor
    // rounds half away from zero.
    EXPECT_EQ(v.x_scale, s32(std::floor(512 / (2 * std::tan(0.5)) * 65536 + 0.5)));
    EXPECT_EQ(v.y_scale, s32(std::floor(240 / (2 * std::tan(0.5)) * 65536 + 0.5)));
    // Left and right, and up and down, are mirror images here, so the projection centre does not
    // shift.
    EXPECT_EQ(v.x_offset, 0);
    EXPECT_EQ(v.y_offset, 0);

    // A squared norm of 0.81 is normalised first; 1.6 is refused and leaves the output as it was.
    const double shrunk[4] = {0.9 * 0.6, 0, 0, 0.9 * 0.8}, unit[4] = {0.6, 0, 0, 0.8}, grown[4] = {0, 0, 0,
                                                                                                   std::sqrt(1.6)};
    ZUDIvaRenderView a{}, b{};
    ASSERT_EQ(vr_pose_to_view(shrunk, k_origin, k_id, k_origin, fov, 1, 320, 240, &a), 1);
    ASSERT_EQ(vr_pose_to_view(unit, k_origin, k_id, k_origin, fov, 1, 320, 240, &b), 1);
    // The whole records can be compared bytewise because both start zeroed and the results are
    // rounded to integers, which absorbs the tiny differences left by normalising.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // A copy of a good view, so that any write by the refused call would show in the comparison.
    ZUDIvaRenderView kept = a;
    EXPECT_EQ(vr_pose_to_view(grown, k_origin, k_id, k_origin, fov, 1, 320, 240, &kept), 0);
    EXPECT_EQ(std::memcmp(&kept, &a, sizeof a), 0);
    double m[9];
    // The matrix helper refuses the same norm on its own.
    EXPECT_EQ(vr::matrix(grown, m), 0);
    // Each side is pushed out alone while the other three stay at half a radian, so each limit is
    // tested by itself. The bound lies just below pi / 2 (about 1.5708), where the tangent grows
    // without limit.
    for (int side = 0; side < 4; side++) {
        double wide[4] = {-0.5, 0.5, 0.5, -0.5};
        const double outward = side == 0 || side == 3 ? -1 : 1; // left and down are negative
        wide[side] = outward * 1.56;
        EXPECT_EQ(vr_pose_to_view(k_id, k_origin, k_id, k_origin, wide, 1, 320, 240, &kept), 0) << side;
        wide[side] = outward * 1.5599;
        EXPECT_EQ(vr_pose_to_view(k_id, k_origin, k_id, k_origin, wide, 1, 320, 240, &kept), 1) << side;
    }
    EXPECT_EQ(vr_pose_to_view(k_id, k_origin, k_id, k_origin, fov, 1, 1025, 240, &kept), 0);
    EXPECT_EQ(vr_pose_to_view(k_id, k_origin, k_id, k_origin, fov, 0.5, 320, 240, &kept), 0);
    // 65536 units per metre is still accepted and half a unit more is not; at the low end 0.5 is
    // refused.
    EXPECT_EQ(vr_pose_to_view(k_id, k_origin, k_id, k_origin, fov, 65536, 320, 240, &kept), 1);
    EXPECT_EQ(vr_pose_to_view(k_id, k_origin, k_id, k_origin, fov, 65536.5, 320, 240, &kept), 0);
    // 100 m at 1000 units per metre is 100000 units, over the limit; at 100 units per metre it is
    // 10000 and passes.
    const double far[3] = {100, 0, 0};
    EXPECT_EQ(vr_pose_to_view(k_id, k_origin, k_id, far, fov, 1000, 320, 240, &kept), 0) << "translation over 65536";
    double r[9], p[3];
    EXPECT_EQ(vr_pose_to_transform(k_id, k_origin, k_id, far, 1000, r, p), 0);
    EXPECT_EQ(vr_pose_to_transform(k_id, k_origin, k_id, far, 100, r, p), 1);
    // Negative because the second pose's position is subtracted from the first: 0 - 100 m, times
    // 100.
    EXPECT_DOUBLE_EQ(p[0], -10000);
}

TEST(VrPose, RandomPosesEqualTheNumpyModel)
{
    // A fixed seed makes the cases repeatable; adding or removing a draw changes every case after
    // it.
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> u(-1, 1);
    std::ostringstream out;
    // 17 significant digits bring a double back exactly, so the model works on the same inputs as
    // the code under test.
    out.precision(17);
    int views = 0, transforms = 0;
    // Four random components are rescaled to a chosen squared norm, so the poses are deliberately
    // not unit quaternions. For a draw of 0 the target is 0.6 + 0.8 / 2 = 1.0.
    auto quat = [&](double* q) {
        double n = 0;
        for (int i = 0; i < 4; i++)
            n += (q[i] = u(rng)) * q[i];
        const double scale = std::sqrt((0.6 + 0.8 * (u(rng) + 1) / 2) / n); // squared norms 0.6..1.4
        for (int i = 0; i < 4; i++)
            q[i] *= scale;
    };
    for (int i = 0; i < 400; i++) {
        double q1[4], q2[4], p1[3], p2[3];
        quat(q1);
        quat(q2);
        for (int k = 0; k < 3; k++) {
            p1[k] = u(rng) * 2;
            // The second position stays within 0.1 m of the first on each axis, so even at 6001
            // units per metre an axis differs by only about 600 units, far from the 65536 limit.
            p2[k] = p1[k] + u(rng) * 0.1;
        }
        // Left and right reach 1.6 radians and so sometimes pass the 1.56 limit, while up and down
        // stop at 1.4.
        const double fov[4] = {-0.2 - 0.7 * (u(rng) + 1), 0.2 + 0.7 * (u(rng) + 1), 0.2 + 0.6 * (u(rng) + 1),
                               -0.2 - 0.6 * (u(rng) + 1)};
        // Every seventh case, 58 of the 400, uses 0.5, which the view refuses; the rest lie
        // between 1 and 6001.
        const double units = i % 7 == 0 ? 0.5 : 1 + 3000 * (u(rng) + 1);
        // Widths run from 1 to 1040, so a few are over the accepted 1024.
        const s32 w = 1 + s32((u(rng) + 1) * 520), h = 1 + s32((u(rng) + 1) * 260);
        // Writes the 14 numbers of both poses: quaternion and position of the first, then of the
        // second. The view and transform lines share it, so both describe the same case.
        auto pose = [&]() {
            for (double v : q1)
                out << v << " ";
            for (double v : p1)
                out << v << " ";
            for (double v : q2)
                out << v << " ";
            for (double v : p2)
                out << v << " ";
        };
        ZUDIvaRenderView v{};
        out << "view ";
        pose();
        for (double f : fov)
            out << f << " ";
        out << units << " " << w << " " << h << " ";
        // A 1 is followed by the results and a 0 stands alone, so the file records refusals as
        // well as values.
        if (vr_pose_to_view(q1, p1, q2, p2, fov, units, w, h, &v)) {
            views++;
            out << 1;
            for (s32 x : v.rotation)
                out << " " << x;
            for (s32 x : v.translation)
                out << " " << x;
            out << " " << v.x_scale << " " << v.y_scale << " " << v.x_offset << " " << v.y_offset;
        } else {
            out << 0;
        }
        out << "\ntransform ";
        pose();
        out << units << " ";
        double r[9], p[3];
        // The transform takes no field of view or image size, so a case refused as a view for one
        // of those can still pass here.
        if (vr_pose_to_transform(q1, p1, q2, p2, units, r, p)) {
            transforms++;
            out << 1;
            for (double x : r)
                out << " " << x;
            for (double x : p)
                out << " " << x;
        } else {
            out << 0;
        }
        out << "\n";
    }
    ScratchDir dir;
    write_file(dir / "poses.txt", out.str());
    const ProcessRun r = vr_model("poses", (dir / "poses.txt").string());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The counts make sure that the comparison saw plenty of accepted poses and some refusals, and
    // did not pass on a file of nearly all zeros.
    EXPECT_GT(views, 200) << "most poses make a view";
    EXPECT_GT(transforms, 300);
    EXPECT_LT(views, 400) << "some are refused";
}
