// What the per-stage camera fix tests share: the stand-in game coop_camera_game with the split
// hook table registered, both players in stage play (the first player at (100, 100), the
// partner at (300, 100), seat markers in record byte +0xE0), the game's tables and camera
// emptied, the seat records and the log reader.
#pragma once

#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_split_fixes.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "tests/game/coop/coop_fixture.h"

inline constexpr u32 k_camera = 0x801419B0u, k_answer = 0x80150000u;
inline constexpr u32 k_floors = 0x80142F98u, k_doors = 0x80165A30u, k_enemies = 0x8013BED0u, k_actors = 0x8013F328u;
inline constexpr u32 k_thing = 0x80150400u; // an actor outside the game's tables

// One logged call of coop_camera_game.
struct CameraCall {
    u32 id, a0, a1, a2, marker;
    s32 record_x;
    s16 camera_x, camera_y;
    u32 shake_flags, campaign;
};

class CoopSplitFixes : public CoopTest {
protected:
    void SetUp() override
    {
        CoopTest::SetUp();
        ASSERT_EQ(velk_register_coop_split(), 1);
        gpu_ws_set_margin_override(0);
    }
    void TearDown() override
    {
        gpu_ws_set_margin_override(-1);
        CoopTest::TearDown();
    }
    // Both players in stage play (first at (100, 100), partner at (300, 100), seat markers in
    // +0xE0), the tables and the game camera emptied; split views unless unified.
    void prepare(bool split = true)
    {
        CoopPlan plan;
        if (split)
            plan.options = { { "local_cameras", "split" } };
        enrolled_partner(plan);
        ASSERT_EQ(velk_coop_split_views(), split ? 1 : 0);
        ASSERT_EQ(velk_coop_split_block() != 0, split);
        poke(VELK_PLAYER_RECORD + 3, 1);
        poke_word(VELK_PLAYER_RECORD + 0x08, 100u << 16);
        poke_word(VELK_PLAYER_RECORD + 0x0C, 100u << 16);
        partner()[0xE0] = 1;
        set_partner_word(0x08, 300 << 16);
        set_partner_word(0x0C, 100 << 16);
        std::memset(at(k_camera), 0, 252);
        std::memset(at(k_floors), 0, 32 * 48);
        std::memset(at(k_doors), 0, 32 * 140);
        std::memset(at(k_enemies), 0, 48 * 156);
        std::memset(at(k_actors), 0, 32 * 156);
        std::memset(at(k_answer), 0, 0x800);
        ASSERT_TRUE(velk_coop_alive(0) && velk_coop_alive(1));
    }
    // The seat records filled from the game camera, then each seat's camera at its x.
    void seat_cameras(s16 x0, s16 x1, u32 projected = 1)
    {
        velk_coop_split_initialize();
        psx_mod_write_half(seat(0) + 10, u16(x0));
        psx_mod_write_half(seat(1) + 10, u16(x1));
        poke_word(velk_coop_split_block() + 8, projected);
    }
    static u32 seat(int s) { return velk_coop_split_seat_record(s); }
    static void stage(u8 stage, u8 section)
    {
        poke(VELK_STAGE_BYTE, stage);
        poke(VELK_SECTION_BYTE, section);
    }
    static void object(u32 a, u8 kind, s16 x = 0, s16 y = 0)
    {
        poke(a, 1);
        poke(a + 1, kind);
        psx_mod_write_half(a + 10, u16(x));
        psx_mod_write_half(a + 14, u16(y));
    }
    static void kill(int s)
    {
        if (s == 0)
            poke(VELK_PLAYER_HEALTH_BYTE, 0);
        else
            partner()[0x5C] = 0;
    }
    std::vector<u32> calls_of(const std::vector<std::array<u32, 3>>& ops)
    {
        return run_calls("coop_camera_game", "coop camera done\n", ops);
    }
    u32 call(u32 address, u32 a0 = 0, u32 a1 = 0) { return calls_of({ { address, a0, a1 } })[0]; }
    std::vector<CameraCall> log()
    {
        return log_rows<8, CameraCall>([](const u32* e) {
            return CameraCall{ e[0], e[1], e[2], e[3], e[4], s32(e[5]), s16(e[6]), s16(e[6] >> 16), e[7] & 0xFFFF,
                               e[7] >> 16 };
        });
    }
    std::vector<u32> ids() { return ids_of(log()); }
};
