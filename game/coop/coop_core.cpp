// The co-op core's state, options and activation: the plugin "velk.coop" registers its
// hooks here, reads its options at each activation, allocates its guest memory and resets
// every co-op module; the game's player reset ends enrolment. Queries the other co-op
// modules and the game features read live here too.
#include <cstring>

#include "game/coop/coop_assets.h"
#include "game/coop/coop_balance.h"
#include "game/coop/coop_bosses.h"
#include "game/coop/coop_camera.h"
#include "game/coop/coop_cheats.h"
#include "game/coop/coop_combat.h"
#include "game/coop/coop_audio.h"
#include "game/coop/coop_hud.h"
#include "game/coop/coop_lifecycle.h"
#include "game/coop/coop_present.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_snare.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_state.h"
#include "game/coop/coop_views.h"
#include "game/features/velk_diagnostics.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "mods/runtime/psx_mod_session.h"
#include "render/pipeline/render_pass.h"

// Shared state for the co-op modules lives in one global, filled by activation and read through
// the small queries near the end. Registration only connects the hooks; the state is built when
// the activation hook runs, and a player reset later clears the partner without touching guest
// memory or the failure flag. A failed allocation or module sets s.failed while activation carries
// on, and velk_coop_ready then stays 0 even if a partner enrols. Queries about a seat must first
// settle whether its body is in the game's records or in the host copy, which s.projected tells.
VelkCoopState g_velk_coop;

namespace {

// A second name for the global, not a copy: writes through s are what the other modules see in
// g_velk_coop.
VelkCoopState& s = g_velk_coop;

// The option's value compared as a whole text; absent or too long for the buffer is no match.
bool option_is(const char* key, uint32_t buffer, const char* value)
{
    // The buffer argument is the size handed to the reader, so callers must keep it at 24 or less.
    char text[24];
    psx_mod_current_option_value(key, text, buffer);
    return std::strcmp(text, value) == 0;
}

// Returning 0 leaves the call not handled; a filter reports 1 when it has handled it.
int development_fixture(CPUState*, uint32_t) { return 0; }

// The top bit of the health byte is ignored: 0x80 counts as no health, while 0x85 counts as 5.
// States 2 and up are not alive whatever the health.
bool alive_bytes(uint32_t active, uint32_t health, uint32_t state)
{
    return active != 0 && (health & 0x7F) != 0 && state < 2;
}

void allocate_assets()
{
    // Release comes before the clearing, because the memset wipes the pointers that the release
    // needs.
    velk_coop_release_paragon_archive(&s.paragon_archive);
    std::memset(&s.paragon_archive, 0, sizeof s.paragon_archive);
    for (VelkCoopAssets& hero : s.assets) {
        velk_coop_release_character(&hero);
        std::memset(&hero, 0, sizeof hero);
        const uint32_t base = psx_mod_alloc_guest_memory(VELK_ARENA_BYTES, 16);
        // One hero's failed allocation leaves its arena addresses at zero and marks the core
        // failed, but the loop still clears the other hero.
        if (!base) {
            s.failed = 1;
            continue;
        }
        // Ten addresses are cut from one block. The last starts at 0x50000, which leaves it
        // 0x10000 bytes before the block ends at 0x60000.
        for (int i = 0; i < 10; i++)
            hero.arena[i] = base + k_velk_arena_offsets[i];
    }
}

} // namespace

