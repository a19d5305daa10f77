// The built-in system profiles: what differs between the consoles the launcher serves and is
// not the host's to say (pad buttons and their names, players and key slots, the panels of
// each page, the image picker's patterns, screen models, images, hotkeys). Constant data;
// launcher_model_init picks one from the host's console name and every page reads it
// through the model. Only the PlayStation profile serves this program.
#pragma once

#include <cstdint>

#include "launcher/core/skiff_launcher_c.h"

struct LauncherModel;

struct LauncherPadButton {
    const char* name;
    int32_t id; // index in the console's binding files
};

struct LauncherPadMode {
    int32_t id;
    const char* name;
    int32_t buttons; // bindable buttons in this mode
};

struct LauncherSystemProfile {
    const char* console_id; // "psx" enables the PlayStation-only features
    const char* display_name;
    const LauncherPadButton* buttons;
    int32_t button_count; // at most 24 are used
    const char* pad_image; // null: "pad.tga"
    const char* pad_image_analog;
    const char* pad_image_digital;
    int32_t max_players; // 0: no limit
    int32_t key_slots; // 2 offers a second key per button
    const LauncherPadMode* pad_modes;
    int32_t pad_mode_count;
    int32_t combined_bindings; // keyboard and pad bindings listed together
    const int32_t* gamepad_order;
    int32_t gamepad_columns, gamepad_rows;
    int32_t pak_on_all_ports;
    int32_t save_kind; // 2 memory cards, 1 the battery save, 0 none
    int32_t save_slots;
    bool (*memcard_preview)(LauncherModel* model, int slot, int flag);
    int32_t ws_cells_offered;
    int32_t disc_based;
    bool (*identify_disc)(LauncherModel* model, SkiffLauncherCDiscVerify* check);
    uint32_t hotkey_mask; // bit i: hotkey i offered
    const char* const* dashboard_panels; // null-terminated
    const char* const* settings_panels;
    const char* const* controller_panels;
    const char* const* screen_kinds; // null: the built-in four
    int32_t screen_kind_count;
    const char* const* media_patterns;
    int32_t media_pattern_count;
    const char* media_picker_text;
    const char* renderer_labels[2]; // the two built-in renderers' names, when set
    int32_t fixed_audio_rate;
    const char* brand_image; // null: "brand_mark.tga"; empty: none
    const char* wordmark_image;
};

// Screen models of a profile without its own list.
extern const char* const k_launcher_default_screen_kinds[4];

// The map-all order of PlayStation buttons (d-pad, left stick, face buttons, right stick,
// shoulders, Start, Select, stick clicks).
extern const int32_t kPsxGamepadBindOrder[24];

// The profile for a console display name (whole names, ASCII letters in any case); any other
// name falls back to "psx" when the host offers one of the PlayStation-shaped rows, else
// "snes". Without game info, "snes". Never null.
const LauncherSystemProfile* launcher_system_profile_choose(const SkiffLauncherCGameInfo* info);

// All built-in profiles, in table order ("psx" first).
const LauncherSystemProfile* launcher_system_profiles(int* count);
