// Local views in the stand-in game coop_view_game: the frame submit filter drawing each seat's
// world inside render transactions (the GL side a recording fake that keeps each eye's VRAM
// rectangle from the software GPU), the side-by-side pair locally and one view per machine
// under netplay, the calls it declines, a refused pair, the per-view adjustments and the host
// state a view must not leave behind.
#include "game/coop/coop_split.h"
#include "host/host_settings.h"
#include "render/pipeline/render_pass_ops.h"
#include "runtime/gpu/gpu.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/render/passes/pass_fakes.h"

// The netplay local port as the tests choose it.
static int g_local_port = 0;
extern "C" int __wrap__Z22psx_netplay_local_portv() { return g_local_port; }

namespace {

constexpr u32 k_record = 0x80150800u;           // the frame record R
constexpr int k_rx = 16, k_ry = 8;              // its drawing area's corner in VRAM
constexpr u32 k_record_word = 0x80142F80u;
constexpr u32 k_params = 0x801C0000u;
constexpr u32 k_present = 0x800EA80Cu, k_after = 0x800EA20Cu;
constexpr u32 k_camera = 0x801419B0u;
constexpr u32 k_world_work = 0x80150710u;
constexpr u32 k_view_hold = 0x801721CFu;
constexpr u16 k_clear = 2 | 4 << 5 | 6 << 10; // R + 45..47 = 0x10, 0x20, 0x30
constexpr u16 k_green = 31 << 5, k_blue = 31 << 10;

uint64_t counter(const char* name) { return coop_counter(name); }

// Each eye's (or view's) picture: the pass rectangle of the GPU's VRAM when the GL side ends it.
std::vector<std::vector<u16>> g_eyes;
int (*g_fake_stereo_end)(u32, int);
int (*g_fake_view_end)(int);

void keep_picture()
{
    const int* r = g_fake_pass->rect;
    std::vector<u16> px;
    const u16* vram = gpu_get_vram();
    for (int y = 0; y < r[3]; y++)
        for (int x = 0; x < r[2]; x++)
            px.push_back(vram[(r[1] + y) * 1024 + r[0] + x]);
    g_eyes.push_back(px);
}

// A 320 x 240 picture: the clear colour with a 16 x 16 block at (x, y).
std::vector<u16> picture(int bx, int by, u16 colour)
{
    std::vector<u16> px(320 * 240, k_clear);
    for (int y = by; y < by + 16; y++)
        for (int x = bx; x < bx + 16; x++)
            px[size_t(y * 320 + x)] = colour;
    return px;
}

struct Counts {
    uint64_t pair_committed, pair_refused, committed, refused, leak, seat0, seat1;
};
Counts counts()
{
    return {counter("velk.coop.local-pair-committed"), counter("velk.coop.local-pair-refused"),
            counter("velk.coop.local-view-committed"),  counter("velk.coop.local-view-refused"),
            counter("velk.coop.local-view-state-leak"), counter("velk.coop.local-view-seat-0"),
            counter("velk.coop.local-view-seat-1")};
}
Counts since(const Counts& a)
{
    const Counts b = counts();
    return {b.pair_committed - a.pair_committed, b.pair_refused - a.pair_refused, b.committed - a.committed,
            b.refused - a.refused,               b.leak - a.leak,                 b.seat0 - a.seat0,
            b.seat1 - a.seat1};
}

class CoopLocalView : public CoopTest {
protected:
    std::unique_ptr<FakePassOps> fake;
    u32 block = 0;

    void SetUp() override
    {
        CoopTest::SetUp();
        fake = std::make_unique<FakePassOps>();
        g_fake_stereo_end = g_render_pass_ops.stereo_end;
        g_fake_view_end = g_render_pass_ops.local_view_end;
        g_render_pass_ops.stereo_end = [](u32 eye, int commit) {
            keep_picture();
            return g_fake_stereo_end(eye, commit);
        };
        g_render_pass_ops.local_view_end = [](int commit) {
            keep_picture();
            return g_fake_view_end(commit);
        };
        g_eyes.clear();
        g_local_port = 0;
    }
    void TearDown() override
    {
        fake.reset();
        CoopTest::TearDown();
    }

