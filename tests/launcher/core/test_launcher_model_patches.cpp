// Preparing the ROM patch against the independent encoder's cases (rom_patch_ref.py): the
// cache file's name from both digests, its bytes equal to Python's applied output and its
// SHA-1 to sha1sum's; the host's expected digest, cache paths too long or with a trailing
// separator, a cache folder that cannot take the file, and the names of the add-on copy. A
// writer of cards, patched images and passwords killed at random points never leaves a file
// that is not a whole old or new version.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>
#include <sstream>
#include <string>

#include "launcher/core/launcher_memcard_format.h"
#include "launcher/core/launcher_model_patches.h"
#include "launcher/core/launcher_model_saves.h"
#include "tests/launcher/core/launcher_model_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/process_run.h"

namespace {

// The same script serves two commands here: "make" in SetUp writes the cases into the scratch
// folder, and "digests" in the add-on test prints an image's digests.
const std::string k_ref = std::string(CORVANE_SOURCE_DIR) + "/tests/launcher/core/rom_patch_ref.py";

// The tool prints 40 hex digits, then the file name, so the first 40 characters are the digest. A
// failed run is recorded with its error text, but the function still returns, and the caller goes
// on with whatever was printed.
std::string sha1sum(const std::string& path)
{
    const ProcessRun r = run_process({"sha1sum", path});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, 40);
}

// Each test picks a case by name through verified(), which fills the strings below. Paths and
// digests therefore belong to the latest verified() call, and cache_name() must be asked after it.
class LauncherModelPatches : public LauncherModelTest {
protected:
    // The script's failure is fatal here, and GoogleTest then skips the test body, so no test goes
    // on without its NAME.src, NAME.patch and NAME.want files.
    void SetUp() override
    {
        LauncherModelTest::SetUp();
        const ProcessRun made = run_process({"/usr/bin/python3", k_ref, "make", dir_.path().string()});
        ASSERT_EQ(made.status, 0) << made.err;
        std::filesystem::create_directory(dir_ / "cache");
    }

    // A cartridge host listing the SHA-1 of the case's source image, which becomes game.sfc.
    LauncherModel& verified(const std::string& name, const std::string& cache_dir)
    {
        // Each call puts its source image under the same name, game.sfc, hence the overwrite:
        // tests call this several times with different cases.
        image_ = (dir_ / "game.sfc").string();
        std::filesystem::copy_file(dir_ / (name + ".src"), image_, std::filesystem::copy_options::overwrite_existing);
        // The digest is taken by the outside tool, so the model's own SHA-1 has to agree with
        // sha1sum before the image counts as verified.
        source_sha1_ = sha1sum(image_);
        patch_ = (dir_ / (name + ".patch")).string();
        want_ = (dir_ / (name + ".want")).string();
        cache_dir_ = cache_dir;
        fake_launcher_host_fill_zero(&info_);
        info_.console_name = "SUPER NINTENDO";
        info_.has_rom_patch = 1;
        // The host info takes raw pointers, so the strings behind them are fixture members rather
        // than locals, and each is assigned before its c_str() is taken. Assigning one afterwards
        // could leave the info pointing at freed memory.
        info_.rom_patch_cache_dir = cache_dir_.c_str();
        sha1_list_[0] = source_sha1_.c_str();
        info_.rom_sha1 = sha1_list_;
        info_.rom_sha1_count = 1;
        LauncherModel& m = init(&info_, nullptr, image_.c_str());
        // Preparation refuses an unverified image, so a mismatch is reported here, where it
        // arises, and not only as a failed preparation later.
        EXPECT_TRUE(launcher_model_rom_verified(&m));
        launcher_model_set_rom_patch(&m, patch_.c_str());
        return m;
    }
    // Source digest, hyphen, patch digest and ".sfc" make 40 + 1 + 40 + 4 = 85 characters. The
    // patch is hashed again on each call, while the source digest is the one kept by verified().
    std::string cache_name() const { return source_sha1_ + "-" + sha1sum(patch_) + ".sfc"; }

    // These back the pointers in info_ and must outlive the model's use of them.
    std::string image_, patch_, want_, source_sha1_, cache_dir_;
    const char* sha1_list_[1] = {};
};

