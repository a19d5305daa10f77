// The snapshot container end to end against the independent Python reader: the layout of
// both flavours, crafted files refused before anything is applied (or taken, where the
// format allows them), the RAM-mode and plugin checks, whole-file saves that never cost the
// previous file, the file loader's refusals and the capture at game start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/core/bios/psx_bios_module.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/snapshot/snapshot.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/machine_fixture.h"

namespace {

// Saves a machine with known contents, alters the live one, then loads the snapshot or a damaged
// copy and compares the whole machine before and after. SetUp plants marker values, such as pc
// 0x80010040, that later show whether a restore took place. Bytes go through files in the scratch
// folder when the Python reader has to judge them or craft new cases from them. FakePlugins stands
// in for a plugin layer through static answers and counters, which its Installed guard resets
// around each use.
class SnapshotContainer : public MachineTest {
protected:
    ScratchDir dir;

    void SetUp() override
    {
        MachineTest::SetUp();
        fill_machine(1);
        gpu_write_gp1(0x09000001u); // texture disable allowed: a record field added later
        cpu.gpr[4] = 0x12345678u;
        cpu.pc = 0x80010040u;
        cpu.gte_data[30] = 0x00012345u; // leading count 15
    }
    void TearDown() override
    {
        boot_state_set_plugins(nullptr);
        MachineTest::TearDown();
    }

    // A different machine: other RAM, scratchpad, VRAM, registers and GPU state.
    void disturb(u32 seed)
    {
        fill_machine(seed);
        cpu.gpr[4] ^= seed;
        cpu.pc += 4 * seed;
        // GP1 command 05h sets the display start, with x in the low ten bits and y above them:
        // seed 3 gives 0x05000C40, which is x 64, y 3.
        gpu_write_gp1(0x05000000u | seed << 10 | 64);
    }

