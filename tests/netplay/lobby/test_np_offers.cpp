// The offers this player publishes: the BIOS offer from BIOS files found where start-up looks
// (forged to a registered retail image's CRC-32, which Python's zlib confirms), and the mod
// plan and mod offer of a modded room over a mods folder of test packages.
#include "host/startup/launcher_bridge.h"
#include "host/startup/startup_bios.h"
#include "mods/runtime/mod_launcher_provider.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "tests/mods/runtime/netplay_fixture.h"
#include "tests/netplay/lobby/np_match_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/crc_forge.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

#include <cstdio>
#include <string>

namespace fs = std::filesystem;

namespace {

using NpOffers = NpMatchTest;

// Returns the checksum as Python prints it, a decimal number, so the forged files are measured by
// code other than the forging helper. If the child exits with an error the result is 0 and its
// output is not parsed, since std::stoul throws on text without a number.
u32 zlib_crc(const fs::path& file)
{
    const ProcessRun r = run_process(
        {"python3", "-c", "import sys,zlib; print(zlib.crc32(open(sys.argv[1],'rb').read()))", file.string()});
    return r.status == 0 ? u32(std::stoul(r.out)) : 0;
}

// The built-in image's size and CRC-32 in a file of the caller's name.
void write_builtin_lookalike(const fs::path& path)
{
    // ASSERT_TRUE returns from the enclosing function, so this helper has to be void. A failure
    // here ends the helper but not the test that called it.
    const PsxBiosBackend* b = psx_bios_bundled();
    ASSERT_TRUE(b && b->image);
    std::vector<u8> img(b->image->size);
    // The filler is an arbitrary pattern that wraps at 256. It must be complete before force_crc32
    // runs, because a byte changed afterwards would change the checksum again.
    for (size_t i = 0; i < img.size(); i++)
        img[i] = u8(i * 13);
    force_crc32(img, b->image->crc32);
    write_file(path, img);
}

// The driver linked (or copied) into a folder of the test's: its executable folder is that one.
fs::path driver_in(const fs::path& dir)
{
    const fs::path exe = dir / "launcher_match_driver";
    std::error_code ec;
    // The error_code overload reports failure instead of throwing. A hard link cannot cross file
    // systems, so a scratch folder on another volume takes the copy below.
    fs::create_hard_link(LAUNCHER_MATCH_DRIVER, exe, ec);
    if (ec)
        fs::copy_file(LAUNCHER_MATCH_DRIVER, exe);
    return exe;
}

TEST(NpBiosOffer, FromTheFilesStartUpWouldFind)
{
    // The first five flags set the scene: path passed as an argument, path stored in bios.cfg,
    // file merely lying beside the driver, file being the built-in lookalike, and OpenBIOS
    // permitted. The last three numbers are the answers the driver must print.
    struct Case {
        const char* name;
        bool given, cached, near, builtin_only, openbios;
        int can_openbios, can_scph1001, prefer_openbios;
    } cases[] = {
        {"a folder with only the built-in image", true, false, false, true, true, 1, 0, 1},
        {"the retail image chosen", true, false, false, false, true, 1, 1, 0},
        {"found near the executable only", false, false, true, false, true, 1, 1, 1},
        {"remembered in bios.cfg", false, true, false, false, true, 1, 1, 0},
        {"no OpenBIOS allowed", false, false, true, false, false, 0, 1, 0},
        {"the built-in image remembered", false, true, false, true, true, 1, 0, 1},
        {"nothing anywhere", false, false, false, false, true, 1, 0, 1},
        {"a file that is no known image", true, false, false, false, true, 1, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScratchDir dir;
        // Each row uses the same file name, including the lookalike and the junk file. The answer
        // therefore has to come from the contents: SCPH1001.BIN holding the built-in image still
        // expects can_scph1001 to be 0.
        const fs::path exe = driver_in(dir.path()), bios = dir / "bios" / "SCPH1001.BIN";
        // The order matters: the lookalike rows also have given or cached set and would otherwise
        // fall through to the retail branch. The row with no flag but openbios writes no file at
        // all.
        if (k.builtin_only)
            write_builtin_lookalike(bios);
        else if (k.given && !k.can_scph1001)
            write_file(bios, std::string(1000, 'x'));
        else if (k.given || k.cached || k.near)
            write_forged_bios(bios, HOST_EXPECTED_BIOS_CRC);
        // The remembered path is relative and ends in a newline, and the file must be found all
        // the same.
        if (k.cached)
            write_file(dir / "bios.cfg", std::string("bios/SCPH1001.BIN\n"));
        // A dash takes the place of the path when the row gives none, so the driver's later
        // argument keeps its position.
        const ProcessRun r =
            run_process({exe.string(), "bios", k.given ? bios.string() : "-", k.openbios ? "1" : "0"});
        ASSERT_EQ(r.status, 0) << r.err;
        const u32 crc = k.can_scph1001 ? zlib_crc(bios) : 0;
        // Checks the forged file itself, apart from the driver, so a broken forgery is not
        // mistaken for a fault in the search.
        if (k.can_scph1001)
            EXPECT_EQ(crc, HOST_EXPECTED_BIOS_CRC);
        // The whole line is compared, newline included. With nothing to find it is "1 1 0 1 0";
        // with the retail image chosen it is "1 1 1 0" followed by the checksum in decimal.
        EXPECT_EQ(r.out, "1 " + std::to_string(k.can_openbios) + " " + std::to_string(k.can_scph1001) + " " +
                             std::to_string(k.prefer_openbios) + " " + std::to_string(crc) + "\n");
    }
}

// Packages "p0".."p<n-1>" with one feature each, on by default.
void write_packages(const fs::path& mods, int n)
{
    for (int i = 0; i < n; i++) {
        const std::string id = "p" + std::to_string(i);
        // The option's value of 3 is what later shows up in a plan: package p0 with feature f0
        // gives the feature text "f0=level~3".
        netplay_test::write_package(mods, {id, "1.0.0", netplay_test::feature("f" + std::to_string(i), true) +
                                                           netplay_test::int_option("f" + std::to_string(i), "level",
                                                                                    3)});
    }
}

// The mod runtime is process state: each plan runs in a child over its own folder.
TEST_F(NpOffers, TwelveEnabledPackagesFitTheCapsAndAThirteenthDoesNot)
{
    // Twelve is the last count that fits and thirteen the first that does not, so the two runs
    // stand on either side of the limit.
    for (int n : {12, 13}) {
        SCOPED_TRACE(n);
        ScratchDir dir;
        write_packages(dir / "mods", n);
        netplay_test::peer([&] {
            netplay_test::init_mods(dir / "mods");
            // Set before the caps are built, in the child, so the flag does not leak into other
            // tests.
            g_netplay_content_negotiation = 1;
            PsxLobbyMatchCaps caps = ae_netplay_caps_from_settings(nullptr);
            if (n == 12) {
                EXPECT_EQ(g_lnch_mod_plan_error, "");
                EXPECT_EQ(caps.mod_count, 12);
                EXPECT_EQ(std::string(caps.mods[0].id), "p0");
                EXPECT_EQ(std::string(caps.mods[0].feats), "f0=level~3");
                EXPECT_EQ(std::string(caps.mods[11].ver), "1.0.0");
                EXPECT_EQ(std::string(caps.mod_plan_fp).size(), 64u);
            } else {
                EXPECT_EQ(g_lnch_mod_plan_error, "too many enabled mods for lobby caps");
                // Too many mods empties the plan as a whole. It is not cut to the first twelve,
                // and the fingerprint stays an empty string.
                EXPECT_EQ(caps.mod_count, 0);
                EXPECT_EQ(caps.mod_plan_fp[0], 0);
            }
            // The offer lists every installed package (at most twelve).
            ae_np_refresh_mod_offer();
            const PsxLobbyModOffer* offer = psx_lobby_mod_offer();
            ASSERT_NE(offer, nullptr);
            EXPECT_EQ(offer->valid, 1);
            EXPECT_EQ(offer->count, 12);
            const SkiffLauncherCModProvider* provider = mod_runtime_launcher_provider();
            for (int i = 0; i < offer->count; i++) {
                SkiffLauncherCModPackage pkg{};
                SkiffLauncherCModVersion ver{};
                ASSERT_TRUE(provider->package_get(nullptr, i, &pkg));
                // Version index 0 is enough here because each test package is installed in a
                // single version.
                ASSERT_TRUE(provider->version_get(nullptr, pkg.id, 0, &ver));
                EXPECT_EQ(std::string(offer->pkgs[i].id), pkg.id) << "provider order";
                EXPECT_EQ(std::string(offer->pkgs[i].ver), "1.0.0");
                EXPECT_EQ(offer->pkgs[i].builtin, ver.removable ? 0u : 1u);
                EXPECT_EQ(offer->pkgs[i].size, 0u);
            }
        });
    }
}

// A modded host cannot publish or start while its plan has an error; the line says why.
TEST_F(NpOffers, PlanErrorBlocksPublishingAndStarting)
{
    ScratchDir dir;
    write_packages(dir / "mods", 13);
    netplay_test::peer([&] {
        netplay_test::init_mods(dir / "mods");
        g_netplay_content_negotiation = 1;
        LobbyRoomClient c;
        host_room();
        // Hosting may queue messages of its own. Emptying the queue here means that whatever is
        // found below was caused by the calls under test.
        clear_queue();
        testing::internal::CaptureStderr();
        // Changing the input delay is the trigger: it makes the host publish its caps again, which
        // is where the plan error is reported.
        ae_np_input_delay_set(nullptr, 8);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "corvane: cannot publish lobby mod plan: too many enabled mods for lobby caps\n");
        EXPECT_TRUE(queued("set_match_caps").empty());
        SkiffLauncherCSettings s{};
        // Captured only to keep the refusal's output out of the test log; the text is dropped
        // below.
        testing::internal::CaptureStdout();
        EXPECT_EQ(ae_np_request_start(nullptr, &s), -1);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(queued("start").empty());
    });
}

// A title profile's plan is its settings feature alone (its options as they stand here).
TEST_F(NpOffers, TitleProfilePlanIsItsSettingsFeature)
{
    struct Case {
        const char* name;
        const char* body; // the settings package's manifest tables, null: no such package
        const char* error;
        const char* feats;
    } cases[] = {
        {"no package", nullptr, "Title netplay settings package is unavailable", ""},
        {"no feature", "other", "Title netplay settings feature is unavailable", ""},
        {"the feature", "opts", "", "opts=level~3"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScratchDir dir;
        // These two packages are enabled as well, yet the successful row expects a mod count of 1,
        // which shows that they stay out of a title profile's plan.
        write_packages(dir / "mods", 2);
        if (k.body)
            netplay_test::write_package(dir / "mods", {"title.set", "2.0.0", netplay_test::feature(k.body, true) +
                                                                          netplay_test::int_option(k.body, "level", 3)});
        netplay_test::peer([&] {
            // Static storage keeps the profile valid for the rest of the child's life, whatever
            // registration does with the pointer. The names "title.set" and "opts" must match the
            // package written above, and the rows break that match one name at a time.
            static const ZUDIvaNetplayProfile profile = {"title.np", "1", 1, 1, 0, 1, nullptr, nullptr, 0,
                                                         "title.set", "opts", nullptr, nullptr};
            ASSERT_EQ(psx_mod_register_netplay_profile(&profile), 1);
            netplay_test::init_mods(dir / "mods");
            g_netplay_content_negotiation = 1;
            PsxLobbyMatchCaps caps{};
            caps.v = 1;
            // An empty error text marks the successful row, so the expected return value and mod
            // count both follow from it.
            EXPECT_EQ(ae_np_fill_caps_mod_plan(&caps), k.error[0] ? 0 : 1);
            EXPECT_EQ(g_lnch_mod_plan_error, k.error);
            EXPECT_EQ(caps.mod_count, k.error[0] ? 0 : 1);
            if (!k.error[0]) {
                EXPECT_EQ(std::string(caps.mods[0].id), "title.set");
                EXPECT_EQ(std::string(caps.mods[0].ver), "2.0.0");
                EXPECT_EQ(std::string(caps.mods[0].feats), k.feats);
                EXPECT_EQ(std::string(caps.mod_plan_fp).size(), 64u);
            }
        });
    }
    // A null target is refused with 0. This runs in the parent process, without a profile or a
    // mods folder.
    EXPECT_EQ(ae_np_fill_caps_mod_plan(nullptr), 0);
}

} // namespace
