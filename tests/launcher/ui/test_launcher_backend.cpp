// The launcher's front end on a real window under Xvfb with Mesa's llvmpipe: the smoke run,
// a close while a commit waits (the dialog's closing text, the return once the worker ends),
// a close while a game runs (the provider's commit and its failure text), fonts built once at
// start and once per scale change, the fallback font, the pad artwork's colour key, asset
// paths and the panel registry.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/core/launcher_model.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_fonts.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/sdl/plat_sdl.h"
#include "tests/launcher/ui/launcher_window_fixture.h"
#include "tests/support/process_run.h"

namespace {

// A mod provider whose commit can be held on a latch and whose token is asked once per idle
// frame on the UI thread (the hook the scale test changes the scale from).
struct Provider {
    // Zero-initialised, so the slots the constructor does not fill stay null.
    SkiffLauncherCModProvider table{};
    int prepare_answer = 1; // 0 commit needed, 1 in place
    int commit_result = 1;
    std::string error;
    // The commit callback sets these on the worker while other threads read them without taking
    // the mutex, hence the atomics.
    std::atomic<bool> committing{false}, committed{false};
    std::mutex m;
    std::condition_variable cv;
    // The latch, guarded by m. It starts open, so a commit passes straight through unless a test
    // shuts it before the run.
    bool open = true;
    int tokens = 0;
    std::function<void(int)> on_token;

    Provider()
    {
        // The callbacks get their Provider back through this pointer, so the object must stay
        // where it is for as long as a model uses the table.
        table.user = this;
        table.background_prepare = 1;
        table.prepare = [](void* u, const char*) { return int32_t(static_cast<Provider*>(u)->prepare_answer); };
        table.plan_token = [](void* u) -> uint64_t {
            Provider* p = static_cast<Provider*>(u);
            // The count goes up only while a hook is set, and the hook sees the new value, so its
            // first call gets 1.
            if (p->on_token)
                p->on_token(++p->tokens);
            // A constant token, so the provider never reports a changed plan by itself.
            return 7;
        };
        table.commit = [](void* u, const char*) {
            Provider* p = static_cast<Provider*>(u);
            // Set before the wait, so another thread can tell that the worker has reached the
            // latch. committed follows only after the latch has let it through.
            p->committing = true;
            std::unique_lock<std::mutex> lock(p->m);
            // The predicate covers a release() that came before the wait as well as spurious
            // wakeups. The limit of 60 seconds lets a run end even when nobody opens the latch.
            p->cv.wait_for(lock, std::chrono::seconds(60), [p] { return p->open; });
            p->committed = true;
            return int32_t(p->commit_result);
        };
        // Hands out a pointer into error, which is valid only while that string is left unchanged.
        table.error = [](void* u) { return static_cast<Provider*>(u)->error.c_str(); };
    }
    // Changes open under the same mutex the waiting commit holds while it tests the predicate, so
    // the wakeup cannot fall between that test and the sleep. The latch stays open afterwards.
    void release()
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
};

// Searches the window tree from the root, depth first, for the title given as the first argument
// and sends that window one close request. When no window has the title, win is None, the script
// fails on it, and the caller sees a non-zero exit status.
const char* const k_close_once = R"(
import sys
from Xlib import X, display, protocol
dpy = display.Display()
def find(win, title):
    if win.get_wm_name() == title:
        return win
    for child in win.query_tree().children:
        found = find(child, title)
        if found:
            return found
    return None
win = find(dpy.screen().root, sys.argv[1])
protocols, delete = dpy.intern_atom("WM_PROTOCOLS"), dpy.intern_atom("WM_DELETE_WINDOW")
win.send_event(protocol.event.ClientMessage(window=win, client_type=protocols,
               data=(32, [delete, X.CurrentTime, 0, 0, 0])), event_mask=X.NoEventMask)
# A round trip, not a flush: on a loaded machine a flushed event followed at once by the
# connection's end was sometimes never delivered (8 of 64 runs at load 45; none of 72 with this).
dpy.sync()
)";

