// The built-in system profiles (see launcher_profiles.h): one constant row per console and
// the choice by the host's console name. Image-picker descriptions name file kinds, not
// consoles.
#include "launcher/core/launcher_profiles.h"

#include <cstddef>

#include "launcher/core/launcher_model_util.h"

namespace {

// Builds a constant table of console profiles and picks one of its rows from what the host
// reports. The first call that needs the table fills each row through make, adds the console's
// image-picker patterns through media where it has them, and then sets the fields particular to
// that console. The rows hold pointers to the static arrays below and to string literals, so they
// stay valid for the whole run and nobody frees them. Choosing compares the host's console name
// with a list of names, and falls back on the host's feature flags when no name matches.
const LauncherPadButton k_psx_buttons[] = {
    {"Up", 0},           {"Down", 1},           {"Left", 2},          {"Right", 3},         {"Triangle", 4},
    {"Circle", 5},       {"Cross", 6},          {"Square", 7},        {"L1", 8},            {"L2", 9},
    {"R1", 10},          {"R2", 11},            {"L3", 12},           {"R3", 13},           {"Start", 14},
    {"Select", 15},      {"L-Stick Up", 16},    {"L-Stick Down", 17}, {"L-Stick Left", 18}, {"L-Stick Right", 19},
    {"R-Stick Up", 20},  {"R-Stick Down", 21},  {"R-Stick Left", 22}, {"R-Stick Right", 23},
};
// Four rows use this list: SNES, NDS, SMSGG and VB. A changed name or id therefore reaches all of
// them, and so do the binding files the ids index.
const LauncherPadButton k_snes_buttons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
    {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11},
};
const LauncherPadButton k_n64_buttons[] = {
    {"A", 0},           {"B", 1},        {"Z", 2},           {"Start", 3},       {"D-Pad Up", 4},     {"D-Pad Down", 5},
    {"D-Pad Left", 6},  {"D-Pad Right", 7}, {"L", 8},        {"R", 9},           {"C-Up", 10},        {"C-Down", 11},
    {"C-Left", 12},     {"C-Right", 13}, {"Stick Up", 14},   {"Stick Down", 15}, {"Stick Left", 16},  {"Stick Right", 17},
};
const LauncherPadButton k_genesis_buttons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5},
    {"C", 6},  {"Start", 7}, {"X", 8},   {"Y", 9},     {"Z", 10}, {"Mode", 11},
};
const LauncherPadButton k_gba_buttons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5}, {"L", 6}, {"R", 7}, {"Start", 8}, {"Select", 9},
};
// Shared by the NES, GBC and GB rows, so an edit here changes all three.
const LauncherPadButton k_nes_buttons[] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4}, {"B", 5}, {"Start", 6}, {"Select", 7},
};
// The last number fits a leading part of k_genesis_buttons: its first 8 entries end with Start,
// and all 12 add X, Y, Z and Mode. Keep the extra buttons at the end of that list, or the 3-button
// count would cover the wrong ones.
const LauncherPadMode k_genesis_pad_modes[] = {{0, "3-Button", 8}, {1, "6-Button", 12}};

const int32_t k_snes_gamepad_order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Holds button ids, not positions: the d-pad (4-7), then A, B, Z and Start (0-3), the stick
// (14-17), the C buttons (10-13), and L and R (8, 9). The 18 entries name each id once and fill
// the 3 columns by 6 rows set in the N64 row.
const int32_t k_n64_gamepad_order[] = {4, 5, 6, 7, 0, 1, 2, 3, 14, 15, 16, 17, 10, 11, 12, 13, 8, 9};

// The panel lists carry no count in the profile, so the closing nullptr is what ends them. A list
// without it would be read past its end.
const char* const k_dash_game_controller[] = {"game", "controller", nullptr};
const char* const k_dash_psx[] = {"game", "controller", "save", nullptr};
const char* const k_dash_n64[] = {"game", "controller", "tpak", nullptr};
const char* const k_dash_nds[] = {"game", "controller", "identity", nullptr};
const char* const k_set_psx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
const char* const k_set_hotkeys[] = {"video", "audio", "hotkeys", nullptr};
const char* const k_set_plain[] = {"video", "audio", nullptr};
const char* const k_set_gba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
const char* const k_set_nes[] = {"video", "audio", "system", nullptr};
const char* const k_set_nds[] = {"video", "audio", "input", nullptr};
const char* const k_controller[] = {"controller_config", nullptr};

