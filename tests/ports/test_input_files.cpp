// The two input files: input.ini and keybinds.ini written when missing (byte for byte, and
// read back by Python's configparser into the default tables), keybinds.ini found beside the
// executable, and each kind of line of both files handled on its own while the rest is kept.
#include "tests/ports/input_fixture.h"

#include <nlohmann/json.hpp>

namespace {

using Sources = std::vector<std::pair<s32, s32>>; // (kind, index)

// Flattens one control's sources into pairs that EXPECT_EQ can compare, in their stored order. A
// name the profile lacks gives the same empty list as a control with no sources.
Sources sources_of(const PsxControllerProfile& profile, const char* name)
{
    Sources out;
    for (const PsxButtonMap& control : profile)
        if (std::string(control.name) == name)
            for (const ControllerSource& s : control.sources)
                out.push_back({s.kind, s.index});
    return out;
}

// The kind says how the index beside it is read: {B, 0} is button "a", {AP, 4} the positive side
// of axis 4 (the left trigger) and {AN, 1} the negative side of axis 1 (left stick up).
constexpr s32 B = PSX_SOURCE_BUTTON, AP = PSX_SOURCE_AXIS_POS, AN = PSX_SOURCE_AXIS_NEG;

// Entry i belongs to controller_map[i], so the order here must follow that table's: entry 4, "a",
// is cross and entry 14 is start.
const char* const k_default_sources[24] = {
    "dpup", "dpdown", "dpleft", "dpright", "a", "b", "x", "y", "leftshoulder", "rightshoulder", "lefttrigger",
    "righttrigger", "leftstick", "rightstick", "start", "back", "lefty-", "lefty+", "leftx-", "leftx+",
    "righty-", "righty+", "rightx-", "rightx+"};
// SDL scancodes by keybinds row, 0 meaning unbound. Rows 0 to 3 and 16 to 19 share 82, 81, 80 and
// 79, so a default code can stand in two rows of one player. Code 27, the X key, is in row 4,
// cross.
const int k_default_keys[24] = {82, 81, 80, 79, 27, 22, 29, 4, 20, 26, 8, 21, 23, 28, 40, 229, 82, 81, 80, 79, 0, 0, 0, 0};

// InputTest's SetUp has already put the default tables in place and made an empty scratch folder;
// the helpers write a text there and load it over those tables.
class InputFilesTest : public InputTest {
protected:
    // The name differs from the input.ini that SetUp loaded, so that file stays as it was. A
    // second call overwrites the first text.
    std::string load_ini(const std::string& text)
    {
        const std::string path = (dir / "mapping.ini").string();
        write_file(path, text);
        psx_input_ini_load(path.c_str());
        return path;
    }
    // The file has to be there before the init call, which would otherwise write the default one.
    // psx-run itself is never created: its path only names the folder.
    std::string load_keybinds(const std::string& text)
    {
        write_file(dir / "keybinds.ini", text);
        psx_keybinds_init((dir / "psx-run").string().c_str());
        return (dir / "keybinds.ini").string();
    }
};

TEST_F(InputFilesTest, MissingFilesAreWrittenWithTheirTextsAndReadBackAsTheDefaults)
{
    // SetUp's reset loaded a missing input.ini; the runtime's path has no extension.
    const std::string program = (dir / "psx-run").string();
    // The printed line tells the two outcomes apart, "Wrote" here for a missing file and "Loaded"
    // further down for one that exists.
    testing::internal::CaptureStdout();
    psx_keybinds_init(program.c_str());
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said, "[Keybinds] Wrote " + (dir / "keybinds.ini").string() + "\n");
    EXPECT_STREQ(psx_keybinds_path(), (dir / "keybinds.ini").string().c_str()) << "beside the executable";
    EXPECT_EQ(read_file_text(dir / "input.ini"),
              read_file_text(CORVANE_SOURCE_DIR "/tests/ports/data/input_ini_default.txt"));
    EXPECT_EQ(read_file_text(dir / "keybinds.ini"),
              read_file_text(CORVANE_SOURCE_DIR "/tests/ports/data/keybinds_default.ini"));