class LauncherFrontEnd : public LauncherWindowTest {
protected:
    LauncherFrontEnd() : LauncherWindowTest(k_title, 900, 640) {}
    // Environment variables last for the whole process, so a frame limit or a forced scale left
    // behind would change the runs of later tests.
    void TearDown() override
    {
        for (const char* v : {"DUV_SMOKE_FRAMES", "DUV_FORCE_SCALE"})
            unsetenv(v);
        LauncherWindowTest::TearDown();
    }
    // The model keeps only the address of the provider's table, so the Provider has to outlive
    // every run made with the returned model.
    LauncherModel& with_game(Provider& provider)
    {
        LauncherModel& m = init(&info_, &settings_, file("game.cue").c_str());
        m.mod_provider = &provider.table;
        return m;
    }
    // Static, so it can be handed to the base class constructor before any member of this class
    // exists. The close script finds the window by the same string.
    static constexpr const char* k_title = "launcher front end test";
};

TEST_F(LauncherFrontEnd, SmokeFramesCloseWithoutPlayingAndBuildFontsOnce)
{
    LauncherModel& m = init();
    setenv("DUV_SMOKE_FRAMES", "3", 1);
    // The counter keeps running across tests, so only the difference between two readings says
    // anything about this run.
    const int builds = launcher_backend_font_builds();
    EXPECT_EQ(launcher_backend_run(&p_, &m, &theme_), 2);
    EXPECT_EQ(launcher_backend_font_builds() - builds, 1) << "fonts are built at start, never per frame";
    EXPECT_TRUE(p_.close_requested);
    EXPECT_EQ(g_memcard.id, 0u) << "textures are freed at the end";
}

TEST_F(LauncherFrontEnd, AScaleChangeRebuildsTheFontsOnce)
{
    Provider provider;
    LauncherModel& m = with_game(provider);
    // The hook runs inside an idle frame, so the scale changes in the middle of a running loop.
    // The third call sets it, and the check for at least five calls proves that more frames
    // followed the change.
    provider.on_token = [](int frame) {
        if (frame == 3)
            setenv("DUV_FORCE_SCALE", "2", 1);
    };
    setenv("DUV_SMOKE_FRAMES", "8", 1);
    const int builds = launcher_backend_font_builds();
    EXPECT_EQ(launcher_backend_run(&p_, &m, &theme_), 2);
    EXPECT_GE(provider.tokens, 5);
    // One build at the start and one for the new scale. A rebuild in each frame after the change
    // would push the difference above 2.
    EXPECT_EQ(launcher_backend_font_builds() - builds, 2);
    EXPECT_FLOAT_EQ(p_.ui_scale, 2.0f);
}

TEST_F(LauncherFrontEnd, ClosingDuringACommitWaitsForTheWorker)
{
    Provider provider;
    provider.prepare_answer = 0; // the idle frame queues a commit
    provider.open = false;
    LauncherModel& m = with_game(provider);
    ScratchDir shots;
    std::atomic<bool> done{false};
    // A plain variable is enough: the closer thread writes it, and this thread reads it only after
    // join().
    std::chrono::steady_clock::time_point released;
    // The smoke limit only ends a run whose close went astray (it is far off).
    setenv("DUV_SMOKE_FRAMES", "1500", 1);
    // Asked here: SDL's X connection belongs to the UI thread once the loop runs.
    const std::string xid = std::to_string(plat_sdl_window_x11_id(p_.window));
    // This thread uses EXPECT checks only. An ASSERT would return from the lambda before release()
    // and leave the worker at the latch until its time limit.
    std::thread closer([&] {
        // Polls for at most 600 * 50 ms = 30 seconds, well inside the 60 seconds the latch holds,
        // so the worker is still waiting when the pictures are taken.
        for (int i = 0; i < 600 && !provider.committing; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const ProcessRun before = run_process({"import", "-window", xid,
                                               (shots / "waiting.png").string()});
        EXPECT_EQ(before.status, 0) << before.err;
        // One WM_DELETE_WINDOW, as a window manager sends it (python3-xlib).
        const ProcessRun wm = run_process({"/usr/bin/python3", "-c", k_close_once, k_title});
        EXPECT_EQ(wm.status, 0) << wm.err;
        // Gives the loop time to take in the close and draw the changed dialog. A loop that did
        // not wait for the worker would have returned by now and set done.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const ProcessRun after = run_process({"import", "-window", xid,
                                              (shots / "closing.png").string()});
        EXPECT_EQ(after.status, 0) << after.err;
        EXPECT_FALSE(done) << "the loop waits for the worker";
        // Taken before the latch opens, so the time measured below includes the end of the commit
        // as well as the loop's own exit.
        released = std::chrono::steady_clock::now();
        provider.release();
    });
    const int action = launcher_backend_run(&p_, &m, &theme_);
    const auto returned = std::chrono::steady_clock::now();
    done = true;
    closer.join();
    EXPECT_EQ(action, 2);
    EXPECT_LT(returned - released, std::chrono::seconds(3)) << "the deferred close ends the run once the worker is done";
    EXPECT_TRUE(provider.committed);
    EXPECT_STREQ(m.mod_status, "");
    // The pictures before and after the close (the dialog's last line turns into "Closing when
    // preparation finishes.") are kept where LAUNCHER_TEST_KEEP_SHOTS names, to be looked at.
    const char* keep = std::getenv("LAUNCHER_TEST_KEEP_SHOTS");
    if (keep && *keep)
        for (const char* name : {"waiting.png", "closing.png"})
            std::filesystem::copy_file(shots / name, std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing);
}

