// The launcher model's initialisation through the fake host: the host description copied
// and normalised, the settings made consistent with what the host offers, the netplay
// table's answers, the page switch, restore defaults, the shared labels and the commit of a
// disc game.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/launcher/core/launcher_model_fixture.h"
#include "tests/support/fake_netplay.h"

namespace {

using LauncherModelInit = LauncherModelTest;

// A null record and an all-zero one must lead to the same usable model, so both go through one
// list of expectations. The settings pointer is null as well, so the settings values checked here
// come from initialisation itself and not from a stored record.
TEST_F(LauncherModelInit, WithoutAHostOrWithAnAllZeroRecord)
{
    SkiffLauncherCGameInfo zero;
    fake_launcher_host_fill_zero(&zero);
    // The casts give both elements one pointer type; a braced list of nullptr and a record pointer
    // has no common element type for the loop to deduce.
    for (const SkiffLauncherCGameInfo* info : {(const SkiffLauncherCGameInfo*)nullptr, (const SkiffLauncherCGameInfo*)&zero}) {
        SCOPED_TRACE(info ? "all-zero record" : "no record");
        const LauncherModel& m = init(info, nullptr);
        EXPECT_STREQ(m.title, "Unknown Game");
        EXPECT_STREQ(m.subtitle, "");
        EXPECT_STREQ(m.media_noun, "ROM");
        EXPECT_EQ(m.max_players, 2);
        // The record's index is 1-based, so its 0 means no assist capture and becomes -1 here.
        // Taken as 0-based, it would pick the first binding.
        EXPECT_EQ(m.assist_pad_capture_index, -1);
        EXPECT_STREQ(m.system_profile->console_id, "snes");
        EXPECT_FALSE(m.netplay_enabled);
        EXPECT_EQ(m.mod_provider, nullptr);
        EXPECT_EQ(m.discs, nullptr);
        EXPECT_EQ(m.disc_count, 0);
        EXPECT_EQ(m.selected_disc, -1);
        EXPECT_FALSE(m.rom_loaded);
        EXPECT_STREQ(m.rom_display_name, "(none)");
        EXPECT_STREQ(m.rom_size_text, "--");
        EXPECT_TRUE(m.bios_ready);
        EXPECT_EQ(m.view, 0);
        EXPECT_TRUE(m.toolchain_present);
        EXPECT_EQ(m.setup_step, 1);
        // The wizard stays shut although no ROM is loaded. With set-up jobs enabled, as in
        // SetUpWizardAndToolchainAtStart, a missing image opens it.
        EXPECT_FALSE(m.setup_wizard_open);
        EXPECT_FLOAT_EQ(m.job_progress, -1.0f);
        EXPECT_EQ(m.host_max_players, 2);
        // 50 and 15 are also what SettingsNormalisations expects in place of the rewind values 75
        // and 7, so absent and unusable settings end up alike.
        EXPECT_EQ(m.settings.rewind_depth, 50);
        EXPECT_EQ(m.settings.rewind_interval, 15);
        EXPECT_EQ(m.lobby_selected, -1);
        EXPECT_STREQ(m.host_port, "7777");
        EXPECT_STREQ(m.host_ip, "Detecting...");
        EXPECT_STREQ(m.join_ip, "127.0.0.1");
        EXPECT_EQ(m.input_delay, 6);
        EXPECT_EQ(m.prediction, 10);
        EXPECT_TRUE(m.rollback);
        EXPECT_EQ(m.settings.memcard_enabled[0], 1);
        // The cartridge profile's twelve buttons: the default keys for player 1.
        EXPECT_STREQ(m.key_labels[0][0], "Up");
        EXPECT_STREQ(m.key_labels[0][4], "X");
        EXPECT_STREQ(m.key_labels[0][11], "RShift");
        // Index 12 lies past the twelve buttons and holds an empty text. A button that exists but
        // has nothing assigned reads (unbound) instead, as player 2's do below.
        EXPECT_STREQ(m.key_labels[0][12], "");
        EXPECT_STREQ(m.key_labels[1][3], "(unbound)");
        EXPECT_STREQ(m.pad_labels[1][11], "(unbound)");
    }
}

// An asked count of 0 means the host states no number and gives the console's default: 2 on the
// PlayStation, 1 on the Game Boy. A negative count becomes 1 and a large one is cut to the
// console's limit, so 9 gives 8 on the PlayStation and 8 gives 4 on the Nintendo 64.
TEST_F(LauncherModelInit, PlayersAreCappedByTheHostAndTheConsole)
{
    struct Case {
        const char* console;
        int asked, want;
    };
    const Case cases[] = {
        {"PLAYSTATION", 0, 2}, {"PLAYSTATION", 9, 8}, {"PLAYSTATION", -1, 1}, {"PLAYSTATION", 4, 4},
        {"NINTENDO 64", 8, 4}, {"GAME BOY", 0, 1},    {"GAME BOY", -5, 1},    {"SUPER NINTENDO", 3, 2},
    };
    for (const Case& c : cases) {
        info_.console_name = c.console;
        info_.max_players = c.asked;
        EXPECT_EQ(init().max_players, c.want) << c.console << " " << c.asked;
    }
}

// The count is the length of the unbroken run of paths from the start, not the number of usable
// discs. In the first row disc 3 has a path but stands behind an empty one, so the count is 1.
// Indexes below disc_count therefore always have a path.
TEST_F(LauncherModelInit, DiscSetsCountTheLeadingEntriesWithAPath)
{
    struct Case {
        const char* what;
        // Ten entries let one row hold real paths beyond the limit of eight. Rows that list fewer
        // leave the rest zeroed, with null paths.
        SkiffLauncherCDisc discs[10];
        // The count the host claims may differ from the entries filled in: one row lists two discs
        // and claims one, another claims -2.
        int given, want;
    };
    const Case cases[] = {
        {"an empty second path", {{1, "A", "a.cue"}, {2, "B", ""}, {3, "C", "c.cue"}}, 3, 1},
        {"a null second path", {{1, "A", "a.cue"}, {2, "B", nullptr}, {3, "C", "c.cue"}}, 3, 1},
        {"an empty first path", {{1, "A", ""}, {2, "B", "b.cue"}}, 2, 0},
        {"more than eight", {{1, "", "1"}, {2, "", "2"}, {3, "", "3"}, {4, "", "4"}, {5, "", "5"},
                             {6, "", "6"}, {7, "", "7"}, {8, "", "8"}, {9, "", "9"}, {10, "", "10"}}, 10, 8},
        {"fewer than listed", {{1, "A", "a.cue"}, {2, "B", "b.cue"}}, 1, 1},
        {"a negative count", {{1, "A", "a.cue"}}, -2, 0},
    };
    for (const Case& c : cases) {
        info_.discs = c.discs;
        info_.disc_count = c.given;
        const LauncherModel& m = init();
        EXPECT_EQ(m.disc_count, c.want) << c.what;
        // This compares addresses: the model points at the host's own array instead of copying it,
        // so the array has to outlive the model. With nothing counted the pointer is null and no
        // disc is selected.
        EXPECT_EQ(m.discs, c.want ? c.discs : nullptr) << c.what;
        EXPECT_EQ(m.selected_disc, c.want ? 0 : -1) << c.what;
    }
    // A count without an array has to give 0; looking for paths would otherwise read through the
    // null pointer.
    info_.discs = nullptr;
    info_.disc_count = 3;
    EXPECT_EQ(init().disc_count, 0);
}

// Both the flag and the table are required. With either one missing the texts stay empty, the room
// limit stays 2, rollback keeps its default and the table's set_room_players is not called.
TEST_F(LauncherModelInit, NetplayNeedsTheFlagAndTheTable)
{
    // The fake takes its answers from ints and texts, under the name of the function with the
    // argument in brackets where there is one, and lists calls as text in calls.
    FakeNetplay np;
    np.ints["room_max_players[0]"] = 4;
    np.ints["set_room_players"] = 0;
    np.texts["player_name"] = "Ada";
    np.texts["default_url"] = "wss://lobby.example/ws";
    struct Case {
        const char* what;
        int flag;
        bool table;
        bool enabled;
    };
    const Case cases[] = {
        {"flag and table", 1, true, true},
        {"flag without a table", 1, false, false},
        {"a table without the flag", 0, true, false},
    };
    for (const Case& c : cases) {
        // The fake lives through all the rounds, so the call of the first one would otherwise
        // still be listed in the next.
        np.calls.clear();
        info_.netplay_enabled = c.flag;
        info_.netplay = c.table ? &np.table : nullptr;
        const LauncherModel& m = init();
        EXPECT_EQ(m.netplay_enabled, c.enabled) << c.what;
        EXPECT_STREQ(m.settings.player_name, c.enabled ? "Ada" : "") << c.what;
        EXPECT_STREQ(m.name_edit, c.enabled ? "Ada" : "") << c.what;
        // The lobby name is built from the player name, so it too must stay empty when no name was
        // taken from the table.
        EXPECT_STREQ(m.host_name, c.enabled ? "Ada's Lobby" : "") << c.what;
        EXPECT_STREQ(m.lobby_url, c.enabled ? "wss://lobby.example/ws" : "") << c.what;
        EXPECT_EQ(m.host_max_players, c.enabled ? 4 : 2) << c.what;
        // set_room_players answered 0: rollback off.
        EXPECT_EQ(m.rollback, !c.enabled) << c.what;
        // The limit read for slot 0 is passed back once as the room size. The name, the address
        // and the limit are read as well, yet do not appear here, so the list holds no plain
        // reads.
        EXPECT_EQ(np.calls, c.enabled ? std::vector<std::string>{"set_room_players(4)"} : std::vector<std::string>{})
            << c.what;
    }
    // A name the settings already hold is kept; a room limit above eight is cut.
    info_.netplay_enabled = 1;
    info_.netplay = &np.table;
    // The table still answers Ada, so Grace surviving shows that the table's name fills only an
    // empty setting.
    std::snprintf(settings_.player_name, sizeof settings_.player_name, "%s", "Grace");
    np.ints["room_max_players[0]"] = 12;
    np.ints["room_max_players[1]"] = 1;
    np.ints["set_room_players"] = -1;
    LauncherModel& m = init();
    EXPECT_STREQ(m.settings.player_name, "Grace");
    EXPECT_EQ(m.host_max_players, 8);
    EXPECT_TRUE(m.rollback) << "a negative answer leaves rollback on";
    EXPECT_EQ(launcher_model_netplay_room_max_players(&m, 0), 8);
    EXPECT_EQ(launcher_model_netplay_room_max_players(&m, 1), 2) << "an answer below 2 keeps max_players";
    m.netplay_enabled = false;
    // A room needs two players, so 2 is the floor even where max_players is 1, and it is also the
    // answer without a model.
    m.max_players = 1;
    EXPECT_EQ(launcher_model_netplay_room_max_players(&m, 0), 2);
    EXPECT_EQ(launcher_model_netplay_room_max_players(nullptr, 0), 2);
}

// One host record is changed step by step through the whole test, so later blocks start from what
// earlier ones left in info_ and settings_. Moving a block can change its result.
TEST_F(LauncherModelInit, HostListsAndBlocks)
{
    // Renderer ids with a count of 0: nothing can be chosen, the id is emptied.
    info_.renderer_count = 0;
    // A pointer and not a reference, because the test initialises again and again and has to look
    // at the model the latest init() returned.
    LauncherModel* m = &init();
    EXPECT_EQ(m->settings.renderer_index, 0);
    EXPECT_STREQ(m->settings.renderer_id, "");
    // A stored id picks its renderer; an unknown one falls back to the first and is rewritten.
    info_.renderer_count = 3;
    std::snprintf(settings_.renderer_id, sizeof settings_.renderer_id, "%s", "vulkan");
    // The id decides and the index follows from it: vulkan is the third of the fake host's
    // renderers, hence 2.
    EXPECT_EQ(init().settings.renderer_index, 2);
    std::snprintf(settings_.renderer_id, sizeof settings_.renderer_id, "%s", "metal");
    m = &init();
    EXPECT_EQ(m->settings.renderer_index, 0);
    // Index and id have to name the same renderer. Keeping metal beside index 0 would leave the
    // settings contradicting themselves.
    EXPECT_STREQ(m->settings.renderer_id, "software");
    // Labels alone: an index outside them goes to the first "OpenGL" label.
    info_.renderer_ids = nullptr;
    settings_.renderer_index = 7;
    EXPECT_EQ(init().settings.renderer_index, 1);
    info_.renderer_labels = nullptr;
    EXPECT_EQ(init().settings.renderer_index, 1) << "two built-in renderers: any nonzero index is 1";

    // Set-up jobs are copied only when the host enables them.
    SkiffLauncherCJobFn rebuild = [](const char*, char*, size_t, char*, size_t, SkiffLauncherCProgressFn,
                                     void*) -> int32_t { return 1; };
    // The captureless lambda above has become a plain function pointer, kept in a variable so that
    // the model's copy can be compared with it below.
    info_.rebuild = rebuild;
    info_.rebuild_done_text = "Built.";
    // The job and its text are filled in while the flag is still 0, so the nulls below are due to
    // the flag and not to an empty record.
    info_.setup_jobs_enabled = 0;
    m = &init();
    EXPECT_FALSE(m->setup_mode);
    EXPECT_EQ(m->rebuild, nullptr);
    EXPECT_EQ(m->rebuild_done_text, nullptr);
    info_.setup_jobs_enabled = 1;
    m = &init();
    EXPECT_TRUE(m->setup_mode);
    EXPECT_EQ(m->rebuild, rebuild);
    EXPECT_STREQ(m->rebuild_done_text, "Built.");

    // Quality presets without the host's apply callback: copied, nothing called or changed.
    info_.setup_jobs_enabled = 0;
    info_.quality_flags = 0xF;
    info_.quality_detected = 3;
    m = &init();
    EXPECT_EQ(m->quality_flags, 0xFu);
    EXPECT_EQ(m->quality_apply, nullptr);
    // The detected value 3 does not turn into a chosen preset either: the setting stays 0, and no
    // baseline is recorded.
    EXPECT_FALSE(m->preset_baseline_valid);
    EXPECT_EQ(m->settings.quality_preset, 0);

    // Filters without their array are no list; an assist capture index is 1-based.
    static const char* const k_filters[] = {"*.cue"};
    info_.media_filter_count = 3;
    info_.bios_filters = k_filters;
    // The opposite of the media filters, which have a count but no array: here the array is real
    // and the count is negative. Pointer and count are dropped together, so neither is left
    // without the other.
    info_.bios_filter_count = -1;
    // 4 is the last index accepted and becomes 3. The 5 tried further down would become 4, one
    // past the last binding, and gives -1.
    info_.assist_pad_capture_index = 4;
    m = &init();
    EXPECT_EQ(m->media_filter_count, 0);
    EXPECT_EQ(m->bios_filters, nullptr);
    EXPECT_EQ(m->bios_filter_count, 0);
    EXPECT_EQ(m->assist_pad_capture_index, 3);
    info_.assist_pad_capture_index = 5;
    EXPECT_EQ(init().assist_pad_capture_index, -1) << "beyond the four assist bindings";
}

// Initialisation calls the host's inspection once for each shown port with a ROM path. The
// callback writes down its arguments, which shows the ports asked, their order and how a missing
// save path is passed.
TEST_F(LauncherModelInit, TransferPaksAreInspectedOnTheShownPorts)
{
    // The callback has to be a plain function pointer, so its lambda cannot capture anything and
    // records into statics. Those outlive the test body, hence the reset by hand in case the test
    // is repeated in one process.
    static int calls;
    static std::string seen;
    calls = 0;
    seen.clear();
    info_.console_name = "NINTENDO 64";
    info_.max_players = 4;
    info_.pak_port_count = 1; // a pak on every port all the same
    info_.tpak_inspect = [](const char* rom, const char* save, SkiffLauncherCTpakInfo* out) -> int32_t {
        calls++;
        seen += std::string(rom) + "|" + (save ? save : "(null)") + ";";
        out->valid = 1;
        // out->valid is 1 for every ROM, while the return value is 0 for b.gb alone. Port 1 ending
        // up invalid thus shows that a failed return overrules what was written to the record.
        return rom[0] != 'b';
    };
    std::strcpy(settings_.tpak_rom_path[0], "a.gb");
    std::strcpy(settings_.tpak_save_path[0], "a.sav");
    // Port 2 gets no ROM path and is skipped, which is why four shown ports lead to three calls.
    std::strcpy(settings_.tpak_rom_path[1], "b.gb");
    std::strcpy(settings_.tpak_rom_path[3], "d.gb");
    const LauncherModel& m = init();
    EXPECT_EQ(launcher_model_pak_ports(&m), 4);
    EXPECT_EQ(calls, 3);
    // Ports 1 and 3 have an empty save path in the settings; the callback receives null for it,
    // not an empty text.
    EXPECT_EQ(seen, "a.gb|a.sav;b.gb|(null);d.gb|(null);");
    EXPECT_TRUE(m.tpak_info_valid[0]);
    EXPECT_FALSE(m.tpak_info_valid[1]);
    EXPECT_FALSE(m.tpak_info_valid[2]);
    EXPECT_TRUE(m.tpak_info_valid[3]);
    // The PlayStation shows two ports with the multitap off, capped by the host's count.
    info_.console_name = "PLAYSTATION";
    info_.pak_port_count = 3;
    LauncherModel& psx = init();
    EXPECT_EQ(launcher_model_pak_ports(&psx), 2);
    // Set directly in the model with no new init(): the number of ports is worked out on each
    // call. With the multitap off the two shown ports lie below the host's 3; with it on, that 3
    // becomes the limit.
    psx.settings.multitap = 1;
    EXPECT_EQ(launcher_model_pak_ports(&psx), 3);
    EXPECT_EQ(launcher_model_pak_ports(nullptr), 0);
}

// Each row starts from the fake host's defaults, changes what it is about, initialises and checks
// the settings in the model. Fields a row leaves alone keep the fake's values, so a change to
// those defaults can break rows that do not mention them.
TEST_F(LauncherModelInit, SettingsNormalisations)
{
    struct Case {
        const char* what;
        // change runs before init() on the host's side, check after it on the model's settings.
        // Both are captureless lambdas, which convert to these function pointers.
        void (*change)(SkiffLauncherCSettings&, SkiffLauncherCGameInfo&);
        void (*check)(const SkiffLauncherCSettings&);
    };
    // Some rows pin more than a range. Player 2 takes over player 1's deadzone: 17 becomes 15 for
    // both, although player 2 had 40, and 57 becomes 50 for both. Where the host offers no
    // deadzone, 57 stays and player 2 keeps 15. Fast-forward bounds of 0 and 1 are both raised to
    // 2 before the speed is clamped, so 5 becomes 2.
    const Case cases[] = {
        {"rewind 30 kept",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo&) { s.rewind_interval = 30, s.rewind_depth = 200; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.rewind_interval, 30); EXPECT_EQ(s.rewind_depth, 200); }},
        {"rewind 7 and 75",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo&) { s.rewind_interval = 7, s.rewind_depth = 75; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.rewind_interval, 15); EXPECT_EQ(s.rewind_depth, 50); }},
        {"fast-forward 0 takes the minimum",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo& g) { s.fast_forward_speed = 0, g.fast_forward_min = 3, g.fast_forward_max = 8; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.fast_forward_speed, 3); }},
        {"fast-forward above the maximum",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo& g) { s.fast_forward_speed = 20, g.fast_forward_min = 3, g.fast_forward_max = 8; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.fast_forward_speed, 8); }},
        {"fast-forward bounds default to 2",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo& g) { s.fast_forward_speed = 5, g.fast_forward_min = 0, g.fast_forward_max = 1; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.fast_forward_speed, 2); }},
        {"deadzone 17",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo&) { s.player_deadzone[0] = 17, s.player_deadzone[1] = 40; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.player_deadzone[0], 15); EXPECT_EQ(s.player_deadzone[1], 15); }},
        {"deadzone 57 and -3",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo&) { s.player_deadzone[0] = 57; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.player_deadzone[0], 50); EXPECT_EQ(s.player_deadzone[1], 50); }},
        {"deadzone not offered",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo& g) { s.player_deadzone[0] = 57, g.offers_deadzone = 0; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.player_deadzone[0], 57); EXPECT_EQ(s.player_deadzone[1], 15); }},
        {"mouse defaults",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo& g) { g.offers_mouse_source = 1, s.mouse_sensitivity = 0, s.player_source[0] = 2; },
         [](const SkiffLauncherCSettings& s) {
             // A sensitivity of 0 marks mouse settings that were never filled in, so the whole
             // group gets its defaults and player 1 moves from gamepad (2) to keyboard (1). The
             // next row has a sensitivity of 3: that is only clamped to 0.5, and the source stays
             // 2.
             EXPECT_EQ(s.player_source[0], 1); EXPECT_EQ(s.mouse_source, 1); EXPECT_FLOAT_EQ(s.mouse_sensitivity, 0.06f);
             EXPECT_EQ(s.mouse_invert_x, 0); EXPECT_EQ(s.mouse_invert_y, 1);
             EXPECT_EQ(s.mouse_binds[0], 0); EXPECT_EQ(s.mouse_binds[1], 2); EXPECT_EQ(s.mouse_binds[2], -1);
         }},
        {"mouse sensitivity clamped",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo& g) { g.offers_mouse_source = 1, s.mouse_sensitivity = 3, s.player_source[0] = 2; },
         [](const SkiffLauncherCSettings& s) { EXPECT_FLOAT_EQ(s.mouse_sensitivity, 0.5f); EXPECT_EQ(s.player_source[0], 2); }},
        {"gyro",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo& g) { g.offers_gyro = 1, s.gyro_sensitivity = -1; },
         [](const SkiffLauncherCSettings& s) { EXPECT_FLOAT_EQ(s.gyro_sensitivity, 1.0f); }},
        {"an internal resolution not in the list",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo&) { s.internal_resolution = 900, s.supersampling = 0; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.internal_resolution, 1); EXPECT_EQ(s.supersampling, 1); }},
        {"a listed internal resolution",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo&) { s.internal_resolution = -1, s.supersampling = 9; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.internal_resolution, -1); EXPECT_EQ(s.supersampling, 4); }},
        {"offered values are kept",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo&) {
             // None of these values is the fallback seen in the later row (960, 0, 1, 4 and 3), so
             // code that always wrote the fallback would fail here.
             s.window_width = 1600, s.interp_fps = 90, s.vsync = 3, s.fmv_filter = 1, s.screen_kind = 2;
         },
         [](const SkiffLauncherCSettings& s) {
             EXPECT_EQ(s.window_width, 1600); EXPECT_EQ(s.interp_fps, 90); EXPECT_EQ(s.vsync, 3);
             EXPECT_EQ(s.fmv_filter, 1); EXPECT_EQ(s.screen_kind, 2);
         }},
        {"the other frame rates",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo&) { s.interp_fps = 240; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.interp_fps, 240); }},
        {"window width, screen model, filters, vsync, frame rate, language",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo&) {
             s.window_width = 1000, s.screen_kind = 9, s.texture_filter = 5, s.fmv_filter = 0, s.vsync = 4,
             s.interp_fps = 100, s.language = 5;
         },
         [](const SkiffLauncherCSettings& s) {
             // An unusable value does not always go to the nearest or the first choice: width 1000
             // becomes 960, but frame rate 100 becomes 0 although 90 is accepted, and movie filter
             // 0 becomes 4.
             EXPECT_EQ(s.window_width, 960); EXPECT_EQ(s.screen_kind, 3); EXPECT_EQ(s.texture_filter, 1);
             EXPECT_EQ(s.fmv_filter, 4); EXPECT_EQ(s.vsync, 1); EXPECT_EQ(s.interp_fps, 0); EXPECT_EQ(s.language, 1);
         }},
        {"aspect falls back to an offered one",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo& g) { g.aspect_flags = 2, s.display_aspect = 2, s.display_layout = 4; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.display_aspect, 1); EXPECT_EQ(s.display_layout, 0); }},
        {"aspect with only 21:9",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo& g) { g.aspect_flags = 4, s.display_aspect = 1; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.display_aspect, 0); }},
        {"ROM patch without the feature, patched records, the launch record, memory cards",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo&) {
             // A patch left in the stored settings must not stay active with a host that lacks the
             // feature, so the flag and the path are both cleared.
             s.rom_patch_enabled = 1, std::strcpy(s.rom_patch_path, "p.ips"), std::strcpy(s.patched_sha1, "ab");
             s.netplay_launch.active = 1, s.memcard_enabled[0] = 0, s.memcard_enabled[1] = -4;
         },
         [](const SkiffLauncherCSettings& s) {
             EXPECT_EQ(s.rom_patch_enabled, 0); EXPECT_STREQ(s.rom_patch_path, ""); EXPECT_STREQ(s.patched_sha1, "");
             // The launch record is switched off at start, so a stored one is not taken up again.
             // The two cards follow different rules: the first comes back on although stored as 0,
             // while the second turns -4 into off.
             EXPECT_EQ(s.netplay_launch.active, 0); EXPECT_EQ(s.memcard_enabled[0], 1); EXPECT_EQ(s.memcard_enabled[1], 0);
         }},
        {"pad modes with analog pads",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo&) { s.pad_mode[0] = 0, s.pad_mode[1] = 0, s.pad_mode[2] = 3; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.pad_mode[0], 2); EXPECT_EQ(s.pad_mode[1], 1); EXPECT_EQ(s.pad_mode[2], 3); }},
        {"pad modes without analog pads",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo& g) { g.offers_analog = 0, g.pad_kind = 7, s.pad_mode[3] = 1; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.pad_mode[0], 2); EXPECT_EQ(s.pad_mode[3], 2); }},
        {"assist defaults fill unbound bindings",
         [](SkiffLauncherCSettings& s, SkiffLauncherCGameInfo&) { s.assist_buttons[0] = 0, s.assist_buttons[1] = 77; },
         [](const SkiffLauncherCSettings& s) { EXPECT_EQ(s.assist_buttons[0], 1272); EXPECT_EQ(s.assist_buttons[1], 77); }},
    };
    for (const Case& c : cases) {
        // Both records are refilled before the change. Without this an earlier row's
        // offers_mouse_source or aspect_flags would carry over into the rows after it.
        fake_launcher_host_fill(&info_, nullptr, nullptr);
        fake_launcher_host_settings(&settings_);
        c.change(settings_, info_);
        // The expectations sit inside lambdas, where a failure reports only a line; the trace adds
        // the row's name. It has to come before the check to cover it.
        SCOPED_TRACE(c.what);
        c.check(init().settings);
    }
}

