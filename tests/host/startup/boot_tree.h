// A start-up folder tree with discs made with xorriso, each holding a SYSTEM.CNF and the
// boot_run guest program with its frame count patched in (0: it runs until stopped), and a
// check that a run printed lines in a given order.
#pragma once

#include <cstring>

#include "host/startup/startup_boot.h"
#include "tests/host/startup/startup_tree.h"

class BootTree : public StartupTree {
public:
    // An ISO image in root/ whose SYSTEM.CNF has boot_line and whose program is file.
    std::filesystem::path make_disc(const std::string& file, const std::string& boot_line, unsigned frames) const
    {
        const std::filesystem::path dir = root() / ("disc_" + file);
        std::filesystem::create_directories(dir);
        std::vector<u8> exe = read_file_bytes(std::filesystem::path(CORVANE_GUEST_DIR) / "boot_run.exe");
        const u8 magic[4] = {'B', 'O', 'O', 'T'};
        size_t at = 0;
        while (at + 8 <= exe.size() && std::memcmp(&exe[at], magic, 4) != 0)
            at += 4;
        EXPECT_LT(at + 8, exe.size()) << "boot_run's record";
        for (int i = 0; i < 4 && at + 8 <= exe.size(); i++)
            exe[at + 4 + i] = u8(frames >> (8 * i));
        write_file(dir / file, exe);
        write_file(dir / "SYSTEM.CNF", boot_line + "\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n");
        const std::filesystem::path iso = root() / (file + ".iso");
        const ProcessRun r = run_process({"xorriso", "-as", "mkisofs", "-quiet", "-o", iso.string(), dir.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return iso;
    }
};

// Each of lines found in text, each after the one before it.
inline void expect_lines_in_order(const std::string& text, const std::vector<std::string>& lines)
{
    size_t before = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const size_t p = text.find(lines[i]);
        EXPECT_NE(p, std::string::npos) << "missing: " << lines[i] << "\n" << text;
        if (p == std::string::npos)
            continue;
        if (i) {
            EXPECT_LT(before, p) << lines[i] << "\n" << text;
        }
        before = p;
    }
}