    const ProcessRun r = run_process({"python3", CORVANE_SOURCE_DIR "/tests/ports/input_files_reader.py",
                                      (dir / "input.ini").string(), (dir / "keybinds.ini").string()});
    // A failed reader ends the test here, since parsing output that is not JSON would throw.
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["input"]["controller"]["enabled"], "true");
    EXPECT_EQ(j["input"]["controller"]["deadzone"], "3277");
    ASSERT_EQ(j["input"]["mapping"].size(), 24u);
    for (int i = 0; i < 24; i++) {
        const char* name = controller_map[i].name;
        EXPECT_EQ(j["input"]["mapping"][name], k_default_sources[i]) << name;
        // The expected names go through the same parser as the file's values, so this checks the
        // table in memory and not the parser; SourceListTokens pins the parser to numbers.
        EXPECT_EQ(sources_of(controller_map, name), [&] {
            Sources s;
            for (const ControllerSource& c : parse_source_list(k_default_sources[i]))
                s.push_back({c.kind, c.index});
            return s;
        }()) << name;
    }
    ASSERT_EQ(j["keybinds"].size(), 5u);
    for (u32 p = 1; p <= 5; p++)
        for (int row = 0; row < 24; row++) {
            // Key names are compared by the code they convert to: row 4 must name the key with
            // code 27, and the unbound rows 20 to 23 must convert to 0.
            const std::string v = j["keybinds"]["player" + std::to_string(p)][psx_keybinds_button_name(row)];
            EXPECT_EQ(name_to_scancode(v.c_str()), k_default_keys[row]) << p << " " << row;
            EXPECT_EQ(psx_keybinds_get_button(p, row), k_default_keys[row]);
            EXPECT_EQ(psx_keybinds_get_button_alt(p, row), 0);
        }

    // Once there, the file is read, not written again.
    testing::internal::CaptureStdout();
    psx_keybinds_init(program.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Loaded " + (dir / "keybinds.ini").string() + "\n");
}

TEST_F(InputFilesTest, KeybindsPathIsTheProgramsFolder)
{
    const struct {
        std::string program, file;
    } cases[] = {
        {(dir / "bin" / "psx-run").string(), (dir / "bin" / "keybinds.ini").string()},
        {(dir / "bin" / "psx-run.exe").string(), (dir / "bin" / "keybinds.ini").string()},
        {(dir / "bin").string() + "/", (dir / "bin" / "keybinds.ini").string()},
    };
    // Only the folder is made, not the programs. All three cases lead to the same file, so the
    // first call writes it and the later ones find it.
    std::filesystem::create_directories(dir / "bin");
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        psx_keybinds_init(c.program.c_str());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(psx_keybinds_path(), c.file) << c.program;
        EXPECT_TRUE(std::filesystem::is_regular_file(c.file)) << c.program;
    }
}

// A stick axis needs a sign, so "leftx" alone gives nothing, while a bare trigger means its
// positive side. A sign after a button is dropped. Names with a built-in direction keep it
// whatever sign follows: "lsdown-" is still {AP, 1} and "rsleft+" still {AN, 2}. Tokens that give
// nothing do not disturb their neighbours, and duplicates stay.
TEST_F(InputFilesTest, SourceListTokens)
{
    const struct {
        const char* value;
        Sources want;
    } cases[] = {
        {"leftx", {}},
        {"leftx+", {{AP, 0}}},
        {"LeftY-", {{AN, 1}}},
        {"lefttrigger", {{AP, 4}}},
        {"lefttrigger+", {{AP, 4}}},
        {"lefttrigger-", {{AN, 4}}},
        {"a+", {{B, 0}}},
        {"+", {}},
        {"-", {}},
        {"none", {}},
        {"disabled", {}},
        {"a, none, b", {{B, 0}, {B, 1}}},
        {" view , menu,guide ", {{B, 4}, {B, 6}, {B, 5}}},
        {"lb,rb,l1,r1,lt,rt", {{B, 9}, {B, 10}, {B, 9}, {B, 10}, {AP, 4}, {AP, 5}}},
        {"dpadup,dpaddown,dpadleft,dpadright", {{B, 11}, {B, 12}, {B, 13}, {B, 14}}},
        {"lsup,lsdown-,rsleft+,rsright", {{AN, 1}, {AP, 1}, {AN, 2}, {AP, 2}}},
        {"a,a", {{B, 0}, {B, 0}}},
        {"misc1", {{B, 15}}},           // a name only SDL knows: a button
        {"paddle1_x", {}},              // nothing knows it
        {",,", {}},
    };
    for (const auto& c : cases) {
        Sources got;
        for (const ControllerSource& s : parse_source_list(c.value))
            got.push_back({s.kind, s.index});
        EXPECT_EQ(got, c.want) << c.value;
    }
}