TEST_F(LauncherModelPatches, PreparedCopiesEqualThePythonApplier)
{
    for (const char* name : {"ips_records", "ips32_records", "bps_1"}) {
        SCOPED_TRACE(name);
        LauncherModel& m = verified(name, (dir_ / "cache").string());
        ASSERT_EQ(launcher_model_prepare_rom_patch(&m), 1) << m.rom_patch_status;
        const std::string cached = (dir_ / "cache" / cache_name()).string();
        EXPECT_STREQ(m.patched_rom_path, cached.c_str());
        // cmp exits with 0 only when the two files are equal in length and in each byte.
        EXPECT_EQ(run_process({"cmp", cached, want_}).status, 0);
        // The right side is a std::string, so this compares text and not addresses.
        EXPECT_EQ(m.patched_rom_sha1, sha1sum(cached));
        // The settings hold the digest together with the path of the source image it was made
        // from, so a prepared copy can be told from one of another image.
        EXPECT_EQ(m.settings.patched_sha1, sha1sum(cached));
        EXPECT_STREQ(m.settings.patched_source_path, image_.c_str());
        EXPECT_EQ(std::string(m.settings.patched_crc32).size(), 8u);
        EXPECT_STREQ(m.rom_patch_status, "Patch prepared and checksum-verified.");
        EXPECT_STREQ(launcher_model_effective_rom_path(&m), cached.c_str());
        EXPECT_TRUE(strays(dir_ / "cache", {cache_name()}).empty());
        // The next case has another patch and so another cache name; a file left here would count
        // as a stray in its round and would spoil the empty-folder check further down.
        std::filesystem::remove(cached);
    }
    // The host's expected digest of the patched image: upper case matches, another fails.
    LauncherModel& m = verified("bps_1", (dir_ / "cache/").string());
    // The cast matters for toupper in the loop below: a negative char value would be undefined
    // behaviour there.
    std::string expected = sha1sum(want_);
    for (char& c : expected)
        c = (char)std::toupper((unsigned char)c);
    // The model gets a bare pointer, so the string has to stay alive and unchanged through the
    // call that follows.
    m.rom_patch_sha1 = expected.c_str();
    ASSERT_EQ(launcher_model_prepare_rom_patch(&m), 1) << m.rom_patch_status;
    EXPECT_EQ(m.patched_rom_path, (dir_ / "cache" / cache_name()).string()) << "no doubled separator";
    // With the good copy gone, the empty folder after the refused call shows that this call left
    // nothing.
    std::filesystem::remove(m.patched_rom_path);
    // Forty digits, the length of a real SHA-1, so the refusal comes from the value and not from a
    // malformed length.
    m.rom_patch_sha1 = "0123456789012345678901234567890123456789";
    EXPECT_EQ(launcher_model_prepare_rom_patch(&m), 0);
    EXPECT_STREQ(m.rom_patch_status, "This executable was built for a different patch release.");
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "cache")) << "no cache file and no .tmp";

    // Switched off, the chosen image is the one to start.
    launcher_model_toggle_rom_patch(&m);
    // With the patch off, 1 means that the launch may go on, not that a copy was made; the
    // effective path and the emptied digest tell the two apart.
    EXPECT_EQ(launcher_model_prepare_rom_patch(&m), 1);
    EXPECT_STREQ(launcher_model_effective_rom_path(&m), image_.c_str());
    EXPECT_STREQ(m.settings.patched_sha1, "");
}

