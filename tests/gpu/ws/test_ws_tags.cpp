// Primitive tags: the packet signature against a Python model of its hash, the tables'
// insertion and replacement, freshness over frames, changed packets, the taggers' refusals,
// the world and HUD roles and squash-mode screen tags bound to the executed words.
#include <cmath>
#include <limits>
#include <sstream>

#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/ws/ws_fixture.h"
#include "tests/support/process_run.h"

namespace {

// Checks that a tag set on a packet in guest RAM applies only to that packet, for a few frames
// and, for tags bound to the words, only while GP0 executes the same words. A test writes a node
// with put_packet, tags it by the node's address, then calls execute to load the GP0 globals that
// the lookups read. Tag tables, GP0 globals and the frame counter are shared state, so tags are
// cleared before a test and the GP0 source is reset after it. Moving the frame counter on is what
// makes tags stale.
class WsTags : public WsTest {
protected:
    void SetUp() override
    {
        WsTest::SetUp();
        clear_tags();
    }
    // A packet's node at addr (header with the word count, no next node) and its words.
    void put_packet(u32 addr, const std::vector<u32>& words)
    {
        psx_write_word(addr, u32(words.size()) << 24 | 0xFFFFFFu);
        for (size_t k = 0; k < words.size(); k++)
            psx_write_word(addr + 4 + 4 * u32(k), words[k]);
    }
    // GP0 executing the packet of the node at addr with these words.
    static void execute(u32 addr, const std::vector<u32>& words)
    {
        // The source address is that of the first command word, 4 past the header, while the
        // taggers take the node's own address.
        gp0_cmd_source_addr = addr + 4;
        gp0_words_needed = s32(words.size());
        for (size_t k = 0; k < words.size(); k++)
            gp0_cmd_buf[k] = words[k];
    }
    void TearDown() override
    {
        // These globals outlive the fixture. 0xFFFFFFFF stands for no source packet, so a later
        // test can't match the last one executed here.
        gp0_cmd_source_addr = 0xFFFFFFFF;
        gp0_words_needed = 0;
        WsTest::TearDown();
    }
    static u32 frame() { return u32(s_frame_count); }
};

// An 0x60 rectangle at (16, 16), 8 by 8 pixels, in three words. The quad below it is an 0x28
// polygon of five words with corners (0, 0), (32, 0), (0, 32) and (32, 32).
const std::vector<u32> k_rect = {0x60FF0000u, 0x00100010u, 0x00080008u};
const std::vector<u32> k_quad = {0x28123456u, 0x00000000u, 0x00000020u, 0x00200000u, 0x00200020u};

TEST_F(WsTags, SignatureEqualsPythonModel)
{
    // No words and one zero word must hash differently. The last case has eight distinct bytes, so
    // a wrong byte order shows.
    const std::vector<std::vector<u32>> cases
        = {{}, {0}, k_rect, k_quad, std::vector<u32>(12, 0xFFFFFFFFu), {0x01020304u, 0x80706050u}};
    std::string args, want;
    for (const auto& words : cases) {
        WsPacketSig sig;
        ws_prepass_packet_guard(&sig, words.data(), u32(words.size()));
        EXPECT_EQ(sig.count, words.size());
        // Words end in a comma and cases in a semicolon. The empty case becomes a bare semicolon,
        // which the model reads as a case without words; it drops only the piece after the last
        // semicolon.
        std::string line;
        for (u32 w : words)
            line += std::to_string(w) + ",";
        args += line + ";";
        want += std::to_string(sig.hash) + "\n";
    }
    WsPacketSig empty;
    ws_prepass_packet_guard(&empty, nullptr, 0);
    EXPECT_EQ(empty.hash, WS_SIG_EMPTY_HASH);
    EXPECT_EQ(empty.hash, 0x44BD2BD473CCF799ull);
    // The model takes each word's bytes lowest first and mixes the word count in last. Python
    // integers don't overflow, so the modulo stands in for 64-bit wrapping.
    const char* model = R"(import sys
for case in sys.argv[1].split(";")[:-1]:
    words = [int(w) for w in case.split(",") if w]
    h = 0x14650FB0739D0383
    for w in words:
        for b in w.to_bytes(4, "little"):
            h = ((h ^ b) * 0x100000001B3) % 2**64
    print(((h ^ len(words)) * 0x100000001B3) % 2**64)
)";
    const ProcessRun run = run_process({"python3", "-c", model, args});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, want);
}

