// The host's netplay glue as pieces: the admit-stall limit, the pad the barrier builds from a
// button word (analog D-pad to stick, a digital pad, a mod policy's answer, a headless run),
// the local viewport aspect codes and the mod commit's aspect choice with a title profile.
#include "host/startup/netplay_glue.h"

#include "host/host_settings.h"
#include "host/present/host_frontend.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "netplay/session/netplay.h"
#include "netplay/session/np_state.h"
#include "runtime/gpu/ws/ws_view.h"
#include "runtime/ports/host_controllers.h"
#include "runtime/ports/pad_capture.h"
#include "tests/netplay/session/np_match_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

TEST(NetplayGlue, AdmitStallLimit)
{
    struct Case {
        const char* value;
        unsigned ms;
    } cases[] = {{nullptr, 20000}, {"1000", 20000}, {"700000", 20000}, {"5000", 5000},
                 {"2000", 2000},   {"600000", 600000}};
    for (const Case& c : cases) {
        ScopedEnv env(EnvCase{{"PSX_NET_ADMIT_STALL_MS", c.value}});
        EXPECT_EQ(netplay_admit_stall_ms(), c.ms) << (c.value ? c.value : "unset");
    }
}

TEST(NetplayGlue, AGrowingLeadRestartsTheStallClock)
{
    NetplayStallClock c;
    EXPECT_FALSE(c.expired(100000, 2000)) << "no lead read yet";
    c.note(1000, 1);
    // A peer that leads a little further every 1.5 s is never dropped by a 2 s limit.
    for (int i = 1; i <= 10; i++) {
        c.note(1000 + 1500u * unsigned(i), 1 + i);
        EXPECT_FALSE(c.expired(1000 + 1500u * unsigned(i) + 1999, 2000)) << i;
    }
    // A lead that stops growing (or falls) lets the limit run out.
    const unsigned long long last = 1000 + 1500u * 10;
    c.note(last + 1000, 11);
    c.note(last + 1500, 3);
    EXPECT_FALSE(c.expired(last + 1999, 2000));
    EXPECT_TRUE(c.expired(last + 2000, 2000));
}

namespace {

// In a child: a running match against a loopback peer whose inputs disagree with ours.
[[noreturn]] void desync_child(const std::string& out_path)
{
    setenv("PSX_NET_ADMIT_STALL_MS", "2000", 1);
    psx_switches_reset_for_tests();
    g_headless = true;
    if (!std::freopen(out_path.c_str(), "w", stdout))
        std::_Exit(98);
    const int a = free_udp_port(), b = free_udp_port();
    if (start_loopback_match(a, b, nullptr, nullptr) != 0)
        std::_Exit(97);
    SkntSession* peer = loopback_peer(b, a, g_np.session_word);
    if (!peer || !pump_until_running(g_np.session, peer))
        std::_Exit(96);
    g_np.session->input_desync = 1;
    g_np.session->desync_tick = 7;
    g_np.session->desync_local_hash = 0x1234;
    g_np.session->desync_peer_hash = 0xABCD;
    for (int frame = 0; frame < 4; frame++) {
        sknt_session_pump(peer);
        netplay_barrier_admit(0xFFFF);
    }
    std::_Exit(95);
}

} // namespace

