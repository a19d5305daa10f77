// corvane with a mods folder beside it: the lines about ignored manifests and inactive
// selections, the texture-pack folder of a selected pack (kept in the saved selections), a broken state.toml (mods
// unavailable, the game still runs), a plan that cannot be committed (the run ends with
// status 1; in a match with content negotiation the netplay commit's text), a good plan with
// an empty drive and the overrides after it, a mods folder that cannot be made (a file in its place) with nothing to save,
// and a legacy package's derived disc: built by xdelta3 into the cache and mounted in the stock disc's place, or,
// with its patch edited after installation or the decoder gone, ending the run before anything boots.
#include <gtest/gtest.h>

#include <algorithm>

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

// A game whose matches negotiate their content.
const char* const k_negotiating_game = "[game]\nname = \"Mod Game\"\nid = \"SLUS-99001\"\nexe = \"m.exe\"\n"
                                       "load_address = \"0x80010000\"\ntext_size = \"0x1000\"\n"
                                       "[netplay]\ncontent_negotiation = true\n[recompiler]\nseeds = \"s\"\n";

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
    write_file(t.bin() / "game.toml", std::string(k_negotiating_game));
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

namespace {

// A legacy package that turns the stock disc (SLUS_990.01, NTSC) into a PAL one (SLES_123.45)
// through a delta Debian's xdelta3 made between the two images, with the decoder beside the program.
struct DerivedDiscTree : BootTree {
    fs::path stock, target, patch;

    DerivedDiscTree()
    {
        stock = make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 2);
        target = make_disc("SLES_123.45", "BOOT = cdrom:\\SLES_123.45;1", 2);
        patch = bin() / "mods" / "installed" / "pal.mod" / "1.0.0" / "pal.vcdiff";
        fs::create_directories(patch.parent_path());
        const ProcessRun made = run_process({"xdelta3", "-e", "-s", stock.string(), target.string(), patch.string()});
        EXPECT_EQ(made.status, 0) << made.err;
        write_manifest(*this, "pal.mod",
                       "format_version = 10\nid = \"pal.mod\"\nversion = \"1.0.0\"\nname = \"PAL\"\n"
                       "[[target]]\ngame_id = \"*\"\n[[derived_disc]]\npatch = \"pal.vcdiff\"\npatch_sha256 = \"" +
                           sha256(patch) + "\"\noutput_size = " + std::to_string(fs::file_size(target)) +
                           "\noutput_sha256 = \"" + sha256(target) + "\"\n");
        write_file(bin() / "mods" / "state.toml", std::string("format_version = 2\n\n[[package]]\nid = \"pal.mod\"\nenabled = true\n"));
        fs::create_symlink("/usr/bin/xdelta3", bin() / "xdelta3");
    }

    static std::string sha256(const fs::path& p) { return run_process({"sha256sum", p.string()}).out.substr(0, 64); }

    fs::path cache_folder() const { return bin() / "mods" / "cache"; }

    // The names in the cache folder, sorted.
    std::string cache_names() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(cache_folder(), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& n : names)
            text += n + " ";
        return text;
    }
};

} // namespace

