// The video families on a reset machine with the software renderer: screenshot sizes and
// refusals in their order, the video set-up reply, the renderer settings' folding, the
// present ring and GPU timeline dumps, normal-clip and batch statistics, and the empty
// render-pass, stereo and head-mounted display records in their reply shapes.
#include <cstring>
#include <string>
#include <vector>

#include "host/diag/gpu_timeline.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "host/present/present_stage.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_pass.h"
#include "render/gl/gl_present.h"
#include "render/pipeline/render_pass_internal.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gte/gte_nclip.h"
#include "tests/debug/debug_test_util.h"
#include "tests/support/files.h"

namespace {

using nlohmann::json;

// Sets up a PlayStation display through GP1 writes or plants records in the diagnostic rings, then
// checks what the video commands answer. Requests go through cmd() with id 7, and run_line gives
// the raw text where key order, escaping or line breaks matter. Many settings and counters are
// globals that outlive a single command, so the rows of a table can depend on the rows before
// them. Several tests end by putting such values back.
class DebugVideo : public DebugScratchMachine {
protected:
    // A 15-bit display at the top left of VRAM, width pixels wide (640 mode), 240 lines.
    static void show_display(u32 width, u32 clocks = 8, u32 hres = 1)
    {
        // GP1 command 3 with bit 0 clear turns the display on; the next write puts the display
        // start at VRAM address 0.
        gpu_write_gp1(0x03000000u);
        gpu_write_gp1(0x05000000u);
        // The range is counted in video clocks, with the start in the low bits and the end from
        // bit 12. A width of 320 at 8 clocks per pixel gives 608 + 2560 = 3168, and 704 at 4
        // clocks gives 608 + 2816 = 3424; both fit the 12-bit field.
        gpu_write_gp1(0x06000000u | 0x260u | (0x260u + width * clocks) << 12);
        gpu_write_gp1(0x07000000u | 16u | (16u + 240u) << 10);
        gpu_write_gp1(0x08000000u | hres);
    }
    static json cmd(const std::string& name, json keys = json::object()) { return run_command(name, keys, 7); }
};

TEST_F(DebugVideo, ScreenshotSizesAndRefusals)
{
    gpu_write_gp1(0x03000001u); // display off
    EXPECT_EQ(cmd("screenshot_file")["error"], "display disabled");
    EXPECT_EQ(cmd("screenshot_hires")["error"], "display disabled");
    EXPECT_EQ(cmd("screenshot_wide_hires")["error"], "display disabled");
    // The display has to be on from here, or the requests below would be refused as disabled and
    // not for their own reasons.
    show_display(320);
    EXPECT_EQ(cmd("screenshot_file", { { "path", "/tmp/abs.png" } })["error"], "path outside the working folder");
    json j = cmd("screenshot");
    EXPECT_EQ(j, json({ { "id", 7 }, { "ok", true }, { "path", "psx_screenshot.png" }, { "width", 320 }, { "height", 240 } }))
        << "the software renderer's screenshot is the native one";
    EXPECT_TRUE(std::filesystem::exists("psx_screenshot.png"));
    j = cmd("screenshot_hires");
    EXPECT_EQ(j["width"], 320);
    EXPECT_EQ(j["height"], 240);
    EXPECT_EQ(j["scale"], 1);
    EXPECT_EQ(j["path"], "psx_screenshot_hires.png");
    // Wider than the 640 mode's nominal width: 704 pixels at 4 clocks each.
    show_display(704, 4, 3);
    EXPECT_EQ(cmd("screenshot_file", { { "path", "wide.png" } })["width"], 640) << "a 704-pixel display is cut to 640";
    EXPECT_EQ(cmd("wide_full")["error"], "no wide surface (SW backend? native-wide engaged?)");
    EXPECT_EQ(cmd("screenshot_wide_hires")["error"], "no wide surface (native-wide not engaged?)");
    EXPECT_EQ(cmd("wide_shot")["error"], "native-wide not engaged (extra=0; need a wide game frame)");
    // Bit 4 of the display mode selects 24-bit colour, and the low bits go back to the 320 mode.
    gpu_write_gp1(0x08000011u); // 24-bit
    EXPECT_EQ(cmd("screenshot_hires")["error"], "24bpp scanout (unsupported)");

    // The display is still in 24-bit mode here, and the buffer dump answers all the same.
    j = cmd("dump_buffer");
    EXPECT_EQ(j, json({ { "id", 7 }, { "ok", true }, { "path", "psx_buffer.png" }, { "y", 0 } }));
    EXPECT_EQ(cmd("dump_buffer", { { "y", 300 }, { "path", "b.png" } })["y"], 300);
    EXPECT_EQ(cmd("host_osd_shot")["error"], "need path");
    EXPECT_EQ(cmd("host_osd_shot", { { "path", "osd.png" } })["error"], "no host OSD text image");
    // The headless switch is global, so it is set for this one request and cleared straight after.
    g_headless = true;
    EXPECT_EQ(cmd("present_shot")["error"],
        "present_shot unavailable (headless, or the Vulkan backend which has no present readback)");
    g_headless = false;
    j = cmd("present_shot_seq");
    // Whether a shot was written depends on the host, so only the types of the two values are
    // checked.
    EXPECT_TRUE(j["seq"].is_number() && j["wrote"].is_boolean()) << j.dump();
}

TEST_F(DebugVideo, VideoInfoOnTheSoftwareRenderer)
{
    show_display(320);
    const std::string text = run_line(R"({"cmd":"video_info","id":4})");
    const json j = json::parse(text);
    const char* const keys[] = { "id", "ok", "dynamic", "level", "floor", "alloc_scale", "backend", "preset",
        "reference_lines", "requested_scale", "effective_scale", "texture_filter", "internal_lines", "gl",
        "gl_max_dim", "gl_max_scale", "gl_swap_interval", "gl_clamp_reason", "gl_alloc_retries", "gl_budget_mib",
        "fbo_w", "fbo_h", "hidpi_window", "window_w", "window_h", "drawable_w", "drawable_h", "display_x",
        "display_y", "display_w", "display_h", "hr_scale", "windowed", "hires_window_x", "hires_window_w",
        "hires_fbo_w", "hires_fbo_h", "hires_window_grows", "hires_window_tiles", "hires_window_mib" };
    // The reply must have exactly these keys; a new one has to be added to the list in its place.
    ASSERT_EQ(j.size(), std::size(keys)) << text;
    size_t at = 0;
    for (const char* k : keys) {
        // Each search starts where the last key was found, so a key out of order is not found. The
        // raw text is needed because the parsed object sorts its keys. The quotes and colon keep
        // "gl" from matching "gl_max_dim".
        const size_t p = text.find(std::string("\"") + k + "\":", at);
        EXPECT_NE(p, std::string::npos) << k << " in order";
        // A missing key leaves the position alone, so one failure does not spread to the keys
        // after it.
        at = p == std::string::npos ? at : p;
    }
    EXPECT_EQ(j["backend"], "software");
    EXPECT_EQ(j["gl"], 0);
    EXPECT_EQ(j["alloc_scale"], 0);
    EXPECT_EQ(j["display_w"], 320);
    EXPECT_EQ(j["internal_lines"], 240);
}

TEST_F(DebugVideo, TextureDynresAndPassRefusals)
{
    // The rows also fix which check comes first. stereo_dump with count 0 and no path complains
    // about the path, and with a path about the count. With a bad path and no count the path is
    // refused, so an absent count is not out of range.
    const struct {
        const char* cmd;
        json keys;
        const char* error;
    } cases[] = {
        { "hd_textures", { { "replacements", 2 } }, "replacements and dump must be 0 or 1" },
        { "hd_textures", { { "dump", -2 } }, "replacements and dump must be 0 or 1" },
        { "hd_textures", { { "dump", 1 } }, "no texture pack is configured; enable the mod and click Play" },
        { "dynres_force", {}, "need scale (0 releases)" },
        { "dynres_force", { { "scale", -1 } }, "need scale (0 releases)" },
        { "dynres_force", { { "scale", 2 } }, "dynamic resolution is not on" },
        { "dynres_check", {}, "need seq" },
        { "dynres_check", { { "seq", "1,2" } }, "runtime scale steps are not available" },
        { "render_pass_dump", { { "count", 3 } }, "missing path" },
        { "render_pass_dump", { { "path", "../out" } }, "path outside the working folder" },
        { "stereo_dump", { { "count", 0 } }, "missing path" },
        { "stereo_dump", { { "path", "s" }, { "count", 0 } }, "count must be 1..100" },
        { "stereo_dump", { { "path", "s" }, { "count", 101 } }, "count must be 1..100" },
        { "stereo_dump", { { "path", "/tmp/s" } }, "path outside the working folder" },
        { "openxr_control", { { "enable", 1 } }, "OpenXR enable refused (not compiled or rendering)" },
        { "frame_perf", {}, "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)" },
        { "gpu_timeline", { { "to", 5 }, { "from", 9 } }, "to < from" },
    };
    for (const auto& c : cases) {
        const json j = cmd(c.cmd, c.keys);
        // Compares whole objects, so a refusal may carry nothing besides id, ok and error.
        EXPECT_EQ(j, json({ { "id", 7 }, { "ok", false }, { "error", c.error } })) << c.cmd << " " << c.keys.dump();
    }
    const json hd = cmd("hd_textures");
    EXPECT_EQ(hd["backend"], "software");
    EXPECT_EQ(hd["replacement_backend_supported"], false);
    EXPECT_EQ(hd["root"], "");
    // The accepted side of the same commands: render_pass_dump takes a count of 0, which
    // stereo_dump refuses, and 100 is the highest count stereo_dump takes.
    EXPECT_EQ(cmd("render_pass_dump", { { "path", "out" }, { "count", 2 } }), json({ { "id", 7 }, { "ok", true }, { "count", 2 } }));
    EXPECT_EQ(cmd("render_pass_dump", { { "path", "out" }, { "count", 0 } })["count"], 0);
    EXPECT_EQ(cmd("stereo_dump", { { "path", "s" }, { "count", 100 } })["count"], 100);
}

TEST_F(DebugVideo, SettingsFoldAndReportTheValueInForce)
{
    // The rows run in order, and each setting keeps its value between them. Mode -1 leaves post_aa
    // at the 2 set before, while 7 falls back to 0. Anisotropy 32 is cut to 16 and 0 is raised to
    // 1, and changing only one texture_lod key leaves the other alone. Switches fold any non-zero
    // number used here to 1 and also take the number as text.
    const struct {
        const char* cmd;
        json keys;
        const char* key;
        int want;
    } cases[] = {
        { "post_aa", { { "mode", 2 } }, "mode", 2 },
        { "post_aa", { { "mode", -1 } }, "mode", 2 },
        { "post_aa", { { "mode", 7 } }, "mode", 0 },
        { "fmv_chroma", { { "on", 5 } }, "on", 1 },
        { "fmv_chroma", { { "on", 0 } }, "on", 0 },
        { "fmv_chroma", { { "on", "1" } }, "on", 1 },
        { "texture_lod", { { "mode", 1 }, { "aniso", 4 } }, "aniso", 4 },
        { "texture_lod", { { "aniso", 32 } }, "aniso", 16 },
        { "texture_lod", { { "aniso", 32 } }, "mode", 1 },
        { "texture_lod", { { "mode", 0 } }, "aniso", 16 },
        { "texture_lod", { { "aniso", 0 } }, "aniso", 1 },
        { "accurate_blending", { { "on", 9 } }, "on", 1 },
        { "accurate_blending", { { "on", "0" } }, "on", 0 },
        { "gl_ws_ablate", { { "mode", 3 } }, "mode", 3 },
        { "gl_ws_ablate", {}, "mode", 3 },
        { "gl_ws_ablate", { { "mode", 4 } }, "mode", 0 },
        { "gl_wide_fast", { { "on", 3 } }, "on", 1 },
        { "gl_wide_fast", { { "on", 0 } }, "on", 0 },
        { "gl_texwin_batch", { { "on", "1" } }, "on", 1 },
        { "gl_texwin_batch", { { "on", 0 } }, "on", 0 },
    };
    for (const auto& c : cases) {
        const json j = cmd(c.cmd, c.keys);
        EXPECT_EQ(j[c.key], c.want) << c.cmd << " " << c.keys.dump() << " -> " << j.dump();
    }
    const json aa = cmd("post_aa");
    EXPECT_EQ(aa["gpu_us"], 0.0);
    EXPECT_TRUE(aa["passes"].is_number_unsigned());
    const json interp = cmd("gl_interp");
    // Accepts either of two values: "flip" is compared with itself, and anything else has to equal
    // "vblank".
    EXPECT_EQ(interp["source"], interp["source"] == "flip" ? "flip" : "vblank");
    EXPECT_EQ(interp.size(), 12u) << interp.dump();
    EXPECT_EQ(run_line(R"({"cmd":"synth_recurse","id":3})"), "") << "no reply at all";
    // The table changed these renderer settings for the whole process, so they go back to mode 0
    // and anisotropy 1.
    gl_renderer_set_post_aa(0);
    gl_renderer_set_texture_lod(0, 1);
}

TEST_F(DebugVideo, PresentRingAndTimeline)
{
    present_ring_reset();
    // The last path, 9, has no name, so the dump has to show "?" for it.
    const u8 paths[] = { PRESENT_PATH_BLANK, PRESENT_PATH_NATIVE43, PRESENT_PATH_WIDE, PRESENT_PATH_NORMAL, 9 };
    for (u32 i = 0; i < 5; i++)
        present_ring_commit(paths[i], u16(320 + i), 240, u16(426 + i));
    json j = cmd("present_ring", { { "n", 4 } });
    EXPECT_EQ(j["total"], 5);
    ASSERT_EQ(j["events"].size(), 4u) << j.dump();
    // Asking for four of five skips event 0, so the rows are events 1 to 4 and row 2 is event 3,
    // the normal path.
    EXPECT_EQ(j["events"][0][0], 1) << "the newest four, oldest first";
    EXPECT_EQ(j["events"][2][2], "canonical");
    EXPECT_EQ(j["events"][3][2], "?");
    EXPECT_EQ(j["events"][1][3], 428) << "output width before the display's";
    EXPECT_EQ(j["events"][1][4], 322);
    EXPECT_EQ(j["events"][1].size(), 14u);
    EXPECT_EQ(cmd("present_ring", { { "n", 1 } })["events"].size(), 1u);
    // The reset also restarts the numbering, so the first event is 0 again, and three records
    // against a request for five test the short ring.
    present_ring_reset();
    for (u32 i = 0; i < 3; i++)
        present_ring_commit(PRESENT_PATH_WIDE, 320, 240, u16(426 + i));
    j = cmd("present_ring", { { "n", 5 } });
    ASSERT_EQ(j["events"].size(), 3u) << "fewer held than asked: all of them";
    EXPECT_EQ(j["events"][0][0], 0);
    EXPECT_EQ(j["events"][2][3], 428);
    EXPECT_EQ(cmd("gl_coh_ring")["events"], json::array()) << "no GL renderer, no events";

    // Frames 0..19, one event each, then 5,000 events in frame 20.
    const u64 base = gpu_timeline_total();
    for (u32 f = 0; f < 20; f++) {
        // The note call gets no frame number; the events are told apart by the frame counter set
        // here.
        s_frame_count = f;
        gpu_timeline_note(GPU_TL_VBLANK, f, 0);
    }
    j = cmd("gpu_timeline");
    EXPECT_EQ(j["frames"][1], 19);
    ASSERT_EQ(j["events"].size(), 8u) << "the newest frame and the seven before it";
    // Eight frames ending at 19 start at 12, and with one event a frame that is event base + 12.
    EXPECT_EQ(j["events"][0][2], 12);
    EXPECT_EQ(j["events"][0][3], "vblank");
    EXPECT_EQ(j["events"][0][0], base + 12);
    EXPECT_EQ(j["truncated"], false);
    j = cmd("gpu_timeline", { { "from", -3 }, { "to", 2 } });
    std::vector<u32> frames;
    for (const json& e : j["events"])
        if (e[0].get<u64>() >= base)
            frames.push_back(e[2].get<u32>());
    EXPECT_EQ(frames, std::vector<u32>({ 0, 1, 2 })) << "from below 1 starts at frame 0";
    s_frame_count = 20;
    // More events than one reply lists: 4,096 come out, the other 904 do not, and truncated turns
    // true. The payload equals the index, so the last listed one is 4095.
    for (u32 i = 0; i < 5000; i++)
        gpu_timeline_note(GPU_TL_FILL, i, 0);
    j = cmd("gpu_timeline", { { "from", 20 }, { "to", 20 } });
    ASSERT_EQ(j["events"].size(), 4096u);
    EXPECT_EQ(j["events"][4095][4], 4095) << "the first 4,096 in ring order";
    EXPECT_EQ(j["truncated"], true);
    // The counter was moved by hand, and this class has no TearDown of its own to put it back.
    s_frame_count = 0;
}

TEST_F(DebugVideo, NclipReportsBeforeItsResetAndSwitch)
{
    // The statistics and the exact switch are global, so both are put in a known state before the
    // three calls.
    gte_nclip_stats_reset();
    gte_nclip_exact_set_enabled(0);
    // Two calls from one address and one from another: calls are grouped by address and not by
    // sign, giving two sites.
    gte_nclip_exact_sign(5, 0x80012340u);
    gte_nclip_exact_sign(-5, 0x80012340u);
    gte_nclip_exact_sign(7, 0x80055550u);
    // One request asks for both the reset and the switch. The reply is built first, so it still
    // shows exact 0 and the two sites; the next reply shows the effect of both.
    json j = cmd("nclip_stats", { { "reset", 1 }, { "exact", 1 } });
    EXPECT_EQ(j["exact"], 0) << "the state before the switch";
    ASSERT_EQ(j["sites"].size(), 2u) << j.dump();
    EXPECT_EQ(j["sites"][0][0].get<std::string>().size(), 10u);
    // The calls are added up, 2 + 1 = 3, so the check does not depend on the order of the sites.
    u32 calls = 0;
    for (const json& s : j["sites"])
        calls += s[1].get<u32>();
    EXPECT_EQ(calls, 3u);
    j = cmd("nclip_stats", { { "exact", -1 } });
    EXPECT_EQ(j["exact"], 1);
    EXPECT_EQ(j["sites"], json::array()) << "emptied by the reset";
    EXPECT_EQ(j["funcs"], json::array());
    EXPECT_EQ(cmd("nclip_stats")["exact"], 1) << "exact -1 leaves it";
    // Turns the switch off again, as the request above left it on for the whole process.
    gte_nclip_exact_set_enabled(0);
    EXPECT_EQ(cmd("batch_sites"), json({ { "id", 7 }, { "ok", true }, { "tex", json::array() }, { "flat", json::array() } }));
}

TEST_F(DebugVideo, PassStereoAndHeadsetRecordsInTheirShapes)
{
    json j = cmd("render_pass_stats");
    EXPECT_TRUE(j["last_failure"].is_null()) << j.dump();
    EXPECT_EQ(j["last_abort_detail"], "");
    EXPECT_EQ(j["admission"].size(), 13u);
    EXPECT_EQ(j["span_fail"].size(), 7u);
    EXPECT_EQ(j["dropped"].size(), 6u);
    // The statistics are changed in place below, so a full copy is kept to put back afterwards.
    const RenderPassStats saved = s_stats;
    // The quote, the backslash and the line break each need escaping in JSON, or the reply would
    // not parse.
    std::strcpy(s_stats.last_abort_detail, "bad \"x\" at \\ here\nend");
    s_stats.last_failure.reason = "begin refused";
    s_stats.last_failure.rect[2] = 320;
    const std::string text = run_line(R"({"cmd":"render_pass_stats","id":1})");
    EXPECT_NE(text.find(R"("last_abort_detail":"bad \"x\" at \\ here\u000Aend")"), std::string::npos) << text;
    j = json::parse(text);
    EXPECT_EQ(j["last_abort_detail"], "bad \"x\" at \\ here\nend");
    EXPECT_EQ(j["last_failure"]["reason"], "begin refused");
    // Element 2 of the rectangle is reported as its width.
    EXPECT_EQ(j["last_failure"]["rect"]["w"], 320);
    EXPECT_EQ(j["last_failure"]["gl"]["resource"], "");
    // Put back before the next command, so the made-up failure does not reach later replies.
    s_stats = saved;

    j = cmd("render_pass_refuse");
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["on"], 1) << "refusal is the default";
    // Any non-zero number is meant to fold to 1, shown here with 7.
    EXPECT_EQ(cmd("render_pass_refuse", { { "on", 7 } })["on"], 1);
    j = cmd("render_pass_refuse", { { "on", 0 } });
    EXPECT_EQ(j["on"], 0);
    EXPECT_TRUE(j["status"].is_number_unsigned());

    j = cmd("stereo_stats");
    EXPECT_EQ(j["captures"], json::array());
    EXPECT_EQ(j["pairs"], 0);
    EXPECT_EQ(j["last_failure"], "");
    EXPECT_EQ(j["eye_hashes"], json::array({ "0000000000000000", "0000000000000000" }));
    EXPECT_EQ(j["published"].size(), 8u);

    j = cmd("openxr_stats");
    EXPECT_EQ(j["compiled"], 0);
    EXPECT_EQ(j["runtime"], "");
    EXPECT_EQ(j["last_failure"], "");
    // Turning the headset off is accepted even though it is not compiled in, while the request to
    // turn it on is refused.
    j = cmd("openxr_control", { { "enable", 0 } });
    EXPECT_EQ(j["stage"], "not_compiled");
    // The sequence is compared with its earlier value, not a fixed one. The recentre request
    // between the two reads must leave it exactly one higher.
    const u64 seq = cmd("openxr_hands")["sequence"].get<u64>();
    j = cmd("openxr_control", { { "recenter", 1 } });
    EXPECT_EQ(j["stage"], "not_compiled");
    j = cmd("openxr_hands");
    EXPECT_EQ(j["sequence"], seq + 1);
    // The largest unsigned 32-bit value; printed as signed it would be -1 and fail here.
    EXPECT_EQ(j["age_ms"], 4294967295u);
    EXPECT_EQ(j["pose"].size(), 2u);
    EXPECT_EQ(j["pose"][1].size(), 2u);
    j = cmd("openxr_input");
    EXPECT_EQ(j["p1_source"], 0);
    EXPECT_EQ(j["stick"], json::array({ json::array({ 0.0, 0.0 }), json::array({ 0.0, 0.0 }) }));

    const std::string views = run_line(R"({"cmd":"openxr_views","id":2})");
    // This reply spans several lines, which parsing would hide, so the line breaks are counted in
    // the raw text before it is parsed as one object.
    EXPECT_EQ(std::count(views.begin(), views.end(), '\n'), 4) << views;
    j = json::parse(views);
    ASSERT_EQ(j["eyes"].size(), 2u);
    EXPECT_EQ(j["eyes"][1]["eye"], 1);
    // Nine values for the rotation and four for the projection are expected per eye.
    EXPECT_EQ(j["eyes"][0]["rotation_q12"].size(), 9u);
    EXPECT_EQ(j["eyes"][0]["projection_q16"].size(), 4u);
}

} // namespace
