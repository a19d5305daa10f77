// The co-op core in the stand-in game: activation with its options, the seat switch's
// exchange byte for byte, guest memory copies, guest calls that keep every register, the
// partner's frame (call order, pad words, the camera swaps with split views), player resets,
// the partner's drawing and its decline table, and the diagnostic line of a disabled layer.
#include <algorithm>
#include <array>

#include "game/coop/coop_split.h"
#include "game/coop/coop_state.h"
#include "host/host_settings.h"
#include "render/pipeline/render_pass_ops.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/ports/sio_pad.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/support/mod_counter.h"
#include "tests/support/process_run.h"

// The split cameras are a stand-in here; the tests give the partner a camera record.
namespace {
// While this is false the copy hook passes every request to the real function. SetUp clears it
// before each test, so a camera given in one test cannot leak into the next.
bool s_camera_given;
uint8_t s_camera[VELK_CAMERA_RECORD_BYTES];
std::vector<uint8_t> s_scroll_handed;
} // namespace
// The __wrap_ and __real_ prefixes are the names the linker's --wrap option uses: calls to the
// symbol land in __wrap_, and __real_ reaches the function behind it. The rest is the mangled C++
// name with its parameter types (iPh is int, unsigned char*), so changing the signature means
// changing these names and the link options too.
extern "C" int __real__Z27velk_coop_split_camera_copyiPh(int seat, uint8_t* out);
extern "C" int __wrap__Z27velk_coop_split_camera_copyiPh(int seat, uint8_t* out)
{
    if (!s_camera_given || seat != 1)
        return __real__Z27velk_coop_split_camera_copyiPh(seat, out);
    std::memcpy(out, s_camera, sizeof s_camera);
    return 1;
}
extern "C" void __real__Z29velk_coop_split_camera_scrolliPKh(int seat, const uint8_t* bytes);
extern "C" void __wrap__Z29velk_coop_split_camera_scrolliPKh(int seat, const uint8_t* bytes)
{
    // Three bytes are read here, one for each 84-byte step of the camera test's record. The copy
    // is taken before the real function runs, and that call still happens, so recording leaves the
    // layer's behaviour as it was.
    if (seat == 1)
        s_scroll_handed.assign(bytes, bytes + 3);
    __real__Z29velk_coop_split_camera_scrolliPKh(seat, bytes);
}

// The seat tests see what leaving the seat hands combat; combat's own hand-back runs after.
std::vector<uint8_t> s_handed_vehicle, s_player_at_hand_back;
extern "C" void __real__Z28velk_coop_combat_project_endj(uint32_t vehicle);
extern "C" void __wrap__Z28velk_coop_combat_project_endj(uint32_t vehicle)
{
    // Both vectors are appended to, not replaced, so a test must clear them before the frame it
    // examines. A second hand-back in that frame would make them too long and fail the comparison.
    for (uint32_t i = 0; i < VELK_VEHICLE_RECORD_BYTES; i++)
        s_handed_vehicle.push_back(uint8_t(psx_mod_read_byte(vehicle + i)));
    // These first eight bytes of the player record show whose state is in the game's memory at
    // this moment. They must be sampled before the real hand-back is called.
    for (uint32_t i = 0; i < 8; i++)
        s_player_at_hand_back.push_back(uint8_t(psx_mod_read_byte(VELK_PLAYER_RECORD + i)));
    __real__Z28velk_coop_combat_project_endj(vehicle);
}

