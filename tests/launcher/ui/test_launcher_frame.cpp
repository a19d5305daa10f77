// The launcher's frame on a real window under Xvfb with Mesa's llvmpipe, driven by the test
// driver's script (its synthetic mouse, the window left visible) and by xdotool: the header
// buttons, the accent bar, Play and the button beside it found by the theme's colours in the
// driver's screenshots (which equal ImageMagick's import of the window), the pages each button
// reaches, the room follow, Play's steps, the disabled button's reasons, and the backdrop.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_fonts.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_layouts.h"
#include "launcher/core/launcher_model_saves.h"
#include "launcher/ui/launcher_frame.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/sdl/plat_sdl.h"
#include "tests/launcher/ui/frame_boxes.h"
#include "tests/launcher/ui/launcher_window_fixture.h"
#include "tests/support/fake_mod_provider.h"
#include "tests/support/fake_netplay.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace {

// Builds a launcher model over fake netplay and mod tables, runs the real front end on it, and
// then checks either the model's fields or the pixels of a screenshot. A test usually goes through
// model(), sets the fields its case needs, calls run() with a script, and measures the picture
// with boxes() and sized(). Expected positions come from theme_ and right_, so a change of the
// theme's spacing moves them along. The script's commands take frames to act, which is why waits
// stand around clicks and shots. LauncherDriver at the end steps the script driver by hand, with
// no window at all.
class LauncherFrame : public LauncherScriptedWindowTest {
protected:
    static constexpr int k_w = 1000, k_h = 700;
    LauncherFrame() : LauncherScriptedWindowTest("launcher frame test", k_w, k_h) {}
    // right_ is worked out here and not in the constructor because it needs theme_, which is read
    // only after the base set-up has run.
    void SetUp() override
    {
        LauncherWindowTest::SetUp();
        right_ = float(k_w) - theme_.space_l;
    }
    void TearDown() override
    {
        // The flag is a global that two tests switch on. Clearing it here also covers a failed
        // ASSERT, which returns from the test body early, so the placeholder cards never leak into
        // the next test.
        g_layout_placeholder_cards = false;
        LauncherScriptedWindowTest::TearDown();
    }
    // A null table stands for a host without that feature, and the header and footer then leave
    // out its buttons. Calling this again starts the next case from a fresh init, so set a case's
    // fields after the call, not before.
    LauncherModel& model(bool netplay, bool mods)
    {
        fake_launcher_host_fill(&info_, netplay ? &np_.table : nullptr, mods ? &mods_.table : nullptr);
        return init(&info_, &settings_);
    }

    // The x of the right margin, called R in the tables below: the width of 1000 less space_l.
    // Header and footer positions are counted leftwards from it.
    float right_ = 0;
};

