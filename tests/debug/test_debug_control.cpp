// The control families on a reset machine: input overrides and routes through the pad
// queries, the save-state and run-control replies (the netplay guest refused in a loopback
// match, the slot menu's picture read back by Pillow), the dirty break, the watch slots and
// write-trace ranges, the cycle watch and PC probes, and the instruction-log freeze with the
// call/return window.
#include <fstream>
#include <string>
#include <vector>

#include "debug/debug_server.h"
#include "debug/debug_trace_state.h"
#include "host/host_shell.h"
#include "netplay/session/np_state.h"
#include "runtime/dispatch/dispatch_diag.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/ports/sio_pad.h"
#include "runtime/snapshot/savestate.h"
#include "tests/debug/debug_test_util.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "tests/netplay/session/np_match_env.h"

namespace {

using nlohmann::json;

// Drives the server's control commands with JSON requests and checks both the reply and the state
// left in the runtime's globals. Each test starts on the base class's reset machine, at frame 0
// and with the input overrides cleared. Requests go through cmd, or through raw when the exact
// text matters, and the effect is then read by polling the override queries or by looking at the
// globals. The netplay tests join a loopback match first and leave it before they check anything.
// Most of this state belongs to the process, so the order of requests inside a test matters, and
// what a test arms must not reach the next one.
class DebugControl : public DebugScratchMachine {
protected:
    void SetUp() override
    {
        // The base must run first: it sets the frame count to 0 and keeps the earlier count in its
        // own field. The value saved below is therefore 0, the count this test starts from.
        DebugScratchMachine::SetUp();
        debug_input_reset();
        saved_frame_ = s_frame_count;
    }
    void TearDown() override
    {
        // Undone in reverse order: the input and save-state settings go while the scratch folder
        // is still the working folder. The base then restores that folder, the frame count from
        // before the test and the unbound CPU.
        debug_input_reset();
        s_frame_count = saved_frame_;
        savestate_unconfigure_for_tests(); // a test that gave the save states a folder
        DebugScratchMachine::TearDown();
    }
    static json cmd(const std::string& name, json keys = json::object()) { return run_command(name, keys, 7); }
    // Gives the reply unparsed, for checks on line feeds and member order, which parsing to JSON
    // loses. Unlike cmd it does not check that the id came back.
    static std::string raw(const std::string& name, json keys = json::object())
    {
        keys["cmd"] = name;
        keys["id"] = 7;
        return run_line(keys.dump());
    }
    // Each query counts as one pad poll and uses up one frame of a press or route step, so n is
    // the number of polled frames and calling this changes what the next call sees. An entry of -1
    // means no override applied to that poll.
    static std::vector<int> queries(int n, int port = 1)
    {
        std::vector<int> v;
        for (int i = 0; i < n; i++)
            v.push_back(port == 1 ? debug_server_get_input_override() : debug_server_get_input_override_port2());
        return v;
    }
    // A two-seat loopback match with this process in seat local (seat 0 hosts) and a bare
    // peer in the other, running; null when it cannot start.
    static SkntSession* join_match(int local)
    {
        // This process takes the pair as a, b and the peer takes it swapped, so that the two ends
        // face each other on the loopback address.
        const int a = free_udp_port(), b = free_udp_port();
        std::string err;
        // These are plain function pointers, to which a lambda capturing local could not convert.
        // There is one lambda per seat instead, and local, which must be 0 or 1, picks it.
        void (*const seat[2])(PsxNetplayConfig&) = { [](PsxNetplayConfig& c) { c.local_slot = 0, c.player_count = 2; },
            [](PsxNetplayConfig& c) { c.local_slot = 1, c.player_count = 2; } };
        // ADD_FAILURE records the failure but does not leave the function, so null is returned
        // explicitly. Callers must test for it with ASSERT_NE before using the match.
        if (start_loopback_match(a, b, seat[local], &err) != 0) {
            ADD_FAILURE() << err;
            return nullptr;
        }
        // Must follow the start of the match, since the peer joins with the session word read from
        // g_np. The seat is the other one: local 0 gives the peer 1, and local 1 gives it 0.
        SkntSession* peer = loopback_peer(b, a, g_np.session_word, 1 - local);
        // A peer that never reaches the running state fails the test but is still returned, so the
        // caller can hand it to leave_match. The null test comes first because the pump needs a
        // peer.
        EXPECT_TRUE(peer && pump_until_running(g_np.session, peer));
        return peer;
    }
    // Takes back the peer that join_match handed out and destroys it. Callers copy what they need
    // from g_np before this, because the match is shut down here. The pads of both seats and the
    // last match's status are reset too, since they would outlive the match.
    static void leave_match(SkntSession* peer)
    {
        psx_netplay_shutdown();
        sknt_session_destroy(peer);
        sio_netplay_canonicalize_session_pads(2);
        forget_last_match_status();
    }
    u64 saved_frame_ = 0;
};

TEST_F(DebugControl, PressHoldsForItsFramesAndSetInputUntilChanged)
{
    // With no frames key a press lasts two polls, so the third query gives -1.
    EXPECT_EQ(cmd("press", { { "buttons", 0xFFBF } })["ok"], true);
    EXPECT_EQ(queries(3), (std::vector<int>{ 0xFFBF, 0xFFBF, -1 }));
    // This hold has no end of its own, and the port 1 check after the port 2 press relies on it
    // still being there.
    EXPECT_EQ(cmd("press", { { "buttons", 0xFFFE }, { "frames", 0 } })["ok"], true);
    EXPECT_EQ(queries(4), (std::vector<int>{ 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE })) << "frames 0 holds";
    EXPECT_EQ(cmd("press", { { "buttons", 0x1FFEF }, { "frames", 1 }, { "port", 2 } })["ok"], true);
    EXPECT_EQ(queries(2, 2), (std::vector<int>{ 0xFFEF, -1 })) << "port 2 takes the low 16 bits";
    EXPECT_EQ(queries(1), (std::vector<int>{ 0xFFFE })) << "port 1 untouched";

    // A negative buttons value is treated like an absent one. An unknown layer without buttons is
    // also answered with the missing buttons, and pad types on either side of the range -1 to 2
    // are refused.
    struct Refusal {
        const char* name;
        json keys;
        const char* error;
    } const refused[] = {
        { "press", json::object(), "missing buttons" },
        { "press", { { "buttons", -1 } }, "missing buttons" },
        { "press", { { "buttons", 1 }, { "pad_type", 3 } }, "pad_type must be -1 (automatic), 0, 1, or 2" },
        { "set_input", json::object(), "missing buttons" },
        { "set_input", { { "layer", "hostess" } }, "missing buttons" },
        { "set_input", { { "buttons", "FFFF" }, { "pad_type", -2 } }, "pad_type must be -1 (automatic), 0, 1, or 2" },
    };
    for (const Refusal& r : refused) {
        const json j = cmd(r.name, r.keys);
        EXPECT_EQ(j["ok"], false) << r.name << r.keys.dump();
        EXPECT_EQ(j["error"], r.error) << r.name << r.keys.dump();
    }

    ASSERT_EQ(cmd("set_input", { { "buttons", "0xBFFF" }, { "lx", 300 }, { "pad_type", 1 } })["ok"], true);
    u32 axes = 0;
    ASSERT_EQ(debug_server_get_axis_override(&axes), 1);
    // The axes are packed one per byte with lx lowest: 255 gives the 0xFF at the bottom and the
    // three absent axes give 0x80 each. pad_status lists the same bytes from the lowest up, as
    // 255, 128, 128, 128.
    EXPECT_EQ(axes, 0x808080FFu) << "lx 300 becomes 255, the others centred";
    EXPECT_EQ(debug_server_get_pad_type_override(), 1);
    EXPECT_EQ(queries(3), (std::vector<int>{ 0xBFFF, 0xBFFF, 0xBFFF }));
    json st = cmd("pad_status");
    EXPECT_EQ(st["override"], 0xBFFF);
    EXPECT_EQ(st["override_axes"], json({ 255, 128, 128, 128 }));
    EXPECT_EQ(st["override_axes_valid"], true);
    EXPECT_EQ(st["slot0"].size(), 7u);
    // Each set_input replaces the port's whole override, so leaving out the axes drops those of
    // the request before.
    ASSERT_EQ(cmd("set_input", { { "buttons", "FFFF" } })["ok"], true);
    EXPECT_EQ(debug_server_get_axis_override(&axes), 0) << "no axes: the axis override is off";
    int lt = 0, rt = 0;
    EXPECT_EQ(debug_server_get_trigger_override(&lt, &rt), 0);
    // Naming one trigger is enough to turn the trigger override on: the absent lt reads 0 and 999
    // is cut to 255.
    ASSERT_EQ(cmd("set_input", { { "buttons", "FFFF" }, { "rt", 999 } })["ok"], true);
    ASSERT_EQ(debug_server_get_trigger_override(&lt, &rt), 1);
    EXPECT_EQ(lt, 0);
    EXPECT_EQ(rt, 255);

    // The host layer: defaults for what is absent or negative, larger values 255.
    ASSERT_EQ(cmd("set_input", { { "layer", "host" }, { "buttons", "0xFFF0" }, { "ly", -5 }, { "rx", 999 }, { "lt", 40 } })["ok"],
        true);
    // hrt starts at 9 so that the 0 expected below proves the call wrote it.
    u16 hb = 0;
    u8 hlt = 0, hrt = 9;
    ASSERT_EQ(debug_server_get_host_pad(&hb, &axes, &hlt, &hrt), 1);
    EXPECT_EQ(hb, 0xFFF0);
    // ly -5 counts as absent and is centred at 0x80, while rx 999 becomes 0xFF in the third byte,
    // which gives 0x80FF8080.
    EXPECT_EQ(axes, 0x80FF8080u);
    EXPECT_EQ(hlt, 40);
    EXPECT_EQ(hrt, 0);
    ASSERT_EQ(cmd("clear_input")["ok"], true);
    EXPECT_EQ(debug_server_get_host_pad(nullptr, nullptr, nullptr, nullptr), 0);
    // Without a port, clear_input drops the host layer and also the port 1 override that set_input
    // had left in force.
    EXPECT_EQ(queries(1), (std::vector<int>{ -1 }));
}

TEST_F(DebugControl, RoutesPlayTheirStepsThenTheOverride)
{
    // The two steps make a route of four polls: 0xFFEF three times, then 0xFFFF once. The later
    // expectations in this test are counted from that.
    ASSERT_EQ(cmd("input_route_append", { { "frames", 3 }, { "buttons", 0xFFEF } })["steps"], 1);
    ASSERT_EQ(cmd("input_route_append", { { "frames", 1 }, { "buttons", 0xFFFF } })["steps"], 2);
    // Where press keeps the low 16 bits of a larger word, a route step is refused. Neither refusal
    // adds a step, as the start below still reports two.
    EXPECT_EQ(cmd("input_route_append", { { "frames", 1 }, { "buttons", 0x10000 } })["error"],
        "buttons must be a 16-bit pad word");
    EXPECT_EQ(cmd("input_route_append", { { "frames", 0 }, { "buttons", 1 } })["error"], "frames must be positive");
    // The held press is there to show precedence: the first poll after the start gives the route's
    // 0xFFEF and not 0x1234.
    cmd("press", { { "buttons", 0x1234 }, { "frames", 0 } });
    const json start = cmd("input_route_start");
    EXPECT_EQ(start["steps"], 2);
    EXPECT_EQ(start["port"], 1);
    EXPECT_EQ(start["waiting_for_load"], false);
    EXPECT_EQ(queries(1), (std::vector<int>{ 0xFFEF }));
    EXPECT_EQ(cmd("input_route_append", { { "frames", 1 }, { "buttons", 1 } })["error"], "input route is active");
    cmd("set_input", { { "buttons", "7FFF" } });
    // One of the four polls was used above, leaving 0xFFEF twice and 0xFFFF once. The override set
    // while the route was playing then shows through as 0x7FFF.
    EXPECT_EQ(queries(5), (std::vector<int>{ 0xFFEF, 0xFFEF, 0xFFFF, 0x7FFF, 0x7FFF }))
        << "the route first, then the port's override";
    EXPECT_EQ(cmd("input_route_status")["active"], false);
    EXPECT_EQ(raw("input_route_status").substr(raw("input_route_status").size() - 2), "\n\n")
        << "the reply ends with an empty line";

    // clear_input on port 2 leaves port 1 and its route.
    cmd("input_route_start");
    cmd("press", { { "buttons", 0xAAAA }, { "port", 2 }, { "frames", 0 } });
    ASSERT_EQ(cmd("clear_input", { { "port", 2 } })["ok"], true);
    EXPECT_EQ(queries(1, 2), (std::vector<int>{ -1 }));
    // A finished route keeps its steps, so it could be started again without appending. It runs on
    // port 1, which is why clearing port 2 leaves it active and still at its first step.
    EXPECT_EQ(cmd("input_route_status")["active"], true);
    EXPECT_EQ(queries(1), (std::vector<int>{ 0xFFEF }));
    cmd("press", { { "buttons", 0xBBBB }, { "port", 2 }, { "frames", 0 } });
    ASSERT_EQ(cmd("clear_input", { { "port", 1 } })["ok"], true);
    // Clearing the port a route plays on stops the route as well as the port's override.
    EXPECT_EQ(cmd("input_route_status")["active"], false);
    EXPECT_EQ(queries(1, 2), (std::vector<int>{ 0xBBBB })) << "port 1's clear leaves port 2";
    cmd("clear_input");
    EXPECT_EQ(queries(1, 2), (std::vector<int>{ -1 }));

    // Start refusals, the delayed start and the start after a load.
    struct {
        json keys;
        const char* error;
    } const refused[] = {
        { { { "port", 3 } }, "port must be 1 or 2" },
        { { { "after_load", 1 }, { "at_frame", 100 } }, "after_load must be 0 or 1 and cannot combine with at_frame" },
        { { { "after_load", 2 } }, "after_load must be 0 or 1 and cannot combine with at_frame" },
    };
    for (const auto& r : refused)
        EXPECT_EQ(cmd("input_route_start", r.keys)["error"], r.error) << r.keys.dump();
    s_frame_count = 150;
    EXPECT_EQ(cmd("input_route_start", { { "at_frame", 100 } })["start_frame"], 150) << "already past: at once";
    s_frame_count = 50;
    // Starting again without a clear replaces the route started just before, which was still
    // active. The frame is now below at_frame, so the reply gives the requested 100 and not the
    // current 50.
    EXPECT_EQ(cmd("input_route_start", { { "at_frame", 100 } })["start_frame"], 100);
    EXPECT_EQ(queries(1), (std::vector<int>{ -1 })) << "delayed until frame 100";
    s_frame_count = 100;
    EXPECT_EQ(queries(1), (std::vector<int>{ 0xFFEF }));
    const json waiting = cmd("input_route_start", { { "after_load", 1 }, { "port", 2 } });
    EXPECT_EQ(waiting["waiting_for_load"], true);
    EXPECT_EQ(waiting["start_frame"], 0);
    EXPECT_EQ(queries(2, 2), (std::vector<int>{ -1, -1 }));
    // Called directly in place of a real load. The two polls made while waiting used up no steps,
    // so the whole route follows, and the fifth poll finds no override on port 2.
    debug_server_note_savestate_loaded();
    EXPECT_EQ(queries(5, 2), (std::vector<int>{ 0xFFEF, 0xFFEF, 0xFFEF, 0xFFFF, -1 }));

    ASSERT_EQ(cmd("input_route_clear")["ok"], true);
    EXPECT_EQ(cmd("input_route_start")["error"], "input route is empty");
    // Fills the route to its 4096 steps; i runs to 4095, so each word stays inside 16 bits. ASSERT
    // stops at the first wrong count instead of reporting thousands.
    for (int i = 0; i < 4096; i++)
        ASSERT_EQ(cmd("input_route_append", { { "frames", 1 }, { "buttons", i } })["steps"], i + 1);
    EXPECT_EQ(cmd("input_route_append", { { "frames", 1 }, { "buttons", 1 } })["error"], "input route is full");
}

TEST_F(DebugControl, SaveStateRequestsAndRunControlTexts)
{
    // A slot of -1 counts as missing, and op is matched with its case, so "Save" is refused.
    struct {
        json keys;
        const char* error;
    } const refused[] = {
        { { { "slot", -1 }, { "op", "save" } }, "missing slot" },
        { { { "op", "save" } }, "missing slot" },
        { { { "slot", 1 } }, "missing op" },
        { { { "slot", 1 }, { "op", "Save" } }, "op must be save|load" },
    };
    for (const auto& r : refused)
        EXPECT_EQ(cmd("savestate", r.keys)["error"], r.error) << r.keys.dump();

    struct {
        const char* name;
        const char* text;
    } const removed[] = {
        { "pause", "pause is removed; query a ring buffer (fn_entry_tail, wtrace_dump, gpu_frame_dump, etc.) instead "
                   "of synthesizing a snapshot" },
        { "continue", "continue is removed (pause is removed; nothing to resume)" },
        { "step", "step is removed; query a ring buffer over the window of interest instead of advancing N frames "
                  "synchronously" },
        { "run_to_frame", "run_to_frame is removed; use frame_range / read_frame_ram against the live frame ring "
                          "buffer instead" },
    };
    // The whole reply object is compared, so an additional member would fail the test too. The
    // frames key is sent to show that it makes no difference to the text.
    for (const auto& r : removed) {
        const json j = cmd(r.name, { { "frames", 3 } });
        EXPECT_EQ(j, json({ { "id", 7 }, { "ok", false }, { "error", r.text } })) << r.name;
    }

    EXPECT_EQ(cmd("turbo")["error"], "missing enabled");
    // A negative enabled is treated as not given, so the value falls through to on. An enabled of
    // 0 is a real value and wins over on in the request further down.
    EXPECT_EQ(cmd("turbo", { { "enabled", -1 }, { "on", 1 } })["enabled"], 1);
    EXPECT_EQ(debug_server_turbo_enabled(), 1);
    EXPECT_EQ(cmd("turbo_state")["enabled"], 1);
    EXPECT_EQ(cmd("turbo", { { "enabled", 0 }, { "on", 1 } })["enabled"], 0) << "enabled wins when it is a number";
    EXPECT_EQ(debug_server_turbo_enabled(), 0);

    // The dirty break: lo below hi; arming keeps the hit count and clears what was caught.
    g_debug_dirty_break = DebugDirtyBreak{ 0, 0, 0, 5, 0x80011111u, 1, 2, 3, 4, 5, 6, 77 };
    EXPECT_EQ(cmd("dirty_break_range", { { "lo", "0x80010000" }, { "hi", "0x80010000" } })["error"], "invalid range");
    EXPECT_EQ(cmd("dirty_break_range", { { "hi", "0x80010000" } })["error"], "missing lo");
    EXPECT_EQ(cmd("dirty_break_range", { { "lo", "0x80010000" } })["error"], "missing hi");
    EXPECT_EQ(g_debug_dirty_break.target, 0x80011111u) << "a refusal changes nothing";
    // Addresses are read as hexadecimal with or without 0x, and replies write them with 0x and
    // eight digits.
    const json armed = cmd("dirty_break_range", { { "lo", "80010000" }, { "hi", "0x80020000" } });
    EXPECT_EQ(armed["lo"], "0x80010000");
    const json st = cmd("dirty_break_state");
    EXPECT_EQ(st["active"], true);
    // The 5 comes from the state filled in by hand above. It survives arming, while target, sp and
    // frame from the same state are back to zero.
    EXPECT_EQ(st["hits"], 5);
    EXPECT_EQ(st["target"], "0x00000000");
    EXPECT_EQ(st["sp"], "0x00000000");
    EXPECT_EQ(st["frame"], 0);
    EXPECT_EQ(st["paused"], false);
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80020000u, nullptr), 0) << "hi is excluded";
    // 0x8001FFFC is the last word inside the window, since hi itself is outside. The call returns
    // 1 and takes the hit count from 5 to 6.
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x8001FFFCu, nullptr), 1);
    EXPECT_EQ(cmd("dirty_break_state")["hits"], 6);
    cmd("dirty_break_range", { { "lo", "80010000" }, { "hi", "0x80020000" } });
    ASSERT_EQ(cmd("dirty_break_clear")["ok"], true);
    EXPECT_EQ(cmd("dirty_break_state")["active"], false);
}

