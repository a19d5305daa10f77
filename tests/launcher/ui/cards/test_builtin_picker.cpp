// The pickers: the built-in browser's listing against Python's os.scandir and fnmatch on trees
// the tests make (folders first, lower-cased byte order, patterns, links followed, folders that
// cannot be opened), its confirm rules for open, save and folder requests, its start paths,
// the folder field's Enter, and ui_pick over a stand-in zenity first on PATH.
#include <cstdio>
#include <sstream>
#include <vector>

#include "launcher/ui/launcher_cards.h"
#include "tests/launcher/ui/cards/card_ui.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

// The KeysDown slot standing for Enter: SetUp maps ImGuiKey_Enter to it and enter() presses it, so
// both have to use this value.
constexpr int k_enter = 13;

// Draws the built-in browser as the page's body and records each answer it gives. Tests set
// g_picker's buffers directly or through widgets, run frames, then read g_picker and calls.
class BuiltinPicker : public CardUi {
protected:
    std::vector<std::string> calls; // what callbacks received ("(null)" for null)
    void SetUp() override
    {
        CardUi::SetUp();
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = k_enter;
        // Both variables steer where pickers start, so values inherited from the shell would
        // change what StartPathsInTheirOrder sees.
        for (const char* v : {"SKIFF_APPIMAGE_PATH", "SKIFF_DISC_HINT"})
            unsetenv(v);
        // That same test changes and unsets HOME. getenv may return null, from which a std::string
        // must not be built.
        saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        // Nothing is drawn once g_picker.open is false, so a test may keep running frames after
        // the browser has answered.
        body = [this] {
            if (g_picker.open)
                draw_builtin_rom_picker_contents(nullptr, theme, false);
        };
    }
    void TearDown() override
    {
        setenv("HOME", saved_home_.c_str(), 1);
        CardUi::TearDown();
    }
    PickCallback record()
    {
        // The marker keeps a null answer apart from an empty path, and avoids building a string
        // from null.
        return [this](const char* p) { calls.push_back(p ? p : "(null)"); };
    }
    // Leaves the request's title empty. A browser still open from an earlier call is replaced,
    // which adds "(null)" to calls.
    void open(int kind, std::vector<std::string> patterns = {}, std::string start = "", std::string label = "")
    {
        PickRequest r;
        r.kind = kind;
        r.patterns = std::move(patterns);
        r.start_path = std::move(start);
        r.filter_label = std::move(label);
        r.on_pick = record();
        open_builtin_picker(model_.get(), std::move(r));
        frame(3); // the name field takes the focus it asks for first
    }
    // The script gets the folder, the kind and then one argument per pattern. A non-zero status
    // becomes text such as "exit 3", so failures compare with ours() like any listing.
    std::string python_listing(const std::string& folder, int kind, const std::vector<std::string>& patterns)
    {
        std::vector<std::string> argv = {CORVANE_PYTHON, LAUNCHER_CARDS_TEST_DIR "/picker_listing.py", folder,
                                         std::to_string(kind)};
        argv.insert(argv.end(), patterns.begin(), patterns.end());
        const ProcessRun r = run_process(argv);
        return r.status == 0 ? r.out : "exit " + std::to_string(r.status);
    }
    // Patterns are no parameter here: the caller opens the browser with them first. The text must
    // match the script's line for line, so a difference in order fails as well as a missing entry.
    static std::string ours(const std::string& folder, int kind)
    {
        std::vector<PickerEntry> out;
        if (!builtin_picker_list(folder.c_str(), kind, out))
            return "exit 3";
        std::string s;
        for (const PickerEntry& e : out)
            s += std::string(e.is_dir ? "D " : "F ") + e.path + "\n";
        return s;
    }
    // ImGui hashes only what follows "###", so this finds the button whether it reads "Overwrite"
    // or "Use this folder".
    void press_confirm() { press("page", {"###builtin_picker_confirm"}); }
    void type(const char* field, const std::string& chars)
    {
        // The field has to be active before the characters are queued, as ImGui hands them to the
        // active text field on the next frame.
        edit(id("page", {field}));
        for (char c : chars)
            ImGui::GetIO().AddInputCharacter((unsigned)c);
        frame();

    }
    void enter()
    {
        // ImGui sees a key press when the key goes from up to down. The second frame, with the key
        // released, lets a later call count as a new press.
        ImGui::GetIO().KeysDown[k_enter] = true;
        frame();
        ImGui::GetIO().KeysDown[k_enter] = false;
        frame();
    }
    std::string saved_home_;
};

