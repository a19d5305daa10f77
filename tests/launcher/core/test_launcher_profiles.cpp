// The built-in system profiles: the choice by console name and by the host's capabilities,
// and the rows this program and the binding pages rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/core/launcher_profiles.h"
#include "tests/support/fake_launcher_host.h"

namespace {

// Returns a std::string, so the comparisons below match ids by text and not by pointer. The chosen
// profile is dereferenced unchecked: the chooser has to return one for every input here, unknown
// names included. As offer is a plain function pointer, only lambdas without captures can be
// passed.
std::string chosen(const char* name, void (*offer)(SkiffLauncherCGameInfo&) = nullptr)
{
    SkiffLauncherCGameInfo info;
    // Every capability starts at zero, so only the name and the one flag set by offer can sway the
    // choice.
    fake_launcher_host_fill_zero(&info);
    info.console_name = name;
    if (offer)
        offer(info);
    return launcher_system_profile_choose(&info)->console_id;
}

TEST(LauncherProfiles, ChoiceByNameInAnyCaseAndTheCapabilityFallback)
{
    struct Case {
        const char* name;
        const char* id;
    };
    // The id expected for a name that matches nothing is "snes", because chosen() without an offer
    // leaves every capability off.
    const Case names[] = {
        {"PLAYSTATION", "psx"},       {"playstation", "psx"},         {"PlayStation", "psx"},
        {"SUPER NINTENDO", "snes"},   {"nintendo 64", "n64"},         {"SEGA GENESIS", "genesis"},
        {"Genesis", "genesis"},       {"Game Boy Advance", "gba"},    {"NINTENDO ENTERTAINMENT SYSTEM", "nes"},
        {"Nintendo", "nes"},          {"famicom", "nes"},             {"FaMiCoM dIsK sYsTeM", "nes"},
        {"GAME BOY COLOR", "gbc"},    {"game boy", "gb"},             {"Nintendo DS", "nds"},
        {"master system", "smsgg"},   {"VIRTUAL BOY", "vb"},
        // Whole names only: a longer name, a shorter one, or a name with spaces around it.
        {"NINTENDO DS LITE", "snes"}, {"PLAYSTATION 2", "snes"},      {"GAME", "snes"},
        {" PLAYSTATION", "snes"},     {"", "snes"},                   {nullptr, "snes"},
    };
    // The message spells out a null name instead of streaming the null pointer.
    for (const Case& c : names)
        EXPECT_EQ(chosen(c.name), c.id) << (c.name ? c.name : "(null)");

    // Each lambda sets one field alone, so each has to be enough by itself to turn the fallback to
    // "psx". The 7 shows that a value other than 1 counts as offered too.
    void (*offers[])(SkiffLauncherCGameInfo&) = {
        [](SkiffLauncherCGameInfo& i) { i.offers_pad_mode = 1; },
        [](SkiffLauncherCGameInfo& i) { i.offers_window_scale = 1; },
        [](SkiffLauncherCGameInfo& i) { i.offers_renderer = 1; },
        [](SkiffLauncherCGameInfo& i) { i.uses_bios = 1; },
        [](SkiffLauncherCGameInfo& i) { i.offers_internal_resolution = 7; },
    };
    for (auto offer : offers) {
        EXPECT_EQ(chosen("NINTENDO DS LITE", offer), "psx");
        // A null name takes the same fallback path as an unknown one.
        EXPECT_EQ(chosen(nullptr, offer), "psx");
        EXPECT_EQ(chosen("Game Boy", offer), "gb") << "a known name wins over the capabilities";
    }
    // Analog is the exception: offered alone, it leaves the fallback at "snes".
    EXPECT_EQ(chosen("NINTENDO DS LITE", [](SkiffLauncherCGameInfo& i) { i.offers_analog = 1; }), "snes");
    // A null record is accepted as well and gives the same profile as a record that offers
    // nothing.
    EXPECT_STREQ(launcher_system_profile_choose(nullptr)->console_id, "snes");
}

TEST(LauncherProfiles, RowsOfTheTable)
{
    int count = 0;
    const LauncherSystemProfile* rows = launcher_system_profiles(&count);
    // Stops the test on another count, because the loop below indexes want[] by the table's own
    // count and would run past its 11 rows.
    ASSERT_EQ(count, 11);
    // The rows below are filled by position, so a field added or moved here has to be added or
    // moved in each of them.
    struct Row {
        const char* id;
        const char* name;
        int buttons, players, key_slots, pak_all, save_kind, save_slots, cells, disc;
        uint32_t hotkeys;
        const char* dashboard;
        const char* settings;
        int patterns;
    };
    // The order is checked too. The single checks after the loop address rows by index, such as 2
    // for n64, 3 for genesis, 5 for nes and 9 for smsgg, so a new row in the middle shifts them.
    const Row want[] = {
        {"psx", "PLAYSTATION", 24, 8, 2, 0, 2, 2, 0, 1, 0x2C391, "game controller save", "video audio input system hotkeys", 4},
        {"snes", "SUPER NINTENDO", 12, 2, 1, 0, 1, 1, 0, 0, 0xC7FF, "game controller", "video audio hotkeys", 4},
        {"n64", "NINTENDO 64", 18, 4, 1, 1, 1, 1, 0, 0, 0, "game controller tpak", "video audio", 3},
        {"genesis", "SEGA GENESIS", 12, 4, 1, 0, 1, 1, 1, 0, 0, "game controller", "video audio", 4},
        {"gba", "GAME BOY ADVANCE", 10, 1, 0, 0, 1, 1, 0, 0, 0x3F5, "game controller", "video audio system solar hotkeys", 3},
        {"nes", "NINTENDO ENTERTAINMENT SYSTEM", 8, 4, 0, 0, 1, 1, 0, 0, 0, "game controller", "video audio system", 1},
        {"gbc", "GAME BOY COLOR", 8, 1, 2, 0, 1, 1, 0, 0, 0, "game controller", "video audio", 3},
        {"gb", "GAME BOY", 8, 1, 2, 0, 1, 1, 0, 0, 0, "game controller", "video audio", 3},
        {"nds", "NINTENDO DS", 12, 1, 0, 0, 0, 0, 0, 0, 0, "game controller identity", "video audio input", 2},
        {"smsgg", "MASTER SYSTEM", 12, 2, 0, 0, 0, 0, 0, 0, 0x7FF, "game controller", "video audio hotkeys", 0},
        {"vb", "VIRTUAL BOY", 12, 2, 0, 0, 0, 0, 0, 0, 0x7FF, "game controller", "video audio hotkeys", 0},
    };
    // Panel lists end with a null entry and carry no count. {"video", "audio", nullptr} becomes
    // "video audio", and a null list becomes an empty string, so one comparison covers the names,
    // their order and their number.
    auto joined = [](const char* const* list) {
        std::string s;
        for (; list && *list; list++)
            s += (s.empty() ? "" : " ") + std::string(*list);
        return s;
    };
    for (int i = 0; i < count; i++) {
        const LauncherSystemProfile& p = rows[i];
        const Row& w = want[i];
        EXPECT_STREQ(p.console_id, w.id);
        EXPECT_STREQ(p.display_name, w.name);
        EXPECT_EQ(p.button_count, w.buttons) << w.id;
        EXPECT_EQ(p.max_players, w.players) << w.id;
        EXPECT_EQ(p.key_slots, w.key_slots) << w.id;
        EXPECT_EQ(p.pak_on_all_ports, w.pak_all) << w.id;
        EXPECT_EQ(p.save_kind, w.save_kind) << w.id;
        EXPECT_EQ(p.save_slots, w.save_slots) << w.id;
        EXPECT_EQ(p.ws_cells_offered, w.cells) << w.id;
        EXPECT_EQ(p.disc_based, w.disc) << w.id;
        EXPECT_EQ(p.hotkey_mask, w.hotkeys) << w.id;
        EXPECT_EQ(joined(p.dashboard_panels), w.dashboard) << w.id;
        EXPECT_EQ(joined(p.settings_panels), w.settings) << w.id;
        EXPECT_EQ(joined(p.controller_panels), "controller_config") << w.id;
        EXPECT_EQ(p.media_pattern_count, w.patterns) << w.id;
        // No row of the table carries either of these two hooks; both have to be null in all
        // eleven.
        EXPECT_EQ(p.memcard_preview, nullptr);
        EXPECT_EQ(p.identify_disc, nullptr);
        // A button's id has to equal its index, which lets code go from an id to its button
        // without a search.
        for (int b = 0; b < p.button_count; b++)
            EXPECT_EQ(p.buttons[b].id, b) << w.id << " button " << b;
        // True for snes, n64 and genesis only.
        EXPECT_EQ(p.combined_bindings, i == 1 || i == 2 || i == 3) << w.id;
        // True for nes and nds only.
        EXPECT_EQ(p.fixed_audio_rate, i == 5 || i == 8) << w.id;
    }
    const LauncherSystemProfile& psx = rows[0];
    const char* psx_buttons[] = {"Up",       "Down",         "Left",          "Right",       "Triangle",     "Circle",
                                 "Cross",    "Square",       "L1",            "L2",          "R1",           "R2",
                                 "L3",       "R3",           "Start",         "Select",      "L-Stick Up",   "L-Stick Down",
                                 "L-Stick Left", "L-Stick Right", "R-Stick Up", "R-Stick Down", "R-Stick Left",
                                 "R-Stick Right"};
    // The id loop above did not look at names; here all 24 are compared in id order.
    for (int b = 0; b < 24; b++)
        EXPECT_STREQ(psx.buttons[b].name, psx_buttons[b]);
    EXPECT_STREQ(psx.pad_image_analog, "pad_analog.tga");
    EXPECT_STREQ(psx.pad_image_digital, "pad_digital.tga");
    EXPECT_STREQ(psx.brand_image, "brand_psx.tga");
    // Index 3 is the last of the four patterns counted for this row.
    EXPECT_STREQ(psx.media_patterns[3], "*.chd");
    EXPECT_EQ(psx.screen_kinds, nullptr);
    EXPECT_STREQ(rows[2].brand_image, "");
    EXPECT_STREQ(rows[2].wordmark_image, "wordmark_n64.tga");
    EXPECT_EQ(rows[2].gamepad_order[0], 4);
    // Index 17 is the last of the n64 row's 18 buttons, so both ends of the order are checked.
    EXPECT_EQ(rows[2].gamepad_order[17], 9);
    EXPECT_EQ(rows[3].pad_mode_count, 2);
    EXPECT_STREQ(rows[3].pad_modes[1].name, "6-Button");
    EXPECT_EQ(rows[3].pad_modes[1].buttons, 12);
    EXPECT_STREQ(rows[5].renderer_labels[0], "Accelerated");
    EXPECT_EQ(rows[4].screen_kind_count, 5);
    EXPECT_EQ(rows[7].screen_kind_count, 7);
    EXPECT_STREQ(rows[9].buttons[4].name, "A");

    // Map-all visits every PlayStation button once, in its order of pad groups.
    const int32_t order[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};
    // Compares raw bytes, 24 entries of 4 bytes or 96 in all, so the table has to keep 32-bit
    // elements.
    EXPECT_EQ(std::memcmp(kPsxGamepadBindOrder, order, sizeof order), 0);
    // Entry 8 of the order is 6, and button 6 in the list above is "Cross": the entries are button
    // ids, not positions on a page.
    EXPECT_STREQ(psx.buttons[kPsxGamepadBindOrder[8]].name, "Cross");
}

} // namespace
