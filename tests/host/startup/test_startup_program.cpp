// corvane itself from outside: its first lines, the plugin-audit mode, PSX_HEADLESS, and a
// run that finds no BIOS to boot, each in a folder tree of its own.
#include <gtest/gtest.h>

#include <regex>

#include "tests/host/startup/startup_tree.h"

namespace fs = std::filesystem;

// No project BIOS beside the program: the box's text, then the refusal, status 1, no boot.
TEST(StartupProgram, FirstLinesAndNoBios)
{
    StartupTree t;
    std::filesystem::remove(t.bios());
    const ProcessRun r = t.run({t.corvane().string(), "--headless"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("^corvane: main\\(\\) entered\n"
                                                    "corvane: execution=ENHANCED identity=[0-9a-f]{64}\n")))
        << r.err;
    EXPECT_NE(r.err.find("Bundled BIOS Missing: This build ships its own BIOS ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("corvane: no BIOS selected; exiting.\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("loading BIOS"), std::string::npos) << r.out;
}

TEST(StartupProgram, PluginAudit)
{
    StartupTree t;
    const fs::path manifest = t.root() / "manifest.json";
    write_file(manifest, std::string("{}"));
    const std::string missing = (t.root() / "missing.json").string();
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    } cases[] = {
        {{"--audit-mod-plugins"},
         "mod plugin audit: 0 manifest(s), 0 declared id(s), 0 registered id(s)\nmod plugin audit: FAIL\n", 1},
        {{"--headless", "--audit-mod-plugins", missing, "--bios", "x"},
         "mod plugin audit: 0 manifest(s), 0 declared id(s), 0 registered id(s)\n  manifest error: " + missing +
             ": cannot read manifest\nmod plugin audit: FAIL\n",
         1},
        {{"--audit-mod-plugins", manifest.string(), t.root().string()},
         "mod plugin audit: 2 manifest(s), 0 declared id(s), 0 registered id(s)\nmod plugin audit: PASS\n", 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {t.corvane().string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessRun r = t.run(argv);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.find("crash"), std::string::npos) << "nothing past the audit runs";
    }
}

TEST(StartupProgram, HeadlessSwitch)
{
    StartupTree t;
    struct Case {
        std::vector<std::string> env;
        const char* headless;
    } cases[] = {{{}, "0"}, {{"PSX_HEADLESS=0"}, "0"}, {{"PSX_HEADLESS="}, "0"}, {{"PSX_HEADLESS=yes"}, "1"}};
    for (const Case& c : cases) {
        const StartupRun r = t.settings({}, c.env);
        EXPECT_EQ(r.state.at("headless"), c.headless);
        EXPECT_EQ(r.state.at("launcher_suppressed"), c.headless);
    }
}
