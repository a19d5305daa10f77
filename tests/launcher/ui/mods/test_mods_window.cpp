// The Mods page in a real window under Xvfb with Mesa's llvmpipe, clicked by xdotool: over
// the fake provider a refused switch, a switched-on feature led through its missing files by
// the desktop's dialog (a stand-in zenity first on PATH answering from a queue), "Disable all"
// undone at a refusal and the Remove modal, each checked in the provider's call log; over the
// mod runtime's own provider, packages zipped by Python's zipfile and by Info-ZIP's zip
// installed through the Install button and listed. Screenshots are kept where
// LAUNCHER_TEST_KEEP_SHOTS names.
#include <GL/gl.h>

#include <atomic>
#include <thread>

#include "launcher/core/launcher_model.h"
#include "launcher/core/window/launcher_platform.h"
#include "mods/runtime/mod_launcher_provider.h"
#include "platform/sdl/imgui/plat_sdl_imgui.h"
#include "platform/sdl/plat_sdl.h"
#include "tests/launcher/ui/cards/card_window.h"
#include "tests/launcher/ui/mods/mods_ui.h"
#include "tests/mods/runtime/netplay_fixture.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace {

class ModsWindow : public CardWindow<ModsUi> {
protected:
    ModsWindow()
    {
        win_w = 1200;
        win_h = 760;
    }
    void SetUp() override
    {
        CardWindow<ModsUi>::SetUp(); // DISPLAY set: the desktop dialog is the stand-in zenity
        before_frame = [step = before_frame, this] {
            step();
            page_w = float(p.logical_width);
        };
        // The stand-in dialog prints the queue's first line (or cancels for "cancel").
        std::filesystem::create_directories(dir_ / "bin");
        write_file(dir_ / "bin" / "zenity",
                   "#!/bin/sh\nq=\"$ZENITY_QUEUE\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$q.log\"\n"
                   "line=$(head -n 1 \"$q\")\ntail -n +2 \"$q\" > \"$q.rest\"; mv \"$q.rest\" \"$q\"\n"
                   "[ \"$line\" = cancel ] && exit 1\nprintf '%s\\n' \"$line\"\n");
        std::filesystem::permissions(dir_ / "bin" / "zenity", std::filesystem::perms::owner_all);
        setenv("PATH", ((dir_ / "bin").string() + ":" + saved_path_).c_str(), 1);
        setenv("ZENITY_QUEUE", (dir_ / "queue").c_str(), 1);
        write_file(dir_ / "queue", "");
        frame(3);
        xdotool({"windowfocus", "--sync", wid()});
    }
    void TearDown() override
    {
        unsetenv("ZENITY_QUEUE");
        CardWindow<ModsUi>::TearDown();
    }
    std::string wid() const { return window_id(); }
    void answers(const std::string& lines) { write_file(dir_ / "queue", lines); }

    // Frames while xdotool moves the pointer onto the item's centre and clicks, then a few more.
    void click(const std::string& win, ImGuiID item)
    {
        const ImRect r = rect(win, item);
        ASSERT_GT(r.GetWidth(), 0) << "item not drawn in " << win;
        const float k = float(p.pixel_width) / float(p.logical_width);
        const ImVec2 c = r.GetCenter();
        std::atomic<bool> done{false};
        std::thread t([&] {
            xdotool({"mousemove", "--window", wid(), std::to_string(int(c.x * k)), std::to_string(int(c.y * k))});
            xdotool({"click", "1"});
            done = true;
        });
        while (!done)
            frame();
        t.join();
        for (int i = 0; i < 8; i++)
            frame();
        xdotool({"mousemove", "--window", wid(), "2", "2"});
        frame(4);
    }
    void click(const std::string& win, std::initializer_list<const char*> path) { click(win, id(win, path)); }
};

SkiffLauncherCModResource needed(const char* id, const char* label, const char* format = "file")
{
    SkiffLauncherCModResource r{};
    std::snprintf(r.id, sizeof r.id, "%s", id);
    std::snprintf(r.label, sizeof r.label, "%s", label);
    std::snprintf(r.format, sizeof r.format, "%s", format);
    std::snprintf(r.file_patterns, sizeof r.file_patterns, "*.bin");
    r.required = 1;
    return r;
}

