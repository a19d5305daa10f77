// Installing package archives: every archive of the table (Python's zipfile, Info-ZIP zip and
// patched bytes, tests/mods/packages/archives.py) installs into a tree equal to what unzip
// extracts, or is refused with its exact message leaving the installed tree, the mods folder
// and a sentinel folder beside it as they were; installing twice, over a bundled version and
// past a staging folder left behind; installs killed at random moments.
#include "mods/packages/mod_package_manager.h"

#include "tests/mods/packages/mods_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/hex.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace {

using namespace CorvaneV4;
namespace fs = std::filesystem;

const char k_python[] = "/usr/bin/python3";
const char k_script[] = CORVANE_SOURCE_DIR "/tests/mods/packages/archives.py";

// One listing per folder, {relative path: SHA-256 of the file or of a link's text, or
// "<dir>"}, from Python.
std::vector<Json> trees_of(const std::vector<fs::path>& dirs)
{
    std::vector<std::string> argv = { k_python, k_script, "tree" };
    for (const fs::path& d : dirs)
        argv.push_back(d.string());
    const ProcessRun r = run_process(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return Json::parse(r.out).get<std::vector<Json>>();
}

Json tree_of(const fs::path& dir) { return trees_of({ dir })[0]; }

void unzip(const fs::path& archive, const fs::path& into)
{
    const ProcessRun r = run_process({ "unzip", "-q", "-o", archive.string(), "-d", into.string() });
    EXPECT_EQ(r.status, 0) << r.err;
}

// Refusals found in the archive itself, before anything is written.
bool refused_before_writing(const std::string& message)
{
    for (const char* m : { "not a ZIP archive", "ZIP end record is missing", "ZIP central directory is invalid",
             "ZIP entry record is invalid", "encrypted ZIP entries are not supported",
             "ZIP compression method is not supported", "ZIP entry name is truncated", "unsafe ZIP path: ",
             "expanded archive exceeds the size limit", "archive root does not contain manifest.toml" })
        if (message.rfind(m, 0) == 0)
            return true;
    return false;
}

class ArchiveInstall : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        archives = new ScratchDir;
        const ProcessRun r = run_process({ k_python, k_script, "build", archives->path().string() }, 300000);
        ASSERT_EQ(r.status, 0) << r.err;
        cases = Json::parse(read_file_text(*archives / "cases.json"));
        // A mods folder already holding a package, copied for every case.
        write_manifests(*archives / "mods" / "installed", { { "keep/1.0.0", package_manifest("keep", "1.0.0") } });
    }
    static void TearDownTestSuite()
    {
        delete archives;
        archives = nullptr;
    }
    static fs::path archive(const std::string& name) { return *archives / (name + ".corvmod"); }

    static ScratchDir* archives;
    static Json cases;
};

ScratchDir* ArchiveInstall::archives = nullptr;
Json ArchiveInstall::cases;