TEST_F(LauncherModelPatches, FailedStepsLeaveThePreviousCacheFile)
{
    LauncherModel& m = verified("bps_1", (dir_ / "cache").string());
    const std::string cached = (dir_ / "cache" / cache_name()).string();
    const std::string old(1000, 'o');
    // The old copy is 1,000 bytes of one letter, short enough to lie under the 4,096-byte limit
    // used next and easy to tell from a patched image.
    write_file(cached, old);

    // The cache folder cannot take a file of this size: the old copy stays, no ".tmp".
    EXPECT_EQ(in_child([&] { return launcher_model_prepare_rom_patch(&m) == 0 &&
                                    std::string(m.rom_patch_status) == "Could not write the patched-ROM cache."; },
                       false, 4096),
              1);
    // The child's changes to the model stay in the child, but the folder is shared, so the parent
    // can read from disk what the failed write left behind.
    EXPECT_EQ(read_file_text(cached), old);
    EXPECT_TRUE(strays(dir_ / "cache", {cache_name()}).empty());

    // A folder in the cache file's place cannot be renamed over: the ".tmp" copy is removed.
    std::filesystem::create_directories(dir_ / "cache2" / cache_name() / "inside");
    // The blocking folder was named before this call. The name still fits, because the same case
    // gives the same source and patch digests.
    LauncherModel& blocked = verified("bps_1", (dir_ / "cache2").string());
    EXPECT_EQ(launcher_model_prepare_rom_patch(&blocked), 0);
    EXPECT_STREQ(blocked.rom_patch_status, "Could not publish the patched-ROM cache.");
    // The path must stay empty after a failure, or a caller could start an image that was never
    // put in place.
    EXPECT_STREQ(blocked.patched_rom_path, "");
    EXPECT_TRUE(strays(dir_ / "cache2", {cache_name()}).empty());
    // The inner folder shows that the obstacle was left alone and not deleted to make room.
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "cache2" / cache_name() / "inside"));

    // A cache path of 511 characters is taken; one of 512 is refused before anything is written.
    const size_t name_length = cache_name().size() + 1; // with the separator
    const std::string base = (dir_ / "cache").string();
    // 511 characters and the terminating zero fill 512 bytes exactly; one character more no longer
    // fits.
    for (const size_t total : {511u, 512u}) {
        std::string deep = base, top;
        // Builds a path of exact length from folder names of at most 200 characters, since file
        // systems commonly limit one name to 255. With a 30-character base and a total of 511, 511
        // - 86 - 30 = 395 are left: "/" and 200 letters leave 194, then "/" and 193 letters leave
        // 0. The base must be shorter than total - name_length, or the unsigned subtraction wraps
        // round.
        for (size_t left = total - name_length - base.size(); left > 0;) {
            size_t n = left - 1 > 200 ? 200 : left - 1;
            // One character left over would be a lone "/". With 202 left, a 200-letter name would
            // leave 1; taking 199 leaves 2, enough for "/d".
            if (left - 1 - n == 1)
                n--; // no empty last folder name
            deep += "/" + std::string(n, 'd');
            left -= n + 1;
            // The first added folder is remembered, so that remove_all below takes away the whole
            // chain but keeps the cache folder itself.
            if (top.empty())
                top = deep;
        }
        ASSERT_EQ(deep.size() + name_length, total);
        std::filesystem::create_directories(deep);
        LauncherModel& far = verified("bps_1", deep);
        if (total == 511) {
            EXPECT_EQ(launcher_model_prepare_rom_patch(&far), 1) << far.rom_patch_status;
            // The full length shows that the path was stored without being cut.
            EXPECT_EQ(std::string(far.patched_rom_path).size(), 511u);
        } else {
            EXPECT_EQ(launcher_model_prepare_rom_patch(&far), 0);
            EXPECT_STREQ(far.rom_patch_status, "The patched-ROM cache path is too long.");
        }
        std::filesystem::remove_all(top);
    }

    // The other refusals, each with its reason and nothing prepared.
    struct Case {
        const char* what;
        // Runs after verified(), so each case breaks one condition of a model that is otherwise
        // ready to prepare.
        std::function<void(LauncherModel&)> spoil;
        const char* status;
    };
    const Case cases[] = {
        {"an unverified image", [](LauncherModel& x) { x.rom_sha1_ok = false; },
         "The source ROM must verify before applying a patch."},
        {"no cache folder", [](LauncherModel& x) { x.rom_patch_cache_dir = ""; },
         "Patch file or cache directory is unavailable."},
        {"a missing patch", [&](LauncherModel& x) { std::snprintf(x.settings.rom_patch_path, 512, "%s", (dir_ / "none").c_str()); },
         "Could not read the source ROM or patch file."},
        {"a patch of another image", [&](LauncherModel& x) { std::snprintf(x.settings.rom_patch_path, 512, "%s", (dir_ / "bps_empty_source.patch").c_str()); },
         "Patch rejected: wrong source, invalid data, or checksum failure."},
    };
    for (const Case& c : cases) {
        // A fresh set-up for each case keeps the damage of the previous one from causing the
        // refusal.
        LauncherModel& x = verified("bps_1", (dir_ / "cache").string());
        c.spoil(x);
        EXPECT_EQ(launcher_model_prepare_rom_patch(&x), 0) << c.what;
        EXPECT_STREQ(x.rom_patch_status, c.status) << c.what;
        EXPECT_STREQ(x.patched_rom_path, "") << c.what;
    }
    // The refused cases pointed at this same cache file, so it must still hold the 1,000 old
    // bytes.
    EXPECT_EQ(read_file_text(cached), old);
    // Clearing comes first, so that the toggle asks for a patch with no file chosen and is
    // answered with a reason.
    launcher_model_clear_rom_patch(&m);
    launcher_model_toggle_rom_patch(&m);
    EXPECT_STREQ(m.rom_patch_status, "Select a patch file first.");
}

