// The co-op snapshot record "velk.coop" (version 6): one walk over the core's fields and every
// co-op module's part, run to size, write, validate and read it; the readiness rule that
// refuses snapshots mid-switch; the repair of host-only resources after a state load; the
// netplay state digest and the title netplay profile.
#include <cstring>
#include <initializer_list>

#include "game/coop/coop_assets.h"
#include "game/coop/coop_audio.h"
#include "game/coop/coop_balance.h"
#include "game/coop/coop_bosses.h"
#include "game/coop/coop_cheats.h"
#include "game/coop/coop_combat.h"
#include "game/coop/coop_lifecycle_record.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_snare.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_state.h"
#include "game/features/velk_diagnostics.h"
#include "game/features/velk_widescreen.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "render/pipeline/render_pass.h"

namespace {

// Saves, checks and restores the co-op state by running walk() over it. velk_coop_snapshot_bytes
// gives the buffer size for the write, and validate is meant to accept a record before read loads
// it. Write and validate first ask velk_coop_snapshot_ready, which says no while a seat switch or
// nested call is under way. After a load, velk_coop_snapshot_resources_restored rebuilds what the
// record leaves out. The digest follows its own path over a narrower choice of the state and is
// handed to netplay through the profile.
VelkCoopState& s = g_velk_coop;

// Capture order of a body's pieces (body offset, length), the digest's order.
constexpr uint32_t k_pieces[6][2] = {{VELK_BODY_PLAYER, 228}, {VELK_BODY_SHOTS, 2496}, {VELK_BODY_EFFECTS, 288},
                                     {VELK_BODY_SPECIAL, 228}, {VELK_BODY_WEAPONS, 160}, {VELK_BODY_VEHICLE, 176}};

// Record order of a body's pieces: body-offset order.
constexpr uint32_t k_record_pieces[6][2] = {{VELK_BODY_PLAYER, 228}, {VELK_BODY_SHOTS, 2496},
                                            {VELK_BODY_EFFECTS, 288}, {VELK_BODY_WEAPONS, 160},
                                            {VELK_BODY_SPECIAL, 228}, {VELK_BODY_VEHICLE, 176}};

void walk_body(VelkSnapshotWalk* w, VelkCoopBody& body)
{
    // Kept because the check below looks at bytes 0 and 2 of the player record in the input after
    // the walk has moved past them.
    const uint32_t start = w->position;
    for (const auto& piece : k_record_pieces)
        velk_walk_bytes(w, body.bytes + piece[0], piece[1]);
    // A present player's character must be a hero.
    if (w->mode == VELK_WALK_VALIDATE && w->ok && w->in[start] != 0 && w->in[start + 2] > 1)
        w->ok = 0;
}

// Arena addresses and archive size are only expected to match, since loading a record does not
// move the buffers; the loaded flag alone is handed over as state.
void walk_hero(VelkSnapshotWalk* w, VelkCoopAssets& hero)
{
    velk_walk_require(w, int(hero.prepared));
    for (uint32_t address : hero.arena)
        velk_walk_expect(w, address);
    velk_walk_expect(w, hero.archive_size);
    velk_walk_state(w, &hero.loaded, 1, 1);
}

// The whole section; every mode walks the same fields.
bool walk(VelkSnapshotWalk* w)
{
    uint8_t magic[4] = {'V', 'K', 'P', 'C'};
    velk_walk_bytes(w, magic, 4);
    if (w->mode == VELK_WALK_VALIDATE || w->mode == VELK_WALK_READ) {
        // The input itself is compared, four bytes back because the walk has already passed them.
        // The local array proves nothing, as it starts out with the right letters.
        if (w->ok && std::memcmp(w->in + w->position - 4, "VKPC", 4) != 0)
            w->ok = 0;
    }
    if (!velk_coop_bosses_snapshot(w) || !velk_coop_balance_snapshot(w))
        w->ok = 0;
    velk_walk_expect(w, s.split_views);
    velk_walk_check(w, s.hud_side_by_side, 1);
    velk_walk_expect(w, s.boss_door_both);
    velk_walk_check(w, s.paragon_armor_corrick, 1);
    velk_walk_check(w, s.umber_tavish, 1);
    velk_walk_check(w, uint32_t(velk_cheats_character_enabled(0)), 1);
    velk_walk_check(w, uint32_t(velk_cheats_character_enabled(1)), 1);
    velk_walk_state(w, &s.corrick_variant, 1, 1);
    velk_walk_require(w, int(s.paragon_archive.prepared));
    velk_walk_expect(w, s.paragon_archive.size);
    velk_walk_expect(w, s.arena);
    velk_walk_expect(w, s.hud_arena);
    velk_walk_expect(w, s.diagnostic);
    walk_hero(w, s.assets[0]);
    walk_hero(w, s.assets[1]);
    // The first body starts here, so the partner's character byte lies at second_at +
    // VELK_COOP_BODY_BYTES + 2. That holds only while the constant equals the sum of the lengths
    // in k_record_pieces, 3576 bytes.
    const uint32_t second_at = w->position;
    walk_body(w, s.first);
    walk_body(w, s.second);
    const uint32_t enrolled = velk_walk_state(w, &s.enrolled, 1, 1);
    velk_walk_state(w, &s.failed, 1, 9);
    velk_walk_state(w, &s.frames, 4, 0xFFFFFFFFu);
    velk_walk_state(w, &s.previous_input, 2, 0xFFFF);
    const uint32_t counterpart = velk_walk_state(w, &s.counterpart, 1, 1);
    // An enrolled partner must have the character that counterpart names, because counterpart
    // selects the assets used on entering the seat. Without enrolment the two may differ.
    if (w->mode == VELK_WALK_VALIDATE && w->ok && enrolled &&
        counterpart != w->in[second_at + VELK_COOP_BODY_BYTES + 2])
        w->ok = 0;
    velk_walk_state(w, &s.menu_texture_owner, 1, 2);
    velk_walk_state(w, &s.local_view_seat, 1, 1);
    velk_walk_state(w, &s.world_packet_used, 4, 0x40000);
    velk_walk_state(w, &s.fixture_sequence, 4, 0xFFFFFFFFu);
    velk_walk_state(w, &s.fixture_invulnerable, 1, 3);
    uint32_t reserved = 0;
    velk_walk_u32(w, &reserved);
    if (reserved != 0)
        w->ok = 0;
    for (uint32_t table = 0; table < 4; table++)
        if (!velk_coop_banks_snapshot(w, table))
            w->ok = 0;
    if (!velk_coop_lifecycle_snapshot(w) || !velk_coop_combat_snapshot(w) || !velk_coop_snare_snapshot(w) ||
        !velk_coop_audio_snapshot(w) || !velk_coop_split_snapshot(w) || !velk_widescreen_snapshot(w))
        w->ok = 0;
    return w->ok != 0;
}

VelkSnapshotWalk walker(uint32_t mode, uint8_t* out, const uint8_t* in, uint32_t capacity)
{
    VelkSnapshotWalk w;
    w.mode = mode;
    w.out = out;
    w.in = in;
    w.capacity = capacity;
    return w;
}

} // namespace

