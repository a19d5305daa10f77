// Plan installation: a plan that is not ok, the netplay resource check, the sector index,
// stock-range checks on BIN/cue, Mode 1, cooked .iso and chdman CHD images against digests
// Python computes over the same byte ranges, and the derived disc built by Debian's xdelta3
// from a delta xdelta3 made between two test volumes: cached by size, rebuilt when the size
// is wrong, every failure leaving the committed plan, the effective disc and the cache as
// they were and no temporary file behind.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/mods/runtime/live_fixture.h"
#include "tests/support/process_run.h"

using namespace CorvaneV4;
namespace fs = std::filesystem;

namespace {

std::string sha256sum(const fs::path& p) { return run_process({"sha256sum", p.string()}).out.substr(0, 64); }

// Python's digest of the bytes a stock range covers: raw images by file position, user
// ranges of 2,352-byte images mapped past each sector's header (16 bytes in a Mode 1 sector,
// 24 in a Mode 2 one), CHDs read from the BIN they were made from.
std::string python_range_digest(const fs::path& image, bool chd, bool user, uint64_t offset, uint64_t length)
{
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import hashlib, sys\n"
         "d = open(sys.argv[1], 'rb').read(); chd, user, off, n = [int(a) for a in sys.argv[2:]]\n"
         "mapped = user and len(d) % 2352 == 0\n"
         "head = lambda b: 16 if d[b + 15] == 1 else 24\n"
         "pos = lambda u: (u % 2048) + (u // 2048) * 2352 + head((u // 2048) * 2352) if mapped else u\n"
         "print(hashlib.sha256(bytes(d[pos(u)] for u in range(off, off + n))).hexdigest())\n",
         image.string(), chd ? "1" : "0", user ? "1" : "0", std::to_string(offset), std::to_string(length)});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, 64);
}

ModResolution checked_overlay(ModPatchTarget target, uint64_t offset, uint64_t length, const std::string& digest)
{
    ModResolution::Overlay o = disc_overlay(target, offset, std::vector<uint8_t>(size_t(length), 0x11));
    o.expected_sha256 = digest;
    return plan_of({}, {o});
}

std::string tmp_files(const fs::path& folder)
{
    std::string names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().find(".tmp.") != std::string::npos)
            names += e.path().filename().string() + " ";
    return names;
}

} // namespace

