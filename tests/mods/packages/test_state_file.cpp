// "state.toml": the saved text byte for byte for each rule of the writer, every saved file
// parsed by tomllib and loaded back into the same choices (saved again, the same bytes),
// each load message on a file written here, and the publication's failures met for real
// (a folder where a file must go, a file-size limit in a child process).
#include "mods/packages/mod_package_manager.h"

#include "tests/mods/packages/manifest_rows.h"
#include "tests/mods/packages/mods_fixture.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <toml.hpp>

#include <functional>
#include <sys/stat.h>

namespace {

using namespace CorvaneV4;
namespace fs = std::filesystem;

// A legacy package is one feature under the reserved id with its legacy flag set. The writer keeps
// such a package's switch and values in the [[package]] table, so the cases built on this expect
// no [[feature]] table.
ModPackage legacy_package(const std::string& id, const std::string& version)
{
    ModPackage p;
    p.id = id;
    p.version = version;
    p.features.emplace_back();
    p.features[0].id = MOD_LEGACY_FEATURE_ID;
    p.features[0].legacy = true;
    return p;
}

// Features keep the order of the list here, while the saved tables come out in the order of their
// ids. The bool is the default that the writer falls back on when a selection has never set the
// switch.
ModPackage feature_package(const std::string& id, const std::string& version,
                           const std::vector<std::pair<std::string, bool>>& features)
{
    ModPackage p;
    p.id = id;
    p.version = version;
    for (const auto& [f, on] : features) {
        p.features.emplace_back();
        p.features.back().id = f;
        p.features.back().default_enabled = on;
    }
    return p;
}

// Versions of one id sit side by side in the catalogue, and adding the same id and version again
// replaces the earlier entry.
void add(ModPackageManager& m, ModPackage p)
{
    const std::string id = p.id, version = p.version;
    m.catalogue[id][version] = std::move(p);
}

// The braces fill the selection by position: enabled, enabled_set, values, resources. With set
// false, the enabled argument counts only if the package is not installed, because an installed
// version supplies its own default.
ModFeatureSelection feature(bool enabled, bool set, std::map<std::string, std::string> values = {},
                            std::map<std::string, std::string> resources = {})
{
    return { enabled, set, std::move(values), std::move(resources) };
}

// The name doubles as the folder the case is saved in, so it must be unique and free of slashes.
// The expected text is the whole file, not a part of it.
struct SaveCase {
    const char* name;
    std::function<void(ModPackageManager&)> set_up;
    std::string expected;
};

// The round-trip test picks some results by position, such as saved[4] for the dormant case and
// docs[6] for the escapes. A new case belongs at the end, or those indexes must move with it.
const std::vector<SaveCase>& save_cases()
{
    static const std::vector<SaveCase> cases = {
        { "nothing chosen", [](ModPackageManager&) {}, "format_version = 2\n" },
        { "disabled legacy package with a pinned version",
            [](ModPackageManager& m) {
                // Two versions are installed so that the pin matters: 1.0.0 must be written
                // although 2.0.0 is newer. With no pin, as in the next case, the version line is
                // left out.
                add(m, legacy_package("classic", "1.0.0"));
                add(m, legacy_package("classic", "2.0.0"));
                m.selections["classic"].version = "1.0.0";
            },
            "format_version = 2\n\n[[package]]\nid = \"classic\"\nversion = \"1.0.0\"\nenabled = false\n" },
        { "enabled legacy package, newest version, values with a dotted key",
            [](ModPackageManager& m) {
                add(m, legacy_package("classic", "1.0.0"));
                ModSelection& s = m.selections["classic"];
                s.enabled = true;
                // Entered in reverse to show that the map's order decides the text: fast comes
                // before speed.scale. The dotted key needs its quotes, since TOML would read a
                // bare speed.scale as a table speed holding a key scale.
                s.values = { { "speed.scale", "5" }, { "fast", "true" } };
            },
            "format_version = 2\n\n[[package]]\nid = \"classic\"\nenabled = true\n[package.values]\nfast = "
            "\"true\"\n\"speed.scale\" = \"5\"\n" },
        { "feature-style package: its state lives in feature tables only",
            [](ModPackageManager& m) {
                // The defaults are the opposite of what a new selection holds for on-default, so
                // the saved switch shows where it came from.
                add(m, feature_package("feat.pack", "1.0.0", { { "on-default", true }, { "off", false } }));
                ModSelection& s = m.selections["feat.pack"];
                s.enabled = true;            // ignored for a feature-style package
                s.values = { { "x", "1" } }; // likewise
                // Not enabled and not set, yet saved as enabled = true: the switch was never
                // chosen, so the package's default of true is written instead of the false held
                // here.
                s.features["on-default"] = feature(false, false, { { "speed.scale", "10" } }, { { "disc", "/media/a b.bin" } });
                s.features["off"] = feature(true, true);
            },
            "format_version = 2\n\n[[package]]\nid = \"feat.pack\"\n\n[[feature]]\npackage_id = \"feat.pack\"\nid = "
            "\"off\"\nenabled = true\n\n[[feature]]\npackage_id = \"feat.pack\"\nid = \"on-default\"\nenabled = "
            "true\n[feature.values]\n\"speed.scale\" = \"10\"\n[feature.resources]\ndisc = \"/media/a b.bin\"\n" },
        { "dormant selections keep their switch and values; an unset feature keeps its own flag",
            [](ModPackageManager& m) {
                // This id is not in the catalogue, so there is no default to look up, and the
                // unset feature f is saved with the true it holds.
                ModSelection& s = m.selections["gone"];
                s.enabled = true;
                s.version = "3.1.4";
                s.values = { { "a", "b" } };
                s.features["f"] = feature(true, false);
                // A dormant package that is switched off gets no enabled line, unlike an installed
                // legacy one, which is saved with enabled = false. Both packages are written
                // before the first feature table.
                m.selections["gone-too"].features["g"] = feature(false, false, {}, { { "r", "p" } });
            },
            "format_version = 2\n\n[[package]]\nid = \"gone\"\nversion = \"3.1.4\"\nenabled = true\n"
            "[package.values]\na = \"b\"\n\n[[package]]\nid = \"gone-too\"\n\n[[feature]]\npackage_id = \"gone\"\nid = \"f\"\nenabled = true\n\n[[feature]]\npackage_id "
            "= \"gone-too\"\nid = \"g\"\nenabled = false\n[feature.resources]\nr = \"p\"\n" },
        { "pinned version not installed: dormant, its switch kept",
            [](ModPackageManager& m) {
                // Only 1.0.0 is installed and 9.9.9 is pinned. The pin must stay in the text and
                // not fall back to the installed version.
                add(m, legacy_package("classic", "1.0.0"));
                m.selections["classic"].version = "9.9.9";
                m.selections["classic"].enabled = true;
            },
            "format_version = 2\n\n[[package]]\nid = \"classic\"\nversion = \"9.9.9\"\nenabled = true\n" },
        { "sources always quoted; escapes of every kind in keys and values",
            [](ModPackageManager& m) {
                // A plain key such as bios could stand bare in TOML, but keys under [sources] are
                // quoted regardless. Keys under the values tables are quoted only when they need
                // it.
                m.shared_sources["bios"] = "/home/u/bios \"v2\"\\scph.bin";
                m.shared_sources["a.disc"] = "/d";
                add(m, feature_package("esc", "1.0.0", { { "f", false } }));
                m.selections["esc"].features["f"] = feature(true, true,
                    { { "q\"k", "a\"b\\c\nd\re\tf\x01g\x7fh\x1f\xc3\xa9" }, { "Up_per-1", "" }, { "AZaz09", "" } });
            },
            "format_version = 2\n\n[sources]\n\"a.disc\" = \"/d\"\n\"bios\" = \"/home/u/bios \\\"v2\\\"\\\\scph.bin\"\n\n"
            "[[package]]\nid = \"esc\"\n\n[[feature]]\npackage_id = \"esc\"\nid = \"f\"\nenabled = true\n"
            "[feature.values]\nAZaz09 = \"\"\nUp_per-1 = \"\"\n\"q\\\"k\" = \"a\\\"b\\\\c\\nd\\re\tf\\u0001g\\u007Fh\\u001F\xc3\xa9\"\n" },
    };
    return cases;
}

// What a load gives back: enabled_set is true everywhere, unset features carry the default
// the writer resolved.
bool same_choices(const ModSelections& a, const ModSelections& b)
{
    // With equal sizes, finding every key of a in b is enough to prove that the two hold the same
    // ids.
    if (a.size() != b.size())
        return false;
    for (const auto& [id, s] : a) {
        const auto it = b.find(id);
        // The package's own enabled and values are not compared, because a feature-style package
        // may hold both here and they are not saved. The test checks them by hand for the cases
        // where they must survive.
        if (it == b.end() || it->second.version != s.version || it->second.features.size() != s.features.size())
            return false;
        for (const auto& [f, fs_] : s.features) {
            const auto g = it->second.features.find(f);
            // The feature's enabled flag is left out too: on-default goes in as false and unset,
            // and comes back as true and set.
            if (g == it->second.features.end() || g->second.values != fs_.values || g->second.resources != fs_.resources
                || !g->second.enabled_set)
                return false;
        }
    }
    return true;
}

// Each case goes through save, load into a second manager, and save again. The files and managers
// are collected in the order of save_cases(), so one index names the same case in all three.
TEST(StateFile, SavedTextsByteForByteParseWithTomllibAndLoadBackUnchanged)
{
    ScratchDir dir;
    std::vector<fs::path> files;
    std::vector<ModPackageManager> saved;
    for (const SaveCase& c : save_cases()) {
        ModPackageManager m(dir / c.name);
        c.set_up(m);
        std::string error;
        ASSERT_TRUE(m.save_state(&error)) << c.name << ": " << error;
        const fs::path file = dir / c.name / "state.toml";
        EXPECT_EQ(read_file_text(file), c.expected) << c.name;
        // The text is written under the .tmp name and then renamed, so after a successful save
        // that name must be gone.
        EXPECT_FALSE(fs::exists(dir / c.name / "state.toml.tmp")) << c.name;
        files.push_back(file);

        // The copy keeps the catalogue, which the writer consults to tell legacy, feature-style
        // and dormant packages apart. Only the choices are cleared, so that they have to come from
        // the file.
        ModPackageManager loaded(m);
        loaded.selections.clear();
        ASSERT_TRUE(loaded.load_state(&error)) << c.name << ": " << error;
        EXPECT_TRUE(same_choices(m.selections, loaded.selections)) << c.name;
        EXPECT_EQ(loaded.shared_sources, m.shared_sources) << c.name;
        // The second save starts from switches that are all set, while the first may have used
        // defaults. Equal bytes show that writing a default out does not change the text later.
        ASSERT_TRUE(loaded.save_state(&error)) << error;
        EXPECT_EQ(read_file_text(file), c.expected) << c.name << ": saved again";
        saved.push_back(std::move(loaded));
    }
    // All files go to tomllib in one call, and the count is checked before the results are used by
    // position.
    const std::vector<Json> docs = tomllib_parse(files);
    ASSERT_EQ(docs.size(), files.size());
    for (size_t i = 0; i < docs.size(); ++i)
        EXPECT_FALSE(docs[i].contains("tomllib_error")) << save_cases()[i].name << ": " << docs[i].dump();

    // What tomllib read is what the writer meant: quoted dotted keys stay one key, escapes
    // come back as the bytes.
    EXPECT_EQ(docs[2]["package"][0]["values"]["speed.scale"], "5");
    EXPECT_EQ(docs[6]["feature"][0]["values"]["q\"k"], "a\"b\\c\nd\re\tf\x01g\x7fh\x1f\xc3\xa9");
    EXPECT_EQ(docs[6]["sources"]["bios"], "/home/u/bios \"v2\"\\scph.bin");
    // A dormant selection comes back as it was saved, its switch and values included; an unset
    // feature comes back set, with the default of the version it was saved against.
    const ModSelection& gone = saved[4].selections.at("gone");
    // The feature-by-feature comparison above does not look at a package's own switch and values,
    // so they are checked here.
    EXPECT_TRUE(gone.enabled);
    EXPECT_EQ(gone.values, (std::map<std::string, std::string> { { "a", "b" } }));
    EXPECT_TRUE(saved[5].selections.at("classic").enabled);
    EXPECT_EQ(gone.version, "3.1.4");
    // It was entered as feature(false, false), and the package's default is true. The save wrote
    // true, and the load marks the switch as set, so a later change of the default would no longer
    // reach it.
    const ModFeatureSelection& unset = saved[3].selections.at("feat.pack").features.at("on-default");
    EXPECT_TRUE(unset.enabled_set);
    EXPECT_TRUE(unset.enabled);
    EXPECT_TRUE(saved[2].selections.at("classic").enabled);
    EXPECT_EQ(saved[2].selections.at("classic").values.at("speed.scale"), "5");
}

// A case expects success only when message is empty and library is null. If library is given, its
// text is used instead of message. The check runs after either outcome, so it can also look at
// what a failed load left behind.
struct LoadCase {
    const char* name;
    std::string text;
    std::string message; // after "<path>: "; empty for a file that loads
    std::function<std::string(const fs::path&)> library = nullptr; // or toml11's text
    std::function<void(const ModPackageManager&)> check = nullptr;
};

// The name is used as a folder here as well, so it follows the same rule: unique and without
// slashes.
const std::vector<LoadCase>& load_cases()
{
    // Repeats the lookup of a top-level integer through toml11 on the same file, so the expected
    // message follows the library's own wording. It serves both a missing key and a value of the
    // wrong type.
    const auto top_int = [](const char* key) {
        // The key is captured by value because the returned function outlives this call. The
        // pointer itself stays valid, since the callers pass string literals.
        return [key](const fs::path& p) { return library_text(p, [key](const toml::value& v) { (void)toml::find<int64_t>(v, key); }); };
    };
    static const std::vector<LoadCase> cases = {
        { "syntax error", "format_version = 2\n[[package]\n", "",
            [](const fs::path& p) { return library_text(p, [](const toml::value&) {}); } },
        { "no format_version", "[sources]\n", "", top_int("format_version") },
        { "format_version a string", "format_version = \"2\"\n", "", top_int("format_version") },
        { "format_version 3", "format_version = 3\n", "unsupported state format_version" },
        { "format_version 0", "format_version = 0\n[[package]]\nid = \"a\"\n", "unsupported state format_version",
            nullptr, [](const ModPackageManager& m) { EXPECT_TRUE(m.selections.empty()); } },
        { "source id with an upper-case letter", "format_version = 2\n[sources]\nBios = \"/b\"\n",
            "invalid shared source binding" },
        { "source path not a string", "format_version = 2\n[sources]\nbios = 3\n", "invalid shared source binding" },
        { "package id invalid, the one before it kept",
            "format_version = 2\n[[package]]\nid = \"a\"\nversion = \"1.0.0\"\n[[package]]\nid = \".a\"\n",
            "invalid state package id", nullptr,
            [](const ModPackageManager& m) {
                // A failed load is not undone as a whole: the package read before the bad id stays
                // in the selections. The size is asserted first because at() would throw on a
                // missing id.
                ASSERT_EQ(m.selections.size(), 1u);
                EXPECT_EQ(m.selections.at("a").version, "1.0.0");
            } },
        { "package id missing", "format_version = 2\n[[package]]\nversion = \"1.0.0\"\n", "",
            [](const fs::path& p) {
                // Follows the path to the value that is absent, the id of the first package table,
                // to get toml11's message for it.
                return library_text(p, [](const toml::value& v) { (void)toml::find<std::string>(toml::find(v, "package").as_array().at(0), "id"); });
            } },
        { "package option value a float", "format_version = 2\n[[package]]\nid = \"a\"\n[package.values]\nx = 1.5\n",
            "state option values must be scalar" },
        { "package option value an array", "format_version = 2\n[[package]]\nid = \"a\"\n[package.values]\nx = [1]\n",
            "state option values must be scalar" },
        { "package enabled a string: off, no error; other scalars as text",
            "format_version = 2\n[[package]]\nid = \"a\"\nenabled = \"yes\"\nversion = 7\n[package.values]\nb = "
            "true\ni = -12\ns = \"t\"\n",
            "", nullptr,
            [](const ModPackageManager& m) {
                // Package switches and versions are read leniently: "yes" is not a bool and gives
                // off, and the integer 7 gives an empty version, not "7". Option values are
                // different, as any integer, bool or string there turns into text.
                const ModSelection& s = m.selections.at("a");
                EXPECT_FALSE(s.enabled);
                EXPECT_EQ(s.version, "");
                EXPECT_EQ(s.values, (std::map<std::string, std::string> { { "b", "true" }, { "i", "-12" }, { "s", "t" } }));
            } },
        { "a later package table replaces an earlier one",
            "format_version = 2\n[[package]]\nid = \"a\"\nenabled = true\n[[package]]\nid = \"a\"\nversion = \"2.0.0\"\n",
            "", nullptr,
            [](const ModPackageManager& m) {
                // The later table is not merged into the earlier one. It has no enabled key, so
                // the switch falls back to off instead of keeping the earlier true.
                EXPECT_FALSE(m.selections.at("a").enabled);
                EXPECT_EQ(m.selections.at("a").version, "2.0.0");
            } },
        { "feature identity invalid", "format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"B\"\nenabled = true\n",
            "invalid state feature identity" },
        { "feature enabled a string fails",
            "format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"b\"\nenabled = \"true\"\n", "",
            [](const fs::path& p) {
                // A feature's enabled must be a real bool. The string that merely switches a
                // package off makes the load fail here, with toml11's type error.
                return library_text(p, [](const toml::value& v) { (void)toml::find<bool>(toml::find(v, "feature").as_array().at(0), "enabled"); });
            } },
        { "feature option value a table",
            "format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"b\"\nenabled = true\n[feature.values]\nx = { y = 1 }\n",
            "state feature option values must be scalar" },
        { "feature resource id invalid",
            "format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"b\"\nenabled = true\n[feature.resources]\n\"r/x\" = \"/p\"\n",
            "invalid state feature resource id" },
        { "feature resource path not a string",
            "format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"b\"\nenabled = true\n[feature.resources]\nr = 1\n",
            "state feature resource paths must be strings" },
        { "a feature without its package table creates the selection",
            "format_version = 2\n[[feature]]\npackage_id = \"a\"\nid = \"b\"\nenabled = false\n[feature.resources]\nr = "
            "\"/p\"\n[[feature]]\npackage_id = \"a\"\nid = \"b\"\nenabled = true\nunknown = 1\n",
            "", nullptr,
            [](const ModPackageManager& m) {
                // No [[package]] table names a, so the feature table has to create the selection,
                // with the switch off and no version.
                const ModSelection& s = m.selections.at("a");
                EXPECT_FALSE(s.enabled);
                EXPECT_EQ(s.version, "");
                const ModFeatureSelection& f = s.features.at("b");
                // The two tables for a and b disagree, and the later one wins: false becomes true,
                // and the unknown key beside it is ignored.
                EXPECT_TRUE(f.enabled && f.enabled_set);
                EXPECT_TRUE(f.resources.empty()); // replaced by the later table
            } },
        { "version 1 ignores feature tables",
            "format_version = 1\n[[package]]\nid = \"a\"\nenabled = true\n[[feature]]\npackage_id = \"a\"\nid = \"b\"\n"
            "enabled = \"not even checked\"\n",
            "", nullptr,
            [](const ModPackageManager& m) {
                // In version 2 the string given for the feature's enabled would fail the load.
                // Here the load succeeds, which shows that the feature tables are not read at all.
                ASSERT_EQ(m.selections.size(), 1u);
                EXPECT_TRUE(m.selections.at("a").enabled);
                EXPECT_TRUE(m.selections.at("a").features.empty());
            } },
        { "invalid UTF-8 is refused before parsing", "format_version = 2\n# \xff\n", "invalid UTF-8 at byte 21" },
    };
    // The offset in the last case counts from zero: the first line takes bytes 0 to 18 with its
    // newline, "# " takes 19 and 20, and the bad byte is number 21.
    return cases;
}

// Each text is loaded into a manager that already holds choices, which shows both the message and
// what becomes of the old state.
TEST(StateFile, EachLoadMessageOrResult)
{
    ScratchDir dir;
    for (const LoadCase& c : load_cases()) {
        ModPackageManager m(dir / c.name);
        // These entries must vanish whether the load succeeds or fails, so that choices from
        // before never mix with those from the file.
        m.selections["stale"] = {};
        m.shared_sources["stale"] = "/x";
        const fs::path file = dir / c.name / "state.toml";
        write_file(file, c.text);
        // A successful load must leave the caller's string alone, and only a known text in it can
        // show that.
        std::string error = "untouched";
        const bool ok = m.load_state(&error);
        std::string expected = c.message;
        // The library's text is made from the file just written, so this has to come after
        // write_file.
        if (c.library)
            expected = c.library(file);
        if (expected.empty()) {
            EXPECT_TRUE(ok) << c.name << ": " << error;
            EXPECT_EQ(error, "untouched") << c.name;
        } else {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(error, file.string() + ": " + expected) << c.name;
        }
        EXPECT_EQ(m.selections.count("stale"), 0u) << c.name;
        EXPECT_EQ(m.shared_sources.count("stale"), 0u) << c.name;
        if (c.check)
            c.check(m);
    }
}

// A missing file is a normal first start and not an error. The load returns true and still clears
// what the manager held.
TEST(StateFile, NoFileIsNoChoices)
{
    ScratchDir dir;
    ModPackageManager m(dir / "never-made");
    m.selections["a"] = {};
    EXPECT_TRUE(m.load_state(nullptr));
    EXPECT_TRUE(m.selections.empty());
}

TEST(StateFile, PublicationFailuresKeepThePreviousFile)
{
    ScratchDir dir;
    std::string error;
    // The root cannot be made: a file stands in its way.
    write_file(dir / "blocker", std::string("x"));
    // The path runs through a regular file, so no folder can be made below it. Only the start of
    // the message is compared, as the rest is the reason added to it.
    EXPECT_FALSE(ModPackageManager(dir / "blocker" / "mods").save_state(&error));
    EXPECT_EQ(error.rfind("cannot create mods directory: ", 0), 0u) << error;

    // The temporary file cannot be opened: a folder holds its name.
    ModPackageManager m(dir / "tmp-blocked");
    // This also makes the root folder, so the save gets past that step and fails on opening the
    // temporary file.
    fs::create_directories(dir / "tmp-blocked" / "state.toml.tmp");
    EXPECT_FALSE(m.save_state(&error));
    EXPECT_EQ(error, "cannot write " + (dir / "tmp-blocked" / "state.toml.tmp").string());

    // The rename fails (a non-empty folder is where the file goes): nothing of the user's
    // is deleted to make room.
    ModPackageManager r(dir / "rename");
    // Putting a file inside matters: an empty folder could be removed without losing anything,
    // whereas here the loss of keep would show.
    write_file(dir / "rename" / "state.toml" / "keep", std::string("mine"));
    r.selections["a"] = {};
    EXPECT_FALSE(r.save_state(&error));
    // Renaming a file onto a folder gives EISDIR, and the expected text is taken from the system's
    // own wording for it.
    EXPECT_EQ(error, "cannot publish state: " + std::system_category().message(EISDIR));
    EXPECT_EQ(read_file_text(dir / "rename" / "state.toml" / "keep"), "mine");
    // After a failed rename the temporary file stays, complete with the new text. The selection is
    // dormant and empty, so only its id is written.
    EXPECT_EQ(read_file_text(dir / "rename" / "state.toml.tmp"), "format_version = 2\n\n[[package]]\nid = \"a\"\n");
}

// The limit strikes while the text is being written, after the temporary file was opened and
// before the rename, so the published file is not touched.
TEST(StateFile, FileSizeLimitFailsWithCannotFinishAndKeepsTheOldFile)
{
    ScratchDir dir;
    ModPackageManager m(dir.path());
    ASSERT_TRUE(m.save_state(nullptr));
    const std::string old_text = read_file_text(dir / "state.toml");
    // One hundred tables of nearly 50 bytes each make more than 4 kB, well over the 1024 given to
    // the child.
    for (int i = 0; i < 100; ++i)
        m.selections["package-" + std::to_string(i)].version = "1.0.0";
    // The save runs in a child process so that the limit does not bind the rest of the tests. The
    // child reports its verdict through the returned bool, which arrives here as 1 for true.
    const int result = in_child(
        [&] {
            std::string error;
            return !m.save_state(&error) && error == "cannot finish " + (dir / "state.toml.tmp").string();
        },
        false, 1024);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read_file_text(dir / "state.toml"), old_text);
}

} // namespace

