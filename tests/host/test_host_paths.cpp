// Host paths: which forms count as absolute, resolving against a base, the absolute form,
// the BIOS lookup by model token in folder trees, and launcher device names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/host_bios_rom.h"
#include "host/host_paths.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace CorvaneV4;

TEST(HostPaths, AbsoluteForms)
{
    // The answer depends on the text alone, with Windows and POSIX forms in one table;
    // std::filesystem on a POSIX host would call C:\x relative. A drive letter needs a separator
    // after the colon, since C:x is relative to that drive's current folder. Two leading
    // backslashes and a name make a share, but three do not.
    const struct {
        const char* path;
        bool absolute;
    } rows[] = {
        { "//server/share", true },
        { "//server/share/x.bin", true },
        { "\\\\server\\share", true },
        { "C:", false },
        { "C:x", false },
        { "C:bios.bin", false },
        { "C:games", false },
        { "C:/x", true },
        { "C:\\x", true },
        { "c:/games", true },
        { "C:\\Games\\x", true },
        { "1:\\x", false }, // not a drive letter
        { "/x", true },
        { "/usr/share", true },
        { "///x", true }, // a POSIX root, however many slashes
        { "\\x", false },
        { "\\rooted", false },
        { "\\\\\\x", false }, // rooted on the current drive
        { "bios/scph1001.bin", false },
        { "rel/path", false },
        { "x", false },
        { "", false },
    };
    for (const auto& r : rows)
        EXPECT_EQ(host_path_is_absolute(r.path), r.absolute) << '"' << r.path << '"';
}

TEST(HostPaths, ResolveAgainstABase)
{
    const fs::path cwd = fs::current_path();
    // The base matters only when the path is relative. A relative or empty base is itself taken
    // from the current folder, so base and x give cwd/base/x, yet two empty texts stay empty
    // instead of becoming the current folder.
    const struct {
        const char* base;
        const char* path;
        fs::path want;
    } rows[] = {
        { "D:\\game", "C:\\bios\\x.bin", "C:\\bios\\x.bin" },
        { "/game", "C:/bios/x.bin", "C:/bios/x.bin" },
        { "/game", "\\\\server\\share", "\\\\server\\share" },
        { "/base", "/abs/x", "/abs/x" },
        { "/base", "rel/x", "/base/rel/x" },
        { "/game", "bios/x.bin", "/game/bios/x.bin" },
        // The drive rule makes the joined path absolute; a backslash is a name's character here.
        { "D:\\game", "bios\\x.bin", "D:\\game/bios\\x.bin" },
        { "base", "x", cwd / "base/x" },
        { "", "x", cwd / "x" },
        { "", "", "" },
    };
    for (const auto& r : rows)
        EXPECT_EQ(host_resolve(r.base, r.path), r.want) << '"' << r.base << "\" + \"" << r.path << '"';

    // The code starts out holding an error, so the check below shows that a success clears it and
    // no stale failure reaches the caller.
    std::error_code ec = std::make_error_code(std::errc::io_error);
    EXPECT_EQ(host_absolute("C:\\x", ec), "C:\\x");
    EXPECT_FALSE(ec) << "cleared";
    EXPECT_EQ(host_absolute("/x", ec), "/x");
    EXPECT_EQ(host_absolute("rel/x", ec), cwd / "rel/x");
    EXPECT_FALSE(ec);
    EXPECT_EQ(host_absolute("", ec), "");
    EXPECT_TRUE(ec) << "an empty path has no absolute form";
}

TEST(HostPaths, ModelTokensAndNames)
{
    // The folder goes first, then the extension, then everything up to the last hyphen, and the
    // rest is upper-cased: a-b-scph7502.rom gives SCPH7502. The hyphen in dir-x must not count,
    // because it belongs to the folder.
    const struct {
        const char* name;
        const char* token;
    } tokens[] = {
        { "scph1001.bin", "SCPH1001" },
        { "PSX-SCPH5501.BIN", "SCPH5501" },
        { "bios-.bin", "" },
        { "a-b-scph7502.rom", "SCPH7502" },
        { "dir-x/scph1001.bin", "SCPH1001" },
        { "noext", "NOEXT" },
    };
    for (const auto& t : tokens)
        EXPECT_EQ(bios_model_token(t.name), t.token) << t.name;

    // A match needs both the same token and a bin or rom extension, in any letter case. The right
    // token with .img or with no extension is refused.
    EXPECT_TRUE(bios_name_matches("SCPH1001.Bin", "SCPH1001"));
    EXPECT_TRUE(bios_name_matches("bios/ps-scph1001.ROM", "SCPH1001"));
    EXPECT_FALSE(bios_name_matches("scph1001.img", "SCPH1001"));
    EXPECT_FALSE(bios_name_matches("scph1001", "SCPH1001"));
    EXPECT_FALSE(bios_name_matches("scph1002.bin", "SCPH1001"));
    // The token of this name is empty too, so a plain comparison would accept it; the empty token
    // has to be refused explicitly.
    EXPECT_FALSE(bios_name_matches("-.bin", "")) << "an empty token matches nothing";
}

