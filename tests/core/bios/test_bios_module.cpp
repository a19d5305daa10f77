// BIOS modules: synthetic 512 KiB images whose CRC-32 is forced to a known image's,
// modules compiled by the system compiler (good ones and ones failing each check), the
// trust checks before a load, progress lines, the toolchain probe, and acquire end to end
// through the real builder, whose module then runs a guest program.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "bios/psx_bios_boot.h"
#include "bios/psx_bios_console.h"
#include "platform/plat_exe_dir.h"
#include "runtime/core/bios/psx_bios_module.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/util/psx_sha256.h"
#include "tests/core/bios/bios_test_util.h"

namespace fs = std::filesystem;

namespace {

// 512 KiB of our own pattern whose CRC-32 is `crc`.
std::vector<u8> synthetic_image(u32 crc, size_t size = 0x80000)
{
    std::vector<u8> img(size);
    for (size_t i = 0; i < size; i++)
        img[i] = u8(i * 131 + (i >> 9));
    force_crc32(img, crc);
    return img;
}

std::string write_bytes(const fs::path& path, const std::vector<u8>& bytes)
{
    write_file(path, bytes);
    return path.string();
}

// A module's source; the macros make the variants that fail each check.
const char* k_module_source = R"(
#include "runtime/dispatch/psx_bios_backend.h"
#ifndef MOD_ABI
#define MOD_ABI 1
#endif
static PsxBiosImage s_image = {0, 0, 0, 0, 0, 0x80000, MOD_CRC, 0, "", MOD_ID, 0};
static void dispatch(CPUState*, u32) {}
static void dispatch_call(CPUState*, u32, u32) {}
static PsxBiosBackend s_backend = {&s_image, dispatch, MOD_DISPATCH_CALL, nullptr, 0, nullptr, 0};
extern "C" u32 psx_bios_module_abi(void) { return MOD_ABI; }
extern "C" u32 psx_bios_module_codegen_hash(void) { return MOD_HASH; }
extern "C" int psx_bios_module_init(const void*, const void* cb) { return MOD_INIT; }
#ifndef MOD_NO_BACKEND
extern "C" const PsxBiosBackend* psx_bios_module_backend(void) { return &s_backend; }
#endif
)";

class BiosModule : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        dir = fs::path(::testing::TempDir()) /
              ("bios_module_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
        psx_bios_module_set_progress(nullptr, nullptr);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Compiles a module with the given macro settings; returns its path (with a manifest).
    std::string build(const std::string& name, u32 crc, const char* id, std::vector<std::string> defines = {})
    {
        const fs::path src = dir / (name + ".cpp");
        write_file(src, k_module_source);
        const std::string out = (dir / (name + ".so")).string();
        std::vector<std::string> argv = {"c++", "-std=c++20", "-shared", "-fPIC", "-O0", "-I" CORVANE_SOURCE_DIR,
                                         "-DMOD_CRC=" + std::to_string(crc) + "u", std::string("-DMOD_ID=\"") + id + "\"",
                                         "-o", out, src.string()};
        const std::vector<std::string> base = {"MOD_HASH=" + std::to_string(PSX_BIOS_MODULE_CODEGEN_HASH) + "u",
                                               "MOD_INIT=1", "MOD_DISPATCH_CALL=dispatch_call"};
        for (const std::string& d : base) {
            bool overridden = false;
            for (const std::string& o : defines)
                overridden |= o.substr(0, o.find('=')) == d.substr(0, d.find('='));
            if (!overridden)
                defines.push_back(d);
        }
        for (const std::string& d : defines)
            argv.push_back("-D" + d);
        const ProcessRun r = run_process(argv, 120000);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(psx_bios_module_write_manifest(out.c_str()), 1);
        return out;
    }

    std::string load_error(const std::string& path)
    {
        char err[256] = "untouched";
        EXPECT_EQ(psx_bios_module_load(path.c_str(), err, sizeof err), nullptr);
        return err;
    }
};