// The status replies: the save-state system's members after ok in its order, the rewind
// state with the empty line that ends it, and where a snapshot would resume.
TEST_F(DebugControl, StatusRepliesCarryTheirOwnersState)
{
    // The expected text is taken from the save-state system itself, so this checks that its
    // members are passed on unchanged and in order, whatever their values are.
    char members[256];
    savestate_status_json(members, sizeof members);
    EXPECT_EQ(raw("savestate_status"), std::string("{\"id\":7,\"ok\":true,") + members + "}\n");

    psx_rewind_set_title_blocked(1);
    const std::string rewind = raw("rewind_status");
    // Put back before the comparison, because the flag is global and would otherwise stay set for
    // later tests.
    psx_rewind_set_title_blocked(0);
    EXPECT_EQ(rewind, "{\"id\":7,\"ok\":true,\"enabled\":" + std::string(psx_rewind_enabled() ? "true" : "false")
        + ",\"open\":false,\"title_blocked\":true,\"snaps\":" + std::to_string(psx_rewind_snap_count()) + "}\n\n");

    const json snap = cmd("snapshot_status");
    EXPECT_EQ(snap["ok"], true);
    EXPECT_EQ(snap["callback_active"], false);
    EXPECT_EQ(snap["host_call_depth"], 0);
    // A fatal check, since reading pc as a string on the next line throws if it is another type.
    ASSERT_TRUE(snap["pc"].is_string());
    EXPECT_EQ(snap["pc"].get<std::string>().size(), 10u) << "0x and eight digits";
    EXPECT_TRUE(snap["safe"].is_boolean() && snap["site"].is_number_integer()) << snap.dump();
}

