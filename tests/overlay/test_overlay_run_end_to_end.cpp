// Native overlay execution end to end: psx-run runs the overlay test program, which copies
// overlay A to 0x80100000 and calls it, copies overlay B over it, then A again, with a module
// made from A's image by the overlay module maker in the cache. Its output must equal the
// interpreted run's and the host build's; the counters and the native-call ring (parsed by
// Python's json) say which calls ran natively and what the shadow runs found.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/plat_exe_dir.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/overlay/overlay_cache.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

const std::string k_runner = std::string(CORVANE_BINARY_DIR) + "/app/psx-run";
const std::string k_guest = CORVANE_GUEST_DIR;
constexpr u32 k_xori_offset = 0x54; // A's last instruction on the path the program takes

// The summary psx-run prints of a run with the loader, read by Python: native dispatches,
// shadow runs, divergences, the native calls of A's entry, and the first record's kind, its
// register and the detail's register names.
const char k_summary_py[] = R"(import json, re, sys
err = open(sys.argv[1]).read()
m = re.search(r"overlay: (\d+) modules, (\d+) native dispatches, \d+ interpreted, (\d+) shadow runs, (\d+) divergences", err)
line = lambda tag: json.loads(err.split("psx-run: overlay %s: " % tag, 1)[1].split("\n", 1)[0])
shadow, detail, calls = line("shadow"), line("detail"), line("calls")
rec = shadow["records"][0] if shadow["records"] else {"kind": 0, "reg": -1}
entry = sum(1 for e in calls["recent"] if e["addr"] == "0x00100000")
print(m.group(1), m.group(2), m.group(3), m.group(4), entry, rec["kind"], rec["reg"],
      ",".join(r["name"] for r in detail["regs"]) or "-")
)";

class OverlayRunEndToEnd : public ::testing::Test {
protected:
    static inline ScratchDir* s_dir;
    static inline std::string s_host_out;

    static std::string version_dir(const fs::path& root)
    {
        char dir[1024];
        overlay_cache_version_dir(dir, sizeof dir, root.c_str(), "e2e", "gcc", 0);
        return dir;
    }

    // A module of image at 0x80100000 (entries: both of A's functions) in root's cache tree,
    // its manifest carrying crc.
    static void make_module(const fs::path& root, const fs::path& image, u32 crc)
    {
        const std::string out = version_dir(root), toolchain = plat_executable_dir() + "/overlay_toolchain";
        fs::create_directories(out);
        const ProcessRun made = run_process({"python3", toolchain + "/overlay_module_build.py", "--image", image.string(),
                                             "--base", "0x80100000", "--entry", "0x80100000", "--entry", mix_entry(),
                                             "--name", "00100000_0000000a", "--out-dir", out, "--toolchain", toolchain,
                                             "--compiler-file", toolchain + "/compiler.txt", "--pair-id", "0x77"},
                                            600000);
        ASSERT_EQ(made.status, 0) << made.err;
        char line[32];
        std::snprintf(line, sizeof line, "%08X", crc);
        const fs::path ranges = fs::path(out) / "00100000_0000000a.ranges";
        std::string text = read_file_text(ranges);
        for (size_t at = 0; (at = text.find("F ", at)) != std::string::npos; at += 2)
            text.replace(at + 11, 8, line);
        write_file(ranges, text);
        fs::permissions(ranges, fs::perms::owner_read | fs::perms::owner_write);
    }

    static std::string mix_entry()
    {
        const ProcessRun nm = run_process({"mipsel-linux-gnu-nm", k_guest + "/ovl_a.elf"});
        const size_t at = nm.out.find(" T ovl_a_mix");
        return at == std::string::npos ? "0" : "0x" + nm.out.substr(at - 8, 8);
    }

