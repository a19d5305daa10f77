// Split cameras in the stand-in game: each seat's own update in the split block, the unified
// camera leaving guest memory alone, a dead seat following, the flip, the enclosure releases,
// the digest against an independent FNV-1a and the snapshot's block address.
#include <fstream>

#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_state.h"
#include "tests/game/coop/coop_fixture.h"

// The seat tests wrap the camera copy with a record of their own; these reach the real one.
extern "C" int __real__Z27velk_coop_split_camera_copyiPh(int seat, uint8_t* out);

namespace {

int camera_copy(int seat, u8* out) { return __real__Z27velk_coop_split_camera_copyiPh(seat, out); }

constexpr u32 k_camera = 0x801419B0u, k_first_x = VELK_PLAYER_RECORD + 0x08;
constexpr u32 k_moves = 0x80151005u; // the stand-in's camera routines move the camera
constexpr u32 k_enemy = 0x8013BED0u + 156 * 3;

uint64_t counter(const char* name) { return coop_counter(name); }

class CoopSplit : public CoopTest {
protected:
    u32 block = 0;

    void SetUp() override
    {
        CoopTest::SetUp();
        split();
    }
    void split(bool on = true)
    {
        CoopPlan plan;
        if (on)
            plan.options = {{"local_cameras", "split"}};
        const uint64_t before = counter("velk.coop.split-state");
        enrolled_partner(plan);
        block = u32(counter("velk.coop.split-state") - before);
        std::memset(at(k_camera), 0, VELK_CAMERA_RECORD_BYTES);
        poke(k_moves, 1);
        poke_word(k_first_x, 100u << 16);
        set_partner_word(0x08, 200 << 16);
        partner()[1] = 0x5A;
    }
    u32 seat(int s, u32 offset) const { return block + 16 + 252 * u32(s) + offset; }
    static s16 half(u32 a) { return s16(psx_mod_read_half(a)); }
    static void set_half(u32 a, s32 v) { psx_mod_write_half(a, u16(v)); }
    void update()
    {
        script({{1, VELK_CAMERA_UPDATE, 0}});
        play();
    }
    std::vector<u8> guest() { return std::vector<u8>(at(0x80000000), at(0x80000000) + 0x200000); }
};

} // namespace

TEST_F(CoopSplit, EachSeatKeepsItsOwnUpdateAndTheGameCameraTheUpdatingSeats)
{
    ASSERT_NE(block, 0u);
    for (u32 i = 0; i < 8; i++)
        poke(k_camera + i, u8(0xA0 + i));
    update();
    EXPECT_EQ(word(block), 1u) << "initialised";
    EXPECT_EQ(word(block + 8), 1u) << "seat 0's camera is in the game record";
    // Seat 0: its update and the two follow-up routines.
    EXPECT_EQ(word(seat(0, 8)), 100u << 16);
    EXPECT_EQ(byte(seat(0, 76)), 1);
    EXPECT_EQ(half(seat(0, 66)), 3);
    // Seat 1: updated with the partner in the player record, then the same two routines.
    EXPECT_EQ(word(seat(1, 8)), 200u << 16);
    EXPECT_EQ(byte(seat(1, 76)), 1);
    EXPECT_EQ(half(seat(1, 66)), 3);
    // The game record: seat 0's camera as its update left it, before the follow-ups.
    EXPECT_EQ(word(k_camera + 8), 100u << 16);
    EXPECT_EQ(byte(k_camera + 76), 0);
    EXPECT_EQ(half(k_camera + 66), 0);
    // Each seat: the update, then the two follow-ups, all without arguments; the second seat's
    // update runs with the partner in the player record.
    std::vector<u32> order, seats;
    for (const CoopCall& c : calls()) {
        order.push_back(c.id);
        EXPECT_EQ(c.a0 | c.a1, 0u) << std::hex << c.id;
        if (c.id == VELK_CAMERA_UPDATE)
            seats.push_back(c.player_word >> 8 & 0xFF);
    }
    EXPECT_EQ(order, (std::vector<u32>{VELK_CAMERA_UPDATE, 0x80027D40, 0x800281E8, VELK_CAMERA_UPDATE, 0x80027D40,
                                       0x800281E8}));
    EXPECT_EQ(seats, (std::vector<u32>{0, 0x5A}));
    EXPECT_EQ(g_velk_coop.projected, 0u);
    EXPECT_EQ(counter("velk.coop.split-camera-ticks") > 0, true);
    // Next frame: the other seat's header follows the updating seat's; its own state stays.
    for (u32 i = 0; i < 8; i++)
        poke(seat(1, i), 0x11);
    update();
    EXPECT_EQ(bus_bytes(seat(1, 0), 8), bus_bytes(k_camera, 8));
    EXPECT_EQ(byte(seat(1, 76)), 2) << "seat 1's record is carried over, not recopied";
    EXPECT_EQ(word(seat(1, 8)), 200u << 16);
}

