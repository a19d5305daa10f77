// Overlay capture end to end: psx-run runs a program that reads overlay A from a disc
// (xorriso) by CD-ROM DMA to 0x80100000 and calls it, then reads B over it. Python reads the
// store back: every copy in the store folder is named by its FNV-1a signature; one holds A's
// bytes at 0x80100000 with the words A executed (its entry among them, none of the function
// it never calls), kept before B's transfer; the latest file holds B's bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

const std::string k_guest = CORVANE_GUEST_DIR;

const char k_check_py[] = R"(import base64, json, os, sys
store, a, b = sys.argv[1], open(sys.argv[2], "rb").read(), open(sys.argv[3], "rb").read()
mix = int(sys.argv[4], 0)
def fnv(data):
    h = 0x14650FB0739D0383
    for x in data:
        h = ((h ^ x) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return "%016X" % h
def window(data):
    for e in json.loads(data):
        if e["load_addr"] == "0x80100000":
            return e, base64.b64decode(e["bytes_b64"], validate=True)
    return None, b""
copies = {}
for n in sorted(os.listdir(store + ".d")):
    data = open(os.path.join(store + ".d", n), "rb").read()
    if not n.startswith(fnv(data)):
        sys.exit("store copy %s is not named by its signature %s" % (n, fnv(data)))
    copies[n] = data
latest = open(store, "rb").read()
if latest not in copies.values():
    sys.exit("the latest file has no store copy")
e, body = window(latest)
if not e or body[:len(b)] != b:
    sys.exit("the latest file does not hold B at 0x80100000")
kept = [window(d) for d in copies.values() if window(d)[1][:len(a)] == a]
if len(kept) != 1:
    sys.exit("%d store copies hold A" % len(kept))
e, body = kept[0]
pcs = [int(p, 16) for p in e["executed_pcs"]]
if 0x80100000 not in pcs:
    sys.exit("A's entry did not run: %s" % e["executed_pcs"])
if any(p >= mix or p < 0x80100000 for p in pcs):
    sys.exit("executed words outside what A ran: %s" % e["executed_pcs"])
print("ok", len(copies), len(pcs))
)";

// The address of symbol in the ELF (0 when missing).
u32 symbol(const std::string& elf, const std::string& name)
{
    const ProcessRun nm = run_process({"mipsel-linux-gnu-nm", elf});
    const size_t at = nm.out.find(" T " + name + "\n");
    return at == std::string::npos || at < 8 ? 0 : u32(std::stoul(nm.out.substr(at - 8, 8), nullptr, 16));
}

TEST(OverlayCaptureRun, OverlaysReadByDmaAreCapturedAndTheFirstIsKeptBeforeTheSecondRuns)
{
    ScratchDir dir;
    fs::create_directories(dir / "root");
    fs::copy_file(k_guest + "/ovl_a.bin", dir / "root" / "OVL_A.BIN");
    fs::copy_file(k_guest + "/ovl_b.bin", dir / "root" / "OVL_B.BIN");
    const std::string iso = (dir / "overlays.iso").string();
    const ProcessRun made = run_process({"xorriso", "-as", "mkisofs", "-quiet", "-iso-level", "1", "-V", "OVERLAYS",
                                         "-o", iso, (dir / "root").string()});
    ASSERT_EQ(made.status, 0) << made.err;

    const std::string store = (dir / "captures" / "overlay_captures.json").string();
    fs::create_directories(dir / "captures");
    const ProcessRun r = run_process({std::string(CORVANE_BINARY_DIR) + "/app/psx-run", "--disc", iso,
                                      "--overlay-capture", store, k_guest + "/overlay_disc.exe"},
                                     120000);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "a 00008f57\nb 4b8e61f7\n"); // overlay_run's sums of the same calls

    // A's entry function ends where ovl_a_mix, which the program never calls, begins.
    const u32 mix = symbol(k_guest + "/ovl_a.elf", "ovl_a_mix");
    ASSERT_GT(mix, 0x80100000u);
    write_file(dir / "check.py", std::string(k_check_py));
    const ProcessRun py = run_process({"python3", (dir / "check.py").string(), store, k_guest + "/ovl_a.bin",
                                       k_guest + "/ovl_b.bin", std::to_string(mix)});
    EXPECT_EQ(py.status, 0) << py.err << py.out << r.err;
    EXPECT_EQ(py.out.rfind("ok ", 0), 0u) << py.out;
}

} // namespace
