// Snare contacts in the stand-in game: the other body's contact run on the mirror with the
// set's kept flags and copied back, each set keeping its own flags, an ineligible body or a
// reallocated slot clearing its entry, an address inside the shot table but off a slot start
// ignored, the opened snare expiring for the other body's vertical contact, the digest part
// against the Python FNV-1a and the snapshot part refused for another mirror.
#include "game/coop/coop_snare.h"
#include "tests/game/coop/coop_combat_fixture.h"

namespace {

constexpr u32 k_side = 0x8002E294u, k_hang = 0x8002E380u, k_stand = 0x8002C36Cu, k_opened = 0x800931A8u;
constexpr u32 k_slot = 3;
constexpr u32 k_shot = VELK_SHOT_TABLE + k_slot * VELK_SHOT_RECORD_BYTES;

class CoopSnare : public CoopCombatTest {
protected:
    VelkCoopSnare& n() { return g_velk_coop_snare; }
    void SetUp() override
    {
        CoopCombatTest::SetUp();
        ASSERT_EQ(velk_register_coop_snare(), 1);
        ready();
    }
    // The first hero in the record standing, the second hero's body standing on ground, the
    // snare at slot 3 and the stand-in's contact answers.
    void ready()
    {
        prepare();
        poke(VELK_PLAYER_RECORD + 2, 0);
        poke(VELK_PLAYER_RECORD + 5, 2);
        partner()[2] = 1;
        partner()[5] = 2;
        set_partner_word(0x68, 0x80130000u);
        snare(k_shot);
        poke(k_answer + 0x20, 0x10); // the record player's own contact bytes
        poke(k_answer + 0x21, 0x11);
        poke_word(k_answer + 0x30, 0x44);
        side(0x05, 0x02);
        poke(k_answer + 0x72, 0xFF);
        poke(k_answer + 0x73, 0x5A);
        psx_mod_write_half(k_answer + 0x74, 0x1234);
        psx_mod_write_half(k_answer + 0x76, 0x0456);
        poke_word(k_answer + 0x7C, 0xA1B2C3D4u);
    }
    static void snare(u32 shot)
    {
        poke(shot + 0, 1);
        poke(shot + 1, 1);
        poke(shot + 117, 1);
        poke_word(shot + 104, 0x80108800u);
    }
    static void side(u8 flags, u8 extra)
    {
        poke(k_answer + 0x70, flags);
        poke(k_answer + 0x71, extra);
    }
    std::vector<u32> ids()
    {
        std::vector<u32> out;
        for (const CombatCall& c : log())
            out.push_back(c.id);
        return out;
    }
};

TEST_F(CoopSnare, TheOtherHeroTouchesTheSnareThroughTheMirrorAndKeepsItsOwnFlags)
{
    const u32 mirror = n().mirror;
    ASSERT_NE(mirror, 0u);
    EXPECT_GE(coop_counter("velk.coop.tavish-snare-body-mirror"), mirror) << "the counter adds the mirror's address";
    const uint64_t queries = coop_counter("velk.coop.tavish-snare-queries"),
                   sides = coop_counter("velk.coop.tavish-snare-side-contacts"),
                   expired = coop_counter("velk.coop.tavish-snare-vertical-expirations");
    EXPECT_EQ(call(k_solid, k_shot, 0x99), 0x44u);
    EXPECT_EQ(ids(), (std::vector<u32>{k_solid, k_side, k_stand})) << "no hang contact without a +118 byte";
    const std::vector<CombatCall> first = log();
    EXPECT_EQ(first[0].marker, 0u);
    EXPECT_EQ(first[0].a1, 0x99u);
    EXPECT_EQ(first[1].a1, mirror);
    EXPECT_EQ(first[1].contacts & 0xFFFF, 0u) << "the mirror's contact starts from the set's empty entry";
    EXPECT_EQ(first[2].a1, 0u) << "a2 of the stand contact";
    EXPECT_EQ(n().contacts[0][k_slot][0], 0x05);
    EXPECT_EQ(n().contacts[0][k_slot][1], 0x02);
    EXPECT_EQ(byte(k_shot + 114), 0x10) << "the record player's own bytes are put back";
    EXPECT_EQ(byte(k_shot + 118), 0x11);
    // Back into the body: x, +74 and +113 with the vertical bit 2 kept to bits 0, 1 and 3.
    u16 x;
    std::memcpy(&x, partner() + 10, 2);
    EXPECT_EQ(x, 0x1234);
    std::memcpy(&x, partner() + 14, 2);
    EXPECT_EQ(x, 0x0456);
    u32 held;
    std::memcpy(&held, partner() + 108, 4);
    EXPECT_EQ(held, 0xA1B2C3D4u);
    EXPECT_EQ(partner()[74], 0x5A);
    EXPECT_EQ(partner()[113], 0x0B);
    EXPECT_EQ(coop_counter("velk.coop.tavish-snare-queries") - queries, 1u);
    EXPECT_EQ(coop_counter("velk.coop.tavish-snare-side-contacts") - sides, 1u);

    // The next contact starts from the entry and hangs with its flags (+118 positive).
    side(0x08, 0x80);
    call(k_solid, k_shot);
    EXPECT_EQ(ids(), (std::vector<u32>{k_solid, k_side, k_hang, k_stand}));
    EXPECT_EQ(log()[1].contacts & 0xFFFF, 0x0205u);
    EXPECT_EQ(log()[2].a1, 0x05u) << "a2 of the hang contact";
    EXPECT_EQ(partner()[113], 0x07) << "bit 3 keeps bits 0-2";
    EXPECT_EQ(coop_counter("velk.coop.tavish-snare-side-contacts") - sides, 1u);
    call(k_solid, k_shot);
    EXPECT_EQ(ids(), (std::vector<u32>{k_solid, k_side, k_stand})) << "+118 of 0x80 is negative";

    // The partner in the record (with its own shots): set 1, the first player's body the other one.
    poke(VELK_PLAYER_RECORD + 2, 1);
    partner()[2] = 0;
    velk_coop_enter_second();
    snare(k_shot);
    u8* first_body = g_velk_coop.first.bytes;
    std::memcpy(first_body + 0x68, "\x01\x00\x13\x80", 4);
    side(0x0A, 0x01);
    call(k_solid, k_shot);
    EXPECT_EQ(log()[0].marker, 1u);
    EXPECT_EQ(n().contacts[1][k_slot][0], 0x0A);
    EXPECT_EQ(n().contacts[0][k_slot][0], 0x08) << "set 0 keeps its own";
    EXPECT_EQ(first_body[113], 0x07);

    // The opened snare (state 2) expires with the current set's vertical bits only.
    poke(k_shot + 4, 2);
    poke(k_shot + 114, 0x40);
    poke_word(k_answer + 0x78, 0x66);
    EXPECT_EQ(call(k_opened, k_shot, 7), 0x66u);
    EXPECT_EQ(log()[0].contacts & 0xFF, 0x48u);
    EXPECT_EQ(byte(k_shot + 114), 0x40);
    EXPECT_EQ(coop_counter("velk.coop.tavish-snare-vertical-expirations") - expired, 1u);
    velk_coop_leave_second();
    poke(k_shot + 4, 2);
    poke(k_shot + 114, 0x40);
    n().contacts[0][k_slot][0] = 0x03;
    EXPECT_EQ(call(k_opened, k_shot, 7), 0x66u);
    EXPECT_EQ(log()[0].contacts & 0xFF, 0x40u) << "no vertical contact: the game's own update";
    EXPECT_EQ(coop_counter("velk.coop.tavish-snare-vertical-expirations") - expired, 1u);
}

TEST_F(CoopSnare, OnlySnareSlotsAndEligibleBodiesAreTouched)
{
    // Off a slot start, another kind, another update word: the game's contact alone.
    const u32 off = k_shot + 4;
    snare(off);
    const std::pair<const char*, std::function<void()>> ignored[] = {
        {"inside the table, off a slot start", [] {}},
        {"kind 2", [] { poke(k_shot + 1, 2); }},
        {"+117 zero", [] { poke(k_shot + 117, 0); }},
        {"another update", [] { poke_word(k_shot + 104, 0x80108804u); }},
        {"inactive", [] { poke(k_shot, 0); }},
    };
    for (const auto& [what, change] : ignored) {
        SCOPED_TRACE(what);
        snare(k_shot);
        change();
        const u32 a0 = std::string(what).find("off a slot") != std::string::npos ? off : k_shot;
        call(k_solid, a0);
        EXPECT_EQ(ids(), (std::vector<u32>{k_solid, k_solid})) << "run for the partner too by combat routing";
    }

    // An ineligible body clears its entry at the next contact.
    snare(k_shot);
    const struct {
        const char* what;
        std::function<void(u8*)> change; // on the partner body
    } bodies[] = {
        {"the body is the first hero", [](u8* p) { p[2] = 0; }},
        {"the body in the air", [](u8* p) { std::memset(p + 0x68, 0, 4); }},
        {"the body in sub-state 1", [](u8* p) { p[5] = 1; }},
        {"the body hanging in a pose outside its mask", [](u8* p) { p[0x67] = 255, p[5] = 8; }},
        {"the body riding", [](u8* p) { p[0xC5] = 1; }},
        {"the record player is the second hero", [](u8*) { poke(VELK_PLAYER_RECORD + 2, 1); }},
        {"the record player frozen", [](u8*) { poke(VELK_PLAYER_RECORD + 0xBC, 1); }},
        {"an encounter result", [](u8*) { poke(0x801721CFu, 1); }},
        {"the partner dead", [](u8* p) { p[92] = 0; }},
    };
    for (const auto& c : bodies) {
        SCOPED_TRACE(c.what);
        ready();
        call(k_solid, k_shot);
        ASSERT_EQ(n().contacts[0][k_slot][0], 0x05) << "eligible first";
        n().contacts[1][k_slot][0] = 0x0C;
        c.change(partner());
        call(k_solid, k_shot);
        EXPECT_EQ(ids(), (std::vector<u32>{k_solid})) << "no mirror contact";
        EXPECT_EQ(n().contacts[0][k_slot][0], 0);
        EXPECT_EQ(n().contacts[0][k_slot][1], 0);
        EXPECT_EQ(n().contacts[1][k_slot][0], 0x0C);
    }
    // Poses allowed with +0x67 set: a hang of 255 in a pose of its mask.
    ready();
    partner()[5] = 7;
    partner()[0x67] = 255;
    call(k_solid, k_shot);
    EXPECT_EQ(n().contacts[0][k_slot][0], 0x05);

    // A slot allocated again forgets that set's flags only; off-slot addresses and sets above 1
    // are ignored.
    n().contacts[1][k_slot][0] = 0x0C;
    velk_coop_snare_forget(off, 0);
    velk_coop_snare_forget(k_shot, 2);
    EXPECT_EQ(n().contacts[0][k_slot][0], 0x05);
    velk_coop_snare_forget(k_shot, 0);
    EXPECT_EQ(n().contacts[0][k_slot][0], 0);
    EXPECT_EQ(n().contacts[1][k_slot][0], 0x0C);
    n().contacts[1][0][1] = n().contacts[1][15][0] = 0x0C;
    velk_coop_snare_forget(VELK_SHOT_TABLE, 1);
    velk_coop_snare_forget(VELK_SHOT_TABLE + 15 * VELK_SHOT_RECORD_BYTES, 1);
    EXPECT_EQ(n().contacts[1][0][1], 0) << "the first slot";
    EXPECT_EQ(n().contacts[1][15][0], 0) << "the last slot";
}

TEST_F(CoopSnare, TheDigestIsFnvAndASnapshotOfAnotherMirrorIsRefused)
{
    for (u32 i = 0; i < 64; i++)
        (&n().contacts[0][0][0])[i] = u8(i * 7 + 1);
    Json state = {{"snare", {{"contacts", std::vector<u32>()}, {"busy", 0}}}};
    for (u32 i = 0; i < 64; i++)
        state["snare"]["contacts"].push_back((&n().contacts[0][0][0])[i]);
    state["hash"] = VELK_FNV_BASIS;
    const u32 combat = velk_coop_combat_digest(VELK_FNV_BASIS);
    EXPECT_EQ(python("combat", state), std::to_string(combat) + "\n");
    n().contacts[1][15][1] ^= 1;
    EXPECT_NE(velk_coop_combat_digest(VELK_FNV_BASIS), combat);

    std::vector<u8> r(velk_coop_snapshot_bytes());
    ASSERT_EQ(velk_coop_snapshot_write(r.data(), u32(r.size())), 1);
    const VelkCoopSnare kept = n();
    std::memset(n().contacts, 0, sizeof n().contacts);
    ASSERT_EQ(velk_coop_snapshot_read(r.data(), u32(r.size())), 1);
    EXPECT_EQ(std::memcmp(n().contacts, kept.contacts, sizeof kept.contacts), 0);
    n().mirror += 16;
    std::memset(n().contacts, 0, sizeof n().contacts);
    EXPECT_EQ(velk_coop_snapshot_validate(r.data(), u32(r.size())), 0);
    EXPECT_EQ(velk_coop_snapshot_read(r.data(), u32(r.size())), 0);
    EXPECT_EQ(n().contacts[0][1][0], 0) << "a refused part changes nothing";
    // The reset zeroes the mirror's 228 bytes and nothing past them.
    n().mirror -= 16;
    for (u32 i = 0; i <= VELK_SNARE_MIRROR_BYTES; i++)
        psx_mod_write_byte(n().mirror + i, 0x5A);
    velk_coop_snare_reset();
    EXPECT_EQ(bus_bytes(n().mirror, VELK_SNARE_MIRROR_BYTES), std::vector<u8>(VELK_SNARE_MIRROR_BYTES, 0));
    EXPECT_EQ(byte(n().mirror + VELK_SNARE_MIRROR_BYTES), 0x5A);
    EXPECT_EQ(n().contacts[0][0][0], 0);
    // A busy snare holds the snapshot back.
    n().busy = 1;
    EXPECT_EQ(velk_coop_snapshot_ready(), 0);
    n().busy = 0;
}

} // namespace