// The stock disc stays as it is; the drive mounts the derived image built into the cache (and
// found there by the next run without the decoder), so the guest boots from the PAL disc; with
// the package off the stock disc boots.
TEST(StartupMods, ADerivedDiscPlanMountsTheDerivedImage)
{
    DerivedDiscTree t;
    const std::string stock_digest = DerivedDiscTree::sha256(t.stock);
    for (const bool built : {true, false}) {
        SCOPED_TRACE(built ? "built" : "from the cache");
        if (!built)
            fs::remove(t.bin() / "xdelta3");
        const ProcessRun r = t.run({t.corvane().string(), "--headless", "--disc", t.stock.string()});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_TRUE(fs::is_directory(t.cache_folder())) << r.out << r.err;
        std::vector<fs::path> cached;
        for (const auto& e : fs::directory_iterator(t.cache_folder()))
            cached.push_back(e.path());
        ASSERT_EQ(cached.size(), 1u) << t.cache_names();
        const fs::path cache = cached.front();
        EXPECT_EQ(cache.extension(), ".bin");
        EXPECT_EQ(DerivedDiscTree::sha256(cache), DerivedDiscTree::sha256(t.target));
        std::vector<std::string> order = {
            "corvane: stock disc remains " + t.stock.string() + "; mounting private mod cache " + cache.string() + "\n",
            "corvane: disc region PAL (serial SLES-12345)\n",
            ", disc SLES_123.45)\n",
            "corvane runtime: executing from PC=0xBFC00000\n",
            "video PAL\n",
            "boot_run done\n",
        };
        if (built)
            order.insert(order.begin(), {"corvane: building derived disc for pal.mod...\n",
                                         "corvane: cached derived disc " + cache.string() + "\n"});
        else
            EXPECT_EQ(r.out.find("building derived disc"), std::string::npos) << r.out;
        expect_lines_in_order(r.out, order);
        EXPECT_EQ(r.out.find("SLUS-99001"), std::string::npos) << r.out;
    }
    EXPECT_EQ(DerivedDiscTree::sha256(t.stock), stock_digest) << "the stock disc is never written";
    // The package switched off: the stock disc boots, its cached image left alone.
    write_file(t.bin() / "mods" / "state.toml", std::string("format_version = 2\n\n[[package]]\nid = \"pal.mod\"\n"
                                                              "enabled = false\n"));
    const std::string cached = t.cache_names();
    const ProcessRun off = t.run({t.corvane().string(), "--headless", "--disc", t.stock.string()});
    ASSERT_EQ(off.status, 0) << off.out << off.err;
    expect_lines_in_order(off.out, {"corvane: disc region NTSC-U (serial SLUS-99001)\n", "video NTSC\n",
                                    "boot_run done\n"});
    EXPECT_EQ(off.out.find("stock disc remains"), std::string::npos) << off.out;
    EXPECT_EQ(t.cache_names(), cached);
}

// Selections the reader accepts that the commit cannot install: the package's patch edited
// after installation (the reader only checks that it is there), the decoder gone. Offline and
// in a match with content negotiation the run ends with status 1 before anything boots,
// leaving the selections, the cache folder and the remembered files as they were.
TEST(StartupMods, ADerivedDiscThatCannotBeBuiltEndsTheRun)
{
    const struct {
        const char* name;
        bool edit_patch;
        bool netplay;
        const char* reason; // after the prefix; "{decoder}": the decoder's path
    } cases[] = {
        {"edited patch", true, false, "pal.mod: derived-disc patch checksum failed"},
        {"no decoder", false, false, "this mod needs the trusted xdelta3 decoder, but it is missing: {decoder}"},
        {"edited patch in a match", true, true, "pal.mod: derived-disc patch checksum failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DerivedDiscTree t;
        if (c.edit_patch) {
            std::vector<u8> bytes = read_file_bytes(t.patch);
            bytes.back() ^= 1;
            write_file(t.patch, bytes);
        } else {
            fs::remove(t.bin() / "xdelta3");
        }
        if (c.netplay)
            write_file(t.bin() / "game.toml", std::string(k_negotiating_game));
        const std::string state_before = read_file_text(t.bin() / "mods" / "state.toml");
        const ProcessRun r = t.run({t.corvane().string(), "--headless", "--disc", t.stock.string()},
                                   c.netplay ? std::vector<std::string>{"PSX_NETPLAY=1"} : std::vector<std::string>{});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        std::string reason = c.reason;
        if (const size_t at = reason.find("{decoder}"); at != std::string::npos)
            reason.replace(at, 9, (t.bin() / "xdelta3").string());
        const std::string line = std::string(c.netplay ? "corvane: cannot apply netplay mods: "
                                                       : "corvane: cannot launch with selected mods: ") +
                                 reason + "\n";
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("executing from"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("stock disc remains"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("cached derived disc"), std::string::npos) << r.out;
        EXPECT_EQ(t.cache_names(), "") << "no cache file and no temporary file";
        EXPECT_EQ(read_file_text(t.bin() / "mods" / "state.toml"), state_before);
        EXPECT_FALSE(fs::exists(t.bin() / "disc.cfg"));
        EXPECT_FALSE(fs::exists(t.bin() / "bios.cfg"));
    }
}