namespace {

VelkCoopState& state() { return g_velk_coop; }

constexpr u32 k_update = VELK_PLAYER_UPDATE;
constexpr u32 k_draw = VELK_PLAYER_DRAW;
constexpr u32 k_reset = VELK_RESET_PLAYER;
// An arbitrary value that is no record address, so a call in the log carrying it must have been
// handed the game's own argument.
constexpr u32 k_update_a0 = 0x4321; // what the game passes its player update here

class CoopSeat : public CoopTest {
protected:
    void SetUp() override
    {
        CoopTest::SetUp();
        s_camera_given = false;
        s_scroll_handed.clear();
        // The port words are active low, so 0xFFFF means that no button is held on either pad.
        sio_set_pad_state_slot(0, 0xFFFF);
        sio_set_pad_state_slot(1, 0xFFFF);
    }
    void TearDown() override
    {
        // The variable goes first and the switches are reset second; in the other order a switch
        // read in between could pick up the injected pad again.
        unsetenv("VELK_COOP_PAD_INJECT");
        psx_switches_reset_for_tests();
        CoopTest::TearDown();
    }
    // One game frame: the player update (the partner tick runs at its entry).
    void frames(int n, bool draw = false)
    {
        // Each entry is {1, function, first argument}. All n frames go into one script and run in
        // a single play(), so a test that needs the log of each frame calls frames(1) repeatedly.
        std::vector<std::array<u32, 3>> ops;
        for (int i = 0; i < n; i++) {
            ops.push_back({1, k_update, k_update_a0});
            if (draw)
                ops.push_back({1, k_draw, VELK_PLAYER_RECORD});
        }
        script(ops);
        play();
    }
    // The partner, already enrolled: present, visible, alive, playing hero 0.
    static void partner(VelkCoopBody& b)
    {
        // Only these four bytes of the body are written; the rest stays as the caller left it.
        // Tests that need a known body therefore clear or fill it before calling this, never
        // after.
        velk_coop_set_enrolled(1);
        b.bytes[0] = 1;
        b.bytes[3] = 1;
        b.bytes[4] = 1;
        b.bytes[92] = 30;
    }
};

TEST_F(CoopSeat, ActivationReadsItsOptionsAsWholeTexts)
{
    // local_split and split_views are separate results. Offline, local_cameras=split sets both; in
    // netplay that option is ignored and cameras=split sets split_views alone. Near misses such as
    // a capital letter, a trailing space or a doubled word must count as the option not being
    // given.
    struct Case {
        std::map<std::string, std::string> options;
        bool netplay;
        u32 hud, paragon, umber, doors, local_split, split_views;
    } cases[] = {
        {{}, false, 0, 0, 0, 0, 0, 0},
        {{{"hud_layout", "side_by_side"}, {"paragon_armor_corrick", "true"}, {"umber_tavish", "true"}, {"boss_doors", "both"}},
         false, 1, 1, 1, 1, 0, 0},
        {{{"hud_layout", "Side_by_side"}, {"boss_doors", "Both"}}, false, 0, 0, 0, 0, 0, 0},
        {{{"hud_layout", "side_by_side "}, {"umber_tavish", "truetrue"}}, false, 0, 0, 0, 0, 0, 0},
        // 24 characters: one too many for the hud_layout buffer.
        {{{"hud_layout", "side_by_side_side_by_sid"}}, false, 0, 0, 0, 0, 0, 0},
        {{{"local_cameras", "split"}}, false, 0, 0, 0, 0, 1, 1},
        {{{"local_cameras", "split "}}, false, 0, 0, 0, 0, 0, 0},
        {{{"cameras", "split"}}, false, 0, 0, 0, 0, 0, 0},
        {{{"cameras", "split"}, {"local_cameras", "split"}}, true, 0, 0, 0, 0, 0, 1},
        {{{"local_cameras", "split"}}, true, 0, 0, 0, 0, 0, 0},
    };
    // Static because the lambda below becomes a plain function pointer and so cannot capture a
    // local.
    static int s_pair = -1;
    // The operations table is global, so it is saved here and put back at the end for the tests
    // that follow.
    const RenderPassOps saved = g_render_pass_ops;
    g_render_pass_ops.local_pair_set_presentation = [](int mode) {
        s_pair = mode;
        return 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options) + (c.netplay ? " netplay" : ""));
        psx_mod_netplay_set_active(c.netplay);
        // With -1 as the start value, an activation that never calls the hook fails the check
        // below, which expects 0 or 1.
        s_pair = -1;
        CoopPlan plan;
        plan.options = c.options;
        // The aspect is set again for each case, because an earlier activation may have left 4:3
        // behind.
        g_video_aspect_num = 16;
        g_video_aspect_den = 9;
        commit(plan);
        const VelkCoopState& s = state();
        EXPECT_EQ(s.hud_side_by_side, c.hud);
        EXPECT_EQ(s.paragon_armor_corrick, c.paragon);
        EXPECT_EQ(s.umber_tavish, c.umber);
        EXPECT_EQ(s.boss_door_both, c.doors);
        EXPECT_EQ(velk_coop_both_door_players(), int(c.doors));
        EXPECT_EQ(s.local_split, c.local_split);
        EXPECT_EQ(velk_coop_split_views(), int(c.split_views));
        EXPECT_EQ(s_pair, int(c.local_split)) << "the pair presentation follows local_split";
        // Both parts of the aspect are folded into one number: 16:9 gives 16 * 100 + 9 = 1609 and
        // 4:3 gives 403.
        EXPECT_EQ(g_video_aspect_num * 100 + g_video_aspect_den, c.local_split ? 403 : 1609) << "4:3 for the pair";
        EXPECT_EQ(s.failed, 0u);
        EXPECT_EQ(s.menu_texture_owner, 2u);
        EXPECT_NE(s.diagnostic, 0u);
        EXPECT_EQ(psx_mod_read_word(s.diagnostic), VELK_COOP_DIAGNOSTIC_TAG);
        EXPECT_EQ(psx_mod_read_word(s.diagnostic + 28), 1u);
        // Entries 0 to 8 are the ones that appear in the resource words during the partner's
        // frame; entry 9 lies 0x50000 bytes past entry 0.
        EXPECT_EQ(s.assets[1].arena[9], s.assets[1].arena[0] + 0x50000);
        EXPECT_EQ(velk_cheats_character_enabled(0), int(c.paragon));
    }
    psx_mod_netplay_set_active(0);
    g_render_pass_ops = saved;
}

