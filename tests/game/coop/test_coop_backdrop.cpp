// Background planes and stage placements under split views, on the stand-in game
// coop_backdrop_game: the background hooks against a Python model of their arithmetic over
// scripted camera moves, the panorama wrap, the jungle's per-seat copies, the placement visit
// bitmap against the model over scripted walks of both seats, the extra pass's CPU state and
// the tables the hooks refuse.
#include <nlohmann/json.hpp>

#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_split_backgrounds.h"
#include "game/coop/coop_stage_camera.h"
#include "mods/runtime/mod_registry.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/support/guest_program.h"

namespace {

using Json = nlohmann::json;

constexpr u32 k_move = 0x80150000u, k_extra_seen = 0x80150F00u;
// Both are arrays of 48-byte actor records. The cases below pick from 4 background records and 32
// floor records; byte +1 holds the kind a hook checks.
constexpr u32 k_backgrounds = 0x80169CB8u, k_floors = 0x80142F98u;
// k_tables holds a table address for each stage and section at + 8 * stage + 4 * section, so a
// stage has room for two sections. Stage 5, section 1 is read from + 44.
constexpr u32 k_table = 0x80190000u, k_tables = 0x800F43C8u;
constexpr u32 k_limit_byte = 0x80172224u, k_hold_byte = 0x80141984u;
constexpr u32 k_return = 0x80001000u, k_sp = 0x801FFF00u;
constexpr u32 k_scan = 0x80028E24u, k_extra = 0x80028FECu, k_allocate = 0x800293E8u;

// What a hook answered. handled 0 means it left the call to the game; v0 is still 0xDEAD if
// neither the hook nor a routine it ran wrote a result.
struct Hooked {
    int handled;
    u32 v0;
};

class CoopBackdrop : public CoopTest {
protected:
    void SetUp() override
    {
        CoopTest::SetUp();
        // The hooks must be registered before split() enrolls the partner, which is left to each
        // test because the options and observers differ.
        ASSERT_EQ(velk_register_coop_split_backgrounds(), 1);
    }
    void TearDown() override
    {
        // Two tests widen the view with this override (24 and 10). It does not belong to the
        // fixture object, so it has to be put back here or it would reach the next test.
        gpu_ws_set_margin_override(-1);
        CoopTest::TearDown();
    }
    // Split views with both players in stage play and the stand-in game loaded.
    void split(bool on = true, const std::vector<std::string>& observers = {})
    {
        CoopPlan plan;
        // Observers are ids of plugins the test registered itself; they have to be named in the
        // plan before the partner is enrolled.
        plan.plugins.insert(plan.plugins.end(), observers.begin(), observers.end());
        if (on)
            plan.options = {{"local_cameras", "split"}};
        enrolled_partner(plan);
        ASSERT_EQ(velk_coop_split_views(), on ? 1 : 0);
        psx_game_tables_install(nullptr);
        guest_a_vector_install();
        ASSERT_NE(load_exe(std::string(CORVANE_GUEST_DIR) + "/coop_backdrop_game.exe"), 0u);
        // Cleared after the image is loaded, so nothing the load puts in these places can pass for
        // a scripted move or a logged call.
        std::memset(at(k_move), 0, 0x1000);
        poke_word(k_coop_log, 0);
        // Stays 0 with unified cameras, so seat_record() and the offsets from block can be used
        // only after a split(true).
        block = velk_coop_split_block();
        partner()[0xE0] = 1;
    }
    // Calls the hook function itself, with no dispatch around it, so the game runs only if the
    // hook runs it. The registers get recognisable values first: a2 0x6666 and v0 0xDEAD show up
    // if they are passed on or left alone.
    Hooked hook(int (*fn)(CPUState*, u32), u32 address, u32 a0, u32 a1 = 0)
    {
        cpu.gpr[4] = a0;
        cpu.gpr[5] = a1;
        cpu.gpr[6] = 0x6666u;
        cpu.gpr[29] = k_sp;
        cpu.gpr[31] = k_return;
        cpu.gpr[2] = 0xDEAD;
        const int handled = fn(&cpu, address);
        return {handled, cpu.gpr[2]};
    }
    // The log is a count word followed by entries of eight words. Word 0 is the routine's address,
    // words 1 and 2 mostly its first two arguments, word 3 is 1 when it ran as the partner and
    // word 4 the camera's x in pixels. Setting the count to 0 is enough to empty it. Entries of
    // the extra pass use words 5 and 7 for the region's top and bottom.
    std::vector<std::array<u32, 8>> log()
    {
        std::vector<std::array<u32, 8>> out(word(k_coop_log));
        for (size_t i = 0; i < out.size(); i++)
            std::memcpy(out[i].data(), at(k_coop_log + 4 + 32 * u32(i)), 32);
        return out;
    }
    // Lower-case digits, high nibble first: the strings are compared as text with the ones the
    // Python model prints.
    static std::string hex(const std::vector<u8>& b)
    {
        static const char* d = "0123456789abcdef";
        std::string s;
        for (u8 v : b)
            s += {d[v >> 4], d[v & 15]};
        return s;
    }
    static void put(u32 address, const std::vector<u8>& b)
    {
        for (size_t i = 0; i < b.size(); i++)
            poke(address + u32(i), b[i]);
    }
    // The two camera records of 252 bytes start at block + 16, so seat 1 is at + 268 and the
    // records end at + 520, where the visit bitmap begins.
    u32 seat_record(int seat) { return block + 16 + 252 * u32(seat); }
    // Runs the Python model on the input through a file. If the script fails, the answer is an
    // empty array, so the caller's size check stops the test before it indexes missing results.
    Json run_model(const char* mode, const Json& input)
    {
        write_file(dir / "model.json", input.dump());
        const ProcessRun py = run_process({"python3", CORVANE_SOURCE_DIR "/tests/game/coop/coop_backdrop_model.py",
                                           mode, (dir / "model.json").string()});
        EXPECT_EQ(py.status, 0) << py.err;
        return py.status == 0 ? Json::parse(py.out) : Json::array();
    }
    u32 block = 0;
};

// A camera record with the fields the hooks read in reach of their rules: small scrolls, some
// panorama layers (byte +4 = 5) whose x sits at a wrap edge.
std::vector<u8> camera_record(std::mt19937& rng)
{
    // A record is three layers of 84 bytes. In each layer +8 and +12 are x and y in 16.16 fixed
    // point, +20 and +24 the previous x and y, and +77 and +78 the first and last panel of a
    // panorama.
    std::vector<u8> r(252);
    for (u8& b : r)
        b = u8(rng());
    for (u32 i = 0; i < 3; i++) {
        const u32 l = 84 * i;
        const s32 x = s32(rng() % 0x4000000) - 0x1000000, y = s32(rng() % 0x2000000);
        // The previous position lies within 4 pixels of x and within 2 pixels of y: 0x40000 is 4
        // pixels, and the random part takes away up to just under twice that.
        const s32 px = x - s32(rng() % 0x80000) + 0x40000, py = y - s32(rng() % 0x40000) + 0x20000;
        std::memcpy(&r[l + 8], &x, 4);
        std::memcpy(&r[l + 12], &y, 4);
        std::memcpy(&r[l + 20], &px, 4);
        std::memcpy(&r[l + 24], &py, 4);
        if (rng() % 2) {
            r[l + 4] = 5;
            r[l + 77] = u8(rng() % 4);
            r[l + 78] = u8(r[l + 77] + rng() % 4);
            const u8 lo = r[l + 77], hi = r[l + 78];
            // The values sit on and one pixel inside both wrap edges, with panels 256 pixels wide.
            // For lo 2 and hi 3 they are 1024, 1023, 256 and 257; the fifth is a random one.
            const s16 edges[] = {s16((hi + 1) * 256), s16((hi + 1) * 256 - 1), s16((lo - 1) * 256), s16((lo - 1) * 256 + 1),
                                 s16(rng())};
            const s16 ix = edges[rng() % 5];
            // Offset +10 is the upper half of the little-endian x at +8, so this replaces the
            // whole pixels and keeps the fraction. The previous x at +20 is not moved along, so on
            // such a layer the scroll can be large.
            std::memcpy(&r[l + 10], &ix, 2);
        }
    }
    return r;
}

TEST_F(CoopBackdrop, BackgroundHooksMatchTheModelOverScriptedCameraMoves)
{
    // Runs 72 random cases through the six hook rows, twelve each, and keeps the resulting game
    // camera and both seat records. The model then computes the same cases in one run, and whole
    // records are compared, so a stray write anywhere in the 252 bytes fails the test.
    split();
    std::mt19937 rng(1290);
    struct Hook {
        const char* name;
        u32 address, kind, stage;
        bool floor;
    };
    const Hook hooks[] = {{"train", 0x800D8648u, 0, 8, false},    {"train", 0x800D9218u, 2, 8, false},
                          {"galesk", 0x800DA298u, 5, 7, false},   {"fortress", 0x800DA7C0u, 6, 3, false},
                          {"spaceport", 0x800DA878u, 7, 11, false}, {"snow", 0x800B75C8u, 9, 2, true}};
    // The counters may already hold ticks from earlier tests, so only the differences are checked
    // at the end.
    const uint64_t train0 = coop_counter("velk.coop.split-train-background-ticks"),
                   galesk0 = coop_counter("velk.coop.split-galesk-background-ticks"),
                   snow0 = coop_counter("velk.coop.split-snow-background-ticks");
    Json cases = Json::array();
    std::vector<std::pair<std::string, std::vector<std::vector<u8>>>> got;
    for (int n = 0; n < 72; n++) {
        const Hook& h = hooks[n % 6];
        poke(VELK_STAGE_BYTE, u8(h.stage));
        const u32 actor = (h.floor ? k_floors + 48 * (rng() % 32) : k_backgrounds + 48 * (rng() % 4));
        std::memset(at(actor), 0, 48);
        poke(actor, 1);
        poke(actor + 1, u8(h.kind));
        const u8 b4 = u8(rng() % 4), b7 = u8(rng() % 2 ? 0 : 1 + rng() % 200);
        const s32 drift = s32(rng() % 0x20000) - 0x10000;
        poke(actor + 4, b4);
        poke(actor + 7, b7);
        poke_word(actor + 20, u32(drift));
        const u8 hold = rng() % 4 == 0, limit = u8(rng() % 8);
        poke(k_hold_byte, hold);
        poke(k_limit_byte, limit);
        const std::vector<u8> before = camera_record(rng), s0 = camera_record(rng), s1 = camera_record(rng);
        put(VELK_GAME_CAMERA, before);
        put(seat_record(0), s0);
        put(seat_record(1), s1);
        poke_word(block, 1);
        // The word at block + 8 names the seat whose camera the game's own camera stands for. The
        // value 2 is neither seat, which makes both take the correction from the game camera's
        // scroll rather than from a seat's.
        const u32 projected = u32(rng() % 3);
        poke_word(block + 8, projected);
        Json move = {{"dx", Json::array()}, {"dy", Json::array()}, {"writes", Json::array()}};
        for (u32 i = 0; i < 3; i++) {
            // In 16.16 this is -3 to just under 3 pixels across and -1 to just under 1 pixel down.
            const s32 dx = s32(rng() % 0x60000) - 0x30000, dy = s32(rng() % 0x20000) - 0x10000;
            poke_word(k_move + 8 * i, u32(dx));
            poke_word(k_move + 8 * i + 4, u32(dy));
            move["dx"].push_back(dx);
            move["dy"].push_back(dy);
        }
        // Up to five single bytes at random offsets of a 252-byte record change as well, so the
        // hooks are also tested on fields that are not scroll positions.
        const u32 writes = rng() % 6;
        poke_word(k_move + 24, writes);
        for (u32 j = 0; j < writes; j++) {
            const u32 off = rng() % 252, val = rng() % 256;
            poke_word(k_move + 28 + 8 * j, off);
            poke_word(k_move + 32 + 8 * j, val);
            move["writes"].push_back({off, val});
        }
        // The function depends on the row: floor records go to the snow hook, kinds 6 and 7 to the
        // fortress hook, and kinds 0, 2 and 5 to the moving one.
        const Hooked r = hook(h.floor ? velk_coop_rimeth_snow_background
                              : h.kind == 6 || h.kind == 7 ? velk_coop_fortress_background
                                                           : velk_coop_moving_background,
                              h.address, actor, 0xA1A1u);
        ASSERT_EQ(r.handled, 1) << h.name;
        EXPECT_NE(r.v0, 0xDEADu);
        ASSERT_FALSE(log().empty());
        // For the two train rows the last entry is the foreground routine, which the train routine
        // calls with a1 0. In the other rows the last entry is the hooked routine itself, so it
        // shows the caller's 0xA1A1.
        EXPECT_EQ(log().back()[2], h.floor || h.kind >= 5 ? 0xA1A1u : 0u) << "the caller's a1 reaches the game";
        poke_word(k_coop_log, 0);
        got.push_back({h.name,
                       {bus_bytes(VELK_GAME_CAMERA, 252), bus_bytes(seat_record(0), 252), bus_bytes(seat_record(1), 252)}});
        cases.push_back({{"hook", h.name},
                         {"before", hex(before)},
                         {"seats", {hex(s0), hex(s1)}},
                         {"projected", projected},
                         {"actor4_7", {b4, b7}},
                         {"drift", drift},
                         {"hold", hold},
                         {"limit", limit},
                         {"move", move}});
    }
    EXPECT_TRUE(velk_coop_split_ready()) << "no scratch left after the hooks";
    const Json want = run_model("backgrounds", cases);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(testing::Message() << "case " << i << " " << got[i].first);
        EXPECT_EQ(hex(got[i].second[0]), want[i]["camera"].get<std::string>());
        EXPECT_EQ(hex(got[i].second[1]), want[i]["seats"][0].get<std::string>());
        EXPECT_EQ(hex(got[i].second[2]), want[i]["seats"][1].get<std::string>());
    }
    // Twelve runs for each row: the two train rows share one counter and make 24, the galesk and
    // snow rows have 12 each.
    EXPECT_EQ(coop_counter("velk.coop.split-train-background-ticks") - train0, 24u);
    EXPECT_EQ(coop_counter("velk.coop.split-galesk-background-ticks") - galesk0, 12u);
    EXPECT_EQ(coop_counter("velk.coop.split-snow-background-ticks") - snow0, 12u);
}