    // Stage play with the partner enrolled under the options; the seat cameras at (32, 16) and
    // (-64, 32) in the split block, the game camera at the origin, a 320 x 240 frame record.
    // Test plugins (registered by the test) the plan names besides "velk.coop".
    std::vector<std::string> observers;

    void prepare(const std::map<std::string, std::string>& options, bool netplay = false)
    {
        psx_mod_netplay_set_active(netplay);
        fake->fake.netplay = netplay;
        CoopPlan plan;
        plan.options = options;
        plan.plugins.insert(plan.plugins.end(), observers.begin(), observers.end());
        enrolled_partner(plan);
        block = velk_coop_split_block();
        std::memset(at(k_camera), 0, VELK_CAMERA_RECORD_BYTES);
        if (block) {
            poke_word(block, 1);
            seat_camera(0, 32, 16);
            seat_camera(1, -64, 32);
        }
        std::memset(at(k_record), 0, 160);
        poke_word(k_record_word, k_record);
        psx_mod_write_half(k_record + 20, k_rx);
        psx_mod_write_half(k_record + 22, k_ry);
        psx_mod_write_half(k_record + 24, 320);
        psx_mod_write_half(k_record + 26, 240);
        poke(k_record + 45, 0x10);
        poke(k_record + 46, 0x20);
        poke(k_record + 47, 0x30);
        std::memset(at(0x80150700), 0, 0x20);
        fake->fake.log.clear();
        g_eyes.clear();
    }
    void seat_camera(int seat, s16 x, s16 y)
    {
        const u32 r = block + 16 + 252 * u32(seat);
        psx_mod_write_half(r + 10, u16(x));
        psx_mod_write_half(r + 14, u16(y));
    }
    // Runs frames of the stand-in: submitted through 0x80012080 (direct: from main) with
    // a0 = R + 156 + offset.
    void frames(u32 n, bool direct = false, u32 offset = 0)
    {
        poke_word(k_params, n);
        poke_word(k_params + 4, direct);
        poke_word(k_params + 8, offset);
        poke_word(k_params + 12, 0);
        run = GuestRun{};
        poke_word(0x80180000, 0);
        run_guest("coop_view_game", nullptr);
        ASSERT_TRUE(run.exited) << run.out;
        ASSERT_EQ(run.out, "views done\n");
    }
    std::vector<u32> log_ids()
    {
        std::vector<u32> ids;
        for (u32 i = 0; i < word(0x80180000); i++)
            ids.push_back(word(0x80180004 + 16 * i));
        return ids;
    }
    static std::vector<u16> vram_frame()
    {
        const u16* v = gpu_get_vram();
        std::vector<u16> px;
        for (int y = k_ry; y < k_ry + 240; y++)
            px.insert(px.end(), v + y * 1024 + k_rx, v + y * 1024 + k_rx + 320);
        return px;
    }
    int begins(const char* what) const
    {
        int n = 0;
        for (const std::string& l : fake->fake.log)
            n += l.rfind(what, 0) == 0;
        return n;
    }
};

} // namespace

TEST_F(CoopLocalView, ThePairDrawsEachSeatsWorldAfterTheGamesFrameAndLeavesTheMachineAsItWas)
{
    prepare({{"local_cameras", "split"}});
    // The 4:3 aspect is asked for until it has been accepted once.
    g_velk_coop.local_aspect_set = 0;
    g_video_aspect_num = 16;
    g_video_aspect_den = 9;
    const Counts before = counts();
    frames(1);
    EXPECT_EQ(g_video_aspect_num * 100 + g_video_aspect_den, 403);
    // The game's own frame once (v0 handed back to its caller), then the routine after it with
    // no arguments.
    EXPECT_EQ(log_ids(), (std::vector<u32>{k_present, k_after, 0xF0}));
    EXPECT_EQ(word(0x80180004 + 4), k_record + 156);
    EXPECT_EQ(word(0x80180004 + 16 + 4) | word(0x80180004 + 16 + 8), 0u);
    EXPECT_EQ(word(0x80180004 + 32 + 4), 0x600D0000u | ((k_record + 156) & 0xFFFF));
    EXPECT_EQ(begins("local_pair_begin"), 2) << fake->fake.joined();
    EXPECT_EQ(begins("publish"), 1);
    ASSERT_EQ(g_eyes.size(), 2u);
    // Each eye: the cleared drawing area and the world's block placed by that seat's camera.
    EXPECT_TRUE(g_eyes[0] == picture(144 - 32, 112 - 16, k_green)) << "seat 0's eye";
    EXPECT_TRUE(g_eyes[1] == picture(144 + 64, 112 - 32, k_green)) << "seat 1's eye";
    const Counts c = since(before);
    EXPECT_EQ(c.pair_committed, 1u);
    EXPECT_EQ(c.committed, 1u);
    EXPECT_EQ(c.pair_refused + c.refused + c.leak, 0u);
    // The guest's work and the seat cameras written into the game's record are undone.
    EXPECT_EQ(word(k_world_work), 0u);
    EXPECT_EQ(std::vector<u8>(at(k_camera), at(k_camera) + 252), std::vector<u8>(252, 0));
    EXPECT_EQ(g_velk_coop.local_view_call, 0);
    EXPECT_EQ(g_velk_coop.local_aspect_set, 1u);
}