TEST_F(LauncherModelPatches, KilledWritersLeaveOldOrNewFiles)
{
    LauncherModel& m = verified("bps_1", (dir_ / "cache").string());
    const std::string card = (dir_ / "card.mcd").string(), cached = (dir_ / "cache" / cache_name()).string(),
                      password = (dir_ / "game.sav").string();
    // The path can only be set after verified(), which zeroes info_; as init() has already run by
    // then, the model is given it directly too.
    info_.password_save_path = password.c_str();
    m.password_save_path = password.c_str();
    // Both old files are filled with one letter, so a partly overwritten file matches neither the
    // old nor the new version.
    const std::vector<u8> old_card(131072, 'k'), old_cache(70000, 'o');
    write_file(card, old_card);
    write_file(cached, old_cache);
    std::vector<u8> new_card(131072);
    // The expected new card is built in memory by the format code, with no file involved.
    skiffui_memcard_build(new_card.data());
    const std::vector<u8> want = read_file_bytes(want_);
    const char* const passwords[2] = {"1111 2222 3333", "8888-7777-6666"};
    std::vector<u8> password_files[2];
    // Committing each password once records its finished file. It also leaves the second one on
    // disk, so the password file is valid before the first kill.
    for (int i = 0; i < 2; i++) {
        launcher_model_password_commit(&m, passwords[i]);
        password_files[i] = read_file_bytes(password);
        ASSERT_EQ(password_files[i].size(), 2048u);
    }

    // A fixed seed repeats the same delays in each run, though where a kill lands still depends on
    // scheduling.
    std::mt19937 rng(20261228);
    int kills = 0;
    for (int round = 0; round < 60; round++) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The loop has no exit, so the child can't fall back into the test runner; it ends by
            // a signal. Each fork starts from the parent's unchanged model, and i & 1 alternates
            // the two passwords.
            for (unsigned i = 0;; i++) {
                launcher_model_new_memcard(&m, 0, card.c_str());
                launcher_model_prepare_rom_patch(&m);
                launcher_model_password_commit(&m, passwords[i & 1]);
            }
        }
        // The delay lies between 500 and 20,499 microseconds, so kills can land at different
        // points of the three writes.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + rng() % 20000));
        kill(pid, SIGKILL);
        int status = 0;
        // The child must be reaped before the files are read; until then it could still be writing
        // between two reads.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        kills += WIFSIGNALED(status);
        const std::vector<u8> c = read_file_bytes(card), p = read_file_bytes(cached), w = read_file_bytes(password);
        // Files are not reset between rounds, so both versions stay acceptable throughout: a round
        // killed early may find the new file of an earlier round.
        ASSERT_TRUE(c == old_card || c == new_card) << "round " << round << ": card of " << c.size() << " bytes";
        ASSERT_TRUE(p == old_cache || p == want) << "round " << round << ": cache of " << p.size() << " bytes";
        ASSERT_TRUE(w == password_files[0] || w == password_files[1]) << "round " << round;
    }
    // A child that ended by a normal exit would not be counted.
    EXPECT_EQ(kills, 60);
    EXPECT_EQ(read_file_bytes(card), new_card) << "the writer got as far as the first card";
}

