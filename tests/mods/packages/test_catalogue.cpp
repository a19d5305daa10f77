// The catalogue: mods folders built here (manifests written by mods_folder.py), scanned
// into the catalogue with the warnings of each edge case, the legacy folder's move into
// "installed" (a failure met for real: a file in the way, a folder a non-root child may
// not write), developer-channel features stripped, and the version a selection names.
#include "mods/packages/mod_package_manager.h"

#include "tests/mods/packages/mods_fixture.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace CorvaneV4;
namespace fs = std::filesystem;

Json developer_feature(Json m, const std::string& id)
{
    m["feature"].push_back({ { "id", id }, { "name", "Dev " + id }, { "channel", "developer" } });
    return m;
}

TEST(Catalogue, MissingOrEmptyRootScansEmpty)
{
    ScratchDir dir;
    for (const fs::path& root : { dir / "absent", dir.path() }) {
        ModPackageManager m(root);
        std::string error;
        EXPECT_TRUE(m.scan(&error)) << error;
        EXPECT_TRUE(m.catalogue.empty());
        EXPECT_TRUE(m.scan_warnings.empty());
    }
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

TEST(Catalogue, ScanEdgeCases)
{
    ModsFolder f;
    Json dev_only = package_manifest("dev.only", "1.0.0");
    dev_only = developer_feature(dev_only, "secret");
    Json mixed = package_manifest("mixed", "1.0.0", { { "keep", true } });
    mixed = developer_feature(mixed, "tools");
    mixed["option"] = Json::array({ boolean_option("keep", "k", false), boolean_option("tools", "t", false) });
    mixed["constraint"] = Json::array({ requires_constraint("keep", "tools"), requires_constraint("tools", "keep") });
    write_manifests(f.dir.path(), {
        { "bundled/shared/1.0.0", package_manifest("shared", "1.0.0") },
        { "installed/shared/1.0.0", package_manifest("shared", "1.0.0", { { "f", false } }) },
        { "bundled/copy/1.0.0", package_manifest("copy", "1.0.0") },
        { "installed/copy/2.0.0", package_manifest("copy", "2.0.0") },
        { "installed/foo/1.0", package_manifest("foo", "1.0.0") },
        { "installed/other-id/1.0.0", package_manifest("foo", "1.0.0") },
        { "installed/dev.only/1.0.0", dev_only },
        { "installed/mixed/1.0.0", mixed },
        { "installed/ver/1.9.0", package_manifest("ver", "1.9.0") },
        { "installed/ver/1.10.0", package_manifest("ver", "1.10.0") },
    });
    fs::create_directories(f / "installed/no-manifest/1.0.0");
    write_file(f / "installed/no-manifest/1.0.0/readme.txt", std::string("not a package"));
    write_file(f / "installed/broken/1.0.0/manifest.toml", std::string("format_version = [\n"));
    write_file(f / "installed/stray-file", std::string("ignored"));
    write_file(f / "installed/ver/stray-file", std::string("ignored"));

    std::string error;
    ASSERT_TRUE(f.manager.scan(&error)) << error;
    const std::string broken = (f / "installed/broken/1.0.0/manifest.toml").string();
    ModPackage unused;
    std::string reader_text;
    ASSERT_FALSE(ModPackageManager::read_manifest(broken, unused, &reader_text));
    const std::vector<std::string> expected_warnings = {
        reader_text,
        (f / "installed/foo/1.0/manifest.toml").string() + ": package path does not match manifest id/version",
        (f / "installed/other-id/1.0.0/manifest.toml").string() + ": package path does not match manifest id/version",
    };
    EXPECT_EQ(f.manager.scan_warnings, expected_warnings);
    EXPECT_EQ(reader_text.rfind(broken + ": ", 0), 0u);

    const ModCatalogue& c = f.manager.catalogue;
    std::vector<std::string> ids;
    for (const auto& [id, versions] : c)
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string> { "copy", "mixed", "shared", "ver" }));
    ASSERT_EQ(c.at("shared").size(), 1u);
    EXPECT_EQ(c.at("shared").at("1.0.0").origin, ModPackageOrigin::installed);
    EXPECT_EQ(c.at("shared").at("1.0.0").features.at(0).id, "f");
    EXPECT_TRUE(c.at("shared").at("1.0.0").bundled_copy);
    EXPECT_EQ(c.at("copy").at("1.0.0").origin, ModPackageOrigin::bundled);
    EXPECT_FALSE(c.at("copy").at("1.0.0").bundled_copy);
    EXPECT_TRUE(c.at("copy").at("2.0.0").bundled_copy);
    EXPECT_FALSE(c.at("ver").at("1.9.0").bundled_copy);
    EXPECT_EQ(c.at("ver").at("1.9.0").root, f / "installed/ver/1.9.0");

    // Stripped: the developer feature, its option and the constraint it owns; the stable
    // feature's constraint that names it stays.
    const ModPackage& m = c.at("mixed").at("1.0.0");
    ASSERT_EQ(m.features.size(), 1u);
    EXPECT_EQ(m.features[0].id, "keep");
    ASSERT_EQ(m.options.size(), 1u);
    EXPECT_EQ(m.options[0].id, "k");
    ASSERT_EQ(m.constraints.size(), 1u);
    EXPECT_EQ(m.constraints[0].feature, "keep");
    EXPECT_EQ(m.constraints[0].requires_feature, "tools");

    // Kept when the flag is set.
    ModPackageManager dev(f.dir.path());
    dev.allow_developer_features = true;
    ASSERT_TRUE(dev.scan(nullptr));
    EXPECT_EQ(dev.catalogue.count("dev.only"), 1u);
    EXPECT_EQ(dev.catalogue.at("mixed").at("1.0.0").features.size(), 2u);

    // set_root empties what it must and keeps the warnings until the next scan.
    f.manager.selections["x"] = {};
    f.manager.shared_sources["s"] = "/p";
    f.manager.set_root(f / "elsewhere");
    EXPECT_TRUE(f.manager.catalogue.empty() && f.manager.selections.empty() && f.manager.shared_sources.empty());
    EXPECT_EQ(f.manager.scan_warnings.size(), 3u);
    EXPECT_EQ(f.manager.installed_root(), f / "elsewhere" / "installed");
    EXPECT_EQ(f.manager.bundled_root(), f / "elsewhere" / "bundled");
    ASSERT_TRUE(f.manager.scan(nullptr));
    EXPECT_TRUE(f.manager.scan_warnings.empty());
}

