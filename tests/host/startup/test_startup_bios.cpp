// BIOS resolution and validation on 512 KiB files forged to the known images' CRC-32s (four
// bytes patched, the sums checked with Python's zlib) and on other files: the launcher's
// check with every message, the launch check's refusals (headless: printed only; one
// windowed run under Xvfb shows its box, closed with a key by xdotool), the
// model-token lookup and the search near the executable.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "host/host_settings.h"
#include "host/startup/runtime_paths.h"
#include "host/startup/startup_bios.h"
#include "platform/plat_exe_dir.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "tests/host/startup/startup_tree.h"
#include "tests/support/crc_forge.h"
#include "tests/support/xvfb_display.h"

namespace fs = std::filesystem;

namespace {

// The first two sums are those the check reports as SCPH-1001 and SCPH-5500; the third matches no
// image the build accepts. The refusal texts below spell out 12345678, so a new value for k_other
// means changing those strings too.
constexpr u32 k_scph1001 = 0x37157331u, k_scph5500 = 0xFF3EEB8Cu, k_other = 0x12345678u;

fs::path forge(const fs::path& path, u32 crc) { return write_forged_bios(path, crc); }

// Takes the sum from Python's zlib instead of the host's own code, so an error shared by the
// forging and the check would still show. If python3 prints nothing, std::stoul throws and the
// calling test fails.
u32 python_crc(const fs::path& path)
{
    const ProcessRun r = run_process(
        {"python3", "-c", "import sys, zlib; print(zlib.crc32(open(sys.argv[1], 'rb').read()))", path.string()});
    return u32(std::stoul(r.out));
}

// The 1 expected from the call means that a record was filled in, not that the BIOS is good: a
// missing file also returns 1, and its verdict is in v.ok.
SkiffLauncherCBiosVerify verify(const std::string& path)
{
    SkiffLauncherCBiosVerify v;
    // A field the check left alone would keep its 0x55 bytes and fail the comparisons with 0 and
    // 1.
    std::memset(&v, 0x55, sizeof v); // the check clears the record first
    EXPECT_EQ(ae_bios_verify(path.c_str(), &v), 1);
    return v;
}

// The exact text, order included, that bios_accepted_images() gives once s_bios_exe_dir is set to
// the test executable's folder.
std::string accepted_all_known()
{
    return "SCPH-1001 (512 KB, built on first use), SCPH-5500 (512 KB, built on first use), SCPH-5501 (512 KB, built "
           "on first use), SCPH-5552 (512 KB, built on first use)";
}

} // namespace