TEST_F(LauncherFrontEnd, ClosingWhileAGameRunsCommitsAndResumes)
{
    struct Case {
        int commit_result;
        const char* error;
        const char* status;
    } cases[] = {{1, "", ""}, {0, "disk full", "disk full"}, {0, "", "The mod operation failed."}};
    for (const Case& c : cases) {
        // A fresh Provider for each case, because committed must start as false. prepare_answer
        // keeps its 1, so no idle frame asks for a commit and the one seen here comes from the
        // close.
        Provider provider;
        provider.commit_result = c.commit_result;
        provider.error = c.error;
        LauncherModel& m = with_game(provider);
        m.in_game = true;
        setenv("DUV_SMOKE_FRAMES", "2", 1);
        // The result is 1 in all three cases, so a failed commit does not keep the player from
        // returning to the game.
        EXPECT_EQ(launcher_backend_run(&p_, &m, &theme_), 1) << c.error;
        EXPECT_TRUE(provider.committed) << c.error;
        EXPECT_STREQ(m.mod_status, c.status);
        // The same window serves every case, and a request left set would make the next run start
        // out closing.
        p_.close_requested = false;
    }
}

TEST_F(LauncherFrontEnd, AnActionAlreadyChosenEndsTheRunWithIt)
{
    for (bool closing : {false, true}) {
        LauncherModel& m = init();
        m.action = 3; // a finished build asks for a restart
        p_.close_requested = closing; // a close as well leaves the action as it is
        EXPECT_EQ(launcher_backend_run(&p_, &m, &theme_), 3) << closing;
        EXPECT_EQ(p_.close_requested, closing);
    }
}

TEST_F(LauncherFrontEnd, PadArtIsKeyedUnlessItCarriesAlpha)
{
    // 2 x 1 uncompressed TGAs whose first pixel is the key colour (50, 60, 70) and whose second
    // is within 24 of it: 24-bit art is keyed, 32-bit art keeps its alpha (200 and 255).
    const std::vector<uint8_t> tga24 = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 70, 60, 50, 90, 80, 70};
    const std::vector<uint8_t> tga32 = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 8,
                                        70, 60, 50, 200, 90, 80, 70, 255};
    struct Case {
        std::vector<uint8_t> file;
        uint8_t a0, a1;
    } cases[] = {{tga24, 0, 0}, {tga32, 200, 255}};
    for (const Case& c : cases) {
        write_file(dir_ / "pad.tga", c.file);
        LauncherTexture t{};
        launcher_load_pad_art(t, (dir_ / "pad.tga").string());
        // Asserted before the read-back, because glGetTexImage writes the whole level into a
        // buffer that holds only two RGBA pixels.
        ASSERT_EQ(t.width, 2);
        std::vector<uint8_t> px(8);
        glBindTexture(GL_TEXTURE_2D, t.id);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        // Bytes 3 and 7 are the alpha of the first and the second pixel, read back from the
        // texture itself.
        EXPECT_EQ(px[3], c.a0);
        EXPECT_EQ(px[7], c.a1);
        launcher_texture_free(&t);
    }
}

