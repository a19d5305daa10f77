// The native-execution tests' fixture (see overlay_run_fixture.h).
#include "tests/overlay/overlay_run_fixture.h"

#include <sys/stat.h>

#include <cstring>
#include <sstream>

#include "platform/plat_exe_dir.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/overlay/overlay.h"
#include "runtime/overlay/overlay_candidates.h"
#include "runtime/overlay/overlay_controls.h"
#include "runtime/overlay/overlay_lookup.h"
#include "runtime/overlay/overlay_run.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

// Compiles a small guest image and a native module of it once for the suite, then lets a test run
// the same functions natively or interpreted. SetUpTestSuite works out the guest addresses and
// leaves image, checksum and module path in static members. A test can lay the module in a cache
// tree with version_dir and place_module, open a session with start_loader, and compare offer with
// interpret. Loader state is global, so it is dropped after each test and before a new session.
const char k_image_c[] = R"(int ov_sum(int n) { int s = 0; for (int i = 0; i < n; i++) s += i * 3 + (s >> 2); return s; }
int ov_dev(void) { return *(volatile int*)0xBF801070 + 1; }
int ov_store(volatile unsigned* p, unsigned v) { *p = v; return 7; }
)";

} // namespace

void OverlayRunTest::SetUpTestSuite()
{
    umask(022);
    s_dir = new ScratchDir();
    const fs::path dir = s_dir->path();
    write_file(dir / "image.c", std::string(k_image_c));
    const std::string obj = (dir / "image.o").string(), bin = (dir / "image.bin").string();
    ProcessRun r = run_process({"mipsel-linux-gnu-gcc", "-march=r3000", "-mno-abicalls", "-msoft-float", "-fno-pic",
                                "-G0", "-O1", "-fno-toplevel-reorder", "-c", "-o", obj, (dir / "image.c").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_process({"mipsel-linux-gnu-objcopy", "-O", "binary", "-j", ".text", obj, bin});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_process({"mipsel-linux-gnu-nm", obj});
    std::istringstream lines(r.out);
    std::string addr, kind, name;
    // The object is not linked, so nm prints offsets from the start of .text; adding BASE turns
    // them into guest addresses that match the flat copy load_image puts there.
    while (lines >> addr >> kind >> name) {
        const u32 at = BASE + u32(std::stoul(addr, nullptr, 16));
        if (name == "ov_sum")
            s_image.sum = at;
        else if (name == "ov_dev")
            s_image.dev = at;
        else if (name == "ov_store")
            s_image.store = at;
    }
    s_image.bytes = read_file_bytes(bin);
    // -fno-toplevel-reorder keeps the source order, which puts ov_sum at offset 0 and ov_store
    // after ov_dev. The scan below relies on ov_sum's code ending before ov_dev.
    ASSERT_EQ(s_image.sum, BASE);
    ASSERT_GT(s_image.store, s_image.dev);
    for (u32 off = 0; off + 4 <= s_image.dev - BASE; off += 4) {
        u32 w;
        std::memcpy(&w, s_image.bytes.data() + off, 4);
        // This is the encoding of jr ra; if there are several, the last one before ov_dev is kept.
        if (w == 0x03E00008u)
            s_image.sum_return = BASE + off;
    }
    ASSERT_NE(s_image.sum_return, 0u);
    s_image.crc = crc32_compute(s_image.bytes.data(), s_image.bytes.size());

    const std::string toolchain = plat_executable_dir() + "/overlay_toolchain";
    char entries[3][16];
    const u32 e[3] = {s_image.sum, s_image.dev, s_image.store};
    for (int i = 0; i < 3; ++i)
        std::snprintf(entries[i], sizeof entries[i], "0x%08X", e[i]);
    const fs::path made = dir / "made";
    r = run_process({"python3", toolchain + "/overlay_module_build.py", "--image", bin, "--base", "0x80100000",
                     "--entry", entries[0], "--entry", entries[1], "--entry", entries[2], "--name",
                     "00100000_00000001", "--out-dir", made.string(), "--toolchain", toolchain, "--compiler-file",
                     toolchain + "/compiler.txt", "--pair-id", "0x51"},
                    600000);
    ASSERT_EQ(r.status, 0) << r.err;
    s_module = (made / "00100000_00000001.so").string();
}

void OverlayRunTest::TearDownTestSuite()
{
    delete s_dir;
    s_dir = nullptr;
}

void OverlayRunTest::SetUp()
{
    DispatchTest::SetUp();
    g_overlay_region_floor = 0x10000u;
    load_image();
}

namespace {

void forget_loader()
{
    overlay_loader_reset_for_tests();
    overlay_cand_reset();
    overlay_cache_index_clear();
    overlay_run_reset();
    overlay_lookup_reset();
    overlay_controls_reset();
}

} // namespace

void OverlayRunTest::TearDown()
{
    forget_loader();
    DispatchTest::TearDown();
}

fs::path OverlayRunTest::version_dir(const fs::path& root, const char* tier)
{
    char dir[1024];
    // The id "ut" and the final 0 must agree with those start_loader passes, or the loader would
    // look for modules in another folder.
    overlay_cache_version_dir(dir, sizeof dir, root.c_str(), "ut", tier, 0);
    fs::create_directories(dir);
    return dir;
}

std::string OverlayRunTest::place_module(const fs::path& folder, const std::string& name)
{
    fs::create_directories(folder);
    const fs::path so = folder / (name + ".so"), ranges = folder / (name + ".ranges");
    fs::copy_file(s_module, so, fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(s_module).replace_extension(".ranges"), ranges, fs::copy_options::overwrite_existing);
    // Replaces the copied mode bits, leaving group and others without access whatever the source
    // file had.
    fs::permissions(so, fs::perms::owner_all);
    fs::permissions(ranges, fs::perms::owner_read | fs::perms::owner_write);
    return so.string();
}

void OverlayRunTest::start_loader(const fs::path& root)
{
    forget_loader();
    overlay_loader_init(root.c_str(), "ut", 0);
}

void OverlayRunTest::load_image()
{
    u32 a = BASE;
    for (size_t i = 0; i + 4 <= s_image.bytes.size(); i += 4, a += 4) {
        u32 w;
        std::memcpy(&w, s_image.bytes.data() + i, 4);
        psx_write_word(a, w);
    }
}

// Sets up a call by hand: arguments in a0 and a1, the stack pointer near the top of the 2 MB RAM,
// and ra at STOP, so a plain return leads to an address outside the image.
int OverlayRunTest::offer(u32 addr, u32 a0, u32 a1)
{
    cpu.gpr[4] = a0;
    cpu.gpr[5] = a1;
    cpu.gpr[31] = STOP;
    cpu.gpr[29] = 0x801FFF00u;
    cpu.pc = 0;
    return overlay_loader_dispatch(&cpu, addr);
}

u32 OverlayRunTest::interpret(u32 addr, u32 a0, u32 a1)
{
    cpu.gpr[4] = a0;
    cpu.gpr[5] = a1;
    cpu.gpr[31] = STOP;
    cpu.gpr[29] = 0x801FFF00u;
    // Native execution is switched off so that the dispatch below does not take the module, and
    // the earlier setting is put back for a following offer.
    const int native = overlay_loader_get_native_exec();
    overlay_loader_set_native_exec(0);
    u32 pc = addr;
    // One dispatch may stop before the function returns, so pc is fed back until it reaches STOP.
    // After 256 rounds the loop gives up and v0 is returned as it stands.
    for (int i = 0; i < 256 && pc != STOP && pc != 0; ++i) {
        if (!dirty_ram_dispatch(&cpu, pc, STOP))
            break;
        pc = cpu.pc;
    }
    overlay_loader_set_native_exec(native);
    return cpu.gpr[2];
}

// Candidates are looked up by physical address: 0x80100000 becomes 0x00100000.
int OverlayRunTest::cand_at(u32 addr) { return overlay_cand_first_at(addr & 0x1FFFFFFFu); }
