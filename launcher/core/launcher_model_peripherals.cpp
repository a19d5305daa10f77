// The console peripherals on the launcher model: the PlayStation multitap and its analog
// pads, the virtual stylus, the transfer paks with the host's cartridge check, the solar
// sensor's location and levels, and the light gun's two switches. See launcher_model_saves.h.
#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_model_saves.h"
#include "launcher/core/launcher_model_util.h"

namespace {

// A model without a system profile counts as not being this console.
bool psx(const LauncherModel* m) { return m->system_profile && std::strcmp(m->system_profile->console_id, "psx") == 0; }

// The fixed bound of 4 applies even if launcher_model_pak_ports reports more, and every per-port
// access below depends on this test.
bool valid_port(const LauncherModel* m, int port) { return port >= 0 && port < launcher_model_pak_ports(m) && port < 4; }

// Normalizes while flipping: 0 becomes 1 and any other value becomes 0.
void flip(int32_t& v) { v = v == 0; }

// text without surrounding spaces and tabs, at most max_chars characters.
template <size_t N> void copy_trimmed(char (&dst)[N], const char* text, size_t max_chars)
{
    // A null text is treated as empty. max_chars must be smaller than N, because the terminator is
    // written at dst[n].
    const char* begin = text ? text : "";
    while (*begin == ' ' || *begin == '\t')
        begin++;
    size_t n = std::strlen(begin);
    while (n && (begin[n - 1] == ' ' || begin[n - 1] == '\t'))
        n--;
    // The cut comes after trimming, so surrounding spaces do not use up the allowance.
    if (n > max_chars)
        n = max_chars;
    std::memcpy(dst, begin, n);
    dst[n] = 0;
}

// A light-gun switch: kept in the settings when the host takes bindings there, else written
// to the bindings file with its partner.
void toggle_zapper(LauncherModel* m, bool& flag, int32_t& setting)
{
    if (!m || !m->has_zapper)
        return;
    // flag refers to one of the model's two zapper fields, so it must change before the bindings
    // call below, which passes both current values.
    flag = !flag;
    // The stored setting becomes 1 or -1, never 0.
    if (m->binds_in_settings)
        setting = flag ? 1 : -1;
    else
        launcher_binds_set_zapper(m->zapper_mouse, m->zapper_crosshair);
}

} // namespace

// ---- Multitap, analog pads, stylus ----

int launcher_model_multitap_available(const LauncherModel* m) { return m && m->max_players > 2 && psx(m); }

int launcher_model_multitap_enabled(const LauncherModel* m)
{
    // A stored multitap setting has no effect while the multitap is unavailable.
    return launcher_model_multitap_available(m) && m->settings.multitap;
}

void launcher_model_toggle_multitap(LauncherModel* m)
{
    if (!launcher_model_multitap_available(m))
        return;
    flip(m->settings.multitap);
    // Keeps the selected player on a row that is still shown. With the multitap switched off there
    // are 2 rows, so zero-based player 4 moves to 1; with it on and max_players 5 there are 5.
    const int rows = m->settings.multitap ? (m->max_players < 8 ? m->max_players : 8) : 2;
    if (m->player >= rows)
        m->player = rows - 1;
}

int launcher_model_visible_player_count(const LauncherModel* m)
{
    if (!m)
        return 1;
    const int players = lm_clamp(m->max_players, 1, 8);
    // Five players on this console show as 2 without the multitap and 5 with it. Other consoles
    // show their full count.
    return psx(m) && players > 2 && !m->settings.multitap ? 2 : players;
}

int launcher_model_multitap_analog_available(const LauncherModel* m)
{
    // Either condition is enough: the host offers analog, or the pad kind is something other than
    // 2.
    return launcher_model_multitap_available(m) && (m->offers_analog || m->pad_kind != 2);
}

int launcher_model_multitap_analog_enabled(const LauncherModel* m)
{
    return launcher_model_multitap_analog_available(m) && m->settings.multitap_analog;
}

void launcher_model_toggle_multitap_analog(LauncherModel* m)
{
    if (launcher_model_multitap_analog_available(m))
        flip(m->settings.multitap_analog);
}

int launcher_model_virtual_stylus_available(const LauncherModel* m) { return m && m->has_virtual_stylus; }

