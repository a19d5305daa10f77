// The standard item set of the in-game menu: one row of a table per feature bit, in the
// menu's order, with the view-mode choice built from the modes the host offers and the
// press-twice prompts. The arrays made here are the menu's to free; a failed creation frees
// them again.
#include "launcher/ui/ingame/runtime_ui.h"

#include "launcher/ui/ingame/runtime_ui_alloc.h"

namespace {

// Turns a mask of feature bits into a complete in-game menu. The table is walked once to count the
// enabled rows and again to write them, then the host's extra items are appended and the whole
// goes to skiff_runtime_ui_create. Both walks must use the same test, because the first sizes the
// arrays that the second fills without a bounds check. The arrays belong to the create function
// until the menu exists and to the menu afterwards.
const char* const k_fullscreen_labels[] = {"Windowed", "Borderless", "Exclusive"};
const char* const k_texture_filter_labels[] = {"Nearest", "Linear"};
const char* const k_fmv_filter_labels[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};
// Indexed by mode number: entry m names the same mode as bit m of view_mode_options and as the
// host's own view_mode_labels[m].
const char* const k_view_mode_defaults[] = {"Native", "16:9 fixed", "Adaptive"};

// How a row's bounds come about: fixed, or up to one of the descriptor's limits.
enum Bound { FIXED, WINDOW_SCALE, RESOLUTION_SCALE, STATE_SLOTS };

// bit need not be unique: bit 19 stands on two rows, so one feature shows both dimming and
// opacity. max counts only for FIXED rows; for the other bounds upper_bound takes the limit from
// the descriptor.
struct StandardRow {
    int bit;
    const char* id;
    const char* section;
    const char* label;
    const char* help;
    int kind;
    int min, max, step;
    Bound bound;
    const char* const* labels;
    uint32_t label_count;
    const char* prompt;
};

// T fills every field from kind to prompt. A stops one short, so each action row must add its own
// prompt, or nullptr to act without one.
#define T SKIFF_RUNTIME_UI_TOGGLE, 0, 1, 1, FIXED, nullptr, 0, nullptr
#define A SKIFF_RUNTIME_UI_ACTION, 0, 0, 0, FIXED, nullptr, 0

// Rows stand in menu order, not bit order: bit 21 comes between 12 and 13. A row can be moved
// freely, but changing its bit changes which host feature shows it.
const StandardRow k_rows[] = {
    {0, "display.fullscreen", "Display", "Fullscreen", "Choose windowed or fullscreen output.",
     SKIFF_RUNTIME_UI_CHOICE, 0, 2, 1, FIXED, k_fullscreen_labels, 3, nullptr},
    {1, "display.window_scale", "Display", "Window scale", "Resize the window in native-size steps.",
     SKIFF_RUNTIME_UI_RANGE, 1, 8, 1, WINDOW_SCALE, nullptr, 0, nullptr},
    {2, "display.view_mode", "Display", "View mode", "Native, fixed widescreen, or live window aspect.",
     SKIFF_RUNTIME_UI_CHOICE, 0, 0, 1, FIXED, nullptr, 0, nullptr}, // filled from the offered modes
    {3, "display.widescreen_hud", "Display", "Edge HUD", "Anchor status groups to widescreen edges.", T},
    {19, "display.menu_dim", "Display", "Game dimming", "How dark the game gets behind a menu.",
     SKIFF_RUNTIME_UI_RANGE, 0, 100, 10, FIXED, nullptr, 0, nullptr},
    {19, "display.menu_opacity", "Display", "Menu opacity", "How solid the menus' backgrounds are.",
     SKIFF_RUNTIME_UI_RANGE, 0, 100, 10, FIXED, nullptr, 0, nullptr},
    {4, "graphics.integer_scale", "Graphics", "Integer scaling", "Snap output to whole native-pixel multiples.", T},
    {5, "graphics.linear_filter", "Graphics", "Linear filter", "Smooth the final game image.", T},
    {6, "graphics.texture_filter", "Graphics", "Texture filtering", "Choose nearest or linear sampling.",
     SKIFF_RUNTIME_UI_CHOICE, 0, 1, 1, FIXED, k_texture_filter_labels, 2, nullptr},
    {16, "graphics.fmv_filter", "Graphics", "FMV filtering", "Choose how full-motion video is scaled up.",
     SKIFF_RUNTIME_UI_CHOICE, 0, 3, 1, FIXED, k_fmv_filter_labels, 4, nullptr},
    {7, "graphics.resolution_scale", "Graphics", "Resolution scale", "Set the internal rendering resolution.",
     SKIFF_RUNTIME_UI_RANGE, 1, 8, 1, RESOLUTION_SCALE, nullptr, 0, nullptr},
    {8, "graphics.color_correction", "Graphics", "Color correction", "Use display-aware handheld color correction.",
     T},
    {9, "graphics.lcd_ghosting", "Graphics", "LCD ghosting", "Simulate the original LCD response.", T},
    {10, "audio.enabled", "Audio", "Audio", "Enable or mute game audio output.", T},
    {11, "audio.volume", "Audio", "Volume", "Set the in-game mixer volume.", SKIFF_RUNTIME_UI_RANGE, 0, 100, 5, FIXED,
     nullptr, 0, nullptr},
    {12, "system.resume", "System", "Resume game", "Close settings and return to the game.", A, nullptr},
    {21, "system.state_slot", "System", "State slot", "The slot Save state and Load state use.",
     SKIFF_RUNTIME_UI_RANGE, 1, 10, 1, STATE_SLOTS, nullptr, 0, nullptr},
    {13, "system.save_state", "System", "Save state", "Save the current state.", A, nullptr},
    {14, "system.load_state", "System", "Load state", "Load the current state slot.", A, nullptr},
    {20, "system.pause_in_menu", "System", "Pause in menu", "Hold the game while a menu is open.", T},
    {15, "system.reset", "System", "Reset game", "Reset the emulated machine.", A, nullptr},
    {17, "system.return_to_launcher", "System", "Return to launcher",
     "Close the game, open the launcher. Press twice.", A, "Press again for the launcher"},
    {18, "system.quit", "System", "Quit game", "Close the game. Press twice.", A, "Press again to quit"},
};

#undef T
#undef A

// Must equal the bit of the display.view_mode row, since the fill loop finds the row to patch by
// this number.
const int k_view_mode_bit = 2;

// A limit below 1 falls back to 8 scale steps or 10 slots, so a zeroed descriptor still gives a
// usable range: max_window_scale 0 yields 8, while 4 yields 4.
int32_t upper_bound(const SkiffRuntimeUiStandardDesc& d, const StandardRow& row)
{
    switch (row.bound) {
    case WINDOW_SCALE: return d.max_window_scale < 1 ? 8 : d.max_window_scale;
    case RESOLUTION_SCALE: return d.max_resolution_scale < 1 ? 8 : d.max_resolution_scale;
    case STATE_SLOTS: return d.state_slot_count < 1 ? 10 : d.state_slot_count;
    default: return row.max;
    }
}

} // namespace

