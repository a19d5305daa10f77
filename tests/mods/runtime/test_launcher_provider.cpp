// The launcher's mod provider: the table listed through a C harness as the launcher walks
// it; archives made by Python's zipfile installed; edits that save "state.toml" (read back
// by tomllib) and re-resolve; removability, legacy packages enabled through their feature,
// both sides of a diagnostic, resource status, texts cut at a character boundary, the two
// commits and the errors the table's error slot gives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/mods/runtime/netplay_fixture.h"
#include "tests/mods/runtime/provider_harness.h"
#include "tests/support/process_run.h"

using namespace CorvaneV4;
using namespace netplay_test;

namespace {

const char k_mods_folder_py[] = CORVANE_SOURCE_DIR "/tests/mods/packages/mods_folder.py";

// 126 ASCII bytes then a two-byte character across the name field's last byte.
const std::string k_long_name = std::string(126, 'n') + "\xC3\xA9" + "tail";

std::string choice_option(const std::string& feature, const std::string& id)
{
    return "[[option]]\nfeature = " + q(feature) + "\nid = " + q(id) + "\nlabel = \"Choice\"\ntype = \"choice\"\n"
           "default = \"lo\"\nchoice = [{ value = \"lo\", label = \"Low\" }, { value = \"hi\", label = \"High\" }]\n\n";
}

std::string resource(const std::string& feature, const std::string& id, const std::string& format)
{
    return "[[resource]]\nfeature = " + q(feature) + "\nid = " + q(id) + "\nlabel = " + q("Res " + id) +
           "\nformat = " + q(format) + "\n\n";
}

struct ProviderFolder {
    ScratchDir dir;
    std::filesystem::path mods = dir / "mods";
    const SkiffLauncherCModProvider* p = mod_runtime_launcher_provider();

    ProviderFolder()
    {
        // A bundled legacy package with a long name and a switch that disables an option.
        write_file(mods / "bundled" / "aaa" / "1.0.0" / "manifest.toml",
                   "format_version = 10\nid = \"aaa\"\nversion = \"1.0.0\"\nname = " + q(k_long_name) +
                       "\n\n[[target]]\ngame_id = \"SLUS-00001\"\n\n[[author_link]]\nname = \"Home\"\n"
                       "url = \"https://example.org\"\n\n" + bool_option("", "off", false) +
                       int_option("", "lvl", 1, 0, 9, "disabled_by = \"off\""));
        const std::string feat_body = feature("f1", true) + feature("f2", false, "hidden = true\nchannel = \"experimental\"") +
                                      bool_option("f1", "sw", false) + int_option("f1", "n", 2, 0, 9, "disabled_by = \"sw\"") +
                                      choice_option("f1", "c") + resource("f1", "rom", "file") + resource("f1", "dir", "folder") +
                                      exe_patch("f1");
        write_package(mods, { "feat", "1.0.0", feat_body });
        write_package(mods, { "feat", "2.0.0", feat_body });
        write_package(mods, { "qq", "1.0.0", feature("qf") + exe_patch("qf", "02") });
        write_file(mods / "state.toml", "format_version = 2\n\n[[package]]\nid = \"gone\"\nversion = \"3.0.0\"\n");
        write_package(mods, { "gone", "1.0.0", feature("g") });
        init_mods(mods);
        live().hashed_disc_path = dir / "disc.bin"; // edits re-resolve the shown plan
    }
    ~ProviderFolder() { live().initialized = false; }

    std::string dump() const
    {
        std::string text(1 << 16, '\0');
        text.resize(provider_harness_dump(p, text.data(), text.size()));
        return text;
    }
    Json state() const
    {
        const ProcessRun r = run_process({ "python3", k_mods_folder_py, "parse", (mods / "state.toml").string() });
        EXPECT_EQ(r.status, 0) << r.err;
        return Json::parse(r.out)[0];
    }
    // The feature table of state.toml for package/feature, or null.
    Json state_feature(const std::string& package, const std::string& feature) const
    {
        for (const Json& f : state().value("feature", Json::array()))
            if (f["package_id"] == package && f["id"] == feature)
                return f;
        return nullptr;
    }
};

void has_lines(const std::string& dump, const std::vector<std::string>& lines)
{
    for (const std::string& l : lines)
        EXPECT_NE(dump.find(l + "\n"), std::string::npos) << "missing " << l << " in\n" << dump;
}

} // namespace