int launcher_model_virtual_stylus_enabled(const LauncherModel* m)
{
    // Zero, the untouched value, counts as on; only a negative value is off. The first toggle from
    // 0 therefore stores -1.
    return launcher_model_virtual_stylus_available(m) && m->settings.virtual_stylus >= 0;
}

void launcher_model_toggle_virtual_stylus(LauncherModel* m)
{
    if (launcher_model_virtual_stylus_available(m))
        m->settings.virtual_stylus = m->settings.virtual_stylus >= 0 ? -1 : 1;
}

// ---- Transfer paks ----

int launcher_model_tpak_enabled(const LauncherModel* m, int port)
{
    if (!m || !valid_port(m, port))
        return 0;
    // Three states: positive is on, negative is off, and 0 follows the cartridge path, being on
    // when one is set.
    const int32_t on = m->settings.tpak_enabled[port];
    return on > 0 || (on == 0 && m->settings.tpak_rom_path[port][0]);
}

void launcher_model_toggle_tpak(LauncherModel* m, int port)
{
    // Based on the effective state, not the raw number: 0 with a path set reads as on and becomes
    // -1, an explicit off.
    if (m && valid_port(m, port))
        m->settings.tpak_enabled[port] = launcher_model_tpak_enabled(m, port) ? -1 : 1;
}

void launcher_model_set_tpak_rom(LauncherModel* m, int port, const char* path)
{
    if (!m || !valid_port(m, port))
        return;
    lm_copy_text(m->settings.tpak_rom_path[port], path, 511);
    // Choosing a cartridge turns the pak on even after an explicit off, while an empty path leaves
    // the switch alone.
    if (m->settings.tpak_rom_path[port][0])
        m->settings.tpak_enabled[port] = 1;
    // Has to follow the path change, so that the inspection works on the new choice.
    lm_inspect_tpak(m, port);
}

void launcher_model_set_tpak_save(LauncherModel* m, int port, const char* path)
{
    if (!m || !valid_port(m, port))
        return;
    lm_copy_text(m->settings.tpak_save_path[port], path, 511);
    lm_inspect_tpak(m, port);
}

void launcher_model_clear_tpak(LauncherModel* m, int port)
{
    if (!m || !valid_port(m, port))
        return;
    m->settings.tpak_rom_path[port][0] = 0;
    m->settings.tpak_save_path[port][0] = 0;
    // Back to the automatic state, which reads as off now that the path is empty.
    m->settings.tpak_enabled[port] = 0;
    // The old cartridge's details are wiped together with their valid flag, so they cannot be
    // shown for an empty pak.
    std::memset(&m->tpak_info[port], 0, sizeof m->tpak_info[port]);
    m->tpak_info_valid[port] = false;
}

// ---- Solar sensor ----

void launcher_model_set_solar_zip(LauncherModel* m, const char* text)
{
    if (m && m->has_solar_sensor)
        copy_trimmed(m->settings.solar_zip, text, 15);
}

void launcher_model_set_solar_country(LauncherModel* m, const char* text)
{
    if (m && m->has_solar_sensor)
        copy_trimmed(m->settings.solar_country, text, 7);
}

void launcher_model_set_solar_source(LauncherModel* m, int source)
{
    // Any nonzero source is stored as 1.
    if (m && m->has_solar_sensor)
        m->settings.solar_source = source != 0;
}

void launcher_model_set_solar_manual_step(LauncherModel* m, int step)
{
    // Out-of-range steps are pulled to the nearest end, so 12 becomes 8.
    if (m && m->has_solar_sensor)
        m->settings.solar_manual_step = lm_clamp(step, 0, 8);
}

void launcher_model_set_solar_full_sun(LauncherModel* m, int level)
{
    // Clamped likewise: 100 is stored as 300 and 2000 as 1200.
    if (m && m->has_solar_sensor)
        m->settings.solar_full_sun = lm_clamp(level, 300, 1200);
}

// ---- Light gun ----

void launcher_model_toggle_zapper_mouse(LauncherModel* m)
{
    // The null test is needed here although toggle_zapper has its own, because the arguments
    // already bind references to fields of m.
    if (m)
        toggle_zapper(m, m->zapper_mouse, m->settings.zapper_mouse_setting);
}

void launcher_model_toggle_zapper_crosshair(LauncherModel* m)
{
    if (m)
        toggle_zapper(m, m->zapper_crosshair, m->settings.zapper_crosshair_setting);
}
