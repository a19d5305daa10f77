// The projection settings against the GTE model: the squash ratio of a display aspect, the
// field-of-view ratio, a render view offset and a pose rotation (RTPS/RTPT register for
// register), the dome ratio and sites, the depth statistics; and [video] fov_scale read from
// TOML fixtures whose values Python's tomllib confirmed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "runtime/gte/gte_host_settings.h"
#include "tests/gte/gte_test_util.h"
#include "tests/gte/precision_cases.h"
#include "tests/support/files.h"

namespace {

// Gives the tests the same global that the setters write, so its values outlast a test and can
// reach the next one.
GteProjectionSettings& settings() { return g_gte_projection; }

TEST(GteSettings, DisplayAspectGivesTheSquashRatio)
{
    struct Case {
        int w, h, num, den, result;
    };
    // The ratio is 4:3 divided by the display aspect, in lowest terms: 16:9 gives (4 * 9) / (3 *
    // 16) = 36/48 = 3/4, and 21:9 gives 36/63 = 4/7. The call returns the denominator for these. A
    // zero width or height leaves 1/1, and only the zero width returns 0.
    const Case cases[] = {{16, 9, 3, 4, 4}, {21, 9, 4, 7, 7}, {4, 3, 1, 1, 1}, {0, 9, 1, 1, 0}, {8, 0, 1, 1, 1}};
    GteCpu g;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << ":" << c.h);
        // Neither field is expected to be 1 beforehand, so the 1/1 of the degenerate aspects shows
        // that the setter wrote it and did not just return early.
        settings().ws_xnum = settings().ws_xden = 7;
        EXPECT_EQ(gte_set_display_aspect(c.w, c.h), c.result);
        EXPECT_EQ(settings().ws_xnum, c.num);
        EXPECT_EQ(settings().ws_xden, c.den);
    }
}

TEST(GteSettings, FovScaleAndRenderPoseMatchTheModel)
{
    const auto cases = precision_cases("rtp");
    ASSERT_EQ(cases.size(), 6u);
    // A row holds a name, the command, a pose flag, the pose matrix, the view offset, the
    // field-of-view ratio, a count of register writes with their kind, index and value, then the
    // 32 data registers and FLAG.
    for (const PrecisionCase& c : cases) {
        SCOPED_TRACE(c[0] + " " + c[1]);
        GteCpu g;
        size_t i = 1;
        // Reads the next field through the shared cursor i, so the order of the calls is the row
        // format. Keep the calls in separate declarators or statements: as arguments of one call
        // their order would be unspecified.
        auto next = [&] { return case_hex(c[i++]); };
        const u32 cmd = next();
        GteRenderPose pose{};
        // A zero flag leaves size 0, which below selects the path that sets a view offset with no
        // rotation. The matrix fields are still read, to keep the cursor in step.
        pose.size = next() ? s32(sizeof pose) : 0;
        for (s32& m : pose.m)
            m = s32(next());
        for (s32& v : pose.view)
            v = s32(next());
        const int num = int(next()), den = int(next());
        EXPECT_EQ(gte_set_fov_scale(num, den), 1);
        if (pose.size)
            EXPECT_EQ(gte_render_pose_set(&pose), pose.view[2]);
        else {
            // Setting a view by itself must also end a rotation that the pose of an earlier row
            // put in force.
            const GteRenderView view{pose.view[0], pose.view[1], pose.view[2]};
            gte_render_view_set(&view);
            EXPECT_EQ(settings().render_rotate, 0) << "no rotation in force";
        }
        for (u32 n = next(), k = 0; k < n; k++) {
            const std::string kind = c[i++];
            const u32 index = next(), value = next();
            kind == "d" ? g.d(index, value) : g.c(index, value);
        }
        g.run(cmd);
        // EXPECT_EQ evaluates its arguments once, so the cursor moves by one field per register
        // and ends on the FLAG value.
        for (u32 r = 0; r < 32; r++)
            EXPECT_EQ(g.d(r), next()) << "data register " << r;
        EXPECT_EQ(g.flag(), next());
    }

    GteRenderPose identity{};
    identity.size = sizeof identity;
    // 0x1000 is 1.0 in the GTE's 4.12 fixed point, and entries 0, 4 and 8 are the diagonal of the
    // 3x3 matrix. The offset of such a pose still applies and the matrix can be read back, though
    // render_rotate stays 0.
    identity.m[0] = identity.m[4] = identity.m[8] = 0x1000;
    identity.view[0] = 5;
    gte_render_pose_set(&identity);
    EXPECT_EQ(settings().render_rotate, 0) << "an identity rotation is not in force";
    GteRenderView view;
    gte_render_view_get(&view);
    EXPECT_EQ(view.x, 5);
    GteRenderPose back;
    gte_render_pose_get(&back);
    EXPECT_EQ(back.m[8], 0x1000);
    // A zero numerator falls back to the ratio 1/1 instead of storing 0/5, which would scale H to
    // nothing.
    EXPECT_EQ(gte_set_fov_scale(0, 5), 1);
    EXPECT_EQ(settings().h_scale_num, 1u);
    EXPECT_EQ(settings().h_scale_den, 1u);
    // Puts the defaults back, since the scale and the pose would otherwise stay in force for the
    // tests that follow in this process.
    g_gte_projection = GteProjectionSettings{};
}