TEST_F(DebugControl, SlotMenuPictureReadBackByPillow)
{
    EXPECT_EQ(cmd("overlay_image", { { "panel", "save_states" } })["error"], "panel and path required");
    EXPECT_EQ(cmd("overlay_image", { { "panel", "menu" }, { "path", "m.png" } })["error"],
        "panel must be save_states or rewind");
    // Closes the menu first, so that a request with a valid panel and path is refused for the
    // closed menu alone.
    psx_savestate_menu_set_state(0, 0);
    EXPECT_EQ(cmd("overlay_image", { { "panel", "save_states" }, { "path", "m.png" } })["error"], "overlay is not open");
    psx_savestate_menu_set_state(1, 3);
    const json st = cmd("overlay_status");
    EXPECT_EQ(st["save_menu_open"], true);
    EXPECT_EQ(st["save_slot"], 3);
    EXPECT_EQ(cmd("overlay_image", { { "panel", "save_states" }, { "path", "../m.png" } })["error"],
        "path outside the working folder") << "a path leaving the working folder is refused, saying why";
    const json j = cmd("overlay_image", { { "panel", "save_states" }, { "path", "menu.png" } });
    // The same picture is fetched straight from the menu while it is still open, to compare with
    // the file the command wrote.
    const u32* px = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(psx_savestate_menu_overlay_image(&px, &w, &h), 1);
    psx_savestate_menu_set_state(0, 0);
    EXPECT_EQ(j["width"], w);
    EXPECT_EQ(j["height"], h);
    std::vector<char> rgb;
    // Each pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is
    // dropped. For example, 0x00112233 is written as the bytes 11, 22, 33.
    for (int i = 0; i < w * h; i++)
        rgb.insert(rgb.end(), { char(px[i] >> 16), char(px[i] >> 8), char(px[i]) });
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream("menu.rgb", std::ios::binary).write(rgb.data(), std::streamsize(rgb.size()));
    const ProcessRun r = run_process({ CORVANE_IMAGE_PY, "-c",
        "from PIL import Image\nim = Image.open('menu.png')\nprint(im.mode, im.size, im.tobytes() == open('menu.rgb','rb').read())" });
    EXPECT_EQ(r.out, "RGB (" + std::to_string(w) + ", " + std::to_string(h) + ") True\n") << r.err;
}

