// The camera update filter and the unified camera in the stand-in game: the leash at 240
// pixels and when it does not apply, the death line, the seat whose camera update runs, both
// players out, and the shared target (midpoint, partner alone, partner owning the script).
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_state.h"
#include "tests/game/coop/coop_fixture.h"

namespace {

constexpr u32 k_camera_update = VELK_CAMERA_UPDATE, k_target_y = VELK_CAMERA_TARGET_A, k_target_x = VELK_CAMERA_TARGET_B;
constexpr u32 k_first_x = VELK_PLAYER_RECORD + 0x08, k_first_y = VELK_PLAYER_RECORD + 0x0C;
constexpr u32 k_first_previous_x = VELK_PLAYER_RECORD + 0x18;
constexpr u32 k_camera_y = 0x801419BE, k_lower_limit = 0x801419D8;

class CoopCamera : public CoopTest {
protected:
    void SetUp() override
    {
        CoopTest::SetUp();
        prepare();
    }
    // Both players alive and standing still 100 pixels apart; no script, no hold.
    void prepare()
    {
        enrolled_partner();
        place_first(100 << 16, 100 << 16);
        place_partner(200 << 16, 200 << 16);
        poke_word(k_first_y, 120u << 16);
        set_partner_word(0x0C, 120 << 16);
        psx_mod_write_half(k_camera_y, 0);
        psx_mod_write_half(k_lower_limit, 0);
    }
    static void place_first(s32 x, s32 previous)
    {
        poke_word(k_first_x, u32(x));
        poke_word(k_first_previous_x, u32(previous));
    }
    static void place_partner(s32 x, s32 previous)
    {
        set_partner_word(0x08, x);
        set_partner_word(0x18, previous);
    }
    // One call of routine; its result.
    u32 call(u32 routine)
    {
        script({{1, routine, 0}});
        play();
        return script_result(0);
    }
    size_t logged(u32 id)
    {
        size_t n = 0;
        for (const CoopCall& c : calls())
            n += c.id == id;
        return n;
    }
};

} // namespace