TEST(PlanInstall, APlanThatIsNotOkLeavesTheCommittedOne)
{
    LiveDisc live(effective_file("eff.iso"));
    ModResolution good = plan_of({disc_write(ModPatchTarget::disc_user, 4096, {1}, {2})});
    ASSERT_TRUE(live.install(good));
    ModResolution bad;
    bad.errors = {"a", "b"};
    bad.implicit_features.push_back({"q", "g", "r", "h"});
    std::string error;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(live.install(bad, &error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "corvane: mod feature q/g activated implicitly (required by r/h)\n");
    EXPECT_EQ(error, "a\nb");
    EXPECT_EQ(LiveDisc::mods().last_error, "a\nb");
    EXPECT_EQ(mod_runtime_fingerprint(), k_test_fp);
    EXPECT_EQ(LiveDisc::mods().plan.writes.size(), 1u);
    EXPECT_EQ(LiveDisc::mods().user_write_sectors.count(2), 1u);
    EXPECT_EQ(LiveDisc::mods().last_resolution.errors, bad.errors);
}

TEST(PlanInstall, NetplayNeedsVerifiedResources)
{
    LiveDisc live(effective_file("eff.iso"));
    ModResolution plan = plan_with_resource({1, 2, 3}, "r");
    plan.resources.push_back(plan.resources.front());
    plan.resources.back().resource_id = "unverified";
    plan.resources.back().sha256.clear();
    plan.resources.back().media = nullptr;
    std::string error;
    EXPECT_FALSE(mod_live::install_plan(plan, false, true, &error));
    EXPECT_EQ(error, "p/f: netplay requires a verified size and SHA-256 for resource unverified");
    EXPECT_TRUE(mod_live::install_plan(plan, false, false, &error)) << error;
}

TEST(PlanInstall, TheSectorIndex)
{
    LiveDisc live(effective_file("eff.iso"));
    const auto raw = ModPatchTarget::disc_raw, user = ModPatchTarget::disc_user;
    ModResolution plan = plan_of({disc_write(ModPatchTarget::main_exe, 4096, {1}, {2}), disc_write(user, 4096, {1}, {2}),
                                  disc_write(raw, 4096, {1}, {2}), disc_write(user, 4097, {1}, {2})},
                                 {disc_overlay(user, 1000, std::vector<uint8_t>(2048)),
                                  disc_overlay(raw, 2352 * 3 - 1, std::vector<uint8_t>(2)),
                                  disc_overlay(user, 2048, std::vector<uint8_t>(1)),
                                  disc_overlay(user, 4095, std::vector<uint8_t>(2))});
    ASSERT_TRUE(live.install(plan));
    const mod_live::RuntimeMods& m = LiveDisc::mods();
    using Index = mod_live::SectorIndex;
    EXPECT_EQ(m.user_write_sectors, (Index{{2, {1, 3}}}));
    EXPECT_EQ(m.raw_write_sectors, (Index{{1, {2}}}));
    EXPECT_EQ(m.user_overlay_sectors, (Index{{0, {0}}, {1, {0, 2, 3}}, {2, {3}}}));
    EXPECT_EQ(m.raw_overlay_sectors, (Index{{2, {1}}, {3, {1}}}));
}

TEST(PlanInstall, StockRangesAgainstPython)
{
    const auto raw = ModPatchTarget::disc_raw, user = ModPatchTarget::disc_user;
    const struct {
        const char* disc;
        const char* bytes; // the file Python reads
        bool chd;
    } images[] = {{"eff.cue", "eff.bin", false}, {"eff_mode1.bin", "eff_mode1.bin", false},
                  {"eff.iso", "eff.iso", false}, {"eff.chd", "eff.bin", true}};
    const struct {
        ModPatchTarget target;
        uint64_t offset, length;
    } ranges[] = {{user, 2040, 16}, {user, 20 * 2048 + 5, 5000}, {raw, 2340, 30}, {raw, 30 * 2352, 4704}, {user, 0, 1}};
    for (const auto& image : images) {
        LiveDisc live(effective_file(image.disc));
        for (const auto& r : ranges) {
            SCOPED_TRACE(std::string(image.disc) + " " + std::to_string(r.offset) + "+" + std::to_string(r.length));
            std::string digest;
            if (image.chd && r.target == raw) {
                // Whole raw sectors: the BIN's bytes as they stand.
                digest = python_range_digest(effective_file(image.bytes), false, false, r.offset, r.length);
            } else {
                digest = python_range_digest(effective_file(image.bytes), image.chd, r.target == user, r.offset,
                                             r.length);
            }
            std::string error;
            EXPECT_TRUE(live.install(checked_overlay(r.target, r.offset, r.length, digest), &error)) << error;
            digest[10] = digest[10] == '0' ? '1' : '0';
            EXPECT_FALSE(live.install(checked_overlay(r.target, r.offset, r.length, digest), &error));
            EXPECT_EQ(error, "p/f: stock overlay range checksum failed");
        }
        std::string error;
        const uint64_t size = fs::file_size(effective_file(image.chd ? image.bytes : image.disc == std::string("eff.cue")
                                                                                         ? "eff.bin"
                                                                                         : image.disc));
        EXPECT_FALSE(live.install(checked_overlay(raw, size - 10, 11, std::string(64, '0')), &error));
        EXPECT_EQ(error, image.chd ? "overlay expected range exceeds stock CHD"
                                   : "overlay expected range exceeds stock image");
    }
    // An overlay without a stock digest is not checked.
    LiveDisc live(effective_file("eff.iso"));
    EXPECT_TRUE(live.install(checked_overlay(user, 1u << 30, 4, "")));
    // A cue sheet naming a missing file.
    ScratchDir dir;
    write_file(dir / "gone.cue", std::string("FILE \"gone.bin\" BINARY\n"));
    LiveDisc::mods().hashed_disc_path = dir / "gone.cue";
    std::string error;
    EXPECT_FALSE(live.install(checked_overlay(user, 0, 4, std::string(64, '0')), &error));
    EXPECT_EQ(error, "cannot open stock image range: " + (dir / "gone.bin").string());
}

TEST(PlanInstall, DerivedDiscBuiltCachedAndRebuilt)
{
    ScratchDir work;
    const fs::path patch = work / "delta.vcdiff";
    const ProcessRun made = run_process({"xdelta3", "-e", "-s", effective_file("eff.iso").string(),
                                         effective_file("eff_target.iso").string(), patch.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    LiveDisc live(effective_file("eff.iso"));
    ModResolution plan = plan_of({});
    plan.derived_discs.push_back({"vcdiff", patch, sha256sum(patch), fs::file_size(effective_file("eff_target.iso")),
                                  sha256sum(effective_file("eff_target.iso")), "p"});
    const fs::path cache_dir = live.dir() / "mods" / "cache";
    const fs::path cache = cache_dir / (std::string(k_test_fp) + ".bin");
    // The decoder beside the folder that holds the mods folder, CORVANE_XDELTA3 being empty.
    fs::create_symlink("/usr/bin/xdelta3", live.dir() / "xdelta3");
    setenv("CORVANE_XDELTA3", "", 1);
    std::string error;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(live.install(plan, &error)) << error;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "corvane: building derived disc for p...\ncorvane: cached derived disc " + cache.string() + "\n");
    EXPECT_EQ(sha256sum(cache), sha256sum(effective_file("eff_target.iso")));
    EXPECT_EQ(mod_runtime_effective_disc_path(), cache);
    EXPECT_EQ(tmp_files(cache_dir), "");

    // Found by its size: no decoder needed, nothing printed.
    setenv("CORVANE_XDELTA3", "/nonexistent/xdelta3", 1);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(live.install(plan, &error)) << error;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A cache file of another size is rebuilt; while no decoder can be found it stays.
    fs::resize_file(cache, 1000);
    EXPECT_FALSE(live.install(plan, &error));
    EXPECT_EQ(error, "this mod needs the trusted xdelta3 decoder, but it is missing: /nonexistent/xdelta3");
    EXPECT_EQ(fs::file_size(cache), 1000u);
    EXPECT_EQ(mod_runtime_effective_disc_path(), cache) << "the committed effective disc stays";
    const fs::path failing = work / "fail3";
    write_file(failing, std::string("#!/bin/sh\necho partial > \"$7\"\nexit 3\n"));
    fs::permissions(failing, fs::perms::owner_all);
    setenv("CORVANE_XDELTA3", failing.c_str(), 1);
    // A leftover of another process is never touched.
    write_file(cache_dir / (std::string(k_test_fp) + ".tmp.1"), std::string("other"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(live.install(plan, &error));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, "trusted xdelta3 decoder failed with exit code 3");
    EXPECT_EQ(tmp_files(cache_dir), std::string(k_test_fp) + ".tmp.1 ");
    EXPECT_EQ(fs::file_size(cache), 1000u);
    // A decoder whose output has the right size but other bytes.
    const fs::path liar = work / "liar";
    write_file(liar, "#!/bin/sh\nhead -c " + std::to_string(plan.derived_discs[0].output_size) +
                         " /dev/zero > \"$7\"\n");
    fs::permissions(liar, fs::perms::owner_all);
    setenv("CORVANE_XDELTA3", liar.c_str(), 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(live.install(plan, &error));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, "p: derived disc checksum failed");
    EXPECT_EQ(fs::file_size(cache), 1000u);
    EXPECT_EQ(tmp_files(cache_dir), std::string(k_test_fp) + ".tmp.1 ");
    // The real decoder rebuilds it.
    setenv("CORVANE_XDELTA3", "/usr/bin/xdelta3", 1);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(live.install(plan, &error)) << error;
    EXPECT_NE(testing::internal::GetCapturedStdout().find("building derived disc for p"), std::string::npos);
    EXPECT_EQ(sha256sum(cache), sha256sum(effective_file("eff_target.iso")));
    // A patch that is not the declared one.
    plan.derived_discs[0].patch_sha256[0] ^= 1;
    EXPECT_FALSE(live.install(plan, &error));
    EXPECT_EQ(error, "p: derived-disc patch checksum failed");
    unsetenv("CORVANE_XDELTA3");
}