TEST_F(CoopBackdrop, PanoramaWrapsForwardAtItsEndAndBackwardOnlyPastANonZeroStart)
{
    split();
    constexpr u32 l = 0x80150800u;
    // The last panel has to be below this limit for a wrap to happen: with 6 here, hi 5 wraps in
    // the table below and hi 6 does not.
    poke(k_limit_byte, 6);
    // At (hi + 1) * 256 or beyond, x becomes lo * 256: for 1 to 3, both 1024 and 2000 give 256, so
    // the overshoot is dropped. At (lo - 1) * 256 or below, it becomes hi * 256: 0 gives 768,
    // while 1 stays. Start 0 has no backward wrap, so -5000 stays, and neither a start above the
    // end (4 to 3) nor a kind other than 5 wraps at all.
    const struct {
        u8 kind, lo, hi;
        s16 x, want;
    } cases[] = {
        {5, 1, 3, 1024, 256}, {5, 1, 3, 1023, 1023}, {5, 1, 3, 2000, 256}, {5, 1, 3, 0, 768},
        {5, 1, 3, 1, 1},      {5, 0, 3, -5000, -5000}, {5, 0, 3, 1024, 0}, {5, 3, 3, 512, 768},
        {5, 4, 3, 5000, 5000}, {5, 1, 6, 1792, 1792}, {4, 1, 3, 1024, 1024}, {5, 2, 5, 1536, 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lo " << int(c.lo) << " hi " << int(c.hi) << " x " << c.x);
        poke(l + 4, c.kind);
        poke(l + 77, c.lo);
        poke(l + 78, c.hi);
        psx_mod_write_half(l + 10, u16(c.x));
        psx_mod_write_half(l + 8, 0x1234);
        velk_coop_train_panorama_wrap(l);
        EXPECT_EQ(s16(psx_mod_read_half(l + 10)), c.want);
        EXPECT_EQ(psx_mod_read_half(l + 8), 0x1234) << "the fraction stays";
    }
}

TEST_F(CoopBackdrop, ForegroundScrollIsTakenOnlyInsideItsBackgroundCall)
{
    split();
    poke(VELK_STAGE_BYTE, 8);
    // The second background record. Its kind 0 on stage 8 is what the train routine at 0x800D8648
    // needs to be taken.
    const u32 actor = k_backgrounds + 48;
    poke(actor, 1);
    poke(actor + 1, 0);
    poke(actor + 7, 1);
    // Outside a background call, and for another actor inside one, the game runs alone.
    EXPECT_EQ(hook(velk_coop_train_foreground, 0x800D964Cu, actor).handled, 0);
    // The same hook through the background: the foreground runs once, with the actor.
    ASSERT_EQ(hook(velk_coop_moving_background, 0x800D8648u, actor).handled, 1);
    const auto calls = log();
    // Two entries, although only the background hook was called: the train routine calls the
    // foreground from inside, and that nested call must reach the game exactly once.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][0], 0x800D8648u);
    EXPECT_EQ(calls[1][0], 0x800D964Cu);
    EXPECT_EQ(calls[1][1], actor);
    EXPECT_EQ(calls[1][2], 0u) << "with the a1 the train routine passed";
    // The wrong kind, stage or a local-view pass declines.
    poke(actor + 1, 2);
    EXPECT_EQ(hook(velk_coop_moving_background, 0x800D8648u, actor).handled, 0);
    poke(actor + 1, 0);
    poke(VELK_STAGE_BYTE, 7);
    EXPECT_EQ(hook(velk_coop_moving_background, 0x800D8648u, actor).handled, 0);
    EXPECT_EQ(hook(velk_coop_moving_background, 0x800D8648u, actor + 4).handled, 0);
}

TEST_F(CoopBackdrop, TrainSceneRunForThePartnerCorrectsTheFirstPlayersParallax)
{
    split();
    poke(VELK_STAGE_BYTE, 8);
    poke(VELK_PLAYER_HEALTH_BYTE, 0); // the train scene runs for the partner
    const u32 actor = k_backgrounds + 48;
    poke(actor, 1);
    poke(actor + 1, 2);
    poke(actor + 7, 1);
    // Sets the whole pixels of one seat: plane 0 now and before, whose difference is that seat's
    // own scroll, and planes 1 and 2 at + 84 and + 168.
    const auto set_seat = [&](int seat, s32 x0, s32 prev0, s32 x1, s32 x2) {
        const u32 r = seat_record(seat);
        poke_word(r + 8, u32(x0 << 16));
        poke_word(r + 20, u32(prev0 << 16));
        poke_word(r + 84 + 8, u32(x1 << 16));
        poke_word(r + 168 + 8, u32(x2 << 16));
    };
    // Seat 0 scrolled 10 pixels (90 to 100) and seat 1 scrolled 3 (497 to 500). The different
    // amounts show which scroll went into each result.
    set_seat(0, 100, 90, 1000, 3000);
    set_seat(1, 500, 497, 2000, 4000);
    poke_word(block, 1);
    poke_word(block + 8, 1);
    poke_word(k_move + 8, 1 << 16); // the game moves plane 1 by one pixel
    const uint64_t ticks = coop_counter("velk.coop.split-train-background-ticks");
    const Hooked r = hook(velk_coop_moving_background, 0x800D9218u, actor);
    ASSERT_EQ(r.handled, 1);
    const auto calls = log();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][3], 1u) << "the routine ran as the partner";
    EXPECT_EQ(s32(calls[0][4]), 500) << "in the partner's camera";
    // The partner's camera was the game's: its planes take the game's move alone; the first
    // player's take its own scroll (10) less the partner's (3), halved for plane 2.
    EXPECT_EQ(s32(word(seat_record(1) + 84 + 8)), 2001 << 16);
    EXPECT_EQ(s32(word(seat_record(1) + 168 + 8)), 4000 << 16);
    // Plane 1 takes the game's move of 1 and the whole difference of the scrolls: 1000 + 1 + (10 -
    // 3) = 1008.
    EXPECT_EQ(s32(word(seat_record(0) + 84 + 8)), (1001 + 7) << 16);
    // Plane 2 takes half of each scroll in fixed point, so the half pixel survives: 3000 + 5 - 1.5
    // = 3003.5. Halving whole pixels would give 3004.
    EXPECT_EQ(s32(word(seat_record(0) + 168 + 8)), (3000 << 16) + (5 << 16) - ((3 << 16) >> 1));
    EXPECT_EQ(coop_counter("velk.coop.split-train-background-ticks") - ticks, 1u);
    EXPECT_TRUE(velk_coop_split_ready());
}