TEST_F(CoopLocalView, CallsItDoesNotOwnAreLeftToTheGame)
{
    struct Case {
        const char* what;
        bool direct;
        u32 offset;
        u32 address;
        u8 value;
    };
    const Case cases[] = {
        {"another return address", true, 0, 0, 0},
        {"another a0", false, 4, 0, 0},
        {"a0 of another record", false, 0x100, 0, 0},
        {"the view hold byte", false, 0, k_view_hold, 1},
        {"outside stage play", false, 0, VELK_MODE_BYTE, 5},
        {"paused without a personal menu", false, 0, VELK_SUB_MODE_BYTE, 2},
        {"the ride hold byte without a reason to draw", false, 0, 0x801721DCu, 1},
    };
    // The game's own frame, from a run the hook never sees.
    prepare({{"local_cameras", "split"}});
    frames(1, true);
    const std::vector<u16> game = vram_frame();
    EXPECT_TRUE(game == picture(144, 112, k_blue));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare({{"local_cameras", "split"}});
        if (c.address)
            poke(c.address, c.value);
        std::fill(gpu_get_vram(), gpu_get_vram() + 1024 * 512, u16(0x7FFF));
        const Counts before = counts();
        frames(1, c.direct, c.offset);
        EXPECT_EQ(log_ids(), (std::vector<u32>{k_present, 0xF0}));
        EXPECT_EQ(begins("local_pair_begin") + begins("local_view_begin"), 0);
        const Counts n = since(before);
        EXPECT_EQ(n.committed + n.refused + n.pair_committed + n.pair_refused, 0u);
        if (!c.offset) {
            EXPECT_TRUE(vram_frame() == game);
        }
    }
    // Not enrolled, unified cameras without the local pair, a failure, the partner's tick running.
    for (int k = 0; k < 4; k++) {
        prepare(k == 1 ? std::map<std::string, std::string>{}
                       : std::map<std::string, std::string>{{"local_cameras", "split"}});
        if (k == 0)
            velk_coop_set_enrolled(0);
        if (k == 2)
            g_velk_coop.failed = 3;
        if (k == 3)
            g_velk_coop.inside = 1;
        frames(1);
        g_velk_coop.failed = g_velk_coop.inside = 0;
        EXPECT_EQ(log_ids(), (std::vector<u32>{k_present, 0xF0})) << k;
        EXPECT_TRUE(g_eyes.empty());
    }
}

TEST_F(CoopLocalView, ARefusedPairLeavesTheGamesOwnFrame)
{
    prepare({{"local_cameras", "split"}});
    psx_mod_write_half(k_record + 20, 768); // 768 + 320 runs past VRAM's right edge
    frames(1, true);
    std::vector<u8> ram_game(at(0x80000000), at(0x80000000) + 0x200000);
    const std::vector<u16> vram_game(gpu_get_vram(), gpu_get_vram() + 1024 * 512);

    prepare({{"local_cameras", "split"}});
    psx_mod_write_half(k_record + 20, 768);
    const Counts before = counts();
    frames(1);
    const Counts c = since(before);
    EXPECT_EQ(c.pair_refused, 1u);
    EXPECT_EQ(c.refused, 1u);
    EXPECT_EQ(c.pair_committed + c.committed + c.leak + c.seat0 + c.seat1, 0u);
    EXPECT_TRUE(g_eyes.empty());
    EXPECT_TRUE(std::vector<u16>(gpu_get_vram(), gpu_get_vram() + 1024 * 512) == vram_game);
    // Guest RAM as the game left it but for the log (the routine after the frame ran here) and
    // the stand-in's mode word.
    std::vector<u8> ram(at(0x80000000), at(0x80000000) + 0x200000);
    EXPECT_EQ(log_ids(), (std::vector<u32>{k_present, k_after, 0xF0}));
    for (u32 i = 0x180000; i < 0x180000 + 64; i++)
        ram[i] = ram_game[i] = 0;
    ram[0x1C0004] = ram_game[0x1C0004] = 0;
    EXPECT_TRUE(ram == ram_game);
}