TEST(Catalogue, FindSelected)
{
    ModCatalogue c;
    for (const char* v : { "1.9.0", "1.10.0", "1.10.0-rc.1", "not-semver" })
        c["p"][v].version = v;
    c["empty"];
    const auto pick = [&](const std::string& id, const std::string& pinned) {
        ModSelection s;
        s.version = pinned;
        const ModPackage* p = ModPackageManager::find_selected(c, id, s);
        return p ? p->version : std::string("null");
    };
    EXPECT_EQ(pick("p", ""), "not-semver"); // an invalid text compares byte-wise: 'n' > '1'
    c["p"].erase("not-semver");
    EXPECT_EQ(pick("p", ""), "1.10.0");
    EXPECT_EQ(pick("p", "1.9.0"), "1.9.0");
    EXPECT_EQ(pick("p", "2.0.0"), "null");
    EXPECT_EQ(pick("empty", ""), "null");
    EXPECT_EQ(pick("absent", ""), "null");
    // Equal versions: the first in byte order.
    ModCatalogue equal;
    equal["q"]["1.0.0-a"].root = "first";
    equal["q"]["1.0.0-a"].version = "1.0.0-a";
    EXPECT_EQ(ModPackageManager::find_selected(equal, "q", {})->root, "first");
}

TEST(Catalogue, LegacyFolderMovesIntoInstalledAndDisappears)
{
    ModsFolder f;
    write_manifests(f.dir.path(), {
        { "packages/a/1.0.0", package_manifest("a", "1.0.0") },
        { "packages/a/2.0.0", package_manifest("a", "2.0.0") },
        { "packages/b/1.0.0", package_manifest("b", "1.0.0") },
        { "bundled/b/1.0.0", package_manifest("b", "1.0.0", { { "shipped", false } }) },
        { "packages/c/1.0.0", package_manifest("c", "1.0.0") },
        { "installed/c/1.0.0", package_manifest("c", "1.0.0", { { "already", false } }) },
    });
    write_file(f / "packages/loose-file", std::string("x"));
    std::string error;
    ASSERT_TRUE(f.manager.scan(&error)) << error;
    EXPECT_TRUE(f.manager.scan_warnings.empty()) << f.manager.scan_warnings.at(0);
    EXPECT_FALSE(fs::exists(f / "packages"));
    EXPECT_TRUE(fs::exists(f / "installed/a/1.0.0/manifest.toml"));
    EXPECT_TRUE(fs::exists(f / "installed/a/2.0.0/manifest.toml"));
    EXPECT_FALSE(fs::exists(f / "installed/b")); // the shipped copy wins
    EXPECT_EQ(f.manager.catalogue.at("b").at("1.0.0").features.at(0).id, "shipped");
    EXPECT_EQ(f.manager.catalogue.at("c").at("1.0.0").features.at(0).id, "already");
    EXPECT_EQ(f.manager.catalogue.at("a").size(), 2u);
}

