// The live state's commit: each disc path hashed once (counted as "startup.disc_hash"), an
// empty path never, nothing done before initialisation, a failed commit leaving the plan,
// its index and the effective disc; the imports folder made for the user alone; the counters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "mods/builtin/builtin_plugins.h"
#include "runtime/media/disc/disc_content.h"
#include "tests/mods/runtime/live_fixture.h"
#include "tests/support/process_run.h"

using namespace CorvaneV4;
namespace fs = std::filesystem;

namespace {

// Looks a counter up by its text in a snapshot of the table. A name that was never counted gives
// 0, so a test can take a value before the first event and compare differences.
uint64_t counter(const char* name)
{
    const char* names[128];
    uint64_t values[128];
    const uint32_t n = psx_mod_counters_snapshot(names, values, nullptr, 128, nullptr);
    // The returned count is the number of names in the table, not the number copied: a call with
    // capacity 0 still returns 128 in the overflow test. The second bound therefore keeps the
    // index inside the arrays.
    for (uint32_t i = 0; i < n && i < 128; i++)
        if (std::string(names[i]) == name)
            return values[i];
    return 0;
}

} // namespace

TEST(LiveState, EachDiscPathIsHashedOnce)
{
    // Counters are shared by the whole process and other tests may have hashed discs already, so
    // each check below is relative to this value.
    const uint64_t before = counter("startup.disc_hash");
    LiveDisc live("");
    EXPECT_EQ(counter("startup.disc_hash"), before);
    std::string error;
    ASSERT_TRUE(mod_runtime_commit(effective_file("eff.iso"), &error, true)) << error;
    EXPECT_EQ(counter("startup.disc_hash"), before + 1);
    // sha256sum prints the digest followed by the file name; the first 64 characters are the
    // hexadecimal digest alone.
    EXPECT_EQ(LiveDisc::mods().disc_sha256,
              run_process({"sha256sum", effective_file("eff.iso").string()}).out.substr(0, 64));
    ASSERT_TRUE(mod_runtime_commit(effective_file("eff.iso"), &error, true)) << error;
    EXPECT_EQ(counter("startup.disc_hash"), before + 1);
    // Changing to the empty path clears the stored digest without hashing, so the count stays at
    // before + 1. The .cue path after it is a new one and brings it to before + 2.
    ASSERT_TRUE(mod_runtime_commit("", &error, true)) << error;
    EXPECT_EQ(counter("startup.disc_hash"), before + 1);
    EXPECT_EQ(LiveDisc::mods().disc_sha256, "");
    ASSERT_TRUE(mod_runtime_commit(effective_file("eff.cue"), &error, true)) << error;
    EXPECT_EQ(counter("startup.disc_hash"), before + 2);
    EXPECT_FALSE(fs::exists(live.dir() / "mods" / "state.toml")) << "nothing to save";
}

TEST(LiveState, AFailedCommitKeepsThePlanItsIndexAndTheEffectiveDisc)
{
    LiveDisc live(effective_file("eff.iso"));
    ASSERT_TRUE(live.install(plan_of({disc_write(ModPatchTarget::disc_user, 4096, {1}, {2})})));
    // Set by hand to values that a successful commit replaces, so finding them unchanged shows
    // that the failed commit did not touch them.
    LiveDisc::mods().effective_disc_path = "/derived.bin";
    LiveDisc::mods().own_view_plan = true;
    // A required digest that eff.iso does not have is what makes the next commit fail.
    required_disc_sha256() = {std::string(64, '0')};
    std::string error;
    EXPECT_FALSE(mod_runtime_commit(effective_file("eff.iso"), &error, true));
    // The list is shared state, so it is emptied right after the failing commit; left in place, it
    // would refuse the successful commit further down as well.
    required_disc_sha256().clear();
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(mod_runtime_fingerprint(), k_test_fp);
    // The write at user offset 4096 lies in sector 4096 / 2048 = 2, so this entry belongs to the
    // plan installed before the failed commit.
    EXPECT_EQ(LiveDisc::mods().user_write_sectors.count(2), 1u);
    EXPECT_EQ(mod_runtime_effective_disc_path(), "/derived.bin");
    // A commit that resolves and installs replaces them.
    ASSERT_TRUE(mod_runtime_commit(effective_file("eff.iso"), &error, true)) << error;
    EXPECT_FALSE(LiveDisc::mods().own_view_plan);
    EXPECT_TRUE(LiveDisc::mods().user_write_sectors.empty());
    EXPECT_EQ(mod_runtime_effective_disc_path(), "");
    // Before initialisation a commit does nothing and succeeds.
    LiveDisc::mods().initialized = false;
    EXPECT_TRUE(mod_runtime_commit(effective_file("eff.cue"), &error, true));
    // The .cue path was passed but eff.iso is still the hashed path, so the successful return came
    // without any work on the new disc.
    EXPECT_EQ(LiveDisc::mods().hashed_disc_path, effective_file("eff.iso"));
}

