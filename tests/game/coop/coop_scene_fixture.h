// What the scene tests share: the stand-in game coop_scene_game (the game's script, menu,
// death, save and scene routines at their addresses), both players in stage play (the first
// player at (100, 100), the partner at (300, 100), each carrying its seat marker in record byte
// +0xE0 so the log shows who was in the record) and the script and log readers.
#pragma once

#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_state.h"
#include "tests/game/coop/coop_fixture.h"
#include "runtime/ports/sio_pad.h"
#include "tests/support/mod_counter.h"

inline constexpr u32 k_scene_answer = 0x80150000u;

// One logged call of coop_scene_game.
struct SceneCall {
    u32 id, a0, a1, marker, campaign, sub_mode, health, held, previous, pressed, ride_start, palette;
    u32 page, step, selection, menu_byte, state;
};

class CoopSceneTest : public CoopTest {
protected:
    VelkCoopLifecycle& life() { return g_velk_coop_life; }

    void prepare(const CoopPlan& plan = {})
    {
        enrolled_partner(plan);
        std::memset(at(k_scene_answer), 0, 0x100);
        poke(VELK_PLAYER_RECORD + 3, 1);
        poke_word(VELK_PLAYER_RECORD + 0x08, 100u << 16);
        poke_word(VELK_PLAYER_RECORD + 0x0C, 100u << 16);
        partner()[0xE0] = 1;
        set_partner_word(0x08, 300 << 16);
        set_partner_word(0x0C, 100 << 16);
    }
    // Runs calls {address, a0, a1}; their results.
    std::vector<u32> calls_of(const std::vector<std::array<u32, 3>>& ops)
    {
        return run_calls("coop_scene_game", "coop scene done\n", ops);
    }
    u32 call(u32 address, u32 a0 = 0, u32 a1 = 0) { return calls_of({{address, a0, a1}})[0]; }
    std::vector<SceneCall> log()
    {
        return log_rows<12, SceneCall>([](const u32* e) {
            return SceneCall{e[0],       e[1],          e[2],       e[3] & 0xFF, (e[3] >> 8) & 0xFF, (e[3] >> 16) & 0xFF,
                             e[3] >> 24, e[4] & 0xFFFF, e[4] >> 16, e[5],        e[6],               e[7],
                             e[8] & 0xFF, (e[8] >> 8) & 0xFF, (e[8] >> 16) & 0xFF, e[8] >> 24, e[9]};
        });
    }
    std::vector<u32> ids() { return ids_of(log()); }
    void set_partner_word(u32 offset, s32 v) { std::memcpy(partner() + offset, &v, 4); }
    // The seat's buttons as the game reads them (active high, the game's byte order).
    static void pad(int seat, u16 game_word)
    {
        sio_set_pad_state_slot(u32(seat), u16(~((game_word >> 8) | (game_word << 8))));
    }
};