void velk_coop_activate(void)
{
    velk_diagnostics_reset();
    psx_mod_set_texture_bank_batching(1);
    s.ui_layout_ready = 0;
    std::memset(s.ui_layout, 0, sizeof s.ui_layout);

    const bool cameras_split = option_is("cameras", 16, "split");
    const bool local_cameras_split = option_is("local_cameras", 16, "split");
    s.hud_side_by_side = option_is("hud_layout", 24, "side_by_side");
    s.paragon_armor_corrick = option_is("paragon_armor_corrick", 8, "true");
    s.umber_tavish = option_is("umber_tavish", 8, "true");
    s.boss_door_both = option_is("boss_doors", 8, "both");

    // The cheats take these two options before the next line asks whether character 0 is enabled,
    // so the variant reflects the new settings.
    velk_cheats_configure_coop(s.paragon_armor_corrick, s.umber_tavish);
    s.corrick_variant = uint32_t(velk_cheats_character_enabled(0));

    const int netplay = psx_mod_netplay_is_active();
    s.local_shared_menu = s.local_aspect_set = 0;
    // Split cameras on one machine apply only without netplay. They also force split_views to 1
    // below; otherwise the "cameras" option and the netplay state decide it.
    s.local_split = !netplay && local_cameras_split;
    if (s.local_split)
        psx_mod_set_fixed_display_aspect(4, 3);
    psx_mod_set_local_pair_presentation(int(s.local_split));
    s.split_views = s.local_split ? 1 : uint32_t(velk_coop_views_requested(netplay, cameras_split ? "split" : "unified"));

    std::memset(&s.first, 0, sizeof s.first);
    std::memset(&s.second, 0, sizeof s.second);
    s.upload_guard = s.hud_call = s.camera_update_call = s.camera_call = 0;
    // The failure flag is cleared here, ahead of every step that can set it. Moving an allocation
    // or a module activation above this line would lose its failure.
    s.projected = s.rendering = s.failed = s.enrolled = 0;
    s.inside = 0;
    s.bank_count = s.ui_bank_count = s.view_bank_count = s.view_ui_bank_count = 0;
    s.traced_failure = s.world_packet_used = s.saved_cheat = s.local_view_seat = 0;
    s.local_view_call = 0;

    // The test stops at the first failure, so the snare is not activated when the split fails.
    if (!velk_coop_split_activate() || !velk_coop_snare_activate())
        s.failed = 1;
    velk_coop_lifecycle_activate();
    velk_coop_combat_reset();
    velk_coop_bosses_activate();
    velk_coop_balance_activate();

    s.previous_input = s.fixture_invulnerable = s.fixture_sequence = s.frames = s.counterpart = 0;
    s.menu_texture_owner = 2;

    allocate_assets();
    s.diagnostic = psx_mod_alloc_guest_memory(VELK_COOP_DIAGNOSTIC_BYTES, 16);
    s.arena = psx_mod_alloc_texture_packet_memory(VELK_COOP_ARENA_BYTES, 16);
    s.hud_arena = psx_mod_alloc_texture_packet_memory(VELK_COOP_HUD_ARENA_BYTES, 16);
    // Zero means an allocation failed. All three are tried first, so one failure does not keep the
    // others from being allocated.
    if (!s.diagnostic || !s.arena || !s.hud_arena)
        s.failed = 1;

    // Audio is activated even after an earlier failure, but characters are prepared only when
    // nothing has failed, since preparation needs the arenas.
    if (!velk_coop_audio_activate()) {
        s.failed = 1;
    } else if (!s.failed) {
        const bool prepared = velk_coop_prepare_character(&s.assets[0], 0, 0) &&
                              velk_coop_prepare_character(&s.assets[1], 1, 0) &&
                              velk_coop_prepare_paragon_archive(&s.paragon_archive);
        // Assets that are not ready are only counted. They do not set s.failed, so the core can
        // still become ready.
        if (!prepared)
            psx_mod_counter_add("velk.coop.snapshot-assets-not-ready", 1);
    }
    psx_mod_set_texture_bank_resolver(velk_coop_resolve_texture_bank);
    // Both blocks follow the netplay state, so an activation without netplay lifts what an earlier
    // one with netplay had set.
    psx_mod_set_rewind_blocked(netplay);
    psx_mod_set_savestate_blocked(netplay);
    psx_mod_counter_add("velk.coop.activated", 1);
    psx_mod_counter_add("velk.coop.diagnostic-address", s.diagnostic);
    if (s.diagnostic)
        velk_coop_diagnostics();
}

void velk_coop_reset_player(CPUState*, uint32_t)
{
    // Runs before the early return, so the cheats are enforced on the partner's own reset too.
    velk_cheats_enforce_current();
    if (s.inside)
        return; // the partner's own frame reset its player: the partner stays
    velk_coop_lifecycle_reset();
    velk_coop_combat_reset();
    velk_coop_split_reset();
    s.menu_texture_owner = 2;
    // s.failed and s.first are left as they are: a reset removes the partner but does not repair a
    // failed activation.
    s.enrolled = 0;
    std::memset(&s.second, 0, sizeof s.second);
    s.previous_input = 0;
    if (s.diagnostic)
        velk_coop_diagnostics();
}

