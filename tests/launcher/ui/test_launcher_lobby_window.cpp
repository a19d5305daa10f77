// The room page in the launcher's real window under Xvfb with Mesa's llvmpipe, its rows dragged
// by xdotool (mousedown, mousemove, mouseup) against the scriptable netplay table: the host
// moves a guest to an open seat and a spectator into play with move_member, a guest cannot drag
// somebody else's row and asks the occupant when dropping its own row on a taken seat, and a
// drop on the row's own seat does nothing. The rows are found by the host's kick buttons in
// the driver's screenshot; ImageMagick's import takes the window at the end of a drag.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "launcher/core/launcher_model.h"
#include "launcher/ui/launcher_backend.h"
#include "platform/sdl/plat_sdl.h"
#include "tests/launcher/ui/frame_boxes.h"
#include "tests/launcher/ui/launcher_window_fixture.h"
#include "tests/support/process_run.h"

namespace {

class LobbyWindow : public LauncherScriptedWindowTest {
protected:
    static constexpr int k_w = 1000, k_h = 760;
    LobbyWindow() : LauncherScriptedWindowTest("lobby window test", k_w, k_h) {}
    // A room of 4 seats and 2 spectator seats (numbered from 4): the host in P1, Ann in P2 and
    // Sue watching in S1.
    LauncherModel& room(bool host)
    {
        fake_launcher_host_fill(&info_, &np_.table, &mods_.table);
        LauncherModel& m = init(&info_, &settings_);
        std::strcpy(m.settings.player_name, host ? "Hana" : "Ann");
        launcher_model_set_rom(&m, file("game.cue").c_str());
        m.netplay_mode = 2;
        launcher_model_set_view(&m, LAUNCHER_VIEW_LOBBY);
        np_.ints["in_lobby"] = 1;
        np_.ints["is_host"] = host;
        np_.ints["lobby_max_slots"] = 4;
        np_.ints["lobby_allow_spectators"] = 1;
        np_.ints["lobby_max_spectators"] = 2;
        np_.ints["spectator_slot[0]"] = 4;
        np_.members = {fake_member(0, "Hana", true, host), fake_member(1, "Ann", false, !host), fake_member(4, "Sue", false, false)};
        np_.members[2].is_spectator = 1;
        np_.calls.clear();
        return m;
    }
    // The calls that change seats, in order.
    std::vector<std::string> moves() const
    {
        std::vector<std::string> out;
        for (const std::string& c : np_.calls)
            if (c.rfind("move_member", 0) == 0 || c.rfind("seat_", 0) == 0)
                out.push_back(c);
        return out;
    }
    // Runs the front end while xdotool drags from one point to another of the window in small
    // steps (a shot by import at the end of the drag when png is given), then a few frames.
    void drag(LauncherModel& m, int x0, int y0, int x1, int y1, const std::string& png = "")
    {
        const std::string xid = std::to_string(plat_sdl_window_x11_id(p_.window));
        setenv("DUV_SMOKE_FRAMES", "100000", 1);
        const int pumped = np_.pumps;
        std::thread hand([&] {
            // The front end's first frames (the fonts are built first) before the hand moves.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (np_.pumps < pumped + 30 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Screen positions through XTest, each with a middle click: SDL reads the pointer
            // anew only on a button event under Xvfb, and nothing in the room uses the middle
            // button (the left one stays down through the drag).
            const ProcessRun info = run_process({"xwininfo", "-id", xid});
            int ox = 0, oy = 0;
            const size_t ax = info.out.find("Absolute upper-left X:"), ay = info.out.find("Absolute upper-left Y:");
            EXPECT_TRUE(ax != std::string::npos && ay != std::string::npos) << info.out << info.err;
            if (ax != std::string::npos && ay != std::string::npos) {
                ox = std::atoi(info.out.c_str() + ax + 22);
                oy = std::atoi(info.out.c_str() + ay + 22);
            }
            auto at = [&](int x, int y) {
                return std::vector<std::string>{"mousemove", std::to_string(ox + x), std::to_string(oy + y), "click",
                                                "2", "sleep", "0.15"};
            };
            std::vector<std::string> args = at(x0, y0);
            for (const char* a : {"mousedown", "1", "sleep", "0.2"})
                args.push_back(a);
            for (int i = 1; i <= 6; i++)
                for (const std::string& a : at(x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6 + (i == 1 ? 8 : 0)))
                    args.push_back(a);
            xdotool(args);
            if (!png.empty()) {
                const ProcessRun r = run_process({"import", "-window", xid, png});
                EXPECT_EQ(r.status, 0) << r.err;
            }
            xdotool({"mouseup", "1", "sleep", "0.3", "mousemove", std::to_string(ox + 5), std::to_string(oy + 5), "sleep",
                     "0.3"});
            p_.close_requested = true;
        });
        p_.close_requested = false;
        m.action = 0;
        launcher_backend_run(&p_, &m, &theme_);
        hand.join();
        unsetenv("DUV_SMOKE_FRAMES");
    }
};

TEST_F(LobbyWindow, RowDragsMoveSwapOrDoNothingByRole)
{
    // The host's kick buttons mark the rows of Ann (P2) and Sue (S1); rows are 42 apart.
    LauncherModel& m = room(true);
    const std::string png = shot("room.png");
    run(m, "wait:3;shot:" + png);
    keep(png, "lobby-room-host.png");
    // The fill inside the buttons' 1-pixel outline.
    std::vector<Box> kicks = sized(boxes(png, theme_.frame), 32, 32);
    ASSERT_EQ(kicks.size(), 2u) << "Ann's and Sue's kick buttons";
    std::sort(kicks.begin(), kicks.end(), [](const Box& a, const Box& b) { return a.y0 < b.y0; });
    const int ann_y = kicks[0].y0 - 1 - 4 + 21, sue_y = kicks[1].y0 - 1 - 4 + 21;
    const int handle_x = int(theme_.space_l) + 18;
    const int p1_y = ann_y - 42, p3_y = ann_y + 42, p4_y = ann_y + 84;
    ASSERT_GT(sue_y, p4_y) << "the spectator table is below the players";

    struct Case {
        const char* what;
        bool host;
        int from_y, to_y;
        std::vector<std::string> calls;
    } cases[] = {
        {"the host moves Ann to the open P3", true, ann_y, p3_y, {"move_member(1,2)"}},
        {"the host brings Sue into play at P4", true, sue_y, p4_y, {"move_member(4,3)"}},
        {"a drop on the row's own seat", true, ann_y, ann_y + 6, {}},
        {"a guest cannot drag the host's row", false, p1_y, p3_y, {}},
        {"Ann drops her row on the host's seat", false, ann_y, p1_y, {"seat_swap_request(0)"}},
        {"Ann moves herself to the open P4", false, ann_y, p4_y, {"seat_move_self(3)"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LauncherModel& r = room(c.host);
        const std::string mid = shot("drag.png");
        drag(r, handle_x, c.from_y, handle_x + 200, c.to_y, n == 0 ? mid : "");
        EXPECT_EQ(moves(), c.calls);
        if (n++ == 0) {
            keep(mid, "lobby-drag-host.png");
            // The drag preview follows the pointer: the theme's good colour of its "Connected"
            // line lies near the drop point.
            bool preview = false;
            for (const Box& b : boxes(mid, theme_.good))
                preview = preview || (std::abs(b.y0 - p3_y) < 80 && b.x0 > handle_x + 150);
            EXPECT_TRUE(preview);
        }
    }
}

} // namespace
