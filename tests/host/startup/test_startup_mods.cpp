// corvane with a mods folder beside it: the lines about ignored manifests and inactive
// selections, the texture-pack folder of a selected pack (kept in the saved selections), a broken state.toml (mods
// unavailable, the game still runs), a plan that cannot be committed (the run ends with
// status 1; in a match with content negotiation the netplay commit's text), a good plan with
// an empty drive and the overrides after it, and a mods folder that cannot be made (a file in its place) with nothing to save.
#include <gtest/gtest.h>

#include "tests/host/startup/boot_tree.h"

namespace fs = std::filesystem;

namespace {

const char* const k_texture_manifest = R"(format_version = 10
id = "tex.pack"
version = "1.0.0"
name = "Textures"

[[target]]
game_id = "*"

[[feature]]
id = "hd"
name = "HD textures"
default_enabled = true

[[plugin]]
feature = "hd"
id = "psx.hd-textures"

[[resource]]
feature = "hd"
id = "pack"
label = "Pack folder"
format = "folder"
)";

const char* const k_state = R"(format_version = 2

[[package]]
id = "tex.pack"

[[package]]
id = "gone.mod"

[[feature]]
package_id = "tex.pack"
id = "hd"
enabled = false
)";

void write_manifest(const BootTree& t, const std::string& id, const std::string& text)
{
    write_file(t.bin() / "mods" / "installed" / id / "1.0.0" / "manifest.toml", text);
}

// The package's feature on: its plugin is none this build has.
void select_unbuilt_plugin(const BootTree& t)
{
    std::string manifest = k_texture_manifest;
    manifest.replace(manifest.find("psx.hd-textures"), 15, "tex.unbuilt");
    write_manifest(t, "tex.pack", manifest);
    std::string state = k_state;
    state.replace(state.find("enabled = false"), 15, "enabled = true");
    write_file(t.bin() / "mods" / "state.toml", state);
}

} // namespace

TEST(StartupMods, MessagesAndTexturePackFolders)
{
    BootTree t;
    write_file(t.bin() / "game.toml", std::string("[game]\nname = \"Mod Game\"\nid = \"x.4 demo!\"\nexe = \"m.exe\"\n"
                                                  "load_address = \"0x80010000\"\ntext_size = \"0x1000\"\n"
                                                  "[recompiler]\nseeds = \"s\"\n"));
    write_manifest(t, "tex.pack", k_texture_manifest);
    write_manifest(t, "bad.mod", "format_version = 10\nid = \"bad.mod\"\n");
    write_file(t.bin() / "mods" / "state.toml", std::string(k_state));
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 2);
    const ProcessRun r = t.run({t.corvane().string(), "--headless", "--disc", disc.string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("corvane: mod manifest ignored: " +
                         (t.bin() / "mods" / "installed" / "bad.mod" / "1.0.0" / "manifest.toml").string() + ": "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("corvane: mod selection kept but inactive: gone.mod is not in this build's mod catalog\n"),
              std::string::npos)
        << r.out;
    const fs::path pack = t.bin() / "mods" / "texture-packs" / "x_4_demo_";
    EXPECT_TRUE(fs::is_directory(pack / "replacements"));
    EXPECT_TRUE(fs::is_directory(pack / "dumps"));
    // The commit kept the folder in the selections.
    EXPECT_NE(read_file_text(t.bin() / "mods" / "state.toml").find(pack.string()), std::string::npos);
    EXPECT_NE(r.out.find("boot_run done\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("cannot launch"), std::string::npos) << r.err;
}

TEST(StartupMods, BrokenStateFileRunsWithoutMods)
{
    BootTree t;
    write_file(t.bin() / "mods" / "state.toml", std::string("format_version = [\n"));
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 2);
    const ProcessRun r = t.run({t.corvane().string(), "--headless", "--disc", disc.string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("corvane: mods unavailable: " + (t.bin() / "mods" / "state.toml").string() + ": "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("boot_run done\n"), std::string::npos) << r.out;
}

TEST(StartupMods, APlanThatCannotBeCommittedEndsTheRun)
{
    BootTree t;
    select_unbuilt_plugin(t);
    const std::string state_before = read_file_text(t.bin() / "mods" / "state.toml");
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 2);
    const ProcessRun r = t.run({t.corvane().string(), "--headless", "--disc", disc.string()});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("corvane: cannot launch with selected mods: tex.pack/hd: trusted plugin is unavailable: "
                         "tex.unbuilt\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("boot_run done"), std::string::npos) << r.out;
    EXPECT_EQ(read_file_text(t.bin() / "mods" / "state.toml"), state_before) << "nothing saved";
}

TEST(StartupMods, AModsFolderThatCannotBeMadeWithNothingToSave)
{
    BootTree t;
    write_file(t.bin() / "mods", std::string("a file where the folder would be"));
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 2);
    const ProcessRun r = t.run({t.corvane().string(), "--headless", "--disc", disc.string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("cannot launch"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("boot_run done\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_file_text(t.bin() / "mods"), "a file where the folder would be");
}

// The same plan in a match with content negotiation on: the netplay commit refuses it.
TEST(StartupMods, ANetplayPlanThatCannotBeCommittedEndsTheRun)
{
    BootTree t;
    select_unbuilt_plugin(t);
    write_file(t.bin() / "game.toml", std::string("[game]\nname = \"Mod Game\"\nid = \"SLUS-99001\"\nexe = \"m.exe\"\n"
                                                  "load_address = \"0x80010000\"\ntext_size = \"0x1000\"\n"
                                                  "[netplay]\ncontent_negotiation = true\n[recompiler]\nseeds = \"s\"\n"));
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 2);
    const ProcessRun r = t.run({t.corvane().string(), "--headless", "--disc", disc.string()}, {"PSX_NETPLAY=1"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("corvane: cannot apply netplay mods: tex.pack/hd: trusted plugin is unavailable: "
                         "tex.unbuilt\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("cannot launch with selected mods"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("executing from"), std::string::npos) << r.out;
}

// A good plan commits with an empty drive too, and the overrides given on the command line
// apply after the commit: both cards live in the relative --memcard-dir below the program.
TEST(StartupMods, AGoodPlanWithAnEmptyDriveAndTheOverridesAfterIt)
{
    BootTree t;
    write_manifest(t, "tex.pack", k_texture_manifest);
    std::string state = k_state;
    state.replace(state.find("enabled = false"), 15, "enabled = true");
    write_file(t.bin() / "mods" / "state.toml", state);
    const ProcessRun r = t.run({t.corvane().string(), "--headless", "--memcard-dir", "cards", "--renderer", "software"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("cannot launch"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("corvane runtime: executing from PC=0xBFC00000\n"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_directory(t.bin() / "mods" / "texture-packs")) << "the selected pack's folder";
    EXPECT_NE(r.out.find("corvane: renderer backend requested: software"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(t.bin() / "cards" / "card1.mcd")) << r.out;
    EXPECT_TRUE(fs::exists(t.bin() / "cards" / "card2.mcd")) << r.out;
}