// Unlike the panel lists, the screen and media lists have no closing null; the profile stores
// their length beside the pointer.
const char* const k_gba_screens[] = {"Raw", "Unlit", "Frontlit", "Backlit", "Classic"};
const char* const k_gb_screens[] = {"DMG", "Game Boy Pocket", "Game Boy Light", "Black & White",
                                    "Amber (Phosphor)", "Super Game Boy", "Super Game Boy (No Border)"};

const char* const k_psx_media[] = {"*.cue", "*.bin", "*.car", "*.chd"};
const char* const k_snes_media[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
const char* const k_n64_media[] = {"*.z64", "*.n64", "*.v64"};
const char* const k_genesis_media[] = {"*.bin", "*.md", "*.gen", "*.smd"};
const char* const k_gba_media[] = {"*.gba", "*.agb", "*.bin"};
const char* const k_nes_media[] = {"*.nes"};
const char* const k_gb_media[] = {"*.gb", "*.gbc", "*.sgb"};
const char* const k_nds_media[] = {"*.nds", "*.srl"};

// Accepts only a real array, so passing a pointer fails to compile instead of giving a wrong
// count. Adding an entry to a table updates the count in its row by itself.
template <typename T, size_t N> constexpr int32_t count_of(const T (&)[N]) { return (int32_t)N; }

// One row per console. Fields not named stay zero or null.
LauncherSystemProfile make(const char* id, const char* name, const LauncherPadButton* buttons, int32_t button_count,
                           const char* pad_image, int32_t players, int32_t key_slots, int32_t save_kind,
                           int32_t save_slots, uint32_t hotkeys, const char* const* dashboard,
                           const char* const* settings)
{
    // Zeroing matters to readers of the profile, since null can carry a meaning: the SNES, GBA,
    // SMSGG and VB rows set no brand image and so get "brand_mark.tga".
    LauncherSystemProfile p{};
    p.console_id = id;
    p.display_name = name;
    p.buttons = buttons;
    p.button_count = button_count;
    p.pad_image = pad_image;
    p.max_players = players;
    p.key_slots = key_slots;
    p.save_kind = save_kind;
    p.save_slots = save_slots;
    p.hotkey_mask = hotkeys;
    p.dashboard_panels = dashboard;
    p.settings_panels = settings;
    p.controller_panels = k_controller;
    return p;
}

// Takes the pattern count from the array's type, so pointer and count cannot disagree. Only the
// pointers are stored: patterns and text must outlive the profile, as the static arrays and
// literals here do.
template <size_t N> void media(LauncherSystemProfile& p, const char* const (&patterns)[N], const char* text)
{
    p.media_patterns = patterns;
    p.media_pattern_count = (int32_t)N;
    p.media_picker_text = text;
}

// These values index Profiles::rows, and PROFILE_COUNT gives its size. PSX stays first because the
// table is handed out in this order. A new console needs a value before PROFILE_COUNT, a row in
// the Profiles constructor and an entry in k_names to be found by name.
enum { PSX, SNES, N64, GENESIS, GBA, NES, GBC, GB, NDS, SMSGG, VB, PROFILE_COUNT };

struct Profiles {
    LauncherSystemProfile rows[PROFILE_COUNT];

    Profiles()
    {
        // The assignment yields a reference to the table's own element, so the lines after it
        // change the stored row and not a copy. In the mask, bit i offers hotkey i: 0x2C391 has
        // bits 0, 4, 7, 8, 9, 14, 15 and 17 set, which makes eight hotkeys.
        LauncherSystemProfile& psx = rows[PSX] = make("psx", "PLAYSTATION", k_psx_buttons, count_of(k_psx_buttons),
                                                      "pad.tga", 8, 2, 2, 2, 0x2C391, k_dash_psx, k_set_psx);
        psx.pad_image_analog = "pad_analog.tga";
        psx.pad_image_digital = "pad_digital.tga";
        psx.disc_based = 1;
        psx.brand_image = "brand_psx.tga";
        media(psx, k_psx_media, "Disc image (.cue .bin .car .chd)");

        // The mask 0xC7FF offers hotkeys 0 to 10, 14 and 15.
        LauncherSystemProfile& snes = rows[SNES] = make("snes", "SUPER NINTENDO", k_snes_buttons,
                                                        count_of(k_snes_buttons), "pad.tga", 2, 1, 1, 1, 0xC7FF,
                                                        k_dash_game_controller, k_set_hotkeys);
        snes.combined_bindings = 1;
        // The order has 12 entries, which is what the 3 columns by 4 rows below hold; change the
        // three together.
        snes.gamepad_order = k_snes_gamepad_order;
        snes.gamepad_columns = 3;
        snes.gamepad_rows = 4;
        media(snes, k_snes_media, "Cartridge image (.sfc .smc .fig .swc)");

        LauncherSystemProfile& n64 = rows[N64] = make("n64", "NINTENDO 64", k_n64_buttons, count_of(k_n64_buttons),
                                                      "pad_n64.tga", 4, 1, 1, 1, 0, k_dash_n64, k_set_plain);
        n64.combined_bindings = 1;
        n64.gamepad_order = k_n64_gamepad_order;
        n64.gamepad_columns = 3;
        n64.gamepad_rows = 6;
        n64.pak_on_all_ports = 1;
        n64.brand_image = "";
        n64.wordmark_image = "wordmark_n64.tga";
        media(n64, k_n64_media, "Cartridge image (.z64 .n64 .v64)");

        LauncherSystemProfile& gen = rows[GENESIS] = make("genesis", "SEGA GENESIS", k_genesis_buttons,
                                                          count_of(k_genesis_buttons), "pad_genesis.tga", 4, 1, 1, 1,
                                                          0, k_dash_game_controller, k_set_plain);
        gen.combined_bindings = 1;
        gen.pad_modes = k_genesis_pad_modes;
        gen.pad_mode_count = count_of(k_genesis_pad_modes);
        gen.ws_cells_offered = 1;
        gen.brand_image = "brand_genesis.tga";
        media(gen, k_genesis_media, "Cartridge image (.bin/.md/.gen/.smd)");

        // The mask 0x3F5 offers hotkeys 0, 2 and 4 to 9, leaving out 1 and 3.
        LauncherSystemProfile& gba = rows[GBA] = make("gba", "GAME BOY ADVANCE", k_gba_buttons, count_of(k_gba_buttons),
                                                      "pad_gba.tga", 1, 0, 1, 1, 0x3F5, k_dash_game_controller,
                                                      k_set_gba);
        gba.screen_kinds = k_gba_screens;
        gba.screen_kind_count = count_of(k_gba_screens);
        media(gba, k_gba_media, "Cartridge image (.gba)");

        LauncherSystemProfile& nes = rows[NES] =
            make("nes", "NINTENDO ENTERTAINMENT SYSTEM", k_nes_buttons, count_of(k_nes_buttons), "pad_nes.tga", 4, 0,
                 1, 1, 0, k_dash_game_controller, k_set_nes);
        nes.fixed_audio_rate = 1;
        // No other row names its renderers; theirs stay null.
        nes.renderer_labels[0] = "Accelerated";
        nes.renderer_labels[1] = "Software";
        nes.brand_image = "brand_nes.tga";
        media(nes, k_nes_media, "Cartridge image (.nes)");

        LauncherSystemProfile& gbc = rows[GBC] = make("gbc", "GAME BOY COLOR", k_nes_buttons, count_of(k_nes_buttons),
                                                      "pad_gbc.tga", 1, 2, 1, 1, 0, k_dash_game_controller,
                                                      k_set_plain);
        gbc.screen_kinds = k_gb_screens;
        gbc.screen_kind_count = count_of(k_gb_screens);
        gbc.brand_image = "brand_gbc.tga";
        media(gbc, k_gb_media, "Cartridge image (.gbc/.gb)");

        LauncherSystemProfile& gb = rows[GB] = make("gb", "GAME BOY", k_nes_buttons, count_of(k_nes_buttons),
                                                    "pad_gb.tga", 1, 2, 1, 1, 0, k_dash_game_controller, k_set_plain);
        gb.screen_kinds = k_gb_screens;
        gb.screen_kind_count = count_of(k_gb_screens);
        gb.brand_image = "brand_gb.tga";
        media(gb, k_gb_media, "Cartridge image (.gb/.gbc)");

        LauncherSystemProfile& nds = rows[NDS] = make("nds", "NINTENDO DS", k_snes_buttons, count_of(k_snes_buttons),
                                                      "pad_nds.tga", 1, 0, 0, 0, 0, k_dash_nds, k_set_nds);
        nds.fixed_audio_rate = 1;
        nds.brand_image = "brand_nds.tga";
        media(nds, k_nds_media, "Cartridge image (.nds .srl)");

        // This row and the next get no media call, so their patterns and picker text are null and
        // the pattern count is 0. Code that reads those fields has to allow for that.
        rows[SMSGG] = make("smsgg", "MASTER SYSTEM", k_snes_buttons, count_of(k_snes_buttons), "pad.tga", 2, 0, 0, 0,
                           0x7FF, k_dash_game_controller, k_set_hotkeys);
        rows[VB] = make("vb", "VIRTUAL BOY", k_snes_buttons, count_of(k_snes_buttons), "pad.tga", 2, 0, 0, 0, 0x7FF,
                        k_dash_game_controller, k_set_hotkeys);
    }
};

const Profiles& profiles()
{
    // Built on the first call, and the language makes that happen once even if threads race.
    // Static initializers in other source files can therefore use the table without depending on
    // initialization order.
    static const Profiles s_profiles;
    return s_profiles;
}

struct NameRow {
    const char* name;
    int profile;
};
// Each row's display name appears here, so a host that reports one gets that row back; the other
// four entries are further names for the Genesis and NES rows. Whole names are compared, so "GAME
// BOY" does not catch "GAME BOY COLOR" and the order of entries is free.
const NameRow k_names[] = {
    {"PLAYSTATION", PSX},
    {"SUPER NINTENDO", SNES},
    {"NINTENDO 64", N64},
    {"SEGA GENESIS", GENESIS},
    {"GENESIS", GENESIS},
    {"GAME BOY ADVANCE", GBA},
    {"NINTENDO ENTERTAINMENT SYSTEM", NES},
    {"NINTENDO", NES},
    {"FAMICOM", NES},
    {"FAMICOM DISK SYSTEM", NES},
    {"GAME BOY COLOR", GBC},
    {"GAME BOY", GB},
    {"NINTENDO DS", NDS},
    {"MASTER SYSTEM", SMSGG},
    {"VIRTUAL BOY", VB},
};

} // namespace