TEST_F(DebugControl, NetplayGuestMayNotAskForSaveStates)
{
    // Seat 1 makes this process the guest, as seat 0 hosts. The replies and the host flag are
    // gathered while the match runs and checked after it is left, so a failed check cannot leave
    // the match open.
    SkntSession* peer = join_match(1);
    ASSERT_NE(peer, nullptr);
    const json save = cmd("savestate", { { "slot", 1 }, { "op", "save" } });
    const json load = cmd("savestate", { { "slot", 1 }, { "op", "load" } });
    const int host = psx_netplay_is_host();
    leave_match(peer);
    EXPECT_EQ(host, 0);
    EXPECT_EQ(save["error"], "savestate refused (netplay guest; host-only)");
    EXPECT_EQ(load["error"], "savestate refused (netplay guest; host-only)");
}

// The host's requests go to the match's synchronised exchange, never to a local request: a
// save starts the exchange for its slot; a load of a slot with no file starts nothing.
TEST_F(DebugControl, NetplayHostAsksThroughTheMatch)
{
    savestate_configure((dir_.path() / "states").c_str(), 0x1234u, 0x80010000u, nullptr, 0); // the host's slots
    SkntSession* peer = join_match(0);
    ASSERT_NE(peer, nullptr);
    g_np.cards_synced = 1; // the exchange waits for the card sync this test does not play
    // The load goes first, while no exchange is under way: a phase still at 0 then shows that it
    // started nothing. After the save the phase is 4, and the load's effect could not be told
    // apart.
    const json load = cmd("savestate", { { "slot", 2 }, { "op", "load" } });
    const int phase_after_load = g_np.sync_phase;
    const json save = cmd("savestate", { { "slot", 2 }, { "op", "save" } });
    const int phase = g_np.sync_phase;
    const u32 slot = g_np.sync_slot;
    const int host = psx_netplay_is_host(), local = savestate_pending();
    leave_match(peer);
    EXPECT_EQ(host, 1);
    // The reply is ok although no exchange began: it confirms the request, not that a state was
    // loaded.
    EXPECT_EQ(load, json({ { "id", 7 }, { "ok", true }, { "op", "load" }, { "slot", 2 } }));
    EXPECT_EQ(save, json({ { "id", 7 }, { "ok", true }, { "op", "save" }, { "slot", 2 } }));
    EXPECT_EQ(phase_after_load, 0) << "slot 2 has no file to offer";
    EXPECT_EQ(phase, 4) << "the save exchange started";
    EXPECT_EQ(slot, 2u);
    EXPECT_EQ(local, 0) << "no local request";
}