TEST_F(CoopSplit, UnifiedCamerasAndSeatsTwoOrMoreChangeNoGuestByte)
{
    u8 out[VELK_CAMERA_RECORD_BYTES];
    const u8 bytes[3] = {1, 2, 3};
    CPUState cpu{};
    auto every_call = [&](int s) {
        velk_coop_split_camera_scroll(s, bytes);
        velk_coop_split_camera_prepare(s);
        velk_coop_split_camera(&cpu, s);
        u8 saved[VELK_CAMERA_RECORD_BYTES] = {};
        EXPECT_EQ(velk_coop_split_scene_camera_begin(s, saved), 0);
        velk_coop_split_scene_camera_end(s, saved, 1);
        return camera_copy(s, out);
    };
    // Split views on: seat 2 (and -1) do nothing, the block included.
    update();
    const std::vector<u8> ram = guest(), kept = bus_bytes(block, 4904);
    for (int s : {2, 3, -1}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(every_call(s), 0);
        EXPECT_EQ(velk_coop_split_view_seat(s), 0);
    }
    EXPECT_TRUE(guest() == ram);
    EXPECT_EQ(bus_bytes(block, 4904), kept);
    EXPECT_EQ(camera_copy(0, out), 1);
    // Unified cameras: no block, every call does nothing, the digest passes the hash through.
    split(false);
    EXPECT_EQ(block, 0u);
    poke(VELK_STAGE_BYTE, 12);
    poke(VELK_SECTION_BYTE, 1);
    const std::vector<u8> unified = guest();
    for (int s : {0, 1}) {
        EXPECT_EQ(every_call(s), 0);
        velk_coop_split_commit_door_minimum(77);
        velk_coop_split_flip_cameras();
        velk_coop_split_vortane_drop_release(k_enemy);
        velk_coop_split_vortane_victory_release(k_enemy);
        velk_coop_split_pyrewing_camera_release(k_enemy);
    }
    EXPECT_TRUE(guest() == unified);
    EXPECT_EQ(velk_coop_split_digest(0x1234u), 0x1234u);
}

TEST_F(CoopSplit, ASeatThatIsNotAliveCopiesTheUpdatingSeatsCamera)
{
    partner()[0x5C] = 0; // the partner's health
    for (int frame = 0; frame < 2; frame++) {
        update();
        EXPECT_EQ(bus_bytes(seat(1, 0), 252), bus_bytes(seat(0, 0), 252)) << frame;
        EXPECT_EQ(word(seat(1, 8)), 100u << 16);
    }
    size_t updates = 0;
    for (const CoopCall& c : calls())
        updates += c.id == VELK_CAMERA_UPDATE;
    EXPECT_EQ(updates, 1u) << "no update for the dead seat";
    // The copy for the dead seat is the living seat's; for a living seat its own.
    u8 out[VELK_CAMERA_RECORD_BYTES];
    poke_word(seat(1, 8), 0x5555);
    ASSERT_EQ(camera_copy(1, out), 1);
    EXPECT_EQ(std::vector<u8>(out, out + 252), bus_bytes(seat(0, 0), 252));
    partner()[0x5C] = 20;
    ASSERT_EQ(camera_copy(1, out), 1);
    EXPECT_EQ(std::vector<u8>(out, out + 252), bus_bytes(seat(1, 0), 252));
    // A script without a paired door shows the game camera.
    g_velk_coop_life.script_active = 1;
    ASSERT_EQ(camera_copy(1, out), 1);
    EXPECT_EQ(std::vector<u8>(out, out + 252), bus_bytes(k_camera, 252));
}

