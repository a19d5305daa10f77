// The overlay module maker end to end: an overlay blob compiled by gcc for the guest, put in
// guest RAM, made into a module by overlay_module_build.py and loaded; its manifest checked
// against Python's zlib.crc32 and its branches found by the GNU disassembler, whose delay
// slots the validation rule must keep inside the ranges.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/plat_exe_dir.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_candidates.h"
#include "runtime/overlay/overlay_loader.h"
#include "runtime/overlay/overlay_loader_log.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

constexpr u32 k_base = 0x80010000u;

const char k_overlay_c[] = R"(int tri(int n) { int s = 0; while (n > 0) { s += n; n--; } return s; }
int mix(int a, int b) { return a > b ? (a << 3) ^ b : b - a; }
)";

// The blob's bytes and the offsets of its two functions, from gcc, objcopy and nm.
struct Blob {
    std::vector<u8> bytes;
    u32 tri = 0, mix = 0;
};

Blob compile_blob(const fs::path& dir)
{
    Blob b;
    write_file(dir / "overlay.c", std::string(k_overlay_c));
    const std::string obj = (dir / "overlay.o").string(), bin = (dir / "overlay.bin").string();
    ProcessRun r = run_process({"mipsel-linux-gnu-gcc", "-march=r3000", "-mno-abicalls", "-msoft-float", "-fno-pic",
                                "-G0", "-O1", "-c", "-o", obj, (dir / "overlay.c").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run_process({"mipsel-linux-gnu-objcopy", "-O", "binary", "-j", ".text", obj, bin});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run_process({"mipsel-linux-gnu-nm", obj});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string addr, kind, name;
    while (lines >> addr >> kind >> name) {
        if (name == "tri")
            b.tri = u32(std::stoul(addr, nullptr, 16));
        if (name == "mix")
            b.mix = u32(std::stoul(addr, nullptr, 16));
    }
    b.bytes = read_file_bytes(bin);
    return b;
}

// Offsets of the words objdump shows as jumps or branches.
std::vector<u32> branch_offsets(const fs::path& bin)
{
    const ProcessRun r = run_process({"mipsel-linux-gnu-objdump", "-D", "-b", "binary", "-m", "mips:3000", "-EL",
                                      bin.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<u32> out;
    const std::regex insn(R"(^\s*([0-9a-f]+):\s+[0-9a-f]{8}\s+(\S+))");
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, insn))
            continue;
        const std::string op = m[2];
        if (op[0] == 'j' || op[0] == 'b')
            out.push_back(u32(std::stoul(m[1], nullptr, 16)));
    }
    return out;
}

TEST(OverlayModuleBuild, MadeModuleRegistersValidCandidatesOverItsBlob)
{
    umask(022);
    ScratchDir dir;
    const Blob blob = compile_blob(dir.path());
    ASSERT_FALSE(blob.bytes.empty());
    ASSERT_NE(blob.mix, 0u);
    std::memset(g_psx_ram, 0, 0x20000);
    std::memcpy(g_psx_ram + (k_base & 0x1FFFFF), blob.bytes.data(), blob.bytes.size());

    const fs::path out = dir / "gcc";
    const std::string toolchain = plat_executable_dir() + "/overlay_toolchain";
    char tri[16], mix[16];
    std::snprintf(tri, sizeof tri, "0x%08X", k_base + blob.tri);
    std::snprintf(mix, sizeof mix, "0x%08X", k_base + blob.mix);
    const ProcessRun made = run_process({"python3", toolchain + "/overlay_module_build.py", "--image",
                                         (dir / "overlay.bin").string(), "--base", "0x80010000", "--entry", tri,
                                         "--entry", mix, "--name", "00010000_0000abcd", "--out-dir", out.string(),
                                         "--toolchain", toolchain, "--compiler-file", toolchain + "/compiler.txt",
                                         "--pair-id", "0x5eed"},
                                        600000);
    ASSERT_EQ(made.status, 0) << made.err;
    const fs::path so = out / "00010000_0000abcd.so", ranges = out / "00010000_0000abcd.ranges";

    // Every F line's CRC is zlib's over the bytes of its ranges.
    const ProcessRun crc = run_process(
        {"python3", "-c",
         "import sys, zlib\nblob = open(sys.argv[1], 'rb').read()\nbad = 0\nentry = None\n"
         "for line in open(sys.argv[2]):\n    f = line.split()\n"
         "    if f and f[0] == 'F': entry = int(f[2], 16)\n"
         "    if f and f[0] == 'R':\n        s = int(f[1], 16) - 0x80010000\n"
         "        bad += zlib.crc32(blob[s:s + int(f[2], 16)]) != entry\nprint(bad)",
         (dir / "overlay.bin").string(), ranges.string()});
    ASSERT_EQ(crc.status, 0) << crc.err;
    EXPECT_EQ(crc.out, "0\n");

    overlay_loader_reset_for_tests();
    overlay_cand_reset();
    overlay_cache_index_clear();
    ASSERT_EQ(load_one_dll(so.c_str(), nullptr), 2) << overlay_loader_last_msg();
    for (u32 entry : {k_base + blob.tri, k_base + blob.mix}) {
        const int c = overlay_cand_first_at(entry & 0x1FFFFFFF);
        ASSERT_GE(c, 0);
        EXPECT_EQ(overlay_cand(c)->state, OVERLAY_CAND_VALID);
        EXPECT_EQ(overlay_cand(c)->tier, OVERLAY_TIER_GCC);
    }

    // The rule against objdump's branches: the whole blob holds, a range ending just after
    // the last branch leaves its delay slot out, and a branch copied into a delay slot fails.
    const std::vector<u32> branches = branch_offsets(dir / "overlay.bin");
    ASSERT_FALSE(branches.empty());
    const u32 start = k_base, whole = u32(blob.bytes.size());
    EXPECT_EQ(ranges_delay_slots_hashed(&start, &whole, 1), 1);
    const u32 cut = branches.back() + 4;
    EXPECT_EQ(ranges_delay_slots_hashed(&start, &cut, 1), 0);
    u8* ram = g_psx_ram + (k_base & 0x1FFFFF);
    std::memcpy(ram + branches.front() + 4, ram + branches.front(), 4);
    EXPECT_EQ(ranges_delay_slots_hashed(&start, &whole, 1), 0);
}

} // namespace