TEST(LauncherProvider, ListsPackagesFeaturesOptionsChoicesVersionsAndResources)
{
    ProviderFolder f;
    const std::string cut = std::string(126, 'n'); // the character is not split
    has_lines(f.dump(), {
        "P|0|aaa|1.0.0|" + cut + "||1|https://example.org|0|2|0",
        "PO|aaa/|off|false|false|0|0|0|General|0..0/1",
        "PO|aaa/|lvl|1|1|2|0|0|General|0..9/1",
        "P|1|feat|2.0.0|Package feat|Ann|0||1|3|0",
        "V|aaa|1.0.0|1|0", // bundled: never removable
        "V|feat|1.0.0|0|1",
        "V|feat|2.0.0|1|0", // the selected version of a package in use
        "PO|feat/|c|lo|lo|1|0|2|General|0..0/1",
        "C|feat/c|hi|High",
        "P|2|-", // gone: its pinned version is missing
        "P|3|qq|1.0.0|Package qq|Ann|0||0|0|1",
        "F|0|aaa/legacy|" + cut + "|||0|2|0||0|0",
        "O|aaa/legacy|lvl|1|1|2|0|0|General|0..9/1",
        "F|1|feat/f1|Feature f1|Ann|General|1|3|0||0|0",
        "F|2|feat/f2|Feature f2|Ann|General|0|0|0||1|1",
        "O|feat/f1|n|2|2|2|0|0|General|0..9/1",
        "R|feat/f1|rom|Not selected||0|0|file",
        "R|feat/f1|dir|Not selected||0|0|folder",
    });
}