TEST_F(WsTags, NineCollidingKeysInsertAndReplace)
{
    squash(16, 9);
    // The addresses are 0x4000 bytes, or 0x1000 words, apart, so they share a home slot only while
    // WS_TAGS divides 0x1000.
    const u32 base = 0x80010000u, home = (0x10000u / 4) % WS_TAGS;
    auto addr = [&](int k) { return base + 0x4000u * u32(k); }; // one home slot for all
    for (int k = 0; k < 9; k++)
        put_packet(addr(k), k_rect);
    struct Case {
        const char* name;
        std::vector<int> refreshed; // probes tagged again 3 frames later
        int victim;                 // probe the ninth key takes
    };
    const Case cases[] = {{"all fresh: the home slot", {0, 1, 2, 3, 4, 5, 6, 7}, 0},
                          {"the highest stale probe", {0, 1, 2, 3, 6}, 7},
                          {"only probe 1 stale", {0, 2, 3, 4, 5, 6, 7}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the ninth key in the table, so each case starts from an empty
        // one.
        std::memset(ws_tags, 0, sizeof ws_tags);
        // Eight keys fill probes 0 to 7 in order. The tagger returns the slot index plus one,
        // which leaves 0 free to mean refused.
        for (int k = 0; k < 8; k++)
            ASSERT_EQ(gpu_ws_tag_screen_prim(addr(k), k), int(home) + k + 1);
        // Three frames make all eight tags stale; the loop then renews some. In the second case
        // probes 4, 5 and 7 stay stale and the ninth key takes 7.
        next_frame(3);
        for (int k : c.refreshed)
            ASSERT_EQ(gpu_ws_tag_screen_prim(addr(k), 10 + k), int(home) + k + 1) << "the key keeps its slot";
        EXPECT_EQ(gpu_ws_tag_screen_prim(addr(8), 99), int(home) + c.victim + 1);
        EXPECT_EQ(ws_tags[home + c.victim].key, psx_gpu_packet_key(addr(8)));
        EXPECT_EQ(ws_tags[home + c.victim].anchor, 99);
    }
}

TEST_F(WsTags, HudTagFreshForThreeFramesAndBoundToItsBytes)
{
    squash(16, 9);
    const u32 node = 0x80020000u;
    put_packet(node, k_quad);
    const u32 f = frame();
    // Only the sign of the side is kept: -5 is read back as -1 below.
    ASSERT_EQ(gpu_ws_tag_hud_prim(node, -5), 1);
    execute(node, k_quad);
    const u32 key = psx_gpu_packet_key(node + 4);
    const struct {
        s32 frame_delta;
        int want;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, -1}, {-1, -1}};
    // A tag counts in its own frame and the next two. A lookup from the frame before the tag gives
    // -1 as well, the same result as a stale one.
    for (const auto& c : cases) {
        int side = 0;
        EXPECT_EQ(ws_hud_anchor_lookup_result(ws_hud_anchor_tags, key, 5, f + u32(c.frame_delta), &side), c.want)
            << "frame f" << c.frame_delta;
        if (c.want == 1)
            EXPECT_EQ(side, -1);
    }
    int side = 0;
    EXPECT_EQ(ws_hud_anchor_lookup_result(ws_hud_anchor_tags, key, 4, f, &side), -2) << "another word count";
    // Bytes 0, 7 and 14 fall in words 0, 1 and 3. The buffer is restored on each pass, so exactly
    // one bit differs from the tagged packet.
    for (int byte = 0; byte < 20; byte += 7) {
        execute(node, k_quad);
        reinterpret_cast<u8*>(gp0_cmd_buf)[byte] ^= 0x10;
        EXPECT_EQ(ws_hud_anchor_lookup_result(ws_hud_anchor_tags, key, 5, f, &side), -2) << "byte " << byte;
    }
    // An address without a tag gives 0, distinct from -1 for a tag outside its frames and -2 for
    // changed words.
    EXPECT_EQ(ws_hud_anchor_lookup_result(ws_hud_anchor_tags, key + 4, 5, f, &side), 0);
    EXPECT_EQ(ws_hud_tag_stats.requests, 1u);
    EXPECT_EQ(ws_hud_tag_stats.last_insert_frame, f);
}