// With return_to_lobby set the launcher opens on the Netplay page, view 3. Room data comes from
// the table, and only while the table reports a lobby; the page itself depends on the flag and on
// netplay being enabled.
TEST_F(LauncherModelInit, ReturnToALobby)
{
    FakeNetplay np;
    info_.netplay_enabled = 1;
    info_.netplay = &np.table;
    info_.return_to_lobby = 1;
    info_.return_lan_endpoint = "192.168.1.20:7777";
    np.ints["in_lobby"] = 1;
    np.ints["rollback_get"] = 0;
    np.ints["input_delay_get"] = 1;
    LauncherModel* m = &init();
    EXPECT_TRUE(m->lobby_mode);
    EXPECT_EQ(m->view, 3);
    EXPECT_TRUE(m->netplay_listed);
    // Opening on the lobby counts as entering it, so the host is told during initialisation and
    // not only at the next page switch.
    EXPECT_EQ(g_fake_launcher_host_calls.last_netplay_mode, 1);
    EXPECT_TRUE(m->in_lan_room);
    EXPECT_STREQ(m->lan_endpoint, "192.168.1.20:7777");
    EXPECT_FALSE(m->rollback);
    EXPECT_EQ(m->input_delay, 6) << "a delay below 2 is not taken";
    np.ints["input_delay_get"] = 4;
    np.ints["rollback_get"] = 1;
    // A named string, because info_ keeps only the pointer from c_str() and a temporary would be
    // gone before init() reads it. Of the 120 characters 95 are kept, which with the terminator
    // makes 96 bytes.
    const std::string long_endpoint(120, '7');
    info_.return_lan_endpoint = long_endpoint.c_str();
    m = &init();
    EXPECT_EQ(m->input_delay, 4);
    EXPECT_TRUE(m->rollback);
    EXPECT_EQ(std::strlen(m->lan_endpoint), 95u);
    // Out of the lobby: no LAN room, the page defaults stay.
    np.ints["in_lobby"] = 0;
    m = &init();
    EXPECT_FALSE(m->in_lan_room);
    EXPECT_STREQ(m->lan_endpoint, "");
    // The table would still answer 4, but outside a lobby its answer is not taken and the default
    // 6 returns.
    EXPECT_EQ(m->input_delay, 6);
    EXPECT_EQ(m->view, 3);
    // Without netplay the launcher opens on the Dashboard.
    info_.netplay_enabled = 0;
    // return_to_lobby is still 1 here; without netplay it has no effect.
    m = &init();
    EXPECT_EQ(m->view, 0);
    EXPECT_FALSE(m->lobby_mode);
}