TEST_F(CoopBackdrop, UnifiedCamerasLeaveBackgroundsToTheGame)
{
    split(false);
    EXPECT_EQ(block, 0u);
    for (const auto& [fn, address, stage, kind] :
         std::vector<std::tuple<int (*)(CPUState*, u32), u32, u8, u8>>{{velk_coop_moving_background, 0x800DA298u, 7, 5},
                                                                       {velk_coop_fortress_background, 0x800DA878u, 3, 7},
                                                                       {velk_coop_jungle_background, 0x800D8ED4u, 1, 1}}) {
        // The galesk and jungle rows use the stage and kind of their tests under split views, so
        // here it is the missing split that makes the hook decline.
        poke(VELK_STAGE_BYTE, stage);
        poke(VELK_SECTION_BYTE, 1);
        poke(k_backgrounds + 1, kind);
        EXPECT_EQ(hook(fn, address, k_backgrounds).handled, 0) << std::hex << address;
    }
    EXPECT_EQ(hook(velk_coop_scan_players, k_scan, 0).handled, 0);
    // A hook that declines must not have called the game as well, or the routine would run twice
    // when the dispatcher goes on to it.
    EXPECT_TRUE(log().empty());
}

TEST_F(CoopBackdrop, JungleRunsEachLivingSeatOnItsOwnCopy)
{
    split();
    poke(VELK_STAGE_BYTE, 1);
    poke(VELK_SECTION_BYTE, 1);
    // Each seat has its own array of four 48-byte records, at block + 1128 and, 192 bytes later,
    // at + 1320. The copy keeps the actor's place: this is record 2, so + 96 in each array.
    const u32 actor = k_backgrounds + 96, copy0 = block + 1128 + 96, copy1 = block + 1320 + 96;
    poke(actor, 1);
    poke(actor + 1, 1);
    poke(actor + 4, 1);
    poke(actor + 5, 10);
    poke_word(block, 1);
    poke_word(block + 8, 1);
    // Three different positions, so the camera word of a logged call tells which camera it ran in.
    psx_mod_write_half(VELK_GAME_CAMERA + 10, 111);
    psx_mod_write_half(seat_record(0) + 10, 222);
    psx_mod_write_half(seat_record(1) + 10, 333);
    poke_word(k_move, 0x10000); // each call scrolls layer 0 by 1
    const uint64_t p1 = coop_counter("velk.coop.p1-jungle-background"), p2 = coop_counter("velk.coop.p2-jungle-background");
    Hooked r = hook(velk_coop_jungle_background, 0x800D8ED4u, actor);
    ASSERT_EQ(r.handled, 1);
    EXPECT_EQ(r.v0, 0x71u) << "the first call's result, for the first player";
    auto calls = log();
    ASSERT_EQ(calls.size(), 3u);
    // The game's own call, then seat 0 on its copy in its camera, then seat 1 as the partner.
    EXPECT_EQ(calls[0][1], actor);
    EXPECT_EQ(calls[0][4], 111u);
    EXPECT_EQ(calls[1][1], copy0);
    EXPECT_EQ(calls[1][3], 0u);
    EXPECT_EQ(s32(calls[1][4]), 222);
    EXPECT_EQ(calls[2][1], copy1);
    EXPECT_EQ(calls[2][3], 1u) << "the partner projected for seat 1";
    EXPECT_EQ(s32(calls[2][4]), 333);
    // Each seat's camera moved once; the game camera keeps its own call's move.
    EXPECT_EQ(s16(psx_mod_read_half(seat_record(0) + 10)), 223);
    EXPECT_EQ(s16(psx_mod_read_half(seat_record(1) + 10)), 334);
    EXPECT_EQ(s16(psx_mod_read_half(VELK_GAME_CAMERA + 10)), 112);
    // The copies came from the actor before the call, with byte +4 cleared, then ran on.
    EXPECT_EQ(byte(copy0 + 4), 0);
    EXPECT_EQ(byte(copy0 + 5), 11);
    EXPECT_EQ(byte(copy1 + 5), 11);
    EXPECT_EQ(byte(actor + 5), 11);
    // A live copy is kept while the actor's byte +4 is not 0.
    poke_word(k_coop_log, 0);
    hook(velk_coop_jungle_background, 0x800D8ED4u, actor);
    EXPECT_EQ(byte(copy0 + 5), 12);
    EXPECT_EQ(byte(actor + 5), 12);
    poke(actor + 4, 0);
    poke(actor + 5, 40);
    hook(velk_coop_jungle_background, 0x800D8ED4u, actor);
    EXPECT_EQ(byte(copy1 + 5), 41) << "refreshed from the actor when its byte +4 is 0";
    // A dead seat's copy is dropped and its seat not run.
    poke(actor + 4, 1);
    // Byte 0x5C is the partner's health, and 0 counts as dead.
    partner()[0x5C] = 0;
    poke_word(k_coop_log, 0);
    hook(velk_coop_jungle_background, 0x800D8ED4u, actor);
    // The game's own call and seat 0 remain.
    EXPECT_EQ(log().size(), 2u);
    EXPECT_EQ(byte(copy1), 0);
    // The hook ran four times; the partner was dead in the last one and so has one run fewer.
    EXPECT_EQ(coop_counter("velk.coop.p1-jungle-background") - p1, 4u);
    EXPECT_EQ(coop_counter("velk.coop.p2-jungle-background") - p2, 3u);
}

