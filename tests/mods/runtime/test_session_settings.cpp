// Host settings mods request for a session: every request at and beside its limits, with
// its result, the host variable it leaves and the exact line on the right stream (standard
// output when selected, standard error when rejected); rumble during a match the netplay
// stand-in is scripted into (its local slot, local input player and resimulation wrapped at
// link time; the input player's pad is the one that rumbles).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/frame/host_frame.h"
#include "host/host_settings.h"
#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "host/present/present.h"
#include "host/startup/startup_state.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/mod_session.h"
#include "netplay/session/netplay.h"
#include "runtime/ports/pad_capture.h"

// The scripted match: the local slot and whether frames are being replayed (-1: the stand-in's).
namespace {
// Zero or more replaces the real answer and -1 passes the call through, so slot 0 and "not
// resimulating" (0) can both be scripted. reset() restores -1 in all three, which ends a scripted
// match.
int s_local_slot = -1, s_resimulating = -1, s_input_player = -1;
}
extern "C" {
// The linker's wrap option sends calls of a symbol to __wrap_ plus its name and keeps the real
// function under __real_ plus its name. The rest is the mangled C++ name: _Z, the length 22, the
// name itself, and v for no parameters. Renaming one of these functions or changing its parameters
// changes the symbol, so both declarations here and the link option must follow. The extern "C"
// block stops the compiler from mangling the names a second time.
int __real__Z22psx_netplay_local_slotv(void);
int __real__Z27psx_netplay_is_resimulatingv(void);
int __real__Z24psx_netplay_input_playerv(void);
int __wrap__Z24psx_netplay_input_playerv(void)
{
    return s_input_player >= 0 ? s_input_player : __real__Z24psx_netplay_input_playerv();
}
int __wrap__Z22psx_netplay_local_slotv(void)
{
    return s_local_slot >= 0 ? s_local_slot : __real__Z22psx_netplay_local_slotv();
}
int __wrap__Z27psx_netplay_is_resimulatingv(void)
{
    return s_resimulating >= 0 ? s_resimulating : __real__Z27psx_netplay_is_resimulatingv();
}
}