TEST_F(LauncherFrame, HeaderButtonsAccentBarAndFooterSitWhereTheFrameSays)
{
    // The offsets follow from the sizes. Four header buttons of 110 with three gaps of 6 make 440
    // + 18 = 458; the name button's 286 is one page button, a gap and its own width, 110 + 6 +
    // 170; the side button's 182 is its width of 170 and a gap of 12.
    struct Case {
        const char* name;
        bool netplay, mods, extras, in_game;
        int view;
        int header_buttons;   // 110 x 34 in the frame colour
        float header_left;    // offset of the first from R
        bool name_button;     // 170 x 34 at R - 286
        bool side, play;      // 170 x 46 at P - 182, 210 x 46 at P
    } cases[] = {
        {"dashboard, everything offered", true, true, true, false, 0, 4, 458, false, true, true},
        {"dashboard, nothing offered", false, false, false, false, 0, 1, 110, false, false, true},
        {"settings in game", true, true, false, true, 1, 1, 110, false, true, true},
        {"netplay mode", true, false, false, false, 8, 1, 110, true, false, false},
        {"sign in", true, false, false, false, 9, 1, 110, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherModel& m = model(c.netplay, c.mods);
        // Assist tools and credits each bring a header button, as mods do. With all three offered
        // Settings is joined by three more, which gives the four of the first case.
        m.hotkeys_need_assist_tools = c.extras;
        m.credits_text = c.extras ? "Thanks" : "";
        m.in_game = c.in_game;
        launcher_model_set_rom(&m, file("game.cue").c_str()); // Play enabled, in its full colour
        launcher_model_set_view(&m, unsigned(c.view));
        const std::string png = shot("frame.png");
        // run() returns the model's action: 2 when the script reaches its end, 1 when Play was
        // taken.
        EXPECT_EQ(run(m, "wait:2;shot:" + png), 2) << "the script's end closes";
        // c refers into the array, so &c - cases is the case's index. It keeps the pictures of the
        // cases apart under names such as frame-0.png.
        keep(png, std::string("frame-") + std::to_string(&c - cases) + ".png");
        // Buttons in the frame colour inside their 1-pixel border.
        std::vector<Box> header;
        // boxes() finds the fill alone, so each box is grown by a pixel on every side to take in
        // the border; a fill of 108 x 32 becomes the 110 x 34 looked for below. The limit of 120
        // rows keeps out body parts in the same colour.
        for (const Box& b : boxes(png, theme_.frame))
            if (b.y1 < 120)
                header.push_back(Box{b.x0 - 1, b.y0 - 1, b.x1 + 1, b.y1 + 1});
        const std::vector<Box> pages = sized(header, 110, 34);
        // This has to be an ASSERT, since front() and back() on an empty vector are undefined.
        ASSERT_EQ(int(pages.size()), c.header_buttons);
        EXPECT_NEAR(pages.front().x0, right_ - c.header_left, 1);
        EXPECT_NEAR(pages.back().x1, right_, 1);
        for (size_t i = 1; i < pages.size(); i++)
            EXPECT_NEAR(pages[i].x0 - pages[i - 1].x1, 6, 1);
        const std::vector<Box> names = sized(header, 170, 34);
        EXPECT_EQ(names.size(), c.name_button ? 1u : 0u);
        // The count above is only an EXPECT and lets the test go on after a mismatch, so the
        // vector is checked again before it is indexed.
        if (c.name_button && !names.empty())
            EXPECT_NEAR(names[0].x0, right_ - 286, 1);
        const std::vector<Box> play = sized(boxes(png, theme_.accent), 210, 46);
        ASSERT_EQ(play.size(), c.play ? 1u : 0u);
        // Play's left edge, P in the table: its 210 pixels end at the right margin.
        const float P = right_ - 210;
        if (c.play)
            EXPECT_NEAR(play[0].x0, P, 1);
        const std::vector<Box> side = sized(boxes(png, theme_.panel_raised), 170, 46);
        ASSERT_EQ(side.size(), c.side ? 1u : 0u);
        if (c.side) {
            EXPECT_NEAR(side[0].x0, P - 182, 1);
            if (c.play)
                EXPECT_NEAR(side[0].y0, play[0].y0, 1);
        }
        // The accent bar: 2 rows near the link colour (0.9 of it on the left) below the header.
        const std::vector<Rgb> column = pixel_column(png, int(theme_.space_l) + 40);
        // Counts the rows of one pixel column whose green and blue lie within 6 of nine parts link
        // colour to one part background. Red is not compared. The column is 40 pixels in from the
        // left margin, where the bar has this mix.
        int bar_rows = 0;
        for (size_t y = 0; y < 200 && y < column.size(); y++)
            bar_rows += std::abs(column[y].b - byte(theme_.link.b * 0.9f + theme_.bg.b * 0.1f)) <= 6 &&
                        std::abs(column[y].g - byte(theme_.link.g * 0.9f + theme_.bg.g * 0.1f)) <= 6;
        EXPECT_EQ(bar_rows, 2);
    }
}

TEST_F(LauncherFrame, EveryPageButtonLeadsWhereTheTableSays)
{
    const float header_y = theme_.space_l + 23;
    // The centre of the first of four header buttons: 458 left of the margin, then half of 110 to
    // the right. The next centres lie 110 + 6 = 116 further on each time, hence the 116, 232 and
    // 348 in the table.
    const float first = right_ - 458 + 55;
    // Where the footer's buttons are (the Play button at P, NETPLAY at P - 182).
    LauncherModel& probe = model(true, true);
    // With a disc set Play is enabled and drawn in the accent colour, which is the only way the
    // search below can find it.
    launcher_model_set_rom(&probe, file("game.cue").c_str());
    const std::string png = shot("footer.png");
    run(probe, "wait:1;shot:" + png);
    const std::vector<Box> play = sized(boxes(png, theme_.accent), 210, 46);
    ASSERT_EQ(play.size(), 1u);
    const float footer_y = float(play[0].y0 + 23);
    // The footer's points are button centres: 23 is half of the height of 46, and 85 half of the
    // side button's width of 170.
    const float netplay_x = float(play[0].x0 - 182 + 85);
    // The views are numbers here: 0 is the dashboard, 1 the settings, 3 the room list, 4 the Mods
    // page, 8 the netplay mode page and 9 the sign-in. Off the dashboard the last header button
    // leads back one level, so 3 and 9 return to 8, and 8 returns to 0.
    struct Case {
        int from;
        float x, y;
        int to;
    } cases[] = {
        {0, first, header_y, 1},          {0, first + 116, header_y, 4},   {0, first + 232, header_y, 5},
        {0, first + 348, header_y, 6},    {1, right_ - 55, header_y, 0},   {2, right_ - 55, header_y, 0},
        {4, right_ - 55, header_y, 0},    {5, right_ - 55, header_y, 0},   {6, right_ - 55, header_y, 0},
        {3, right_ - 55, header_y, 8},    {9, right_ - 55, header_y, 8},   {8, right_ - 55, header_y, 0},
        {0, netplay_x, footer_y, 8},      {1, netplay_x, footer_y, 8},     {2, netplay_x, footer_y, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        LauncherModel& m = model(true, true);
        // The x positions in the table hold only when all four header buttons show. Without the
        // assist tools or the credits the row would be shorter and the clicks would miss.
        m.hotkeys_need_assist_tools = true;
        m.credits_text = "Thanks";
        std::strcpy(m.settings.player_name, "Ann"); // the Netplay page's name prompt stays shut
        launcher_model_set_view(&m, unsigned(c.from));
        char click[64];
        std::snprintf(click, sizeof click, "click:%.0f,%.0f", c.x, c.y);
        // A scripted click is pressed on one frame and released on the next, so the frames after
        // it are needed before the view can have changed.
        EXPECT_EQ(run(m, std::string("wait:1;") + click + ";wait:3"), 2);
        EXPECT_EQ(m.view, c.to);
    }
}

TEST_F(LauncherFrame, ARealClickAndTheRoomFollow)
{
    // xdotool's click on "Settings" (alone without mods, assist tools and credits).
    LauncherModel& m = model(true, false);
    const std::string xid = std::to_string(plat_sdl_window_x11_id(p_.window));
    // No script runs in this part and the clicker does not ask for a close, so this frame count is
    // what ends launcher_backend_run. It must be high enough to outlast the clicker's pauses.
    setenv("DUV_SMOKE_FRAMES", "400", 1);
    int seen_settings = 0;
    // launcher_backend_run holds the test's own thread until it closes, so the click has to come
    // from a second one. The first pause gives the front end time to draw its buttons.
    std::thread clicker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        xdotool({"mousemove", "--window", xid, std::to_string(int(right_ - 55)), std::to_string(int(theme_.space_l + 23)),
                 "click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        seen_settings = m.view;
        xdotool({"mousemove", "--window", xid, "5", "5"});
    });
    p_.close_requested = false;
    launcher_backend_run(&p_, &m, &theme_);
    // Joining comes before seen_settings is read, as the clicker writes it.
    clicker.join();
    unsetenv("DUV_SMOKE_FRAMES");
    EXPECT_EQ(seen_settings, 1) << "only Settings shows without mods, assist tools and credits";

    // The back end's room: in it, the page follows to the room; out of it, back to the list,
    // which is asked for again. The host hears of the netplay mode once.
    LauncherModel& n = model(true, true);
    launcher_model_set_view(&n, 3);
    // Marks the list as already fetched. Set again before the second run, it makes the
    // request_list counted there proof that leaving the room asks for the list anew.
    n.netplay_listed = true;
    np_.ints["in_lobby"] = 1;
    run(n, "wait:2");
    EXPECT_EQ(n.view, 7);
    np_.ints["in_lobby"] = 0;
    n.netplay_listed = true;
    n.lobby_dialogs[0] = true;
    // Drops the calls of the run that entered the room, so the count below covers leaving it only.
    np_.calls.clear();
    run(n, "wait:2");
    EXPECT_EQ(n.view, 3);
    EXPECT_EQ(std::count(np_.calls.begin(), np_.calls.end(), "request_list"), 1);
    EXPECT_FALSE(n.lobby_dialogs[0]);
    EXPECT_EQ(g_fake_launcher_host_calls.netplay_mode_changed, 1);
}

TEST_F(LauncherFrame, PlaysStepsAndTheDisabledButton)
{
    // This first model only serves to find Play on the screen. The click built from it is used for
    // all the models below, since the window and the footer stay the same.
    LauncherModel& probe = model(false, true);
    launcher_model_set_rom(&probe, file("game.cue").c_str());
    const std::string png = shot("play.png");
    run(probe, "wait:1;shot:" + png);
    const std::vector<Box> play = sized(boxes(png, theme_.accent), 210, 46);
    ASSERT_EQ(play.size(), 1u);
    char click[64];
    // Half of Play's 210 x 46 is added to its corner, so the click lands in the middle.
    std::snprintf(click, sizeof click, "wait:1;click:%d,%d;wait:3", play[0].x0 + 105, play[0].y0 + 23);
    const std::string game = file("game.cue");

    // A BIOS that blocks play opens its prompt; neither the patch nor the provider is asked.
    LauncherModel& a = model(false, true);
    launcher_model_set_rom(&a, game.c_str());
    a.uses_bios = true;
    a.bios_file_name = nullptr;
    a.bios_ready = false;
    std::snprintf(a.settings.bios_path, sizeof a.settings.bios_path, "%s", file("bios.bin").c_str());
    // Makes sure the fields above really add up to a blocking BIOS. Otherwise the click could
    // start the game and the checks after it would fail for another reason.
    ASSERT_TRUE(launcher_model_bios_blocks_play(&a));
    mods_.calls.clear();
    EXPECT_EQ(run(a, click), 2);
    EXPECT_TRUE(a.bios_play_prompt_pending);
    EXPECT_EQ(a.action, 2) << "the script's end, not Play";
    for (const std::string& call : mods_.calls)
        EXPECT_EQ(call.find("commit"), std::string::npos) << call;

    // A commit the provider refuses shows its text on the Mods page.
    LauncherModel& b = model(false, true);
    launcher_model_set_rom(&b, game.c_str());
    ASSERT_TRUE(launcher_model_can_launch(&b));
    // The model may launch, as just asserted, so these refusals from the provider are the only
    // thing that keeps Play from going ahead.
    mods_.prepare_result = 0;
    mods_.mutator_result = 0;
    mods_.error_text = "no room on the disk";
    run(b, click);
    EXPECT_EQ(b.view, 4);
    EXPECT_STREQ(b.mod_status, "no room on the disk");

    // A patch that cannot be applied (the disc never verified) moves to the Mods page when it is
    // switched on; switched off, Play goes ahead with the disc itself.
    for (bool on : {true, false}) {
        LauncherModel& d = model(false, false);
        launcher_model_set_rom(&d, game.c_str());
        ASSERT_TRUE(launcher_model_can_launch(&d));
        // Only has_rom_patch and the switch matter for which way Play goes; both rounds have the
        // same disc and the same patch file.
        d.has_rom_patch = true;
        d.settings.rom_patch_enabled = on;
        std::snprintf(d.settings.rom_patch_path, sizeof d.settings.rom_patch_path, "%s",
                      file("fix.ips").c_str());
        // Filled with a marker so that the empty strings expected at the end can only come from
        // Play clearing them.
        for (char* stale : {d.settings.patched_sha1, d.settings.patched_crc32, d.patched_rom_path, d.patched_rom_sha1})
            std::strcpy(stale, "stale");
        EXPECT_EQ(run(d, click), on ? 2 : 1) << on;
        EXPECT_EQ(d.view, on ? 4 : 0) << on;
        EXPECT_STREQ(d.rom_patch_status, on ? "The source ROM must verify before applying a patch." : "") << on;
        // With the patch on, Play stopped at the Mods page, so there is no launch whose fields
        // could be checked.
        if (on)
            continue;
        // Playing without the patch records the plain disc as the source.
        EXPECT_EQ(std::string(d.settings.patched_source_path), game);
        for (const char* left : {d.settings.patched_sha1, d.settings.patched_crc32, d.patched_rom_path,
                                 d.patched_rom_sha1})
            EXPECT_STREQ(left, "") << "nothing of an earlier patched image is kept";
    }

    // A disabled Play opens the wizard in set-up mode only.
    for (bool setup : {false, true}) {
        // No disc is set on this model, which is what disables Play. The click still reaches the
        // button, and setup_mode alone decides whether the wizard opens.
        LauncherModel& c = model(false, false);
        c.setup_mode = setup;
        ASSERT_FALSE(launcher_model_can_launch(&c));
        run(c, click);
        EXPECT_EQ(c.setup_wizard_open, setup);
    }
}

TEST_F(LauncherFrame, TheDisabledButtonsReasonsInOrder)
{
    LauncherModel& m = model(false, false);
    const std::string game = file("game.cue");
    // Each case spoils the model in one more place further down the order of reasons. The first
    // two also lack a disc, yet the BIOS text wins; a missing noun reads as "ROM"; verdict 3 asks
    // for a verified disc; and a running job is named only once the disc passes. The last case,
    // with nothing of that left, falls back to the general text.
    struct Case {
        std::function<void(LauncherModel&)> arrange;
        const char* reason;
    } cases[] = {
        {[](LauncherModel& x) { x.bios_file_name = "SCPH1001.BIN"; x.uses_bios = true; x.bios_ready = false; },
         "Select the SCPH1001.BIN first"},
        {[](LauncherModel& x) { x.bios_file_name = nullptr; x.uses_bios = true; x.bios_ready = false; },
         "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."},
        {[](LauncherModel& x) { x.media_noun = "disc image"; }, "Select a valid disc image first"},
        {[](LauncherModel& x) { x.rom_loaded = false; x.rom_size_text[0] = 0; x.media_noun = "disc"; },
         "Select a valid disc first"},
        {[&](LauncherModel& x) { launcher_model_set_rom(&x, game.c_str()); std::snprintf(x.rom_size_text, sizeof x.rom_size_text, "--"); x.media_noun = nullptr; },
         "Select a valid ROM first"},
        {[&](LauncherModel& x) { launcher_model_set_rom(&x, game.c_str()); x.disc_check.verdict = 3; x.media_noun = "disc"; },
         "Select a verified disc first"},
        {[&](LauncherModel& x) { launcher_model_set_rom(&x, game.c_str()); x.disc_check.verdict = 1; x.job_running = true; },
         "Wait for the current setup job to finish"},
        {[&](LauncherModel& x) { launcher_model_set_rom(&x, game.c_str()); x.disc_check.verdict = 1; x.media_noun = "disc"; },
         "Select a valid disc first"},
    };
    for (const Case& c : cases) {
        LauncherModel& x = model(false, false);
        // The BIOS is settled before arrange runs, so that a case which leaves these fields alone
        // gets past the BIOS reasons to the ones about the disc. Setting them afterwards would
        // undo the first two cases.
        x.uses_bios = false;
        x.bios_file_name = nullptr;
        x.bios_ready = true;
        c.arrange(x);
        EXPECT_STREQ(launcher_play_disabled_reason(&x), c.reason);
    }
    (void)m;
}

TEST_F(LauncherFrame, TheBackdropsGradientGlowAndScanLines)
{
    struct Case {
        const char* palette;
    } cases[] = {{"ps"}, {"default"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.palette);
        // Overwrites the fixture's theme_, which both the run and the gradient lambda below read,
        // so the palette has to be loaded before either of them.
        launcher_theme_by_name(&theme_, c.palette);
        LauncherModel& m = model(false, false);
        launcher_model_set_view(&m, 6); // an empty body
        const std::string png = shot("backdrop.png");
        run(m, "wait:1;shot:" + png);
        keep(png, std::string("backdrop-") + c.palette + ".png");
        const std::vector<Rgb> col = pixel_column(png, k_w * 3 / 4); // right of the accent bar's glow
        ASSERT_EQ(int(col.size()), k_h);
        // The expected background at a height: from bg at the top to bg_glow at 42 % of the height
        // and back to bg at the bottom. With 700 rows the turn is at 294, so t is 0.5 both at 147
        // and at 497, since (497 - 294) / 406 is one half.
        auto gradient = [&](float y) {
            const float split = 0.42f * k_h;
            const float t = y < split ? y / split : 1.0f - (y - split) / (k_h - split);
            return Rgb{byte(theme_.bg.r + (theme_.bg_glow.r - theme_.bg.r) * t),
                       byte(theme_.bg.g + (theme_.bg_glow.g - theme_.bg.g) * t),
                       byte(theme_.bg.b + (theme_.bg_glow.b - theme_.bg.b) * t)};
        };
        auto near = [](const Rgb& a, const Rgb& b, int tol) {
            return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
        };
        // Away from the scan lines (rows 1 and 2 of each 3) and the glow, the gradient alone.
        for (int y : {110, 200, 295, 400, 520, k_h - 2}) {
            if (theme_.scanlines && y % 3 == 0)
                continue;
            // The half added to the row is the pixel's centre, where the colour is taken. One step
            // of tolerance per channel allows for rounding.
            EXPECT_TRUE(near(col[size_t(y)], gradient(y + 0.5f), 1)) << "row " << y;
        }
        // The turning point at 294 is a multiple of 3 and so would be a scan line; one row
        // further, 295, has the same colour to within a step and is clear of them.
        EXPECT_TRUE(near(col[size_t(0.42f * k_h) + 1], Rgb{byte(theme_.bg_glow.r), byte(theme_.bg_glow.g), byte(theme_.bg_glow.b)}, 1));
        // The glow: visible in the top 90 rows, gone below them.
        const Rgb glowing = col[31];
        EXPECT_GT(glowing.b - gradient(31.5f).b, 3) << "the accent's glow at row 31";
        EXPECT_TRUE(near(col[110], gradient(110.5f), 1));
        // The top row is bg under the glow's strongest line, the bottom row bg.
        const float a = 0.1f * (1.0f - 0.5f / 90.0f);
        const Rgb top{byte(theme_.bg.r * (1 - a) + theme_.accent.r * a), byte(theme_.bg.g * (1 - a) + theme_.accent.g * a),
                      byte(theme_.bg.b * (1 - a) + theme_.accent.b * a)};
        // Row 0 is itself a scan line where the palette has them, so its colour is only
        // predictable without.
        if (!theme_.scanlines)
            EXPECT_TRUE(near(col[0], top, 1));
        // The bottom row, 699, is a multiple of 3. With scan lines the check therefore moves up to
        // row 698, otherwise it stays on the last row.
        EXPECT_TRUE(near(col[size_t(k_h - 1 - ((k_h - 1) % 3 == 0 && theme_.scanlines))], Rgb{byte(theme_.bg.r), byte(theme_.bg.g), byte(theme_.bg.b)}, 1));
        // Scan lines every 3 rows where the palette has them.
        int lined = 0;
        // Thirty rows below the glow hold exactly ten multiples of 3, 300 to 327, so ten rows
        // should differ from the gradient, or none without scan lines.
        for (int y = 300; y < 330; y++)
            lined += !near(col[size_t(y)], gradient(y + 0.5f), 1);
        EXPECT_EQ(lined, theme_.scanlines ? 10 : 0);
    }
}

TEST_F(LauncherFrame, AScriptRunsOneCommandPerStepAndItsShotIsTheWindow)
{
    LauncherModel& m = model(false, false);
    const std::string png = shot("driver.png");
    // The space after the semicolon is deliberate input: a command is still recognised with it.
    // view takes a page's name, and settings is view 1.
    EXPECT_EQ(run(m, "view:settings; wait:3;shot:" + png), 2) << "the end of the script closes";
    EXPECT_EQ(m.view, 1);
    const ProcessRun check = run_process({"pngcheck", png});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    // The last frame stays on the window: import reads the same pixels.
    const std::vector<uint32_t> window = xvfb_window_pixels(plat_sdl_window_x11_id(p_.window), k_w, k_h,
                                                            dir_ / "import.rgb");
    // Decodes the screenshot with a library of its own into plain RGB bytes, three to a pixel, so
    // the comparison does not lean on the helpers the other tests use.
    const ProcessRun raw = run_process({CORVANE_IMAGE_PYTHON, "-c",
                                        "import sys; from PIL import Image;"
                                        "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB').tobytes())",
                                        png});
    // Both sizes are asserted before the loop, which indexes the two buffers without any check:
    // 1000 x 700 pixels are 2,100,000 bytes.
    ASSERT_EQ(raw.out.size(), size_t(k_w) * k_h * 3);
    ASSERT_EQ(window.size(), size_t(k_w) * k_h);
    size_t differ = 0;
    for (size_t i = 0; i < window.size(); i++) {
        // The bytes arrive as char, which may be signed. Without the cast to uint8_t a byte of
        // 0xFF would widen to 0xFFFFFFFF and spoil the other channels.
        const uint32_t rgb = (uint32_t(uint8_t(raw.out[i * 3])) << 16) | (uint32_t(uint8_t(raw.out[i * 3 + 1])) << 8) |
                             uint8_t(raw.out[i * 3 + 2]);
        // The mask leaves out the top byte, which is not part of the colour.
        differ += (window[i] & 0xFFFFFFu) != rgb;
    }
    EXPECT_EQ(differ, 0u);
}

TEST_F(LauncherFrame, ATcpClientDrivesTheLauncher)
{
    LauncherModel& m = model(false, false);
    const std::string port_file = (dir_ / "port").string();
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The client learns
    // the number from the port file, which is why both are given the same path.
    setenv("DUV_TCP_PORT", "0", 1);
    setenv("DUV_TCP_PORT_FILE", port_file.c_str(), 1);
    setenv("DUV_SMOKE_FRAMES", "6000", 1); // a client gone astray cannot hold the test
    ProcessRun client;
    std::thread talker([&] {
        client = run_process({"/usr/bin/python3", LAUNCHER_UI_TEST_DIR "/driver_client.py", port_file}, 120000);
    });
    p_.close_requested = false;
    const int action = launcher_backend_run(&p_, &m, &theme_);
    // client is written by the talker's thread and must not be read before this join.
    talker.join();
    unsetenv("DUV_TCP_PORT");
    unsetenv("DUV_TCP_PORT_FILE");
    unsetenv("DUV_SMOKE_FRAMES");
    EXPECT_EQ(client.status, 0) << client.out << client.err;
    EXPECT_EQ(client.out, "ok\n");
    EXPECT_EQ(action, 2) << "quit";
    EXPECT_EQ(m.player, 7);
    EXPECT_EQ(m.view, 1);
}

TEST(LauncherDriver, HiddenClicksQueuedKeysAndABrokenPortFile)
{
    // No window or front end is made here. The driver's functions are called in the order a frame
    // would call them, with a null first argument to the step.
    ScratchDir dir;
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), nullptr, nullptr, nullptr);
    setenv("DUV_TEST_HIDDEN", "1", 1);
    setenv("DUV_SCRIPT", "click:10.5,20;key:a;key:b;key:c;key:d;key:e;key:no-such-key", 1);
    // The driver takes its settings from the environment at this call, so the variables must be
    // set before it.
    launcher_debug_init();
    EXPECT_TRUE(launcher_debug_active());
    EXPECT_TRUE(launcher_debug_hidden());
    float x = 0, y = 0;
    bool down = true;
    EXPECT_FALSE(launcher_debug_mouse_frame(&x, &y, &down)) << "no synthetic mouse before a click";
    launcher_debug_step(nullptr, model.get());
    // One entry for each frame after the click: down, up, and still up. The position stays where
    // the click put it.
    const bool frames[] = {true, false, false};
    for (bool expected : frames) {
        ASSERT_TRUE(launcher_debug_mouse_frame(&x, &y, &down));
        EXPECT_FLOAT_EQ(x, 10.5f);
        EXPECT_FLOAT_EQ(y, 20.0f);
        EXPECT_EQ(down, expected) << "pressed on the next frame, released on the one after";
    }
    // One command goes with each step: five keys and then the unknown one. That uses up the
    // script, but its end is only noticed on the step after, so action is still 0 until then.
    for (int i = 0; i < 6; i++)
        launcher_debug_step(nullptr, model.get());
    int events = 0;
    SDL_Event* e = nullptr;
    while (launcher_debug_next_event(&e))
        events++;
    EXPECT_EQ(events, 8) << "five keys make ten events; the queue keeps eight";
    EXPECT_EQ(model->action, 0);
    launcher_debug_step(nullptr, model.get());
    EXPECT_EQ(model->action, 2) << "the script's end";
    launcher_debug_shutdown();
    unsetenv("DUV_SCRIPT");
    unsetenv("DUV_TEST_HIDDEN");

    // A port file in a folder that does not exist closes the launcher on its first frame.
    setenv("DUV_TCP_PORT", "0", 1);
    setenv("DUV_TCP_PORT_FILE", (dir / "missing" / "port").string().c_str(), 1);
    // Left at 2 from the script's end, the check below would pass without the driver doing
    // anything.
    model->action = 0;
    launcher_debug_init();
    // DUV_TEST_HIDDEN has been unset by now, so asking for a TCP port is enough to hide the
    // window.
    EXPECT_TRUE(launcher_debug_hidden());
    launcher_debug_step(nullptr, model.get());
    EXPECT_EQ(model->action, 2);
    launcher_debug_shutdown();
    // One past the largest port, 65535, then a number with a letter behind it, and no number at
    // all. Each is refused by closing on the first step instead of running without a driver.
    for (const char* port : {"65536", "12x", ""}) {
        setenv("DUV_TCP_PORT", port, 1);
        unsetenv("DUV_TCP_PORT_FILE");
        model->action = 0;
        launcher_debug_init();
        launcher_debug_step(nullptr, model.get());
        EXPECT_EQ(model->action, 2) << port;
        launcher_debug_shutdown();
    }
    unsetenv("DUV_TCP_PORT");
    unsetenv("DUV_TCP_PORT_FILE");
}