TEST(LauncherProvider, EditsSaveTheStateFileAndReResolve)
{
    ProviderFolder f;
    const SkiffLauncherCModProvider* p = f.p;
    ASSERT_EQ(p->select(p->user, "gone", "1.0.0"), 1) << p->error(p->user);
    // A switched-on disabling option disables its option in a declared feature too.
    ASSERT_EQ(p->feature_set_option(p->user, "feat", "f1", "sw", "true"), 1) << p->error(p->user);
    EXPECT_EQ(f.state_feature("feat", "f1")["values"]["sw"], "true");
    has_lines(f.dump(), { "O|feat/f1|sw|true|false|0|0|0|General|0..0/1", "O|feat/f1|n|2|2|2|1|0|General|0..9/1" });
    // Package-level options and the legacy feature: enabling the feature enables the package.
    ASSERT_EQ(p->set_option(p->user, "aaa", "off", "true"), 1) << p->error(p->user);
    has_lines(f.dump(), { "PO|aaa/|off|true|false|0|0|0|General|0..0/1", "PO|aaa/|lvl|1|1|2|1|0|General|0..9/1" });
    ASSERT_EQ(p->feature_enable(p->user, "aaa", "legacy", 1), 1) << p->error(p->user);
    Json aaa;
    const Json saved = f.state();
    for (const Json& pk : saved["package"])
        if (pk["id"] == "aaa")
            aaa = pk;
    EXPECT_EQ(aaa["enabled"], true);
    EXPECT_EQ(aaa["values"]["off"], "true");
    ASSERT_EQ(p->feature_set_option(p->user, "aaa", "legacy", "lvl", "4"), 1) << p->error(p->user);
    has_lines(f.dump(), { "PO|aaa/|lvl|4|1|2|1|0|General|0..9/1", "F|0|aaa/legacy|" + std::string(126, 'n') + "|||1|2|0||0|0" });
    // Switching the conflicting feature on shows the diagnostic from both sides.
    ASSERT_EQ(p->feature_enable(p->user, "qq", "qf", 1), 1) << p->error(p->user);
    EXPECT_EQ(f.state_feature("qq", "qf")["enabled"], true);
    EXPECT_FALSE(live().last_resolution.ok);
    ASSERT_EQ(p->diagnostic_count(p->user, "feat", "f1"), 1);
    ASSERT_EQ(p->diagnostic_count(p->user, "qq", "qf"), 1);
    SkiffLauncherCModDiagnostic a {}, b {};
    ASSERT_EQ(p->diagnostic_get(p->user, "feat", "f1", 0, &a), 1);
    ASSERT_EQ(p->diagnostic_get(p->user, "qq", "qf", 0, &b), 1);
    EXPECT_EQ(std::string(a.other_package) + "/" + a.other_feature, "qq/qf");
    EXPECT_EQ(std::string(b.other_package) + "/" + b.other_feature, "feat/f1");
    EXPECT_EQ(a.severity, 2);
    EXPECT_STREQ(a.message, b.message);
    EXPECT_EQ(p->diagnostic_get(p->user, "qq", "qf", 1, &b), 0);
    EXPECT_EQ(p->diagnostic_get(p->user, nullptr, "qf", 0, &b), 0);
    has_lines(f.dump(), { "F|1|feat/f1|Feature f1|Ann|General|1|3|1|" + std::string(a.message) + "|0|0",
        "D|feat/f1|2|" + std::string(a.resource) + "|qq/qf", "D|qq/qf|2|" + std::string(a.resource) + "|feat/f1" });
    // Versions: the pinned selection, then removal of the version not in use.
    ASSERT_EQ(p->select(p->user, "feat", "1.0.0"), 1) << p->error(p->user);
    const Json selected = f.state();
    for (const Json& pk : selected["package"])
        if (pk["id"] == "feat")
            EXPECT_EQ(pk["version"], "1.0.0");
    has_lines(f.dump(), { "V|feat|1.0.0|1|0", "V|feat|2.0.0|0|1" });
    ASSERT_EQ(p->remove(p->user, "feat", "1.0.0"), 0) << "the selected version of a package in use";
    EXPECT_STRNE(p->error(p->user), "");
    ASSERT_EQ(p->remove(p->user, "feat", "2.0.0"), 1) << p->error(p->user);
    EXPECT_FALSE(std::filesystem::exists(f.mods / "installed" / "feat" / "2.0.0"));
    EXPECT_EQ(p->version_count(p->user, "feat"), 1);
    // Resources: a directory for a file resource is missing, a folder for a folder is there.
    const std::filesystem::path folder = f.dir / "pick";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(p->feature_resource_set_path(p->user, "feat", "f1", "dir", folder.c_str()), 1) << p->error(p->user);
    EXPECT_EQ(f.state_feature("feat", "f1")["resources"]["dir"], folder.string());
    write_file(f.dir / "rom.bin", std::string("rom"));
    ASSERT_EQ(p->feature_resource_set_path(p->user, "feat", "f1", "rom", (f.dir / "rom.bin").c_str()), 1);
    std::filesystem::remove(f.dir / "rom.bin");
    std::filesystem::create_directories(f.dir / "rom.bin");
    has_lines(f.dump(), { "R|feat/f1|rom|Selected path is missing|path|0|0|file", "R|feat/f1|dir|Selected|path|1|0|folder" });
    EXPECT_STREQ(p->error(p->user), "");
}

