// BIOS modules end to end with the real builder beside the test binary: our own ROM with
// its CRC-32 forced to a known image's becomes a module (translated, glued, compiled,
// cached), which then boots the machine and runs a guest program as the built-in backend
// does. One build per run: the build is the slow part.
#include <filesystem>
#include <string>

#include "bios/psx_bios_boot.h"
#include "bios/psx_bios_console.h"
#include "platform/plat_exe_dir.h"
#include "runtime/core/psx_bios_module.h"
#include "runtime/core/psx_scheduler.h"
#include "runtime/core/psx_sha256.h"
#include "tests/bios/bios_test_util.h"

namespace fs = std::filesystem;

namespace {

constexpr u32 k_crc = 0x8D8CB7E4u; // SCPH-5501, an image no other test builds

std::string s_console_out;
void collect(int c) { s_console_out.push_back(char(c)); }

// Boots on the backend and runs one PS-X EXE through the BIOS, as the runner does.
int run_guest(const PsxBiosBackend* backend, const std::string& rom, const std::string& program, s32* code)
{
    std::string error;
    const auto exe = Corvane::PS1ExeParser::parse_file(program, error);
    EXPECT_TRUE(exe) << error;
    if (!exe)
        return 0;
    static CPUState cpu;
    EXPECT_EQ(psx_bios_boot_program(&cpu, rom.c_str(), backend, *exe, &error), 1) << error;
    psx_bios_console_set(collect);
    psx_scheduler_run(&cpu);
    psx_bios_console_set(nullptr);
    return psx_bios_exit_status(code);
}

struct Progress {
    std::vector<float> fractions;
    static void fn(void* ctx, float f, const char*) { static_cast<Progress*>(ctx)->fractions.push_back(f); }
};

TEST(BiosModuleBuild, BuiltModuleRunsAGuestProgramLikeTheBuiltInBackend)
{
    // A folder of our own as the executable's: the real toolchain, a private cache.
    const fs::path dir = fs::path(::testing::TempDir()) / "bios_module_build";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory_symlink(fs::path(plat_executable_dir()) / "overlay_toolchain", dir / "overlay_toolchain");
    std::vector<u8> rom = read_file_bytes(CORVANE_BIOS_ROM);
    ASSERT_EQ(rom.size(), 0x80000u);
    force_crc32(rom, k_crc); // the ROM ends in padding, so the program is untouched
    const std::string bios = (dir / "synthetic.bin").string();
    std::ofstream(bios, std::ios::binary).write(reinterpret_cast<const char*>(rom.data()), std::streamsize(rom.size()));

    Progress p;
    psx_bios_module_set_progress(Progress::fn, &p);
    char err[512] = "";
    const PsxBiosBackend* b = psx_bios_module_acquire(bios.c_str(), dir.c_str(), 1, err, sizeof err);
    psx_bios_module_set_progress(nullptr, nullptr);
    ASSERT_NE(b, nullptr) << err;
    EXPECT_EQ(p.fractions, (std::vector<float>{0.02f, 0.05f, 0.15f, 0.3f, 0.9f, 1.0f}));
    EXPECT_NE(b, psx_bios_bundled());
    EXPECT_STREQ(b->image->image_id, "SCPH5501");
    EXPECT_EQ(b->image->crc32, k_crc);
    EXPECT_EQ(b->image->size, 0x80000u);
    EXPECT_EQ(b->image->bundled, 0);
    u8 digest[32];
    ASSERT_EQ(psx_sha256_file(bios.c_str(), digest), 0);
    char hex[65];
    for (int i = 0; i < 32; i++)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_STREQ(b->image->sha256, hex);
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), dir.c_str()), 1);

    // The module's backend runs the program: its output is the host build's.
    const ProcessRun native = run_process({std::string(CORVANE_GUEST_DIR) + "/guest_native_hello"});
    ASSERT_FALSE(native.out.empty());
    const u64 hits = g_dispatch_static_hits;
    s_console_out.clear();
    s32 code = -1;
    const int exited = run_guest(b, bios, std::string(CORVANE_GUEST_DIR) + "/hello.exe", &code);
    psx_bios_activate(psx_bios_bundled());
    EXPECT_EQ(exited, 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(s_console_out, native.out);
    EXPECT_GT(g_dispatch_static_hits, hits) << "the module's table served the BIOS code";
    fs::remove_all(dir);
}

// The builder fails cleanly on bad input: status 1, a message, no module and no leftovers.
TEST(BiosModuleBuild, BuilderRefusesBadInput)
{
    BiosToolchain tc;
    ASSERT_EQ(psx_bios_module_probe_toolchain(plat_executable_dir().c_str(), &tc), 1);
    const fs::path dir = fs::path(::testing::TempDir()) / "bios_module_refuse";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string small = (dir / "small.bin").string(), rom = CORVANE_BIOS_ROM;
    std::ofstream(small, std::ios::binary) << std::string(0x40000, '\0');
    const std::string out = (dir / "m.so").string();
    struct Case {
        std::string dump, stem, compiler, err;
    } cases[] = {
        {small, "SCPH1001", "gcc", "is not a 512 KiB BIOS image"},
        {(dir / "missing.bin").string(), "SCPH1001", "gcc", "No such file"},
        {rom, "../SCPH1001", "gcc", "the stem must be"},
        {rom, "SCPH1001", "tcc", "tcc cannot build it"},
    };
    for (const Case& c : cases) {
        const ProcessRun r = run_process({tc.python_path, tc.script_path, "--dump", c.dump, "--toolchain",
                                          tc.toolchain_dir, "--stem", c.stem, "--out", out, "--compiler",
                                          c.compiler, "--gcc", tc.gcc_path});
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "only the small dump";
    fs::remove_all(dir);
}

} // namespace