TEST(StartupBios, LauncherCheck)
{
    ScratchDir dir;
    const fs::path p1001 = forge(dir / "a.bin", k_scph1001), p5500 = forge(dir / "b.bin", k_scph5500),
                   other = forge(dir / "c.bin", k_other);
    // Proves the forged files before the cases rely on them; a wrong patch would otherwise appear
    // below as a puzzling wrong message.
    EXPECT_EQ(python_crc(p1001), k_scph1001);
    EXPECT_EQ(python_crc(p5500), k_scph5500);
    EXPECT_EQ(python_crc(other), k_other);
    write_file(dir / "small.bin", std::vector<u8>(1000));
    // Computed at run time, so the expected message follows whatever image CORVANE_BIOS_ROM names.
    const u32 rom_crc = python_crc(CORVANE_BIOS_ROM);
    char rom_message[160];
    std::snprintf(rom_message, sizeof rom_message, "CRC32 %08X (this build expects SCPH-1001, CRC32 37157331).",
                  rom_crc);

    // A null record is refused with 0 even though the empty path itself is a valid choice, as the
    // first case shows.
    EXPECT_EQ(ae_bios_verify("", nullptr), 0);
    // The flags separate three outcomes: usable now (1, 0), a known image that must be prepared
    // first (0, 1), and unusable (0, 0). The empty path's case needs s_openbios_allowed to be on.
    struct Case {
        std::string path, message;
        int ok, needs_prepare;
    } cases[] = {
        {"", "Using bundled OpenBIOS.", 1, 0},
        {(dir / "missing.bin").string(), "BIOS file not found.", 0, 0},
        {(dir / "small.bin").string(), "BIOS must be exactly 524288 bytes (got 1000). Use SCPH1001.BIN.", 0, 0},
        {p1001.string(), "SCPH-1001 (CRC OK). Prepare it once for this build (about a minute); then it is ready every "
                         "launch.",
         0, 1},
        {p5500.string(), "SCPH-5500 (CRC OK). Prepare it once for this build (about a minute); then it is ready every "
                         "launch.",
         0, 1},
        {other.string(), "This BIOS is not compiled into this build and cannot be added to it. Use one this build "
                         "accepts, or clear the field for OpenBIOS.",
         0, 0},
        {CORVANE_BIOS_ROM, rom_message, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const SkiffLauncherCBiosVerify v = verify(c.path);
        EXPECT_STREQ(v.message, c.message.c_str());
        EXPECT_EQ(v.ok, c.ok);
        EXPECT_EQ(v.needs_build, 0) << "this host builds no game for a BIOS";
        EXPECT_EQ(v.not_required, 0);
        EXPECT_EQ(v.needs_prepare, c.needs_prepare);
        EXPECT_LE(std::strlen(v.message), 159u);
    }
    // The same empty path turns from accepted to refused with this flag. It is a global shared
    // with the other tests in the process, so it is set back at the end.
    s_openbios_allowed = false;
    EXPECT_STREQ(verify("").message, "PlayStation BIOS required (SCPH1001.BIN).");
    EXPECT_EQ(verify("").ok, 0);
    s_openbios_allowed = true;
}

TEST(StartupBios, LaunchCheckHeadless)
{
    ScratchDir dir;
    const fs::path other = forge(dir / "other.bin", k_other);
    // Headless, the refusal is printed as title, colon and text, which the capture can compare; a
    // box would wait for a key.
    g_headless = true;
    // With no executable folder known, the accepted list shrinks to the note about the shipped
    // BIOS.
    s_bios_exe_dir.clear();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(validate_bios_for_launch(other));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "BIOS Mismatch: That BIOS (524288 bytes, CRC32 12345678) is not an image this build was compiled "
              "from.\n\nThis build accepts: (this build ships its own BIOS)\n\nThe compiled-in code would execute "
              "against mismatched data and crash.\n");

    // This folder holds overlay_toolchain, which the discovery test links to, and with it set the
    // list names four images that can be built on first use.
    s_bios_exe_dir = plat_executable_dir();
    EXPECT_EQ(bios_accepted_images(), accepted_all_known());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(validate_bios_for_launch(dir / "missing.bin"));
    // A file that cannot be found gets the same mismatch text, with size and sum both reported as
    // 0.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("That BIOS (0 bytes, CRC32 00000000)"), std::string::npos);

    u32 crc = 1;
    u64 size = 1;
    EXPECT_EQ(bios_backend_for_file(CORVANE_BIOS_ROM, &crc, &size), psx_bios_bundled());
    EXPECT_EQ(size, 524288u);
    EXPECT_EQ(crc, python_crc(CORVANE_BIOS_ROM));
    // Passing also has an effect: psx_bios_image then carries the sum of the accepted file.
    EXPECT_TRUE(validate_bios_for_launch(CORVANE_BIOS_ROM));
    EXPECT_EQ(psx_bios_image.crc32, crc);
    s_bios_exe_dir.clear();
    g_headless = false;
}