TEST_F(WsTags, SceneResetDropsTheSideTagsEveryTime)
{
    // The reset skips tables that hold nothing, so a tag stored after an earlier reset must
    // still be dropped by the next one.
    squash(16, 9);
    const u32 node = 0x80020000u;
    put_packet(node, k_quad);
    execute(node, k_quad);
    const u32 key = psx_gpu_packet_key(node + 4);
    int side = 0;
    ws_hud_reset_scene_state();
    // Round 2 tags again after two resets in a row, so the reset of an empty table must not hide a
    // later tag from the next one.
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        ASSERT_EQ(gpu_ws_tag_hud_prim(node, 1), 1);
        EXPECT_EQ(ws_hud_anchor_lookup_result(ws_hud_anchor_tags, key, 5, frame(), &side), 1);
        ws_hud_reset_scene_state();
        EXPECT_EQ(ws_hud_anchor_lookup_result(ws_hud_anchor_tags, key, 5, frame(), &side), 0);
        if (round == 1)
            ws_hud_reset_scene_state(); // a reset with nothing stored changes nothing
    }
}

TEST_F(WsTags, TaggersRefuseWhatTheyCannotUse)
{
    gpu_ws_configure(16, 9, 0, 0, 2);
    const u32 node = 0x80030000u;
    // The third word holds u in its low byte, the fourth a height of 16 and the width. Accepted
    // are opcodes 0x64 and 0x65, repeats of 1 to 4096 and u + width up to 256.
    auto repeat_rect = [&](u32 op, u32 u, u32 w, s32 repeat) {
        put_packet(node, {op << 24, 0x00100010u, u, 0x00100000u | w});
        return gpu_ws_tag_repeat_rect(node, repeat);
    };
    EXPECT_EQ(repeat_rect(0x64, 0, 16, 1), 1);
    EXPECT_EQ(repeat_rect(0x65, 0, 16, 4096), 1);
    EXPECT_EQ(repeat_rect(0x64, 200, 56, 2), 1) << "u + width = 256";
    EXPECT_EQ(repeat_rect(0x64, 0, 16, 0), 0);
    EXPECT_EQ(repeat_rect(0x64, 0, 16, 4097), 0);
    EXPECT_EQ(repeat_rect(0x64, 200, 57, 2), 0) << "u + width above 256";
    EXPECT_EQ(repeat_rect(0x66, 0, 16, 2), 0);
    put_packet(node, k_quad);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    // The radius range is 1 to 64, both ends included. NaN compares false with everything, so a
    // check that only rejects values below 1 or above 64 would let it through.
    const struct {
        float radius;
        int want;
    } radii[] = {{0.5f, 0}, {64.5f, 0}, {inf, 0}, {-inf, 0}, {nan, 0}, {1.0f, 1}, {64.0f, 1}};
    for (const auto& c : radii)
        EXPECT_EQ(gpu_ws_tag_radial_screen_mask_quad(node, c.radius), c.want) << c.radius;
    EXPECT_EQ(gpu_ws_tag_screen_mask_quad(node), 1);
    EXPECT_EQ(gpu_ws_tag_background_prim(node), 1);
    put_packet(node, {0x2A123456u, 0, 0x20, 0x200000, 0x200020}); // semi-transparent
    EXPECT_EQ(gpu_ws_tag_background_prim(node), 0);
    put_packet(node, k_rect);
    EXPECT_EQ(gpu_ws_tag_screen_mask_quad(node), 0);
    EXPECT_EQ(gpu_ws_tag_black_reveal_rect(node), 0);
    EXPECT_EQ(gpu_ws_tag_hud_prim(node + 2, 1), 0) << "unaligned";
    EXPECT_EQ(gpu_ws_tag_hud_prim(0x9F000000u, 1), 0) << "outside RAM and the GPU arena";
    EXPECT_EQ(gpu_ws_tag_tiled_strip(node, 0, 8, 16), 0) << "span below the tile width";
    EXPECT_EQ(gpu_ws_tag_tiled_strip(node, 0, 16, 0), 0);
    EXPECT_EQ(gpu_ws_tag_stretched_prim(node, 5, 5, 0, 0), 0);
    // The two requests are the opaque quad and the semi-transparent one; only the second was
    // rejected. The accepted one is enough to require the full composite.
    EXPECT_EQ(ws_background_tag_stats.requests, 2u);
    EXPECT_EQ(ws_background_tag_stats.rejected, 1u);
    EXPECT_EQ(gpu_ws_background_requires_full_composite(), 1);
    gpu_ws_configure(4, 3, 0, 0, 0);
    EXPECT_EQ(repeat_rect(0x64, 0, 16, 1), 0) << "not native wide";
    EXPECT_EQ(gpu_ws_tag_hud_prim(node, 1), 0) << "nothing squashed";
}