TEST_F(BiosModule, IdentityOfBiosFiles)
{
    const std::string known = write_bytes(dir / "a.bin", synthetic_image(0x37157331u));
    EXPECT_STREQ(psx_bios_module_known_id(0x37157331u, 0x80000), "SCPH-1001");
    EXPECT_EQ(psx_bios_module_known_id(0x37157331u, 0x100000), nullptr);
    EXPECT_EQ(psx_bios_module_known_id(0x12345678u, 0x80000), nullptr);
    auto padded = synthetic_image(0x37157331u);
    padded.resize(0x100000);
    struct Case {
        std::string path;
        const char* err;
    };
    std::vector<u8> huge(0x800001);
    const Case cases[] = {
        {write_bytes(dir / "padded.bin", padded), "no shipped profile matches this image (size/CRC)"},
        {write_bytes(dir / "empty.bin", {}), "cannot read the BIOS file"},
        {write_bytes(dir / "huge.bin", huge), "cannot read the BIOS file"},
        {(dir / "missing.bin").string(), "cannot read the BIOS file"},
        {known, "not built yet"},
    };
    for (const Case& c : cases) {
        char err[128];
        EXPECT_EQ(psx_bios_module_acquire(c.path.c_str(), dir.c_str(), 0, err, sizeof err), nullptr);
        EXPECT_STREQ(err, c.err) << c.path;
    }
    EXPECT_EQ(psx_bios_module_is_cached(known.c_str(), dir.c_str()), 0);
    char small[4];
    EXPECT_EQ(psx_bios_module_acquire(known.c_str(), dir.c_str(), 0, small, sizeof small), nullptr);
    EXPECT_STREQ(small, "not");
}

TEST_F(BiosModule, CachePath)
{
    char buf[1400];
    ASSERT_EQ(psx_bios_module_cache_path("/x", "SCPH1001", 0x37157331u, buf, sizeof buf), 1);
    char want[200];
    std::snprintf(want, sizeof want, "/x/cache/bios/linux-x64/bm1_%08x_f0/SCPH1001_37157331.so",
                  PSX_BIOS_MODULE_CODEGEN_HASH);
    EXPECT_STREQ(buf, want);
    EXPECT_EQ(psx_bios_module_cache_path("/x", "SCPH1001", 1, buf, 20), 0);
    EXPECT_EQ(psx_bios_module_cache_path(nullptr, "SCPH1001", 1, buf, sizeof buf), 0);
    EXPECT_EQ(psx_bios_module_cache_path("/x", "SCPH1001", 1, buf, 0), 0);
}

struct Progress {
    std::vector<std::pair<float, std::string>> seen;
    static void fn(void* ctx, float f, const char* m) { static_cast<Progress*>(ctx)->seen.push_back({f, m}); }
};

TEST(BiosModuleProgress, LinesBecomeProgress)
{
    Progress p;
    psx_bios_module_set_progress(Progress::fn, &p);
    for (const char* line : {"  compile: unit.cpp", "dump: bios.bin", "emit: 900 functions", "warning opcode 0x2F here",
                             "  ", "self-check: ok", "PSX_BIOS_MODULE_PUBLISHED x", "something else\r"})
        psx_bios_module_report_line(line);
    psx_bios_module_set_progress(nullptr, nullptr);
    const std::vector<std::pair<float, std::string>> want = {
        {0.3f, "Compiling the BIOS backend (this is the long step)\u2026"},
        {0.05f, "dump: bios.bin"},
        {0.15f, "Recompiling your BIOS image\u2026"},
        {0.9f, "Checking the built backend\u2026"},
        {1.0f, "BIOS backend ready."},
        {-1.0f, "something else"},
    };
    EXPECT_EQ(p.seen, want);
}