TEST_F(CoopSplit, TheFlipMirrorsEachSeatsLayersAndMovesThePlaneOffsets)
{
    struct Case {
        u8 flipped;
        s16 plane1, plane2;
    } cases[] = {{0, 1000 - 128, -192 + 10}, {1, 1000 + 256 - 128, 10 + 192}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flipped));
        split();
        update();
        poke(0x801721E6, c.flipped);
        for (u32 off : {32u, 34u, 40u, 42u})
            set_half(k_camera + off, s32(off * 10));
        for (int s = 0; s < 2; s++) {
            poke_word(seat(s, 12), 0x00300000u + u32(s));
            poke_word(seat(s, 24), 0x00200000u);
            for (u32 l : {1u, 2u}) {
                poke_word(seat(s, 84 * l + 12), 0x01000000u);
                poke_word(seat(s, 84 * l + 24), 0x02000000u);
                poke(seat(s, 84 * l + 76), 0);
            }
            set_half(seat(s, 84 + 66), 1000);
            set_half(seat(s, 168 + 66), 10);
        }
        const std::vector<u8> rest = bus_bytes(block + 520, 4904 - 520);
        velk_coop_split_flip_cameras();
        EXPECT_EQ(bus_bytes(block + 520, 4904 - 520), rest) << "only the two seat records";
        for (int s = 0; s < 2; s++) {
            EXPECT_EQ(word(seat(s, 12)), 0x07000000u - 0x00300000u - u32(s));
            EXPECT_EQ(word(seat(s, 24)), 0x07000000u - 0x00200000u);
            for (u32 off : {32u, 34u, 40u, 42u})
                EXPECT_EQ(half(seat(s, off)), s16(off * 10));
            for (u32 l : {0u, 1u, 2u})
                EXPECT_EQ(byte(seat(s, 84 * l + 76)), 1);
            for (u32 l : {1u, 2u}) {
                EXPECT_EQ(word(seat(s, 84 * l + 12)), 0x08000000u);
                EXPECT_EQ(word(seat(s, 84 * l + 24)), 0x07000000u);
            }
            EXPECT_EQ(half(seat(s, 84 + 66)), c.plane1);
            EXPECT_EQ(half(seat(s, 168 + 66)), c.plane2);
        }
    }
}

