// Disc validation on the test discs the build makes (xorriso and our raw-sector tool, a cue
// sheet, a chdman CHD): the launch check's "Disc Image Not Found" and "Disc Image Warning"
// texts, the launcher check's statuses, roster indices, expected serials and region labels.
#include <gtest/gtest.h>

#include <cstring>

#include "host/host_settings.h"
#include "host/startup/startup_disc.h"
#include "runtime/media/disc/disc_content.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

const fs::path k_discs = CORVANE_TEST_DISC_DIR;

// Puts the process-wide disc settings into a known state at both ends of a test, also when an
// assertion leaves it early. g_netplay_disc_expect is not among them; the test that sets it clears
// it itself.
struct DiscGlobals {
    DiscGlobals() { reset(); }
    ~DiscGlobals() { reset(); }
    static void reset()
    {
        g_disc_serials.clear();
        g_disc_netplay_fps.clear();
        g_lnch_expected_serial.clear();
        g_lnch_has_crc = false;
        g_lnch_expected_crc = 0;
        g_lnch_netplay_available = false;
        CorvaneV4::required_disc_sha256().clear();
        CorvaneV4::required_disc_fps().clear();
        // Set on destruction too, so headless stays on for tests that follow in the same process.
        g_headless = true;
    }
};

std::string launch_check(const fs::path& disc, const std::string& serial, bool* ok)
{
    // The capture has to begin before the check runs, and is ended here on each call so that the
    // next one can start afresh.
    testing::internal::CaptureStderr();
    *ok = validate_disc_for_launch(disc, serial);
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(StartupDisc, LaunchCheck)
{
    DiscGlobals g;
    bool ok = false;
    const fs::path missing = k_discs / "no such disc.cue";
    std::string err = launch_check(missing, "SLUS-12345", &ok);
    EXPECT_FALSE(ok);
    // rfind with position 0 tests for a prefix: it yields 0 only if the text starts with the
    // title.
    EXPECT_EQ(err.rfind("Disc Image Not Found: ", 0), 0u) << err;
    EXPECT_NE(err.find("\n\nSelected path:\n" + missing.string() + "\n"), std::string::npos) << err;

    // A cue sheet, a plain image, a CHD and a raw track must give the same answer: each is read
    // and found to carry SLUS-12345, so nothing is printed.
    for (const char* name : {"Test Disc.cue", "disc.iso", "disc_default.chd", "Test Disc (Track 1).bin"}) {
        SCOPED_TRACE(name);
        err = launch_check(k_discs / name, "SLUS-12345", &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(err, "");
        err = launch_check(k_discs / name, "", &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(err, "") << "no ID expected, nothing to warn about";
    }
    // Given in lower case on purpose: the warning quotes the ID as SLES-99999.
    err = launch_check(k_discs / "disc.iso", "sles-99999", &ok);
    EXPECT_TRUE(ok) << "a readable disc that is not the game still launches";
    EXPECT_EQ(err.rfind("Disc Image Warning: ", 0), 0u) << err;
    EXPECT_NE(err.find("\n\nThis may be the wrong game or a corrupt image. The runtime will try to run it anyway.\n"),
              std::string::npos);
    // The warning has more than one possible wording, so the ID is checked only when the text
    // speaks of an expected one.
    if (err.find("expected game ID") != std::string::npos) {
        EXPECT_NE(err.find("does not contain the expected game ID SLES-99999 in the early disc metadata."),
                  std::string::npos)
            << err;
    }

    // A serial table without the disc's stem expects no ID: no warning.
    g_disc_serials["OTHER DISC"] = "SLES-99999";
    err = launch_check(k_discs / "disc.iso", "SLES-99999", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(err, "");

    // A pinned SHA-256, 64 hex digits, that disc.iso does not meet. The serial passed is empty, so
    // the refusal comes from the pin alone, and unlike a wrong ID it stops the launch.
    CorvaneV4::required_disc_sha256() = {std::string(64, '0')};
    err = launch_check(k_discs / "disc.iso", "", &ok);
    EXPECT_FALSE(ok) << "a disc that fails the pinned content stops the launch";
    EXPECT_EQ(err.rfind("corvane: ", 0), 0u) << err;
}

TEST(StartupDisc, LauncherCheck)
{
    DiscGlobals g;
    SkiffLauncherCDiscVerify v;
    // Without a path or a record the call returns 0. An empty path is no choice here, unlike in
    // the BIOS check, where it selects the bundled one.
    EXPECT_EQ(ae_disc_verify(nullptr, &v), 0);
    EXPECT_EQ(ae_disc_verify("", &v), 0);
    EXPECT_EQ(ae_disc_verify("x", nullptr), 0);

    // Returns the verdict: 1 for a match, 2 for a warning, 3 for a missing file, a wrong ID or
    // failed pinned content. The path is stored in g_launcher_disc_path even when the verdict is
    // 3.
    auto check = [&](const fs::path& disc) {
        std::memset(&v, 0x55, sizeof v);
        EXPECT_EQ(ae_disc_verify(disc.c_str(), &v), 1);
        EXPECT_EQ(g_launcher_disc_path, disc.string());
        return v.verdict;
    };
    g_lnch_expected_serial = "SLUS-12345";
    EXPECT_EQ(check(k_discs / "Test Disc.cue"), 1);
    EXPECT_STREQ(v.serial, "SLUS-12345");
    EXPECT_EQ(v.iso_header_ok, 1);
    EXPECT_EQ(v.expected_match, 1) << "netplay not offered";
    EXPECT_EQ(check(k_discs / "disc_default.chd"), 1);
    EXPECT_EQ(check(k_discs / "missing.iso"), 3);
    EXPECT_STREQ(v.serial, "SLUS-12345") << "the expected ID when none was read";
    g_lnch_expected_serial = "SLES-99999";
    // Stricter than the launch check, which lets a disc with the wrong ID start after a warning.
    EXPECT_EQ(check(k_discs / "disc.iso"), 3);
    g_lnch_expected_serial = "SLUS-12345";
    // The expected CRC-32 counts only with this flag on; the checks above passed with it off and
    // an expected value of 0. The right ID is restored first, leaving the sum as the sole
    // difference.
    g_lnch_has_crc = true;
    g_lnch_expected_crc = 0xDEADBEEF;
    EXPECT_EQ(check(k_discs / "disc.iso"), 2) << "a CRC-32 that differs only warns";
    // Turned off again so that the next verdict comes from the pinned content alone.
    g_lnch_has_crc = false;
    CorvaneV4::required_disc_sha256() = {std::string(64, '0')};
    EXPECT_EQ(check(k_discs / "disc.iso"), 3);
    EXPECT_EQ(v.expected_match, 0);
    EXPECT_NE(v.note[0], 0) << "the requirement's reason";
}

TEST(StartupDisc, RosterSerialsAndRegions)
{
    DiscGlobals g;
    const std::vector<fs::path> roster = {"discs/Disc One.cue", "other/DISC two.bin"};
    // Compares file names without folder, extension or case: "disc TWO.CUE" and "DISC two.bin"
    // share a stem, which gives index 1.
    EXPECT_EQ(roster_index_for_disc(roster, "/elsewhere/disc TWO.CUE"), 1);
    EXPECT_EQ(roster_index_for_disc(roster, "disc one.iso"), 0);
    EXPECT_EQ(roster_index_for_disc(roster, "disc three.cue"), -1);
    EXPECT_EQ(roster_index_for_disc(roster, ""), -1);

    EXPECT_EQ(expected_serial_for_disc("a/Disc.cue", "SLUS-1"), "SLUS-1");
    // Keys are upper-case stems, so "x/disc two.bin" is looked up as "DISC TWO". While the table
    // is empty, the fallback serial is returned as given.
    g_disc_serials["DISC TWO"] = "SLUS-2";
    EXPECT_EQ(expected_serial_for_disc("x/disc two.bin", "SLUS-1"), "SLUS-2");
    // One entry is enough to switch the fallback off: a disc not listed then expects no ID, and
    // the launch check stays silent about it.
    EXPECT_EQ(expected_serial_for_disc("x/disc one.bin", "SLUS-1"), "") << "missing from a configured table";

    g_netplay_disc_expect.required_disc_fp = "default";
    g_disc_netplay_fps["DISC TWO"] = "two";
    EXPECT_EQ(netplay_expect_for_disc("Disc Two.cue").required_disc_fp, "two");
    // Unlike the serial table, a miss here falls back to the default fingerprint.
    EXPECT_EQ(netplay_expect_for_disc("Disc One.cue").required_disc_fp, "default");
    g_netplay_disc_expect = {};

    // The prefix decides, in either case and with or without a number. LSP is enough with three
    // letters, while SL and SLP are too short to name a region and give an empty label, as does an
    // unknown prefix.
    const std::pair<const char*, const char*> regions[] = {
        {"slus-00001", "(USA)"}, {"SCUS", "(USA)"}, {"LSP", "(USA)"}, {"LSP-1", "(USA)"}, {"SCES-1", "(Europe)"},
        {"SLES", "(Europe)"}, {"SLPM-8", "(Japan)"}, {"scps", "(Japan)"}, {"SL", ""}, {"ABCD-1", ""}, {"SLP", ""},
    };
    for (const auto& [serial, label] : regions)
        EXPECT_EQ(region_label_from_serial(serial), label) << serial;
    EXPECT_EQ(session_disc_path("a/b.cue"), "a/b.cue") << "no derived disc";
}