// A table of placements in a band the seats walk along: flags, sub-kind, kind, x, y. It starts
// with every kind and sub-kind the extra pass tells apart, unmarked (so a scan does not mark
// them) and just outside the game's own view of a camera at (0, 100) but inside its region.
Json placement_records(std::mt19937& rng, u32 count)
{
    // Flag bit 0 is the mark a scan looks for. The fixed part makes 6 * 5 * 2 = 60 records, and
    // random ones fill the table up to count.
    const u8 subs[] = {0, 4, 8, 27, 33, 0x38, 9};
    Json out = Json::array();
    // Unmarked records land on even indexes and so at x -45, those with 0x20 on odd ones at 370.
    // With the margin of 24 the region of a camera at (0, 100) runs from -72 to 392 across and
    // from 52 to 388 down, so both columns and the y values 150 to 209 fall inside it.
    for (u8 kind = 0; kind < 6; kind++)
        for (u8 sub : {4, 8, 27, 33, 9})
            for (u8 flags : {0, 0x20})
                out.push_back({flags, sub, kind, out.size() % 2 ? 370 : -45, 150 + s32(out.size())});
    for (u32 i = u32(out.size()), first = i; i < count; i++) {
        const u8 flags = u8(rng() % 5 == 0 ? 0 : 1) | u8(rng() % 6 == 0 ? 0x10 << (rng() % 3) : 0);
        if (i < first + 3) // the one kind the extra pass may have to wait for, where the walks start
            out.push_back({1, 0x38, 0, s32(60 + 100 * (i - first)), 120});
        else
            out.push_back({flags, subs[rng() % 7], u8(rng() % 6), s32(rng() % 3200) - 100, s32(rng() % 700) - 50});
    }
    return out;
}