TEST_F(BuiltinPicker, ListingMatchesPythonForEveryPatternSet)
{
    const fs::path t = dir_ / "tree";
    for (const char* d : {"Zeta", "alpha", "alp", "b_dir"})
        fs::create_directories(t / d);
    // The names probe the order: lower-cased, "_" (0x5F) sorts before "a" (0x61) and "~" (0x7E)
    // after "z", whereas folding to upper case would put "_" after the letters.
    for (const char* f : {"Game.CUE", "game.bin", "track.cue", "readme", "a.b.c", "noext", "MixedCase.Cue", "alpha.cue",
                          "_under.cue", "~tilde.cue"})
        write_file(t / f, std::string("x"));
    fs::create_directory_symlink(t / "Zeta", t / "link_to_dir");
    fs::create_symlink(t / "track.cue", t / "link_to_file.cue");
    // The target is never created. The name matches "*.cue", so only following the link can keep
    // it out of the listing.
    fs::create_symlink(t / "nowhere", t / "dangling.cue");
    const std::vector<std::vector<std::string>> sets = {{}, {"*"}, {"*.*"}, {"*.cue"}, {"*.CUE", "*.bin"}, {"readme"},
                                                        {"*.zip"}};
    for (const auto& s : sets) {
        // Puts this round's patterns into g_picker for ours(). The null answers from replaced
        // browsers gather in calls, which this test ignores.
        open(0, s);
        const std::string want = python_listing(t.string(), 0, s);
        EXPECT_EQ(ours(t.string(), 0), want) << s.size();
        // Equality alone would pass if both sides were wrong in the same way, so for one set the
        // Python text itself is checked.
        if (s.size() == 1 && s[0] == "*.cue") {
            EXPECT_NE(want.find("Game.CUE"), std::string::npos);
            EXPECT_NE(want.find("D " + (t / "link_to_dir").string()), std::string::npos) << "links followed";
            EXPECT_EQ(want.find("dangling"), std::string::npos);
        }
    }
    open(2);
    EXPECT_EQ(ours(t.string(), 2), python_listing(t.string(), 2, {}));
    // The false return becomes the same text as the script's exit status 3, so both sides agree on
    // failure too.
    EXPECT_EQ(ours((t / "readme").string(), 0), "exit 3") << "a file named as the folder";
    EXPECT_EQ(python_listing((t / "readme").string(), 0, {}), "exit 3");
}

TEST_F(BuiltinPicker, PatternsAreCaseInsensitiveAndWildcardsTakeAnything)
{
    // No patterns, or an empty one, accept any name, and "*.*" takes "noext" though it has no dot.
    // Only the last path component counts, and in full: "/b/scph1001.bin" fits "SCPH1001.BIN", but
    // "/b/xscph1001.bin" does not fit "scph1001.bin".
    struct Case {
        std::vector<std::string> patterns;
        const char* name;
        bool want;
    } cases[] = {{{}, "x", true},          {{"*.*"}, "noext", true},      {{"*"}, "noext", true},
                 {{""}, "a", true},        {{"*.cue"}, "/p/GAME.CUE", true}, {{"*.CUE"}, "game.cue", true},
                 {{"*.cue"}, "game.bin", false}, {{"SCPH1001.BIN"}, "/b/scph1001.bin", true},
                 {{"scph1001.bin"}, "/b/xscph1001.bin", false}, {{"*.bin", "*.cue"}, "a.cue", true}};
    for (const Case& c : cases) {
        // Matching reads the patterns from the shared g_picker, so no browser has to be open.
        g_picker.patterns = c.patterns;
        EXPECT_EQ(builtin_picker_matches(c.name), c.want) << c.name;
    }
}