TEST_F(ModsWindow, FeaturesAndPackagesAnsweringClicks)
{
    LauncherModel& m = page();
    feature("cam", "free", "Camera", "Free camera", 1, true);
    feature("cam", "wide", "Camera", "Widescreen", 0, true);
    FakeModFeature& dub = feature("voice", "dub", "Audio", "English dub");
    dub.resources = {needed("disc", "Donor disc"), needed("pack", "Voice pack", "folder")};
    feature("voice", "probe", "Debug", "Probe", 2, true);
    frame(3);

    // A refused switch: the provider's text, and the box stays off on the next frames.
    mods.refuse = {"feature_enable(voice,dub,1)"};
    mods.error_text = "English dub needs the Japanese disc";
    click("##mod_feature_list", {"voice", "dub", "##enabled"});
    EXPECT_TRUE(log_has("feature_enable(voice,dub,1)"));
    EXPECT_TRUE(shows("English dub needs the Japanese disc"));
    EXPECT_EQ(mods.feature("voice", "dub")->record.enabled, 0);

    // Switched on for real: the dialog asks for each missing file in turn.
    mods.refuse.clear();
    answers((dir_ / "donor.bin").string() + "\n" + (dir_ / "voices").string() + "\n");
    click("##mod_feature_list", {"voice", "dub", "##enabled"});
    EXPECT_TRUE(log_has("feature_resource_set_path(voice,dub,disc," + (dir_ / "donor.bin").string() + ")"))
        << ::testing::PrintToString(mods.calls);
    EXPECT_TRUE(log_has("feature_resource_set_path(voice,dub,pack," + (dir_ / "voices").string() + ")"));
    EXPECT_STREQ(m.mod_status, "Voice pack verified. Changes apply on PLAY.");
    const std::string asked = read_file_text(dir_ / "queue.log");
    EXPECT_NE(asked.find("--title=Donor disc"), std::string::npos) << asked;
    EXPECT_NE(asked.find("--title=Voice pack"), std::string::npos);
    m.mod_feature_selected = 2; // the dub, for the picture
    shot("mods-features.png");

    // "Disable all" stopped by a refusal at the third feature switches the first two on again.
    mods.calls.clear();
    mods.refuse = {"feature_enable(voice,dub,0)"};
    mods.error_text = "dub is in use";
    click("page", {"Disable all"});
    EXPECT_EQ(mods.calls, (std::vector<std::string>{"feature_enable(cam,free,0)", "feature_enable(cam,wide,0)",
                                                    "feature_enable(voice,dub,0)", "feature_enable(cam,wide,1)",
                                                    "feature_enable(cam,free,1)"}));
    EXPECT_TRUE(shows("dub is in use"));

    // The installed packages: Remove through its modal.
    click("page", {"Installed packages"});
    EXPECT_TRUE(m.mod_view_packages);
    mods.calls.clear();
    click("##mod_detail", {"Remove"});
    EXPECT_TRUE(shows("Remove Package cam 1.0.0 from this installation?")) << text;
    shot("mods-remove.png");
    click("Remove mod package?", {"Remove"});
    EXPECT_EQ(mods.calls, (std::vector<std::string>{"remove(cam,1.0.0)"}));
    EXPECT_EQ(m.mod_selected, 0);
}

TEST_F(ModsWindow, ZipArchivesInstallThroughTheRuntimesProvider)
{
    using netplay_test::live;
    using netplay_test::write_package;
    auto feature = [](const std::string& id, bool on, const std::string& extra = "") {
        return netplay_test::feature(id, on, extra);
    };
    const std::filesystem::path folder = dir_ / "mods";
    write_package(folder, {"base", "1.0.0", feature("b", true)});
    netplay_test::init_mods(folder);
    LauncherModel& m = page();
    m.mod_provider = mod_runtime_launcher_provider();
    m.mod_view_packages = true;
    frame(3);
    EXPECT_TRUE(shows("Package base"));

    // One archive by Python's zipfile, one by Info-ZIP's zip.
    write_package(dir_ / "src", {"zed", "0.5.0", feature("z", true, "description = \"Zipped by Python\"")});
    write_package(dir_ / "src", {"yan", "2.1.0", feature("y", false)});
    const std::string by_python = (dir_ / "zed.corvmod").string(), by_zip = (dir_ / "yan.corvmod").string();
    const ProcessRun py = run_process({"python3", "-c",
                                       "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', "
                                       "zipfile.ZIP_DEFLATED) as z:\n    z.write(sys.argv[2], 'manifest.toml')\n",
                                       by_python, (dir_ / "src/installed/zed/0.5.0/manifest.toml").string()});
    ASSERT_EQ(py.status, 0) << py.err;
    const ProcessRun zip = run_process({"zip", "-q", "-j", "-X", by_zip,
                                        (dir_ / "src/installed/yan/2.1.0/manifest.toml").string()});
    ASSERT_EQ(zip.status, 0) << zip.err;

    for (const std::string& archive : {by_python, by_zip}) {
        answers(archive + "\n");
        click("page", {"Install .corvmod"});
        EXPECT_STREQ(m.mod_status, "Package installed. Changes apply when you press PLAY.") << archive;
    }
    frame(3);
    EXPECT_TRUE(shows("Package zed")) << text;
    EXPECT_TRUE(shows("Package yan"));
    EXPECT_NE(read_file_text(dir_ / "queue.log").find("--title=Install Mod Package"), std::string::npos);
    shot("mods-installed.png");

    // The Features view lists the new packages' features from the same provider.
    click("page", {"Features"});
    EXPECT_TRUE(shows("Feature z"));
    EXPECT_TRUE(shows("Feature y"));
    live().initialized = false;
}

} // namespace
