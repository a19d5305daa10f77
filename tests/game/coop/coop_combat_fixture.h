// What the combat, ownership and balance tests share: the stand-in game coop_combat_game with
// the combat and balance hooks registered, both players in stage play (the first player at
// (100, 100), the partner at (300, 100), each carrying its seat marker in record byte +0xE0 so
// the stand-in's log shows who was in the record), empty pools, and the script and log readers.
#pragma once

#include <nlohmann/json.hpp>

#include "game/coop/coop_balance.h"
#include "game/coop/coop_balance_state.h"
#include "game/coop/coop_combat.h"
#include "game/coop/coop_combat_state.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_state.h"
#include "tests/game/coop/coop_fixture.h"
#include "tests/support/guest_program.h"
#include "tests/support/mod_counter.h"

using Json = nlohmann::json;

inline constexpr u32 k_answer = 0x80150000u;
inline constexpr u32 k_touch = 0x8002D9BCu, k_attack = 0x8002DD04u, k_boss_hit = 0x8002DE30u, k_solid = 0x8002E184u;
inline constexpr u32 k_enemy_update_id = 0x1001, k_secondary_update_id = 0x1002;
inline constexpr u32 k_marker = 0xE0;

// One logged call of coop_combat_game.
struct CombatCall {
    u32 id, a0, a1;
    u32 marker, freeze, campaign, byte14;
    s32 x, y;
    u32 last_hit, contacts;
};

inline u32 enemy_at(u32 slot) { return VELK_ENEMY_POOL + slot * VELK_ENEMY_BYTES; }
inline u32 secondary_at(u32 slot) { return VELK_SECONDARY_POOL + slot * VELK_SECONDARY_BYTES; }

class CoopCombatTest : public CoopTest {
protected:
    VelkCoopCombat& combat() { return g_velk_coop_combat; }
    VelkCoopBalance& balance() { return g_velk_coop_balance; }
    u8* partner() { return g_velk_coop.second.bytes; }

    void SetUp() override
    {
        CoopTest::SetUp();
        ASSERT_EQ(velk_register_coop_combat(), 1);
        ASSERT_EQ(velk_register_coop_balance(), 1);
    }
    // The plan committed, both players placed, the pools emptied.
    void prepare(const CoopPlan& plan = {})
    {
        commit(plan);
        std::memset(at(VELK_PLAYER_RECORD), 0, VELK_PLAYER_RECORD_BYTES);
        std::memset(at(VELK_VEHICLE_RECORD), 0, VELK_VEHICLE_RECORD_BYTES);
        std::memset(at(VELK_GAME_STATE_BLOCK), 0, VELK_GAME_STATE_BLOCK_BYTES);
        std::memset(at(VELK_ENEMY_POOL), 0, VELK_ENEMY_SLOTS * VELK_ENEMY_BYTES);
        std::memset(at(VELK_SECONDARY_POOL), 0, VELK_SECONDARY_SLOTS * VELK_SECONDARY_BYTES);
        std::memset(at(VELK_EFFECT_POOL), 0, VELK_EFFECT_SLOTS * VELK_EFFECT_BYTES);
        std::memset(at(VELK_PARTICLE_POOL), 0, VELK_PARTICLE_SLOTS * VELK_PARTICLE_BYTES);
        std::memset(at(VELK_SHOT_TABLE), 0, VELK_SHOT_COUNT * VELK_SHOT_RECORD_BYTES);
        std::memset(at(k_answer), 0, 0x100);
        stage_play();
        poke(VELK_PLAYER_RECORD + 3, 1);
        poke_word(VELK_PLAYER_RECORD + 0x08, 100u << 16);
        poke_word(VELK_PLAYER_RECORD + 0x0C, 100u << 16);
        velk_coop_set_enrolled(1);
        std::memset(partner(), 0, VELK_COOP_BODY_BYTES);
        partner()[0] = partner()[3] = partner()[4] = 1;
        partner()[92] = 20;
        partner()[k_marker] = 1;
        set_partner_word(0x08, 300u << 16);
        set_partner_word(0x0C, 100u << 16);
        poke_word(k_answer + 0x40, 0); // filled by the tests that run pools
    }
    void set_partner_word(u32 offset, u32 v) { std::memcpy(partner() + offset, &v, 4); }
    static void enemy(u32 slot, u8 kind, s16 x, s16 y = 100)
    {
        const u32 a = enemy_at(slot);
        poke(a + 0, 1);
        poke(a + 1, kind);
        poke(a + 3, 1);
        poke(a + 4, 1);
        psx_mod_write_half(a + 10, u16(x));
        psx_mod_write_half(a + 14, u16(y));
        poke(a + 92, 40);
    }
    // The update routines of the pools: the stand-in's own.
    void pool_updates()
    {
        poke_word(k_answer + 0x40, guest_symbol("coop_combat_game", "game_enemy_update"));
        poke_word(k_answer + 0x44, guest_symbol("coop_combat_game", "game_secondary_update"));
    }
    // Runs calls {address, a0, a1}; the results.
    std::vector<u32> calls_of(const std::vector<std::array<u32, 3>>& ops)
    {
        return run_calls("coop_combat_game", "coop combat done\n", ops);
    }
    u32 call(u32 address, u32 a0, u32 a1 = 0) { return calls_of({{address, a0, a1}})[0]; }
    std::vector<CombatCall> log()
    {
        std::vector<CombatCall> out(word(k_coop_log));
        for (size_t i = 0; i < out.size(); i++) {
            u32 e[8];
            std::memcpy(e, at(k_coop_log + 4 + 32 * u32(i)), 32);
            out[i] = {e[0], e[1], e[2], e[3] & 0xFF, (e[3] >> 8) & 0xFF, (e[3] >> 16) & 0xFF, e[3] >> 24,
                      s32(e[4]), s32(e[5]), e[6], e[7]};
        }
        return out;
    }
    // The seat markers of the logged calls of id, in order.
    std::vector<u32> markers(u32 id)
    {
        std::vector<u32> m;
        for (const CombatCall& c : log())
            if (c.id == id)
                m.push_back(c.marker);
        return m;
    }
    static std::string python(const char* verb, const Json& state)
    {
        ScratchDir d;
        write_file(d / "state.json", state.dump());
        const ProcessRun py = run_process(
            {"python3", CORVANE_SOURCE_DIR "/tests/game/coop/coop_combat_model.py", verb, (d / "state.json").string()});
        EXPECT_EQ(py.status, 0) << py.err;
        return py.out;
    }
};
