// Pads in a match: normalising, staging against the produced tip, the session's local input
// and agreed inputs reaching the controller ports (a spectating host's shift, a port map),
// the per-slot cache, the continuity after a snapshot load, the local view's rectangle and
// tick windows, own-view shedding, and the agreed pads as a guest driver reads them.
#include "netplay/session/netplay.h"
#include "netplay/session/np_state.h"

#include "runtime/core/irq/psx_scheduler.h"
#include "tests/netplay/session/np_match_env.h"
#include "tests/support/guest_runner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

PsxNetPad pad(u16 buttons, u8 lx, u8 ly, u8 rx, u8 ry, u8 type)
{
    return PsxNetPad{buttons, lx, ly, rx, ry, type, 0};
}

// Packs a pad the way the session carries it: button word low byte first, four stick bytes, type,
// then the valid byte as 1. Buttons 0xFFF7 become F7 FF. The staging test checks the same layout
// on the sending side, so both must change together.
SkntInput input_of(const PsxNetPad& p, u32 tick)
{
    SkntInput in{};
    in.tick = tick;
    in.length = 8;
    const u8 bytes[8] = {u8(p.buttons), u8(p.buttons >> 8), p.lx, p.ly, p.rx, p.ry, p.type, 1};
    std::memcpy(in.payload, bytes, 8);
    in.valid = 1;
    return in;
}

// A match on loopback; with a peer session of the test's own when it must run.
class MatchPads : public testing::Test {
protected:
    SkntSession* peer = nullptr;

    // With running false the peer port is 0 and no peer is built: the tests then call the match's
    // functions by hand. With true it returns only once both sessions run.
    void start(void (*edit)(PsxNetplayConfig&) = nullptr, bool running = false)
    {
        const int a = free_udp_port(), b = free_udp_port();
        std::string err;
        ASSERT_EQ(start_loopback_match(a, running ? b : 0, edit, &err), 0) << err;
        if (!running)
            return;
        peer = loopback_peer(b, a, g_np.session_word);
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(pump_until_running(g_np.session, peer));
    }
    void TearDown() override
    {
        // The match goes first, then the peer, which is still null when the match never ran. The
        // controller ports belong to neither session, so they are dealt with last.
        psx_netplay_shutdown();
        sknt_session_destroy(peer);
        sio_netplay_canonicalize_session_pads(2);
    }
};

} // namespace

TEST(NetplayPads, Normalising)
{
    // Digital pads (type 0) and the unknown type 7 lose their sticks to the centre, and 7 becomes
    // 0. Types 1 and 2 centre each axis on its own within 23 of 0x80: 105 and 151 become 128, 104
    // and 152 stay. Type 3 has a narrower zone: 120 is centred while 105 and 151 stay. Buttons
    // pass unchanged.
    struct Case {
        PsxNetPad in, out;
    } cases[] = {
        {pad(0x1234, 0x10, 0x10, 0x10, 0x10, 7), pad(0x1234, 0x80, 0x80, 0x80, 0x80, 0)},
        {pad(0xFFFF, 104, 105, 151, 152, 1), pad(0xFFFF, 104, 128, 128, 152, 1)},
        {pad(0xFFFF, 104, 105, 151, 152, 2), pad(0xFFFF, 104, 128, 128, 152, 2)},
        {pad(0xFFFF, 120, 105, 151, 152, 3), pad(0xFFFF, 128, 105, 151, 152, 3)},
        {pad(0xFFFE, 0, 255, 1, 2, 0), pad(0xFFFE, 0x80, 0x80, 0x80, 0x80, 0)},
    };
    for (const Case& c : cases) {
        PsxNetPad p = c.in;
        psx_netplay_normalize_pad(&p);
        PsxNetPad want = c.out;
        // pad() gives valid 0, but normalising marks its result valid, even where the type was
        // replaced; the byte compare needs this set in the expected pad too.
        want.valid = 1;
        EXPECT_EQ(std::memcmp(&p, &want, sizeof p), 0) << int(c.in.type) << " " << int(c.in.lx);
    }
    psx_netplay_normalize_pad(nullptr);
}