// Runs the walk without buffers to count bytes, so a new field changes the size by itself; 0
// reports a failed walk.
uint32_t velk_coop_snapshot_bytes(void)
{
    VelkSnapshotWalk w = walker(VELK_WALK_SIZE, nullptr, nullptr, 0);
    return walk(&w) ? w.position : 0;
}

int velk_coop_snapshot_write(uint8_t* buffer, uint32_t capacity)
{
    if (!buffer || !velk_coop_snapshot_ready())
        return 0;
    VelkSnapshotWalk w = walker(VELK_WALK_WRITE, buffer, nullptr, capacity);
    // Capacity must be the exact size: a buffer even one byte larger makes this return 0.
    return walk(&w) && w.position == capacity;
}

int velk_coop_snapshot_validate(const uint8_t* data, uint32_t size)
{
    if (!data || !velk_coop_snapshot_ready())
        return 0;
    VelkSnapshotWalk w = walker(VELK_WALK_VALIDATE, nullptr, data, size);
    return walk(&w) && w.position == size;
}

// Expects data that velk_coop_snapshot_validate has accepted: null, readiness and trailing bytes
// are tested there and not here.
int velk_coop_snapshot_read(const uint8_t* data, uint32_t size)
{
    VelkSnapshotWalk w = walker(VELK_WALK_READ, nullptr, data, size);
    return walk(&w);
}

int velk_coop_snapshot_ready(void)
{
    if (!s.assets[0].prepared || !s.assets[1].prepared || !s.paragon_archive.prepared || !s.diagnostic ||
        !s.arena || !s.hud_arena)
        return 0;
    if (s.inside || s.rendering)
        return 0;
    // A state taken while projected could not be finished after a load: leaving the seat needs
    // saved_resources and saved_dirty, which walk() does not carry.
    if (s.projected || s.camera_call || s.camera_update_call || s.hud_call || s.upload_guard || s.local_view_call ||
        s.saved_cheat || psx_mod_local_view_scope())
        return 0;
    return velk_coop_lifecycle_ready() && velk_coop_combat_ready() && velk_coop_snare_ready() &&
           velk_coop_audio_snapshot_ready() && velk_coop_split_ready() && velk_widescreen_snapshot_ready() &&
           velk_diagnostics_snapshot_ready() && velk_cheats_snapshot_ready() && velk_coop_bosses_ready() &&
           velk_coop_balance_ready();
}