// The placeholder cards of a page (the panel colour inside their border), top to bottom.
std::vector<Box> cards(const std::string& png, const LauncherTheme& theme)
{
    std::vector<Box> out;
    // The size limits drop small spots that happen to have the panel's colour and keep only whole
    // cards.
    for (const Box& b : boxes(png, theme.panel))
        if (b.w() > 60 && b.h() > 30)
            out.push_back(b);
    // Ordered by top edge and then by left edge, so cards side by side come out left to right. The
    // callers pick cards by index and rely on this.
    std::sort(out.begin(), out.end(), [](const Box& a, const Box& b) { return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0; });
    return out;
}

TEST_F(LauncherFrame, TheDashboardsColumnsFollowTheWidthAndThePlayers)
{
    g_layout_placeholder_cards = true; // the columns, measured with cards of one shape
    // A panel list ends with a null pointer. It is static so that the pointer stored in the
    // profile stays valid.
    static const char* const k_no_save[] = {"game", "controller", nullptr};
    // The layout changes between a width of 819 and 820, so the first two cases sit on either side
    // of that edge.
    struct Case {
        const char* name;
        int width;
        int players;
        bool save;
    } cases[] = {
        {"one column", 819, 2, true},
        {"two columns", 820, 2, true},
        {"four players", 1000, 4, true},
        {"no save panel", 1000, 2, false},
    };
    // Holds the cards of the two-player case for the four-player one to be measured against, so
    // the order of the cases matters.
    std::vector<Box> two_players;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherModel& m = model(false, false);
        // A copy, so that changing the panels leaves the shared profile alone. The model only
        // points at it, so it has to live until the run and the shot are done.
        LauncherSystemProfile profile = *m.system_profile;
        if (!c.save)
            profile.dashboard_panels = k_no_save;
        m.system_profile = &profile;
        m.max_players = c.players;
        // More than two players need the multitap to show; the assertion that follows confirms
        // that the count took effect.
        m.settings.multitap = c.players > 2;
        ASSERT_EQ(launcher_model_visible_player_count(&m), c.players);
        const std::string png = shot("dash.png");
        run(m, "size:" + std::to_string(c.width) + "x700;wait:2;shot:" + png);
        keep(png, std::string("dashboard-") + std::to_string(&c - cases) + ".png");
        const std::vector<Box> cs = cards(png, theme_);
        ASSERT_EQ(cs.size(), c.save ? 3u : 2u);
        const int full = c.width - 2 * int(theme_.space_l) - 2; // inside the card's border
        if (c.width < 820) {
            for (const Box& b : cs) {
                EXPECT_NEAR(b.w(), full, 1) << "stacked across the width";
                EXPECT_NEAR(b.x0, theme_.space_l + 1, 1);
            }
            continue;
        }
        // The two top cards are told apart by their left edges, so a difference of a pixel in
        // height cannot swap them.
        const Box& game = cs[0].x0 < cs[1].x0 ? cs[0] : cs[1];
        const Box& ctrl = cs[0].x0 < cs[1].x0 ? cs[1] : cs[0];
        // A card 400 wide has a fill of 398 once its border of one pixel on each side is left out.
        // The gap below grows by the same 2, as it is measured from fill to fill.
        EXPECT_NEAR(game.w(), 398, 1) << "the game column is 400 wide";
        EXPECT_NEAR(ctrl.x0 - game.x1, theme_.space_m + 2, 1) << "the columns' gap";
        EXPECT_NEAR(ctrl.x1, c.width - theme_.space_l - 1, 1);
        if (!c.save)
            continue;
        const Box& save = cs[2];
        EXPECT_EQ(save.x0, ctrl.x0) << "the save card under the controller card";
        if (c.players < 3) {
            two_players = cs;
            EXPECT_LE(save.y0 - ctrl.y1, 2 * theme_.space_m + 2) << "the save card right under the controller card";
        } else {
            ASSERT_EQ(two_players.size(), 3u);
            // Compares distances between the cards and not the cards themselves, as the widths of
            // the two cases differ. At least 20 more pixels show that the room above the save card
            // really grew.
            EXPECT_GT(save.y0 - ctrl.y1, two_players[2].y0 - two_players[1].y1 + 20)
                << "with more players the controller card has a region of its own above the save card";
        }
    }
}