TEST_F(DebugControl, WatchSlotsAndWriteTraceRanges)
{
    debug_rings_setup();
    // The same address may be watched more than once, each time in a slot of its own: slots 0 and
    // 1 get 0x80010000, slots 2 to 7 get 0x80020000.
    for (int i = 0; i < 8; i++) {
        const json j = cmd("watch", { { "addr", i < 2 ? "0x80010000" : "0x80020000" } });
        EXPECT_EQ(j["slot"], i);
    }
    EXPECT_EQ(cmd("watch", { { "addr", "0x80030000" } })["error"], "all watchpoint slots full (max 8)");
    EXPECT_EQ(cmd("watch")["error"], "missing addr");
    ASSERT_EQ(cmd("unwatch", { { "addr", "0x80010000" } })["ok"], true);
    EXPECT_EQ(cmd("watch", { { "addr", "0x80030000" } })["slot"], 0) << "the lower slot went first";
    EXPECT_EQ(cmd("unwatch", { { "addr", "0x80040000" } })["error"], "watchpoint not found");
    // unwatch frees one slot per call, so eight calls are needed: one for 0x80030000, one for the
    // remaining 0x80010000 and six for 0x80020000.
    for (int i = 0; i < 8; i++)
        cmd("unwatch", { { "addr", i < 1 ? "0x80030000" : i < 2 ? "0x80010000" : "0x80020000" } });

    json r = cmd("wtrace_ranges");
    // These are the ranges in place after debug_rings_setup, so the new one below takes slot 22.
    ASSERT_EQ(r["count"], 22);
    EXPECT_EQ(r["ranges"][0], json({ { "slot", 0 }, { "lo", "0x00079EB0" }, { "hi", "0x00079EC0" } }));
    EXPECT_EQ(r["ranges"][21], json({ { "slot", 21 }, { "lo", "0x00007260" }, { "hi", "0x00007270" } }));
    const json added = cmd("wtrace_arm", { { "lo", "0x80075000" }, { "hi", "0x80074000" } });
    EXPECT_EQ(added["slot"], 22);
    EXPECT_EQ(added["lo"], "0x00075000");
    // Slots 0 to 22 are in use at this point, which makes 23 the first invalid one.
    EXPECT_EQ(cmd("wtrace_del", { { "slot", 23 } })["error"], "invalid slot");
    EXPECT_EQ(cmd("wtrace_del")["error"], "invalid slot");
    ASSERT_EQ(cmd("wtrace_del", { { "slot", 0 } })["ok"], true);
    r = cmd("wtrace_ranges");
    EXPECT_EQ(r["count"], 22);
    EXPECT_EQ(r["ranges"][0]["lo"], "0x00079DF0") << "later ranges move down";
    // Deleting slot 0 moves the added range from slot 22 to 21, where its hi of 0x80074000 appears
    // without the segment bits.
    EXPECT_EQ(r["ranges"][21]["hi"], "0x00074000");
    for (int i = 22; i < 64; i++)
        ASSERT_EQ(cmd("wtrace_add", { { "lo", "1" }, { "hi", "2" } })["slot"], i);
    EXPECT_EQ(cmd("wtrace_add")["error"], "max ranges reached (8)") << "the limit is tested before the keys";
    // Unlike wtrace_arm and wtrace_add, this replaces the whole list. All 64 ranges are gone, and
    // equal bounds put none in their place.
    const json one = cmd("wtrace_range", { { "lo", "0x80010000" }, { "hi", "0x80010000" } });
    EXPECT_EQ(one["lo"], "0x00010000");
    EXPECT_EQ(cmd("wtrace_ranges")["ranges"], json::array()) << "equal bounds: count 0";
    EXPECT_EQ(cmd("wtrace_stats")["ranges"], 0);

    // The empty dumps' shapes.
    EXPECT_EQ(cmd("wtrace_dump", { { "pc_hi", "0x80020000" } }),
        json({ { "id", 7 }, { "ok", true }, { "total", 0 }, { "available", 0 }, { "pc_lo", "0x00000000" },
            { "pc_hi", "0x80020000" }, { "entries", json::array() }, { "emitted", 0 } }));
    EXPECT_EQ(cmd("wtrace_boot_dump", { { "count", 99999 } }).size(), 6u);
    EXPECT_EQ(cmd("wtrace_boot_stats")["capacity"], 262144);
    EXPECT_EQ(cmd("wtrace_all_stats")["capacity"], 4194304);
    EXPECT_EQ(cmd("wtrace_trans_stats")["capacity"], 1048576);
    const json focus = cmd("call_focus_dump");
    EXPECT_EQ(focus["oldest"], 0);
    EXPECT_EQ(focus["entries"], json::array());
    EXPECT_EQ(cmd("call_focus_reset")["ok"], true);
    EXPECT_EQ(cmd("wtrace_boot_summary")["overflow"], false);
    // The dump keeps every record of the process, so a sector no test reads (earlier tests of
    // the binary read sector 100).
    EXPECT_EQ(cmd("cdrom_timing_dump", { { "lba_lo", 449999 }, { "lba_hi", 449999 } })["entries"], json::array());
    // The list was emptied above, so the setup runs again to give later tests the starting ranges.
    debug_rings_setup();
}

