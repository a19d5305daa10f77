// The launcher's game information as the host fills it: netplay only for two players (with
// the back end's late slots in its table), the internal-resolution rows (a ninth for a scale
// no preset names, rebuilt on every fill), the shortcut defaults of a single-button shortcut,
// the capability switches, and the display's height on Xvfb screens of 1,080 and 768 lines.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "host/host_settings.h"
#include "host/startup/launcher_bridge.h"
#include "host/startup/launcher_settings.h"
#include "host/startup/startup_disc.h"
#include "mods/runtime/mod_launcher_provider.h"
#include "netplay/lobby/launcher_netplay.h"
#include "platform/sdl/plat_sdl.h"
#include "tests/support/xvfb_display.h"

namespace {

// The globals a fill reads, put back after each test.
class LauncherBridge : public ::testing::Test {
protected:
    // Notes the globals, then sets a baseline: setting 0 with scale 1 and 240 lines gives the
    // eight fixed resolution rows, and shortcut -1 is none. The last two saved globals get no
    // baseline, so a test that depends on one sets it itself.
    void SetUp() override
    {
        saved_ = {g_video_internal_res, g_video_scale,   g_video_ref_lines,       g_title_direct_shortcut,
                  g_title_direct_button, g_video_pgxp_mod_only, g_netplay_content_negotiation};
        g_video_internal_res = 0;
        g_video_scale = 1;
        g_video_ref_lines = 240;
        g_title_direct_shortcut = -1;
        g_title_direct_button = 0;
        // Starting from an empty table, a slot that is set after a fill was written by that fill.
        g_lnch_netplay_callbacks = SkiffLauncherCNetplayCallbacks{};
    }
    void TearDown() override
    {
        // The indexes follow the order of the list in SetUp; a global added there needs its line
        // here at the same position.
        g_video_internal_res = saved_[0];
        g_video_scale = saved_[1];
        g_video_ref_lines = saved_[2];
        g_title_direct_shortcut = saved_[3];
        g_title_direct_button = saved_[4];
        g_video_pgxp_mod_only = saved_[5];
        g_netplay_content_negotiation = saved_[6];
    }
    // The result is a copy, but its label, value and callback pointers lead to shared globals, so
    // a later fill can change what an earlier result shows.
    SkiffLauncherCGameInfo fill(int players, int offer_vulkan = 0, int lock_mode = 0, int lock_device = 0)
    {
        SkiffLauncherCGameInfo info{};
        ae_fill_psx_launcher_game_info(&info, "Game", "NTSC-U", players, offer_vulkan, lock_mode, lock_device, 2,
                                       nullptr, 0, 0);
        return info;
    }
    std::vector<int> saved_;
};

TEST_F(LauncherBridge, NetplayOnlyForTwoPlayersWithTheLateSlots)
{
    // Three players show that the test is for exactly two, not two or more, and coming after 2
    // they show that a fill also turns netplay off again.
    for (int players : {1, 2, 3}) {
        const SkiffLauncherCGameInfo info = fill(players);
        EXPECT_EQ(info.max_players, players);
        EXPECT_EQ(g_lnch_game_players, players);
        EXPECT_EQ(g_lnch_netplay_available, players == 2);
        EXPECT_EQ(info.netplay_enabled, players == 2 ? 1 : 0);
        EXPECT_EQ(info.netplay, players == 2 ? &g_lnch_netplay_callbacks : nullptr);
    }
    // The late slots always; the room's mods only when content is negotiated.
    g_netplay_content_negotiation = 0;
    fill(2);
    EXPECT_EQ(g_lnch_netplay_callbacks.seat_move_self, ae_np_seat_move_self);
    EXPECT_EQ(g_lnch_netplay_callbacks.relay_via_ice_set, ae_np_relay_via_ice_set);
    EXPECT_EQ(g_lnch_netplay_callbacks.ingest_launch, ae_np_ingest_launch);
    EXPECT_EQ(g_lnch_netplay_callbacks.need_mods_count, nullptr);
    EXPECT_EQ(g_lnch_netplay_callbacks.connect, nullptr) << "the early slots are the back end's own";
    g_netplay_content_negotiation = 1;
    // The flag is read during a fill, so changing it shows in the table only after another one.
    fill(2);
    EXPECT_EQ(g_lnch_netplay_callbacks.need_mods_count, ae_np_need_mods_count);
    EXPECT_EQ(g_lnch_netplay_callbacks.lobby_mods_can_download, ae_np_lobby_mods_can_download);
}

TEST_F(LauncherBridge, ResolutionRows)
{
    // With setting 0 the lines are scale times ref: 4 x 240 = 960 has no preset and gets a ninth
    // row, while 3 x 240 = 720 has one. Otherwise the label's scale is setting over ref rounded
    // up: 600 / 240 = 2.5 gives 3x. A ref of 0 counts as 240, so 481 also gives 3x.
    struct Case {
        int setting, scale, ref, rows;
        const char* ninth;
    } cases[] = {
        {0, 4, 240, 9, "4x (960 lines)"}, {0, 3, 240, 8, nullptr}, {0, 1, 240, 8, nullptr},
        {1080, 1, 240, 8, nullptr},       {600, 1, 240, 9, "3x (600 lines)"}, {0, 2, 224, 9, "2x (448 lines)"},
        {-1, 1, 240, 8, nullptr},         {100, 1, 240, 9, "1x (100 lines)"}, {481, 1, 0, 9, "3x (481 lines)"},
        {481, 1, 1, 9, "481x (481 lines)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " " + std::to_string(c.scale));
        g_video_internal_res = c.setting;
        g_video_scale = c.scale;
        g_video_ref_lines = c.ref;
        // Filled twice, as when the launcher reopens after a match: never more rows.
        fill(1);
        const SkiffLauncherCGameInfo info = fill(1);
        // An assertion, because with a wrong count the ninth entry read below could be left over
        // from an earlier case.
        ASSERT_EQ(info.internal_resolution_count, c.rows);
        EXPECT_EQ(info.internal_resolution_labels, g_ir_labels);
        EXPECT_EQ(info.internal_resolution_values, g_ir_values);
        EXPECT_STREQ(g_ir_labels[0], "Native");
        EXPECT_EQ(g_ir_values[0], 1);
        EXPECT_STREQ(g_ir_labels[7], "Match display");
        EXPECT_EQ(g_ir_values[7], -1);
        if (c.ninth) {
            EXPECT_STREQ(g_ir_labels[8], c.ninth);
            // The ninth row carries the value the launcher is given for the current setting, so
            // that setting has a row to match.
            EXPECT_EQ(g_ir_values[8], internal_resolution_for_launcher());
        }
    }
}

TEST_F(LauncherBridge, ShortcutDefaults)
{
    const SkiffLauncherCGameInfo none = fill(1);
    EXPECT_EQ(none.assist_default_keys, nullptr);
    EXPECT_EQ(none.assist_default_buttons, nullptr);
    EXPECT_EQ(none.assist_pad_capture_index, 0);
    EXPECT_EQ(none.assist_count, 4);
    EXPECT_STREQ(none.assist_labels[1], "Save states");

    g_title_direct_shortcut = 1;
    g_title_direct_button = 3;
    const SkiffLauncherCGameInfo one = fill(1);
    // The pointer must be known to be set before the four values behind it are read.
    ASSERT_NE(one.assist_default_buttons, nullptr);
    EXPECT_EQ(std::vector<int>(one.assist_default_buttons, one.assist_default_buttons + 4),
              (std::vector<int>{1272, 1008, 1528, 0}));
    EXPECT_EQ(std::vector<int>(one.assist_default_keys, one.assist_default_keys + 8), std::vector<int>(8, 0));
    // Shortcut 1 gives 2, one more than its index, which leaves 0 for no shortcut as checked
    // above.
    EXPECT_EQ(one.assist_pad_capture_index, 2);

    // A shortcut index the table does not hold, or a button past the pad's, is none.
    for (const auto& [index, button] : {std::pair{8, 3}, std::pair{1, 40}, std::pair{1, -1}}) {
        // Each pair is wrong in one value only, so the index check and both ends of the button
        // range are tried separately.
        g_title_direct_shortcut = index;
        g_title_direct_button = button;
        EXPECT_EQ(fill(1).assist_default_buttons, nullptr) << index << " " << button;
    }
}

TEST_F(LauncherBridge, CapabilitiesAndLocks)
{
    g_video_pgxp_mod_only = 0;
    const SkiffLauncherCGameInfo open = fill(1, 1);
    EXPECT_STREQ(open.console_id, "psx");
    EXPECT_STREQ(open.console_name, "PLAYSTATION");
    EXPECT_STREQ(open.subtitle, "NTSC-U");
    EXPECT_STREQ(open.media_noun, "Disc");
    EXPECT_EQ(open.renderer_count, 3);
    EXPECT_STREQ(open.renderer_labels[2], "Vulkan");
    EXPECT_EQ(open.offers_pad_mode, 1);
    EXPECT_EQ(open.offers_analog, 1);
    EXPECT_EQ(open.hide_binding_list, 0);
    EXPECT_EQ(open.offers_perspective_textures, 1);
    EXPECT_EQ(open.offers_frame_interpolation, 0);
    EXPECT_EQ(open.pad_kind, 2);
    EXPECT_EQ(open.disc_verify, ae_disc_verify);
    EXPECT_EQ(open.memcard_inspect, ae_memcard_inspect);
    EXPECT_EQ(open.mod_provider, mod_runtime_launcher_provider()) << "the mod runtime's table";
    EXPECT_EQ(open.return_to_lobby, 0);
    EXPECT_EQ(open.languages, nullptr);

    g_video_pgxp_mod_only = 1;
    // The opposite of the first fill: no Vulkan leaves two renderers, and the locks take away the
    // analog choice and the binding list.
    const SkiffLauncherCGameInfo locked = fill(1, 0, 1, 1);
    EXPECT_EQ(locked.renderer_count, 2);
    EXPECT_EQ(locked.offers_analog, 0);
    EXPECT_EQ(locked.hide_binding_list, 1);
    EXPECT_EQ(locked.offers_perspective_textures, 0);
}

// The height in the child's display (SDL's video started there); -1 when it cannot start.
int display_height_on(const std::string& display)
{
    // Output still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    // SDL starts in a child, so DISPLAY and SDL's video state in the test process stay untouched
    // and each call begins afresh.
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        int h = plat_sdl_video_init() ? psx_sdl_display_pixel_height(nullptr) : -1;
        // The child leaves through _exit, which skips the exit handlers and static destructors it
        // inherited from the test program.
        if (write(pipefd[1], &h, sizeof h) != sizeof h)
            _exit(1);
        _exit(0);
    }
    int h = -1;
    // With the parent's write end closed, a child that dies without writing gives end of file, and
    // so -1, instead of a read that blocks for good.
    close(pipefd[1]);
    if (read(pipefd[0], &h, sizeof h) != sizeof h)
        h = -1;
    close(pipefd[0]);
    waitpid(pid, nullptr, 0);
    return h;
}

TEST(LauncherDisplayHeight, XvfbScreensOf1080And768Lines)
{
    std::string error;
    const std::string shared = xvfb_display(&error);
    ASSERT_FALSE(shared.empty()) << error;
    EXPECT_EQ(display_height_on(shared), 1080);

    // A server of the test's own with a 1024 x 768 screen.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t xvfb = fork();
    if (xvfb == 0) {
        // Xvfb picks a free display itself and writes its number to the descriptor named by
        // -displayfd. The copy made by dup2 stays open across the exec.
        dup2(out[1], 3);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", (char*)nullptr);
        _exit(127);
    }
    // Needed for the loop below to end if Xvfb never starts: the pipe then closes and number stays
    // empty.
    close(out[1]);
    std::string number;
    char c;
    // Waits for the whole line, which Xvfb sends once it is ready for clients; "99" and a newline
    // become display ":99".
    while (read(out[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(out[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display number";
    EXPECT_EQ(display_height_on(":" + number), 768);
    // SIGTERM lets the server remove its lock and socket, and the wait reaps it.
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
}

} // namespace