TEST(HostPaths, BiosLookupByModelToken)
{
    // Each row describes a small tree, the path a user configured in it and the path the lookup
    // should return.
    struct Case {
        const char* what;
        std::vector<const char*> files; // made under the scratch folder
        std::vector<const char*> folders;
        const char* configured;
        const char* want; // relative to the scratch folder; null: the configured path unchanged
    };
    // A configured path that is a regular file wins over other matches. Otherwise its folder and
    // the bios folder below it are searched by token, so bios/scph1001.bin can lead to
    // bios/bios/scph1001.BIN. A folder never counts as an image, whether it has the configured
    // name or merely a matching one.
    const Case cases[] = {
        { "existing file", { "bios/SCPH1001.ROM", "bios/scph1001.bin" }, {}, "bios/scph1001.bin", "bios/scph1001.bin" },
        { "other case and extension", { "bios/SCPH1001.ROM" }, {}, "bios/scph1001.bin", "bios/SCPH1001.ROM" },
        { "mixed-case extension", { "bios/SCPH1001.Bin" }, {}, "bios/scph1001.bin", "bios/SCPH1001.Bin" },
        { "the bios subfolder", { "bios/bios/scph1001.BIN" }, {}, "bios/scph1001.bin", "bios/bios/scph1001.BIN" },
        { "prefix before a hyphen", { "bios/PSX-SCPH1001.bin" }, {}, "bios/scph1001.bin", "bios/PSX-SCPH1001.bin" },
        { "a folder under the name", { "bios/Scph1001.rom" }, { "bios/scph1001.bin" }, "bios/scph1001.bin",
            "bios/Scph1001.rom" },
        { ".img never matches", { "bios/scph1001.img" }, {}, "bios/scph1001.bin", nullptr },
        { "a folder never matches", {}, { "bios/SCPH1001.ROM" }, "bios/scph1001.bin", nullptr },
        { "empty token", { "x/-.bin", "x/.bin" }, {}, "x/bios-.bin", nullptr },
        { "no folder at all", {}, {}, "missing/scph1001.bin", nullptr },
    };
    for (const Case& c : cases) {
        // Every row gets a fresh folder, so files made for one row cannot satisfy the lookup of
        // the next.
        ScratchDir dir;
        for (const char* f : c.files)
            write_file(dir / f, "rom");
        for (const char* d : c.folders)
            fs::create_directories(dir / d);
        const fs::path configured = dir / c.configured;
        // A failed lookup hands back the configured path, so the result alone does not tell the
        // caller that a file exists there.
        EXPECT_EQ(resolve_bios_rom(configured), c.want ? dir / c.want : configured) << c.what;
    }
    EXPECT_EQ(resolve_bios_rom(""), "");
}

TEST(HostPaths, BiosLookupFollowsLinks)
{
    ScratchDir dir;
    write_file(dir / "images/dump.dat", "rom");
    fs::create_directories(dir / "bios");
    // The link's own name carries the token, while its target dump.dat would not match. The lookup
    // therefore judges the name of the link and returns the link's path, not the target's.
    fs::create_symlink(dir / "images/dump.dat", dir / "bios/SCPH5501.BIN");
    EXPECT_EQ(resolve_bios_rom(dir / "bios/scph5501.bin"), dir / "bios/SCPH5501.BIN");

    ScratchDir dangling;
    fs::create_directories(dangling / "bios");
    // The link can be created although its target does not exist. Its name matches, but it leads
    // to no file, so the lower-case configured path comes back.
    fs::create_symlink(dangling / "nowhere.bin", dangling / "bios/SCPH5501.BIN");
    EXPECT_EQ(resolve_bios_rom(dangling / "bios/scph5501.bin"), dangling / "bios/scph5501.bin")
        << "a link to nothing is no file";
}

TEST(HostPaths, LauncherDeviceNames)
{
    // Blanks, tabs and line ends are trimmed from both ends and letters are lowered, but inner
    // spaces stay, as in xinput pad 1. Text made of white space alone becomes empty.
    const struct {
        const char* text;
        const char* want;
    } rows[] = {
        { "  Keyboard\n", "keyboard" },
        { "\tXInput Pad 1 \r\n", "xinput pad 1" },
        { "", "" },
        { " \t\n", "" },
        { "DualShock", "dualshock" },
    };
    for (const auto& r : rows)
        EXPECT_EQ(normalize_launcher_device(r.text), r.want) << '"' << r.text << '"';
}

} // namespace
