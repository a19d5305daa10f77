// The program's built-in plugins through corvane itself: a package in the mods folder selects
// each one, its options given as the manifest's defaults, and the run shows the plugin's
// effect in start-up's lines (load acceleration, disc speed, the bezel notice).
#include <gtest/gtest.h>

#include "tests/host/startup/boot_tree.h"

namespace fs = std::filesystem;

namespace {

// One package with one feature on by default, its plugin, and choice options whose defaults
// are the given values.
std::string builtin_manifest(const std::string& package, const std::string& feature, const std::string& plugin,
                             const std::vector<std::pair<std::string, std::string>>& options)
{
    // The feature id is written twice, in the feature table and in the plugin table, and that
    // shared id ties the plugin to a feature that is on by default, so no setting has to enable
    // it. Arguments are pasted between quotes without escaping, so they must not contain a quote
    // or a backslash.
    std::string text = "format_version = 10\nid = \"" + package + "\"\nversion = \"1.0.0\"\nname = \"B\"\n"
                       "[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"" + feature +
                       "\"\nname = \"F\"\ndefault_enabled = true\n[[plugin]]\nfeature = \"" + feature +
                       "\"\nid = \"" + plugin + "\"\n";
    // The default is also the option's one listed choice, so even a value the plugin can't use,
    // such as 8x or 2000, is a consistent manifest. With no options the loop adds nothing and the
    // plugin has to fall back on its own default.
    for (const auto& [id, value] : options)
        text += "[[option]]\nfeature = \"" + feature + "\"\nid = \"" + id + "\"\nlabel = \"O\"\ntype = \"choice\"\n"
                "default = \"" + value + "\"\nchoice = [{ value = \"" + value + "\", label = \"V\" }]\n";
    return text;
}

} // namespace

TEST(BuiltinPlugins, PackagesSelectingThemGiveTheirEffects)
{
    const std::string fast = "psx.enhancement.fast-loading", cd = "psx.enhancement.cd-speed";
    // Multiplier 8 is taken as it is, while 8x, 0 and a missing value all end as 4x. 2000 is not
    // replaced by 4: it is passed on and refused with an error line.
    struct Case {
        // out and err are substrings, not whole lines: the space after "divisor=2 " keeps a
        // divisor of 20 from matching.
        std::string what, package, manifest, out, err;
    } cases[] = {
        {"multiplier 8", fast, builtin_manifest(fast, "fast-loading", "psx.fast-loading", {{"multiplier", "8"}}),
         "corvane: mod selected 8x load acceleration (0 release frames)\n", ""},
        {"multiplier 8x", fast, builtin_manifest(fast, "fast-loading", "psx.fast-loading", {{"multiplier", "8x"}}),
         "corvane: mod selected 4x load acceleration (0 release frames)\n", ""},
        {"multiplier 0", fast, builtin_manifest(fast, "fast-loading", "psx.fast-loading", {{"multiplier", "0"}}),
         "corvane: mod selected 4x load acceleration (0 release frames)\n", ""},
        {"no multiplier", fast, builtin_manifest(fast, "fast-loading", "psx.fast-loading", {}),
         "corvane: mod selected 4x load acceleration (0 release frames)\n", ""},
        {"multiplier 2000", fast, builtin_manifest(fast, "fast-loading", "psx.fast-loading", {{"multiplier", "2000"}}), "",
         "corvane: mod rejected load acceleration (multiplier 2000, release frames 0)\n"},
        {"uncapped", fast, builtin_manifest(fast, "fast-loading", "psx.fast-loading", {{"uncapped", "true"}}),
         "corvane: mod selected uncapped load acceleration (0 release frames)\n", ""},
        {"instant TRUE", cd, builtin_manifest(cd, "cd-speed", "psx.cd-speed", {{"instant", "TRUE"}, {"multiplier", "2"}}),
         "corvane: disc speed divisor=2 ", ""},
        {"instant", cd, builtin_manifest(cd, "cd-speed", "psx.cd-speed", {{"instant", "true"}, {"instant_budget", "9"}}),
         "instant budget 9/frame)\n", ""},
        {"bezel without artwork", "my.bezel", builtin_manifest("my.bezel", "frame", "psx.bezel", {}),
         "corvane: bezel artwork enabled with no image selected\n", ""},
    };
    for (const Case& c : cases) {
        // A new tree for each case, since several cases install the same package id and version
        // and must not see each other's options.
        BootTree t;
        write_file(t.bin() / "mods" / "installed" / c.package / "1.0.0" / "manifest.toml", c.manifest);
        const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 2);
        const ProcessRun r = t.run({t.corvane().string(), "--headless", "--disc", disc.string()});
        // The refused multiplier must end with status 0 too, as a rejected option doesn't stop the
        // boot.
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out << r.err;
        if (!c.out.empty())
            EXPECT_NE(r.out.find(c.out), std::string::npos) << c.what << "\n" << r.out << r.err;
        if (!c.err.empty()) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << c.what << "\n" << r.err;
            // The line for an accepted multiplier contains this text, as in "8x load acceleration
            // (0 release frames)". The rejection contains it as well but goes to standard error,
            // so only standard output is searched.
            EXPECT_EQ(r.out.find("load acceleration ("), std::string::npos) << c.what << ": the session runs without it";
        }
    }
}
