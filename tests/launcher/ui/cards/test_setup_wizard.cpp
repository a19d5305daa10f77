// The first-run set-up wizard through its states over the fake host and its set-up side:
// the build-tools step (the download box, Next and its reason), the media step's words for
// each console kind, the disc list of a two-disc game with Find other discs, the track-image
// warning, finishing (by the button, by itself, never while the action is 3), Quit, and the
// progress window that keeps its height and cuts its status at a character boundary.
#include <chrono>
#include <thread>

#include "launcher/core/launcher_model_setup.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_wizard.h"
#include "tests/launcher/ui/cards/card_ui.h"
#include "tests/support/fake_setup_host.h"

namespace {

// Both the window lookup and the ids used by hover() and press() start from this title. It has to
// match the title the wizard's modal opens with, or the check for a null window passes for the
// wrong reason.
constexpr const char* k_wizard = "First-run setup";

// Nothing is drawn when wizard() returns: it only prepares the model and the body, and frame(),
// hover() or press() then runs them. A test can therefore go on changing the model's fields before
// the first frame.
class SetupWizard : public CardUi {
protected:
    void SetUp() override
    {
        CardUi::SetUp();
        // The fake host's state is global, so it is reset before it fills info_. Otherwise
        // counters such as persist_paths_calls would carry over from the test before.
        fake_setup_reset();
        fake_setup_offer_all(&info_);
    }
    LauncherModel& wizard(const char* console = "PLAYSTATION")
    {
        // The console name goes in before init(), which builds the model from info_. For the same
        // reason, a test that wants no disc list sets info_.disc_count before it calls wizard().
        info_.console_name = console;
        LauncherModel& m = init();
        m.setup_mode = true;
        m.setup_wizard_open = true;
        // Step 1 is the media step. The build-tools test goes back to step 0 itself.
        m.setup_step = 1;
        // The lambda holds the model by reference, so each frame draws the fields as they stand
        // then.
        body = [&m, this] { draw_setup_wizard_modal(&m, theme); };
        return m;
    }
};

TEST_F(SetupWizard, HiddenWithoutSetUp)
{
    LauncherModel& m = wizard();
    m.setup_mode = false;
    frame(2);
    EXPECT_EQ(window(k_wizard), nullptr);
    // Now the other flag alone is off. Either one has to be enough to keep the wizard from
    // drawing.
    m.setup_mode = true;
    m.setup_wizard_open = false;
    frame(2);
    EXPECT_FALSE(shows("Setup required"));
    EXPECT_FALSE(shows("Confirm BIOS and Disc"));
}

TEST_F(SetupWizard, BuildToolsStepDownloadBoxAndNext)
{
    LauncherModel& m = wizard();
    // The tools are required, none are present, the download box is off and the zip path is empty,
    // so Next has no way forward. Its tooltip must name the two ways out.
    m.toolchain_required = true;
    m.setup_step = 0;
    m.toolchain_present = false;
    m.toolchain_update_offered = false;
    m.toolchain_auto_download = false;
    m.toolchain_zip_path[0] = 0;
    std::snprintf(m.job_error, sizeof m.job_error, "%s", "The download failed.");
    frame(2);
    EXPECT_TRUE(shows("Build tools"));
    EXPECT_TRUE(shows("Toolchain zip"));
    EXPECT_TRUE(shows("Needed"));
    EXPECT_TRUE(shows("The download failed.")) << text;
    // Dear ImGui hides what follows ## but hashes it into the id, so the lookup needs the full
    // label and not just the visible "Next".
    const std::string tip = hover(k_wizard, id(k_wizard, {"Next##tc_next"}));
    EXPECT_NE(tip.find("Enable automatic download or select a toolchain zip"), std::string::npos) << tip;
    EXPECT_FALSE(launcher_model_can_advance_toolchain(&m));

    // The same press flips the box each time: on here, which hides the zip block, and off again
    // below, which brings it back.
    press(k_wizard, {"Download latest portable toolchain##tc"});
    EXPECT_TRUE(m.toolchain_auto_download);
    EXPECT_STREQ(m.job_error, "") << "ticking clears the error";
    EXPECT_FALSE(shows("Toolchain zip"));
    press(k_wizard, {"Download latest portable toolchain##tc"});
    EXPECT_TRUE(shows("Toolchain zip")) << "unticking shows the block again";

    // The zip browser is drawn inside the wizard, which widens.
    press(k_wizard, {"Browse zip\xE2\x80\xA6##tc"});
    ASSERT_TRUE(g_picker.open);
    EXPECT_TRUE(g_picker.embedded);
    EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.zip"}));
    frame(2);
    EXPECT_TRUE(shows("Select cmake-clang-v1 toolchain zip"));
    // The wizard is 720 wide while the browser is inside it and 640 without. The two frames before
    // each check let the new width take effect.
    EXPECT_FLOAT_EQ(window(k_wizard)->Size.x, 720);
    const std::string zip = file("cmake-clang-v1-linux.zip");
    // This ends the pick from code instead of a click on a row. The path is in the model at once,
    // before another frame is drawn.
    builtin_picker_finish(zip.c_str());
    EXPECT_STREQ(m.toolchain_zip_path, zip.c_str());
    frame(2);
    EXPECT_FLOAT_EQ(window(k_wizard)->Size.x, 640);
    // The zip path alone opens the way here, since the download box was unticked again above.
    EXPECT_TRUE(launcher_model_can_advance_toolchain(&m));

    press(k_wizard, {"Quit"});
    EXPECT_EQ(m.action, 2);
}

TEST_F(SetupWizard, MediaStepWordsForEachConsoleKind)
{
    // The rows mix upper and lower case and put "psx" after another word, and all are still
    // recognised. "Mega Drive" matches no known kind and falls to SETUP_CONSOLE_OTHER.
    struct Case {
        const char* console;
        SetupConsoleKind kind;
        const char* bios_heading;
        const char* hint;
    } cases[] = {
        {"PLAYSTATION", SETUP_CONSOLE_PSX, "1. PlayStation BIOS (optional)", "Open redumper"},
        {"Sony psx", SETUP_CONSOLE_PSX, "1. PlayStation BIOS (optional)", "Open redumper"},
        {"Game Boy Advance", SETUP_CONSOLE_GBA, "1. GBA BIOS (required)", "Select your verified Game Boy Advance ROM"},
        {"snes", SETUP_CONSOLE_SNES, "1. BIOS", "Select your Super Nintendo ROM (.sfc / .smc)."},
        {"Mega Drive", SETUP_CONSOLE_OTHER, "1. BIOS", "Select your game ROM file."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setup_console_kind(c.console), c.kind) << c.console;
        // Zero discs makes the step ask for one game file instead of listing the two discs that
        // the fake host offers.
        info_.disc_count = 0;
        LauncherModel& m = wizard(c.console);
        m.prepare_disc = m.prepare_disc_into = nullptr; // not a confirm-only build
        m.uses_bios = true;
        frame(2);
        EXPECT_TRUE(shows("Setup required")) << c.console << text;
        EXPECT_TRUE(shows(c.bios_heading)) << c.console;
        EXPECT_TRUE(shows(c.hint)) << c.console << text;
        // Comparing the two booleans checks both directions: the OpenBIOS choice shows for both
        // PlayStation names and for none of the other three.
        EXPECT_EQ(shows("Use OpenBIOS"), c.kind == SETUP_CONSOLE_PSX);
    }
    EXPECT_EQ(setup_console_kind(nullptr), SETUP_CONSOLE_OTHER);
}

TEST_F(SetupWizard, DiscFrameAndFindOtherDiscs)
{
    LauncherModel& m = wizard();
    frame(2);
    EXPECT_TRUE(shows("2. Disc images (2)")) << text;
    EXPECT_TRUE(shows("0 of 2 located"));
    EXPECT_TRUE(shows("Game (Disc 1).cue")) << "the suggested name while none is chosen";
    const std::string tip = hover(k_wizard, id(k_wizard, {"Find other discs"}));
    EXPECT_NE(tip.find("Pick one disc first, then this looks for the rest."), std::string::npos);

    // The two files share a folder and differ only in the disc number, which is what lets the
    // search get from the first to the second.
    const std::string one = file("mine/My Game (Disc 1).cue"), two = file("mine/My Game (Disc 2).cue");
    launcher_model_set_disc_path(&m, 0, one.c_str());
    frame(2);
    EXPECT_TRUE(shows("1 of 2 located")) << text;
    // find() gives the drawn runs with their colours, so the count can also be checked for the
    // warning colour while a disc is still missing.
    const auto located = find("1 of 2 located");
    ASSERT_FALSE(located.empty());
    EXPECT_EQ(located[0].col, launcher_u32(theme.warn));
    press(k_wizard, {"Find other discs"});
    EXPECT_STREQ(launcher_model_disc_path(&m, 1), two.c_str());
    // The message counts only what this search added: one disc, not the two now located.
    EXPECT_STREQ(m.job_status, "Located 1 more disc image(s).");
    frame(2);
    EXPECT_TRUE(shows("2 of 2 located"));
}

TEST_F(SetupWizard, TrackImageWarningKeepsTheExtensionAsWritten)
{
    info_.disc_count = 0;
    LauncherModel& m = wizard();
    // The upper-case name shows two things: the extension is recognised whatever its case, and the
    // warning repeats it as ".BIN" rather than ".bin".
    launcher_model_set_rom(&m, file("GAME.BIN").c_str());
    frame(2);
    EXPECT_TRUE(shows("You picked a track image (.BIN).")) << text;
    launcher_model_set_rom(&m, file("game.cue").c_str());
    frame(2);
    EXPECT_FALSE(shows("You picked a track image"));
}

TEST_F(SetupWizard, FinishingByButtonOrByItselfButNotWhileTheActionIs3)
{
    info_.disc_count = 0;
    LauncherModel& m = wizard();
    frame(2);
    const std::string tip = hover(k_wizard, id(k_wizard, {"Confirm BIOS and Disc##setup_finish"}));
    EXPECT_NE(tip.find("Select a Disc first"), std::string::npos) << tip;
    launcher_model_set_rom(&m, file("game.cue").c_str());
    // Both ways of finishing below depend on this, so the test stops here if the model is not
    // ready and prints the BIOS message as the likely reason.
    ASSERT_TRUE(launcher_model_can_finish_setup(&m)) << m.bios_message;

    // The action is set to 3 before any frame runs with automatic finishing on. A frame between
    // the two lines would already close the wizard.
    m.setup_auto_finish = true;
    m.action = 3;
    frame(3);
    EXPECT_TRUE(m.setup_wizard_open) << "no finishing while the action is 3";
    m.action = 0;
    frame(2);
    EXPECT_FALSE(m.setup_wizard_open);

    // Automatic finishing goes off before the wizard is opened again, or it would close by itself
    // before the button could be pressed.
    m.setup_auto_finish = false;
    m.setup_wizard_open = true;
    frame(2);
    press(k_wizard, {"Confirm BIOS and Disc##setup_finish"});
    EXPECT_FALSE(m.setup_wizard_open);
    // One call comes from the automatic finish and one from the button. The frames drawn while the
    // action was 3 must add none.
    EXPECT_EQ(g_fake_setup.persist_paths_calls, 2) << "each finish writes the chosen paths";
}

TEST_F(SetupWizard, ProgressWindowKeepsItsHeightAndCutsAtACharacter)
{
    LauncherModel& m = wizard();
    m.job_running = true;
    body = [&m, this] { draw_setup_progress_modal(&m, theme); };
    std::snprintf(m.job_status, sizeof m.job_status, "%s", "Short.");
    frame(3);
    ImGuiWindow* w = window("Setup progress");
    ASSERT_NE(w, nullptr);
    // The height under a one-line status is the reference. Dear ImGui keeps the window object
    // between frames, so w can be measured again after the long status.
    const float h = w->Size.y;
    EXPECT_FLOAT_EQ(w->Size.x, 480);
    std::string euros; // three-byte characters between wide letters
    // Sixty pairs of a three-byte euro sign and a one-byte W make 240 bytes. That fits the
    // 264-byte buffer below, so it is the width that forces the cut, not the buffer.
    for (int i = 0; i < 60; i++)
        euros += "\xE2\x82\xACW";
    std::snprintf(m.job_status, sizeof m.job_status, "%s", euros.c_str());
    frame(3);
    EXPECT_FLOAT_EQ(w->Size.y, h) << "the window keeps its height";
    const auto run = find("\xE2\x80\xA6");
    ASSERT_FALSE(run.empty()) << text;

    // The cut text: whole three-byte characters, then the ellipsis, in two lines.
    std::string shown;
    // The fitting measures text with the current font, so it runs as a body inside a frame. The
    // result is copied into shown because out is used again and then goes out of scope.
    body = [&] {
        char out[264];
        shown = setup_progress_status_fit(euros.c_str(), 300, out, sizeof out);
        // Two lines of text, with one pixel to spare for rounding.
        const float two = 2 * ImGui::GetTextLineHeight() + 1;
        EXPECT_LE(ImGui::CalcTextSize(out, nullptr, false, 300).y, two);
        EXPECT_EQ(setup_progress_status_fit("fits", 300, out, sizeof out), std::string("fits"));
    };
    frame();
    // With fewer than three bytes, size() - 3 would wrap round to a huge value and substr() would
    // throw.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    const size_t cut = shown.size() - 3;
    EXPECT_LT(cut, euros.size());
    EXPECT_EQ(shown.compare(0, cut, euros, 0, cut), 0);
    // In UTF-8 a byte of the form 10xxxxxx continues a character. A cut at offset 4 meets 0xE2,
    // which masks to 0xC0 and passes; a cut at offset 5 meets 0x82, which masks to 0x80 and fails.
    EXPECT_NE((unsigned char)euros[cut] & 0xC0, 0x80u) << "cut at " << cut << ", inside a character";
}

} // namespace