TEST_F(DebugControl, CycleWatchAndPcProbes)
{
    // With only pc given there is no end, so region is 0 and the limit is 16 hits. The physical
    // address is the given one without its segment bits: 0x80010000 becomes 0x00010000.
    const json w = cmd("cyc_watch", { { "pc", "0x80010000" } });
    EXPECT_EQ(w, json({ { "id", 7 }, { "ok", true }, { "anchor", "0x80010000" }, { "anchor_phys", "0x00010000" },
                     { "end", "0x00000000" }, { "end_phys", "0x00000000" }, { "region", 0 }, { "max_hits", 16 } }));
    const std::string dump = raw("cyc_watch_dump");
    // The tail compared is 15 characters long: eleven for the entries key with its colon and
    // bracket, a line feed, the two closing brackets and a last line feed.
    EXPECT_EQ(dump.substr(dump.size() - 15), "\"entries\":[\n]}\n") << "the head, then the closing: " << dump;
    const json d = json::parse(dump);
    EXPECT_EQ(d["armed"], 1);
    EXPECT_EQ(d["hits"], 0);
    EXPECT_EQ(d["entries"], json::array());
    EXPECT_EQ(cmd("cyc_watch", { { "pc", "0x80010000" }, { "n", 5000 } })["max_hits"], 1024);
    EXPECT_EQ(cmd("cyc_watch", { { "end", "0x80010000" } })["error"], "cyc_watch requires pc");
    EXPECT_EQ(g_debug_cyc_watch.max_hits, 1024) << "a refusal leaves the watch";
    cmd("cyc_watch", { { "pc", "0x80010000" }, { "end", "0x80010100" }, { "n", 2 } });
    // The dirty-break check also feeds the cycle watch. The first call passes the anchor and
    // records nothing; the second reaches the end address and makes the single hit, listed under
    // the end's physical address.
    debug_server_dirty_break_maybe_pause(0x80010000u, nullptr);
    debug_server_dirty_break_maybe_pause(0x80010100u, nullptr);
    const std::string pieces = raw("cyc_watch_dump");
    EXPECT_EQ(std::count(pieces.begin(), pieces.end(), '\n'), 3) << "head, one hit, closing: " << pieces;
    const json hit = json::parse(pieces);
    EXPECT_EQ(hit["region"], 1);
    ASSERT_EQ(hit["entries"].size(), 1u);
    EXPECT_EQ(hit["entries"][0]["pc"], "0x00010100");
    ASSERT_EQ(cmd("cyc_watch_clear")["ok"], true);
    EXPECT_EQ(cmd("cyc_watch_dump")["armed"], 0);

    const json intro = cmd("pc_probe_arm", { { "nd_intro", 7 } });
    EXPECT_EQ(intro["nd_intro"], 7);
    EXPECT_EQ(intro["n_pcs"], 9) << "any other value loads the intro defaults";
    EXPECT_EQ(cmd("pc_probe_arm", { { "nd_intro", 2 }, { "pcs", "0x80010000" } })["n_pcs"], 9);
    const json probes = cmd("pc_probe_dump");
    // Slot 8 is the last of nine and holds the address from pcs, so the intro's own eight come
    // before it.
    EXPECT_EQ(probes["slots"][8]["pc"], "0x00010000");
    EXPECT_EQ(probes["samples"], json::array());
    EXPECT_EQ(cmd("pc_probe_arm", { { "n", 0 } })["error"], "pc_probe_arm needs pcs=... and/or nd_intro=1..5");
    // In contrast to cyc_watch, a refused pc_probe_arm does have an effect: the probes armed
    // before it are gone.
    const json cleared = cmd("pc_probe_dump");
    EXPECT_EQ(cleared["armed"], 0);
    EXPECT_EQ(cleared["n_pcs"], 0);
    EXPECT_EQ(cleared["sample_max"], 1);

    debug_rings_setup();
    // Two ranges exist after the setup, so the six added here take slots 2 to 7 and fill the list
    // of eight. The bounds come from different segments, 0x80 and 0xA0, but both are reduced to
    // physical addresses.
    for (int i = 0; i < 6; i++)
        ASSERT_EQ(cmd("rtrace_arm", { { "lo", "0x80100000" }, { "hi", "0xA0100100" } })["slot"], i + 2);
    EXPECT_EQ(cmd("rtrace_ranges")["ranges"][7], json({ { "slot", 7 }, { "lo", "0x00100000" }, { "hi", "0x00100100" } }));
    EXPECT_EQ(cmd("rtrace_arm", { { "lo", "1" }, { "hi", "2" } })["error"], "max ranges reached");
    EXPECT_EQ(cmd("rtrace_stats")["ranges"], 8);
    EXPECT_EQ(cmd("gp1_dump")["entries"], json::array());
    EXPECT_EQ(cmd("mmio_dump", { { "count", 1 } })["emitted"], 0);
    debug_rings_setup();
}