namespace {

// A match with the local pad on port 0.
void match(int resimulating = 0, int input_player = 0)
{
    // The session flag is an ordinary global and is set directly; only the three queries need the
    // link-time wrappers. Rows call match() inside their own request, after the loop's reset(), so
    // the match lasts until the next reset().
    g_psx_netplay_on = 1;
    s_local_slot = 0;
    s_resimulating = resimulating;
    s_input_player = input_player;
}

// Gives the policy row a callback that is not null. policy() shows only whether a callback is
// stored, so the 2 returned here does not appear in any expected state.
u32 policy_digital(const ZUDIvaControllerPolicyQuery*) { return 2; }

struct Row {
    const char* what;
    // Held as a function so that building the table runs no request; the loop calls it once the
    // globals are reset and the streams are captured.
    std::function<int()> call;
    int result;
    // Both streams are compared whole, so an empty string here or in err asserts that the request
    // printed nothing there.
    const char* out; // standard output
    const char* err; // standard error
    // Read after the call. For a rejected request the expected text is therefore what reset() had
    // set, which proves that the refusal changed nothing.
    std::function<std::string()> state; // the host variables it leaves
    const char* expected_state;
};

std::string aspect() { return std::to_string(g_video_aspect_num) + ":" + std::to_string(g_video_aspect_den); }
std::string adaptive()
{
    return std::to_string(g_ws_adaptive_view) + " " + std::to_string(g_ws_adaptive_max_num) + ":" +
           std::to_string(g_ws_adaptive_max_den);
}
std::string pacing()
{
    char text[64];
    // Four decimals absorb floating-point noise and still tell 1000/60 (16.6667) from the 16.6833
    // that reset() stores, so a request for 60 leaves a visible change.
    std::snprintf(text, sizeof text, "%d %.4f %.4f vsync %d", g_mod_native_vblank_rate, g_guest_frame_period_ms,
                  g_frame_period_ms, g_video_vsync);
    return text;
}
std::string interpolation()
{
    // Renderer and vsync are included because an accepted interpolation request changes them too:
    // the reset state "0 vsync 1 on 0 fps 0" becomes "1 vsync 0 on 1 fps 120" for a request of
    // 120.
    return std::to_string(g_video_renderer) + " vsync " + std::to_string(g_video_vsync) + " on " +
           std::to_string(g_frame_interpolation) + " fps " + std::to_string(g_frame_interpolation_fps);
}
std::string disc() { return std::to_string(g_mod_disc_speed_divisor) + " " + std::to_string(g_mod_disc_instant_rate); }
std::string loads()
{
    return std::to_string(g_mod_load_wall_multiplier) + " " + std::to_string(g_mod_load_release_frames);
}
std::string modes()
{
    return std::to_string(g_mod_controller_mode_override[0]) + " " + std::to_string(g_mod_controller_mode_override[1]);
}
std::string policy()
{
    // Looks at player 1 alone, the one both policy rows address.
    const ModControllerPolicy& p = g_mod_controller_policy[1];
    // The flag is expected as 0 or 1: the row that passes 7 expects "cb 2 1".
    return std::string(p.callback ? "cb" : "none") + " " + std::to_string(p.initial_mode) + " " +
           std::to_string(p.config_capable);
}

class SessionSettings : public ::testing::Test {
protected:
    // The settings are process-wide globals, so they are put back on both sides of a test: before
    // it for a known start, after it so that nothing leaks into other tests.
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        // The rows for rejected requests spell out these starting values (4:3 here), so a change
        // in this function also changes their expected strings.
        g_video_aspect_num = 4, g_video_aspect_den = 3;
        g_ws_adaptive_view = 0, g_ws_adaptive_max_num = 16, g_ws_adaptive_max_den = 9;
        g_mod_native_vblank_rate = 0;
        g_guest_frame_period_ms = g_frame_period_ms = 16.6833;
        // Vsync starts on and the renderer at 0, the opposite of what interpolation requests
        // leave, so both side effects show up in the state.
        g_video_vsync = 1, g_video_renderer = 0, g_frame_interpolation = 0, g_frame_interpolation_fps = 0;
        // -1 marks a value no request has set. It stays visible after a partial change: disc speed
        // (4, 99) stores the divisor 4 and leaves the instant rate at -1.
        g_mod_disc_speed_divisor = g_mod_disc_instant_rate = -1;
        g_mod_load_wall_multiplier = g_mod_load_release_frames = -1;
        g_mod_controller_mode_override[0] = g_mod_controller_mode_override[1] = -1;
        g_mod_controller_policy[0] = g_mod_controller_policy[1] = {nullptr, 1, 0};
        g_bezel_path.clear();
        g_auto_skip_fmv = 0;
        g_frame_interpolation_source = 0;
        // Clearing the set flags lets the rumble rows tell a pad that was written from one left
        // alone.
        g_mod_rumble[0] = g_mod_rumble[1] = {};
        // Has to go back to 0 with the scripted values below, because during a match a rumble
        // request is redirected or dropped instead of reaching the pad it names.
        g_psx_netplay_on = 0;
        s_local_slot = s_resimulating = s_input_player = -1;
        // The requested resolution is reached through functions here, not through a global, so it
        // needs its own reset; the row for 119 relies on it when it expects 0.
        psx_mod_internal_resolution_reset();
    }
};

} // namespace