TEST_F(BuiltinPicker, UnopenableFolderAndEnterOnAMissingOne)
{
    write_file(dir_ / "plainfile", std::string("x"));
    open(0, {}, dir_.path().string());
    // Writes the field's buffer as typing would. The path exists but is a file, so the next frame
    // cannot list it.
    std::snprintf(g_picker.folder, sizeof g_picker.folder, "%s", (dir_ / "plainfile").c_str());
    frame();
    EXPECT_TRUE(shows("Unable to open this folder."));
    EXPECT_TRUE(g_picker.open);

    // Enter in the folder field with a missing folder: its own message, not the list's.
    g_picker.error[0] = 0;
    std::snprintf(g_picker.folder, sizeof g_picker.folder, "%s", (dir_ / "missing").c_str());
    edit(id("page", {"##builtin_picker_directory"}));
    enter();
    EXPECT_STREQ(g_picker.error, "That folder does not exist or cannot be opened.");
    EXPECT_FALSE(shows("Unable to open this folder."));
    // Neither failure answers the request: the user can still correct the folder or cancel.
    EXPECT_TRUE(calls.empty());
}

TEST_F(BuiltinPicker, OpenConfirmNeedsAnExistingMatchingFile)
{
    const std::string cue = file("game.cue"), bin = file("game.bin");
    open(0, {"*.cue"}, dir_.path().string(), "Cue sheets");
    // This file exists but does not match "*.cue"; gone.cue below matches but does not exist. Each
    // breaks just one of the two conditions.
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", bin.c_str());
    frame();
    press_confirm();
    EXPECT_STREQ(g_picker.error, "Select an existing file matching: Cue sheets");
    // Without a label the error has no type to name, so the general wording is expected.
    g_picker.filter_label.clear();
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", (dir_ / "gone.cue").c_str());
    press_confirm();
    EXPECT_STREQ(g_picker.error, "Select an existing file of the right type.");
    // Clicking the file in the list selects it and clears the error; confirming finishes.
    press("page", {"##builtin_picker_entries"});
    ImGuiWindow* list = window("##builtin_picker_entries");
    ASSERT_NE(list, nullptr);
    // A row's id hashes its whole label, the hidden full path after "##" included, seeded with the
    // id of the list's child window.
    press(ImHashStr(("game.cue##" + cue).c_str(), 0, list->ID));
    EXPECT_EQ(std::string(g_picker.name), cue);
    EXPECT_STREQ(g_picker.error, "");
    press_confirm();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], cue);
    EXPECT_FALSE(g_picker.open);
}

TEST_F(BuiltinPicker, SaveConfirmAsksBeforeOverwritingAndTypingCancelsIt)
{
    const std::string existing = file("card.mcd");
    fs::create_directory(dir_ / "sub");
    open(1, {"*.mcd"}, existing);
    EXPECT_EQ(std::string(g_picker.name), existing) << "a start file is selected in save mode";
    frame();
    // The first confirm on an existing file only sets confirm_overwrite and the message; no path
    // is handed on.
    press_confirm();
    EXPECT_TRUE(g_picker.confirm_overwrite);
    EXPECT_STREQ(g_picker.error, "That file already exists. Press Overwrite to replace it.");
    EXPECT_TRUE(shows("Overwrite"));
    type("##builtin_picker_selected", "x");
    EXPECT_FALSE(g_picker.confirm_overwrite) << "typing cancels the confirmation";
    // The typed "x" changed the name, so it is put back. The next confirm asks again, and only the
    // one after that answers.
    std::snprintf(g_picker.name, sizeof g_picker.name, "%s", existing.c_str());
    builtin_picker_confirm(false);
    EXPECT_TRUE(g_picker.confirm_overwrite);
    builtin_picker_confirm(false);
    // A single answer in all shows that the earlier confirms, which only asked, called nothing
    // back.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.back(), existing);

    // A relative name is joined to the open folder and an absolute one stands as it is; either way
    // the parent folder must exist. "sub/" ends in a slash, so it has no file name and fails just
    // like "".
    struct Case {
        std::string name;
        std::string want; // the path handed on, or the error
        bool finishes;
    } cases[] = {
        {"new.mcd", (dir_ / "new.mcd").string(), true},
        {"sub/inner.mcd", (dir_ / "sub" / "inner.mcd").string(), true},
        {(dir_ / "sub" / "abs.mcd").string(), (dir_ / "sub" / "abs.mcd").string(), true},
        {"nosuch/x.mcd", "That folder does not exist.", false},
        {(dir_ / "nosuch" / "x.mcd").string(), "That folder does not exist.", false},
        {"", "Type a file name to save as.", false},
        {"sub/", "Type a file name to save as.", false},
    };
    for (const Case& c : cases) {
        open(1, {}, dir_.path().string());
        calls.clear(); // the last case's browser, still open, was answered with null
        std::snprintf(g_picker.name, sizeof g_picker.name, "%s", c.name.c_str());
        builtin_picker_confirm(false);
        if (c.finishes) {
            ASSERT_EQ(calls.size(), 1u) << c.name;
            EXPECT_EQ(calls[0], c.want);
        } else {
            EXPECT_TRUE(calls.empty()) << c.name;
            EXPECT_EQ(std::string(g_picker.error), c.want) << c.name;
        }
    }
}