void velk_coop_snapshot_resources_restored(void)
{
    // Runs first because the variant and the source offset below both depend on the cheat flags.
    velk_cheats_restore();
    const uint32_t variant = s.counterpart == 1 && psx_mod_read_byte(VELK_VARIANT_BYTE) != 0
                                 ? 1
                                 : uint32_t(velk_cheats_character_enabled(0));
    if (variant != s.corrick_variant) {
        s.corrick_variant = variant;
        s.assets[0].loaded = 0;
    }
    // Copies sixteen halfwords, 32 bytes, between two arena buffers of character 1; with that
    // character's cheat flag on, the source starts 416 bytes further in.
    if (s.enrolled && s.counterpart == 1) {
        const uint32_t from = s.assets[1].arena[2] + (velk_cheats_character_enabled(1) ? 416 : 0);
        for (uint32_t i = 0; i < 16; i++)
            psx_mod_write_half(s.assets[1].arena[3] + 2 * i, psx_mod_read_half(from + 2 * i));
    }
    // The last two ranges adjoin, so 0xA000 to 0xBFFF is covered whole. The resolver is set again
    // afterwards because it is a host function pointer, which the record does not hold.
    for (uint32_t first : {0x6000u, 0x8000u, 0xA000u, 0xB000u})
        psx_mod_forget_texture_bank_range(first, 0x1000);
    psx_mod_set_texture_bank_resolver(velk_coop_resolve_texture_bank);
}

// Takes the running hash in and returns it extended, so calls chain; n of 0 gives it back
// unchanged, and the multiplication wraps at 32 bits.
uint32_t velk_fnv1a(uint32_t hash, const void* bytes, uint32_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < n; i++)
        hash = (hash ^ p[i]) * 16777619u;
    return hash;
}

// Low byte first whatever the host's byte order: 0x11223344 is hashed as 44, 33, 22, 11.
uint32_t velk_fnv1a_u32(uint32_t hash, uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return velk_fnv1a(hash, b, 4);
}

uint32_t velk_coop_state_digest(void)
{
    uint32_t h = velk_coop_bosses_digest(VELK_FNV_BASIS);
    h = velk_coop_balance_digest(h);
    const uint32_t values[13] = {s.split_views,
                                 s.boss_door_both,
                                 s.paragon_armor_corrick,
                                 s.umber_tavish,
                                 uint32_t(velk_cheats_character_enabled(0)),
                                 uint32_t(velk_cheats_character_enabled(1)),
                                 s.corrick_variant,
                                 s.enrolled,
                                 s.failed,
                                 s.projected,
                                 s.counterpart,
                                 s.previous_input & 0xFFFF,
                                 s.frames};
    for (uint32_t v : values)
        h = velk_fnv1a_u32(h, v);
    for (const auto& piece : k_pieces)
        h = velk_fnv1a(h, s.second.bytes + piece[0], piece[1]);
    // s.first is current only while projected. Otherwise it is a copy left from the last switch,
    // and the first player's state is live in guest memory.
    if (s.projected) {
        for (const auto& piece : k_pieces)
            h = velk_fnv1a(h, s.first.bytes + piece[0], piece[1]);
        h = velk_fnv1a_u32(h, s.saved_dirty);
        h = velk_fnv1a_u32(h, s.saved_cheat);
        for (uint32_t w : s.saved_resources)
            h = velk_fnv1a_u32(h, w);
    }
    h = velk_coop_lifecycle_digest(h);
    h = velk_coop_combat_digest(h);
    return velk_coop_split_digest(h);
}

// Built once on the first call and kept for the program's life, so the pointer stays valid. The
// 32-bit digest is widened to 64 bits with a zero upper half.
const ZUDIvaNetplayProfile* velk_coop_netplay_profile(void)
{
    static const ZUDIvaNetplayProfile profile = {
        "velk.coop",
        velk_coop_build_identity(),
        0,
        0,
        1,
        1,
        "velk.widescreen",
        [] { return uint64_t(velk_coop_state_digest()); },
        1,
        "velk.coop",
        "coop",
        "cameras",
        "split",
    };
    return &profile;
}