TEST_F(InputFilesTest, InputIniLinesOneByOne)
{
    const std::string guid = "0300aabbccdd00001234000001000000";
    // One text holds good and bad lines together, so each check below also shows that the bad
    // lines did not stop the reading. "enabled = maybe" leaves the mappings on, and the trailing ;
    // and # notes are not taken as part of the value.
    load_ini("[controller]\n"
             "deadzone = -5\n"
             "enabled = maybe\n"
             "no equals sign here\n"
             "[mapping." + guid + "]\n"
             "cross = b ; this device swaps\n"
             "[MAPPING]\n"
             "cross = x # square's button\n"
             "circle = none\n"
             "square = disabled\n"
             "triangle = a, none, b\n"
             "nonsense = a\n"
             "l1 = notaname\n"
             "[somewhere]\n"
             "r1 = a\n"
             "[mapping.]\n"
             "r2 = a\n");
    EXPECT_EQ(controller_deadzone, 0) << "-5 reads as 0";
    // A line replaces the control's sources and does not add to them: cross had "a", {B, 0}, and
    // now has only "x", {B, 2}. [MAPPING] in capitals is the same section as [mapping].
    EXPECT_EQ(sources_of(controller_map, "cross"), (Sources{{B, 2}}));
    EXPECT_EQ(sources_of(controller_map, "circle"), Sources{});
    EXPECT_EQ(sources_of(controller_map, "square"), Sources{});
    EXPECT_EQ(sources_of(controller_map, "triangle"), (Sources{{B, 0}, {B, 1}}));
    // The line still clears the default, so a misspelt name leaves l1 with no source at all.
    EXPECT_EQ(sources_of(controller_map, "l1"), Sources{}) << "an unknown name adds nothing";
    EXPECT_EQ(sources_of(controller_map, "r1"), (Sources{{B, 10}})) << "unknown sections change nothing";
    EXPECT_EQ(sources_of(controller_map, "r2"), (Sources{{AP, 5}})) << "an empty GUID is no device section";
    EXPECT_EQ(sources_of(controller_map, "start"), (Sources{{B, 6}})) << "the rest keeps its defaults";

    ASSERT_EQ(controller_maps_by_guid.size(), 1u);
    const PsxControllerProfile& device = controller_maps_by_guid.at(guid);
    EXPECT_EQ(sources_of(device, "cross"), (Sources{{B, 1}}));
    // The device names only cross, yet has a full profile. Its circle is still "b", {B, 1},
    // although [mapping] empties circle further down: later general lines do not reach a device
    // section already read.
    EXPECT_EQ(sources_of(device, "circle"), (Sources{{B, 1}})) << "the device section came before [mapping]";
    PlayerInput wanting;
    std::snprintf(wanting.guid, sizeof wanting.guid, "%s", guid.c_str());
    // Addresses are compared, so the lookup must return the stored profile itself and not an equal
    // copy. A slot with an empty GUID gets the general map.
    EXPECT_EQ(&controller_map_for(wanting), &device);
    wanting.guid[0] = 0;
    EXPECT_EQ(&controller_map_for(wanting), &controller_map);

    // Values above the range are cut to 32767, the largest reading of a signed 16-bit axis, as
    // negative ones are raised to 0.
    load_ini("[controller]\ndeadzone = 99999\n");
    EXPECT_EQ(controller_deadzone, 32767);
    EXPECT_TRUE(controller_maps_by_guid.empty()) << "every load starts again";

    // Turning the controller off empties the general map and the device map alike, even the "up =
    // a" read before the switch. The unreadable "maybe" after it does not turn it on again.
    load_ini("[mapping." + guid + "]\nup = a\n[controller]\nenabled = off\nenabled = maybe\n");
    for (const PsxButtonMap& control : controller_map)
        EXPECT_TRUE(control.sources.empty()) << control.name;
    for (const PsxButtonMap& control : controller_maps_by_guid.at(guid))
        EXPECT_TRUE(control.sources.empty()) << control.name;

    // The last readable value wins, and the default mappings are back: up has "dpup", {B, 11}, so
    // the earlier load's empty maps do not carry over.
    load_ini("[controller]\nenabled = off\nenabled = on\n");
    EXPECT_EQ(sources_of(controller_map, "up"), (Sources{{B, 11}}));
}

