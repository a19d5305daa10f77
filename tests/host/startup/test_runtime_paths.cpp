// Runtime paths: the executable's folder and the upward search from a linked probe, the
// remembered-path files in their forms (CRLF, empty, relative, absolute) and as written,
// find_upward's root case, and the file dialog: a fake zenity first on PATH records its
// argument vector, and headless runs never start it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/host_settings.h"
#include "host/startup/runtime_paths.h"
#include "tests/host/startup/startup_tree.h"

namespace fs = std::filesystem;

TEST(RuntimePaths, ExecutableFolderAndUpwardSearch)
{
    StartupTree t;
    write_file(t.root() / "a" / "game.toml", std::string("x"));
    write_file(t.bin() / "beside.txt", std::string("x"));
    write_file(t.work() / "beside.txt", std::string("x"));
    const ProcessRun r = t.run({t.probe().string(), "paths", "game.toml", "beside.txt", "missing.txt",
                                (t.root() / "absent.toml").string(), ""});
    EXPECT_EQ(r.out, "exe_dir=" + t.bin().string() + "\nfound game.toml=" + (t.root() / "a" / "game.toml").string() +
                         "\nfound beside.txt=" + (t.work() / "beside.txt").string() +
                         "\nfound missing.txt=\nfound " + (t.root() / "absent.toml").string() + "=\nfound =\n");

    EXPECT_EQ(find_upward("/", "no-such-entry-anywhere"), fs::path());
    EXPECT_EQ(find_upward("/", "tmp"), fs::path("/"));
    EXPECT_EQ(find_upward(t.bin() / "beside.txt", "game.toml"), t.root() / "a") << "a file starts at its folder";
}

TEST(RuntimePaths, RememberedPaths)
{
    StartupTree t;
    const fs::path cfg = t.bin() / "bios.cfg";
    auto read = [&] { return t.run({t.probe().string(), "cached", "bios.cfg"}).out; };
    EXPECT_EQ(read(), "cached=\n") << "no file";
    struct Case {
        std::string text, read;
    } cases[] = {
        {"", "cached=\n"},
        {"\r\n", "cached=\n"},
        {"bios/SCPH1001.BIN\r\r\nsecond line\n", "cached=" + (t.bin() / "bios/SCPH1001.BIN").string() + "\n"},
        {"/abs/disc.cue\n", "cached=/abs/disc.cue\n"},
    };
    for (const Case& c : cases) {
        write_file(cfg, c.text);
        EXPECT_EQ(read(), c.read) << c.text;
    }
    // Inside the executable's folder: stored relative with forward slashes, read back whole.
    const fs::path inside = t.bin() / "roms" / "My BIOS.bin";
    EXPECT_EQ(t.run({t.probe().string(), "cached", "disc.cfg", inside.string()}).out, "cached=" + inside.string() + "\n");
    EXPECT_EQ(read_file_text(t.bin() / "disc.cfg"), "roms/My BIOS.bin\n");
    const fs::path outside = t.root() / "elsewhere.cue";
    t.run({t.probe().string(), "cached", "disc.cfg", outside.string()});
    EXPECT_EQ(read_file_text(t.bin() / "disc.cfg"), outside.string() + "\n");
    t.run({t.probe().string(), "cached", "disc.cfg", ""});
    EXPECT_EQ(read_file_text(t.bin() / "disc.cfg"), "\n");
}

TEST(RuntimePaths, FileDialog)
{
    ScratchDir dir;
    const fs::path chosen = dir / "chosen disc.cue";
    write_file(chosen, std::string("x"));
    const fs::path log = dir / "argv.txt";
    const fs::path fake = dir / "bin" / "zenity";
    // Each argument on a line of its own, then the choice on standard output.
    write_file(fake, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log.string() +
                         "'\nprintf '%s\\n' '" + chosen.string() + "'\n");
    fs::permissions(fake, fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((dir / "bin").string() + ":" + old_path).c_str(), 1);

    g_headless = g_hidden_window = false;
    fs::path out = "unchanged";
    const char* title = "Pick \"the\" disc  now";
    EXPECT_TRUE(pick_runtime_file(title, k_disc_file_filters, 2, out, "--disc"));
    EXPECT_EQ(out, chosen);
    EXPECT_EQ(read_file_text(log), "--file-selection\n--title=Pick \"the\" disc  now\n"
                                   "--file-filter=PS1 Disc Images (*.cue;*.bin;*.img;*.iso;*.car;*.chd) | *.cue *.bin "
                                   "*.img *.iso *.car *.chd\n--file-filter=All Files (*.*) | *.*\n");

    // Cancelled (status 1, no output): false and the path left as it was.
    write_file(fake, "#!/bin/sh\nexit 1\n");
    out = "unchanged";
    EXPECT_FALSE(pick_runtime_file(title, k_bios_file_filters, 2, out, "--bios"));
    EXPECT_EQ(out, "unchanged");

    fs::remove(log);
    g_headless = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pick_runtime_file("BIOS image", k_bios_file_filters, 2, out, "--bios"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "corvane: headless \xE2\x80\x94 cannot prompt for 'BIOS image'.\n"
              "  Supply it on the command line:  --bios <path>   (or set it in game.toml).\n");
    EXPECT_FALSE(fs::exists(log)) << "no dialog started";
    g_headless = false;
    setenv("PATH", old_path.c_str(), 1);
}
