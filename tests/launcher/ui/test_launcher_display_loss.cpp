// The display going away under a running launcher: a child process of this test binary opens
// the launcher on an Xvfb of the test's own after changing a hotkey (written to config.ini at
// once); the server is killed while the window is up. The child must end within seconds, and
// config.ini must still parse whole with the change and the host's other sections in it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/core/launcher.h"
#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_model.h"
#include "platform/sdl/plat_sdl_input.h"
#include "tests/support/fake_launcher_host.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

extern char** environ;

namespace {

constexpr const char* k_title = "launcher display loss";
constexpr int32_t k_key_f5 = 0x4000003E; // SDL's key code of F5
constexpr const char* k_config = "[Video]\nscale=3\n\n[KeyMap]\nFullscreen=F11\n\n[Audio]\nvolume=80\n";

using Clock = std::chrono::steady_clock;

// The child's part (skipped unless the parent set the folder): a hotkey change, then the
// launcher until its display goes.
TEST(LauncherDisplayLoss, Child)
{
    const char* dir = std::getenv("LAUNCHER_DISPLAY_LOSS_DIR");
    if (!dir)
        GTEST_SKIP() << "the parent test runs this in a child";
    const std::string config = std::string(dir) + "/config.ini", binds = std::string(dir) + "/keybinds.ini";
    SkiffLauncherCGameInfo info{};
    SkiffLauncherCSettings settings{};
    fake_launcher_host_fill(&info, nullptr, nullptr);
    fake_launcher_host_settings(&settings);
    info.config_path = config.c_str();
    info.bindings_path = binds.c_str(); // the pad and key files go beside it, not into the working folder
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, &info, nullptr);
    launcher_binds_load(model.get(), config.c_str(), binds.c_str());
    launcher_binds_set_hotkey(model.get(), 2, k_key_f5, PLAT_SDL_MOD_CTRL);
    char out[1024];
    skiff_launcher_run_window(k_title, &settings, &info, nullptr, nullptr, out, sizeof out);
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
            const std::string& err_path = "/dev/null")
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_text(extra_env);
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "DISPLAY=", 8))
            env_text.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits up to limit for pid; its status, or -1 when it is still running.
int wait_for(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

TEST(LauncherDisplayLoss, TheLauncherEndsAndConfigIsWhole)
{
    if (std::getenv("LAUNCHER_DISPLAY_LOSS_DIR"))
        GTEST_SKIP();
    ScratchDir dir;
    write_file(dir / "config.ini", std::string(k_config));

    // The test's own server, not the process's shared one.
    int xvfb = 0;
    std::string error;
    const std::string display = xvfb_start(&xvfb, &error);
    ASSERT_FALSE(display.empty()) << error;

    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const pid_t child = spawn({self, "--gtest_filter=LauncherDisplayLoss.Child"},
                              {"DISPLAY=" + display, "LIBGL_ALWAYS_SOFTWARE=1",
                               "LAUNCHER_DISPLAY_LOSS_DIR=" + dir.path().string()},
                              (dir / "child.txt").string());
    ASSERT_GT(child, 0);
    bool shown = false;
    for (int i = 0; i < 150 && !shown; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = run_process({"xwininfo", "-display", display, "-name", k_title}).status == 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // a few frames drawn
    kill(xvfb, SIGKILL);
    waitpid(xvfb, nullptr, 0);
    const auto killed = Clock::now();
    const int status = wait_for(child, std::chrono::seconds(10));
    if (status == -1) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    ASSERT_TRUE(shown) << "the launcher's window never appeared";
    ASSERT_NE(status, -1) << "the launcher hung after its display went away\n" << read_file_text(dir / "child.txt");
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_LT(Clock::now() - killed, std::chrono::seconds(5));

    const ProcessRun py = run_process(
        {"/usr/bin/python3", "-c",
         "import configparser,sys\n"
         "c=configparser.ConfigParser(interpolation=None,strict=True)\nc.optionxform=str\n"
         "c.read_file(open(sys.argv[1]))\n"
         "print(c['KeyMap']['Pause'], c['KeyMap']['Fullscreen'], c['Video']['scale'], c['Audio']['volume'])\n",
         (dir / "config.ini").string()});
    EXPECT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out, "Ctrl+F5 F11 3 80\n") << read_file_text(dir / "config.ini");
}

} // namespace