TEST_F(InputFilesTest, KeybindsLinesOneByOne)
{
    const std::string path = load_keybinds("# comment\n"
                                           "[player1]\n"
                                           "cross = X, Mouse1\n"
                                           "CIRCLE = left shift\n"
                                           "square = lshift, Mouse5\n"
                                           "select = Right Shift, None\n"
                                           "triangle = no such key\n"
                                           "l1 = Keypad Enter\n"
                                           "r1 = enter , rmb\n"
                                           "l2 = mouse x2\n"
                                           "unknown = A\n"
                                           "[player2]\n"
                                           "up = None\n"
                                           "[player6]\n"
                                           "down = A\n"
                                           "[player0]\n"
                                           "down = A\n"
                                           "[player3]\n" +
                                           [] {
                                               // Names all 24 rows as None. Player 2, with only one
                                               // such row, keeps it unbound, whereas a player left
                                               // with nothing bound gets the defaults back.
                                               std::string all;
                                               for (int row = 0; row < 24; row++)
                                                   all += std::string(psx_keybinds_button_name(row)) + " = None\n";
                                               return all;
                                           }() +
                                           "[player4]\n"
                                           "start = Space\n");
    // The first name on a line is the primary and the second the alternate. Mouse buttons are
    // numbered from 512 up, above the 512 keyboard codes: Mouse1 is 513, "rmb" is 515 like Mouse3,
    // and "mouse x2" is 517 like Mouse5.
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 27);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 4), 513);
    EXPECT_EQ(psx_keybinds_get_button(1, 5), 225) << "SDL's name in any case";
    EXPECT_EQ(psx_keybinds_get_button(1, 6), 225) << "the alias";
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 6), 517);
    EXPECT_EQ(psx_keybinds_get_button(1, 15), 229);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 15), 0);
    // The default code 4 is gone: a name that cannot be read unbinds the row and does not keep the
    // old key.
    EXPECT_EQ(psx_keybinds_get_button(1, 7), 0) << "an unknown name is unbound";
    EXPECT_EQ(psx_keybinds_get_button(1, 8), 88);
    EXPECT_EQ(psx_keybinds_get_button(1, 9), 40);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 9), 515);
    EXPECT_EQ(psx_keybinds_get_button(1, 10), 517);
    EXPECT_EQ(psx_keybinds_get_button(1, 0), 82) << "rows not named keep theirs";
    EXPECT_EQ(psx_keybinds_get_button(2, 0), 0) << "player2 selects player 2";
    EXPECT_EQ(psx_keybinds_get_button(2, 1), 81);
    // Had [player6] left player 2 selected, its "down = A" would have put code 4 in player 2's row
    // 1 in place of 81.
    for (u32 p : {1u, 2u, 5u})
        EXPECT_EQ(psx_keybinds_get_button(p, 1), 81) << "player6 and player0 select nobody";
    for (int row = 0; row < 24; row++)
        EXPECT_EQ(psx_keybinds_get_button(3, row), k_default_keys[row]) << "an all-None player gets the defaults";
    EXPECT_EQ(psx_keybinds_get_button(4, 14), 44);

    testing::internal::CaptureStdout();
    // Saving writes the tables back to the file they were loaded from, under one standard name for
    // each code: "mouse x2" returns as Mouse5, and the unreadable triangle line becomes None.
    psx_keybinds_save();
    testing::internal::GetCapturedStdout();
    const std::string text = read_file_text(path);
    EXPECT_NE(text.find("cross     = X, Mouse1\n"), std::string::npos);
    EXPECT_NE(text.find("select    = Right Shift\n"), std::string::npos) << "no comma part for an alternate of 0";
    EXPECT_NE(text.find("l2        = Mouse5\n"), std::string::npos);
    EXPECT_NE(text.find("triangle  = None\n"), std::string::npos);
}

TEST_F(InputFilesTest, KeybindSettersMoveACodeAndNamesAnswerOutOfRange)
{
    // Within a player, setting a code takes it away from the row that had it, so row 5 drops to 0
    // and one key does not press two buttons.
    psx_keybinds_set_button(1, 4, 22); // S, circle's default key, becomes cross's
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 22);
    EXPECT_EQ(psx_keybinds_get_button(1, 5), 0);
    psx_keybinds_set_button_alt(1, 7, 22);
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 0) << "an alternate takes the code from every primary";
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 7), 22);
    psx_keybinds_set_button(1, 4, 22);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 7), 0) << "a primary takes it from every alternate";
    // The table stays at one address between calls. Its first index is the player number less one,
    // so [0][4] is player 1's cross.
    EXPECT_EQ(psx_keybinds_get(), psx_keybinds_get());
    EXPECT_EQ(psx_keybinds_get()[0][4], 22);
    psx_keybinds_reset_player(1);
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 27);
    EXPECT_EQ(psx_keybinds_button_count(), 24);
    EXPECT_STREQ(psx_keybinds_button_label(4), "Cross (X)");
    // A row outside 0 to 23 gives the text "?", not a null pointer, and a player or row out of
    // range reads as code 0, the same as unbound.
    EXPECT_STREQ(psx_keybinds_button_name(24), "?");
    EXPECT_STREQ(psx_keybinds_button_label(-1), "?");
    EXPECT_EQ(psx_keybinds_get_button(6, 0), 0);
    EXPECT_EQ(psx_keybinds_get_button(1, 24), 0);
    // Pad bits are 0 while a button is pressed, so 0xFFFF means nothing is held; that is the
    // answer without a keyboard state or for player 0.
    EXPECT_EQ(psx_keybinds_pad_word(nullptr, 1), 0xFFFF);
    EXPECT_EQ(psx_keybinds_pad_word(keys(), 0), 0xFFFF);
    EXPECT_EQ(name_to_scancode(""), 0);
    // Mouse names end at Mouse5. An unknown name gives 0 just as an empty one does, so a caller
    // cannot tell a misspelling from None by the code.
    EXPECT_EQ(name_to_scancode("Mouse6"), 0);
    EXPECT_EQ(name_to_scancode("MOUSE3"), 515);
}

} // namespace