TEST_F(CoopSplit, EnclosureReleasesFreeTheSeatsStillHeldByTheirLimitSets)
{
    using Limits = std::array<s16, 4>; // limit set B: max x, min x, max y, min y
    struct Case {
        const char* what;
        int release; // 0 drop, 1 victory, 2 pyrewing
        u8 stage, section, checkpoint, active, kind, state, sub;
        Limits game;
        u8 game_mode;
        Limits held, want;
        u8 want_mode;
        const char* counter;
    } cases[] = {
        {"drop", 0, 12, 1, 0, 1, 68, 2, 4, {1728, 1056, 512, 512}, 0, {1088, 1056, 512, 256}, {1728, 1056, 512, 512},
         0, "velk.coop.split-vortane-drop-releases"},
        {"victory", 1, 12, 1, 0, 0, 0, 0, 0, {1152, 1104, 300, 200}, 0, {1104, 1104, 300, 200},
         {1152, 1104, 300, 200}, 0, "velk.coop.split-vortane-victory-camera-releases"},
        {"pyrewing high", 2, 12, 0, 2, 1, 65, 1, 3, {432, 272, 90, 80}, 4, {432, 432, 90, 80}, {432, 272, 90, 80}, 4,
         "velk.coop.split-pyrewing-camera-releases"},
        {"pyrewing low", 2, 4, 1, 0, 1, 65, 1, 3, {5264, 5104, 90, 80}, 4, {5264, 5264, 90, 80},
         {5264, 5104, 90, 80}, 4, "velk.coop.split-pyrewing-camera-releases"},
    };
    const u32 actors[] = {k_enemy, k_enemy + 4, 0x8013BED0u + 156 * 48};
    for (const Case& c : cases) {
        for (u32 actor : actors) {
            SCOPED_TRACE(std::string(c.what) + " actor " + std::to_string(actor - 0x8013BED0u));
            split();
            update();
            poke(VELK_STAGE_BYTE, c.stage);
            poke(VELK_SECTION_BYTE, c.section);
            poke(VELK_CHECKPOINT_BYTE, c.checkpoint);
            poke(actor, c.active);
            poke(actor + 1, c.kind);
            poke(actor + 4, c.state);
            poke(actor + 5, c.sub);
            for (u32 i = 0; i < 4; i++)
                set_half(k_camera + 36 + 2 * i, c.game[i]);
            poke(k_camera + 72, c.game_mode);
            // Seat 0 is held; seat 1 is one unit off and stays.
            Limits off = c.held;
            off[1] = s16(off[1] - 1);
            for (u32 i = 0; i < 4; i++) {
                set_half(seat(0, 36 + 2 * i), c.held[i]);
                set_half(seat(1, 36 + 2 * i), off[i]);
            }
            poke(seat(0, 72), 9);
            const uint64_t before = counter(c.counter);
            if (c.release == 0)
                velk_coop_split_vortane_drop_release(actor);
            else if (c.release == 1)
                velk_coop_split_vortane_victory_release(actor);
            else
                velk_coop_split_pyrewing_camera_release(actor);
            const bool pool = actor == k_enemy;
            for (u32 i = 0; i < 4; i++) {
                EXPECT_EQ(half(seat(0, 36 + 2 * i)), pool ? c.want[i] : c.held[i]) << i;
                EXPECT_EQ(half(seat(1, 36 + 2 * i)), off[i]) << i;
            }
            EXPECT_EQ(byte(seat(0, 72)), pool && c.want_mode ? c.want_mode : 9);
            EXPECT_EQ(counter(c.counter) - before, pool ? 1u : 0u);
        }
    }
}

TEST_F(CoopSplit, DigestIsFnv1aOverTheBlockAndASnapshotNeedsTheSameBlock)
{
    update();
    std::mt19937 rng(7);
    scribble(block, 4904, rng);
    const std::vector<u8> bytes = bus_bytes(block, 4904);
    const std::filesystem::path file = dir / "block.bin";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 4904);
    const ProcessRun py = run_process({"python3", "-c",
                                       "import sys\nh=0x811C9DC5\nfor b in open(sys.argv[1],'rb').read():\n"
                                       "    h=((h^b)*16777619)&0xFFFFFFFF\nprint(h)",
                                       file.string()});
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(velk_coop_split_digest(VELK_FNV_BASIS), u32(std::stoul(py.out)));
    // The walk's one field is the block address; another address does not validate or load.
    u8 record[4];
    VelkSnapshotWalk w;
    ASSERT_EQ(velk_coop_split_snapshot(&w), 1);
    EXPECT_EQ(w.position, 4u);
    w = VelkSnapshotWalk{record, nullptr, 4, 0, VELK_WALK_WRITE, 1};
    ASSERT_EQ(velk_coop_split_snapshot(&w), 1);
    u32 stored;
    std::memcpy(&stored, record, 4);
    EXPECT_EQ(stored, block);
    for (u32 mode : {u32(VELK_WALK_VALIDATE), u32(VELK_WALK_READ)}) {
        w = VelkSnapshotWalk{nullptr, record, 4, 0, mode, 1};
        EXPECT_EQ(velk_coop_split_snapshot(&w), 1);
        const u32 other = block + 4;
        u8 moved[4];
        std::memcpy(moved, &other, 4);
        w = VelkSnapshotWalk{nullptr, moved, 4, 0, mode, 1};
        EXPECT_EQ(velk_coop_split_snapshot(&w), 0) << mode;
    }
}