// Covers the plain setters and the rumble routing during a match with one table. In a match, port
// 0 is the local one: a request for port 1 still returns 1 but writes no pad. With input player 1,
// a request for port 0 lands on pad 1 (strength 90, pad 0 unset); input player 5 names no pad, so
// pad 0 gets it. While frames are replayed the request returns 1 and is dropped.
TEST_F(SessionSettings, EveryRequestAtAndBesideItsLimits)
{
    // The names in the table give the edge being tested. An aspect passes from 4:3 upwards,
    // compared by cross products: 5:4 gives 5*3 = 15 against 4*4 = 16 and is refused, 4:3 gives 12
    // against 12 and passes. A VBlank rate of 61 gives 1000/61 = 16.3934 ms and turns vsync off,
    // 60 keeps it on, and 0 means uncapped with a period of 0. A disc divisor of 0 needs an
    // instant budget, so (0, 0) is refused and (0, 32) accepted. Rumble strength 300 is capped to
    // 255 and the on value 7 is stored as 1.
    const Row rows[] = {
        {"aspect 16:9", [] { return psx_mod_set_fixed_display_aspect(16, 9); }, 1,
         "corvane: mod selected fixed display aspect 16:9\n", "", aspect, "16:9"},
        {"aspect 4:3 (12 = 12)", [] { return psx_mod_set_fixed_display_aspect(4, 3); }, 1,
         "corvane: mod selected fixed display aspect 4:3\n", "", aspect, "4:3"},
        {"aspect 5:4 (15 < 16)", [] { return psx_mod_set_fixed_display_aspect(5, 4); }, 0, "",
         "corvane: mod rejected invalid display aspect 5:4\n", aspect, "4:3"},
        {"aspect 100:9", [] { return psx_mod_set_fixed_display_aspect(100, 9); }, 0, "",
         "corvane: mod rejected invalid display aspect 100:9\n", aspect, "4:3"},
        {"aspect 0:0", [] { return psx_mod_set_fixed_display_aspect(0, 0); }, 0, "",
         "corvane: mod rejected invalid display aspect 0:0\n", aspect, "4:3"},
        {"adaptive 21:9", [] { return psx_mod_set_adaptive_display_aspect(21, 9); }, 1,
         "corvane: mod selected adaptive display aspect (initial 4:3, range 4:3 through 21:9)\n", "", adaptive,
         "1 21:9"},
        {"adaptive 0:0", [] { return psx_mod_set_adaptive_display_aspect(0, 0); }, 1,
         "corvane: mod selected adaptive display aspect (initial 4:3, fit to window, no upper aspect limit)\n", "",
         adaptive, "1 0:0"},
        {"adaptive 0:9", [] { return psx_mod_set_adaptive_display_aspect(0, 9); }, 0, "",
         "corvane: mod rejected invalid adaptive display aspect 0:9\n", adaptive, "0 16:9"},
        {"vblank 60 keeps vsync", [] { return psx_mod_set_native_vblank_rate(60); }, 1,
         "corvane: mod selected native guest VBlank pacing at 60 FPS (16.6667 ms/frame)\n", "", pacing,
         "1 16.6667 16.6667 vsync 1"},
        {"vblank 61", [] { return psx_mod_set_native_vblank_rate(61); }, 1,
         "corvane: mod selected native guest VBlank pacing at 61 FPS (16.3934 ms/frame)\n", "", pacing,
         "1 16.3934 16.3934 vsync 0"},
        {"vblank 0", [] { return psx_mod_set_native_vblank_rate(0); }, 1,
         "corvane: mod selected uncapped native guest VBlank pacing\n", "", pacing, "1 0.0000 0.0000 vsync 0"},
        {"vblank 59", [] { return psx_mod_set_native_vblank_rate(59); }, 0, "",
         "corvane: mod rejected invalid native VBlank rate 59 FPS\n", pacing, "0 16.6833 16.6833 vsync 1"},
        {"vblank 1001", [] { return psx_mod_set_native_vblank_rate(1001); }, 0, "",
         "corvane: mod rejected invalid native VBlank rate 1001 FPS\n", pacing, "0 16.6833 16.6833 vsync 1"},
        {"interpolation 120", [] { return psx_mod_set_frame_interpolation(120); }, 1,
         "corvane: mod selected presentation-only temporal blending at 120 presents/s; guest timing remains stock "
         "(no motion vectors)\n",
         "", interpolation, "1 vsync 0 on 1 fps 120"},
        {"interpolation 0", [] { return psx_mod_set_frame_interpolation(0); }, 1,
         "corvane: mod selected display-refresh presentation-only temporal blending; guest timing remains stock (no "
         "motion vectors)\n",
         "", interpolation, "1 vsync 0 on 1 fps 0"},
        {"interpolation 59", [] { return psx_mod_set_frame_interpolation(59); }, 0, "",
         "corvane: mod rejected invalid interpolated frame rate 59 FPS\n", interpolation, "0 vsync 1 on 0 fps 0"},
        {"blend 3", [] { return psx_mod_set_frame_interpolation_blend(3); }, 0, "",
         "corvane: mod rejected invalid frame-interpolation blend 3\n", [] { return std::to_string(g_frame_interpolation_blend); }, "0"},
        {"source 1", [] { return psx_mod_set_frame_interpolation_source(1); }, 1,
         "corvane: frame-interpolation source = guest frame flips\n", "",
         [] { return std::to_string(g_frame_interpolation_source); }, "1"},
        {"source 2", [] { return psx_mod_set_frame_interpolation_source(2); }, 0, "",
         "corvane: mod rejected invalid frame-interpolation source 2\n",
         [] { return std::to_string(g_frame_interpolation_source); }, "0"},
        {"fmv 1", [] { return psx_mod_set_auto_skip_fmv(1); }, 1, "corvane: mod enabled automatic FMV skipping\n", "",
         [] { return std::to_string(g_auto_skip_fmv); }, "1"},
        {"fmv 2", [] { return psx_mod_set_auto_skip_fmv(2); }, 0, "",
         "corvane: mod rejected invalid auto-skip-FMV value 2\n", [] { return std::to_string(g_auto_skip_fmv); }, "0"},
        {"bezel", [] { return psx_mod_set_bezel_artwork("art/frame.png"); }, 1,
         "corvane: mod selected bezel artwork art/frame.png\n", "",
         [] { return g_bezel_path + " " + std::to_string(g_video_renderer); }, "art/frame.png 1"},
        {"bezel empty", [] { return psx_mod_set_bezel_artwork(""); }, 0, "",
         "corvane: mod rejected empty bezel artwork path\n",
         [] { return g_bezel_path + " " + std::to_string(g_video_renderer); }, " 0"},
        {"loads 1024/60", [] { return psx_mod_set_load_acceleration(1024, 60); }, 1, "", "", loads, "1024 60"},
        {"loads 1025", [] { return psx_mod_set_load_acceleration(1025, 0); }, 0, "",
         "corvane: mod rejected load acceleration (multiplier 1025, release frames 0)\n", loads, "-1 -1"},
        {"loads release 61", [] { return psx_mod_set_load_acceleration(0, 61); }, 0, "",
         "corvane: mod rejected load acceleration (multiplier 0, release frames 61)\n", loads, "-1 -1"},
        {"disc (0, 32)", [] { return psx_mod_set_disc_speed(0, 32); }, 1, "", "", disc, "0 32"},
        {"disc (0, 0)", [] { return psx_mod_set_disc_speed(0, 0); }, 0, "",
         "corvane: mod rejected disc speed (divisor 0, instant budget 0)\n", disc, "-1 -1"},
        {"disc (0, 257)", [] { return psx_mod_set_disc_speed(0, 257); }, 0, "",
         "corvane: mod rejected disc speed (divisor 0, instant budget 257)\n", disc, "-1 -1"},
        {"disc (4, 99)", [] { return psx_mod_set_disc_speed(4, 99); }, 1, "", "", disc, "4 -1"},
        {"disc (1025, 0)", [] { return psx_mod_set_disc_speed(1025, 0); }, 0, "",
         "corvane: mod rejected disc speed (divisor 1025, instant budget 0)\n", disc, "-1 -1"},
        {"mode (1, 2)", [] { return psx_mod_set_controller_mode_override(1, 2); }, 1, "", "", modes, "-1 2"},
        {"mode (2, 1)", [] { return psx_mod_set_controller_mode_override(2, 1); }, 0, "",
         "corvane: mod rejected controller-mode override (player 2, mode 1)\n", modes, "-1 -1"},
        {"mode (0, 3)", [] { return psx_mod_set_controller_mode_override(0, 3); }, 0, "",
         "corvane: mod rejected controller-mode override (player 0, mode 3)\n", modes, "-1 -1"},
        {"policy (1, 2, 7)", [] { return psx_mod_set_controller_presentation_policy(1, policy_digital, 2, 7); }, 1, "",
         "", policy, "cb 2 1"},
        {"policy null", [] { return psx_mod_set_controller_presentation_policy(1, nullptr, 2, 0); }, 0, "",
         "corvane: mod rejected controller-presentation policy (player 1, initial mode 2)\n", policy, "none 1 0"},
        {"resolution 119", [] { return psx_mod_set_internal_resolution(119); }, 0, "", "",
         [] { return std::to_string(psx_mod_internal_resolution_request()); }, "0"},
        {"resolution 8192", [] { return psx_mod_set_internal_resolution(8192); }, 1, "", "",
         [] { return std::to_string(psx_mod_internal_resolution_request()); }, "8192"},
        {"rumble capped", [] { return psx_mod_set_host_rumble(1, 7, 300); }, 1, "", "",
         [] { return std::to_string(g_mod_rumble[1].on) + " " + std::to_string(g_mod_rumble[1].strength) + " " +
                     std::to_string(g_mod_rumble[1].set); },
         "1 255 1"},
        {"rumble player 2", [] { return psx_mod_set_host_rumble(2, 1, 1); }, 0, "", "",
         [] { return std::to_string(g_mod_rumble[0].set + g_mod_rumble[1].set); }, "0"},
        {"rumble in a match, other port", [] { match(); return psx_mod_set_host_rumble(1, 1, 100); }, 1,
         "", "", [] { return std::to_string(g_mod_rumble[0].set + g_mod_rumble[1].set); }, "0"},
        {"rumble in a match, local port", [] { match(); return psx_mod_set_host_rumble(0, 1, 100); }, 1, "", "",
         [] { return std::to_string(g_mod_rumble[0].strength) + " " + std::to_string(g_mod_rumble[1].set); }, "100 0"},
        {"rumble in a match, the second local player's pad feeds the port",
         [] { match(0, 1); return psx_mod_set_host_rumble(0, 1, 90); }, 1, "", "",
         [] { return std::to_string(g_mod_rumble[1].strength) + " " + std::to_string(g_mod_rumble[0].set); }, "90 0"},
        {"rumble in a match, no input player chosen", [] { match(0, 5); return psx_mod_set_host_rumble(0, 1, 80); }, 1,
         "", "", [] { return std::to_string(g_mod_rumble[0].strength) + " " + std::to_string(g_mod_rumble[1].set); },
         "80 0"},
        {"rumble in a match, resimulating", [] { match(1); return psx_mod_set_host_rumble(0, 1, 100); }, 1, "", "",
         [] { return std::to_string(g_mod_rumble[0].set + g_mod_rumble[1].set); }, "0"},
    };
    // Each row starts from the reset state, so rows do not depend on each other and a new one can
    // go anywhere in the table.
    for (const Row& row : rows) {
        reset();
        // The capture starts after reset() and surrounds the request alone, so only what the
        // request prints is compared.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result = row.call();
        // Fetching the text also ends the capture. Both streams must be fetched on every pass,
        // because googletest allows one capture per stream at a time, and before the checks below,
        // so that a failure message reaches the real output.
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, row.result) << row.what;
        EXPECT_EQ(out, row.out) << row.what;
        EXPECT_EQ(err, row.err) << row.what;
        // The row name is streamed into each check because all rows fail on the same source lines;
        // without it a failure would not say which request broke.
        EXPECT_EQ(row.state(), row.expected_state) << row.what;
    }
}