// The host hears only about changes of the lobby mode, not about each page. Entering page 3
// reports once, page 3 again reports nothing, page 1 still belongs to the lobby, and page 0 ends
// it with the second report.
TEST_F(LauncherModelInit, PageSwitchTellsTheHostOnEnteringAndLeavingTheLobby)
{
    FakeNetplay np;
    info_.netplay_enabled = 1;
    info_.netplay = &np.table;
    LauncherModel& m = init();
    // Asserted because the totals below count from zero; a call during initialisation would shift
    // them all.
    ASSERT_EQ(g_fake_launcher_host_calls.netplay_mode_changed, 0);
    const unsigned views[] = {3, 3, 1, 0};
    const int told[] = {1, 1, 1, 2};
    for (int i = 0; i < 4; i++) {
        launcher_model_set_view(&m, views[i]);
        EXPECT_EQ(m.view, (int)views[i]);
        EXPECT_EQ(g_fake_launcher_host_calls.netplay_mode_changed, told[i]) << i;
    }
    EXPECT_EQ(g_fake_launcher_host_calls.last_netplay_mode, 0);
    EXPECT_FALSE(m.lobby_mode);
    launcher_model_set_view(&m, 10);
    EXPECT_EQ(m.view, 0) << "views above 9 are ignored";
    launcher_model_set_view(&m, 3);
    // A list request still open has to be dropped when its page is left, whether or not the lobby
    // mode ends with it.
    m.netplay_list_requested = true;
    launcher_model_set_view(&m, 7);
    EXPECT_FALSE(m.netplay_list_requested) << "leaving the Netplay page";
    // The third report comes from going back to page 3. Page 7, like page 1, leaves the lobby mode
    // as it is.
    EXPECT_EQ(g_fake_launcher_host_calls.netplay_mode_changed, 3);

    // The player index is held between 0 and 7, so -3 gives 0 and 9 gives 7, and the page opens in
    // either case.
    launcher_model_open_config(&m, -3);
    EXPECT_EQ(m.player, 0);
    EXPECT_EQ(m.view, 2);
    launcher_model_open_config(&m, 9);
    EXPECT_EQ(m.player, 7);
    EXPECT_EQ(m.view, 2);
}