TEST_F(LauncherModelPatches, AddOnAudioCopyBecomesTheImage)
{
    verified("ips_records", (dir_ / "cache").string());
    // The output begins with the CRC-32 as eight hex digits, which are parsed in base 16 below.
    const ProcessRun crc = run_process({"/usr/bin/python3", k_ref, "digests", image_});
    ASSERT_EQ(crc.status, 0) << crc.err;
    info_.rom_crc32 = (uint32_t)std::stoul(crc.out.substr(0, 8), nullptr, 16);
    info_.rom_crc32_valid = 1;
    info_.has_msu1 = 1;
    info_.msu1_patch_path = patch_.c_str();
    // The offer is decided from the host info, so the model is initialised again after the add-on
    // fields are set.
    LauncherModel* x = &init(&info_, nullptr, image_.c_str());
    ASSERT_TRUE(x->msu1_patch_offered);
    launcher_model_apply_msu1_patch(x);
    const std::string copy = (dir_ / "game.msu1.sfc").string();
    EXPECT_EQ(run_process({"cmp", copy, want_}).status, 0);
    // The patched copy gets its own name beside the image and takes its place as the chosen ROM.
    EXPECT_STREQ(x->rom_path, copy.c_str());
    EXPECT_TRUE(x->msu1_patch_done);
    EXPECT_FALSE(x->msu1_patch_offered);

    // A patch that is not IPS leaves the image as it was; skipping ends the offer.
    const std::string bps = (dir_ / "bps_1.patch").string();
    info_.msu1_patch_path = bps.c_str();
    x = &init(&info_, nullptr, image_.c_str());
    // The copy from the first half would make the existence check below meaningless, so it goes
    // before the second attempt.
    std::filesystem::remove(copy);
    launcher_model_apply_msu1_patch(x);
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_STREQ(x->rom_path, image_.c_str());
    launcher_model_skip_msu1_patch(x);
    EXPECT_FALSE(x->msu1_patch_offered);
    EXPECT_TRUE(x->msu1_patch_done);
}

TEST(LauncherModelPatchNames, ExtensionsAndAddOnCopies)
{
    // A whole-file read: an empty file gives a buffer of its own and length 0.
    ScratchDir dir;
    write_file(dir / "empty", std::string());
    uint8_t* data = nullptr;
    // Starts at a value other than 0, so the check proves that the function wrote the length.
    size_t length = 7;
    ASSERT_EQ(lm_read_whole_file((dir / "empty").c_str(), &data, &length), 1);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(length, 0u);
    // The buffer belongs to the caller and is released with free, even when the file was empty.
    std::free(data);
    EXPECT_EQ(lm_read_whole_file((dir / "missing").c_str(), &data, &length), 0);

    struct Case {
        const char* path;
        const char* extension;
        const char* copy;
    };
    // An extension counts up to 12 characters with its dot: ".12345678901" is kept, while
    // ".123456789012" has 13 and gives ".rom". The copy's name has no such limit and puts ".msu1"
    // before the last dot of the file name. Dots in folder names don't count, and a backslash
    // separates folders as "/" does.
    const Case cases[] = {
        {"dir.old/game", ".rom", "dir.old/game.msu1"},
        {"game.sfc", ".sfc", "game.msu1.sfc"},
        {"game.verylongextension", ".rom", "game.msu1.verylongextension"},
        {"roms/Game.sfc", ".sfc", "roms/Game.msu1.sfc"},
        {"Game", ".rom", "Game.msu1"},
        {"a\\b.c\\Game.smc", ".smc", "a\\b.c\\Game.msu1.smc"},
        {"x.12345678901", ".12345678901", "x.msu1.12345678901"},
        {"x.123456789012", ".rom", "x.msu1.123456789012"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(lm_path_extension(c.path), c.extension) << c.path;
        // The call passes no size, so the buffer must have room for the path, the added ".msu1"
        // and the terminating zero.
        char copy[600];
        lm_msu1_target_path(c.path, copy);
        EXPECT_STREQ(copy, c.copy) << c.path;
    }
}

} // namespace