int velk_coop_ready(void) { return s.enrolled && !s.failed; }
int velk_coop_projected(void) { return int(s.projected); }
int velk_coop_split_views(void) { return int(s.split_views); }
int velk_coop_both_door_players(void) { return int(s.boss_door_both); }
VelkCoopBody* velk_coop_first_body(void) { return &s.first; }
VelkCoopBody* velk_coop_second_body(void) { return &s.second; }
// This points into the host copy at byte 3400 of the body. While a seat is in the game's records,
// its current vehicle bytes are there instead.
uint8_t* velk_coop_first_vehicle(void) { return s.first.bytes + VELK_BODY_VEHICLE; }
uint8_t* velk_coop_second_vehicle(void) { return s.second.bytes + VELK_BODY_VEHICLE; }
void velk_coop_development_mask_pad(void) {}
void velk_coop_set_enrolled(uint32_t enrolled) { s.enrolled = enrolled != 0; }
uint32_t velk_coop_failed(void) { return s.failed; }
uint32_t velk_coop_counterpart(void) { return s.counterpart; }

uint32_t velk_coop_counterpart_story_text(void)
{
    // The mask keeps the index at 0 or 1. Until the hero is loaded the answer is 0, even though
    // its arena address may already exist.
    const VelkCoopAssets& hero = s.assets[s.counterpart & 1];
    return hero.loaded ? hero.arena[8] : 0;
}

uint32_t velk_coop_live_byte(uint32_t offset) { return psx_mod_read_byte(VELK_PLAYER_RECORD + offset); }

// A seat outside 0 and 1, a hidden seat and a partner that has not enrolled all count as not
// alive.
int velk_coop_alive(int seat)
{
    if (seat < 0 || seat > 1 || velk_coop_lifecycle_hidden(seat) || (seat == 1 && !s.enrolled))
        return 0;
    // s.projected doubles as the number of the seat held in the game's records: at 0 seat 0 is
    // read live and seat 1 from its copy, at 1 the other way round. Bytes 0, 92 and 4 are the same
    // fields in both places.
    if (uint32_t(seat) == s.projected)
        return alive_bytes(velk_coop_live_byte(0), velk_coop_live_byte(92), velk_coop_live_byte(4));
    const uint8_t* body = (seat == 0 ? s.first : s.second).bytes;
    return alive_bytes(body[0], body[92], body[4]);
}

extern "C" int velk_register_coop(void)
{
    // Static, so the address passed to the registration stays valid after this function returns.
    static const ZUDIvaSnapshotProvider provider = {6,
                                                    velk_coop_snapshot_bytes,
                                                    velk_coop_snapshot_write,
                                                    velk_coop_snapshot_validate,
                                                    [](const uint8_t* data, uint32_t size) {
                                                        // The wrapper drops the int result of the read,
                                                        // because this callback returns nothing.
                                                        velk_coop_snapshot_read(data, size);
                                                    },
                                                    velk_coop_snapshot_ready};
    const char* id = "velk.coop";
    int ok = psx_mod_register_snapshot_provider(id, &provider);
    // Using &= instead of && means a refused registration does not stop the later ones; the final
    // value still shows that one was refused.
    ok &= psx_mod_register_savestate_plugin(id, velk_coop_snapshot_resources_restored);
    ok &= psx_mod_register_netplay_profile(velk_coop_netplay_profile());
    ok &= psx_mod_register_activation_plugin(id, velk_coop_activate);
    ok &= psx_mod_register_function_entry_plugin(id, VELK_RESET_PLAYER, velk_coop_reset_player);
    ok &= psx_mod_register_function_entry_plugin(id, VELK_PLAYER_UPDATE, velk_coop_second_tick);
    ok &= psx_mod_register_function_filter_plugin(id, VELK_PLAYER_DRAW, velk_coop_render);
    ok &= psx_mod_register_function_filter_plugin(id, VELK_CAMERA_UPDATE, velk_coop_camera_update);
    ok &= psx_mod_register_function_filter_plugin(id, VELK_CAMERA_TARGET_A, velk_coop_camera_target);
    ok &= psx_mod_register_function_filter_plugin(id, VELK_CAMERA_TARGET_B, velk_coop_camera_target);
    ok &= psx_mod_register_function_filter_plugin(id, VELK_DEVELOPMENT_FIXTURE, development_fixture);
    ok &= psx_mod_register_function_filter_plugin(id, VELK_HUD_DRAW, velk_coop_hud);
    ok &= psx_mod_register_function_filter_plugin(id, VELK_OWNED_EFFECT_DRAW, velk_coop_render_owned_effect);
    ok &= psx_mod_register_function_filter_plugin(id, VELK_RETAINED_UPLOAD, velk_coop_retained_upload);
    ok &= psx_mod_register_function_filter_plugin(id, VELK_PRESENT_FRAME, velk_coop_present_local_view);
    return ok;
}