TEST_F(MatchPads, StagingTwiceInATickKeepsTheProducedTip)
{
    start(nullptr, true);
    const u32 now = psx_netplay_sim_tick();
    EXPECT_EQ(psx_netplay_needs_local_sample(), 1);
    // Buttons are active low: 0xFFF7 holds bit 3 and 0xBFFF bit 14, so each pad shows a single,
    // different button.
    const PsxNetPad first = pad(0xFFF7, 0x80, 0x80, 0x80, 0x80, 0), second = pad(0xBFFF, 0x80, 0x80, 0x80, 0x80, 0);
    psx_netplay_stage_local(&first);
    EXPECT_EQ(psx_netplay_needs_local_sample(), 0);
    // The tick already has its tip from the first call, so this sample only replaces staged_pad,
    // which is also what the live query reports. It can become the tip once the tick has moved on.
    psx_netplay_stage_local(&second);
    EXPECT_EQ(g_np.tip_pad.buttons, 0xFFF7);
    EXPECT_EQ(g_np.tip_tick, now);
    EXPECT_EQ(g_np.staged_pad.buttons, 0xBFFF);
    u16 live = 0;
    EXPECT_EQ(psx_netplay_live_pad_buttons(&live), 1);
    EXPECT_EQ(live, 0xBFFF);

    // The session's local input is the tip: 8 bytes, the button word little-endian.
    SkntInput in;
    host_sample_local(now + 2, &in, &g_np);
    const u8 want[8] = {0xF7, 0xFF, 0x80, 0x80, 0x80, 0x80, 0, 1};
    EXPECT_EQ(in.tick, now + 2);
    EXPECT_EQ(in.length, 8);
    EXPECT_EQ(std::memcmp(in.payload, want, 8), 0);
    EXPECT_EQ(in.valid, 1);

    // A new tick takes the waiting sample.
    sknt_session_set_sim_tick(g_np.session, now + 1);
    EXPECT_EQ(psx_netplay_needs_local_sample(), 1);
    psx_netplay_stage_local(&second);
    EXPECT_EQ(g_np.tip_pad.buttons, 0xBFFF);
    // Staging null withdraws the sample: the query then answers 0 and still writes 0xFFFF, every
    // button released, over the old value.
    psx_netplay_stage_local(nullptr);
    EXPECT_EQ(psx_netplay_live_pad_buttons(&live), 0);
    EXPECT_EQ(live, 0xFFFF);
}