TEST_F(WsTags, HudRoleThenWorldRoleKeepsOnlyTheWorld)
{
    const u32 node = 0x80040000u;
    execute(node, k_rect);
    const u32 key = psx_gpu_packet_key(node);
    // Looks for the key in the home slot and the three after it. Without a match it returns slot
    // 0, since a reference must bind to something, so a missing tag shows up as wrong role values.
    auto role = [&]() -> const WsRoleTag& {
        for (int k = 0; k < 4; k++)
            if (ws_primitive_roles[(key / 4 + k) % WS_TAGS].key == key)
                return ws_primitive_roles[(key / 4 + k) % WS_TAGS];
        return ws_primitive_roles[0];
    };
    ASSERT_EQ(gpu_ws_tag_hud_primitive(node, 7), 1);
    EXPECT_EQ(role().hud_side, 1);
    EXPECT_EQ(ws_tagged_world_primitive(), 0);
    // The world tag comes a frame later and clears the HUD side. The HUD tag further down comes in
    // the same frame as the world tag, so both stay.
    next_frame();
    ASSERT_EQ(gpu_ws_tag_world_primitive(node, 1), 1);
    EXPECT_EQ(role().hud_side, 0);
    EXPECT_EQ(role().world, 1);
    EXPECT_EQ(ws_tagged_world_primitive(), 1);
    ASSERT_EQ(gpu_ws_tag_hud_primitive(node, -1), 1) << "same frame: both roles";
    EXPECT_EQ(role().hud_side, -1);
    EXPECT_EQ(role().world, 1);
    next_frame(3);
    EXPECT_EQ(ws_tagged_world_primitive(), 0) << "stale";
    gp0_cmd_source_addr = 0xFFFFFFFF;
    EXPECT_EQ(ws_tagged_world_primitive(), 0);
    EXPECT_EQ(gpu_ws_tag_world_primitive(0, 1), 0) << "no packet";
}

TEST_F(WsTags, SquashScreenTagCountsOnlyWhileTheWordsMatch)
{
    squash(16, 9);
    const u32 node = 0x80050000u;
    put_packet(node, k_rect);
    ASSERT_GT(gpu_ws_tag_screen_prim(node, 123), 0);
    execute(node, k_rect);
    s32 anchor = 0;
    WsScreenTag tag{};
    EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
    EXPECT_EQ(ws_tagged_anchor(&anchor), 1);
    EXPECT_EQ(anchor, 123);
    EXPECT_EQ(ws_screen_tag(&tag), 1);
    // One changed bit in the position word is enough: the tag is still stored and fresh but no
    // longer counts.
    gp0_cmd_buf[1] ^= 1;
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0);
    EXPECT_EQ(ws_tagged_anchor(&anchor), 0);
    EXPECT_EQ(ws_screen_tag(&tag), 0);
    // A sprite tag of the same node counts whatever the words.
    CPUState cpu{};
    // Register 4 is a0, the first argument in the MIPS calling convention, and carries the node's
    // address.
    cpu.gpr[4] = node;
    cpu.read_word = psx_read_word;
    // The anchor is the low halfword only: 0xABCD0040 must give 0x40. The command buffer still
    // holds the changed word from above, so a match here can't come from the screen tag.
    psx_write_word(0x80060000u, 0xABCD0040u);
    gpu_ws_configure(16, 9, 0x80060000u, 0, 1);
    ASSERT_EQ(psx_ws_sprite_tag(&cpu), 1);
    EXPECT_EQ(ws_last_tag_stamp, frame());
    EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
    EXPECT_EQ(ws_tagged_anchor(&anchor), 1);
    EXPECT_EQ(anchor, 0x40);
    next_frame(3);
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0);
    // Words written to the CPU port carry the port's address, which is no packet in RAM.
    const u32 low = 0x8000180Cu;
    put_packet(low, k_rect);
    ASSERT_GT(gpu_ws_tag_screen_prim(low, 5), 0);
    execute(low, k_rect);
    EXPECT_EQ(psx_ws_prim_is_tagged(), 1);
    // The first word of this packet is at 0x80001810. Masked to 2 MB of RAM, both that and the
    // port's 0x1F801810 become 0x1810, so a lookup that only masks the address would find this tag
    // for port writes.
    gp0_cmd_source_addr = 0x1F801810u;
    EXPECT_EQ(psx_ws_prim_is_tagged(), 0);
    EXPECT_EQ(ws_tagged_anchor(&anchor), 0);
}

} // namespace