TEST(LiveState, ImportsFolderIsTheUsersAlone)
{
    ScratchDir data;
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", (data / "share").c_str(), 1);
    // Constructed while XDG_DATA_HOME points into the scratch folder, which is when the folders
    // are made. The variable is restored straight afterwards, before any ASSERT can leave the test
    // early.
    LiveDisc live(effective_file("eff.iso"));
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    struct stat st;
    for (const char* folder : {"share", "share/corvane", "share/corvane/imports"}) {
        ASSERT_EQ(stat((data / folder).c_str(), &st), 0) << folder;
        // The mask drops the file type bits. Every level that had to be created is checked, the
        // parents as well as the imports folder.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

TEST(LiveState, CountersKeepTheirNamesAndOverflow)
{
    static std::vector<std::string> names; // the table keeps the pointers
    const uint32_t before = psx_mod_counters_snapshot(nullptr, nullptr, nullptr, 0, nullptr);
    names.reserve(200);
    // Fills the table two names past its 128 places whatever earlier tests counted: with 10 names
    // present, 10 to 129 are added, 130 in all. At least one new name must still fit, as
    // names.front() is read back below.
    for (uint32_t i = before; i < 130; i++)
        names.push_back("test.counter." + std::to_string(i));
    // Pointers are handed over only once the vector has stopped growing, since a reallocation
    // would move the strings the table points to.
    for (const std::string& n : names)
        psx_mod_counter_add(n.c_str(), 2);
    uint64_t overflow = 0;
    EXPECT_EQ(psx_mod_counters_snapshot(nullptr, nullptr, nullptr, 0, &overflow), 128u);
    // Overflow sums the amounts, not the calls: two names without a place, each adding 2, give 4.
    EXPECT_EQ(overflow, 4u) << "the 129th and 130th names";
    const std::string copy = names.front(); // found by its text, not only its pointer
    psx_mod_counter_add(copy.c_str(), 5);
    // Null and empty names are ignored. Were they taken as new names, the full table would add
    // them to the overflow, which must still be 4 below.
    psx_mod_counter_add(nullptr, 1);
    psx_mod_counter_add("", 1);
    EXPECT_EQ(counter(names.front().c_str()), 7u);
    psx_mod_counters_snapshot(nullptr, nullptr, nullptr, 0, &overflow);
    EXPECT_EQ(overflow, 4u);
}

TEST(LiveState, TexturePackFoldersOnlyWhereAFolderPackHasNoPath)
{
    ScratchDir dir;
    const auto manifest = [](const std::string& id, const std::string& format) {
        return "format_version = 10\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"T\"\n\n[[target]]\n"
               "game_id = \"*\"\n\n[[feature]]\nid = \"hd\"\nname = \"HD\"\n\n[[plugin]]\nfeature = \"hd\"\n"
               "id = \"psx.hd-textures\"\n\n[[resource]]\nfeature = \"hd\"\nid = \"pack\"\nlabel = \"Pack\"\n"
               "format = \"" + format + "\"\n";
    };
    for (const auto& [id, format] : std::vector<std::pair<std::string, std::string>>{
             {"tex.folder", "folder"}, {"tex.file", "file"}, {"tex.kept", "directory"}})
        write_file(dir / "mods" / "installed" / id / "1.0.0" / "manifest.toml", manifest(id, format));
    write_file(dir / "mods" / "state.toml",
               std::string("format_version = 2\n\n[[package]]\nid = \"tex.folder\"\n\n[[package]]\nid = \"tex.file\"\n"
                           "\n[[package]]\nid = \"tex.kept\"\n\n[[feature]]\npackage_id = \"tex.kept\"\nid = \"hd\"\n"
                           "enabled = false\n[feature.resources]\npack = \"" + (dir / "kept").string() + "\"\n"));
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(dir / "mods", "", 0, "", error)) << error;
    const ModPackageManager& m = mod_runtime_root();
    const fs::path folder = fs::absolute(dir / "mods" / "texture-packs" / "game");
    EXPECT_EQ(m.feature_resource_path("tex.folder", "hd", "pack"), folder) << "an empty game id gives \"game\"";
    // The folders exist after initialisation alone; no commit has run.
    EXPECT_TRUE(fs::is_directory(folder / "replacements"));
    EXPECT_TRUE(fs::is_directory(folder / "dumps"));
    EXPECT_EQ(m.feature_resource_path("tex.file", "hd", "pack"), fs::path()) << "a file pack gets no folder";
    EXPECT_EQ(m.feature_resource_path("tex.kept", "hd", "pack"), dir / "kept") << "a stored path stays";
    // The live state outlives the test, so it is marked uninitialised and not left pointing at
    // this scratch folder.
    LiveDisc::mods().initialized = false;
}

// A texture mod installed after start-up (as the launcher does, before PLAY's commit) has its
// pack folder by the time its plan is committed, so the plugin finds it at activation.
TEST(LiveState, ATextureModInstalledAfterStartUpHasItsFolderAtTheCommit)
{
    ScratchDir dir;
    fs::create_directories(dir / "mods");
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(dir / "mods", "SLUS-99001", 0, "", error)) << error;
    write_file(dir / "mods" / "installed" / "tex.late" / "1.0.0" / "manifest.toml",
               std::string("format_version = 10\nid = \"tex.late\"\nversion = \"1.0.0\"\nname = \"T\"\n\n"
                           "[[target]]\ngame_id = \"*\"\n\n[[feature]]\nid = \"hd\"\nname = \"HD\"\n"
                           "default_enabled = true\n\n[[plugin]]\nfeature = \"hd\"\nid = \"psx.hd-textures\"\n\n[[resource]]\nfeature = \"hd\"\n"
                           "id = \"pack\"\nlabel = \"Pack\"\nformat = \"folder\"\n"));
    write_file(dir / "mods" / "state.toml", std::string("format_version = 2\n\n[[package]]\nid = \"tex.late\"\n"));
    ModPackageManager& m = mod_runtime_root();
    // The scan comes first so that the package is known when the saved selection naming it is
    // loaded.
    ASSERT_TRUE(m.scan(&error) && m.load_state(&error)) << error;
    psx_register_builtin_hd_textures_plugin(); // tests before this one may have emptied the registry
    // Scanning and loading leave the path empty, so the folder found below can only come from the
    // commit.
    ASSERT_EQ(m.feature_resource_path("tex.late", "hd", "pack"), fs::path());
    ASSERT_TRUE(mod_runtime_commit("", &error, true)) << error;
    const fs::path folder = fs::absolute(dir / "mods" / "texture-packs" / "SLUS-99001");
    EXPECT_EQ(m.feature_resource_path("tex.late", "hd", "pack"), folder);
    EXPECT_TRUE(fs::is_directory(folder / "replacements"));
    bool planned = false;
    // The path has to be set before the commit resolves, or the plan would carry the resource
    // without the folder.
    for (const ModResolution::Resource& r : LiveDisc::mods().plan.resources)
        planned = planned || (r.package_id == "tex.late" && r.resource_id == "pack" && fs::path(r.path) == folder);
    EXPECT_TRUE(planned) << "the committed plan names the folder";
    LiveDisc::mods().initialized = false;
}

TEST(LiveState, APlanWithOnlyDiscWritesIsAppliedAtTheEntryOnce)
{
    LiveDisc live("", 0x80012340);
    ASSERT_TRUE(live.install(plan_of({disc_write(ModPatchTarget::disc_user, 4096, {1}, {2})})));
    testing::internal::CaptureStdout();
    mod_runtime_on_dispatch(0x80012344);
    mod_runtime_on_dispatch(0xA0012340); // the same physical address in another segment
    // Without their top three bits 0x80012340, 0xA0012340 and 0x00012340 are all 0x00012340, so
    // this repeats the entry and must not print a second line.
    mod_runtime_on_dispatch(0x00012340);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("corvane: applied mod plan ") + k_test_fp + "\n");
    // With no writes at all the entry passes silently.
    ASSERT_TRUE(live.install(plan_of({})));
    testing::internal::CaptureStdout();
    mod_runtime_on_dispatch(0x80012340);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Silence would also result from an entry that was not recognised, so the flag is checked too.
    EXPECT_TRUE(LiveDisc::mods().main_writes_decided);
}