TEST_F(CoopSplit, SceneCamerasScrollBytesAndTheDoorMinimumGoToTheSeatsRecord)
{
    update();
    poke_word(seat(1, 8), 0x00770000u);
    poke_word(k_camera + 8, 0x00110000u);
    // Begin: the game record saved and seat 1's in its place; end without commit puts it back.
    u8 saved[VELK_CAMERA_RECORD_BYTES];
    ASSERT_EQ(velk_coop_split_scene_camera_begin(1, saved), 1);
    EXPECT_EQ(word(k_camera + 8), 0x00770000u);
    u32 x;
    std::memcpy(&x, saved + 8, 4);
    EXPECT_EQ(x, 0x00110000u);
    poke_word(k_camera + 8, 0x00780000u); // the scene moved the camera
    velk_coop_split_scene_camera_end(1, saved, 0);
    EXPECT_EQ(word(seat(1, 8)), 0x00780000u);
    EXPECT_EQ(word(k_camera + 8), 0x00110000u);
    EXPECT_EQ(word(block + 8), 1u);
    // With commit the seat's camera stays in the game record and is the projected one.
    ASSERT_EQ(velk_coop_split_scene_camera_begin(1, saved), 1);
    velk_coop_split_scene_camera_end(1, saved, 1);
    EXPECT_EQ(word(k_camera + 8), 0x00780000u);
    EXPECT_EQ(word(block + 8), 2u);
    // The next update starts from the updating seat's own record, not the projected one.
    poke_word(seat(0, 44), 0x0B0B0B0Bu);
    update();
    EXPECT_EQ(word(k_camera + 44), 0x0B0B0B0Bu);
    EXPECT_EQ(word(block + 8), 1u);
    ASSERT_EQ(velk_coop_split_scene_camera_begin(0, saved), 1);
    velk_coop_split_scene_camera_end(0, saved, 1);
    poke_word(seat(1, 44), 0x0D0D0D0Du);
    ASSERT_EQ(velk_coop_split_scene_camera_begin(1, saved), 1);
    velk_coop_split_scene_camera_end(1, saved, 1);
    poke_word(seat(0, 44), 0x0C0C0C0Cu);
    poke(0x801721DC, 1); // a ride holds the camera: the game record keeps seat 1's
    update();
    EXPECT_EQ(word(k_camera + 44), 0x0D0D0D0Du);
    poke(0x801721DC, 0);
    // Refused while a scene holds the camera or a script runs without a paired door.
    poke(0x801721D0, 1);
    EXPECT_EQ(velk_coop_split_scene_camera_begin(0, saved), 0);
    poke(0x801721D0, 0);
    g_velk_coop_life.script_active = 1;
    EXPECT_EQ(velk_coop_split_scene_camera_begin(0, saved), 0);
    g_velk_coop_life.script_active = 0;
    // The partner tick's scroll bytes, one per layer, and the door minimum for both seats.
    const u8 scroll[3] = {0x21, 0x22, 0x23};
    velk_coop_split_camera_scroll(1, scroll);
    for (u32 l = 0; l < 3; l++) {
        EXPECT_EQ(byte(seat(1, 84 * l + 71)), 0x21 + l);
        EXPECT_EQ(byte(seat(0, 84 * l + 71)), 0);
    }
    velk_coop_split_commit_door_minimum(-300);
    EXPECT_EQ(half(seat(0, 38)), -300);
    EXPECT_EQ(half(seat(1, 38)), -300);
    // A reset empties the block; the next update initialises it again from the game camera.
    velk_coop_split_reset();
    EXPECT_EQ(bus_bytes(block, 4904), std::vector<u8>(4904, 0));
}