const char* const k_launcher_default_screen_kinds[4] = {"Raw", "CRT", "Composite", "Trinitron"};

// Each id from 0 to 23 appears once; a repeated id would ask for one control twice and skip
// another. The face buttons 6, 5, 7, 4 come out as Cross, Circle, Square, Triangle.
const int32_t kPsxGamepadBindOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4,
                                          20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

const LauncherSystemProfile* launcher_system_profile_choose(const SkiffLauncherCGameInfo* info)
{
    const LauncherSystemProfile* rows = profiles().rows;
    if (!info)
        return &rows[SNES];
    // A matching name wins over the flags below. A null or unlisted name falls through to them.
    if (info->console_name)
        for (const NameRow& row : k_names)
            if (lm_same_ignoring_case(info->console_name, row.name))
                return &rows[row.profile];
    // One flag is enough: an unlisted name with only uses_bios set gets the PlayStation row, and
    // with none of the five set the SNES row.
    const bool psx_shaped = info->offers_pad_mode || info->offers_window_scale || info->offers_renderer ||
                            info->uses_bios || info->offers_internal_resolution;
    return &rows[psx_shaped ? PSX : SNES];
}

// The count is optional, so null may be passed for it. The rows belong to the static table and
// must not be freed.
const LauncherSystemProfile* launcher_system_profiles(int* count)
{
    if (count)
        *count = PROFILE_COUNT;
    return profiles().rows;
}