// Saved only when the text changes: an equal file is not written again (the same inode), a
// changed selection is, and with no file nothing is made until there is something to keep.
TEST(StateFile, SavedOnlyWhenItsTextChanges)
{
    ScratchDir dir;
    std::string error;
    write_file(dir / "blocker", std::string("x"));
    // The root could not be created under a regular file, so success here means that the save was
    // skipped before it touched the disk.
    EXPECT_TRUE(ModPackageManager(dir / "blocker" / "mods").save_state_if_changed(&error)) << "nothing to keep";
    ModPackageManager m(dir / "mods");
    ASSERT_TRUE(m.save_state_if_changed(&error));
    EXPECT_FALSE(fs::exists(dir / "mods" / "state.toml"));
    // Even a selection with nothing set counts as something to keep, since it adds a [[package]]
    // table with its id.
    m.selections["a"] = {};
    ASSERT_TRUE(m.save_state_if_changed(&error)) << error;
    // The word struct is needed because a function named stat hides the type of the same name.
    struct stat before {}, after {};
    ASSERT_EQ(stat((dir / "mods" / "state.toml").c_str(), &before), 0);
    ASSERT_TRUE(m.save_state_if_changed(&error));
    ASSERT_EQ(stat((dir / "mods" / "state.toml").c_str(), &after), 0);
    // A save puts a new file in place by renaming, so a rewrite would show up as a different inode
    // even with equal bytes.
    EXPECT_EQ(before.st_ino, after.st_ino) << "the same text is not written again";
    m.selections["b"] = {};
    ASSERT_TRUE(m.save_state_if_changed(&error));
    ASSERT_EQ(stat((dir / "mods" / "state.toml").c_str(), &after), 0);
    // The old file still exists while the temporary one is written, so the two cannot share an
    // inode number and the new file must differ.
    EXPECT_NE(before.st_ino, after.st_ino);
    // The changed text is written out whole: the table for a is there again beside the new one for
    // b.
    EXPECT_EQ(read_file_text(dir / "mods" / "state.toml"),
              "format_version = 2\n\n[[package]]\nid = \"a\"\n\n[[package]]\nid = \"b\"\n");
}