    static void SetUpTestSuite()
    {
        umask(022);
        s_dir = new ScratchDir();
        const std::vector<u8> image = read_file_bytes(k_guest + "/ovl_a.bin");
        ASSERT_GT(image.size(), k_xori_offset + 4);
        const u32 crc = crc32_compute(image.data(), image.size());
        make_module(*s_dir / "good", k_guest + "/ovl_a.bin", crc);
        // The same code with one instruction changed (xori v0,v0,0x5a becomes 0x5b), its
        // manifest naming the real bytes' CRC, so it is used for A's real code.
        std::vector<u8> bad = image;
        u32 word;
        std::memcpy(&word, bad.data() + k_xori_offset, 4);
        ASSERT_EQ(word, 0x3842005Au);
        word = 0x3842005Bu;
        std::memcpy(bad.data() + k_xori_offset, &word, 4);
        write_file(*s_dir / "bad.bin", std::string(bad.begin(), bad.end()));
        make_module(*s_dir / "bad", *s_dir / "bad.bin", crc);
        s_host_out = run_process({k_guest + "/guest_native_overlay_run"}).out;
    }

    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    struct Summary {
        std::string out, fields;
    };

    // Runs the program over a cache with environment assignments; the Python summary.
    static Summary run(const char* cache, std::vector<std::string> env)
    {
        std::vector<std::string> argv = {"env"};
        argv.insert(argv.end(), env.begin(), env.end());
        for (const char* a : {k_runner.c_str(), "--overlay-cache", "", "--game-id", "e2e", "--overlay-floor", "0x10000"})
            argv.emplace_back(a);
        argv[argv.size() - 5] = (*s_dir / cache).string();
        argv.push_back(k_guest + "/overlay_run.exe");
        const ProcessRun r = run_process(argv, 120000);
        EXPECT_EQ(r.status, 0) << r.err;
        write_file(*s_dir / "err.txt", r.err);
        write_file(*s_dir / "summary.py", std::string(k_summary_py));
        const ProcessRun py = run_process({"python3", (*s_dir / "summary.py").string(), (*s_dir / "err.txt").string()});
        EXPECT_EQ(py.status, 0) << py.err << r.err;
        return {r.out, py.out};
    }
};

TEST_F(OverlayRunEndToEnd, NativeRunsEqualInterpretedAndHostAndOnlyMatchingCodeRunsNatively)
{
    ASSERT_EQ(s_host_out, "a 00008f57\nb 4b8e61f7\na again 1833cd4d\n");
    // Native: A's three calls and its forty after B ran natively (43 entries), B's five,
    // over A's candidate gone stale, were interpreted.
    const Summary native = run("good", {});
    EXPECT_EQ(native.out, s_host_out);
    EXPECT_EQ(native.fields, "1 43 0 0 43 0 -1 -\n");
    // The native switch, the block list and the switch seeding it hold all of it back.
    for (const char* held : {"PSX_OVERLAY_NATIVE_OFF=1", "PSX_NATIVE_BLOCK=0x80100000", "PSX_NATIVE_BLOCK=7, 0xA0100000"}) {
        const Summary s = run("good", {held});
        EXPECT_EQ(s.out, s_host_out) << held;
        EXPECT_EQ(s.fields, "1 0 0 0 0 0 -1 -\n") << held;
    }
}

TEST_F(OverlayRunEndToEnd, ShadowRunsPassThirtyTwoComparisonsThenRunUnshadowed)
{
    const Summary s = run("good", {"PSX_OVERLAY_DIFF=1"});
    EXPECT_EQ(s.out, s_host_out);
    // 43 native calls: 32 native halves of shadow runs, then 11 plain ones.
    EXPECT_EQ(s.fields, "1 43 32 0 43 0 -1 -\n");
}

TEST_F(OverlayRunEndToEnd, AChangedInstructionIsOneRegisterDivergenceAndStaysInterpreted)
{
    const Summary s = run("bad", {"PSX_OVERLAY_DIFF=1"});
    EXPECT_EQ(s.out, s_host_out); // the interpreter's result stands
    // One shadow run, its native half the only native call; kind 2 on v0.
    EXPECT_EQ(s.fields, "1 1 1 1 1 2 2 v0\n");
    // Without shadow runs the wrong module would run and print another result.
    EXPECT_NE(run("bad", {}).out, s_host_out);
}

} // namespace