TEST_F(DebugControl, InstructionLogFreezeAndCallReturnWindow)
{
    json j = cmd("insn_freeze", { { "addr", "0x80123450" }, { "nth", 3 } });
    EXPECT_EQ(j["freeze_addr"], "0x00123450");
    // The log runs on across tests, so the expected position is counted from here.
    const u64 seq = g_dirty_ram_insn_log_seq;
    // Each round dispatches the watched address once and a neighbour that must not count, then
    // logs one marker. Two rounds bring the count to 2, below nth, and the log to seq + 2.
    for (int i = 0; i < 2; i++) {
        insn_freeze_note_dispatch(0x00123450u);
        insn_freeze_note_dispatch(0x00123454u);
        dirty_ram_log_marker(0x80123450u, 0x80123460u, 64);
    }
    EXPECT_EQ(cmd("insn_freeze_status")["frozen"], 0);
    insn_freeze_note_dispatch(0x00123450u);
    // The third dispatch has already frozen the log, so this marker must not move the sequence.
    dirty_ram_log_marker(0x80123450u, 0x80123460u, 64);
    j = cmd("insn_freeze_status");
    EXPECT_EQ(j["count"], 3);
    EXPECT_EQ(j["frozen"], 1);
    EXPECT_EQ(j["insn_log_seq"], seq + 2) << "the log stopped at the third dispatch";
    // A request without keys arms again for the same address: nth falls back to 1 and the log is
    // released.
    j = cmd("insn_freeze");
    EXPECT_EQ(j["freeze_addr"], "0x00123450") << "no addr keeps the address";
    EXPECT_EQ(j["nth"], 1);
    EXPECT_EQ(g_insn_log_frozen, 0);
    cmd("insn_freeze", { { "addr", "0" } });

    // The call/return window.
    struct {
        json keys;
        json expect;
    } const cases[] = {
        { { { "lo", "0x80010000" }, { "hi", "0x80010000" } },
            { { "id", 7 }, { "ok", true }, { "lo", "0x80010000" }, { "hi", "0x80010000" }, { "armed", false },
                { "note", "empty window (hi <= lo) - NOT recording" } } },
        { { { "lo", "0x80010000" }, { "hi", "0x80020000" } },
            { { "id", 7 }, { "ok", true }, { "lo", "0x80010000" }, { "hi", "0x80020000" }, { "armed", true } } },
        { { { "lo", "0x80010000" } },
            { { "id", 7 }, { "ok", false }, { "error", "lo without hi" }, { "armed", true }, { "lo", "0x80010000" },
                { "hi", "0x80020000" },
                { "note", "pass BOTH lo and hi (hi > lo) to arm, or disarm=true to stop; window left unchanged" } } },
        { { { "disarm", 0 } },
            { { "id", 7 }, { "ok", true }, { "armed", true }, { "lo", "0x80010000" }, { "hi", "0x80020000" },
                { "total", 0 }, { "entries", json::array() } } },
        { { { "lo", 0 } },
            { { "id", 7 }, { "ok", true }, { "armed", false }, { "lo", "0x00000000" }, { "hi", "0x00000000" },
                { "note", "disarmed (legacy lo=0 spelling; prefer disarm=true)" } } },
    };
    // The cases build on each other and must stay in order: the second arms the window, the third
    // is refused and leaves it armed, the fourth only reads it because disarm is 0, and the fifth
    // turns it off.
    for (const auto& c : cases)
        EXPECT_EQ(cmd("callret_watch", c.keys), c.expect) << c.keys.dump();
    // The last case left the window off, so it is armed again to give disarm something to turn
    // off.
    cmd("callret_watch", { { "lo", "0x80010000" }, { "hi", "0x80020000" } });
    EXPECT_EQ(cmd("callret_watch", { { "disarm", true } })["armed"], false);
    EXPECT_EQ(g_callret_hi, 0u);

    // A lo without hi does not arm this watch, and hi is reported as zero.
    const json s3 = cmd("s3_smear_watch", { { "lo", "0x80020000" } });
    EXPECT_EQ(s3["armed"], false);
    EXPECT_EQ(s3["hi"], "0x00000000");
    const json ra = cmd("ra_load_watch", { { "value", "0x80051234" } });
    EXPECT_EQ(ra["watch"], "0x80051234");
    EXPECT_EQ(ra["regs"].size(), 32u);
    EXPECT_EQ(cmd("ra_load_watch")["watch"], "0x80051234");
    // Register zero reads 0 on a MIPS CPU whatever has run, so its value can be expected without
    // knowing the rest of the snapshot.
    EXPECT_EQ(cmd("insn_freeze_snapshot")["regs"]["zero"], "0x00000000");
}

} // namespace