TEST(LauncherProvider, InstallsArchivesAndReportsFailuresThroughTheErrorSlot)
{
    ProviderFolder f;
    const SkiffLauncherCModProvider* p = f.p;
    write_package(f.dir / "src", { "zed", "0.5.0", feature("z", true) });
    const std::filesystem::path archive = f.dir / "zed.corvmod";
    const ProcessRun zip = run_process({ "python3", "-c",
        "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.write(sys.argv[2], 'manifest.toml')\n",
        archive.string(), (f.dir / "src" / "installed" / "zed" / "0.5.0" / "manifest.toml").string() });
    ASSERT_EQ(zip.status, 0) << zip.err;
    ASSERT_EQ(p->install(p->user, archive.c_str()), 1) << p->error(p->user);
    EXPECT_EQ(p->package_count(p->user), 5);
    EXPECT_EQ(p->feature_count(p->user), 5) << "gone has no selected version, so no features";
    has_lines(f.dump(), { "P|4|zed|0.5.0|Package zed|Ann|0||1|0|0", "F|4|zed/z|Feature z|Ann|General|1|0|0||0|0" });
    bool pinned = false;
    const Json saved = f.state();
    for (const Json& pk : saved["package"])
        pinned = pinned || (pk["id"] == "zed" && pk["version"] == "0.5.0");
    EXPECT_TRUE(pinned) << "the installed version is selected and saved";
    // The same archive again is refused by the manager, whose text the error slot gives.
    EXPECT_EQ(p->install(p->user, archive.c_str()), 0);
    EXPECT_NE(std::string(p->error(p->user)), "");
    // Refused arguments change nothing, not even the error.
    const std::string kept = p->error(p->user);
    SkiffLauncherCModPackage pk;
    EXPECT_EQ(p->install(p->user, nullptr), 0);
    EXPECT_EQ(p->enable(p->user, nullptr, 1), 0);
    EXPECT_EQ(p->package_get(p->user, -1, &pk), 0);
    EXPECT_EQ(p->package_get(p->user, 0, nullptr), 0);
    EXPECT_EQ(p->version_count(p->user, "nope"), 0);
    EXPECT_EQ(p->diagnostic_count(p->user, nullptr, "f"), 0);
    SkiffLauncherCModChoice choice;
    EXPECT_EQ(p->feature_choice_get(p->user, "feat", "f1", "nope", 0, &choice), 0);
    EXPECT_EQ(p->feature_option_get(p->user, "feat", "f1", 0, nullptr), 0);
    EXPECT_EQ(p->feature_get(p->user, 5, nullptr), 0);
    EXPECT_EQ(p->feature_resource_set_path(p->user, "feat", "f1", "dir", nullptr), 0);
    EXPECT_EQ(kept, p->error(p->user));
    EXPECT_EQ(p->feature_enable(p->user, "feat", "nope", 1), 0);
    EXPECT_NE(std::string(p->error(p->user)), kept);
    // A failed save reports its error; the edit itself stays (a child without root's power
    // over the mods folder's permissions).
    chmod(f.mods.c_str(), 0555);
    EXPECT_EQ(in_child([&] {
        const int32_t ok = p->feature_enable(p->user, "feat", "f2", 1);
        return ok == 0 && std::string(p->error(p->user)).find("state.toml") != std::string::npos &&
               live().manager.feature_enabled("feat", "f2");
    }, true), 1);
    chmod(f.mods.c_str(), 0755);
}

TEST(LauncherProvider, CommitsOfflineAndForNetplay)
{
    ProviderFolder f;
    const SkiffLauncherCModProvider* p = f.p;
    EXPECT_EQ(p->user, nullptr);
    EXPECT_EQ(p->prepare, nullptr);
    EXPECT_EQ(p->background_prepare, 0);
    mod_runtime_set_hide_hidden_features(true);
    EXPECT_EQ(p->conceal_hidden, 1);
    mod_runtime_set_hide_hidden_features(false);
    EXPECT_EQ(p->conceal_hidden, 0);
    // A missing pinned version and a conflict: the offline commit fails with the plan's errors.
    EXPECT_EQ(p->commit(p->user, nullptr), 0);
    EXPECT_STREQ(p->error(p->user), "selected package/version is not installed: gone");
    ASSERT_EQ(p->select(p->user, "gone", "1.0.0"), 1) << p->error(p->user);
    ASSERT_EQ(p->feature_enable(p->user, "qq", "qf", 1), 1);
    EXPECT_EQ(p->commit(p->user, nullptr), 0);
    EXPECT_NE(std::string(p->error(p->user)).find("qq/qf"), std::string::npos) << p->error(p->user);
    ASSERT_EQ(p->feature_enable(p->user, "qq", "qf", 0), 1);
    ASSERT_EQ(p->commit(p->user, nullptr), 1) << p->error(p->user);
    EXPECT_TRUE(live().plan.ok);
    EXPECT_EQ(live().plan.writes.size(), 1u);
    // Without a profile and with negotiation off the netplay commit is a vanilla session.
    mod_runtime_set_netplay_content_negotiation(false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(p->commit_netplay(p->user, ""), 1) << p->error(p->user);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "corvane: mods cleared for netplay (vanilla session)\n");
    EXPECT_FALSE(live().plan.ok);
    // With negotiation on and no lobby match, the LAN plan with its verified fingerprint.
    mod_runtime_set_netplay_content_negotiation(true);
    EXPECT_EQ(p->commit_netplay(p->user, ""), 1) << p->error(p->user);
    EXPECT_TRUE(live().plan.ok);
    EXPECT_EQ(mod_runtime_session_plan_fp(), mod_runtime_plan_fingerprint_portable());
    mod_runtime_end_netplay();
    mod_runtime_set_netplay_content_negotiation(false);
    EXPECT_EQ(p->commit_netplay(p->user, nullptr), 0);
}