TEST_F(CoopBackdrop, VisitBitmapFollowsTheModelOverWalksOfBothSeats)
{
    split();
    // The same 24 is handed to the model as the margin below; changing one without the other
    // shifts the regions apart.
    gpu_ws_set_margin_override(24);
    std::mt19937 rng(22129);
    const std::array<std::array<u8, 2>, 3> places = {{{5, 1}, {4, 0}, {12, 0}}};
    const char* counters[] = {"velk.coop.split-placement-scans", "velk.coop.split-respawn-suppressed",
                              "velk.coop.skorr-prefetch-waits", "velk.coop.split-placement-visited"};
    uint64_t start[4];
    for (int i = 0; i < 4; i++)
        start[i] = coop_counter(counters[i]);
    u32 scans = 0;
    for (size_t w = 0; w < places.size(); w++) {
        SCOPED_TRACE(testing::Message() << "walk in stage " << int(places[w][0]));
        // The tables lie 0x1000 apart, more than the 211 * 8 = 1688 bytes each one fills. A new
        // table address also makes the hook start the next walk with an empty bitmap.
        const u32 table = k_table + 0x1000 * u32(w);
        const Json records = placement_records(rng, 210);
        for (size_t i = 0; i < records.size(); i++) {
            const u32 r = table + 8 * u32(i);
            poke(r, records[i][0].get<u8>());
            poke(r + 1, records[i][1].get<u8>());
            poke(r + 2, 0);
            poke(r + 3, records[i][2].get<u8>());
            psx_mod_write_half(r + 4, u16(records[i][3].get<s32>()));
            psx_mod_write_half(r + 6, u16(records[i][4].get<s32>()));
        }
        // A kind byte of 255 ends the table; without it the hook would refuse the table as having
        // no end.
        poke(table + 8 * 210 + 3, 255);
        poke(VELK_STAGE_BYTE, places[w][0]);
        poke(VELK_SECTION_BYTE, places[w][1]);
        poke_word(k_tables + places[w][0] * 8 + places[w][1] * 4, table);
        Json walk = {{"records", records}, {"stage", places[w][0]}, {"section", places[w][1]}, {"margin", 24},
                     {"steps", Json::array()}};
        s32 x0 = 0, x1 = 0, y0 = 100, y1 = 100;
        std::vector<std::pair<std::string, std::vector<u32>>> got;
        for (int step = 0; step < 14; step++) {
            // Both seats start at (0, 100); then seat 0 walks right and seat 1 follows, joins it,
            // jumps away or falls for a while.
            const int mode = step % 7;
            if (step > 0) {
                x0 += s32(rng() % 300) - 60;
                y0 = 100 + s32(rng() % 120) - 60;
                x1 = mode == 2 ? x0 : mode == 5 ? x0 + 1600 : x1 + s32(rng() % 400) - 150;
                y1 = mode == 2 ? y0 : y1 + s32(rng() % 100) - 50;
            }
            const bool alive1 = mode != 4;
            partner()[0x5C] = alive1 ? 20 : 0;
            psx_mod_write_half(seat_record(0) + 10, u16(x0));
            psx_mod_write_half(seat_record(0) + 14, u16(y0));
            psx_mod_write_half(seat_record(1) + 10, u16(x1));
            psx_mod_write_half(seat_record(1) + 14, u16(y1));
            poke_word(block, 1);
            const s16 limit = s16(16900 + rng() % 250);
            psx_mod_write_half(VELK_GAME_CAMERA + 38, u16(limit));
            walk["steps"].push_back({{"cameras", {{x0, y0}, {x1, y1}}}, {"alive", {1, alive1 ? 1 : 0}}, {"limit", limit}});
            poke_word(k_coop_log, 0);
            const Hooked r = hook(velk_coop_scan_players, k_scan, 0);
            ASSERT_EQ(r.handled, 1);
            EXPECT_EQ(r.v0 & 0xFF00, 0x500u) << "the last game scan's result";
            std::vector<u32> spawns;
            u32 passes = 0;
            for (const auto& c : log()) {
                // An allocation is logged with the address of its record, which the 8-byte record
                // size turns back into the index the model reports.
                if (c[0] == k_allocate)
                    spawns.push_back((c[1] - table) / 8);
                passes += c[0] == k_extra;
            }
            // The count stays at two even on the steps where both seats have the same camera.
            EXPECT_EQ(passes, alive1 ? 2u : 1u) << "one extra pass per view region";
            scans += passes;
            // 210 records at one bit each take 27 bytes.
            got.push_back({hex(bus_bytes(block + 520, 27)), spawns});
        }
        // The model gets the whole walk at once because the bitmap carries over from step to step;
        // a wrong bit would also show in the steps after it.
        const Json want = run_model("placements", walk);
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            EXPECT_EQ(got[i].first, want[i]["bitmap"].get<std::string>());
            EXPECT_EQ(got[i].second, want[i]["spawns"].get<std::vector<u32>>());
        }
    }
    EXPECT_EQ(coop_counter(counters[0]) - start[0], scans);
    // The model does not supply these three totals. They only have to grow, which shows that the
    // random walks reached the suppressed, waiting and visited cases at all.
    for (int i = 1; i < 4; i++)
        EXPECT_GT(coop_counter(counters[i]) - start[i], 0u) << counters[i];
}