TEST_F(SessionSettings, ShortcutsAndFrameHooks)
{
    // The fixture's reset() does not cover this mask, so the test clears it here and again when it
    // is done with it.
    g_direct_shortcut_allowed = 0;
    EXPECT_EQ(psx_mod_allow_direct_shortcut(3), 1);
    EXPECT_EQ(psx_mod_allow_direct_shortcut(0), 1);
    EXPECT_EQ(psx_mod_allow_direct_shortcut(4), 0);
    // One bit per shortcut number: 1 << 3 is 8 and 1 << 0 is 1, together 9. The refused 4 adds no
    // bit.
    EXPECT_EQ(g_direct_shortcut_allowed, 9u);
    g_direct_shortcut_allowed = 0;

    // Static storage lets the hooks below append to it without a capture. It also outlives the
    // test body, so it is cleared in case the test is repeated in one process.
    static std::string order;
    order.clear();
    // The hook list is shared by the whole process and may already have entries, so the checks
    // count from its present size.
    const size_t before = mod_frame_hooks().size();
    mod_register_frame_hook([] { order += "a"; });
    mod_register_frame_hook(nullptr);
    mod_register_frame_hook([] { order += "b"; });
    EXPECT_EQ(mod_frame_hooks().size(), before + 2) << "a null hook is ignored";
    // Two runs show that hooks stay registered after being called: one run appends "ab", the
    // second makes it "abab".
    mod_runtime_run_frame_hooks();
    mod_runtime_run_frame_hooks();
    EXPECT_EQ(order, "abab") << "every hook once per frame, in registration order";
    // Cuts off the two hooks added here and keeps the earlier ones, so later frames in this
    // process do not append to the string.
    mod_frame_hooks().resize(before);
}