TEST_F(BuiltinPicker, FolderConfirmAndCancel)
{
    fs::create_directory(dir_ / "music");
    const std::string f = file("music/track.wav");
    open(2, {}, f);
    EXPECT_EQ(std::string(g_picker.folder), (dir_ / "music").string());
    EXPECT_STREQ(g_picker.name, "") << "folder mode uses only the file's folder";
    frame();
    EXPECT_TRUE(shows("Use this folder"));
    // A folder typed but missing is refused with an error; the request stays open, so the confirm
    // below can still answer it.
    std::snprintf(g_picker.folder, sizeof g_picker.folder, "%s", (dir_ / "none").c_str());
    builtin_picker_confirm(false);
    EXPECT_STREQ(g_picker.error, "Open an existing folder first.");
    std::snprintf(g_picker.folder, sizeof g_picker.folder, "%s", (dir_ / "music").c_str());
    press_confirm();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (dir_ / "music").string());

    open(0);
    frame();
    press("page", {"Cancel"});
    // calls keeps the first answer, so Cancel brings the count to two.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], "(null)");
    EXPECT_FALSE(g_picker.open);
}

TEST_F(BuiltinPicker, StartPathsInTheirOrder)
{
    LauncherModel& m = init();
    const std::string rom = file("roms/game.cue");
    const std::string app = file("apps/Tool.AppImage");
    fs::create_directory(dir_ / "home");
    setenv("HOME", (dir_ / "home").c_str(), 1);
    // Returns "folder|name". Nothing after the bar means that no file was preselected. The
    // requests carry no on_pick, so reopening over an open browser also covers an empty callback.
    auto start = [&](const std::string& start_path, int kind = 0) {
        PickRequest r;
        r.kind = kind;
        r.start_path = start_path;
        open_builtin_picker(&m, std::move(r));
        return std::string(g_picker.folder) + "|" + g_picker.name;
    };
    // Sources are added from weakest to strongest, each beating those before: HOME, the AppImage's
    // folder, the chosen image, the request's own path.
    m.rom_path[0] = 0;
    EXPECT_EQ(start(""), (dir_ / "home").string() + "|");
    setenv("SKIFF_APPIMAGE_PATH", app.c_str(), 1);
    EXPECT_EQ(start(""), (dir_ / "apps").string() + "|") << "the AppImage's folder";
    std::snprintf(m.rom_path, sizeof m.rom_path, "%s", rom.c_str());
    EXPECT_EQ(start(""), (dir_ / "roms").string() + "|" + rom) << "the chosen image";
    EXPECT_EQ(start((dir_ / "home").string()), (dir_ / "home").string() + "|") << "the request's folder";
    // A start path that does not exist is passed over, and the next source, the chosen image, is
    // used.
    EXPECT_EQ(start((dir_ / "nothing").string()), (dir_ / "roms").string() + "|" + rom);
    unsetenv("SKIFF_APPIMAGE_PATH");
    m.rom_path[0] = 0;
    unsetenv("HOME");
    // With every other source gone the working directory is left, so this holds only while that is
    // the test's own directory.
    EXPECT_EQ(start(""), dir_.path().string() + "|") << "the current folder";
    EXPECT_STREQ(g_picker.title, "Select file");
    PickRequest r;
    r.kind = 1;
    open_builtin_picker(&m, std::move(r));
    EXPECT_STREQ(g_picker.title, "Save file");

    // The game-image request starts at the image, else at the hint.
    const std::string hint = file("hint/disc.cue");
    setenv("SKIFF_DISC_HINT", hint.c_str(), 1);
    // The count of 3 includes the null, which is skipped, leaving two patterns.
    const char* pats[] = {"*.cue", nullptr, "*.chd"};
    PickRequest g = rom_pick_request(&m, "", pats, 3, "Discs", true);
    EXPECT_EQ(g.title, "Select game file");
    EXPECT_EQ(g.patterns, (std::vector<std::string>{"*.cue", "*.chd"}));
    EXPECT_EQ(g.start_path, hint);
    EXPECT_TRUE(g.embedded);
    std::snprintf(m.rom_path, sizeof m.rom_path, "%s", rom.c_str());
    // The chosen image beats the hint, which is still set. A null label is accepted.
    EXPECT_EQ(rom_pick_request(&m, "T", pats, 1, nullptr, false).start_path, rom);
    unsetenv("SKIFF_DISC_HINT");
}