TEST_F(ArchiveInstall, EveryArchiveInstallsAsUnzipExtractsItOrIsRefusedWithItsMessage)
{
    ASSERT_EQ(cases.size(), 55u);
    for (const Json& c : cases) {
        const std::string name = c["name"], expect = c["expect"];
        SCOPED_TRACE(name);
        ScratchDir scratch;
        const fs::path root = scratch / "mods", sentinel = scratch / "sentinel", reference = scratch / "unzipped";
        const fs::path installed = root / "installed" / "alpha" / "1.0.0";
        fs::copy(*archives / "mods", root, fs::copy_options::recursive);
        write_file(sentinel / "keep.txt", std::string("beside the mods folder"));
        ModPackageManager m(root);
        ASSERT_TRUE(m.scan());
        const std::vector<Json> before = trees_of({ root, sentinel });

        std::string id, version, error;
        const bool ok = m.install_archive(c["file"].get<std::string>(), &id, &version, &error);
        if (ok && c["unzip"].get<bool>())
            unzip(c["file"].get<std::string>(), reference);
        std::vector<Json> after = trees_of({ root, sentinel, installed, reference });
        EXPECT_EQ(after[1], before[1]) << "the sentinel folder";
        if (expect == "ok") {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(id, "alpha");
            EXPECT_EQ(version, "1.0.0");
            ASSERT_EQ(m.catalogue.count("alpha"), 1u);
            const ModPackage& p = m.catalogue["alpha"]["1.0.0"];
            EXPECT_EQ(p.root, installed);
            EXPECT_EQ(p.origin, ModPackageOrigin::installed);
            // The entry equals what a scan of the published folder reads.
            ModPackageManager rescan(root);
            ASSERT_TRUE(rescan.scan());
            ASSERT_EQ(rescan.catalogue["alpha"].count("1.0.0"), 1u);
            const ModPackage& scanned = rescan.catalogue["alpha"]["1.0.0"];
            ASSERT_EQ(p.overlays.size(), scanned.overlays.size());
            for (size_t k = 0; k < p.overlays.size(); k++)
                EXPECT_EQ(p.overlays[k].file, scanned.overlays[k].file);
            if (c["unzip"].get<bool>()) {
                EXPECT_EQ(after[2], after[3]) << "the tree unzip extracts";
            }
            for (const auto& [path, hex] : c["files"].items()) {
                EXPECT_FALSE(fs::is_symlink(installed / path)) << path;
                EXPECT_EQ(read_file_bytes(installed / path), unhex(hex)) << path;
            }
            EXPECT_TRUE(fs::is_empty(root / ".staging"));
            continue;
        }
        EXPECT_FALSE(ok);
        if (expect.rfind("manifest: ", 0) == 0) {
            // The user's package, not the staging folder that is gone by now.
            EXPECT_EQ(error, c["file"].get<std::string>() + ": manifest.toml: " + expect.substr(10));
            EXPECT_EQ(error.find(".staging"), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, expect);
        }
        EXPECT_EQ(m.catalogue.size(), 1u);
        if (refused_before_writing(error)) {
            EXPECT_FALSE(fs::exists(root / ".staging")) << "nothing touched";
        } else {
            EXPECT_TRUE(fs::is_empty(root / ".staging")) << "the staging folder is gone";
            after[0].erase(".staging");
        }
        EXPECT_EQ(after[0], before[0]) << "the mods folder";
    }
}

TEST_F(ArchiveInstall, TwiceOverABundledVersionAndPastALeftStagingFolder)
{
    ScratchDir scratch;
    const fs::path root = scratch / "mods";
    write_manifests(root / "bundled", { { "alpha/1.0.0", package_manifest("alpha", "1.0.0") } });
    ModPackageManager m(root);
    ASSERT_TRUE(m.scan());
    ASSERT_EQ(m.catalogue["alpha"]["1.0.0"].origin, ModPackageOrigin::bundled);
    std::string error;
    ASSERT_TRUE(m.install_archive(archive("stored"), nullptr, nullptr, &error)) << error;
    const ModPackage& p = m.catalogue["alpha"]["1.0.0"];
    EXPECT_EQ(p.origin, ModPackageOrigin::installed) << "the installed copy shadows the bundled one";
    EXPECT_EQ(p.root, root / "installed" / "alpha" / "1.0.0");
    EXPECT_TRUE(p.bundled_copy);
    const Json installed = tree_of(root / "installed");

    EXPECT_FALSE(m.install_archive(archive("deflated_6"), nullptr, nullptr, &error));
    EXPECT_EQ(error, "package version is already installed");
    EXPECT_TRUE(fs::is_empty(root / ".staging"));
    EXPECT_EQ(tree_of(root / "installed"), installed) << "never replaced";

    // A staging folder of the same archive left by an interrupted install blocks it and stays.
    const Json& stored = cases[0];
    ASSERT_EQ(stored["name"], "stored");
    const fs::path left = root / ".staging" / ("install-" + std::to_string(stored["crc"].get<uint32_t>()));
    write_file(left / "half.bin", std::string("left behind"));
    ASSERT_TRUE(m.remove_version("alpha", "1.0.0", &error)) << error;
    EXPECT_FALSE(m.install_archive(archive("stored"), nullptr, nullptr, &error));
    EXPECT_EQ(error, "install staging path already exists; remove " + left.string());
    EXPECT_EQ(read_file_text(left / "half.bin"), "left behind");
    EXPECT_TRUE(m.install_archive(archive("deflated_6"), nullptr, nullptr, &error)) << "another archive: " << error;
}