TEST(StartupBios, ResolveByModelToken)
{
    ScratchDir dir;
    write_file(dir / "bios" / "scph1001.bin", std::string("x"));
    // The requested file does not exist; its SCPH1001 token leads to scph1001.bin in the bios
    // folder beside it, whatever the case. The one-byte content shows that this lookup goes by
    // name, not by size or sum.
    EXPECT_EQ(resolve_bios_path((dir / "PS-SCPH1001.BIN").c_str(), nullptr), dir / "bios" / "scph1001.bin");
    EXPECT_EQ(resolve_bios_path((dir / "SCPH-5501.BIN").c_str(), nullptr), dir / "SCPH-5501.BIN")
        << "an absolute path that names nothing comes back unchanged";
    EXPECT_EQ(resolve_bios_path("", nullptr), fs::path());
}

TEST(StartupBios, DiscoveryNearTheExecutable)
{
    StartupTree t;
    fs::copy_file(CORVANE_BIOS_ROM, t.bin() / "SCPH1001.BIN"); // never adopted: it is the built-in image
    // Lies in a firmware folder under an ancestor of the executable's folder, so finding it takes
    // a search upwards as well as beside the probe.
    const fs::path forged = forge(t.root() / "a" / "firmware" / "scph1001.bin", k_scph1001);
    EXPECT_EQ(t.run({t.probe().string(), "discover"}).out, "found=\n") << "no module may be built yet";
    // The files stay the same between the two runs; the linked toolchain and the "modules"
    // argument are what make the forged image eligible.
    fs::create_directory_symlink(fs::path(plat_executable_dir()) / "overlay_toolchain", t.bin() / "overlay_toolchain");
    EXPECT_EQ(t.run({t.probe().string(), "discover", "modules"}).out, "found=" + forged.string() + "\n");
}

TEST(StartupBios, WindowedMismatchShowsItsBox)
{
    std::string error;
    const std::string display = xvfb_display(&error);
    // Must come before the thread starts: a fatal assertion returns from the test, and destroying
    // a joinable std::thread ends the process.
    ASSERT_FALSE(display.empty()) << error;
    StartupTree t;
    const fs::path other = forge(t.root() / "other.bin", k_other);
    ProcessRun probe;
    // The probe blocks until its box is closed, so it runs on a thread while this one looks for
    // the window and presses the key. Leak detection is off in the child so that a leak report
    // cannot alter the status compared below.
    std::thread run([&] { probe = t.run({t.probe().string(), "bios", other.string()}, {"DISPLAY=" + display, "ASAN_OPTIONS=detect_leaks=0"}); });
    // xdotool's name search cannot read SDL's UTF-8 window names, so the window is found by
    // xwininfo's tree and xdotool only presses the key.
    std::string window;
    // Up to 300 looks with 100 ms between them, so the box has at least 30 seconds to appear.
    for (int i = 0; i < 300 && window.empty(); i++) {
        const ProcessRun tree = run_process({"xwininfo", "-root", "-tree"});
        const size_t at = tree.out.find("\"BIOS Mismatch\"");
        if (at != std::string::npos) {
            // Cuts the window id from the start of the title's line: from `   0x400003 "BIOS
            // Mismatch"` it takes 0x400003. On the first line rfind gives npos, and adding 1 wraps
            // to 0, the right start.
            const size_t line = tree.out.rfind('\n', at) + 1;
            const size_t id = tree.out.find_first_not_of(' ', line);
            window = tree.out.substr(id, tree.out.find(' ', id) - id);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // Not an ASSERT, since the thread must still be joined.
    EXPECT_FALSE(window.empty()) << "no window titled BIOS Mismatch";
    if (!window.empty())
        EXPECT_EQ(run_process({"xdotool", "key", "--window", window, "Return"}).status, 0);
    // The thread writes probe, so its fields may be read only after this join.
    run.join();
    EXPECT_EQ(probe.status, 1);
    EXPECT_EQ(probe.out, "valid=0\n");
    EXPECT_NE(probe.err.find("BIOS Mismatch: That BIOS (524288 bytes, CRC32 12345678)"), std::string::npos);
}