TEST_F(BuiltinPicker, AReplacedBrowserAnswersItsCallerWithNull)
{
    open(0);
    open(2);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "(null)");
    EXPECT_EQ(g_picker.kind, 2);
    // Answers the second request only: a total of two means the replaced caller was not called
    // again.
    builtin_picker_finish("/x");
    EXPECT_EQ(calls.size(), 2u);
}

// Adds a scripted zenity to the fixture, so the same recorded answers can come from the desktop
// dialog or from the browser behind it.
class NativePicker : public BuiltinPicker {
protected:
    void SetUp() override
    {
        BuiltinPicker::SetUp();
        fs::create_directories(dir_ / "bin");
        fs::copy_file(CORVANE_SOURCE_DIR "/tests/launcher/core/window/fake_zenity.sh", dir_ / "bin" / "zenity");
        fs::permissions(dir_ / "bin" / "zenity", fs::perms::owner_all);
        saved_path_ = std::getenv("PATH");
        setenv("PATH", ((dir_ / "bin").string() + ":" + saved_path_).c_str(), 1);
        setenv("FAKE_ZENITY_LOG", (dir_ / "zenity.log").c_str(), 1);
        setenv("DISPLAY", ":97", 1); // zenity is the stand-in: no display is reached
    }
    void TearDown() override
    {
        setenv("PATH", saved_path_.c_str(), 1);
        unsetenv("DISPLAY");
        BuiltinPicker::TearDown();
    }
    // The child process inherits its mode and answer through the environment. The test reads calls
    // straight afterwards without running a frame, so the dialog's answer must arrive before
    // ui_pick_file returns.
    void ask(const char* mode, const char* answer = "")
    {
        setenv("FAKE_ZENITY_MODE", mode, 1);
        setenv("FAKE_ZENITY_PATH", answer, 1);
        ui_pick_file(model_.get(), "Pick", {"*.cue"}, "Cues", record());
    }
    std::string saved_path_;
};

TEST_F(NativePicker, CancelPathAndFailure)
{
    // Cancelling is a real answer: the caller gets null, the browser stays closed and no failure
    // is noted.
    ask("cancel");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "(null)");
    EXPECT_FALSE(g_picker.open);
    EXPECT_FALSE(g_native_picker_failed);

    const std::string cue = file("a.cue");
    ask("path", cue.c_str());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], cue);

    // A dialog that fails gives no answer. The request moves to the built-in browser with its
    // title and label, and the callback waits for that.
    ask("fail");
    EXPECT_EQ(calls.size(), 2u) << "no answer yet: the built-in browser asks";
    EXPECT_TRUE(g_picker.open);
    EXPECT_TRUE(g_native_picker_failed);
    EXPECT_STREQ(g_picker.title, "Pick");
    EXPECT_EQ(g_picker.filter_label, "Cues");
    const std::string log = read_file_text(dir_ / "zenity.log");
    EXPECT_NE(log.find("--title=Pick"), std::string::npos);
}

} // namespace