// The barrier prints the desync notice once, then the admit-stall limit ends the match with
// status 0.
TEST(NetplayGlue, AnInputDesyncIsNamedOnceThenTheStallEndsTheMatch)
{
    const std::string out_path = testing::TempDir() + "np_glue_desync_" + std::to_string(getpid()) + ".txt";
    EXPECT_EXIT(desync_child(out_path), testing::ExitedWithCode(0),
                "netplay admit stall timeout sim=0 .*corvane: The match ended: the players' games stopped running "
                "in step\\.");
    std::ifstream in(out_path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string out = text.str();
    const std::string notice = "corvane: netplay INPUT desync tick=7 local=00001234 remote=0000abcd — stalled\n";
    EXPECT_NE(out.find(notice), std::string::npos) << out;
    EXPECT_EQ(out.find(notice, out.find(notice) + 1), std::string::npos) << "printed once:\n" << out;
    std::remove(out_path.c_str());
}

namespace {

u32 s_policy_answer;
u32 s_policy_dpad;
u32 policy(const ZUDIvaControllerPolicyQuery* q)
{
    s_policy_dpad = q->dpad_active;
    return s_policy_answer;
}

} // namespace

TEST(NetplayGlue, PadFromAButtonWord)
{
    const PlayerInput saved = g_players[0];
    struct Case {
        const char* name;
        s32 kind, mode;
        int word;
        u8 lx, ly, type;
    } cases[] = {
        {"Up in analog mode", PSX_PLAYER_KEYBOARD, 1, 0xFFEF, 0x80, 0x00, 1},
        {"Right and Down in analog mode", PSX_PLAYER_KEYBOARD, 1, 0xFF9F, 0xFF, 0xFF, 1},
        {"Left and Right: Right wins", PSX_PLAYER_KEYBOARD, 1, 0xFF5F, 0xFF, 0x80, 1},
        {"digital mode centres the sticks", PSX_PLAYER_KEYBOARD, 2, 0xFFEF, 0x80, 0x80, 0},
        {"released", PSX_PLAYER_KEYBOARD, 1, 0xFFFF, 0x80, 0x80, 1},
    };
    for (const Case& c : cases) {
        g_players[0].kind = c.kind;
        g_players[0].mode = c.mode;
        const PsxNetPad p = netplay_barrier_pad_from_word(c.word);
        EXPECT_EQ(p.buttons, u16(c.word)) << c.name;
        EXPECT_EQ(p.lx, c.lx) << c.name;
        EXPECT_EQ(p.ly, c.ly) << c.name;
        EXPECT_EQ(p.rx, 0x80) << c.name;
        EXPECT_EQ(p.ry, 0x80) << c.name;
        EXPECT_EQ(p.type, c.type) << c.name;
        EXPECT_EQ(p.valid, 1) << c.name;
    }
    // Negative in a headless run: everything released, an analog pad.
    const PsxNetPad headless = netplay_barrier_pad_from_word(-1);
    EXPECT_EQ(headless.buttons, 0xFFFF);
    EXPECT_EQ(headless.lx, 0x80);
    EXPECT_EQ(headless.type, 1);

    // A mod's controller policy picks the mode; an invalid answer is reported and ignored.
    g_players[0].mode = 2;
    g_mod_controller_policy[0].callback = policy;
    s_policy_answer = 1;
    EXPECT_EQ(netplay_barrier_pad_from_word(0xFFEF).ly, 0x00);
    EXPECT_EQ(s_policy_dpad, 1u);
    s_policy_answer = 7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(netplay_barrier_pad_from_word(0xFFEF).type, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "corvane: mod controller policy returned invalid mode 7 (player 1)\n");
    g_mod_controller_policy[0].callback = nullptr;
    g_players[0] = saved;
}

TEST(NetplayGlue, LocalViewportAspectCodes)
{
    struct Case {
        int code;
        int num, den; // the aspect before
        const char* line;
        int want_num, want_den;
        int adaptive;
    } cases[] = {
        {1, 4, 3, "corvane: mod selected fixed display aspect 16:9\n", 16, 9, 0},
        {2, 4, 3, "corvane: mod selected fixed display aspect 21:9\n", 21, 9, 0},
        {4, 21, 9, "corvane: mod selected fixed display aspect 21:9\n", 21, 9, 0},
        {4, 4, 3, "corvane: mod selected fixed display aspect 16:9\n", 16, 9, 0},
        {3, 4, 3,
         "corvane: mod selected fixed display aspect 16:9\n"
         "corvane: mod selected adaptive display aspect (initial 16:9, range 4:3 through 21:9)\n",
         16, 9, 1},
    };
    g_netplay_local_viewport = 1;
    for (const Case& c : cases) {
        g_netplay_local_viewport_aspect = c.code;
        g_video_aspect_num = c.num;
        g_video_aspect_den = c.den;
        testing::internal::CaptureStdout();
        apply_netplay_local_viewport_aspect(true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.code;
        EXPECT_EQ(ws_local_viewport_cfg, 1) << c.code;
        EXPECT_EQ(g_video_aspect_num, c.want_num) << c.code;
        EXPECT_EQ(g_video_aspect_den, c.want_den) << c.code;
        EXPECT_EQ(int(g_ws_adaptive_view), c.adaptive) << c.code;
    }
    // Outside a match, without the split viewport or without a code: off, the aspect kept.
    for (const auto& [in_match, viewport, code] : {std::tuple{false, 1, 2}, {true, 0, 2}, {true, 1, 0}}) {
        g_netplay_local_viewport = viewport;
        g_netplay_local_viewport_aspect = code;
        g_video_aspect_num = 4, g_video_aspect_den = 3;
        testing::internal::CaptureStdout();
        apply_netplay_local_viewport_aspect(in_match);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(ws_local_viewport_cfg, 0);
        EXPECT_EQ(g_video_aspect_num, 4);
    }
    g_netplay_local_viewport = 0;
    g_netplay_local_viewport_aspect = 0;
    g_ws_adaptive_view = 0;
}

// The profile stays for the life of a process: each case runs in a child, whose exit status
// is the aspect index the commit left.
TEST(NetplayGlue, CommitAsksTheProfileForTheDisplayAspect)
{
    struct Case {
        u32 mask;
        int num, den, want;
    } cases[] = {{0x5, 21, 9, 2}, {0x3, 21, 9, 0}, {0x3, 16, 9, 1}, {0x7, 4, 3, 0}, {0x7, 7, 3, 2}};
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                static ZUDIvaNetplayProfile p{};
                p.id = "title.netplay";
                p.version = "1";
                p.savestates_supported = 1;
                p.aspect_mask = c.mask;
                if (psx_mod_register_netplay_profile(&p) != 1)
                    std::_Exit(99);
                g_video_aspect_num = c.num;
                g_video_aspect_den = c.den;
                std::string error;
                netplay_commit_mods("", &error);
                std::_Exit(psx_mod_netplay_aspect());
            },
            testing::ExitedWithCode(c.want), "")
            << c.mask << " " << c.num << ":" << c.den;
    }
}