// Fills mod memory before co-op activation runs (a plugin earlier in the plan).
void fill_mod_memory()
{
    // Stops at the first refused 64 KB block. Smaller gaps may remain, so the test relies on the
    // layer needing more than such a gap.
    while (psx_mod_alloc_guest_memory(0x10000, 16)) {
    }
}

TEST_F(CoopSeat, FullModMemoryDisablesTheLayerUntilACleanActivation)
{
    ASSERT_EQ(psx_mod_register_activation_plugin("t.fill", fill_mod_memory), 1);
    CoopPlan plan;
    // The order matters: the filler has to run before velk.coop asks for its memory.
    plan.plugins = {"t.fill", "velk.coop"};
    testing::internal::CaptureStderr();
    commit(plan);
    stage_play();
    // Two frames, so that a line printed on every tick would show up more than once.
    frames(2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(state().failed, 1u);
    EXPECT_EQ(velk_coop_ready(), 0);
    // The line is printed once, in its format, though every tick refreshes the diagnostics.
    ScratchDir d;
    write_file(d / "err.txt", err);
    // splitlines(True) keeps the line ending, so the pattern also demands the final newline, and
    // fullmatch rejects extra text on either side. The captured text travels through a file, which
    // avoids quoting it into the command.
    const ProcessRun py = run_process(
        {"python3", "-c",
         "import re,sys\n"
         "t=open(sys.argv[1]).read()\n"
         "lines=[l for l in t.splitlines(True) if l.startswith('velk.coop: ')]\n"
         "p=r'velk\\.coop: disabled code=1 reason=initialization-or-enrollment frame=\\d+ mode=\\d+/\\d+ stage=\\d+ "
         "section=\\d+ checkpoint=\\d+ enrolled=[01] banks=\\d+ ui-banks=\\d+ p2=\\d+/\\d+/\\d+ hp=\\d+ x=-?\\d+ y=-?\\d+\\n'\n"
         "assert len(lines)==1, lines\n"
         "assert re.fullmatch(p, lines[0]), lines[0]\n",
         (d / "err.txt").string()});
    EXPECT_EQ(py.status, 0) << py.out << py.err << err;
    for (u32 id : call_ids())
        EXPECT_EQ(id, k_update) << "a disabled layer runs no partner code";

    // The next activation without the filler starts clean.
    testing::internal::CaptureStderr();
    commit();
    frames(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("velk.coop:"), std::string::npos);
    EXPECT_EQ(state().failed, 0u);
    EXPECT_EQ(velk_coop_ready(), 1) << "enrolled on the first tick";
}

TEST_F(CoopSeat, CapturesAndProjectsExactlyTheBytesAskedFor)
{
    // The four skews cover each alignment within a word, and lengths 0 to 7 cover the empty copy,
    // parts of a word and copies that cross a word boundary.
    for (u32 skew = 0; skew < 4; skew++) {
        for (u32 length = 0; length < 8; length++) {
            SCOPED_TRACE(testing::Message() << "skew " << skew << " length " << length);
            const u32 base = 0x80120000u + skew;
            // The 16-byte window starts 4 bytes before the base. Even at length 7, which fills
            // positions 4 to 10, guard bytes remain on both sides to reveal a copy that writes too
            // much.
            for (u32 i = 0; i < 16; i++)
                poke(base - 4 + i, u8(0xA0 + i));
            u8 host[16];
            // 0xEE lies outside the guest pattern 0xA0 to 0xAF, so an untouched host byte cannot
            // be mistaken for a copied one.
            std::memset(host, 0xEE, sizeof host);
            velk_coop_capture(base, host + 4, length);
            for (u32 i = 0; i < 16; i++)
                EXPECT_EQ(host[i], i >= 4 && i < 4 + length ? u8(0xA0 + i) : 0xEE) << i;
            u8 bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            velk_coop_project(base, bytes, length);
            for (u32 i = 0; i < 16; i++)
                EXPECT_EQ(byte(base - 4 + i), i >= 4 && i < 4 + length ? bytes[i - 4] : u8(0xA0 + i)) << i;
        }
    }
}

// Looks up a function's address in the guest program's symbol list. A line reads as eight hex
// digits, " T ", then the name; the newline in the search keeps a longer name with the same
// beginning from matching. Returns 0 when the name is absent.
u32 nm_symbol(const std::string& name)
{
    const ProcessRun nm = run_process({"mipsel-linux-gnu-nm", CORVANE_GUEST_DIR "/coop_game.elf"});
    const size_t at = nm.out.find(" T " + name + "\n");
    return at == std::string::npos ? 0 : u32(std::stoul(nm.out.substr(at - 8, 8), nullptr, 16));
}

TEST_F(CoopSeat, AGuestCallKeepsEveryRegister)
{
    const u32 scramble = nm_symbol("coop_scramble");
    ASSERT_NE(scramble, 0u);
    load_exe(CORVANE_GUEST_DIR "/coop_game.exe");
    cpu.cop0[12] |= 0x40000000u; // the GTE usable
    // A fixed seed gives the same register contents on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (u32& r : cpu.gpr)
        r = rng();
    // Register 0 is always zero on MIPS and register 29 is the stack pointer, so these two cannot
    // stay random: the called function needs a usable stack.
    cpu.gpr[0] = 0;
    cpu.gpr[29] = 0x801F0000u;
    cpu.gpr[31] = 0x80010000u; // never reached: the call ends when the function returns there
    for (u32 i = 0; i < 32; i++) {
        cpu.gte_data[i] = rng() & 0xFFFF;
        cpu.gte_ctrl[i] = rng() & 0xFFFF;
    }
    cpu.hi = rng();
    cpu.lo = rng();
    cpu.pc = 0x12345678u;
    const CPUState before = cpu;
    // The guest function's result arrives only as the host return value. The result register
    // itself must be back at its old content, as the comparison of all registers below demands.
    EXPECT_EQ(velk_coop_call(&cpu, scramble, 1, 2), 0x600Du);
    EXPECT_EQ(std::memcmp(cpu.gpr, before.gpr, sizeof cpu.gpr), 0);
    EXPECT_EQ(std::memcmp(cpu.gte_data, before.gte_data, sizeof cpu.gte_data), 0);
    EXPECT_EQ(std::memcmp(cpu.gte_ctrl, before.gte_ctrl, sizeof cpu.gte_ctrl), 0);
    EXPECT_EQ(cpu.hi, before.hi);
    EXPECT_EQ(cpu.lo, before.lo);
    EXPECT_EQ(cpu.pc, before.pc);
}

// The exchanged state in guest order: the six ranges in body-offset order, then the nine
// resource words, the variant byte and the dirty byte (as the stand-in game dumps them).
std::vector<u8> guest_state()
{
    // The ranges add up to 228 + 2496 + 288 + 160 + 228 + 176 = 3576 bytes; the nine words and two
    // single bytes bring the list to 3614.
    std::vector<u8> out;
    const u32 ranges[6][2] = {{0x801418C8, 228}, {0x801406F8, 2496}, {0x80141AB0, 288},
                              {0x8013E470, 160}, {0x80175D58, 228}, {0x80173A30, 176}};
    for (const auto& r : ranges)
        for (u32 i = 0; i < r[1]; i++)
            out.push_back(CoopTest::byte(r[0] + i));
    for (u32 w : k_velk_resource_words)
        for (u32 i = 0; i < 4; i++)
            out.push_back(CoopTest::byte(w + i));
    out.push_back(CoopTest::byte(VELK_VARIANT_BYTE));
    out.push_back(CoopTest::byte(VELK_PALETTE_DIRTY_BYTE));
    return out;
}

TEST_F(CoopSeat, TheSeatSwitchExchangesEveryByteBothWays)
{
    commit();
    std::mt19937 rng(11);
    for (u32 address : {0x801418C8u, 0x801406F8u, 0x80141AB0u, 0x8013E470u, 0x80175D58u, 0x80173A30u})
        scribble(address, 2496, rng); // the longest range; overlaps are rewritten below
    for (u32 w : k_velk_resource_words)
        poke_word(w, rng());
    poke(VELK_VARIANT_BYTE, 9);
    poke(VELK_PALETTE_DIRTY_BYTE, 0x5D);
    // This comes after the random fills, so that whatever it sets up is not overwritten by them.
    stage_play();
    VelkCoopBody& second = *velk_coop_second_body();
    for (u8& b : second.bytes)
        b = u8(rng());
    partner(second);
    // Taken once the guest memory is final; any later change to an exchanged range would show as a
    // difference after the frame.
    const std::vector<u8> before = guest_state();
    VelkCoopBody second_before = second;
    // Entering, the partner's body follows the shared progress bytes.
    poke(0x80172207, 0x3C);
    poke(0x80172208, 0x4D);
    poke(0x80172219, 0x81);
    // This byte is merged with OR, so the partner keeps the bits it already had, while the two
    // bytes below are replaced outright and only when counterpart is 0.
    second_before.bytes[0xB9] |= 0x81;
    if (state().counterpart == 0) {
        second_before.bytes[0xA7] = 0x3C;
        second_before.bytes[0xB8] = 0x4D;
    }
    s_handed_vehicle.clear();
    s_player_at_hand_back.clear();

    script({{1, k_update, VELK_PLAYER_RECORD}});
    play();
    // During the partner's frame: its body in the game's records, its hero's arena in the
    // resource words, its variant (off), the dirty byte untouched.
    const std::vector<u8> during(at(k_coop_dump), at(k_coop_dump) + VELK_COOP_BODY_BYTES);
    std::vector<u8> want;
    const u32 order[6][2] = {{0, 228}, {228, 2496}, {2724, 288}, {3012, 160}, {3172, 228}, {3400, 176}};
    for (const auto& piece : order)
        want.insert(want.end(), second_before.bytes + piece[0], second_before.bytes + piece[0] + piece[1]);
    EXPECT_EQ(during, want);
    const u32 words_at = k_coop_dump + VELK_COOP_BODY_BYTES; // scratchpad 0x1F800014-0x1F80004B
    // The dump starts at scratchpad address 0x1F800014, so a word's guest address minus that start
    // is its offset. The range is 0x38 bytes long, which puts the variant byte at 0x38 and the
    // dirty byte at 0x39.
    for (u32 i = 0; i < 9; i++)
        EXPECT_EQ(word(words_at + k_velk_resource_words[i] - 0x1F800014u), state().assets[0].arena[i]) << i;
    EXPECT_EQ(byte(words_at + 0x38), 0) << "the partner's variant";
    EXPECT_EQ(byte(words_at + 0x39), 0x5D) << "the dirty byte";
    // After it: the first player's state as it was, the partner's as its frame left it.
    EXPECT_EQ(guest_state(), before);
    VelkCoopBody changed = second_before;
    // The partner's frame is expected to invert byte 5 of every piece, that is body offsets 5,
    // 233, 2729, 3017, 3177 and 3405. One change in each range proves that all six are copied back
    // on leaving.
    for (const auto& piece : order)
        changed.bytes[piece[0] + 5] ^= 0xFF;
    EXPECT_EQ(std::memcmp(second.bytes, changed.bytes, VELK_COOP_BODY_BYTES), 0);
    // Leaving, the partner's vehicle copy goes to combat while the partner's records are
    // still in the game's.
    EXPECT_EQ(s_handed_vehicle, std::vector<u8>(second.bytes + 3400, second.bytes + 3576));
    EXPECT_EQ(s_player_at_hand_back, std::vector<u8>(second.bytes, second.bytes + 8));
    EXPECT_EQ(state().projected, 0u);
    EXPECT_EQ(state().saved_cheat, 0u);
    EXPECT_EQ(state().frames, 1u);
    // The diagnostic record: the partner's stored player record and vehicle.
    EXPECT_EQ(bus_bytes(state().diagnostic + 256, 228), std::vector<u8>(second.bytes, second.bytes + 228));
    EXPECT_EQ(bus_bytes(state().diagnostic + 512, 176), std::vector<u8>(second.bytes + 3400, second.bytes + 3576));
    EXPECT_EQ(bus_bytes(state().diagnostic + 768, 228), bus_bytes(VELK_PLAYER_RECORD, 228));
}

TEST_F(CoopSeat, ThePartnerFrameRunsInOrderWithItsOwnPad)
{
    commit();
    stage_play();
    partner(*velk_coop_second_body());
    // Three different values, so an exchanged or lost word is noticed. The first is the held word,
    // which is why the game's own update must see 0x1234.
    const u16 first_pad[3] = {0x1234, 0x5678, 0x9ABC};
    std::memcpy(at(VELK_PAD_WORDS), first_pad, 6);
    // Active-low port words: frame 1 holds 0x0008 and 0x0100 (game order START 0x0800 once
    // the bytes are exchanged), frame 2 keeps START and adds another button.
    const u16 port[2] = {u16(~0x0108), u16(~0x0118)};
    std::vector<CoopCall> all;
    for (u16 w : port) {
        sio_set_pad_state_slot(1, w);
        frames(1);
        for (const CoopCall& c : calls())
            all.push_back(c);
        EXPECT_EQ(std::memcmp(at(VELK_PAD_WORDS), first_pad, 6), 0) << "the first player's pad words kept";
    }
    // Seven partner calls, then the game's own update last. In the joined log, indices 0 to 7 are
    // frame 1 and 8 to 15 frame 2; index 4 of each is the contacts call and index 7 the game's
    // update.
    const std::vector<u32> one_frame = {VELK_TICK_INPUT, VELK_TICK_BOUNDS, VELK_TICK_PREPARE, k_update,
                                        VELK_TICK_CONTACTS, VELK_TICK_AFTER, VELK_TICK_LAST, k_update};
    ASSERT_EQ(all.size(), 2 * one_frame.size());
    for (size_t i = 0; i < all.size(); i++)
        EXPECT_EQ(all[i].id, one_frame[i % one_frame.size()]) << i;
    EXPECT_EQ(all[4].a0, VELK_PLAYER_RECORD) << "contacts get the player record";
    for (size_t i = 0; i < all.size(); i++) {
        EXPECT_EQ(all[i].a0, i % 8 == 4 ? VELK_PLAYER_RECORD : k_update_a0) << i << ": the game's own arguments";
        EXPECT_EQ(all[i].a1, 0u) << i;
    }
    // Inverts the active-low word and exchanges its bytes: the port word 0xFEF7 becomes 0x0108,
    // then 0x0801.
    const auto game = [](u16 active_low) { return u32(u16(~active_low) >> 8 | u16(~active_low) << 8) & 0xFFFF; };
    EXPECT_EQ(all[0].held, game(port[0]));
    EXPECT_EQ(all[0].previous, 0u);
    EXPECT_EQ(all[0].pressed, game(port[0]));
    EXPECT_EQ(all[8].held, game(port[1]));
    EXPECT_EQ(all[8].previous, game(port[0]));
    // Pressed means held now but not in the frame before. Frame 2 holds 0x1801 and frame 1 held
    // 0x0801, which leaves 0x1000.
    EXPECT_EQ(all[8].pressed, game(port[1]) & ~game(port[0]));
    EXPECT_EQ(all[8].pressed, 0x1000u);
    EXPECT_EQ(all[7].held, 0x1234u) << "the game's own update sees the first player's pad";
    EXPECT_EQ(state().frames, 2u);
    // A lower bound, so ticks counted earlier in the same process do no harm.
    EXPECT_EQ(mod_counter_value("velk.coop.player-ticks") >= 2, true);

    // Paused, or outside stage play: no partner frame.
    for (u8 mode : {u8(5), u8(6)}) {
        poke(VELK_MODE_BYTE, mode);
        poke(VELK_SUB_MODE_BYTE, mode == 6 ? 2 : 0);
        frames(1);
        EXPECT_EQ(call_ids(), std::vector<u32>{k_update});
    }
}

TEST_F(CoopSeat, InputOfEachSlot)
{
    commit();
    sio_set_pad_state_slot(0, u16(~0x0800));
    // 0x0800 on the port becomes 0x0008 after the byte exchange, below an upper half of 0xFFFF.
    // For slots that do not exist, only the lower half is checked: no buttons.
    EXPECT_EQ(velk_coop_input(0), 0xFFFF0008u);
    EXPECT_EQ(velk_coop_input(2) & 0xFFFF, 0u);
    EXPECT_EQ(velk_coop_input(-1) & 0xFFFF, 0u);
    // The injected partner pad: only with the switch on, never during netplay.
    psx_mod_write_byte(state().diagnostic + 32, 1);
    psx_mod_write_half(state().diagnostic + 36, u16(~0x0001));
    EXPECT_EQ(velk_coop_input(1), 0xFFFF0000u) << "switch off";
    setenv("VELK_COOP_PAD_INJECT", "1", 1);
    // Without this reset the new environment value might not be noticed, since the switch has
    // already been read above.
    psx_switches_reset_for_tests();
    EXPECT_EQ(velk_coop_input(1), 0xFFFF0100u);
    psx_mod_netplay_set_active(1);
    EXPECT_EQ(velk_coop_input(1), 0xFFFF0000u) << "netplay";
    psx_mod_netplay_set_active(0);
}

TEST_F(CoopSeat, PlayerResetsEndEnrolmentExceptInsideThePartnersFrame)
{
    commit();
    stage_play();
    partner(*velk_coop_second_body());
    frames(1);
    ASSERT_EQ(velk_coop_ready(), 1);
    // The partner's frame resets its player: the partner stays.
    script({{1, k_update, VELK_PLAYER_RECORD}});
    poke_word(k_coop_script + 0xFFC, 0x5E7);
    play();
    const std::vector<u32> ids = call_ids();
    // Confirms that the reset really ran; otherwise a partner that stays enrolled would prove
    // nothing.
    EXPECT_NE(std::find(ids.begin(), ids.end(), k_reset), ids.end());
    EXPECT_EQ(velk_coop_ready(), 1);
    EXPECT_EQ(velk_coop_second_body()->bytes[0], 1);
    EXPECT_EQ(velk_coop_alive(1), 1);
    // The game's own reset ends it.
    script({{1, k_reset, VELK_PLAYER_RECORD}});
    play();
    EXPECT_EQ(state().enrolled, 0u);
    EXPECT_EQ(velk_coop_alive(1), 0);
    const VelkCoopBody zero{};
    // Ending the enrolment must clear the whole body, not just its present byte.
    EXPECT_EQ(std::memcmp(velk_coop_second_body(), &zero, sizeof zero), 0);
    EXPECT_EQ(state().menu_texture_owner, 2u);
}

TEST_F(CoopSeat, ThePartnerIsDrawnUnlessTheGameDeclines)
{
    commit();
    // The first two rows are drawn: normal play, and the pause sub-mode with menu state 4. Each
    // later row changes one condition that makes the game decline: menu state 5, another sub-mode,
    // another mode, a first player in state 0, or no enrolment.
    struct Case {
        u8 mode, sub_mode, menu, first_state;
        bool enrolled, drawn;
    } cases[] = {
        {6, 0, 0, 1, true, true},  {6, 2, 4, 1, true, true},  {6, 2, 5, 1, true, false},
        {6, 1, 0, 1, true, false}, {5, 0, 0, 1, true, false}, {6, 0, 0, 0, true, false},
        {6, 0, 0, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << "/" << int(c.sub_mode) << " menu " << int(c.menu)
                                        << " state " << int(c.first_state) << " enrolled " << c.enrolled);
        stage_play(c.sub_mode);
        // These bytes are written after stage_play(), so that the case's values win over the ones
        // it sets.
        poke(VELK_MODE_BYTE, c.mode);
        poke(VELK_PLAYER_STATE_BYTE, c.first_state);
        poke(VELK_PAUSE_MENU_STATE, c.menu);
        VelkCoopBody& second = *velk_coop_second_body();
        // The body survives from one case to the next, so it is cleared before the few bytes the
        // case needs are set.
        std::memset(&second, 0, sizeof second);
        partner(second);
        second.bytes[VELK_BODY_VEHICLE + 3] = 1;
        second.bytes[22] = 0x26;
        second.bytes[197] = 0xFF; // riding: the player record drawn with the ride priority
        velk_coop_set_enrolled(c.enrolled);
        poke_word(VELK_PACKET_POINTER, 0x80150000u);
        poke_word(VELK_FRAME_PARITY_WORD, 1);
        // Each record drawn emits one textured quad of the game's own page (kept as it is).
        poke_word(0x80150300, 40);
        std::memset(at(0x80150400), 0, 40);
        poke_word(0x80150404, 0x2C808080);
        // The counter keeps its value across cases, so only its growth during this case is
        // compared.
        const u64 paused = mod_counter_value("velk.coop.pause-world-player-draws");
        script({{1, k_draw, VELK_PLAYER_RECORD}});
        play();
        EXPECT_EQ(script_result(0), 0x77u) << "the game's drawing result";
        const std::vector<CoopCall> log = calls();
        ASSERT_EQ(log.size(), c.drawn ? 4u : 1u);
        EXPECT_EQ(log[0].packet, 0x80150000u);
        // The pointer moves by the 16 bytes of the first player's drawing alone. The partner's
        // packets go to the layer's own arena, and the game's pointer must not show them.
        EXPECT_EQ(word(VELK_PACKET_POINTER), 0x80150010u) << "the first player's packets only";
        EXPECT_EQ(mod_counter_value("velk.coop.pause-world-player-draws") - paused, c.drawn && c.sub_mode == 2 ? 1u : 0u);
        if (!c.drawn)
            continue;
        const u32 half = state().arena + 0x40000;
        EXPECT_EQ(log[1].id, VELK_OWNED_EFFECT_DRAW) << "the partner's records go through the actor drawing";
        EXPECT_EQ(log[1].a0, VELK_PLAYER_RECORD);
        EXPECT_EQ(log[1].packet, half);
        EXPECT_EQ(log[1].priority, 0x27u) << "ride priority for the call";
        EXPECT_EQ(log[2].id, 0x800257BCu) << "the first hero's armour parts after its player record";
        EXPECT_EQ(log[3].a0, VELK_VEHICLE_RECORD);
        EXPECT_EQ(log[3].packet, half + 40);
        // Two quads of 40 bytes, one for the player record and one for the vehicle; the armour
        // call in between adds none.
        EXPECT_EQ(state().world_packet_used, 80u);
        EXPECT_EQ(second.bytes[22], 0x26) << "put back";
        EXPECT_EQ(state().rendering, 0u);
        EXPECT_EQ(state().projected, 0u);
    }
}

TEST_F(CoopSeat, CameraPiecesSwapOnlyWithSplitViews)
{
    // The game camera is filled with its own offsets below and this record with offset XOR 0xC0,
    // so the two differ at every offset. At offset 71 the game has 71 and the partner 135, and the
    // value seen tells whose camera was in place.
    for (u8& b : s_camera)
        b = u8(0xC0 ^ (&b - s_camera));
    s_camera_given = true;
    struct Case {
        const char* local_cameras;
        bool shared_ride;
        u8 ride, vehicle_state;
        // The four flags say which pieces the partner's frame must see swapped. On foot or not,
        // the main camera piece follows split views alone unless the ride is shared; scroll and
        // the bounds byte need ride 0xFF with vehicle state 0, while the bounds word is also
        // swapped for ride 1 with state 1.
        bool camera, scroll, bounds, bounds_byte;
    } cases[] = {
        {"unified", false, 0xFF, 0, false, false, false, false},
        {"split", false, 0, 2, true, false, false, false},
        {"split", false, 0xFF, 0, true, true, true, true},
        {"split", false, 1, 1, true, false, true, false},
        {"split", true, 0xFF, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.local_cameras << " shared " << c.shared_ride << " ride " << int(c.ride)
                                        << " vehicle " << int(c.vehicle_state));
        CoopPlan plan;
        plan.options = {{"local_cameras", c.local_cameras}};
        commit(plan);
        stage_play();
        for (u32 i = 0; i < 252; i++)
            poke(0x801419B0u + i, u8(i));
        poke(VELK_STAGE_BYTE, c.shared_ride ? 5 : 1);
        poke(VELK_SECTION_BYTE, 0);
        poke(VELK_VEHICLE_RECORD, 1);
        poke(VELK_VEHICLE_RECORD + 1, 0);
        VelkCoopBody& second = *velk_coop_second_body();
        std::memset(&second, 0, sizeof second);
        partner(second);
        second.bytes[197] = c.ride;
        second.bytes[VELK_BODY_VEHICLE + 0] = 1;
        second.bytes[VELK_BODY_VEHICLE + 1] = c.vehicle_state;
        second.bytes[VELK_BODY_VEHICLE + 4] = 1;
        s_scroll_handed.clear();
        std::vector<u8> camera_before(at(0x801419B0), at(0x801419B0) + 252);
        frames(1);
        const std::vector<CoopCall> log = calls();
        ASSERT_EQ(log.size(), 8u);
        u32 piece, bounds;
        // Offsets 8 and 28 of the record match guest addresses 0x801419B8 and 0x801419CC, counted
        // from the camera's start at 0x801419B0.
        std::memcpy(&piece, s_camera + 8, 4);
        std::memcpy(&bounds, s_camera + 28, 4);
        EXPECT_EQ(log[0].camera, c.camera ? piece : word(0x801419B8u));
        EXPECT_EQ(log[0].scroll, c.scroll ? s_camera[71] : 71u);
        EXPECT_EQ(log[1].bounds, c.bounds ? bounds : word(0x801419CCu)) << "during the bounds routine";
        EXPECT_EQ(log[1].bounds_byte, c.bounds_byte ? s_camera[81] : 81u);
        // Call 1 is the bounds routine and call 2 the next one, so the swapped bounds may last for
        // a single call only.
        EXPECT_EQ(log[2].bounds, word(0x801419CCu)) << "bounds put back after the routine";
        EXPECT_EQ(std::vector<u8>(at(0x801419B0), at(0x801419B0) + 252), camera_before) << "the game camera kept";
        EXPECT_EQ(s_scroll_handed.size(), c.scroll ? 3u : 0u);
        if (c.scroll) {
            // The scroll byte is taken from each of the three 84-byte parts, at offsets 71, 155
            // and 239.
            EXPECT_EQ(s_scroll_handed, (std::vector<u8>{s_camera[71], s_camera[71 + 84], s_camera[71 + 168]}));
        }
    }
}

} // namespace
