// The audio card and the BIOS picker request, and the set-up and confirmation dialogs: the
// rows each host flag shows, the volume's ends, a device list with holes, the BIOS request's
// titles, patterns and start, each dialog opened from its flag with its buttons' model
// operations (the set-up jobs recorded by the fake set-up host), the BIOS dialogs' main button
// with its reasons, and the browser's popup only when the browser is not the wizard's.
#include "launcher/core/launcher_model_setup.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_dialogs.h"
#include "tests/launcher/ui/cards/card_ui.h"
#include "tests/support/fake_setup_host.h"

#include <chrono>
#include <thread>

namespace {

// Drives the audio card, the BIOS picker request and the dialogs through the shared harness: a
// fixture method readies a model and stores a body that draws from it by reference. A test changes
// the model's fields between frames, and the next frame shows the result. Presses go the other
// way: an item is found by its hashed id, activated, and the change is read back from the model or
// the picker state. Nothing is drawn until a frame runs, so each text check follows the frames
// that produce its text.
class AudioCard : public CardUi {
protected:
    LauncherModel& audio()
    {
        LauncherModel& m = init();
        body = [&m, this] { draw_audio_controls(&m, theme); };
        return m;
    }
};

TEST_F(AudioCard, RowsFollowTheProfileAndTheHost)
{
    LauncherModel& m = audio();
    frame(2);
    EXPECT_TRUE(shows("Sample rate"));
    EXPECT_TRUE(shows("High-quality SPU"));
    // Text is rebuilt from glyph gaps, so a heading drawn with spaced letters reads back with
    // blanks between them; either form passes.
    EXPECT_TRUE(shows("LOCALIZATION") || shows("L O C A L"));
    EXPECT_FALSE(shows("Output device")) << "the host lists no devices";
    EXPECT_FALSE(shows("Enable MSU-1 music"));
    // The profile is reached through a pointer, so a copy is edited and put in its place, leaving
    // the original as it was.
    LauncherSystemProfile fixed = *m.system_profile;
    fixed.fixed_audio_rate = 1;
    m.system_profile = &fixed;
    m.offers_hq_spu = false;
    m.language_count = 0;
    frame(2);
    EXPECT_FALSE(shows("Sample rate"));
    EXPECT_FALSE(shows("High-quality SPU"));
    EXPECT_FALSE(shows("Language"));

    m.has_msu1 = true;
    frame(2);
    EXPECT_TRUE(shows("Enable MSU-1 music"));
    EXPECT_TRUE(shows("(not set)"));
    EXPECT_FALSE(shows("(?)")) << "no help text, no marker";
    m.msu1_note = "Put the tracks in one folder.";
    frame(2);
    EXPECT_TRUE(shows("(?)"));
}

// The buttons move the volume by 5 and clamp at both ends: from 100, "+" leaves 100 and "-" gives
// 95; from 0, "-" leaves 0.
TEST_F(AudioCard, VolumeStopsAtItsEnds)
{
    LauncherModel& m = audio();
    m.settings.volume = 100;
    frame(2);
    EXPECT_TRUE(shows("100%"));
    // The ids are hashed in the order they are pushed, "vol" and then the button's label. The
    // press draws two frames: the first takes the activation, the second draws the changed value.
    press("page", {"vol", "+"});
    EXPECT_EQ(m.settings.volume, 100);
    press("page", {"vol", "-"});
    EXPECT_EQ(m.settings.volume, 95);
    m.settings.volume = 0;
    press("page", {"vol", "-"});
    EXPECT_EQ(m.settings.volume, 0);
    EXPECT_TRUE(shows("0%"));
}

TEST_F(AudioCard, DeviceListSkipsEmptyNames)
{
    LauncherModel& m = audio();
    static const char* const k_devices[] = {"Speakers", nullptr, "", "HDMI"};
    m.audio_labels = k_devices;
    // The count covers the holes too, so the card has to walk all four entries to reach HDMI.
    m.audio_label_count = 4;
    std::snprintf(m.settings.audio_device, sizeof m.settings.audio_device, "%s", "HDMI");
    frame(2);
    press("page", {"##audiodev"});
    EXPECT_TRUE(shows("(system default)"));
    EXPECT_TRUE(shows("Speakers"));
    // Dear ImGui names combo lists by their nesting depth, so the first one open is number 00.
    ImGuiWindow* popup = window("##Combo_00");
    ASSERT_NE(popup, nullptr);
    // Runs are compared whole, not by substring. HDMI counts twice (the combo's preview and its
    // row), the default and Speakers once each: 2 + 1 + 1 = 4.
    int rows = 0;
    for (const Run& r : runs)
        rows += r.text == "(system default)" || r.text == "Speakers" || r.text == "HDMI";
    EXPECT_EQ(rows, 4) << "HDMI in the preview and the list, two others" << text;
    // Device rows push their integer index before the label, so the id hashes the int 0 and then
    // "Speakers". The default row further down has no index and hashes straight from the list's
    // window.
    const int speakers = 0;
    press(ImHashStr("Speakers", 0, ImHashData(&speakers, sizeof speakers, popup->ID)));
    EXPECT_STREQ(m.settings.audio_device, "Speakers");
    press("page", {"##audiodev"});
    press(id("##Combo_00", {"(system default)"}));
    EXPECT_STREQ(m.settings.audio_device, "");
}

TEST_F(AudioCard, BiosRequestTitlesPatternsAndStart)
{
    LauncherModel& m = audio();
    m.settings.bios_path[0] = 0;
    request_bios_picker(&m, "", false);
    ASSERT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Select BIOS file");
    EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.bin", "*.rom"}));
    EXPECT_EQ(g_picker.filter_label, "BIOS image (.bin .rom)");
    EXPECT_FALSE(g_picker.embedded);
    builtin_picker_finish(nullptr);
    EXPECT_STREQ(m.settings.bios_path, "") << "a cancel keeps the BIOS";

    const std::string bios = file("bios/SCPH1001.BIN", 524288);
    std::snprintf(m.settings.bios_path, sizeof m.settings.bios_path, "%s", bios.c_str());
    // Null patterns are dropped even though the count says 2. With none left the request has no
    // pattern, and the label loses its extension list.
    static const char* const k_none[] = {nullptr, nullptr};
    m.bios_filters = k_none;
    m.bios_filter_count = 2;
    m.bios_filter_name = nullptr;
    request_bios_picker(&m, "Select PlayStation BIOS (SCPH1001.BIN)", true);
    EXPECT_STREQ(g_picker.title, "Select PlayStation BIOS (SCPH1001.BIN)");
    EXPECT_TRUE(g_picker.patterns.empty()) << "every host pattern null: any file";
    EXPECT_EQ(g_picker.filter_label, "BIOS image");
    EXPECT_EQ(std::string(g_picker.name), bios) << "starts at the BIOS in use";
    EXPECT_TRUE(g_picker.embedded);
    // A hole in the middle is skipped without ending the list; the other patterns keep their order
    // and letter case.
    static const char* const k_host[] = {"*.BIN", nullptr, "*.img"};
    m.bios_filters = k_host;
    m.bios_filter_count = 3;
    m.bios_filter_name = "Console BIOS";
    request_bios_picker(&m, nullptr, false);
    EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.BIN", "*.img"}));
    EXPECT_EQ(g_picker.filter_label, "Console BIOS");
}

class Dialogs : public CardUi {
protected:
    void SetUp() override
    {
        CardUi::SetUp();
        fake_setup_reset();
    }
    // The jobs have to be offered before init(), because the model takes its callbacks from info_
    // there. Passing false gives a model whose host offers no set-up jobs.
    LauncherModel& dialogs(bool setup_jobs = true)
    {
        if (setup_jobs)
            fake_setup_offer_all(&info_);
        LauncherModel& m = init();
        m.setup_wizard_open = false;
        body = [&m, this] { launcher_dialogs_draw(&m, theme); };
        return m;
    }
    // Polls the running job from the test's own thread, up to 500 times with 5 ms sleeps, so about
    // 2.5 seconds at least. It returns quietly at the limit; the checks after it decide whether
    // the job did its work.
    void settle(LauncherModel& m)
    {
        for (int i = 0; i < 500 && m.job_running; i++) {
            launcher_model_poll_prepare_disc(&m);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

TEST_F(Dialogs, EachOpensFromItsFlagAndAnswersThroughTheModel)
{
    LauncherModel& m = dialogs();
    frame(2);
    EXPECT_EQ(ctx->OpenPopupStack.Size, 0);

    // The way back the dialog names is the one this console's host reads.
    for (const bool ini : {true, false}) {
        m.settings_file_supported = ini;
        m.skip_confirm_pending = true;
        frame(2);
        EXPECT_EQ(shows("config.ini"), ini) << text;
        EXPECT_EQ(shows("settings.toml"), !ini) << text;
        press("Skip the launcher on boot?", {"Cancel"});
        EXPECT_EQ(m.settings.skip_launcher, 0);
        // Lets the closed popup leave the screen, so the next round starts without it.
        frame(2);
    }
    m.skip_confirm_pending = true;
    frame(2);
    EXPECT_TRUE(shows("Skip the launcher on boot?"));
    press("Skip the launcher on boot?", {"Skip on Boot"});
    EXPECT_FALSE(m.skip_confirm_pending);
    EXPECT_EQ(m.settings.skip_launcher, 1);
    frame(2);
    EXPECT_FALSE(shows("Skip the launcher on boot?"));

    // A marker value: Cancel must leave it alone, and restoring must replace it with the model's
    // default.
    m.settings.volume = 3;
    m.restore_confirm_pending = true;
    frame(2);
    press("Restore default settings?", {"Cancel"});
    EXPECT_EQ(m.settings.volume, 3);
    m.restore_confirm_pending = true;
    frame(2);
    press("Restore default settings?", {"Restore Defaults"});
    EXPECT_EQ(m.settings.volume, m.default_settings.volume);
    EXPECT_FALSE(m.restore_confirm_pending);

    launcher_model_set_rom(&m, file("game.cue").c_str()); // the rebuilds need the disc
    m.pgo_confirm_pending = true;
    frame(2);
    EXPECT_TRUE(shows("Start training"));
    press("Optimize FMV Playback?", {"Start training"});
    settle(m);
    EXPECT_FALSE(m.pgo_confirm_pending);
    EXPECT_EQ(g_fake_setup.calls[3].load(), 1) << "the FMV optimisation job ran";

    m.fmv_timing_confirm_pending = true;
    frame(2);
    press("Apply FMV Timing Opt?", {"Cancel"});
    EXPECT_FALSE(m.fmv_timing_confirm_pending);
    // Still zero after Cancel, so the count of 1 below can come only from the second, confirmed
    // dialog.
    EXPECT_EQ(g_fake_setup.calls[4].load(), 0);
    m.fmv_timing_confirm_pending = true;
    frame(2);
    press("Apply FMV Timing Opt?", {"Generate & rebuild"});
    settle(m);
    EXPECT_EQ(g_fake_setup.calls[4].load(), 1);
}

TEST_F(Dialogs, SwitchBiosUseOpenBiosCancelsThenAsksForTheBuiltIn)
{
    LauncherModel& m = dialogs();
    const std::string bios = file("retail.bin", 524288);
    // The forged file makes the path request stop at a confirmation instead of being applied at
    // once; the dialog depends on that pending flag.
    fake_setup_forge_bios(bios, FAKE_BIOS_BUILD_CRC);
    launcher_model_request_bios_path(&m, bios.c_str());
    ASSERT_TRUE(m.bios_confirm_pending) << m.bios_message;
    frame(2);
    EXPECT_TRUE(shows("Selected:"));
    EXPECT_TRUE(shows_wrapped(bios)) << text;
    press("Switch BIOS?", {"Use OpenBIOS"});
    EXPECT_FALSE(m.bios_confirm_pending);
    EXPECT_STREQ(m.settings.bios_path, "");
    EXPECT_TRUE(m.bios_ready);

    // The same file asks again after the switch to OpenBIOS, so the earlier answer is not
    // remembered.
    launcher_model_request_bios_path(&m, bios.c_str());
    ASSERT_TRUE(m.bios_confirm_pending);
    frame(2);
    press("Switch BIOS?", {"Cancel"});
    EXPECT_FALSE(m.bios_confirm_pending);
}

// Walks the reasons in their order of precedence: no generator, then no disc, then none (null),
// which leaves the button enabled.
TEST_F(Dialogs, MainBiosButtonLabelAndReasons)
{
    LauncherModel& m = dialogs(false);
    m.bios_play_prompt_pending = true;
    m.rom_loaded = false;
    EXPECT_STREQ(launcher_bios_generate_disabled_reason(&m),
                 "Generate is unavailable (project/SDK not found).\nLaunch from Brask Launcher, or run the game from its "
                 "source tree (src/current).");
    frame(2);
    EXPECT_TRUE(shows("Current selection: OpenBIOS")) << text;
    // The escaped bytes are the UTF-8 ellipsis. It is part of the label and so of the hashed id;
    // three plain dots would give another id.
    const ImGuiID main_button = id("BIOS not ready to Play", {"Generate & rebuild\xE2\x80\xA6"});
    const std::string tip = hover("BIOS not ready to Play", main_button);
    // Only the first sentence is searched for, since the reason has a line break after it and
    // drawn lines are read back as separate runs.
    EXPECT_NE(tip.find("Generate is unavailable (project/SDK not found)."), std::string::npos) << tip;
    fake_setup_offer_all(&info_);
    // The model was initialised before the host offered its jobs, so the callback is copied over
    // by hand.
    m.prepare_disc = info_.prepare_disc;
    EXPECT_STREQ(launcher_bios_generate_disabled_reason(&m), "Select a disc image first");
    m.rom_loaded = true;
    std::snprintf(m.rom_path, sizeof m.rom_path, "%s", "/x.cue");
    EXPECT_EQ(launcher_bios_generate_disabled_reason(&m), nullptr);
    m.setup_mode = true;
    m.prepare_bios = info_.prepare_bios;
    // In set-up mode with a prepare callback, the host's own label replaces the main button's
    // text.
    m.prepare_bios_button = "Prepare this BIOS";
    frame(2);
    EXPECT_TRUE(shows("Prepare this BIOS"));
    press("BIOS not ready to Play", {"Cancel"});
    EXPECT_FALSE(m.bios_play_prompt_pending);
}

TEST_F(Dialogs, TheBrowserPopupOnlyWhenNotTheWizards)
{
    LauncherModel& m = dialogs(false);
    PickRequest r;
    r.embedded = true;
    open_builtin_picker(&m, std::move(r));
    frame(2);
    // Null is a sound test here because this context has never drawn the popup. Dear ImGui keeps a
    // window's record after it closes, so the later check also needs Active.
    EXPECT_EQ(window("##builtin_picker_modal"), nullptr);
    EXPECT_FALSE(shows("Built-in browser"));
    PickRequest own;
    own.title = "Pick it";
    // Replaces the embedded request, which was never finished, and this time the popup is drawn.
    open_builtin_picker(&m, std::move(own));
    frame(2);
    ImGuiWindow* w = window("##builtin_picker_modal");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Active);
    EXPECT_FLOAT_EQ(w->Size.x, 720);
    EXPECT_TRUE(shows("Pick it"));
    press("##builtin_picker_modal", {"Cancel"});
    EXPECT_FALSE(g_picker.open);
    frame(2);
    EXPECT_FALSE(shows("Pick it"));
}

} // namespace