TEST_F(MatchPads, AgreedInputsReachTheirPorts)
{
    struct Case {
        const char* name;
        void (*edit)(PsxNetplayConfig&);
        int port_of[3]; // -1: the slot reaches no port
    } cases[] = {
        {"two seats", nullptr, {0, 1, -1}},
        {"host spectates", [](PsxNetplayConfig& c) { c.host_spectates = 1, c.slot_count = 3; }, {-1, 0, 1}},
        {"port map (1, 0, -1)",
         [](PsxNetplayConfig& c) {
             // The map overrides the spectating shift: slot 0 drives port 1 although the host
             // spectates, and slot 2, which the shift would send to port 1, reaches none.
             c.host_spectates = 1, c.slot_count = 3, c.port_map_valid = 1;
             c.port_of_slot[0] = 1, c.port_of_slot[1] = 0, c.port_of_slot[2] = -1;
         },
         {1, 0, -1}},
    };
    const u16 words[3] = {0xFFFE, 0xFFFD, 0xFFFB};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.edit);
        // No input carries 0x1111, so finding a slot's word on a port proves that the publish
        // wrote it.
        sio_set_pad_state_slot(0, 0x1111);
        sio_set_pad_state_slot(1, 0x1111);
        const SkntInput inputs[3] = {input_of(pad(words[0], 1, 2, 3, 4, 1), 0),
                                     input_of(pad(words[1], 0x80, 0x80, 0x80, 0x80, 0), 0),
                                     input_of(pad(words[2], 0x80, 0x80, 0x80, 0x80, 0), 0)};
        host_publish(0, inputs, 3, &g_np);
        for (int slot = 0; slot < 3; slot++) {
            const int port = c.port_of[slot];
            if (port >= 0) {
                EXPECT_EQ(sio_get_pad_buttons_slot(u32(port)), words[slot]) << "slot " << slot;
            }
            // The cache goes by seat, not by port: a spectating host's slot 0 feeds no port and
            // can still be read back here.
            PsxNetPad cached;
            EXPECT_EQ(psx_netplay_sim_pad(slot, &cached), slot < g_np.seats) << "slot " << slot;
        }
        for (int p = 0; p < 2; p++) {
            bool fed = false;
            for (int slot = 0; slot < 3; slot++)
                fed = fed || c.port_of[slot] == p;
            if (!fed) {
                EXPECT_EQ(sio_get_pad_buttons_slot(u32(p)), 0x1111) << "port " << p << " untouched";
            }
            EXPECT_EQ(sio_get_pad_connected(u32(p)), 1);
        }
        if (g_np_host_spectates) {
            const PsxNetPad held = pad(0x0000, 0, 0, 0, 0, 1);
            psx_netplay_stage_local(&held);
            EXPECT_EQ(g_np.staged_pad.buttons, 0xFFFF) << "a spectating host stages the quiet pad";
            EXPECT_EQ(g_np.staged_pad.type, 0);
        }
        // One entry applies slot 0 alone.
        const SkntInput one = input_of(pad(0xFF7F, 0x80, 0x80, 0x80, 0x80, 0), 0);
        host_publish(0, &one, 1, &g_np);
        if (c.port_of[0] >= 0) {
            EXPECT_EQ(sio_get_pad_buttons_slot(u32(c.port_of[0])), 0xFF7F);
        }
        // Slot 1 keeps its word from the first publish: a shorter array must not clear the slots
        // beyond it.
        if (c.port_of[1] >= 0) {
            EXPECT_EQ(sio_get_pad_buttons_slot(u32(c.port_of[1])), words[1]);
        }
        host_publish(0, &one, 0, &g_np);
        host_publish(0, nullptr, 3, &g_np);
        sknt_session_set_sim_tick(g_np.session, 5);
        PsxNetPad cached;
        EXPECT_EQ(psx_netplay_sim_pad(0, &cached), 0) << "the cache holds tick 0 only";
        psx_netplay_shutdown();
        EXPECT_EQ(psx_netplay_sim_pad(0, &cached), 0);
    }
}

TEST_F(MatchPads, SnapshotLoadKeepsHeldButtons)
{
    start();
    const PsxNetPad start_held = pad(0xFFF7, 0x80, 0x80, 0x80, 0x80, 0);
    psx_netplay_stage_local(&start_held);
    // The staged pad is merged into the local port by AND, since a held button is a 0 bit: 0xBFFF
    // & 0xFFF7 = 0xBFF7. Without it the guest would see Start released by the load and pressed
    // again after. A port that already holds it stays the same, and port 1, the peer's, is not
    // touched.
    struct Case {
        u16 port, merged;
    } cases[] = {{0xFFFF, 0xFFF7}, {0xBFFF, 0xBFF7}, {0xFFF7, 0xFFF7}};
    for (const Case& c : cases) {
        sio_set_pad_state_slot(0, c.port);
        sio_set_pad_state_slot(1, 0xFFFF);
        psx_netplay_on_rb_snap_loaded();
        EXPECT_EQ(sio_get_pad_buttons_slot(0), c.merged) << std::hex << c.port;
        EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFFF);
    }
}

