// How the process ends at boot: bad BIOS files with the exact message and status 1,
// never a crash, a good one boots, and a fatal stop leaves its line in psx_crash.txt.
// Runs the boot probe in a subprocess on files the test writes.
#include "tests/support/machine_fixture.h"
#include "tests/support/files.h"

#include <fstream>
#include <iterator>

namespace {

struct ProbeResult {
    int status;
    std::string out, err;
};

// Runs the probe with the given arguments (already quoted) in the temporary folder.
ProbeResult run_probe_args(const std::string& args)
{
    std::string dir = ::testing::TempDir();
    std::string tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string out = dir + tag + ".probe.out", err = dir + tag + ".probe.err";
    std::string cmd = "cd '" + dir + "' && '" + CORVANE_BOOT_PROBE + "' " + args + " >'" + out + "' 2>'" + err + "'";
    int raw = std::system(cmd.c_str());
    return {raw >> 8, read_file_text(out), read_file_text(err)};
}

ProbeResult run_probe(const std::string& bios) { return run_probe_args("'" + bios + "'"); }

TEST(BiosFile, BadFilesGetTheExactMessageAndStatusOne)
{
    std::string missing = ::testing::TempDir() + "no_such_bios.bin";
    std::remove(missing.c_str());
    std::string short_file = write_test_file("bios_short.bin", std::vector<u8>(524287, 0x5A));
    std::string empty_file = write_test_file("bios_empty.bin", std::vector<u8>{});
    struct Case {
        std::string path, err;
    } cases[] = {
        {missing, "FATAL: cannot open BIOS file: " + missing + "\n"},
        {short_file, "FATAL: BIOS file " + short_file + " is 524287 bytes (expected 524288)\n"},
        {empty_file, "FATAL: BIOS file " + empty_file + " is 0 bytes (expected 524288)\n"},
        {::testing::TempDir(), "FATAL: BIOS file " + ::testing::TempDir() + " is 0 bytes (expected 524288)\n"},
    };
    for (const Case& c : cases) {
        ProbeResult r = run_probe(c.path);
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST(BiosFile, FullImageBootsAndLongerFilesUseTheFirst512KiB)
{
    ProbeResult r = run_probe(test_bios_path());
    u32 sum = 0;
    for (u32 i = 0; i < PSX_BIOS_SIZE / 4; i++)
        sum += test_bios_word(i);
    char expect[64];
    std::snprintf(expect, sizeof expect, "bios ok, word sum %08X\n", sum);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expect);
    EXPECT_EQ(r.err, "");

    std::vector<u8> longer(PSX_BIOS_SIZE + 100, 0);
    longer[0] = 1;
    ProbeResult l = run_probe(write_test_file("bios_long.bin", longer));
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(l.out, "bios ok, word sum 00000001\n");
}

TEST(FatalHalt, WritesTheCrashLineAndExitsWithStatusOne)
{
    std::string crash = ::testing::TempDir() + "psx_crash.txt";
    std::remove(crash.c_str());
    ProbeResult r = run_probe_args("--fatal 'DMA ch2 insane transfer length'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file_text(crash), "DMA ch2 insane transfer length\n");
    EXPECT_EQ(r.err, "corvane runtime: FATAL: DMA ch2 insane transfer length\n");
}

} // namespace
