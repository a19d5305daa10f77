// The netplay pages in the launcher's real window under Xvfb with Mesa's llvmpipe, driven by
// the test driver's script (its synthetic mouse) and by xdotool, against the scriptable
// netplay table: the mode cards' widths and what the Online card leads to, the lobby browser's
// Join buttons by the disc check with a double click that still joins, the players online
// beside the list from 880 pixels, the footer folding into "Actions" below 708, hosting with an
// unverified disc, the block list sent after each connection, and peer texts that look like
// formats or are not UTF-8 drawn as text. Shapes are found by the theme's colours in the
// driver's screenshots (frame_boxes.h).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "launcher/core/launcher_model.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_netplay.h"
#include "platform/sdl/plat_sdl.h"
#include "tests/launcher/ui/frame_boxes.h"
#include "tests/launcher/ui/launcher_window_fixture.h"
#include "tests/support/fake_mod_provider.h"
#include "tests/support/fake_netplay.h"
#include "tests/support/xvfb_display.h"

namespace {

class NetplayWindow : public LauncherScriptedWindowTest {
protected:
    static constexpr int k_w = 1000, k_h = 720;
    NetplayWindow() : LauncherScriptedWindowTest("netplay window test", k_w, k_h) {}
    LauncherModel& model(int view, bool verified = true)
    {
        fake_launcher_host_fill(&info_, &np_.table, &mods_.table);
        LauncherModel& m = init(&info_, &settings_);
        std::strcpy(m.settings.player_name, "Ann");
        if (verified)
            launcher_model_set_rom(&m, file("game.cue").c_str());
        m.netplay_mode = 2;
        launcher_model_set_view(&m, unsigned(view));
        np_.calls.clear();
        return m;
    }
    // The window width that leaves the body `available` pixels wide.
    int width_for(float available) const { return int(available + 2 * theme_.space_l); }
    int count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& c : np_.calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
    // The mode cards (their fill inside the 1-pixel outline), left first.
    std::vector<Box> cards(const std::string& png, int w)
    {
        return sized(boxes(png, theme_.panel), w - 2, 148);
    }
};

SkiffLauncherCNetplayLobby room(const char* id, const char* name, bool password)
{
    SkiffLauncherCNetplayLobby r{};
    std::snprintf(r.lobby_id, sizeof r.lobby_id, "%s", id);
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.player_count = 1;
    r.max_slots = 2;
    r.has_password = password;
    r.rtt_ms = -1;
    return r;
}

TEST_F(NetplayWindow, ModeCardsAndWhereTheOnlineCardLeads)
{
    // 420 wide above an available width of 900, else (available - 30) / 2.
    struct Width {
        float available;
        int card;
    } widths[] = {{901, 420}, {900, 435}};
    for (const Width& c : widths) {
        EXPECT_EQ(int(np_mode_card_width(c.available)), c.card);
        LauncherModel& m = model(LAUNCHER_VIEW_NETPLAY_MODE);
        const std::string png = shot("mode.png");
        run(m, "size:" + std::to_string(width_for(c.available)) + "x" + std::to_string(k_h) + ";wait:3;shot:" + png);
        keep(png, "netplay-mode-" + std::to_string(int(c.available)) + ".png");
        const std::vector<Box> found = cards(png, c.card);
        ASSERT_EQ(found.size(), 2u) << c.available;
        EXPECT_NEAR(found[1].x0 - found[0].x1, 24 + 2, 1) << "24 apart";
    }
    // Back at the fixture's size: where each card is.
    LauncherModel& probe = model(LAUNCHER_VIEW_NETPLAY_MODE);
    const std::string png = shot("mode.png");
    run(probe, "size:" + std::to_string(k_w) + "x" + std::to_string(k_h) + ";wait:3;shot:" + png);
    const float avail = float(k_w) - 2 * theme_.space_l;
    const std::vector<Box> found = cards(png, int(np_mode_card_width(avail)));
    ASSERT_EQ(found.size(), 2u);
    char lan[48], online[48];
    std::snprintf(lan, sizeof lan, "click:%d,%d", (found[0].x0 + found[0].x1) / 2, (found[0].y0 + found[0].y1) / 2);
    std::snprintf(online, sizeof online, "click:%d,%d", (found[1].x0 + found[1].x1) / 2, (found[1].y0 + found[1].y1) / 2);

    struct Case {
        const char* name;
        const char* click;
        int available, state, view, mode;
        const char* status;
    } cases[] = {
        {"LAN", lan, 1, 0, LAUNCHER_VIEW_NETPLAY, 1, nullptr},
        {"no accounts", online, 0, 0, LAUNCHER_VIEW_NETPLAY, 2, "Connecting to lobby server\xE2\x80\xA6"},
        {"signed in", online, 1, 2, LAUNCHER_VIEW_NETPLAY, 2, "Connecting to lobby server\xE2\x80\xA6"},
        {"not signed in", online, 1, 0, LAUNCHER_VIEW_NETPLAY_SIGN_IN, 0, nullptr},
        {"checking a saved sign-in", online, 1, 1, LAUNCHER_VIEW_NETPLAY_MODE, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        np_.ints["account_available"] = c.available;
        np_.ints["account_state"] = c.state;
        np_.ints["connected"] = 0;
        np_.ints["connecting"] = 1;
        LauncherModel& m = model(LAUNCHER_VIEW_NETPLAY_MODE);
        m.netplay_mode = 0;
        std::strcpy(m.netplay_status, "old");
        run(m, std::string("wait:2;") + c.click + ";wait:2");
        EXPECT_EQ(m.view, c.view);
        EXPECT_EQ(m.netplay_mode, c.mode);
        if (c.status)
            EXPECT_EQ(std::string(m.netplay_status).rfind(c.status, 0), 0u) << m.netplay_status;
    }
    // The Sign In page moves on by itself once the back end reports the sign-in.
    np_.ints["account_state"] = 1;
    LauncherModel& s = model(LAUNCHER_VIEW_NETPLAY_SIGN_IN);
    run(s, "wait:2");
    EXPECT_EQ(s.view, LAUNCHER_VIEW_NETPLAY_SIGN_IN);
    np_.ints["account_state"] = 2;
    run(s, "wait:1");
    EXPECT_EQ(s.view, LAUNCHER_VIEW_NETPLAY);
    EXPECT_EQ(s.netplay_mode, 2);
}

// Each frame waits at most 16 ms for an event and the hidden driver sends none, so N frames
// last at least N x 16 ms: 400 frames are past 5 s, 700 past 10 s.
TEST_F(NetplayWindow, ASavedSignInThatTakesLongAndTheRetry)
{
    np_.ints["account_available"] = 1;
    np_.ints["account_state"] = 1;
    LauncherModel& probe = model(LAUNCHER_VIEW_NETPLAY_MODE);
    const std::string png = shot("mode.png");
    run(probe, "size:" + std::to_string(k_w) + "x" + std::to_string(k_h) + ";wait:3;shot:" + png);
    const int w = int(np_mode_card_width(float(k_w) - 2 * theme_.space_l));
    const std::vector<Box> found = cards(png, w);
    ASSERT_EQ(found.size(), 1u) << "the Online card is dimmed while it is disabled";
    char online[48];
    std::snprintf(online, sizeof online, "click:%d,%d", found[0].x0 - 1 + w + 24 + w / 2, (found[0].y0 + found[0].y1) / 2);
    // Disabled while the saved sign-in is checked, enabled after 5 s: to the Sign In page.
    LauncherModel& m = model(LAUNCHER_VIEW_NETPLAY_MODE);
    run(m, std::string("wait:2;") + online + ";wait:2");
    EXPECT_EQ(m.view, LAUNCHER_VIEW_NETPLAY_MODE);
    run(m, std::string("wait:400;") + online + ";wait:2");
    EXPECT_EQ(m.view, LAUNCHER_VIEW_NETPLAY_SIGN_IN);

    // Waiting for the browser: the retry button (240 x 36) only after 10 s; it restarts the sign-in.
    LauncherModel& s = model(LAUNCHER_VIEW_NETPLAY_SIGN_IN);
    const std::string early = shot("early.png"), late = shot("late.png");
    run(s, "wait:3;shot:" + early + ";wait:700;shot:" + late);
    keep(late, "netplay-signin-retry.png");
    EXPECT_TRUE(sized(boxes(early, theme_.frame), 238, 34).empty());
    const std::vector<Box> retry = sized(boxes(late, theme_.frame), 238, 34);
    ASSERT_EQ(retry.size(), 1u);
    char click[48];
    std::snprintf(click, sizeof click, "click:%d,%d", retry[0].x0 + 119, retry[0].y0 + 17);
    np_.calls.clear();
    run(s, std::string("wait:700;") + click + ";wait:2");
    EXPECT_EQ(count("account_login_begin"), 1);
}

TEST_F(NetplayWindow, BrowserJoinButtonsOnlineListAndFooter)
{
    np_.rooms = {room("srv1", "Ann's Lobby", false), room("lan:10.0.0.2:7777", "LAN - Bea", false)};
    SkiffLauncherCNetplayOnlinePlayer me{};
    std::strcpy(me.display_name, "Ann");
    me.is_self = 1;
    np_.online = {me};
    np_.ints["connected"] = 1;
    np_.ints["automatch_available"] = 1;
    const LauncherThemeColor& button = theme_.frame;

    // Join buttons (64 x 24 in the button colour) only while the disc check passes.
    for (bool verified : {true, false}) {
        LauncherModel& m = model(LAUNCHER_VIEW_NETPLAY, verified);
        const std::string png = shot("browser.png");
        run(m, "size:" + std::to_string(k_w) + "x" + std::to_string(k_h) + ";wait:3;shot:" + png);
        keep(png, std::string("netplay-browser-") + (verified ? "verified" : "unverified") + ".png");
        const std::vector<Box> joins = sized(boxes(png, button), 62, 22);
        EXPECT_EQ(joins.size(), verified ? 2u : 0u) << verified;
        if (!verified)
            continue;
        // A click on the second row's name selects it; a double click joins it.
        np_.calls.clear();
        char click[48];
        std::snprintf(click, sizeof click, "click:%d,%d", joins[0].x0 - 300, (joins[1].y0 + joins[1].y1) / 2);
        run(m, std::string("wait:1;") + click + ";wait:2");
        EXPECT_EQ(m.lobby_selected, 1);
        EXPECT_EQ(count("join("), 0);
    }
    // Unverified: a double click on a row still joins (the button stays disabled).
    LauncherModel& u = model(LAUNCHER_VIEW_NETPLAY, false);
    run(u, "wait:2");
    const std::string ref = shot("ref.png");
    LauncherModel& v = model(LAUNCHER_VIEW_NETPLAY, true);
    run(v, "wait:2;shot:" + ref);
    const std::vector<Box> joins = sized(boxes(ref, button), 62, 22);
    ASSERT_EQ(joins.size(), 2u);
    char row[48];
    std::snprintf(row, sizeof row, "click:%d,%d", joins[0].x0 - 300, (joins[0].y0 + joins[0].y1) / 2);
    np_.calls.clear();
    run(u, std::string("wait:1;") + row + ";wait:1;" + row + ";wait:2");
    EXPECT_EQ(count("join(srv1,"), 1);

    // The players online beside the list from an available width of 880: the title's link colour
    // right of the list.
    for (int available : {880, 879}) {
        LauncherModel& m = model(LAUNCHER_VIEW_NETPLAY);
        const std::string png = shot("online.png");
        const int w = width_for(float(available));
        run(m, "size:" + std::to_string(w) + "x" + std::to_string(k_h) + ";wait:3;shot:" + png);
        keep(png, "netplay-online-" + std::to_string(available) + ".png");
        int right = 0;
        for (const Box& b : boxes(png, theme_.link))
            right += b.x0 > w - int(theme_.space_l) - 300 && b.y0 > 100 && b.y1 < k_h - 100;
        EXPECT_EQ(right > 0, available >= 880) << available;
    }

    // The footer: Host Lobby and automatch as call-to-action buttons from 708 pixels, one
    // "Actions" button below.
    for (int available : {708, 707}) {
        LauncherModel& m = model(LAUNCHER_VIEW_NETPLAY);
        const std::string png = shot("footer.png");
        run(m, "size:" + std::to_string(width_for(float(available))) + "x" + std::to_string(k_h) + ";wait:3;shot:" + png);
        keep(png, "netplay-footer-" + std::to_string(available) + ".png");
        EXPECT_EQ(sized(boxes(png, theme_.accent), 190, 46).size(), available >= 708 ? 2u : 0u) << available;
        EXPECT_EQ(sized(boxes(png, button), 158, 44).size(), available >= 708 ? 0u : 1u) << available;
    }
    // LAN / Direct IP: no players online and no server chat, "Join Direct" at the right edge.
    LauncherModel& lan = model(LAUNCHER_VIEW_NETPLAY);
    lan.netplay_mode = 1;
    const int named = count("set_player_name(Ann)");
    const std::string png = shot("lan.png");
    run(lan, "size:" + std::to_string(k_w) + "x" + std::to_string(k_h) + ";wait:3;shot:" + png);
    keep(png, "netplay-lan.png");
    EXPECT_EQ(sized(boxes(png, theme_.accent), 190, 46).size(), 1u);
    const std::vector<Box> direct = sized(boxes(png, button), 188, 44);
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_NEAR(direct[0].x1 + 1, k_w - theme_.space_l, 1);
    EXPECT_EQ(count("list_scope_set(2)"), 0);
    EXPECT_EQ(count("connect"), 0);
    EXPECT_GT(count("set_player_name(Ann)"), named) << "the saved name is the one a LAN room seats";
    char click[48];
    std::snprintf(click, sizeof click, "click:%d,%d", direct[0].x0 + 94, direct[0].y0 + 22);
    run(lan, std::string("wait:1;") + click + ";wait:2");
    EXPECT_TRUE(lan.join_direct_open);
}

TEST_F(NetplayWindow, HostingWithAnUnverifiedDiscAndTheBlockList)
{
    np_.ints["connected"] = 1;
    LauncherModel& probe = model(LAUNCHER_VIEW_NETPLAY);
    const std::string png = shot("host.png");
    run(probe, "size:" + std::to_string(k_w) + "x" + std::to_string(k_h) + ";wait:3;shot:" + png);
    const std::vector<Box> ctas = sized(boxes(png, theme_.accent), 190, 46);
    ASSERT_EQ(ctas.size(), 1u) << "Host Lobby (automatch is off)";
    char click[48];
    std::snprintf(click, sizeof click, "click:%d,%d", ctas[0].x0 + 95, ctas[0].y0 + 23);

    LauncherModel& u = model(LAUNCHER_VIEW_NETPLAY, false);
    run(u, std::string("wait:2;") + click + ";wait:2");
    EXPECT_STREQ(u.netplay_status, "Mount the supported .cue dump before hosting.");
    EXPECT_FALSE(u.host_dialog_open);
    // Verified: the Host Lobby dialog opens over the page (kept for a person to look at).
    SkiffLauncherCNetplayLocalAddress a{}, b{};
    std::strcpy(a.address, "192.168.1.5");
    std::strcpy(a.adapter, "eth0");
    std::strcpy(b.address, "10.0.0.7");
    np_.local_addresses = {a, b};
    LauncherModel& v = model(LAUNCHER_VIEW_NETPLAY, true);
    const std::string dialog = shot("dialog.png");
    run(v, std::string("wait:2;") + click + ";wait:3;shot:" + dialog);
    keep(dialog, "netplay-host-dialog.png");
    EXPECT_TRUE(v.host_dialog_open);
    EXPECT_STREQ(v.host_name, "Ann's Lobby");
    EXPECT_STREQ(v.host_ip, "192.168.1.5");

    // The block list (empty here): sent on the first connected frame, not again while it stays
    // the same, again after a reconnection.
    LauncherModel& m = model(LAUNCHER_VIEW_NETPLAY);
    np_.ints["connected"] = 0;
    run(m, "wait:2");
    EXPECT_EQ(count("set_blocks("), 0);
    np_.ints["connected"] = 1;
    run(m, "wait:3");
    EXPECT_EQ(count("set_blocks()"), 1);
    run(m, "wait:2");
    EXPECT_EQ(count("set_blocks("), 1);
    np_.ints["connected"] = 0;
    run(m, "wait:2");
    np_.ints["connected"] = 1;
    run(m, "wait:2");
    EXPECT_EQ(count("set_blocks()"), 2);
}

// The network settings file another run wrote is read on the first display of the Netplay page
// (once per process: this test's own), with the relay preferences and the host address after it.
TEST_F(NetplayWindow, TheNetworkSettingsOfTheLastRun)
{
    if (np_network_settings_read())
        GTEST_SKIP() << "another test of this process showed the Netplay page first (CTest runs each alone)";
    write_file(dir_ / "saves/netplay/network settings",
               std::string("lobby_url=wss://saved.example/ws\npreferred_ip=10.0.0.7\npreferred_port=7800\n"));
    SkiffLauncherCNetplayLocalAddress a{}, b{};
    std::strcpy(a.address, "192.168.1.5");
    std::strcpy(b.address, "10.0.0.7");
    np_.local_addresses = {a, b};
    LauncherModel& m = model(LAUNCHER_VIEW_NETPLAY);
    run(m, "wait:2");
    EXPECT_STREQ(m.lobby_url, "wss://saved.example/ws");
    EXPECT_STREQ(m.host_port, "7800");
    EXPECT_STREQ(m.host_ip, "10.0.0.7");
    ASSERT_GE(np_.calls.size(), 3u);
    EXPECT_EQ(np_.calls[0], "set_lobby_url(wss://saved.example/ws)");
    EXPECT_EQ(np_.calls[1], "relay_via_ice_set(1)");
    EXPECT_EQ(np_.calls[2], "relay_host_set(1)");
    // Not read again in this process.
    write_file(dir_ / "saves/netplay/network settings", std::string("preferred_port=9000\n"));
    run(m, "wait:2");
    EXPECT_STREQ(m.host_port, "7800");
}

TEST_F(NetplayWindow, PeerTextsAreDrawnAsText)
{
    // Room, player and chat texts that look like formats, hold control characters, are not
    // UTF-8 or fill their whole field: drawn without a crash (ASan watches the reads).
    const char* nasty[] = {"%s%n%x%s%n", "tab\there\x01\x1b[31m", "\xff\xfe\xc3(\xe2\x82", ""};
    np_.ints["connected"] = 1;
    for (const char* t : nasty) {
        SkiffLauncherCNetplayLobby r = room("srv1", t, true);
        std::memset(r.host_country, 'Z', sizeof r.host_country); // no terminator
        SkiffLauncherCNetplayLobby full = room("srv2", "", false);
        std::memset(full.name, 'n', sizeof full.name);
        np_.rooms = {r, full};
        SkiffLauncherCNetplayOnlinePlayer p{};
        std::snprintf(p.display_name, sizeof p.display_name, "%s", t);
        std::memset(p.lobby_name, 'l', sizeof p.lobby_name);
        p.in_lobby = 1;
        SkiffLauncherCNetplayOnlinePlayer q{};
        std::memset(q.display_name, 'q', sizeof q.display_name);
        std::memset(q.account, 'a', sizeof q.account);
        np_.online = {p, q};
        SkiffLauncherCNetplayChatMessage c{};
        std::snprintf(c.from, sizeof c.from, "%s", t);
        std::memset(c.text, 'x', sizeof c.text - 1);
        std::memcpy(c.text, t, std::strlen(t));
        np_.server_chat = {c};
        LauncherModel& m = model(LAUNCHER_VIEW_NETPLAY);
        std::snprintf(m.netplay_status, sizeof m.netplay_status, "%s", t);
        EXPECT_EQ(run(m, "size:" + std::to_string(k_w) + "x" + std::to_string(k_h) + ";wait:3"), 2);
    }
}

} // namespace