// A save-state load leaves no machine's own keys on the ports: the program resumes reading
// them before the first tick after the load is published.
TEST_F(MatchPads, SaveStateLoadReleasesBothPortsInAMatchOnly)
{
    const auto dirty_ports = [] {
        sio_set_pad_state_slot(0, 0xBFF7);
        sio_set_pad_state_slot(1, 0x7FFF);
        sio_set_pad_sticks(1, 0x10, 0xF0, 0x20, 0xE0);
    };
    dirty_ports();
    psx_netplay_on_savestate_loaded();
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xBFF7) << "outside a match the ports are the player's";
    start();
    // Dirtied again after start(), so that released ports can only be the load hook's work.
    dirty_ports();
    psx_netplay_on_savestate_loaded();
    for (u32 port = 0; port < 2; port++) {
        u8 sticks[4];
        sio_get_pad_sticks(port, sticks);
        EXPECT_EQ(sio_get_pad_buttons_slot(port), 0xFFFF) << port;
        EXPECT_EQ(std::vector<u8>(sticks, sticks + 4), std::vector<u8>(4, 0x80)) << port;
    }
}

TEST_F(MatchPads, LocalViewRectanglesAndTicks)
{
    int x, y, w, h;
    psx_netplay_present_local_view(0, 0, 320, 240);
    EXPECT_EQ(psx_netplay_local_view(1024, 512, &x, &y, &w, &h), 0) << "outside a match";
    start();
    // A rectangle is kept when it has an area and ends inside 1024 by 512: 824 + 200 = 1024 is
    // kept, 900 + 200 = 1100 is not; 256 + 256 = 512 is kept, 500 + 13 = 513 is not.
    struct Rect {
        u32 x, y, w, h;
        bool kept;
    } rects[] = {
        {900, 0, 200, 100, false}, {0, 0, 0, 10, false}, {0, 0, 10, 0, false}, {0, 500, 10, 13, false},
        {1024, 0, 1, 1, false},    {0, 512, 1, 1, false},  {824, 0, 200, 100, true}, {0, 256, 320, 256, true},
        {1023, 511, 1, 1, true},
    };
    for (const Rect& r : rects) {
        psx_netplay_local_view_clear();
        psx_netplay_present_local_view(r.x, r.y, r.w, r.h);
        EXPECT_EQ(psx_netplay_local_view(1024, 512, &x, &y, &w, &h), r.kept ? 1 : 0) << r.x << "," << r.y;
        if (r.kept) {
            EXPECT_TRUE(u32(x) == r.x && u32(y) == r.y && u32(w) == r.w && u32(h) == r.h);
        }
    }
    // The last row kept is 1023,511 sized 1 by 1, so the query checks the stored rectangle against
    // the frame it is given, here 319 wide.
    EXPECT_EQ(psx_netplay_local_view(319, 512, &x, &y, &w, &h), 0) << "does not fit the frame";

    // Recorded at tick 100: good from 36 ticks before to 8 after; a re-simulation at 90 keeps 100.
    psx_netplay_local_view_clear();
    sknt_session_set_sim_tick(g_np.session, 100);
    psx_netplay_present_local_view(0, 0, 320, 240);
    sknt_session_set_sim_tick(g_np.session, 90);
    psx_netplay_present_local_view(0, 0, 320, 240);
    // The window runs from tick 36 (100 - 64) to 108 (100 + 8). Had the record moved back to 90,
    // it would run from 26 to 98, and the rows for 108 and 35 would fail.
    struct Tick {
        u32 now;
        int ok;
    } ticks[] = {{100, 1}, {108, 1}, {109, 0}, {36, 1}, {35, 0}, {90, 1}};
    for (const Tick& t : ticks) {
        sknt_session_set_sim_tick(g_np.session, t.now);
        EXPECT_EQ(psx_netplay_local_view(1024, 512, &x, &y, &w, &h), t.ok) << t.now;
    }
    // A record behind the current tick moves up to it.
    sknt_session_set_sim_tick(g_np.session, 170);
    psx_netplay_present_local_view(0, 0, 320, 240);
    EXPECT_EQ(psx_netplay_local_view(1024, 512, &x, &y, &w, &h), 1);
}