    // Returns the path so that a save can sit inside an argument list; a second save under the
    // same name replaces the first.
    std::string save_file(const std::string& name, const Bytes& b)
    {
        write_file(dir / name, b);
        return (dir / name).string();
    }
};

TEST_F(SnapshotContainer, LayoutOfBothFlavoursMatchesTheIndependentReader)
{
    for (const bool raw : { false, true }) {
        SCOPED_TRACE(raw ? "raw" : "compressed");
        const Bytes snap = take_snapshot(&cpu, raw, k_bios, k_entry);
        const std::string flavour = raw ? "raw" : "compressed";
        const std::string file = save_file(flavour + ".pst", snap);
        std::ostringstream expect;
        // Both flavours must describe the same machine, so only the flavour argument differs
        // between the passes. The count of 19 holds without a plugin layer; plugin state adds one
        // section and raises the version to 10.
        expect << "{\"header\": {\"magic\": " << BOOT_STATE_MAGIC << ", \"version\": 9, \"bios_word\": " << k_bios
               << ", \"entry_word\": " << k_entry << ", \"codegen_hash\": " << PSX_BIOS_MODULE_CODEGEN_HASH
               << ", \"abi_tag\": 30, \"codegen_version\": 18}, \"count\": 19"
               << ", \"ram\": \"" << save_file("ram.bin", bus_ram_dump()) << "\", \"scratchpad\": \""
               << save_file("spad.bin", bus_scratchpad_dump()) << "\", \"vram\": \""
               << save_file("vram.bin", frontend_vram_dump()) << "\", \"sizes\": {\"1\": 524, \"4\": 12, \"5\": 48, "
               << "\"6\": 8, \"16\": 4096, \"14\": 64, \"18\": 4, \"20\": 48}}";
        write_file(dir / "expect.json", expect.str());
        const ProcessRun r = run_checks({ "layout", file, flavour, (dir / "expect.json").string() });
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}

// Sections below 256 bytes are stored plain even in the compressed flavour; longer ones
// are compressed there and never in the raw one.
TEST_F(SnapshotContainer, CompressionStartsAt256Bytes)
{
    const Bytes payload(1024, 0x5A);
    for (const u32 raw : { 0u, 1u }) {
        BootStateSink sink {};
        sink.raw = raw;
        ASSERT_EQ(write_section(&sink, 3, payload.data(), 255), 1);
        // The sink appends, so its size after the first write is the offset of the second
        // section's header.
        const size_t second = size_t(sink.size);
        ASSERT_EQ(write_section(&sink, 3, payload.data(), 256), 1);
        const Bytes out(sink.data, sink.data + sink.size);
        // The sink's buffer is on the heap and belongs to the test by now; the bytes are copied
        // out before it is freed.
        std::free(sink.data);
        // Within a section, offset 4 holds the compression flag and offset 8 the stored length.
        // 255 bytes therefore show flag 0 and length 255 in both flavours.
        EXPECT_EQ(get_le32(out, 4), 0u);
        EXPECT_EQ(get_le32(out, 8), 255u);
        EXPECT_EQ(get_le32(out, second + 4), raw ? 0u : 1u);
        if (!raw) {
            EXPECT_EQ(get_le32(out, second + 16), 256u); // the raw length ahead of the stream
        }
    }
    BootStateSink sink {};
    // A null payload with a non-zero length is reported as a failed write.
    EXPECT_EQ(write_section(&sink, 3, nullptr, 4), 0);
}

TEST_F(SnapshotContainer, CraftedFilesAreRefusedBeforeAnythingIsApplied)
{
    const Bytes snap = take_snapshot(&cpu, false, k_bios, k_entry);
    const std::string cases_dir = (dir / "cases").string();
    std::filesystem::create_directories(cases_dir);
    // The script derives every case from this one good snapshot and lists them in cases.txt, one
    // per line: the name, a tab, then "loads", "refused" or the exact reason text.
    const ProcessRun r = run_checks({ "craft", save_file("base.pst", snap), cases_dir });
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::ifstream list(cases_dir + "/cases.txt");
    std::string line;
    int cases = 0;
    while (std::getline(list, line)) {
        const std::string name = line.substr(0, line.find('\t'));
        const std::string expect = line.substr(line.find('\t') + 1);
        SCOPED_TRACE(name + ": " + expect);
        cases++;
        disturb(u32(cases));
        // The permission the load must leave: as saved, or clear from a record older than it.
        const bool older_gpu = name == "gpu_288_bytes";
        // Set to the opposite of what a successful load must leave: 1 for the older record, which
        // has to clear it, and 0 otherwise, as the snapshot was saved with 1. A load that ignored
        // the permission would fail either way.
        gpu_write_gp1(0x09000000u | (older_gpu ? 1u : 0u));
        const Bytes file = read_file_bytes(cases_dir + "/" + name + ".pst");
        ASSERT_FALSE(file.empty());
        // Taken after the disturbance and the GP1 write, so the later comparison sees only what
        // the load itself changed.
        const MachineImage before = machine_image(cpu);
        char check_why[256];
        const int whole = boot_state_check_snapshot(file.data(), file.size(), k_bios, k_entry, check_why, sizeof check_why);
        const int loaded = boot_state_load_buffer(file.data(), file.size(), k_bios, k_entry, &cpu);
        // The dry check and the real load have to agree on every case, whichever way it goes.
        EXPECT_EQ(whole, loaded) << check_why;
        if (expect == "loads") {
            EXPECT_EQ(loaded, 1);
            EXPECT_EQ(cpu.pc, 0x80010040u);
            if (name == "irq_8_bytes") {
                // The short record carries no such count, so the load must give zero and not keep
                // the running machine's value.
                EXPECT_EQ(interrupts_get_cycles_since_vblank(), 0u);
            }
            EXPECT_EQ(texture_disable_allowed, older_gpu ? 0 : 1);
            continue;
        }
        EXPECT_EQ(loaded, 0);
        EXPECT_EQ(machine_image_diff(before, machine_image(cpu)), "");
        // Plain "refused" promises no particular reason; any other text must match the checker's
        // message exactly.
        if (expect != "refused") {
            char why[256];
            EXPECT_EQ(boot_state_check_buffer(file.data(), file.size(), k_bios, k_entry, why, sizeof why), 0);
            EXPECT_STREQ(why, expect.c_str());
        }
    }
    // Without a lower bound, an empty or cut-off case list would let the loop pass having tested
    // little or nothing.
    EXPECT_GE(cases, 35);
}

TEST_F(SnapshotContainer, TwoMegabyteSnapshotIsRefusedOnAnEightMegabyteMachine)
{
    const Bytes snap = take_snapshot(&cpu, true, k_bios, k_entry);
    // Boots the memory again with 8 MiB, after the snapshot was taken from the 2 MiB machine.
    boot_memory(true);
    fill_machine(9);
    char why[192];
    EXPECT_EQ(boot_state_check_buffer(snap.data(), snap.size(), k_bios, k_entry, why, sizeof why), 0);
    EXPECT_STREQ(why, "main_ram=2MiB(want 8MiB)");
    const MachineImage before = machine_image(cpu);
    EXPECT_EQ(boot_state_load_buffer(snap.data(), snap.size(), k_bios, k_entry, &cpu), 0);
    EXPECT_EQ(machine_image_diff(before, machine_image(cpu)), "");
    // The same machine's own snapshot carries 8 MiB and loads.
    const Bytes own = take_snapshot(&cpu, false, k_bios, k_entry);
    EXPECT_EQ(boot_state_load_buffer(own.data(), own.size(), k_bios, k_entry, &cpu), 1);
}

TEST_F(SnapshotContainer, ReasonsThatDoNotFitAreDropped)
{
    Bytes snap = take_snapshot(&cpu, true, k_bios, k_entry);
    // The magic is stored little-endian, so flipping bit 0 of the first byte turns 50535842 into
    // 50535843.
    snap[0] ^= 1;
    // The magic reason takes 29 characters and its terminator one more, leaving 10 of the 40
    // bytes. The second reason, from the wrong BIOS word, does not fit there and is left out
    // whole, not cut short.
    char why[40];
    EXPECT_EQ(boot_state_check_buffer(snap.data(), snap.size(), k_bios + 1, k_entry, why, sizeof why), 0);
    EXPECT_STREQ(why, "magic=50535843(want 50535842)");
    // The magic is still wrong here, yet the length is judged first and is the only thing
    // reported.
    EXPECT_EQ(boot_state_check_buffer(snap.data(), 35, k_bios, k_entry, why, sizeof why), 0);
    EXPECT_STREQ(why, "missing_or_truncated");
}

// A plugin layer with state: a blob in every snapshot (version 10), a layout cookie, and a
// read whose answer the test sets.
struct FakePlugins {
    // The plugin table holds plain function pointers with no context argument, so the answers and
    // counters have to be static.
    static inline int ready_now = 1, capture_ok = 1, read_ok = 1, notified = 0, read_calls = 0;
    static int ready() { return ready_now; }
    static int capture(u8** blob, u32* size)
    {
        if (!capture_ok)
            return 0;
        *size = 64;
        *blob = static_cast<u8*>(std::calloc(1, 64));
        std::memcpy(*blob, "MSNP", 4);
        return 1;
    }
    static u32 cookie() { return 0xC00C1Eu; }
    static int matches(u32 c) { return c == 0xC00C1Eu; }
    // The size is compared first, so a blob shorter than the tag is never read past its end.
    static int validate(const u8* d, u32 size) { return size == 64 && std::memcmp(d, "MSNP", 4) == 0; }
    static int read(const u8*, u32)
    {
        read_calls++;
        return read_ok;
    }
    static void notify(const u8*, size_t) { notified++; }
    // Filled by position: the order has to follow the members of BootStatePlugins.
    static constexpr BootStatePlugins table = { ready, capture, cookie, matches, validate, read, notify };
    // The layer installed with its answers fresh while in scope; the next test meets neither.
    struct Installed {
        Installed() { reset(), boot_state_set_plugins(&table); }
        ~Installed() { boot_state_set_plugins(nullptr), reset(); }
        static void reset() { ready_now = capture_ok = read_ok = 1, notified = read_calls = 0; }
    };
};

TEST_F(SnapshotContainer, PluginStateMakesVersionTenAndARefusedBlobFailsTheLoad)
{
    const FakePlugins::Installed plugins;
    const Bytes snap = take_snapshot(&cpu, false, k_bios, k_entry);
    EXPECT_EQ(get_le32(snap, 4), 10u);
    // Offset 28 of the file holds the section count: the usual 19 and the plugin blob.
    EXPECT_EQ(get_le32(snap, 28), 20u);
    disturb(3);
    EXPECT_EQ(boot_state_load_buffer(snap.data(), snap.size(), k_bios, k_entry, &cpu), 1);
    EXPECT_EQ(FakePlugins::notified, 1);
    // The quiet load restores just as the normal one does but sends no notification, so the count
    // stays at 1. The failed load below must not raise it either.
    EXPECT_EQ(boot_state_load_buffer_quiet(snap.data(), snap.size(), k_bios, k_entry, &cpu), 1);
    EXPECT_EQ(FakePlugins::notified, 1);
    FakePlugins::read_ok = 0;
    EXPECT_EQ(boot_state_load_buffer(snap.data(), snap.size(), k_bios, k_entry, &cpu), 0);
    EXPECT_EQ(FakePlugins::notified, 1);
    // Without plugins the snapshot's cookie is foreign.
    boot_state_set_plugins(nullptr);
    char why[192];
    EXPECT_EQ(boot_state_check_buffer(snap.data(), snap.size(), k_bios, k_entry, why, sizeof why), 0);
    EXPECT_STREQ(why, "enhancement_memory_layout_or_execution_profile_or_host_provider");
}

TEST_F(SnapshotContainer, ResumePcPredicateRefusesAfterRestoring)
{
    const Bytes snap = take_snapshot(&cpu, true, k_bios, k_entry);
    // Moves pc to 0x80010054, so finding 0x80010040 at the end proves the snapshot was applied
    // although the load returned 0.
    disturb(5);
    testing::internal::CaptureStderr();
    // The predicate returns 0 for exactly the saved pc. It can only be asked once the registers
    // are back, which is why this refusal, unlike the crafted files, leaves a changed machine.
    EXPECT_EQ(boot_state_load_buffer_checked(snap.data(), snap.size(), k_bios, k_entry, &cpu,
                                             [](u32 pc) { return int(pc != 0x80010040u); }),
              0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("boot_state: reject restored resume pc=0x80010040\n"), std::string::npos) << err;
    EXPECT_EQ(cpu.pc, 0x80010040u); // restored; undoing is the caller's
}

TEST_F(SnapshotContainer, AFailedFileSaveLeavesThePreviousFileAsItWas)
{
    const std::string path = (dir / "slot.pst").string();
    ASSERT_EQ(boot_state_save(&cpu, k_bios, k_entry, path.c_str()), 1);
    const Bytes first = read_file_bytes(path);
    // With the machine changed, a save that went through by mistake would show up as different
    // bytes in the slot.
    disturb(7);
    const FakePlugins::Installed plugins;
    // Two separate ways to fail: first the layer says it is not ready, then it is ready but its
    // capture fails.
    FakePlugins::ready_now = 0;
    EXPECT_EQ(boot_state_save(&cpu, k_bios, k_entry, path.c_str()), 0);
    FakePlugins::ready_now = 1;
    FakePlugins::capture_ok = 0;
    EXPECT_EQ(boot_state_save(&cpu, k_bios, k_entry, path.c_str()), 0);
    EXPECT_EQ(read_file_bytes(path), first);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1); // no temporary left
    EXPECT_EQ(boot_state_save(&cpu, k_bios, k_entry, "/nonexistent-folder/slot.pst"), 0);
    // The slot was written before the layer was installed, so it is loaded without one too.
    boot_state_set_plugins(nullptr);
    EXPECT_EQ(boot_state_load(path.c_str(), k_bios, k_entry, &cpu), 1);
    EXPECT_EQ(cpu.pc, 0x80010040u);
}

TEST_F(SnapshotContainer, FileLoaderRefusesMissingAndBadlySizedFiles)
{
    const std::string missing = (dir / "none.pst").string();
    const std::string tiny = save_file("tiny.pst", Bytes(35, 0));
    testing::internal::CaptureStderr();
    EXPECT_EQ(boot_state_load(missing.c_str(), k_bios, k_entry, &cpu), 0);
    EXPECT_EQ(boot_state_load(nullptr, k_bios, k_entry, &cpu), 0);
    EXPECT_EQ(boot_state_load(tiny.c_str(), k_bios, k_entry, &cpu), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("boot_state: reject \u2014 missing " + missing + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("boot_state: reject \u2014 missing (null)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("boot_state: reject \u2014 bad size 35 for " + tiny + "\n"), std::string::npos) << err;
}

TEST_F(SnapshotContainer, CaptureAtGameStartHappensOncePerArming)
{
    const std::string path = (dir / "start.pst").string();
    boot_state_trigger_capture(&cpu); // not armed: nothing
    EXPECT_FALSE(std::filesystem::exists(path));
    boot_state_set_capture(path.c_str(), k_bios, k_entry);
    boot_state_trigger_capture(&cpu);
    ASSERT_TRUE(std::filesystem::exists(path));
    // Removing the file makes a second capture visible: the next trigger would create it again if
    // the first had not used up the arming.
    std::filesystem::remove(path);
    boot_state_trigger_capture(&cpu);
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