TEST_F(CoopCamera, TheLeashHoldsBackThePlayerWalkingAwayBeyondTwoHundredFortyPixels)
{
    struct Case {
        const char* what;
        s32 first_x, first_previous, partner_x, partner_previous;
        s32 want_first, want_partner;
    } cases[] = {
        // Exactly 240 pixels apart is allowed.
        {"first at 240", 340 << 16, (340 << 16) - 1, 100 << 16, 100 << 16, 340 << 16, 100 << 16},
        {"first one sub-pixel more", (340 << 16) + 1, 340 << 16, 100 << 16, 100 << 16, 340 << 16, 100 << 16},
        {"first walking back", (340 << 16) + 1, (340 << 16) + 5, 100 << 16, 100 << 16, (340 << 16) + 1, 100 << 16},
        {"partner walking away left", 340 << 16, 340 << 16, (100 << 16) - 1, 100 << 16, 340 << 16, 100 << 16},
        {"partner right of the first", 100 << 16, 100 << 16, (340 << 16) + 1, 340 << 16, 100 << 16, 340 << 16},
        {"both walking apart", (340 << 16) + 2, (340 << 16) + 1, 100 << 16, (100 << 16) + 1, (340 << 16) + 1,
         (100 << 16) + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        place_first(c.first_x, c.first_previous);
        place_partner(c.partner_x, c.partner_previous);
        EXPECT_EQ(call(k_camera_update), 0xCAu) << "the game's update runs";
        EXPECT_EQ(s32(word(k_first_x)), c.want_first);
        EXPECT_EQ(partner_word(0x08), c.want_partner);
    }
}

TEST_F(CoopCamera, TheLeashNeverAppliesWithSplitViewsARiderAScriptOrAHold)
{
    const char* cases[] = {"split views", "first rides", "partner rides", "script", "scene hold", "ride hold"};
    for (const std::string what : cases) {
        SCOPED_TRACE(what);
        prepare();
        place_first((340 << 16) + 1, 340 << 16);
        if (what == "split views")
            g_velk_coop.split_views = 1;
        else if (what == "first rides")
            poke(VELK_PLAYER_RIDE_BYTE, 1);
        else if (what == "partner rides")
            partner()[197] = 1;
        else if (what == "script")
            g_velk_coop_life.script_active = 1;
        else
            poke(what == "scene hold" ? 0x801721D0 : 0x801721DC, 1);
        call(k_camera_update);
        EXPECT_EQ(s32(word(k_first_x)), (340 << 16) + 1);
    }
}

TEST_F(CoopCamera, APlayerEightPixelsBelowTheDeathLineIsKilled)
{
    // The line: the larger of the camera's position and its lower limit, plus 256.
    psx_mod_write_half(k_camera_y, 40);
    psx_mod_write_half(k_lower_limit, 30);
    poke_word(k_first_y, u32(40 + 256 + 7) << 16);
    set_partner_word(0x0C, (40 + 256 + 8) << 16);
    call(k_camera_update);
    EXPECT_EQ(byte(VELK_PLAYER_HEALTH_BYTE), 20) << "7 pixels below: alive";
    EXPECT_EQ(partner()[0x5C], 0x80);
    poke_word(k_first_y, u32(40 + 256 + 8) << 16);
    psx_mod_write_half(k_lower_limit, 41); // now the limit is the larger
    call(k_camera_update);
    EXPECT_EQ(byte(VELK_PLAYER_HEALTH_BYTE), 20) << "the line moved down with the limit";
    psx_mod_write_half(k_lower_limit, 40);
    call(k_camera_update);
    EXPECT_EQ(byte(VELK_PLAYER_HEALTH_BYTE), 0x80);
}

TEST_F(CoopCamera, TheCameraFollowsTheFirstPlayerThePartnerOrNobody)
{
    // The first player alive: its own update.
    EXPECT_EQ(call(k_camera_update), 0xCAu);
    ASSERT_EQ(logged(k_camera_update), 1u);
    EXPECT_EQ(calls()[0].player_word & 0xFF00, 0u);
    // The first player dead: the update runs in the partner's seat.
    poke(VELK_PLAYER_HEALTH_BYTE, 0);
    partner()[1] = 0x5A;
    EXPECT_EQ(call(k_camera_update), 0xCAu);
    ASSERT_EQ(logged(k_camera_update), 1u);
    EXPECT_EQ(calls()[0].player_word >> 8 & 0xFF, 0x5Au);
    EXPECT_EQ(g_velk_coop.projected, 0u);
    // Both out and no script: the game's update is skipped and the camera stays.
    partner()[4] = 2;
    EXPECT_EQ(call(k_camera_update), 0u);
    EXPECT_EQ(logged(k_camera_update), 0u);
    poke(VELK_SUB_MODE_BYTE, 1);
    EXPECT_EQ(call(k_camera_update), 0u) << "also in sub-mode 1";
    poke(VELK_SUB_MODE_BYTE, 0);
    // Out of play by the active bytes alone: one dying player is enough to skip the update,
    // none leaves it to the game.
    poke(VELK_PLAYER_HEALTH_BYTE, 20);
    poke(VELK_PLAYER_RECORD + 0, 0);
    partner()[0] = 0;
    EXPECT_EQ(call(k_camera_update), 0u);
    partner()[4] = 1;
    EXPECT_EQ(call(k_camera_update), 0xCAu);
    // Health is the low 7 bits: a player the death line killed (0x80) counts as out.
    const u8 partner_health = partner()[0x5C];
    poke(VELK_PLAYER_HEALTH_BYTE, 0x80);
    EXPECT_EQ(call(k_camera_update), 0u) << "the first player at health 0x80";
    poke(VELK_PLAYER_HEALTH_BYTE, 20);
    partner()[0x5C] = 0x80;
    EXPECT_EQ(call(k_camera_update), 0u) << "the partner at health 0x80";
    partner()[0x5C] = 0x81;
    EXPECT_EQ(call(k_camera_update), 0xCAu) << "health 1 with the high bit set";
    partner()[0x5C] = partner_health;
    poke(VELK_PLAYER_RECORD + 0, 1);
    partner()[0] = 1;
    // A script owned by the partner still runs the update, in its seat.
    partner()[4] = 1;
    poke(VELK_PLAYER_HEALTH_BYTE, 20);
    g_velk_coop_life.script_active = 1;
    g_velk_coop_life.script_owner = 1;
    EXPECT_EQ(call(k_camera_update), 0xCAu);
    ASSERT_EQ(logged(k_camera_update), 1u);
    EXPECT_EQ(calls()[0].player_word >> 8 & 0xFF, 0x5Au);
}

TEST_F(CoopCamera, TheTargetIsTheMidpointThePartnerAloneOrTheScriptOwner)
{
    // Each routine sees the shared coordinate in the first player's word, which is put back.
    struct Case {
        const char* what;
        u32 routine;
        s32 first, partner;
        u8 first_health;
        s32 owner; // -1: no script
        s32 want;
    } cases[] = {
        {"midpoint x", k_target_x, 100 << 16, 301 << 16, 20, -1, (401 << 16) / 2},
        {"midpoint y rounds toward zero", k_target_y, -3, 0, 20, -1, -1},
        {"first dead: the partner", k_target_x, 100 << 16, 301 << 16, 0, -1, 301 << 16},
        {"partner's script: the partner", k_target_y, 100 << 16, 50 << 16, 20, 1, 50 << 16},
        {"far apart without overflow", k_target_x, 0x7FFF0000, 0x7FFF0000, 20, -1, 0x7FFF0000},
        {"first player's script: its own", k_target_x, 100 << 16, 301 << 16, 20, 0, 100 << 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        const u32 coordinate = c.routine == k_target_x ? k_first_x : k_first_y;
        poke_word(coordinate, u32(c.first));
        set_partner_word(c.routine == k_target_x ? 0x08 : 0x0C, c.partner);
        poke(VELK_PLAYER_HEALTH_BYTE, c.first_health);
        g_velk_coop_life.script_active = c.owner >= 0;
        g_velk_coop_life.script_owner = u32(c.owner < 0 ? 0 : c.owner);
        EXPECT_EQ(s32(call(c.routine)), c.want);
        EXPECT_EQ(s32(word(coordinate)), c.first);
    }
}

TEST_F(CoopCamera, TheTargetIsTheGamesOwnWithoutAPartnerToShareIt)
{
    const char* cases[] = {"partner dying", "partner hidden by a warp", "scene hold", "split views"};
    for (const std::string what : cases) {
        SCOPED_TRACE(what);
        prepare();
        if (what == "partner dying")
            partner()[4] = 2;
        else if (what == "partner hidden by a warp")
            g_velk_coop_life.warp_phase = 1; // anchored on the first player
        else if (what == "scene hold")
            poke(0x801721D0, 1);
        else
            g_velk_coop.split_views = 1;
        EXPECT_EQ(s32(call(k_target_x)), 100 << 16);
    }
}

TEST_F(CoopCamera, SubModeTwoNeverSkipsTheCameraUpdate)
{
    // Both out and no script, as when the update is skipped in sub-modes 0 and 1.
    poke(VELK_PLAYER_HEALTH_BYTE, 0);
    partner()[4] = 2;
    ASSERT_EQ(call(k_camera_update), 0u);
    poke(VELK_SUB_MODE_BYTE, 2);
    EXPECT_EQ(call(k_camera_update), 0xCAu) << "the game's own update";
    EXPECT_EQ(logged(k_camera_update), 1u);
}

TEST_F(CoopCamera, TheCameraBoundsFollowTheSeatWhoseUpdateRan)
{
    // The bounds run the camera limits in the other seat's record while that seat lives: the
    // partner's after the first player's update, the first player's after the partner's.
    constexpr u32 k_camera_limits = 0x80027BE4;
    struct Case {
        const char* what;
        bool first_dead;
        s32 owner;
        std::vector<u32> limits_seats; // the seat marker of each logged limits call
    } cases[] = {
        {"both alive: the first player's update", false, -1, {0x5A}},
        {"the partner's script: its update", false, 1, {0}},
        {"the first player dead: the partner's update, no one else", true, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        poke(0x801419F4, 1); // the camera's first layer is live
        partner()[1] = 0x5A;
        if (c.first_dead)
            poke(VELK_PLAYER_HEALTH_BYTE, 0);
        g_velk_coop_life.script_active = c.owner >= 0;
        g_velk_coop_life.script_owner = u32(c.owner < 0 ? 0 : c.owner);
        EXPECT_EQ(call(k_camera_update), 0xCAu);
        std::vector<u32> seats;
        for (const CoopCall& k : calls())
            if (k.id == k_camera_limits)
                seats.push_back(k.player_word >> 8 & 0xFF);
        EXPECT_EQ(seats, c.limits_seats);
    }
}

TEST_F(CoopCamera, TheDeathLineComparesSignedPositions)
{
    struct Case {
        const char* what;
        s16 camera, limit, first_y, partner_y;
        bool first_out, partner_out;
    } cases[] = {
        {"above the top of the world", 0, 0, -100, -30000, false, false},
        {"a camera above the world: its line", -200, -300, 56 + 8, 56 + 7, true, false},
        {"a line above the world", -400, -500, -144 + 8, -144 + 7, true, false},
        {"the partner below a line above the world", -400, -500, -144 + 7, -144 + 8, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        psx_mod_write_half(k_camera_y, u16(c.camera));
        psx_mod_write_half(k_lower_limit, u16(c.limit));
        poke_word(k_first_y, u32(c.first_y) << 16);
        set_partner_word(0x0C, s32(u32(c.partner_y) << 16));
        call(k_camera_update);
        EXPECT_EQ(byte(VELK_PLAYER_HEALTH_BYTE), c.first_out ? 0x80u : 20u);
        EXPECT_EQ(partner()[0x5C], c.partner_out ? 0x80 : 20);
    }
}
