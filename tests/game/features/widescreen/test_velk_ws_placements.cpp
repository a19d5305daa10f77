// The widescreen plugin's placements on the stand-in game ws_game, translated and interpreted:
// the strips scanned along a camera path against strip_model.py, the scan's fifth argument and
// kept cycles, and spawns refused for placements already in view or spawned.
#include <nlohmann/json.hpp>

#include "tests/game/features/widescreen/ws_fixture.h"

namespace {

constexpr u32 k_list = 0x80102000u, k_log = k_ws_log;

// ws_game's strip scan logs each strip and multiplies (the multiplier is busy afterwards); its
// spawn decision answers 0x66 and is called at 0x8002916C by 0x80029160. Each test runs it
// translated and then interpreted.
class WsPlacements : public WsTest {
protected:
    void SetUp() override
    {
        WsTest::SetUp();
        commit_ws({{"aspect", "16:9"}});
        load_game();
        poke(0x801419B0u, 1);
        poke(0x801721CCu, 0);
        poke(0x801721CDu, 0);
        poke_word(0x800F43C8u, k_list);
        poke(k_list + 3, 0xFF);
    }

    static void camera(s16 px, s16 py)
    {
        std::memcpy(at(0x801419BAu), &px, 2);
        std::memcpy(at(0x801419BEu), &py, 2);
    }
    static void entry(u32 k, u8 flags, u8 subtype, u8 kind, s16 x, s16 y)
    {
        const u32 e = k_list + 8 * k;
        poke(e, flags);
        poke(e + 1, subtype);
        poke(e + 3, kind);
        std::memcpy(at(e + 4), &x, 2);
        std::memcpy(at(e + 6), &y, 2);
        poke(e + 8 + 3, 0xFF);
    }
    // The strips the last scan ran: left, right, top, bottom and the fifth argument.
    static nlohmann::json logged(std::vector<u32>* fifth = nullptr)
    {
        nlohmann::json out = nlohmann::json::array();
        for (u32 k = 0; k < word(k_log); k++) {
            nlohmann::json s = nlohmann::json::array();
            for (u32 a = 0; a < 4; a++)
                s.push_back(s32(word(k_log + 16 + 32 * k + 4 * a)));
            out.push_back(s);
            if (fifth)
                fifth->push_back(word(k_log + 32 + 32 * k));
        }
        return out;
    }
    u32 decide(u32 entry_address)
    {
        cpu.gpr[mips::s2] = entry_address + 3;
        return call(0x80029160u, 0, 0, 0);
    }
};

TEST_F(WsPlacements, StripsAlongACameraPathEqualTheModel)
{
    const std::vector<std::array<s32, 3>> path = {{500, 100, 54},  {500, 100, 54}, {520, 100, 54},  {510, 90, 54},
                                                  {505, 130, 54},  {3000, 100, 54}, {3000, 100, 120}, {2990, 140, 120},
                                                  {-32700, -32700, 54}, {-32690, -32710, 54}, {32700, 32600, 267}};
    const ProcessRun py = run_process({"python3", CORVANE_SOURCE_DIR "/tests/game/features/widescreen/strip_model.py",
                                       nlohmann::json(path).dump()});
    ASSERT_EQ(py.status, 0) << py.err;
    const nlohmann::json steps = nlohmann::json::parse(py.out);
    both_ways([&] {
        const u32 stack_word = 0x801FFF00u - 32 + 16;
        for (size_t n = 0; n < path.size(); n++) {
            SCOPED_TRACE(n);
            camera(s16(path[n][0]), s16(path[n][1]));
            gpu_ws_set_margin_override(path[n][2]);
            poke_word(k_log, 0);
            poke_word(stack_word, 0xCAFEF00Du);
            cpu.muldiv_ready = 0;
            cpu.gpr[7] = 0x0BADu;
            call(0x80028E24u, 0x1234, 0x5678, 0);
            std::vector<u32> fifth;
            EXPECT_EQ(logged(&fifth), steps[n]);
            EXPECT_EQ(fifth, std::vector<u32>(fifth.size(), 0u)) << "the fifth argument is 0";
            EXPECT_EQ(word(stack_word), 0xCAFEF00Du);
            EXPECT_EQ(cpu.gpr[mips::a1], 0x5678u);
            EXPECT_EQ(cpu.gpr[7], 0x0BADu);
            EXPECT_EQ(cpu.gpr[mips::sp], 0x801FFF00u);
            EXPECT_EQ(cpu.muldiv_ready > 0, !steps[n].empty()) << "the scans' multiplier cycles are kept";
        }
        EXPECT_TRUE(steps[1].empty()) << "a still camera scans nothing";

        // No margin: nothing scanned and the next scan covers the whole view again.
        gpu_ws_set_margin_override(0);
        poke_word(k_log, 0);
        call(0x80028E24u, 0, 0, 0);
        EXPECT_EQ(word(k_log), 0u);
        gpu_ws_set_margin_override(54);
        call(0x80028E24u, 0, 0, 0);
        EXPECT_EQ(word(k_log), 1u);
    });
}

TEST_F(WsPlacements, PlacementsInViewOrSpawnedAreRefusedOthersLeftToTheGame)
{
    both_ways([&] {
        gpu_ws_set_margin_override(54);
        camera(1000, 100);
        entry(0, 1, 0, 1, 1000 - 40, 200);   // in the left margin, may spawn, counts
        entry(1, 1, 0, 3, 1000 - 40, 200);   // kind 3 does not count
        entry(2, 1, 4, 4, 1000 + 400, 200);  // kind 4 subtype 4 counts, in the right margin
        entry(3, 1, 0, 2, 1000 + 600, 200);  // outside the view
        call(0x80028DB4u, 0, 0, 0);
        call(0x80028E24u, 0, 0, 0);
        const uint64_t suppressed = coop_counter("velk.renderer.respawn-suppressed");
        EXPECT_EQ(decide(k_list + 0), 0u) << "in view: refused";
        EXPECT_EQ(decide(k_list + 16), 0u);
        EXPECT_EQ(coop_counter("velk.renderer.respawn-suppressed") - suppressed, 2u);
        EXPECT_EQ(decide(k_list + 8), 0x66u) << "a kind that does not count: the game decides";
        gpu_ws_set_margin_override(0);
        EXPECT_EQ(decide(k_list + 0), 0x66u) << "no margin: the game decides";
        gpu_ws_set_margin_override(54);
        EXPECT_EQ(decide(k_list + 24), 0x66u) << "outside the view: the game decides";

        // Spawned by the game (s1 set, s3 the entry): refused once it scrolls back.
        const uint64_t visited = coop_counter("velk.renderer.placement-visited");
        cpu.gpr[mips::s1] = 1;
        cpu.gpr[mips::s3] = k_list + 24;
        call(0x80029284u, 0, 0, 0);
        EXPECT_EQ(coop_counter("velk.renderer.placement-visited") - visited, 1u);
        EXPECT_EQ(decide(k_list + 24), 0u);
        cpu.gpr[mips::s3] = k_list + 12; // misaligned: not marked
        call(0x80029284u, 0, 0, 0);
        EXPECT_EQ(coop_counter("velk.renderer.placement-visited") - visited, 1u);

        // Called from elsewhere the decision is the game's.
        cpu.gpr[mips::s2] = k_list + 3;
        EXPECT_EQ(call(0x800293E8u, 0, 0, 0), 0x66u);
        // The reset forgets every placement.
        call(0x80028DB4u, 0, 0, 0);
        EXPECT_EQ(decide(k_list + 24), 0x66u);
        camera(5000, 100); // every placement out of view
        call(0x80028E24u, 0, 0, 0);
        EXPECT_EQ(decide(k_list + 0), 0x66u);
        cpu.gpr[mips::s3] = k_list; // the list's first entry, spawned
        call(0x80029284u, 0, 0, 0);
        EXPECT_EQ(decide(k_list + 0), 0u);
    });
}

} // namespace