TEST_F(BiosModule, ToolchainProbe)
{
    BiosToolchain tc;
    EXPECT_EQ(psx_bios_module_probe_toolchain(dir.c_str(), &tc), 0); // nothing there
    const fs::path t = dir / "overlay_toolchain";
    fs::create_directories(t);
    write_file(t / "bios_module_build.py", "");
    write_file(t / "recomp", "");
    write_file(t / "compiler.txt", "/bin/sh   \r\n");
    ASSERT_EQ(psx_bios_module_probe_toolchain(dir.c_str(), &tc), 1);
    EXPECT_STREQ(tc.gcc_path, "/bin/sh");
    EXPECT_EQ(tc.use_gcc, 1);
    fs::remove(t / "recomp");
    EXPECT_EQ(psx_bios_module_probe_toolchain(dir.c_str(), &tc), 0);
}

TEST_F(BiosModule, LoadChecksEveryExportAndTheTrustRules)
{
    const u32 crc = 0x0BAD0001u;
    struct Case {
        const char* name;
        std::vector<std::string> defines;
        const char* err;
    };
    char hash_err[64];
    std::snprintf(hash_err, sizeof hash_err, "codegen hash 00001234 != host %08x", PSX_BIOS_MODULE_CODEGEN_HASH);
    const Case cases[] = {
        {"abi2", {"MOD_ABI=2"}, "ABI tag 00000002 != host 00000001"},
        {"hash", {"MOD_HASH=0x1234u"}, hash_err},
        {"init", {"MOD_INIT=0"}, "module init refused the callback tables"},
        {"nobackend", {"MOD_NO_BACKEND=1"}, "not a BIOS module (exports missing)"},
        {"partial", {"MOD_DISPATCH_CALL=nullptr"}, "module descriptor incomplete"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(load_error(build(c.name, crc, "BAD", c.defines)), c.err) << c.name;
    EXPECT_EQ(load_error((dir / "none.so").string()), "module file missing");

    const std::string good = build("good", crc, "GOOD");
    // Trust: a missing or mismatching manifest, or a file others may write, is refused.
    fs::rename(good + ".sha256", good + ".keep");
    EXPECT_EQ(load_error(good), "module manifest missing");
    write_file(good + ".sha256", std::string(64, '0') + "\n");
    EXPECT_EQ(load_error(good), "module does not match its manifest");
    fs::rename(good + ".keep", good + ".sha256");
    fs::permissions(good, fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(load_error(good), "module file or its folder is writable by other users");
    fs::permissions(good, fs::perms::others_write, fs::perm_options::remove);

    const u32 before = psx_bios_registry_seeded_count();
    char err[128];
    const PsxBiosBackend* b = psx_bios_module_load(good.c_str(), err, sizeof err);
    ASSERT_NE(b, nullptr) << err;
    EXPECT_EQ(b->image->crc32, crc);
    EXPECT_EQ(psx_bios_find("GOOD"), b);
    EXPECT_EQ(psx_bios_registry_seeded_count(), before + 1);
    EXPECT_EQ(psx_bios_has_selectable(), 1);
    char want[256];
    std::snprintf(want, sizeof want, "loaded %s (GOOD, CRC 0BAD0001)", good.c_str());
    EXPECT_STREQ(psx_bios_module_last_message(), want);
}

// Boots on the backend and runs one PS-X EXE through the BIOS, as the runner does; the
// guest's character output and whether it exited, with its status.
std::string s_console_out;
int run_guest(const PsxBiosBackend* backend, const std::string& rom, const std::string& program, s32* code)
{
    std::string error;
    const auto exe = Corvane::PS1ExeParser::parse_file(program, error);
    EXPECT_TRUE(exe) << error;
    if (!exe)
        return 0;
    static CPUState cpu;
    EXPECT_EQ(psx_bios_boot_program(&cpu, rom.c_str(), backend, *exe, &error), 1) << error;
    s_console_out.clear();
    psx_bios_console_set([](int c) { s_console_out.push_back(char(c)); });
    psx_scheduler_run(&cpu);
    psx_bios_console_set(nullptr);
    psx_bios_activate(psx_bios_bundled());
    return psx_bios_exit_status(code);
}

std::string sha256_hex(const std::string& path)
{
    u8 digest[32];
    EXPECT_EQ(psx_sha256_file(path.c_str(), digest), 0);
    char hex[65] = "";
    for (int i = 0; i < 32; i++)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

// The real builder beside the test binary, from our own ROM with its CRC-32 forced to a
// known image's (the ROM ends in padding, so its program is untouched). A stale cached
// module is refused, deleted and rebuilt; the module built then boots the machine and
// runs a guest program as the built-in backend does. The one real build of the run.
TEST_F(BiosModule, StaleCacheIsRebuiltIntoAModuleThatRunsAGuestProgram)
{
    const u32 crc = 0x8D8CB7E4u; // SCPH-5501
    fs::create_directory_symlink(fs::path(plat_executable_dir()) / "overlay_toolchain", dir / "overlay_toolchain");
    std::vector<u8> rom = read_file_bytes(CORVANE_BIOS_ROM);
    ASSERT_EQ(rom.size(), 0x80000u);
    force_crc32(rom, crc);
    const std::string bios = write_bytes(dir / "synthetic.bin", rom);
    char cache[1400];
    ASSERT_EQ(psx_bios_module_cache_path(dir.c_str(), "SCPH5501", crc, cache, sizeof cache), 1);
    const std::string stale = build("stale", crc, "SCPH5501", {"MOD_ABI=2"});
    auto plant_stale = [&] {
        fs::create_directories(fs::path(cache).parent_path());
        fs::copy_file(stale, cache, fs::copy_options::overwrite_existing);
        ASSERT_EQ(psx_bios_module_write_manifest(cache), 1);
    };
    plant_stale();
    char err[512] = "";
    EXPECT_EQ(psx_bios_module_acquire(bios.c_str(), dir.c_str(), 0, err, sizeof err), nullptr);
    EXPECT_STREQ(err, "not built yet");
    EXPECT_FALSE(fs::exists(cache)) << "the rejected module was deleted";

    plant_stale();
    Progress p;
    psx_bios_module_set_progress(Progress::fn, &p);
    const PsxBiosBackend* b = psx_bios_module_acquire(bios.c_str(), dir.c_str(), 1, err, sizeof err);
    psx_bios_module_set_progress(nullptr, nullptr);
    ASSERT_NE(b, nullptr) << err;
    std::vector<float> fractions;
    for (const auto& s : p.seen)
        fractions.push_back(s.first);
    EXPECT_EQ(fractions, (std::vector<float>{0.02f, 0.05f, 0.15f, 0.3f, 0.9f, 1.0f}));
    EXPECT_STREQ(b->image->image_id, "SCPH5501");
    EXPECT_EQ(b->image->crc32, crc);
    EXPECT_EQ(b->image->size, 0x80000u);
    EXPECT_EQ(b->image->bundled, 0);
    EXPECT_EQ(b->image->sha256, sha256_hex(bios));
    EXPECT_EQ(psx_bios_module_is_cached(bios.c_str(), dir.c_str()), 1);
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    EXPECT_EQ(fs::status(cache).permissions() & others, fs::perms::none);
    // Registered now: a second acquire never looks at the cache.
    fs::remove(cache);
    EXPECT_EQ(psx_bios_module_acquire(bios.c_str(), dir.c_str(), 0, err, sizeof err), b);

    const ProcessRun native = run_process({std::string(CORVANE_GUEST_DIR) + "/guest_native_hello"});
    ASSERT_FALSE(native.out.empty());
    s32 code = -1;
    EXPECT_EQ(run_guest(b, bios, std::string(CORVANE_GUEST_DIR) + "/hello.exe", &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(s_console_out, native.out);
}

// The builder fails cleanly on bad input: status 1, a message, no module and no leftovers.
TEST_F(BiosModule, BuilderRefusesBadInput)
{
    BiosToolchain tc;
    ASSERT_EQ(psx_bios_module_probe_toolchain(plat_executable_dir().c_str(), &tc), 1);
    const std::string small = write_bytes(dir / "small.bin", std::vector<u8>(0x40000));
    const std::string rom = CORVANE_BIOS_ROM, out = (dir / "m.so").string();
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
}

} // namespace
