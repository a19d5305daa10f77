// corvane itself from outside: its first lines, the plugin-audit mode, PSX_HEADLESS, and a
// run that finds no BIOS to boot, each in a folder tree of its own.
#include <gtest/gtest.h>

#include <regex>

#include "tests/host/startup/startup_tree.h"
#include "tests/mods/runtime/c_plugin.h"

namespace fs = std::filesystem;

// No project BIOS beside the program: the box's text, then the refusal, status 1, no boot.
TEST(StartupProgram, FirstLinesAndNoBios)
{
    StartupTree t;
    std::filesystem::remove(t.bios());
    // Only standard output, standard error and the status are judged, so the checks below hold
    // whatever the box would look like on a screen.
    const ProcessRun r = t.run({t.corvane().string(), "--headless"});
    EXPECT_EQ(r.status, 1) << r.err;
    // The start-up log's line opens standard error, from before main; the log holds it all.
    EXPECT_TRUE(std::regex_search(r.err, std::regex("^velk\\.startup: log=[^\n]+\\.log pid=[0-9]+ "
                                                    "execution=[0-9a-f]{64} coop=velk-coop-delay-v3:[0-9a-f]{40}\n"
                                                    "corvane: main\\(\\) entered\n"
                                                    "corvane: execution=ENHANCED identity=[0-9a-f]{64}\n")))
        << r.err;
    // The program leaves the path of its log in this text file, so the test need not guess the
    // log's name, which changes with each run.
    std::string log = read_file_text(t.bin() / "startup-log-location.txt");
    // A fatal check, because pop_back on an empty string is undefined.
    ASSERT_FALSE(log.empty());
    // Drops the line end after the path; with it left on, the file would not be found under that
    // name.
    log.pop_back();
    EXPECT_EQ(std::filesystem::path(log).parent_path(), t.bin() / "saves" / "diagnostics");
    // Compared whole, not searched: a line that reached standard error but not the log, or the
    // other way round, fails here.
    EXPECT_EQ(read_file_text(log), r.err);
    EXPECT_NE(r.err.find("Bundled BIOS Missing: This build ships its own BIOS ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("corvane: no BIOS selected; exiting.\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("loading BIOS"), std::string::npos) << r.out;
}

namespace {

// Builds a manifest with one feature "f" and ties each given plugin to it, so {"other.id",
// "c-plugin"} gives two [[plugin]] tables and an empty list gives none. The ids go into the TOML
// text unescaped, so they must hold no quotes or backslashes.
std::string plugin_manifest(const std::string& id, const std::vector<std::string>& plugins)
{
    std::string text = "format_version = 10\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"" + id +
                       "\"\n[[target]]\ngame_id = \"SLUS-00001\"\n[[feature]]\nid = \"f\"\nname = \"F\"\n";
    for (const std::string& p : plugins)
        text += "[[plugin]]\nfeature = \"f\"\nid = \"" + p + "\"\n";
    return text;
}

} // namespace

// corvane --audit-mod-plugins over folder trees, with two plugins of a C shared object
// preloaded into it (registering from its constructor through the executable's exports):
// the exact report and status (the program's six built-in plugins and the game's four feature
// plugins are always registered),
// and nothing past the audit runs.
TEST(StartupProgram, PluginAudit)
{
    StartupTree t;
    const fs::path so = build_c_plugin(t.root());
    const fs::path a = t.root() / "tree a", b = t.root() / "b", file = t.root() / "plain.toml";
    // c-plugin is declared here and again in "two" below; the report counts distinct ids, so the
    // pair adds one.
    write_file(a / "one" / "manifest.toml", plugin_manifest("one", {"c-plugin"}));
    write_file(a / "nested" / "deeper" / "two" / "manifest.toml", plugin_manifest("two", {"other.id", "c-plugin"}));
    // The capital in "Bad" makes the id invalid. The manifest is reported as an error and left out
    // of the manifest count.
    write_file(a / "broken" / "manifest.toml", plugin_manifest("Bad", {"c-hooks"}));
    // Only the exact name manifest.toml is picked up, so this copy adds neither a manifest nor an
    // error.
    write_file(a / "notes" / "manifest.toml.bak", plugin_manifest("bak", {"c-hooks"}));
    write_file(b / "link" / "manifest.toml", plugin_manifest("linked", {"c-hooks"}));
    fs::create_directory_symlink(a, b / "tree-link"); // not entered: read once, through a
    // The text is a good manifest; it is refused because the path given is a file and not a
    // folder.
    write_file(file, plugin_manifest("file", {}));
    const std::string broken = (a / "broken" / "manifest.toml").string();
    // In a build with AddressSanitizer, a library preloaded ahead of the sanitizer's runtime would
    // stop the program at start; the option turns that check off. Other builds ignore it.
    const std::vector<std::string> preload = {"LD_PRELOAD=" + so.string(), "ASAN_OPTIONS=verify_asan_link_order=0"};
    // The program's own plugins, linked in whole although nothing calls their registrations.
    const std::string k_builtins = "  UNDECLARED (can never run): psx.8mb-ram\n  UNDECLARED (can never run): psx.bezel\n"
                                   "  UNDECLARED (can never run): psx.cd-speed\n"
                                   "  UNDECLARED (can never run): psx.fast-loading\n"
                                   "  UNDECLARED (can never run): psx.hd-textures\n"
                                   "  UNDECLARED (can never run): psx.pgxp\n"
                                   "  UNDECLARED (can never run): velk.japanese-fmvs\n"
                                   "  UNDECLARED (can never run): velk.japanese-media\n"
                                   "  UNDECLARED (can never run): velk.resident-loading\n"
                                   "  UNDECLARED (can never run): velk.translation\n"
                                   "  UNDECLARED (can never run): velk.widescreen\n";
    // Declares the same eleven ids as k_builtins, in a folder outside a and b, so only the cases
    // that name it get them. A new built-in plugin has to be added to both lists and to the counts
    // below.
    write_file(t.root() / "builtins" / "manifest.toml",
               plugin_manifest("builtins", {"psx.8mb-ram", "psx.bezel", "psx.cd-speed", "psx.fast-loading",
                                            "psx.hd-textures", "psx.pgxp", "velk.japanese-fmvs", "velk.japanese-media",
                                            "velk.resident-loading", "velk.translation", "velk.widescreen"}));
    // In the first case "one", "two" and "linked" are the 3 manifests, declaring c-plugin,
    // other.id and c-hooks; registered are the eleven built-ins plus the two preloaded, 13. An id
    // registered but not declared fails the audit, while one declared but not registered does not:
    // the last case passes with 12 declared against 11, c-hooks being the extra. Folders are read
    // up to the next option, so the "x" after --bios gives no error.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        // The whole of standard output, so the order of the lines counts too.
        std::string out;
        int status;
    } cases[] = {
        {{"--audit-mod-plugins", a.string(), b.string(), file.string(), "--x"}, preload,
         "mod plugin audit: 3 manifest(s), 3 declared id(s), 13 registered id(s)\n"
         "  manifest error: " + broken + ": invalid package id\n"
         "  manifest error: " + file.string() +
             ": not a directory; this is a file: give the folder that holds the packages (each package a folder "
             "with its manifest.toml)\n" +
             k_builtins +
         "mod plugin audit: FAIL\n",
         1},
        {{"--audit-mod-plugins", (a / "one").string(), b.string(), (t.root() / "builtins").string(), "--headless"},
         preload, "mod plugin audit: 3 manifest(s), 13 declared id(s), 13 registered id(s)\nmod plugin audit: PASS\n",
         0},
        {{"--audit-mod-plugins", (a / "one").string()}, preload,
         "mod plugin audit: 1 manifest(s), 1 declared id(s), 13 registered id(s)\n"
         "  UNDECLARED (can never run): c-hooks\n" + k_builtins + "mod plugin audit: FAIL\n",
         1},
        {{"--headless", "--audit-mod-plugins", "--bios", "x"}, preload,
         "mod plugin audit: 0 manifest(s), 0 declared id(s), 13 registered id(s)\n"
         "  UNDECLARED (can never run): c-hooks\n  UNDECLARED (can never run): c-plugin\n" + k_builtins +
         "mod plugin audit: FAIL\n",
         1},
        {{"--audit-mod-plugins"}, {},
         "mod plugin audit: 0 manifest(s), 0 declared id(s), 11 registered id(s)\n" + k_builtins +
         "mod plugin audit: FAIL\n", 1},
        {{"--audit-mod-plugins", (t.root() / "missing").string()}, {},
         "mod plugin audit: 0 manifest(s), 0 declared id(s), 11 registered id(s)\n  manifest error: " +
             (t.root() / "missing").string() + ": not a directory; nothing exists at this path\n" + k_builtins +
             "mod plugin audit: FAIL\n",
         1},
        {{"--audit-mod-plugins", b.string(), (t.root() / "builtins").string()}, {},
         "mod plugin audit: 2 manifest(s), 12 declared id(s), 11 registered id(s)\nmod plugin audit: PASS\n", 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {t.corvane().string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessRun r = t.run(argv, c.env);
        EXPECT_EQ(r.out, c.out) << r.err;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.find("BIOS"), std::string::npos) << "nothing past the audit runs";
    }
}

// Unset, "0" and empty all leave headless off, and another value such as "yes" turns it on. The
// launcher is suppressed exactly when headless is on.
TEST(StartupProgram, HeadlessSwitch)
{
    StartupTree t;
    struct Case {
        std::vector<std::string> env;
        const char* headless;
    } cases[] = {{{}, "0"}, {{"PSX_HEADLESS=0"}, "0"}, {{"PSX_HEADLESS="}, "0"}, {{"PSX_HEADLESS=yes"}, "1"}};
    for (const Case& c : cases) {
        // No switch is passed, so the environment alone decides the result.
        const StartupRun r = t.settings({}, c.env);
        EXPECT_EQ(r.state.at("headless"), c.headless);
        EXPECT_EQ(r.state.at("launcher_suppressed"), c.headless);
    }
}
