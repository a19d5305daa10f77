// The localisation layer's state, its registration and the publishing of the prepared
// executable table words: nothing reaches guest RAM before the game executable's entry has
// run and its file table reads as loaded; every word must hold its US value or the new one,
// else the run stops, since writing over an executable we do not know would corrupt it.
#include "game/features/velk_localization.h"

#include <cstdio>

#include "game/features/velk_quirks.h"
#include "host/psx_fatal.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_plugin.h"

namespace velk_localization {

State& state()
{
    static State s;
    return s;
}

void upsert_patch(uint32_t address, uint32_t expected, uint32_t value)
{
    State& s = state();
    for (Patch& p : s.patches) {
        if (p.address == address) {
            p.value = value;
            return;
        }
    }
    s.patches.push_back({address, expected, value});
    s.applied = false;
}

void reset()
{
    State& s = state();
    s.patches.clear();
    s.guest_blobs.clear();
    s.archives.clear();
    s.archive_headers.clear();
    s.applied = s.exe_entered = s.fan_movies_active = false;
}

void entry(CPUState*, uint32_t)
{
    state().exe_entered = true;
    publish();
}

void publish()
{
    State& s = state();
    if (!s.exe_entered || s.applied || s.patches.empty())
        return;
    if (psx_mod_read_word(k_velk_file_table) != k_velk_first_file_sector)
        return;
    for (const Patch& p : s.patches) {
        const uint32_t found = psx_mod_read_word(p.address);
        if (found != p.expected && found != p.value) {
            char text[96];
            std::snprintf(text, sizeof text, "Executable table at %08x: expected %08x, found %08x", p.address,
                          p.expected, found);
            fail(text);
        }
    }
    for (const Patch& p : s.patches)
        psx_mod_write_word(p.address, p.value);
    for (const auto& [address, bytes] : s.guest_blobs)
        for (size_t k = 0; k < bytes.size(); k++)
            psx_mod_write_byte(address + uint32_t(k), bytes[k]);
    s.applied = true;
    psx_mod_counter_add("velk.language.tables_published", 1);
}

void restored()
{
    State& s = state();
    s.applied = false;
    s.exe_entered = psx_mod_game_started() != 0;
    publish();
}

void fail(const std::string& text) { psx_fatal_halt(("Velk language mod: " + text).c_str()); }

} // namespace velk_localization

extern "C" int velk_register_languages(void)
{
    using namespace velk_localization;
    int ok = 1;
    for (const char* id : {"velk.japanese-media", "velk.translation", "velk.japanese-fmvs"}) {
        if (std::string(id) != "velk.translation")
            ok &= psx_mod_register_session_reset_plugin(id, reset);
        ok &= psx_mod_register_function_entry_plugin(id, k_velk_exe_entry, entry);
        ok &= psx_mod_register_vblank_plugin(id, publish);
        ok &= psx_mod_register_savestate_plugin(id, restored);
    }
    return ok;
}

static const int s_registered = velk_register_languages();