std::string migration_warning(const ModsFolder& f, int count)
{
    return (f / "packages").string() + ": could not migrate " + std::to_string(count) + " package version(s) to "
        + (f / "installed").string() + "; the old catalog was left in place";
}

TEST(Catalogue, LegacyMoveBlockedByAFileKeepsTheOldFolderWithOneWarning)
{
    ModsFolder f;
    write_manifests(f.dir.path(), {
        { "packages/blocked/1.0.0", package_manifest("blocked", "1.0.0") },
        { "packages/fine/1.0.0", package_manifest("fine", "1.0.0") },
    });
    write_file(f / "installed/blocked", std::string("a file where the id folder goes"));
    ASSERT_TRUE(f.manager.scan(nullptr));
    EXPECT_EQ(f.manager.scan_warnings, std::vector<std::string> { migration_warning(f, 1) });
    EXPECT_TRUE(fs::exists(f / "packages/blocked/1.0.0/manifest.toml"));
    EXPECT_TRUE(fs::exists(f / "installed/fine/1.0.0/manifest.toml"));
    EXPECT_FALSE(fs::exists(f / "packages/fine/1.0.0"));
    EXPECT_EQ(f.manager.catalogue.count("fine"), 1u);
}

TEST(Catalogue, UnwritableOrUnreadableFoldersMetByANonRootChild)
{
    ModsFolder f;
    write_manifests(f.dir.path(), { { "packages/p/1.0.0", package_manifest("p", "1.0.0") } });
    fs::create_directories(f / "installed");
    // Everything readable by the child; "installed" not writable.
    for (const auto& e : fs::recursive_directory_iterator(f.dir.path()))
        fs::permissions(e.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(f.dir.path(), fs::perms::all);
    fs::permissions(f / "installed", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(in_child(
                  [&] {
                      ModPackageManager m(f.dir.path());
                      return m.scan(nullptr) && m.scan_warnings == std::vector<std::string> { migration_warning(f, 1) }
                          && fs::exists(f / "packages/p/1.0.0/manifest.toml");
                  },
                  true),
        1);
    // A bundled folder that cannot be listed fails the scan; installed is then not read.
    write_manifests(f.dir.path(), { { "installed/q/1.0.0", package_manifest("q", "1.0.0") } });
    fs::create_directories(f / "bundled");
    fs::permissions(f / "bundled", fs::perms::owner_all);
    EXPECT_EQ(in_child(
                  [&] {
                      ModPackageManager m(f.dir.path());
                      std::string error;
                      return !m.scan(&error) && error == "cannot scan packages: Permission denied"
                          && m.catalogue.empty();
                  },
                  true),
        1);
}

} // namespace
