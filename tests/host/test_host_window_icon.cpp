// The window icon: the search near the executable (run by a probe program copied into
// folder trees: which candidate wins, folders and empty files, the kept first result), and
// under Xvfb the icon a window gets, read back with xprop and compared with Python's
// decoding of the PNG; files that are empty or no picture leave the default icon.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host_window_icon.h"
#include "platform/sdl/plat_sdl.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace {

namespace fs = std::filesystem;

const char* const k_icon = CORVANE_SOURCE_DIR "/assets/corvane.png";

// The probe copied to root/bin (the executable's folder D), run with two argv0 texts; the
// two paths it printed.
std::vector<std::string> probe(const fs::path& root, const std::string& remove_between = "")
{
    fs::create_directories(root / "bin");
    const fs::path exe = root / "bin" / "host_icon_probe";
    fs::copy_file(HOST_ICON_PROBE, exe, fs::copy_options::overwrite_existing);
    fs::permissions(exe, fs::perms::owner_all);
    std::vector<std::string> argv = { exe.string(), "first-argv0", "/elsewhere/second-argv0" };
    if (!remove_between.empty())
        argv.push_back(remove_between);
    const ProcessRun r = run_process(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(r.out.substr(at, nl - at));
    return lines;
}

TEST(HostWindowIcon, SearchOrderNearTheExecutable)
{
    const std::string png = read_file_text(k_icon);
    struct Case {
        const char* what;
        std::vector<const char*> files; // under the tree's root; the executable is in bin/
        std::vector<const char*> empty_files;
        std::vector<const char*> folders;
        const char* want; // relative to the root; "" for none
    };
    const Case cases[] = {
        { "none", {}, {}, {}, "" },
        { "only ../assets", { "assets/corvane.png" }, {}, {}, "bin/../assets/corvane.png" },
        { "assets first", { "bin/assets/corvane.png", "bin/corvane.png", "assets/corvane.png" }, {}, {},
            "bin/assets/corvane.png" },
        { "beside the executable before ../assets", { "bin/corvane.png", "assets/corvane.png" }, {}, {},
            "bin/corvane.png" },
        { "a folder named like the icon", { "assets/corvane.png" }, {}, { "bin/assets/corvane.png", "bin/corvane.png" },
            "bin/../assets/corvane.png" },
        { "an empty file is still the file", { "assets/corvane.png" }, { "bin/assets/corvane.png" }, {},
            "bin/assets/corvane.png" },
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        for (const char* f : c.files)
            write_file(dir / f, png);
        for (const char* f : c.empty_files)
            write_file(dir / f, "");
        for (const char* d : c.folders)
            fs::create_directories(dir / d);
        const std::string want = c.want[0] ? (dir / c.want).string() : "";
        EXPECT_EQ(probe(dir.path()), (std::vector<std::string> { want, want })) << c.what;
    }

    // The first result is kept: a second call with another argv0 gives it even after the
    // file has gone.
    ScratchDir dir;
    write_file(dir / "bin/corvane.png", png);
    write_file(dir / "assets/corvane.png", png);
    const std::string first = (dir / "bin/corvane.png").string();
    EXPECT_EQ(probe(dir.path(), first), (std::vector<std::string> { first, first }));

    // A link to the icon counts as the file.
    ScratchDir linked;
    write_file(linked / "share/icon.png", png);
    fs::create_directories(linked / "bin/assets");
    fs::create_symlink(linked / "share/icon.png", linked / "bin/assets/corvane.png");
    const std::string via_link = (linked / "bin/assets/corvane.png").string();
    EXPECT_EQ(probe(linked.path()), (std::vector<std::string> { via_link, via_link }));
}

class HostWindowIconX11 : public ::testing::Test {
protected:
    SDL_Window* window = nullptr;

    void SetUp() override
    {
        std::string error;
        ASSERT_FALSE(xvfb_display(&error).empty()) << error;
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(plat_sdl_video_init(), 1) << plat_sdl_error();
        window = plat_sdl_window_create("corvane icon test", 64, 64, 0);
        ASSERT_NE(window, nullptr) << plat_sdl_error();
    }
    void TearDown() override
    {
        plat_sdl_window_destroy(window);
        plat_sdl_video_quit();
    }

    // The window's _NET_WM_ICON as xprop prints it: "_NET_WM_ICON=W, H, ARGB..." or "not found".
    std::string icon_property()
    {
        const ProcessRun r = run_process({ "xprop", "-id", std::to_string(plat_sdl_window_x11_id(window)), "-notype",
            "-f", "_NET_WM_ICON", "32c", "=$0+\n", "_NET_WM_ICON" });
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
};

TEST_F(HostWindowIconX11, TheWindowShowsTheIconsPixels)
{
    ASSERT_EQ(host_window_icon_apply_file(window, k_icon), 1);
    ScratchDir dir;
    write_file(dir / "xprop.txt", icon_property());
    const ProcessRun r = run_process(
        { "python3", CORVANE_SOURCE_DIR "/tests/host/icon_check.py", k_icon, (dir / "xprop.txt").string() });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST_F(HostWindowIconX11, UnusableFilesKeepTheDefault)
{
    ScratchDir dir;
    write_file(dir / "empty.png", "");
    write_file(dir / "text.png", "not a picture at all");
    std::string truncated = read_file_text(k_icon);
    truncated.resize(truncated.size() / 2);
    write_file(dir / "truncated.png", truncated);
    for (const char* name : { "empty.png", "text.png", "truncated.png", "missing.png" }) {
        EXPECT_EQ(host_window_icon_apply_file(window, (dir / name).string()), 0) << name;
        EXPECT_NE(icon_property().find("not found"), std::string::npos) << name;
    }
    EXPECT_EQ(host_window_icon_apply_file(nullptr, k_icon), 0);
    psx_apply_window_icon(nullptr, "ignored"); // a null window is ignored before any search
}

} // namespace