TEST_F(ArchiveInstall, AVersionNamingMoreThanOneFolderIsRefused)
{
    // The manifest's version rule takes any pre-release text; a NUL would publish the folder
    // under a shorter name than the version, which the next scan then drops.
    for (const std::string& bad : { std::string("1.0.0-a/b"), std::string("1.0.0-a\\\\b"), std::string("1.0.0-a\\u0000b") }) {
        SCOPED_TRACE(bad);
        ScratchDir scratch;
        write_file(scratch / "manifest.toml",
            "format_version = 10\nid = \"alpha\"\nversion = \"" + bad + "\"\nname = \"A\"\n\n[[target]]\ngame_id = \"S\"\n");
        ASSERT_EQ(run_process({ "zip", "-q", "-j", (scratch / "a.corvmod").string(), (scratch / "manifest.toml").string() })
                      .status,
            0);
        ModPackageManager m(scratch / "mods");
        std::string error;
        EXPECT_FALSE(m.install_archive(scratch / "a.corvmod", nullptr, nullptr, &error));
        EXPECT_EQ(error, "invalid semantic version");
        EXPECT_TRUE(fs::is_empty(scratch / "mods" / ".staging"));
        EXPECT_FALSE(fs::exists(scratch / "mods" / "installed"));
    }
}

TEST_F(ArchiveInstall, KilledInstallsLeaveTheVersionAbsentOrComplete)
{
    ScratchDir scratch;
    const ProcessRun made = run_process({ k_python, k_script, "big", scratch.path().string(), "24" }, 300000);
    ASSERT_EQ(made.status, 0) << made.err;
    const fs::path big = scratch / "big.corvmod", root = scratch / "mods";
    unzip(big, scratch / "reference");
    const Json reference = tree_of(scratch / "reference");
    const fs::path version = root / "installed" / "big" / "1.0.0";
    // One whole install to learn how long one takes.
    const auto t0 = std::chrono::steady_clock::now();
    {
        ModPackageManager m(root);
        std::string error;
        ASSERT_TRUE(m.install_archive(big, nullptr, nullptr, &error)) << error;
    }
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    ASSERT_EQ(tree_of(version), reference);
    std::mt19937 rng(1951);
    int absent = 0, complete = 0, blocked = 0;
    for (int round = 0; round < 30; round++) {
        SCOPED_TRACE(round);
        fs::remove_all(root);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            ModPackageManager m(root);
            _exit(m.install_archive(big, nullptr, nullptr, nullptr) ? 0 : 1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % (whole.count() * 3 / 2 + 1)));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (!fs::exists(version)) {
            absent++;
        } else {
            complete++;
            EXPECT_EQ(tree_of(version), reference);
        }
        const bool published = fs::exists(version);
        const bool left = fs::exists(root / ".staging") && !fs::is_empty(root / ".staging");
        EXPECT_FALSE(published && left);
        ModPackageManager m(root);
        std::string error;
        const bool again = m.install_archive(big, nullptr, nullptr, &error);
        if (left) {
            blocked++;
            EXPECT_FALSE(again);
            EXPECT_EQ(error.rfind("install staging path already exists; remove ", 0), 0u) << error;
        } else if (published) {
            EXPECT_FALSE(again);
            EXPECT_EQ(error, "package version is already installed");
        } else {
            EXPECT_TRUE(again) << error;
        }
    }
    EXPECT_EQ(absent + complete, 30);
    RecordProperty("absent", absent);
    RecordProperty("complete", complete);
    RecordProperty("blocked", blocked);
}

// alpha 1.0.0 and 2.0.0; bundled beta; gamma needing any alpha, delta needing ^2.0.0; host,
// whose feature h requires lib's feature l. Nothing enabled. Written once, copied for each use.
void removal_folder(ModsFolder& f)
{
    static ModsFolder made;
    static bool written = false;
    if (written) {
        fs::copy(made.dir.path(), f.dir.path(), fs::copy_options::recursive);
        ASSERT_TRUE(f.manager.scan());
        ASSERT_EQ(f.manager.catalogue.size(), 6u);
        return;
    }
    written = true;
    Json gamma = package_manifest("gamma", "1.0.0"), delta = package_manifest("delta", "1.0.0");
    gamma["dependency"] = Json::array({ { { "id", "alpha" }, { "version", "*" } } });
    delta["dependency"] = Json::array({ { { "id", "alpha" }, { "version", "^2.0.0" } } });
    Json host = package_manifest("host", "1.0.0", { { "h", false } });
    host["requirement"] = Json::array({ requirement("h", "lib", "*", "l") });
    write_manifests(made.dir / "bundled", { { "beta/1.0.0", package_manifest("beta", "1.0.0") } });
    made.install({ package_manifest("alpha", "1.0.0"), package_manifest("alpha", "2.0.0"), gamma, delta, host,
        package_manifest("lib", "1.0.0", { { "l", false } }) });
    removal_folder(f);
}