TEST_F(CoopLocalView, UnderNetplayOneViewOfTheLocalPortsSeat)
{
    struct Case {
        int port;
        int seat;
    };
    // The co-op record after the frames: the same on every peer, whichever seat it draws.
    std::vector<u8> record_of_port0;
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.port);
        prepare({{"cameras", "split"}}, true);
        ASSERT_EQ(velk_coop_split_views(), 1);
        g_local_port = c.port;
        g_video_aspect_num = 16;
        g_video_aspect_den = 9;
        const Counts before = counts();
        frames(2);
        EXPECT_EQ(g_velk_coop.local_view_seat, 0u) << "the seat drawn is the view's alone";
        std::vector<u8> record(velk_coop_snapshot_bytes());
        ASSERT_FALSE(record.empty());
        ASSERT_EQ(velk_coop_snapshot_write(record.data(), u32(record.size())), 1);
        if (record_of_port0.empty())
            record_of_port0 = record;
        EXPECT_TRUE(record == record_of_port0) << "the snapshots of two peers differ where their digests agree";
        EXPECT_EQ(g_video_aspect_num * 100 + g_video_aspect_den, 1609) << "no fixed aspect under netplay";
        EXPECT_EQ(begins("local_view_begin"), 2);
        EXPECT_EQ(begins("local_pair"), 0) << "the pair presentation is never touched: " << fake->fake.joined();
        ASSERT_EQ(g_eyes.size(), 2u);
        const std::vector<u16> want = c.seat ? picture(144 + 64, 112 - 32, k_green) : picture(144 - 32, 112 - 16, k_green);
        EXPECT_TRUE(g_eyes[0] == want);
        EXPECT_TRUE(g_eyes[1] == want);
        const Counts n = since(before);
        EXPECT_EQ(n.committed, 2u);
        EXPECT_EQ(c.seat ? n.seat1 : n.seat0, 2u);
        EXPECT_EQ(n.pair_committed + n.pair_refused + n.leak, 0u);
    }
    psx_mod_netplay_set_active(0);
}

TEST_F(CoopLocalView, ThousandsOfFramesLeaveNoHostStateBehind)
{
    prepare({{"local_cameras", "split"}});
    // The partner's body and the seat switch's saved words as the game had them.
    const VelkCoopBody second = g_velk_coop.second;
    const uint32_t digest = velk_coop_state_digest();
    const Counts before = counts();
    frames(2000);
    const Counts c = since(before);
    EXPECT_EQ(c.pair_committed, 2000u);
    EXPECT_EQ(c.leak, 0u);
    EXPECT_EQ(velk_coop_state_digest(), digest);
    EXPECT_EQ(std::memcmp(&second, &g_velk_coop.second, sizeof second), 0);
    EXPECT_EQ(word(k_world_work), 0u);
}

