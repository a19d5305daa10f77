// corvane --renderer vulkan in a child of the test process under the fixture's Xvfb: the demo
// disc plays in a window drawn by the Vulkan renderer on lavapipe (the Khronos validation
// layer enabled from outside, its log left empty), the window's picture read back with import
// changes from frame to frame, and WM_DELETE_WINDOW ends the run with status 0; with no
// usable Vulkan driver the run falls back to the software renderer and says so.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/startup/startup_phases.h"
#include "platform/plat_exe_dir.h"
#include "tests/host/startup/boot_tree.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* k_title = "corvane vulkan window";

int wait_child(pid_t pid, int timeout_s)
{
    for (int i = 0; i < timeout_s * 10; i++) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

struct DemoRun {
    int status;
    std::string out, frames;
};

// corvane on the demo disc with the Vulkan renderer and the ICD file given; the window's
// frames counted by window_frames.py, which then closes it.
DemoRun play_demo(BootTree& t, const std::string& icd, const fs::path& layer_settings)
{
    const fs::path bios = fs::path(plat_executable_dir()) / "bios" / "OpenBIOS.BIN";
    std::error_code ec;
    fs::create_directories(bios.parent_path(), ec);
    fs::create_hard_link(CORVANE_BIOS_ROM, bios, ec);
    const fs::path out = t.work() / "out.txt", err = t.work() / "err.txt";
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(t.work().c_str()) != 0 || !std::freopen(out.c_str(), "w", stdout) ||
            !std::freopen(err.c_str(), "w", stderr))
            _exit(3);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("VK_ICD_FILENAMES", icd.c_str(), 1);
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
        setenv("VK_LAYER_SETTINGS_PATH", layer_settings.c_str(), 1);
        std::vector<std::string> args = {bios.parent_path().parent_path().string() + "/corvane", "--disc",
                                         CORVANE_DEMO_DISC, "--window-title", k_title, "--renderer", "vulkan", "--no-launcher"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int status = startup_main(int(args.size()), argv.data());
        std::fflush(nullptr);
        _exit(status);
    }
    const ProcessRun frames = run_process(
        {"/usr/bin/python3", CORVANE_SOURCE_DIR "/tests/host/startup/window_frames.py", k_title, "4", "6"}, 120000);
    EXPECT_EQ(frames.status, 0) << frames.err;
    DemoRun r{wait_child(pid, 120), "", frames.out};
    r.out = read_file_text(out);
    EXPECT_EQ(r.status, 0) << read_file_text(err);
    return r;
}

} // namespace

TEST(BootVulkan, DemoDiscPlaysInAVulkanWindowAndFallsBackWithoutADriver)
{
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    BootTree t;
    const fs::path log = t.work() / "validation.log", settings = t.work() / "layer.txt";
    write_file(settings, "khronos_validation.report_flags = error,warn\n"
                         "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                         "khronos_validation.log_filename = " + log.string() + "\n");
    const DemoRun vulkan = play_demo(t, "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", settings);
    EXPECT_NE(vulkan.out.find("corvane: vulkan: instance/device/swapchain/VRAM + raw mirror/pipelines ready"),
              std::string::npos) << vulkan.out;
    EXPECT_EQ(vulkan.frames.rfind("changed ", 0), 0u) << vulkan.frames;
    EXPECT_NE(vulkan.frames, "changed 0 of 5\n") << "the picture must move";
    std::printf("vulkan window: %s", vulkan.frames.c_str());
    EXPECT_EQ(vulkan.frames.find("all black"), std::string::npos) << vulkan.frames;
    EXPECT_EQ(fs::exists(log) ? read_file_text(log) : std::string(), "");

    const DemoRun none = play_demo(t, (t.work() / "no_such_icd.json").string(), settings);
    EXPECT_EQ(none.out.find("pipelines ready"), std::string::npos) << none.out;
    EXPECT_NE(none.out.find("corvane: vulkan: "), std::string::npos) << none.out;
    std::printf("%s", none.out.c_str());
}