TEST_F(CoopBackdrop, ANewSectionClearsTheBitmapAndTheSeatCopies)
{
    split();
    poke(VELK_STAGE_BYTE, 3);
    poke(VELK_SECTION_BYTE, 0);
    // Two tables for stage 3, each with one marked record at (100, 100) and its end, so a change
    // of section is a change of table address.
    for (u32 section = 0; section < 2; section++) {
        const u32 table = k_table + 0x100 * section;
        poke(table, 1);
        psx_mod_write_half(table + 4, 100);
        psx_mod_write_half(table + 6, 100);
        poke(table + 8 + 3, 255);
        poke_word(k_tables + 3 * 8 + section * 4, table);
    }
    ASSERT_EQ(hook(velk_coop_scan_players, k_scan, 0).handled, 1);
    EXPECT_EQ(word(block + 4), k_table);
    // Bit 0 of the first byte stands for record 0, which the first scan marked and spawned.
    EXPECT_EQ(byte(block + 520), 1);
    for (u32 off = 1032; off < 1720; off += 4)
        poke_word(block + off, 0xA5A5A5A5u);
    // The same table keeps everything; another section clears +520 up to the chaser records.
    hook(velk_coop_scan_players, k_scan, 0);
    EXPECT_EQ(word(block + 1032), 0xA5A5A5A5u);
    poke(VELK_SECTION_BYTE, 1);
    // Both cameras move far from the new section's record. Otherwise its scan would set bit 0
    // again and the check for zeros could not tell a cleared bitmap from an old one.
    psx_mod_write_half(seat_record(0) + 10, 5000);
    psx_mod_write_half(seat_record(1) + 10, 5000);
    hook(velk_coop_scan_players, k_scan, 0);
    EXPECT_EQ(word(block + 4), k_table + 0x100);
    // The range takes in the bitmap at + 520 and both jungle copy arrays, and stops right before +
    // 1704.
    for (u32 off = 520; off < 1704; off++)
        ASSERT_EQ(byte(block + off), 0) << off;
    EXPECT_EQ(word(block + 1704), 0xA5A5A5A5u) << "the chaser records stay";
    // With both players out nothing is scanned and the game is told nothing spawned.
    poke(VELK_PLAYER_HEALTH_BYTE, 0);
    partner()[0x5C] = 0;
    poke_word(k_coop_log, 0);
    const Hooked out = hook(velk_coop_scan_players, k_scan, 0);
    EXPECT_EQ(out.handled, 1);
    EXPECT_EQ(out.v0, 0u);
    EXPECT_TRUE(log().empty());
}

TEST_F(CoopBackdrop, AScriptOwnersViewIsTheOnlyOneScanned)
{
    split();
    poke(VELK_STAGE_BYTE, 3);
    poke(VELK_SECTION_BYTE, 0);
    poke(k_table + 3, 255); // no placements: only the walks are counted
    poke_word(k_tables + 3 * 8, k_table);
    psx_mod_write_half(seat_record(0) + 10, 100);
    psx_mod_write_half(seat_record(1) + 10, 3000);
    poke_word(block, 1);
    // Owner -1 stands for no running script, when both seats are scanned. With an owner, the other
    // seat's camera must not show up in the log.
    const struct {
        int owner;
        std::vector<s32> scanned;
    } rows[] = {{-1, {100, 3000}}, {0, {100}}, {1, {3000}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.owner);
        g_velk_coop_life.script_active = r.owner >= 0;
        g_velk_coop_life.script_owner = u32(r.owner < 0 ? 0 : r.owner);
        poke_word(k_coop_log, 0);
        ASSERT_EQ(hook(velk_coop_scan_players, k_scan, 0).handled, 1);
        std::vector<s32> scanned;
        u32 passes = 0;
        for (const auto& c : log()) {
            if (c[0] == k_scan)
                scanned.push_back(s32(c[4]));
            passes += c[0] == k_extra;
        }
        EXPECT_EQ(scanned, r.scanned) << "the game's scan under each camera it runs with";
        EXPECT_EQ(passes, u32(r.scanned.size())) << "one extra pass per view region";
    }
    // This state is global, so it must not stay set when the test ends.
    g_velk_coop_life.script_active = 0;
}