TEST(GteSettings, DomeRatioSitesAndDepthStatistics)
{
    GteCpu g;
    EXPECT_EQ(gte_ws_set_dome_expand(1, 4, 3), 1) << "4:3 is not wider than 4:3";
    EXPECT_EQ(settings().ws_dome_on, 1u);
    EXPECT_EQ(settings().ws_dome_den, 1);
    // The dome ratio is the aspect over 4:3 and is not reduced: (3 * 16) / (4 * 9) = 48/36. It is
    // stored even when the first argument turns the feature off.
    EXPECT_EQ(gte_ws_set_dome_expand(0, 16, 9), 48);
    EXPECT_EQ(settings().ws_dome_den, 36);
    EXPECT_EQ(settings().ws_dome_on, 0u);

    // Forty sites are more than the 32 that are kept; the surplus is dropped. The last one kept is
    // 0x80010000 + 8 * 31 = 0x800100F8, without its top three bits.
    u32 sites[40];
    for (u32 i = 0; i < 40; i++)
        sites[i] = 0x80010000u + 8 * i;
    gte_ws_configure_dome_sites(sites, 40);
    EXPECT_EQ(settings().ws_dome_call_sites_n, 32u);
    EXPECT_EQ(settings().ws_dome_call_sites[31], 0x000100F8u) << "masked to 29 bits";
    gte_ws_configure_dome_sites(sites, 0);
    EXPECT_EQ(settings().ws_dome_call_sites_n, 0u);

    // Squash with far suppression counts every vertex; each read starts afresh.
    gte_set_display_aspect(16, 9);
    gte_ws_set_suppress(1);
    gte_ws_set_far_threshold(0x300);
    EXPECT_EQ(gte_ws_get_far_threshold(), 0x300);
    g.identity();
    // Control register 7 is TRZ and 26 is H. The vertices come out at depths 0x200 and 0x400, on
    // either side of the threshold 0x300, so one of the two counts as far.
    for (u32 z : {0x200u, 0x400u}) {
        g.c(7, z);
        g.c(26, z);
        g.run(GTE_RTPS | GTE_SF);
    }
    s32 mn, mx, n, far;
    gte_ws_get_sz_stats(&mn, &mx, &n, &far);
    EXPECT_EQ(mn, 0x200);
    EXPECT_EQ(mx, 0x400);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(far, 1);
    gte_ws_get_sz_stats(&mn, &mx, &n, &far);
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(n, 0);

    // The registers still hold z = 0x400 from the last pass of the loop, which is the depth the
    // probe must report for its single command.
    gte_dome_probe(1, 0x100);
    g.run(GTE_RTPS | GTE_SF);
    u32 psite, count, depth;
    EXPECT_EQ(gte_dome_probe_dump(&psite, &count, &depth, 1), 1u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(depth, 0x400u);
    // Starts non-empty so that the comparison with "" proves the dump wrote a terminator although
    // it returned 0.
    char buf[4] = "x";
    EXPECT_EQ(gte_rtp_ring_dump_json(buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "");
}

TEST(GteSettings, FovScaleFromToml)
{
    ScratchDir dir;
    for (const PrecisionCase& c : precision_cases("toml")) {
        SCOPED_TRACE(c[0]);
        std::string text;
        // Fields from 3 on are the TOML text, split at spaces in the case file and joined again
        // here. Field 1 is the expected scale and field 2 the expected message.
        for (size_t i = 3; i < c.size(); i++)
            text += (i > 3 ? " " : "") + c[i];
        // A line break is written as a backslash and an n in the case file. Each replacement
        // removes one such pair, so the search from the start ends.
        for (size_t at; (at = text.find("\\n")) != std::string::npos;)
            text.replace(at, 2, "\n");
        const std::string path = (dir / "game.toml").string();
        write_file(path, text);
        testing::internal::CaptureStderr();
        const double v = psx_projection_scale_load_config(path.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(v, std::stod(c[1]));
        // "-" stands for no message, and underscores stand for spaces, because a space would split
        // the field.
        std::string message = c[2] == "-" ? "" : c[2];
        for (char& ch : message)
            ch = ch == '_' ? ' ' : ch;
        if (message.empty())
            EXPECT_EQ(err, "");
        else
            EXPECT_EQ(err, "corvane: [video] fov_scale ignored (" + message + "); using 1.0 (faithful)\n");
    }
    // A path with no file also yields 1.0 and the usual prefix. Only the file name is looked for
    // in the rest of the text.
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_projection_scale_load_config((dir / "missing.toml").c_str()), 1.0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("corvane: [video] fov_scale ignored (", 0), 0u) << err;
    EXPECT_NE(err.find("missing.toml"), std::string::npos) << "the reader's text names the file: " << err;
}

// Malformed UTF-8 inside a key made the TOML library read past its buffer; the reader now
// refuses it before parsing, like every configuration file.
TEST(GteSettings, FovScaleRefusesInvalidUtf8)
{
    ScratchDir dir;
    const std::string path = (dir / "game.toml").string();
    // The length is given because the text contains NUL bytes, at which a plain C string would
    // end. Offsets count from 0: the quote is byte 0, and 0xB8, a continuation byte with no lead
    // byte before it, is byte 1.
    write_file(path, std::string("'\xb8\xff[.5iv'ad.\0\0\0%\n[d.].5\n", 24));
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_projection_scale_load_config(path.c_str()), 1.0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("invalid UTF-8 at byte 1"), std::string::npos) << err;
}

} // namespace
