// The character variant cheats: the standalone plugins "velk.paragon_armor" and
// "velk.umber_tavish" and the same choices inside co-op. The variant byte is set for the
// campaign hero whose variant is on at the game's character selection and a few fixed
// entries, never cleared, and left to the seat switch while the partner is projected.
#include "game/coop/coop_cheats.h"

#include <initializer_list>

#include "game/coop/coop_quirks.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "mods/runtime/psx_mod_session.h"
#include "runtime/core/cpu/cpu_state.h"

namespace {

// Sets the variant byte to 1 for an enabled hero at function entries, after character selection
// and after a savestate load. These paths meet in velk_cheats_enforce_current, which looks up the
// hero in the campaign byte and asks velk_cheats_character_enabled. That answer comes from an
// active guard name or, while co-op is active, from s_coop_choices. s_selector_call marks the
// nested selection call and holds off snapshots meanwhile.
uint32_t s_coop_choices[2];
uint8_t s_selector_call;

// Indexed by hero in the same order as s_coop_choices; one index serves both arrays.
const char* const k_guard_names[2] = {"velk.cheat.paragon-armor", "velk.cheat.umber-tavish"};

bool coop_active() { return mod_runtime_snapshot_package_active("velk.coop") != 0; }
bool coop_projected() { return coop_active() && velk_coop_projected(); }
bool any_variant() { return velk_cheats_character_enabled(0) || velk_cheats_character_enabled(1); }

void enforce_entry(CPUState*, uint32_t) { velk_cheats_enforce_current(); }

int select_character(CPUState* cpu, uint32_t address)
{
    if (s_selector_call || coop_projected() || !any_variant())
        return 0;
    // The call below reaches this filter again at the same address; with the flag set, that inner
    // pass returns 0 and the game's selection runs.
    s_selector_call = 1;
    const uint32_t v0 = psx_mod_call_guest(cpu, address, cpu->gpr[31], cpu->gpr[4], cpu->gpr[5], cpu->gpr[6],
                                           cpu->gpr[7]);
    // Done after the call, so the campaign byte is read as the selection left it.
    velk_cheats_enforce_current();
    s_selector_call = 0;
    return velk_coop_finish(cpu, v0);
}

// The guard's record holds no state: a single byte of 1 is the one accepted form.
int snapshot_validate(const uint8_t* record, uint32_t length) { return record && length == 1 && record[0] == 1; }

void activate_standalone(void) { s_selector_call = 0; }

// A range of 32 bytes from address inside main memory or mod memory (last is the highest start).
bool palette_place(uint32_t address, uint32_t last_ram, uint32_t last_mod)
{
    return (address >= 0x80010000u && address <= last_ram) || (address >= 0x9F000000u && address <= last_mod);
}

} // namespace

void velk_cheats_configure_coop(uint32_t paragon, uint32_t umber)
{
    s_coop_choices[0] = paragon != 0;
    s_coop_choices[1] = umber != 0;
    s_selector_call = 0;
}

int velk_cheats_character_enabled(uint32_t hero)
{
    // Guards both two-entry arrays against a campaign byte above 1.
    if (hero > 1)
        return 0;
    if (mod_runtime_snapshot_package_active(k_guard_names[hero]))
        return 1;
    return coop_active() && s_coop_choices[hero];
}

void velk_cheats_enforce_current(void)
{
    if (coop_projected())
        return;
    const uint32_t hero = psx_mod_read_byte(VELK_CAMPAIGN_BYTE);
    if (hero <= 1 && velk_cheats_character_enabled(hero))
        psx_mod_write_byte(VELK_VARIANT_BYTE, 1);
}

void velk_cheats_restore(void)
{
    velk_cheats_enforce_current();
    // The same test as velk_cheats_character_enabled(1). Hero 0 needs just the variant byte here
    // and gets no palette copy.
    const bool umber = mod_runtime_snapshot_package_active(k_guard_names[1]) || (coop_active() && s_coop_choices[1]);
    if (coop_projected() || psx_mod_read_byte(VELK_MODE_BYTE) != 6 || psx_mod_read_byte(VELK_CAMPAIGN_BYTE) != 1 ||
        !umber)
        return;
    const uint32_t a = psx_mod_read_word(VELK_PALETTE_TABLE_WORD);
    const uint32_t b = psx_mod_read_word(VELK_ACTIVE_PALETTE_WORD);
    // The limits differ because a is read from offset 416 on: 0x801FFE40 + 416 + 32 is 0x80200000,
    // the end of the 2 MB of main memory, as is 0x801FFFE0 + 32 for b. A pointer outside both
    // ranges leaves the palette untouched.
    if (!palette_place(a, 0x801FFE40u, 0x9F0FFE40u) || !palette_place(b, 0x801FFFE0u, 0x9F0FFFE0u))
        return;
    // Copies 16 halves, 32 bytes, from offset 416, which is block 13 when counting 32-byte blocks
    // from 0.
    for (uint32_t i = 0; i < 16; i++)
        psx_mod_write_half(b + 2 * i, psx_mod_read_half(a + 416 + 2 * i));
    psx_mod_write_byte(VELK_PALETTE_DIRTY_BYTE, 1);
}

int velk_cheats_snapshot_ready(void) { return !s_selector_call; }

extern "C" int velk_register_cheats(void)
{
    int ok = 1;
    for (const char* id : {"velk.paragon_armor", "velk.umber_tavish"}) {
        for (uint32_t address : k_velk_variant_entries)
            ok &= psx_mod_register_function_entry_plugin(id, address, enforce_entry);
        ok &= psx_mod_register_function_filter_plugin(id, VELK_SELECT_CHARACTER, select_character);
    }
    // Co-op has its own entry list and gets neither the activation nor the savestate hook below;
    // velk_cheats_configure_coop clears s_selector_call for it.
    for (uint32_t address : k_velk_coop_variant_entries)
        ok &= psx_mod_register_function_entry_plugin("velk.coop", address, enforce_entry);
    ok &= psx_mod_register_function_filter_plugin("velk.coop", VELK_SELECT_CHARACTER, select_character);
    for (const char* id : {"velk.paragon_armor", "velk.umber_tavish"})
        ok &= psx_mod_register_activation_plugin(id, activate_standalone);
    for (const char* name : k_guard_names)
        ok &= psx_mod_register_snapshot_guard(name, velk_cheats_snapshot_ready, 1, snapshot_validate);
    for (const char* id : {"velk.paragon_armor", "velk.umber_tavish"})
        ok &= psx_mod_register_savestate_plugin(id, velk_cheats_restore);
    return ok;
}