extern "C" SkiffRuntimeUi* skiff_runtime_ui_create_standard(const SkiffRuntimeUiStandardDesc* d)
{
    if (!d)
        return nullptr;
    // Summed in 64 bits so that a huge extra count plus the table's rows cannot wrap before the
    // UINT32_MAX test. A count without an item array is taken as zero.
    uint64_t count = d->extra_items ? d->extra_item_count : 0;
    for (const StandardRow& row : k_rows)
        if (d->features >> row.bit & 1)
            ++count;
    // No enabled row and no extra item means no menu; this returns before anything has been
    // allocated.
    if (count == 0 || count > UINT32_MAX)
        return nullptr;

    // All four arrays are requested before any is checked. If one is missing, ui stays null and
    // the cleanup below releases the others.
    SkiffRuntimeUiItem* items = static_cast<SkiffRuntimeUiItem*>(rui_alloc(count, sizeof(SkiffRuntimeUiItem)));
    const char** prompts = static_cast<const char**>(rui_alloc(count, sizeof(const char*)));
    const char** view_labels = static_cast<const char**>(rui_alloc(3, sizeof(const char*)));
    int32_t* view_values = static_cast<int32_t*>(rui_alloc(3, sizeof(int32_t)));
    SkiffRuntimeUi* ui = nullptr;
    if (items && prompts && view_labels && view_values) {
        // Mode 0 is offered whatever the mask says, so modes is at least 1 and view_values[modes -
        // 1] exists. With only bit 2 set in the mask, the values become 0 and 2 and modes is 2.
        uint32_t modes = 0;
        for (int m = 0; m < 3; ++m)
            if (m == 0 || (d->view_mode_options >> m & 1)) {
                view_labels[modes] = d->view_mode_labels[m] ? d->view_mode_labels[m] : k_view_mode_defaults[m];
                view_values[modes++] = m;
            }
        uint32_t n = 0;
        for (const StandardRow& row : k_rows) {
            if (!(d->features >> row.bit & 1))
                continue;
            SkiffRuntimeUiItem& it = items[n];
            it.id = row.id;
            it.section = row.section;
            it.label = row.label;
            it.help = row.help;
            it.kind = row.kind;
            it.min = row.min;
            it.max = upper_bound(*d, row);
            it.step = row.step;
            it.choice_labels = row.labels;
            it.choice_count = row.label_count;
            if (row.bit == k_view_mode_bit) {
                it.choice_labels = view_labels;
                it.choice_values = view_values;
                it.choice_count = modes;
                // The maximum is the highest mode number, not the last index. For the values 0 and
                // 2 it is 2, although there are only two labels; choice_values bridges the gap.
                it.max = view_values[modes - 1];
            }
            // prompts runs parallel to items, so n may advance only after both entries of a row
            // have been written.
            prompts[n++] = row.prompt;
        }
        // Extra items are copied by plain assignment after the standard rows, so pointers inside
        // them still refer to the host's data.
        for (uint32_t i = 0; d->extra_items && i < d->extra_item_count; ++i)
            items[n++] = d->extra_items[i];
        // The caller's descriptor is const, so a copy carries the new list; any items set in
        // d->base are replaced.
        SkiffRuntimeUiDesc base = d->base;
        base.items = items;
        base.item_count = uint32_t(count);
        ui = skiff_runtime_ui_create(&base);
    }
    // Reached after a failed allocation as well as after a failed creation. In both cases the
    // arrays still belong to this function.
    if (!ui) {
        rui_free(items);
        rui_free(prompts);
        rui_free(view_labels);
        rui_free(view_values);
        return nullptr;
    }
    // Ownership moves only after creation has succeeded, so the cleanup above and the menu never
    // both free the same array.
    ui->owned_items = items;
    ui->owned_prompts = prompts;
    ui->owned_view_labels = view_labels;
    ui->owned_view_values = view_values;
    ui->prompts = prompts;
    return ui;
}