TEST_F(LauncherFrontEnd, AMissingMainFontFallsBackAndMissingOptionalFontsAreSkipped)
{
    ImGui::CreateContext();
    const std::string none = (dir_ / "none.ttf").string();
    const std::string lato = asset("assets/fonts/LatoLatin-Regular.ttf");
    const std::string jp = asset("assets/fonts/NotoSansJP-Subset.ttf");
    const std::string sym = asset("assets/fonts/NotoSansSymbols2-Regular.ttf");
    // sources counts the files merged into the single font. A main font that cannot be loaded
    // still counts as one through its fallback, while an optional path that is empty or missing
    // adds nothing, so the last case gives fallback plus one = 2.
    struct Case {
        LauncherFontPaths paths;
        int sources;
        const char* first;
    } cases[] = {
        {{none, none, none, none}, 1, "ProggyClean.ttf"},
        {{lato, "", none, none}, 1, "LatoLatin-Regular.ttf"},
        {{lato, jp, sym, none}, 3, "LatoLatin-Regular.ttf"},
        {{"", jp, "", ""}, 2, "ProggyClean.ttf"},
    };
    for (const Case& c : cases) {
        apply_scale(theme_, 2.0f, c.paths, false);
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        ASSERT_EQ(atlas->Fonts.Size, 1);
        EXPECT_EQ(atlas->ConfigData.Size, c.sources) << c.paths.main;
        // A match at position 0 means the name starts with the file name; ImGui appends the pixel
        // size after it.
        EXPECT_EQ(std::string(atlas->ConfigData[0].Name).rfind(c.first, 0), 0u) << atlas->ConfigData[0].Name;
        EXPECT_FLOAT_EQ(atlas->ConfigData[0].SizePixels, theme_.font_px * 2) << "built at the scale";
        EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 0.5f) << "drawn at its inverse";
        EXPECT_TRUE(atlas->IsBuilt());
    }
    ImGui::DestroyContext();
}

TEST(LauncherAssets, PathsAndThePanelRegistry)
{
    const std::string base = plat_sdl_base_path();
    ASSERT_FALSE(base.empty());
    ASSERT_EQ(base.back(), '/');
    // An absolute path is a leading slash or a letter, a colon and a slash. "C:" lacks the slash
    // and "1:/x" lacks the letter, so both are joined to the base, as are null and the empty
    // string. Backslashes become slashes in either kind.
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"C:\\Games\\pad.tga", "C:/Games/pad.tga"}, {"d:/x", "d:/x"},       {"/abs/a\\b", "/abs/a/b"},
        {"assets\\img\\a.tga", base + "assets/img/a.tga"}, {"C:", base + "C:"}, {"1:/x", base + "1:/x"},
        {"", base},                                 {nullptr, base},
    };
    for (const Case& c : cases)
        EXPECT_EQ(asset(c.in), c.out) << (c.in ? c.in : "(null)");

    EXPECT_STREQ(launcher_backend_name(), "Dear ImGui");
    const LauncherPanel* all = launcher_panels_all();
    const LauncherPanel* tpak = launcher_panel_find("tpak");
    // The lookup returns a pointer into the registry itself, so it can be compared with a position
    // in the table.
    EXPECT_EQ(tpak, all + 4);
    EXPECT_EQ(tpak->page, 0);
    EXPECT_EQ(tpak->column, 1);
    EXPECT_EQ(launcher_panel_find("TPAK"), nullptr);
    EXPECT_EQ(launcher_panel_find(nullptr), nullptr);
    EXPECT_EQ(launcher_panel_find("controller_config"), all + 11);
    EXPECT_EQ(launcher_panel_find("controller_config")->page, 2);
    EXPECT_FALSE(launcher_panel_available(nullptr, nullptr));
    EXPECT_TRUE(launcher_panel_available(launcher_panel_find("game"), nullptr)) << "no availability: always";
    const char* order[] = {"game", "controller", "identity", "save", "tpak", "video",
                           "audio", "input", "system", "solar", "hotkeys", "controller_config"};
    // The loop runs to k_launcher_panel_count and not to the length of order, so a panel added to
    // the registry needs its name in the list above at the same position.
    for (int i = 0; i < k_launcher_panel_count; i++)
        EXPECT_STREQ(all[i].id, order[i]);
}

} // namespace
