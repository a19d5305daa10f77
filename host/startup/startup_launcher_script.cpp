// The lobby rematch's scripted launcher (see startup_launcher_script.h): answers from
// PSX_TEST_LAUNCHER_RESULTS, a comma list with one answer per rematch (past the list, the
// user closed it: 1), and the settings changed by PSX_TEST_LAUNCHER_SETTINGS, "field=value"
// pairs separated by commas (a field the table below does not know is skipped).
#include "host/startup/startup_launcher_script.h"

#include <cstdio>
#include <string_view>

#include "runtime/core/util/psx_switches.h"

namespace {

// Replaces the launcher window with scripted answers for lobby rematches.
// startup_launcher_scripted takes the next answer from the results list, using s_launcher_calls as
// the position kept between calls, and for a start lets scripted_settings edit the record through
// the k_int_fields table. Nothing resets the counter, so one list covers the whole process, and
// calls made while the results switch is unset use up no answer.
int s_launcher_calls;

// The n-th decimal item of the list, or 1.
int scripted_result(const char* list, int n)
{
    // With "0,2", n = 0 gives 0 and n = 1 gives 2; for n = 2 the text runs out and the result is
    // 1.
    for (int item = 0; list && *list; item++) {
        int value = 0;
        bool digits = false;
        // Digits past 999 are read but not added, so a long number cannot overflow.
        for (; *list >= '0' && *list <= '9'; list++, digits = true)
            value = value < 100 ? value * 10 + (*list - '0') : value;
        // An item without leading digits or above 3 counts as closed, so "0,,2" gives 1 for its
        // second answer.
        if (item == n)
            return digits && value <= 3 ? value : 1;
        while (*list && *list != ',')
            list++;
        if (*list == ',')
            list++;
    }
    return 1;
}

// A plain field is reached through the member pointer. C++ has no member pointer to an array
// element, so those entries hold nullptr and an index.
struct ScriptedField {
    std::string_view name;
    int SkiffLauncherCSettings::*field;
    int index; // the array field's element, or -1
};

#define SCRIPTED(field) {#field, &SkiffLauncherCSettings::field, -1}
// The name includes the index, as in "player_source[0]", and a script must write it exactly so.
#define SCRIPTED_AT(field, i) {#field "[" #i "]", nullptr, i}
const ScriptedField k_int_fields[] = {
    SCRIPTED(fullscreen),          SCRIPTED(audio_freq),           SCRIPTED(volume),
    SCRIPTED(display_aspect),      SCRIPTED(window_width),         SCRIPTED(renderer_index),
    SCRIPTED(supersampling),       SCRIPTED(antialiasing),         SCRIPTED(texture_filter),
    SCRIPTED(screen_kind),         SCRIPTED(spu_hq),               SCRIPTED(language),
    SCRIPTED(multitap),            SCRIPTED(multitap_analog),      SCRIPTED(rewind_depth),
    SCRIPTED(rewind_interval),     SCRIPTED(fmv_filter),           SCRIPTED(vsync),
    SCRIPTED(rewind_enabled),      SCRIPTED(scanlines),            SCRIPTED(scanline_strength),
    SCRIPTED(internal_resolution), SCRIPTED(geometry_correction),  SCRIPTED(perspective_textures),
    SCRIPTED(disc_number),
    SCRIPTED_AT(player_source, 0), SCRIPTED_AT(player_source, 1),  SCRIPTED_AT(player_deadzone, 0),
    SCRIPTED_AT(pad_mode, 0),      SCRIPTED_AT(memcard_enabled, 1), SCRIPTED_AT(assist_buttons, 0),
    SCRIPTED_AT(assist_buttons, 1), SCRIPTED_AT(assist_buttons, 2), SCRIPTED_AT(assist_buttons, 3),
};
#undef SCRIPTED
#undef SCRIPTED_AT

// Called only with names from the table, which is why the last return needs no test: the
// assist_buttons entries are the ones left over.
int* array_field(SkiffLauncherCSettings* s, std::string_view name, int i)
{
    if (name.starts_with("player_source"))
        return &s->player_source[i];
    if (name.starts_with("player_deadzone"))
        return &s->player_deadzone[i];
    if (name.starts_with("pad_mode"))
        return &s->pad_mode[i];
    if (name.starts_with("memcard_enabled"))
        return &s->memcard_enabled[i];
    return &s->assist_buttons[i];
}

int decimal(std::string_view text)
{
    const bool negative = !text.empty() && text[0] == '-';
    int v = 0;
    // Stops at the first non-digit, so "-12x" gives -12 and an empty text gives 0. After nine
    // digits further ones are dropped, which keeps the value within int.
    for (size_t i = negative ? 1 : 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
        v = v < 100000000 ? v * 10 + (text[i] - '0') : v;
    return negative ? -v : v;
}

// Sets each "field=value" of the list the table knows; "bios_path=TEXT" sets the BIOS text.
void scripted_settings(std::string_view list, SkiffLauncherCSettings* s)
{
    while (!list.empty()) {
        // Without a comma, substr takes the rest as the last item and the list becomes empty,
        // which ends the loop.
        const size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view name = item.substr(0, eq), value = item.substr(eq + 1);
        if (name == "bios_path") {
            // The view has no terminator of its own, so its length is passed as the precision;
            // text too long for the field is cut.
            std::snprintf(s->bios_path, sizeof s->bios_path, "%.*s", int(value.size()), value.data());
            continue;
        }
        for (const ScriptedField& f : k_int_fields)
            if (name == f.name)
                *(f.field ? &(s->*f.field) : array_field(s, name, f.index)) = decimal(value);
    }
}

} // namespace

bool startup_launcher_scripted(SkiffLauncherCSettings* settings, char* disc, size_t disc_size, int* result)
{
    const char* script = psx_switch_text("PSX_TEST_LAUNCHER_RESULTS");
    if (!script)
        return false;
    // The disc is emptied for every scripted answer, so a rematch gets no disc from the script.
    if (disc && disc_size > 0)
        disc[0] = 0;
    *result = scripted_result(script, s_launcher_calls++);
    if (settings) {
        const char* edits = psx_switch_text("PSX_TEST_LAUNCHER_SETTINGS");
        if (*result == 0 && edits)
            scripted_settings(edits, settings);
        // Set after the edits and for each answer, so a flag left from an earlier match does not
        // survive a scripted close.
        settings->netplay_launch.active = *result == 0;
    }
    return true;
}
