// A boot tree for the disc, mods and BIOS choice at launch: a minimal game.toml, a fake
// zenity first on PATH that records every dialog it is asked for and answers from a list,
// the module toolchain beside the programs, and the bytes of "disc.cfg" and "bios.cfg" as
// one text to compare before and after a run.
#pragma once

#include <cstdlib>

#include "tests/host/startup/boot_tree.h"
#include "tests/support/crc_forge.h"
#include "tests/support/xvfb_display.h"
#include "platform/plat_exe_dir.h"

class LaunchTree : public BootTree {
public:
    LaunchTree()
    {
        const std::filesystem::path fake = root() / "fakebin" / "zenity";
        // Each call: its arguments, one a line, then "--"; the answer is the next line of
        // answers.txt ("cancel" or none: the dialog is cancelled).
        write_file(fake, "#!/bin/sh\nd='" + root().string() +
                             "'\nn=$(cat \"$d/zenity.count\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "
                             "\"$d/zenity.count\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> "
                             "\"$d/zenity.log\"\necho -- >> \"$d/zenity.log\"\nans=$(sed -n \"${n}p\" "
                             "\"$d/answers.txt\" 2>/dev/null)\n[ -z \"$ans\" ] && exit 1\n[ \"$ans\" = cancel ] && "
                             "exit 1\nprintf '%s\\n' \"$ans\"\n");
        std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    }

    void game_toml(const std::string& extra = "") const
    {
        write_file(bin() / "game.toml", "[game]\nname = \"Launch Game\"\nid = \"SLUS-99001\"\nexe = \"m.exe\"\n"
                                        "load_address = \"0x80010000\"\ntext_size = \"0x1000\"\n" +
                                            extra + "[recompiler]\nseeds = \"s\"\n");
    }
    void answers(const std::vector<std::string>& lines) const
    {
        std::string text;
        for (const std::string& l : lines)
            text += l + "\n";
        write_file(root() / "answers.txt", text);
    }
    // The dialogs zenity was asked for, each its argument lines.
    std::vector<std::string> dialogs() const
    {
        std::vector<std::string> out;
        if (!std::filesystem::exists(root() / "zenity.log"))
            return out;
        const std::string log = read_file_text(root() / "zenity.log");
        size_t at = 0;
        for (size_t end; (end = log.find("--\n", at)) != std::string::npos; at = end + 3)
            out.push_back(log.substr(at, end - at));
        return out;
    }
    // Lets the BIOS module probe accept retail images beside the programs.
    void add_toolchain() const
    {
        std::filesystem::create_directory_symlink(std::filesystem::path(plat_executable_dir()) / "overlay_toolchain",
                                                  bin() / "overlay_toolchain");
    }
    // Both remembered-path files as they stand ("-" for a missing one).
    std::string remembered() const
    {
        auto one = [&](const char* name) {
            return std::filesystem::exists(bin() / name) ? read_file_text(bin() / name) : std::string("-");
        };
        return "disc.cfg=" + one("disc.cfg") + "|bios.cfg=" + one("bios.cfg");
    }
    std::vector<std::string> env(std::vector<std::string> extra = {}) const
    {
        std::string error;
        const std::string display = xvfb_display(&error);
        EXPECT_FALSE(display.empty()) << error;
        const char* path = std::getenv("PATH");
        extra.push_back("PATH=" + (root() / "fakebin").string() + ":" + (path ? path : ""));
        extra.push_back("DISPLAY=" + display);
        extra.push_back("SDL_AUDIODRIVER=dummy");
        extra.push_back("SDL_RENDER_DRIVER=software");
        return extra;
    }
    // corvane with mode ("--headless" or "--hidden-window") and args; a box would wait for a
    // key, so the run is cut short after seconds.
    ProcessRun corvane_run(const std::string& mode, const std::vector<std::string>& args,
                           const std::vector<std::string>& extra_env = {}, int seconds = 20) const
    {
        std::vector<std::string> argv = {"timeout", "--preserve-status", "-s", "TERM", std::to_string(seconds),
                                         corvane().string(), mode, "--renderer", "software"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> e = env(extra_env);
        std::vector<std::string> full = {"env", "-C", work().string()};
        full.insert(full.end(), e.begin(), e.end());
        full.insert(full.end(), argv.begin(), argv.end());
        return run_process(full, 90000);
    }
};

constexpr u32 k_forged_other_crc = 0x12345678u;