TEST_F(CoopLocalView, ADistantExplosionsFlashIsTakenOffTheViewThatCannotSeeIt)
{
    struct Case {
        const char* what;
        u8 kind;     // 28 an explosion, 2 an ember that flashes the screen by the game camera
        s16 x, y;    // the explosion, or for an ember the game camera
        u16 flash;   // the red flash amount
        u32 address; // a byte set to 1 for the case (0 none)
        u64 removed; // views it is taken off (of the pair's two)
    };
    const Case cases[] = {
        {"seen by seat 0 only", 28, 450, 16, 10, 0, 1},
        {"seen by both", 28, 0, 16, 10, 0, 0},
        {"seen by neither", 28, 2000, 16, 10, 0, 2},
        {"below seat 0's view", 28, 0, 16 + 370, 10, 0, 1},
        {"no flash", 28, 2000, 16, 0, 0, 0},
        {"a flash too bright", 28, 2000, 16, 32, 0, 0},
        {"a green flash too", 28, 2000, 16, 10, 0x80141BE6u, 0},
        {"another stage", 28, 2000, 16, 10, VELK_STAGE_BYTE, 0},
        {"the scene hold byte", 28, 2000, 16, 10, 0x801721D0u, 0},
        {"an ember, the game camera seen by both", 2, 0, 0, 3, VELK_SECTION_BYTE, 0},
        {"an ember, the game camera far to the side", 2, 2000, 0, 3, VELK_SECTION_BYTE, 2},
        {"an ember, the game camera below seat 0's view", 2, 0, 256, 3, VELK_SECTION_BYTE, 1},
        {"an ember outside its section", 2, 2000, 0, 3, 0, 0},
        {"an ember with a flash of 4", 2, 2000, 0, 4, VELK_SECTION_BYTE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare({{"local_cameras", "split"}});
        const u32 f = 0x80142F98u + 48 * 5;
        std::memset(at(f), 0, 48);
        poke(f, 1);
        poke(f + 1, c.kind);
        poke(f + 4, 1);
        const u32 at_xy = c.kind == 2 ? k_camera : f;
        psx_mod_write_half(at_xy + 10, u16(c.x));
        psx_mod_write_half(at_xy + 14, u16(c.y));
        psx_mod_write_half(0x80175EA0, c.flash);
        if (c.address)
            poke(c.address, 1);
        const uint64_t before = counter("velk.coop.split-distant-explosion-flash-removed");
        frames(1);
        if (c.address)
            poke(c.address, 0);
        EXPECT_EQ(counter("velk.coop.split-distant-explosion-flash-removed") - before, c.removed);
        EXPECT_EQ(psx_mod_read_half(0x80175EA0), c.flash) << "the game's flash survives the views";
        EXPECT_EQ(word(0x80150720) + word(0x80150724), 0u);
        std::memset(at(f), 0, 48);
        psx_mod_write_half(0x80175EA0, 0);
    }
}

// The intro boss's two sprites as each view's world drawing sees them: x, y and byte +20.
std::vector<std::array<int, 6>> g_seen_sprites;
int see_sprites(CPUState*, uint32_t)
{
    if (psx_mod_local_view_scope()) {
        std::array<int, 6> v{};
        const u32 a[2] = {0x8013BED0u + 156 * 2, 0x8013E510u + 112 * 4};
        for (int i = 0; i < 2; i++) {
            v[size_t(3 * i)] = s16(psx_mod_read_half(a[i] + 10));
            v[size_t(3 * i + 1)] = s16(psx_mod_read_half(a[i] + 14));
            v[size_t(3 * i + 2)] = int(psx_mod_read_byte(a[i] + 20));
        }
        g_seen_sprites.push_back(v);
    }
    return 0;
}

TEST_F(CoopLocalView, TheIntroBossIsPlacedByItsOwnersCameraInEachView)
{
    // The world drawing watched by a plugin of the test's own ("velk.coop" hooks it too).
    ASSERT_EQ(psx_mod_register_function_filter_plugin("t.world", 0x80023D68u, see_sprites), 1);
    observers = {"t.world"};
    struct Case {
        u32 owner;
        int dx, dy; // the camera the sprites are placed by
    };
    for (const Case c : {Case{1, 32, 16}, Case{2, -64, 32}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.owner);
        prepare({{"local_cameras", "split"}});
        const u32 enemy = 0x8013BED0u + 156 * 2, effect = 0x8013E510u + 112 * 4;
        std::memset(at(enemy), 0, 156);
        std::memset(at(effect), 0, 112);
        poke(enemy, 1);
        poke(enemy + 20, 255);
        psx_mod_write_half(enemy + 10, 5);
        psx_mod_write_half(enemy + 14, 7);
        poke(effect, 1);
        poke(effect + 1, 10);
        poke(effect + 20, 255);
        psx_mod_write_half(effect + 10, 100);
        psx_mod_write_half(effect + 14, 50);
        poke_word(effect + 80, enemy);
        // An effect whose parent word is no enemy record's start keeps the game's placement.
        const u32 stray = effect + 112;
        std::memset(at(stray), 0, 112);
        poke(stray, 1);
        poke(stray + 1, 10);
        poke(stray + 20, 255);
        poke_word(stray + 80, enemy + 4);
        poke_word(block + 1512 + 4 * 2, c.owner);
        g_seen_sprites.clear();
        const uint64_t before = counter("velk.coop.split-intro-sprite-projected");
        frames(1);
        EXPECT_EQ(counter("velk.coop.split-intro-sprite-projected") - before, 4u) << "two sprites in each eye";
        const std::array<int, 6> want = {5 + c.dx, 7 + c.dy, 0, 100 + c.dx, 50 + c.dy, 0};
        EXPECT_EQ(g_seen_sprites, (std::vector<std::array<int, 6>>{want, want}));
        EXPECT_EQ(byte(enemy + 20), 255) << "the game's own placement after the views";
        EXPECT_EQ(byte(stray + 20), 255);
        // Another stage or section: the game's own placement in the views too.
        for (u32 where : {VELK_STAGE_BYTE, VELK_SECTION_BYTE}) {
            poke(where, 1);
            g_seen_sprites.clear();
            frames(1);
            EXPECT_EQ(g_seen_sprites, (std::vector<std::array<int, 6>>(2, {5, 7, 255, 100, 50, 255})));
            poke(where, 0);
        }
        std::memset(at(enemy), 0, 156);
        std::memset(at(effect), 0, 224);
    }
}

namespace {

// What the world routine's filter does to the co-op host state inside a view (as the partner's
// drawing and the HUD do): the saved context's fields, or a field outside it.
int g_world_moves = 0;
int world_moves_host_state(CPUState*, uint32_t)
{
    if (!psx_mod_local_view_scope())
        return 0;
    VelkCoopState& s = g_velk_coop;
    if (g_world_moves == 1) {
        s.second.bytes[100] ^= 0x5A;
        s.first.bytes[7] ^= 0x11;
        s.saved_resources[3] += 1;
        s.world_packet_used += 64;
        s.saved_dirty ^= 1;
        s.saved_cheat ^= 1;
        s.menu_texture_owner = 0;
        s.upload_guard = 1;
    } else if (g_world_moves == 2) {
        s.frames += 1;
    }
    return 0;
}

} // namespace

TEST_F(CoopLocalView, WhatAViewMovesInTheSavedContextIsPutBackAndAnythingElseCounts)
{
    ASSERT_EQ(psx_mod_register_function_filter_plugin("t.world", 0x80023D68u, world_moves_host_state), 1);
    observers = {"t.world"};
    for (int moves : {1, 2}) {
        SCOPED_TRACE(moves);
        prepare({{"local_cameras", "split"}});
        g_world_moves = moves;
        const VelkCoopState before = g_velk_coop;
        const uint32_t digest = velk_coop_state_digest();
        const Counts c0 = counts();
        frames(3);
        g_world_moves = 0;
        const Counts c = since(c0);
        EXPECT_EQ(c.pair_committed, 3u);
        const VelkCoopState& s = g_velk_coop;
        if (moves == 1) {
            EXPECT_EQ(c.leak, 0u);
            EXPECT_EQ(velk_coop_state_digest(), digest);
            EXPECT_EQ(std::memcmp(&s.second, &before.second, sizeof s.second), 0);
            EXPECT_EQ(std::memcmp(&s.first, &before.first, sizeof s.first), 0);
            EXPECT_EQ(std::memcmp(s.saved_resources, before.saved_resources, sizeof s.saved_resources), 0);
            EXPECT_EQ(s.world_packet_used, before.world_packet_used);
            EXPECT_EQ(s.saved_dirty * 10 + s.saved_cheat, before.saved_dirty * 10 + before.saved_cheat);
            EXPECT_EQ(s.menu_texture_owner, before.menu_texture_owner);
            EXPECT_EQ(s.upload_guard, before.upload_guard);
        } else {
            EXPECT_EQ(c.leak, 3u) << "a change the context does not hold survives and is counted";
            EXPECT_EQ(s.frames, before.frames + 6);
        }
    }
}