// The callbacks in the next test are captureless lambdas and can reach only globals and statics,
// so each row puts its answers here before it initialises.
int32_t g_toolchain_ready_answer;
int32_t g_toolchain_update_answer;
const char* g_notice;
const char* g_offered; // null: "13.1" with an update, else ""

// With set-up jobs enabled the wizard opens when the host forces it, when the image is missing or
// unreadable, or when the BIOS is not ready. It starts at step 0 if the toolchain is missing or
// has an update, otherwise at step 1. An update alone does not open it, and the step then stays 1.
TEST_F(LauncherModelInit, SetUpWizardAndToolchainAtStart)
{
    const std::string disc = file("game.cue");
    info_.setup_jobs_enabled = 1;
    info_.toolchain_required = 1;
    info_.toolchain_ready = [] { return g_toolchain_ready_answer; };
    // This writes 12.2 whether or not a toolchain is ready. The empty versions in the rows without
    // one thus show that its texts are not taken then.
    info_.toolchain_version = [](char* installed, size_t n, char* offered, size_t m) -> int32_t {
        std::snprintf(installed, n, "%s", "12.2");
        std::snprintf(offered, m, "%s", g_offered ? g_offered : g_toolchain_update_answer ? "13.1" : "");
        return g_toolchain_update_answer;
    };
    info_.startup_notice = [] { return g_notice; };
    struct Case {
        const char* what;
        // The text disc stands for the real file made above, whose path is known only at run time.
        // Other texts are used as the path itself, and gone.cue names no file.
        const char* image;
        int force, ready, update, bios_ok;
        const char* notice;
        bool wizard;
        int step;
        bool present;
        const char* installed;
        const char* offered;
        const char* status;
    };
    const Case cases[] = {
        {"all set", "disc", 0, 1, 0, 1, nullptr, false, 1, true, "12.2", "", ""},
        {"forced", "disc", 1, 1, 0, 1, nullptr, true, 1, true, "12.2", "", ""},
        {"no image", "", 0, 1, 0, 1, nullptr, true, 1, true, "12.2", "", ""},
        {"an unreadable image", "gone.cue", 0, 1, 0, 1, nullptr, true, 1, true, "12.2", "", ""},
        {"a BIOS that is not ready", "disc", 0, 1, 0, 0, nullptr, true, 1, true, "12.2", "", ""},
        {"an update offered", "disc", 1, 1, 1, 1, nullptr, true, 0, true, "12.2", "13.1", ""},
        {"an update offered, wizard closed", "disc", 0, 1, 1, 1, nullptr, false, 1, true, "12.2", "13.1", ""},
        {"no toolchain", "disc", 1, 0, 0, 1, "Install the toolchain first.", true, 0, false, "", "", "Install the toolchain first."},
        {"no toolchain, empty notice", "disc", 1, 0, 0, 1, "", true, 0, false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        info_.force_setup = c.force;
        g_toolchain_ready_answer = c.ready;
        g_toolchain_update_answer = c.update;
        // Null and an empty text must both leave job_status empty, so a host without anything to
        // say may return either.
        g_notice = c.notice;
        g_fake_launcher_host_calls.bios_ok = c.bios_ok;
        const std::string image = std::strcmp(c.image, "disc") == 0 ? disc : c.image;
        const LauncherModel& m = init(&info_, &settings_, image.c_str());
        EXPECT_EQ(m.setup_wizard_open, c.wizard);
        EXPECT_EQ(m.setup_step, c.step);
        EXPECT_EQ(m.toolchain_present, c.present);
        EXPECT_EQ(m.toolchain_update_offered, c.update != 0);
        EXPECT_STREQ(m.toolchain_installed_version, c.installed);
        EXPECT_STREQ(m.toolchain_offered_version, c.offered);
        EXPECT_STREQ(m.job_status, c.status);
    }
    // No update, but the host names a version all the same: both texts are kept.
    g_offered = "9";
    g_toolchain_ready_answer = 1;
    g_toolchain_update_answer = 0;
    // toolchain_update_offered, not a filled version text, tells whether there is an update.
    EXPECT_STREQ(init(&info_, &settings_, disc.c_str()).toolchain_offered_version, "9");
    g_offered = nullptr;
    // A BIOS that merely waits for its preparation does not open the wizard.
    info_.force_setup = 0;
    g_fake_launcher_host_calls.bios_ok = 1;
    // The call succeeds, but the image is not usable yet and only needs preparing. That differs
    // from the table's BIOS row, where bios_ok is 0 and the wizard opens.
    info_.bios_verify = [](const char*, SkiffLauncherCBiosVerify* out) -> int32_t {
        out->ok = 0;
        out->needs_prepare = 1;
        return 1;
    };
    const std::string bios = file("bios.bin");
    std::snprintf(settings_.bios_path, sizeof settings_.bios_path, "%s", bios.c_str());
    LauncherModel* m = &init(&info_, &settings_, disc.c_str());
    EXPECT_TRUE(m->bios_needs_prepare);
    EXPECT_FALSE(m->setup_wizard_open);
    // Without the requirement the toolchain counts as present and its callbacks are dropped.
    info_.toolchain_required = 0;
    // If the callback were still asked, this 0 would mean that the toolchain is missing.
    g_toolchain_ready_answer = 0;
    m = &init(&info_, &settings_, disc.c_str());
    EXPECT_TRUE(m->toolchain_present);
    EXPECT_EQ(m->toolchain_ready, nullptr);
    EXPECT_EQ(m->toolchain_version, nullptr);
}

// The name lookups are tried at the last valid index and one past it: 9 and 10 for pages, 17 and
// 18 for hotkeys, 11 and 12 for buttons. Outside the table they answer a question mark, so callers
// need no check of their own.
TEST_F(LauncherModelInit, NamesAndLabels)
{
    EXPECT_STREQ(launcher_view_name(0), "Dashboard");
    EXPECT_STREQ(launcher_view_name(9), "Netplay Sign In");
    EXPECT_STREQ(launcher_view_name(10), "?");
    EXPECT_STREQ(launcher_view_name(-1), "?");
    EXPECT_STREQ(launcher_hotkey_name(0), "Fullscreen");
    EXPECT_STREQ(launcher_hotkey_name(17), "Fast-forward toggle");
    EXPECT_STREQ(launcher_hotkey_name(18), "?");
    EXPECT_STREQ(launcher_button_name(11), "Select");
    EXPECT_STREQ(launcher_button_name(12), "?");

    info_.offers_mouse_source = 1;
    // A sensitivity other than 0 keeps initialisation from taking the mouse defaults, which would
    // also change player 1's source.
    settings_.mouse_sensitivity = 0.1f;
    LauncherModel& m = init();
    m.settings.window_scale = 0;
    EXPECT_STREQ(launcher_model_scale_label(&m), "1x");
    m.settings.window_scale = 4;
    EXPECT_STREQ(launcher_model_scale_label(&m), "4x");
    EXPECT_STREQ(launcher_model_freq_label(&m), "44100 Hz");
    m.settings.mouse_source = 1;
    EXPECT_STREQ(launcher_model_player_src_label(&m, 0), "Keyboard + Mouse");
    m.settings.mouse_source = 0;
    // Player -4 is clamped to 0, the keyboard player, whose label loses its second half once the
    // mouse is off.
    EXPECT_STREQ(launcher_model_player_src_label(&m, -4), "Keyboard");
    EXPECT_STREQ(launcher_model_player_src_label(&m, 1), "Gamepad");
    std::strcpy(m.settings.player_pad_guid[1], "03000000de280000");
    // For a gamepad the label is the pad's name, else its GUID, else the plain word Gamepad.
    EXPECT_STREQ(launcher_model_player_src_label(&m, 1), "03000000de280000");
    // This is the name launcher_model_set_source fills in for a nameless pad. It tells less than
    // the GUID, so the GUID is still shown.
    std::strcpy(m.player_pad_name[1], "Gamepad");
    EXPECT_STREQ(launcher_model_player_src_label(&m, 1), "03000000de280000");
    std::strcpy(m.player_pad_name[1], "Pad Pro");
    EXPECT_STREQ(launcher_model_player_src_label(&m, 1), "Pad Pro");
    // Player 12 is clamped to 7 and the stored source 9 to 2, so the answer is a gamepad without a
    // name or GUID.
    m.settings.player_source[7] = 9;
    EXPECT_STREQ(launcher_model_player_src_label(&m, 12), "Gamepad") << "player and source clamped";
    m.settings.player_source[2] = 1;
    EXPECT_STREQ(launcher_model_player_src_label(&m, 2), "Keyboard");
    m.settings.player_source[2] = 0;
    EXPECT_STREQ(launcher_model_player_src_label(&m, 2), "None");
    // The PlayStation profile's 24 buttons: player 1's default keys stop at 12.
    EXPECT_STREQ(m.key_labels[0][11], "RShift");
    EXPECT_STREQ(m.key_labels[0][23], "(unbound)");
}

// Restoring takes two steps: the request only raises a question, and the settings change when
// launcher_model_restore_defaults is called. Restored values pass through the same normalisation
// as stored ones.
TEST_F(LauncherModelInit, RestoreDefaults)
{
    SkiffLauncherCSettings defaults;
    fake_launcher_host_settings(&defaults);
    defaults.rewind_interval = 30;
    // 75 is not an accepted depth and arrives as 50, and the run-ahead of 9 arrives as 4. The
    // interval of 30 is valid and stays, so the defaults are not copied as they are.
    defaults.rewind_depth = 75;
    defaults.run_ahead = 9;
    defaults.window_scale = 5;
    info_.default_settings = &defaults;
    LauncherModel& m = init();
    ASSERT_TRUE(launcher_model_can_restore_defaults(&m));
    m.settings.window_scale = 2;
    launcher_model_request_restore_defaults(&m);
    EXPECT_TRUE(m.restore_confirm_pending);
    launcher_model_cancel_restore_defaults(&m);
    EXPECT_FALSE(m.restore_confirm_pending);
    EXPECT_EQ(m.settings.window_scale, 2);
    launcher_model_request_restore_defaults(&m);
    // The restore also closes the question, so no cancel is needed after it.
    launcher_model_restore_defaults(&m);
    EXPECT_FALSE(m.restore_confirm_pending);
    EXPECT_EQ(m.settings.window_scale, 5);
    EXPECT_EQ(m.settings.rewind_interval, 30);
    EXPECT_EQ(m.settings.rewind_depth, 50);
    EXPECT_EQ(m.settings.run_ahead, 4);

    info_.default_settings = nullptr;
    LauncherModel& none = init();
    EXPECT_FALSE(launcher_model_can_restore_defaults(&none));
    // Changed first, so that a restore without defaults would show: the value must still be 2
    // afterwards, not cleared.
    none.settings.window_scale = 2;
    launcher_model_request_restore_defaults(&none);
    EXPECT_FALSE(none.restore_confirm_pending);
    launcher_model_restore_defaults(&none);
    EXPECT_EQ(none.settings.window_scale, 2);
    EXPECT_FALSE(launcher_model_can_restore_defaults(nullptr));
}

TEST_F(LauncherModelInit, CommitOfADiscGameWritesTheSettingsAndNoCacheFile)
{
    const std::string disc = file("Game (Disc 1).cue");
    LauncherModel& m = init(&info_, &settings_, disc.c_str());
    // Asserted because the missing rom.cfg would prove nothing if the disc had not been loaded.
    ASSERT_TRUE(m.rom_loaded);
    m.settings.volume = 37;
    SkiffLauncherCSettings out{};
    launcher_model_commit(&m, &out);
    EXPECT_EQ(out.volume, 37);
    // Every byte has to match, padding included, so the commit must copy the record as a whole.
    // Copying it field by field could fail here.
    EXPECT_EQ(std::memcmp(&out, &m.settings, sizeof out), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "rom.cfg"));
    // Without an output record there is nothing to fill in, but the call must return normally and
    // still write no cache file.
    launcher_model_commit(&m, nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "rom.cfg"));
}

} // namespace