std::string selections_text(const ModSelections& selections)
{
    std::string out;
    for (const auto& [id, s] : selections) {
        out += id + (s.enabled ? " on " : " off ") + s.version + ";";
        for (const auto& [feature, fs] : s.features)
            out += " " + feature + (fs.enabled_set ? (fs.enabled ? "=on" : "=off") : "=default");
        out += "\n";
    }
    return out;
}

TEST(PackageRemoval, BundledActiveRequiredAndFreeVersions)
{
    struct Case {
        const char* name;
        std::function<void(ModPackageManager&)> choose;
        std::string id, version, expect; // "" removes
    };
    const auto enable = [](const char* id) { return [id](ModPackageManager& m) { ASSERT_TRUE(m.set_enabled(id, true)); }; };
    const auto nothing = [](ModPackageManager&) { };
    const Case cases[] = {
        { "bundled", nothing, "beta", "1.0.0", "cannot remove a bundled package; it ships with the game" },
        { "not installed", nothing, "alpha", "3.0.0", "package version is not installed" },
        { "unknown package", nothing, "nope", "1.0.0", "package version is not installed" },
        { "the selected version, on", enable("alpha"), "alpha", "2.0.0", "cannot remove an active package version" },
        { "a version not selected", enable("alpha"), "alpha", "1.0.0", "" },
        { "a version not selected, off", nothing, "alpha", "2.0.0", "" },
        { "another active package needs any", enable("gamma"), "alpha", "1.0.0",
          "cannot remove a version required by gamma" },
        { "another active package's range takes it", enable("delta"), "alpha", "2.0.0",
          "cannot remove a version required by delta" },
        { "another active package's range leaves it", enable("delta"), "alpha", "1.0.0", "" },
        { "a feature another package requires",
          [](ModPackageManager& m) { ASSERT_TRUE(m.set_feature_enabled("host", "h", true)); }, "lib", "1.0.0",
          "cannot remove a version required by host/h" },
        { "a pinned selection, off, keeps its pin", [](ModPackageManager& m) { ASSERT_TRUE(m.select_version("alpha", "1.0.0")); },
          "alpha", "1.0.0", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModsFolder f;
        removal_folder(f);
        ModPackageManager& m = f.manager;
        c.choose(m);
        const std::string chosen = selections_text(m.selections);
        const fs::path folder = (c.id == "beta" ? f.dir / "bundled" : f.dir / "installed") / c.id / c.version;
        const bool was_there = fs::exists(folder);
        std::string error;
        EXPECT_EQ(m.remove_version(c.id, c.version, &error), c.expect.empty());
        EXPECT_EQ(error, c.expect);
        EXPECT_EQ(selections_text(m.selections), chosen) << "selections are not changed";
        const bool listed = m.catalogue.count(c.id) && m.catalogue[c.id].count(c.version);
        if (c.expect.empty()) {
            EXPECT_FALSE(fs::exists(folder));
            EXPECT_FALSE(listed);
            EXPECT_TRUE(fs::exists(f.dir / "installed" / c.id)) << "the other version stays";
        } else {
            EXPECT_EQ(fs::exists(folder), was_there);
            EXPECT_EQ(listed, was_there);
        }
    }
    // The last version gone takes the package out of the catalogue.
    ModsFolder f;
    removal_folder(f);
    ASSERT_TRUE(f.manager.remove_version("alpha", "1.0.0"));
    ASSERT_TRUE(f.manager.remove_version("alpha", "2.0.0"));
    EXPECT_EQ(f.manager.catalogue.count("alpha"), 0u);
}

TEST(PackageRemoval, AFolderThatCannotBeDeletedStaysListed)
{
    ModsFolder f;
    f.install({ package_manifest("alpha", "1.0.0") });
    const fs::path folder = f.dir / "installed" / "alpha" / "1.0.0";
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give up";
    // A child without root's power over permissions cannot delete root's files.
    const int result = in_child(
        [&] {
            std::string error;
            return !f.manager.remove_version("alpha", "1.0.0", &error)
                && error == "cannot remove package version: Permission denied"
                && f.manager.catalogue["alpha"].count("1.0.0") == 1;
        },
        true);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(fs::exists(folder / "manifest.toml"));
}

} // namespace