TEST_F(CoopBackdrop, ExtraPassPutsBackEveryRegisterTheStackWordAndTheLoadDelay)
{
    split();
    gpu_ws_set_margin_override(10);
    poke(VELK_STAGE_BYTE, 3);
    poke(k_table + 3, 255);
    poke_word(k_tables + 3 * 8, k_table);
    psx_mod_write_half(seat_record(0) + 10, 1000);
    psx_mod_write_half(seat_record(0) + 14, 200);
    psx_mod_write_half(seat_record(1) + 10, 3000);
    psx_mod_write_half(seat_record(1) + 14, 400);
    poke_word(block, 1);
    // The first stamp lies before the pass's own multiply, the second far beyond it, so each side
    // of the later-value rule is tried once.
    for (u64 stamp : {u64(0), u64(1) << 60}) {
        // Each register gets a value of its own, so a swapped restore shows as well as a lost one.
        // Register 0 is left out because it is always zero on MIPS.
        for (u32 i = 1; i < 32; i++)
            cpu.gpr[i] = 0x01010101u * i;
        cpu.gpr[29] = k_sp;
        cpu.gpr[31] = k_return;
        cpu.hi = 0x1111;
        cpu.lo = 0x2222;
        cpu.pc = 0x80012344u;
        cpu.muldiv_ready = cpu.gte_ready = stamp;
        for (u32 i = 0; i < 32; i++)
            cpu.load_credits[i] = u8(i + 1);
        cpu.load_sink = 9;
        cpu.load_active = 1;
        cpu.load_last = 7;
        cpu.load_pending = 1;
        cpu.load_latency = 3;
        // A marker in the stack word the pass needs for itself; it has to be back afterwards,
        // since the hook may not disturb what the interrupted code keeps there.
        poke_word(k_sp - 16, 0xCAFEF00Du);
        poke_word(k_coop_log, 0);
        CPUState before, game;
        std::memcpy(&before, &cpu, sizeof before);
        // What the game's own scans for both seats leave in the load-delay state (the hook
        // declines outside stage play): the extra passes after them must leave the same.
        std::memcpy(&game, &cpu, sizeof game);
        // Mode 5 is outside stage play, so these two calls run the plain game scan on the copied
        // CPU state. Without mode 6 set again, the hook under test would decline too.
        poke(VELK_MODE_BYTE, 5);
        velk_coop_call(&game, k_scan, 0, 0);
        velk_coop_call(&game, k_scan, 0, 0);
        poke(VELK_MODE_BYTE, 6);
        ASSERT_EQ(velk_coop_scan_players(&cpu, k_scan), 1);
        std::vector<std::array<u32, 8>> passes;
        for (const auto& c : log())
            if (c[0] == k_extra)
                passes.push_back(c);
        ASSERT_EQ(passes.size(), 2u);
        // a0..a3 carry each seat's region; the logged a2 sits in place of the camera word.
        EXPECT_EQ(s32(passes[0][1]), 1000 - 10 - 48);
        // With a margin of 10, seat 0 at (1000, 200) gets 942 to 1378 across and 152 to 488 down:
        // 48 pixels before the view, 368 and 288 after its start, and the margin on the left and
        // right only.
        EXPECT_EQ(s32(passes[0][2]), 1000 + 10 + 368);
        EXPECT_EQ(s32(passes[0][5]), 200 - 48);
        EXPECT_EQ(s32(passes[0][7]), 200 + 288);
        EXPECT_EQ(s32(passes[1][1]), 3000 - 58);
        // With sp 32 lower, the zeroed word at the old sp - 16 is the new sp + 16, where the MIPS
        // calling convention puts a fifth argument.
        EXPECT_EQ(word(k_extra_seen), k_sp - 32) << "sp moved down by 32";
        EXPECT_EQ(word(k_extra_seen + 4), 0u) << "the word below the old sp zeroed for the pass";
        EXPECT_EQ(word(k_sp - 16), 0xCAFEF00Du);
        // The result of the game's scan, not of the extra pass. It is also why register 2 is left
        // out of the comparison below.
        EXPECT_EQ(cpu.gpr[2], 0x500u);
        for (u32 i = 1; i < 32; i++)
            if (i != 2)
                EXPECT_EQ(cpu.gpr[i], before.gpr[i]) << "register " << i;
        EXPECT_EQ(cpu.hi, before.hi);
        EXPECT_EQ(cpu.lo, before.lo);
        EXPECT_EQ(cpu.pc, before.pc);
        // Compared with the copy that ran just the two game scans, not with the state before:
        // those scans change the load-delay fields, and only the extra passes have to be
        // invisible.
        EXPECT_EQ(std::memcmp(cpu.load_credits, game.load_credits, sizeof cpu.load_credits), 0);
        EXPECT_EQ(cpu.load_sink, game.load_sink);
        EXPECT_EQ(cpu.load_active, game.load_active);
        EXPECT_EQ(cpu.load_last, game.load_last);
        EXPECT_EQ(cpu.load_pending, game.load_pending);
        EXPECT_EQ(cpu.load_latency, game.load_latency);
        // The busy-until stamps keep the later value: the pass's multiply, or an earlier stamp.
        if (stamp)
            EXPECT_EQ(cpu.muldiv_ready, stamp);
        else
            EXPECT_GT(cpu.muldiv_ready, game.muldiv_ready);
        EXPECT_EQ(cpu.gte_ready, std::max(stamp, game.gte_ready));
    }
}

TEST_F(CoopBackdrop, TablesAndRecordsTheHooksRefuse)
{
    split();
    poke(VELK_STAGE_BYTE, 2);
    poke(VELK_SECTION_BYTE, 1);
    const u32 slot = k_tables + 2 * 8 + 4;
    // The seats look far from every record: nothing spawns.
    psx_mod_write_half(seat_record(0) + 10, 20000);
    psx_mod_write_half(seat_record(1) + 10, 20000);
    poke_word(block, 1);
    // The end must come within 4096 records, so index 4095 is usable and 4096 is not. A table must
    // also be word-aligned and lie in RAM from 0x80010000 up: 0x801FFFF8 just fits one record,
    // while the table at 0x801FFFF0 has two records and no end before RAM stops.
    const struct {
        u32 table, terminator; // terminator: record index holding kind 255 (~0u none)
        int usable;
    } tables[] = {
        {k_table, 0, 1},           {k_table, 4095, 1},        {k_table, 4096, 0},      {k_table + 2, 0, 0},
        {0x8000FFF8u, 0, 0},       {0x80010000u + 0x1000, 0, 1}, {0x801FFFF8u, 0, 1}, {0x801FFFF0u, 3, 0},
        {0x00190000u, 0, 0},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(testing::Message() << std::hex << t.table << " ends at " << std::dec << t.terminator);
        // Tables outside the usable part of RAM are not written, only offered to the hook. For the
        // others, the clearing stops at the end of RAM.
        if ((t.table & 0xE0000000u) == 0x80000000u && t.table >= 0x80010000u) {
            std::memset(at(t.table), 0, std::min<u32>(8 * 4097, 0x80200000u - t.table));
            if (t.terminator < 4097 && t.table + 8 * t.terminator < 0x80200000u)
                poke(t.table + 8 * t.terminator + 3, 255);
        }
        poke_word(slot, t.table);
        EXPECT_EQ(velk_coop_placement_table(2, 1), t.usable ? t.table : 0u);
        poke_word(k_coop_log, 0);
        EXPECT_EQ(hook(velk_coop_scan_players, k_scan, 0).handled, t.usable);
        EXPECT_EQ(log().empty(), !t.usable);
    }
    // Stage 15 and section 2 are refused although the words they would name hold tables.
    poke(k_table + 3, 255);
    poke_word(slot, k_table);
    ASSERT_EQ(velk_coop_placement_table(2, 1), k_table);
    poke_word(k_tables + 15 * 8, k_table);
    // Section 2 of stage 2 works out to + 24, which is the slot of stage 3, section 0. The word
    // there is a good table address, so only the check on the section number can refuse it.
    poke_word(k_tables + 2 * 8 + 2 * 4, k_table);
    EXPECT_EQ(velk_coop_placement_table(15, 0), 0u);
    EXPECT_EQ(velk_coop_placement_table(2, 2), 0u);
    poke_word(k_tables + 15 * 8, 0);
    poke_word(k_tables + 2 * 8 + 2 * 4, 0);

    // The allocation and the marked store take only records of the current table at a record
    // start, from the game's spawn call.
    std::memset(at(k_table), 0, 64);
    // A table of six records before the end. The scan below makes it the current one, and the
    // cameras at 20000 leave its bitmap empty.
    poke(k_table + 8 * 6 + 3, 255);
    poke_word(slot, k_table);
    hook(velk_coop_scan_players, k_scan, 0);
    ASSERT_EQ(word(block + 4), k_table);
    // The hook takes the record from s3 and accepts one return address, 0x8002916C. That is the
    // jal at 0x80029164 plus 8, past its delay slot.
    const auto allocate = [&](u32 record, u32 ra) {
        cpu.gpr[19] = record;
        cpu.gpr[31] = ra;
        cpu.gpr[2] = 0xDEAD;
        return velk_coop_placement_allocate(&cpu, k_allocate);
    };
    // s1 tells whether the game got a slot for the object; with 0 nothing was spawned, so nothing
    // may be marked.
    const auto spawned = [&](u32 record, u32 s1) {
        cpu.gpr[19] = record;
        cpu.gpr[17] = s1;
        velk_coop_placement_spawned(&cpu, 0x80029284u);
    };
    spawned(k_table + 16, 0);
    spawned(k_table + 17, 1);
    spawned(k_table - 8, 1);
    EXPECT_EQ(byte(block + 520), 0) << "no slot, not a record start, outside the table";
    spawned(k_table + 16, 1);
    // Record 2 is bit 2, so the byte becomes 4.
    EXPECT_EQ(byte(block + 520), 4);
    EXPECT_EQ(allocate(k_table + 16, 0x8002916Cu), 1);
    EXPECT_EQ(cpu.gpr[2], 0u) << "a visited record is not spawned again";
    EXPECT_EQ(allocate(k_table + 16, 0x80029170u), 0) << "another caller";
    EXPECT_EQ(allocate(k_table + 18, 0x8002916Cu), 0);
    EXPECT_EQ(allocate(k_table + 24, 0x8002916Cu), 0) << "outside the extra pass the game spawns";
    // 0x8000 bytes on is index 4096, far beyond this table's end.
    EXPECT_EQ(allocate(k_table + 0x8000, 0x8002916Cu), 0);
}