TEST(NetplayPads, OwnViewShedding)
{
    np_local_view_reset();
    // The second argument 0 counts as D = 2. Shedding starts when lead - D reaches 4 and ends when
    // it is down to 1, but not before 60 ticks have passed since it began: 11 + 60 = 71. The check
    // at 80 does not renew that deadline, or 81 could not restore.
    struct Step {
        int lead;
        u32 now;
        int shed;
        const char* line;
    } steps[] = {
        {5, 10, 0, nullptr}, // lead - D = 3
        {6, 11, 1, "corvane: netplay own view SHED: this peer is behind, presenting the shared frame (sim=11 "
                   "remote_lead=6 D=2; 0 checks shed)\n"},
        {3, 12, 1, nullptr},  // 1 behind, but before the deadline (71)
        {4, 80, 1, nullptr},  // 2 behind: goes on
        {3, 81, 0, "corvane: netplay own view restored: caught up (sim=81 remote_lead=3 D=2; 3 checks shed)\n"},
        {3, 82, 0, nullptr},
    };
    for (const Step& s : steps) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(np_shed_step(s.lead, 0, s.now), s.shed) << s.now;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), s.line ? s.line : "") << s.now;
    }
    np_local_view_reset();
}

// The agreed pads of a match as the guest's own driver polls them through SIO0's registers.
class MatchPadsGuest : public DispatchTest {
protected:
    void TearDown() override
    {
        psx_netplay_shutdown();
        DispatchTest::TearDown();
    }
    // The reply to 01 42 and seven more bytes on a port.
    std::vector<u8> poll(u32 port)
    {
        const u32 jobs[] = {1, 1, port, 9, 0x00004201u, 0, 0};
        std::memcpy(memory_get_ram_ptr() + 0x100000, jobs, sizeof jobs);
        // A reply byte the driver never writes stays 0xEE instead of passing for a zero.
        std::memset(memory_get_ram_ptr() + 0x180000, 0xEE, 0x100);
        psx_game_tables_install(&guest_sio_driver::k_psx_game_tables);
        guest_a_vector_install();
        cpu.cop0[PSX_COP0_SR] = 0;
        cpu.pc = load_exe(std::string(CORVANE_GUEST_DIR) + "/sio_driver.exe");
        // poll runs twice in one test; an exited flag left by the first run would satisfy the
        // check below even if the second never ended.
        run = GuestRun{};
        psx_scheduler_run(&cpu);
        EXPECT_TRUE(run.exited) << run.out;
        const u8* r = memory_get_ram_ptr() + 0x180000 + 8;
        return std::vector<u8>(r, r + 9);
    }
};

TEST_F(MatchPadsGuest, AgreedPadsAreWhatTheGuestReads)
{
    PsxNetplayConfig cfg;
    psx_netplay_config_defaults(&cfg);
    cfg.enabled = 1;
    cfg.transport = PSX_NET_TRANSPORT_LAN;
    std::snprintf(cfg.bind, sizeof cfg.bind, "127.0.0.1:%d", free_udp_port());
    testing::internal::CaptureStderr();
    ASSERT_EQ(psx_netplay_start(&cfg), 0) << testing::internal::GetCapturedStderr();
    // A streamed message is evaluated only when its assertion fails, so on success the capture is
    // still open and has to be ended here.
    testing::internal::GetCapturedStderr();
    // Slot 1's four stick bytes all differ, so a swapped axis in the reply would show. The type
    // bytes, 0 and 1, decide the IDs read below: 0x41 for the digital pad, 0x73 for the analog
    // one.
    const SkntInput inputs[2] = {input_of(pad(0xFFF7, 0x80, 0x80, 0x80, 0x80, 0), 0),
                                 input_of(pad(0xBFFE, 0x20, 0xE0, 0xC0, 0x10, 1), 0)};
    host_publish(0, inputs, 2, &g_np);
    const std::vector<u8> digital = poll(0);
    EXPECT_EQ(digital[1], 0x41);
    EXPECT_EQ(digital[3] | digital[4] << 8, 0xFFF7);
    const std::vector<u8> analog = poll(1);
    EXPECT_EQ(analog[1], 0x73);
    EXPECT_EQ(analog[3] | analog[4] << 8, 0xBFFE);
    // Reply order: right X, right Y, left X, left Y.
    EXPECT_EQ(std::vector<u8>(analog.begin() + 5, analog.end()), (std::vector<u8>{0xC0, 0x10, 0x20, 0xE0}));
}