TEST_F(LauncherFrame, SettingsColumnsAndTheHotkeysCard)
{
    g_layout_placeholder_cards = true;
    // The width a column needs, measured with the front end's fonts and style.
    ImGui::CreateContext();
    const LauncherFontPaths fonts = {asset("assets/fonts/LatoLatin-Regular.ttf"), "", "", ""};
    apply_scale(theme_, 1.0f, fonts, false);
    // A frame has to be open for text to be measured with the current font, and a new frame needs
    // a display size; the value itself does not matter. This context is destroyed again before the
    // launcher runs.
    ImGui::GetIO().DisplaySize = ImVec2(100, 100);
    ImGui::NewFrame();
    const float need = launcher_settings_column_need(theme_);
    ImGui::EndFrame();
    ImGui::DestroyContext();
    // The narrowest window that fits two columns, the gap between them and both margins, rounded
    // up. If a column needed 300.3, the gap were 10 and the margins 20, it would be 600.6 + 10 +
    // 40 = 650.6, so 651.
    const int threshold = int(std::ceil(2 * need + theme_.space_m + 2 * theme_.space_l));
    static const char* const k_other[] = {"video", "audio", "hotkeys", nullptr};
    struct Case {
        const char* name;
        int width;
        bool psx;
        bool two;
    } cases[] = {
        {"at the threshold", threshold, true, true},
        {"just below it", threshold - 2, true, false},
        {"another console", threshold + 40, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherModel& m = model(false, false);
        LauncherSystemProfile profile = *m.system_profile;
        if (!c.psx) {
            profile.settings_panels = k_other;
            profile.console_id = "snes";
        }
        // Points at the local copy, which has to outlive the run below.
        m.system_profile = &profile;
        m.max_players = 4; // a multitap to offer: the input card applies
        ASSERT_EQ(avail_input(&m), c.psx);
        launcher_model_set_view(&m, 1);
        const std::string png = shot("settings.png");
        run(m, "size:" + std::to_string(c.width) + "x900;wait:2;shot:" + png);
        keep(png, std::string("settings-") + std::to_string(&c - cases) + ".png");
        const std::vector<Box> cs = cards(png, theme_);
        // video, audio and then input, system and hotkeys on a PlayStation; hotkeys alone else.
        ASSERT_EQ(cs.size(), c.psx ? 5u : 3u);
        // Video and audio come first in either layout: side by side they share a top edge and sort
        // by x, stacked they sort by height.
        const Box& video = cs[0];
        const Box& audio = cs[1];
        if (c.two) {
            EXPECT_EQ(audio.y0, video.y0) << "side by side";
            EXPECT_GT(audio.x0, video.x1);
        } else {
            EXPECT_GT(audio.y0, video.y1) << "one column";
            EXPECT_EQ(audio.x0, video.x0);
        }
        if (c.psx) {
            // Holds for one column as well, where the audio card's left edge is simply the margin.
            for (size_t i = 2; i < cs.size(); i++)
                EXPECT_EQ(cs[i].x0, audio.x0) << "stacked under the audio card";
        } else {
            EXPECT_EQ(cs[2].x0, video.x0);
            EXPECT_NEAR(cs[2].w(), c.width - 2 * theme_.space_l - 2, 1) << "hotkeys across the full width";
            EXPECT_GT(cs[2].y0, std::max(video.y1, audio.y1));
        }
    }
}

} // namespace