// A plugin entry is a plain function pointer and cannot capture the test, so the answers are
// collected in this global.
std::vector<int> g_ready_inside;
void probe_ready(CPUState*, u32) { g_ready_inside.push_back(velk_coop_split_ready()); }

TEST_F(CoopBackdrop, SnapshotsWaitWhileAHookIsInsideGameCode)
{
    for (u32 a : {0x800DA7C0u, 0x800DA298u, 0x800B75C8u, 0x80028E24u, 0x80028FECu})
        ASSERT_EQ(psx_mod_register_function_entry_plugin("t.probe", a, probe_ready), 1);
    split(true, {"t.probe"});
    // Emptied after split(), so that a probe hit during the set-up does not count.
    g_ready_inside.clear();
    poke(VELK_STAGE_BYTE, 7);
    poke(k_backgrounds + 1, 6);
    ASSERT_EQ(hook(velk_coop_fortress_background, 0x800DA7C0u, k_backgrounds).handled, 1);
    poke(k_backgrounds + 1, 5);
    ASSERT_EQ(hook(velk_coop_moving_background, 0x800DA298u, k_backgrounds).handled, 1);
    poke(VELK_STAGE_BYTE, 2);
    poke(k_floors + 1, 9);
    ASSERT_EQ(hook(velk_coop_rimeth_snow_background, 0x800B75C8u, k_floors).handled, 1);
    // An empty table is enough: the scan and the extra pass of each seat run anyway and give four
    // of the seven answers, the three background calls the rest.
    poke(k_table + 3, 255);
    poke_word(k_tables + 2 * 8, k_table);
    ASSERT_EQ(hook(velk_coop_scan_players, k_scan, 0).handled, 1);
    // Once inside each background call, both seats' scans and both extra passes.
    EXPECT_EQ(g_ready_inside, std::vector<int>(7, 0));
    EXPECT_EQ(velk_coop_split_ready(), 1);
}

TEST_F(CoopBackdrop, HooksRegisterInTheSplitTablesOrderAndTheMarkedStoreIsTheGames)
{
    // With the earlier registrations gone, the lists below hold what this one call registers, in
    // its order.
    CorvaneV4::mod_clear_plugins_for_tests();
    ASSERT_EQ(velk_register_coop_split_backgrounds(), 1);
    // The letter keeps the two sorts of hook apart: e for one that watches a function's entry, f
    // for one that can take over the call.
    std::vector<std::pair<u32, char>> functions;
    for (const CorvaneV4::ModFunctionEntryHook& h : CorvaneV4::mod_function_entry_hooks("velk.coop"))
        functions.push_back({h.address, h.entry ? 'e' : 'f'});
    const std::vector<std::pair<u32, char>> want = {
        {0x800D8648u, 'f'}, {0x800D9218u, 'f'}, {0x800DA298u, 'f'}, {0x800D964Cu, 'f'},
        {0x800D8ED4u, 'f'}, {0x800B75C8u, 'f'}, {0x800DA7C0u, 'f'}, {0x800DA878u, 'f'},
        {0x80028DB4u, 'e'}, {0x80028E24u, 'f'}, {0x800293E8u, 'f'}};
    EXPECT_EQ(functions, want);
    const auto words = CorvaneV4::mod_instruction_hooks("velk.coop");
    ASSERT_EQ(words.size(), 1u);
    // The top bit is set before comparing, so the check holds whether or not the hook stores its
    // address with the segment bit.
    EXPECT_EQ(words[0].address | 0x80000000u, 0x80029284u);
    // The word is sb v0,0(s3), the store that writes the record's flags; s3 is register 19, where
    // the spawned hook looks for the record. If the game's code differed here, the hook would sit
    // on the wrong instruction.
    EXPECT_EQ(words[0].expected, 0xA2620000u);
    const ProcessRun dump = run_process({"mipsel-linux-gnu-objdump", "-d", CORVANE_GUEST_DIR "/coop_backdrop_game.elf"});
    EXPECT_NE(dump.out.find("80029284:\ta2620000 \tsb\tv0,0(s3)"), std::string::npos);
    EXPECT_NE(dump.out.find("80029164:\t0c00a4fa \tjal\t800293e8"), std::string::npos) << "the spawn call returns to 0x8002916C";
}

} // namespace
