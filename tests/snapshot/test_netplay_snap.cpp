// The rollback glue: every state digest against Python's zlib.crc32 over the snapshot's own
// sections, the parts the digests must ignore or leave out, the pad and input-frame
// conversions, raw snapshots through the ring, the telemetry line and the audit file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <sstream>

#include "netplay/lib/rbe_snap_ring.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/media/spu/spu.h"
#include "runtime/ports/sio_snapshot.h"
#include "runtime/snapshot/netplay_snap.h"
#include "runtime/snapshot/snapshot.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/machine_fixture.h"

namespace {

// Starts each test from the seed 4 pattern with a few CPU and GTE registers set on top, plus a
// ring of its own. The device switches are environment variables that the tests set themselves,
// and each change is followed by psx_switches_reset_for_tests so that the new value is picked up.
class NetplaySnap : public MachineTest {
protected:
    ScratchDir dir;
    RbeSnapRing* ring = nullptr;

    void SetUp() override
    {
        MachineTest::SetUp();
        fill_machine(4);
        cpu.gpr[8] = 0xDEADBEEFu;
        cpu.cop0[12] = 0x40000401u;
        // Register 31 holds the count of equal leading bits of register 30. 0xFFFF0000 starts with
        // 16 one bits, so the two values agree.
        cpu.gte_data[30] = 0xFFFF0000u; // leading count 16
        cpu.gte_data[31] = 16;
        cpu.gte_ctrl[5] = 77;
        // Three slots: the round-trip test needs its fourth distinct tick to push one out.
        ring = rbe_snap_ring_create(3);
    }
    void TearDown() override
    {
        rbe_snap_ring_destroy(ring);
        // Environment variables outlive the test object, so one left set would reach the next test
        // in the process.
        unsetenv("PSX_RB_SPU_DIG_REGS_ONLY");
        unsetenv("PSX_RB_SNAP_AUDIT");
        MachineTest::TearDown();
    }
};

TEST_F(NetplaySnap, EveryDigestEqualsPythonsCrcOverTheSnapshotSections)
{
    // The snapshot comes before the digests because saving brings the devices up to the stored
    // instant. No guest code runs in between, so both describe the same state.
    const Bytes snap = take_snapshot(&cpu, true, k_bios, k_entry);
    write_file(dir / "snap.pst", snap);
    NetplayDigestParts p;
    netplay_core_digest_parts(&cpu, &p);
    u32 sio_parts[5], ends[5];
    netplay_sio_digest_parts(sio_parts);
    sio_snapshot_section_ends(ends);
    // The single-call digest and the core field of the parts must agree, or two peers comparing
    // different ones would see a difference that is not there.
    EXPECT_EQ(netplay_core_digest(&cpu), p.core);
    EXPECT_EQ(p.mod, 0u);
    std::ostringstream j;
    j << "{\"cpu\": " << p.cpu << ", \"clocks\": " << p.clocks << ", \"timers\": " << p.timers << ", \"ram\": " << p.ram
      << ", \"dirty\": " << p.dirty << ", \"mod\": " << p.mod << ", \"core\": " << p.core
      << ", \"cdrom\": " << netplay_cdrom_digest() << ", \"master\": " << netplay_master_digest(&cpu)
      << ", \"av\": " << netplay_av_digest() << ", \"spu_regs\": " << netplay_spu_regs_digest()
      << ", \"mdec\": " << netplay_mdec_digest() << ", \"dma\": " << netplay_dma_digest()
      << ", \"spu\": " << netplay_spu_digest() << ", \"aux\": " << netplay_aux_digest()
      << ", \"spad\": " << netplay_spad_digest() << ", \"sio\": " << netplay_sio_digest()
      << ", \"baseline_ext\": " << netplay_baseline_ext_digest() << ", \"sio_parts\": [";
    // The separator goes before each element but the first, since JSON allows no stray comma.
    for (int i = 0; i < 5; i++)
        j << (i ? ", " : "") << sio_parts[i];
    j << "], \"sio_ends\": [";
    for (int i = 0; i < 5; i++)
        j << (i ? ", " : "") << ends[i];
    j << "]}";
    write_file(dir / "digests.json", j.str());
    // The child's exit status is the verdict; its output only explains a failure.
    const ProcessRun r = run_checks({ "digests", (dir / "snap.pst").string(), (dir / "digests.json").string() });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(netplay_master_digest(nullptr), 0u);
}

TEST_F(NetplaySnap, AvDigestIgnoresTheTwentyFourBitHoldButNotVram)
{
    const u32 before = netplay_av_digest();
    // These fields are written directly, not through GPU commands, so nothing else that the digest
    // covers can move.
    s_d24_upload_x1 = 640;
    s_d24_present_hold = 2;
    s_d24_prev_disp_h = 480;
    EXPECT_EQ(netplay_av_digest(), before);
    gpu_write_gp1(0x09000001u); // the texture-disable permission, recorded after the hold
    const u32 allowed = netplay_av_digest();
    EXPECT_NE(allowed, before);
    // One flipped bit is enough: a CRC-32 always differs between two inputs of equal length that
    // differ in a single bit.
    gpu_get_vram()[5000] ^= 1;
    EXPECT_NE(netplay_av_digest(), allowed);
}

TEST_F(NetplaySnap, SpuRamLeavesTheSpuDigestsOnlyForExactlyOne)
{
    // Only the exact text 1 takes SPU RAM out of the digests; a longer value and an empty one both
    // leave it in.
    for (const char* value : { "1", "1x", "" }) {
        SCOPED_TRACE(value);
        setenv("PSX_RB_SPU_DIG_REGS_ONLY", value, 1);
        psx_switches_reset_for_tests();
        // The reference values are taken anew in each round, because the XOR below leaves the RAM
        // changed for the next one.
        const u32 spu = netplay_spu_digest(), aux = netplay_aux_digest(), regs = netplay_spu_regs_digest();
        spu_get_ram_ptr()[0x1000] ^= 0x55;
        const bool regs_only = std::string(value) == "1";
        EXPECT_EQ(netplay_spu_digest() == spu, regs_only);
        EXPECT_EQ(netplay_aux_digest() == aux, regs_only);
        EXPECT_EQ(netplay_spu_regs_digest(), regs);
    }
}

TEST_F(NetplaySnap, PadsBecomeInputFramesAndBack)
{
    const PsxNetPad pad { 0xBFEF, 0x80, 0x80, 0x10, 0xF0, 1, 1 };
    SkntInputFrame f;
    // The third argument is a flag: 7 must come out as predicted 1, and 0 further down as 0.
    netplay_ih_pad_to_frame(&pad, 1234, 7, &f);
    EXPECT_EQ(f.tick, 1234u);
    EXPECT_EQ(f.buttons, 0xBFEF);
    // The left stick becomes a signed offset from the centre, 0x80 - 0x80 = 0, while the right
    // stick's bytes pass through unchanged, so 0xF0 stays 0xF0.
    EXPECT_EQ(f.lx, 0);
    EXPECT_EQ(f.ly, 0);
    EXPECT_EQ(f.rx, 0x10);
    EXPECT_EQ(f.ry, 0xF0);
    EXPECT_EQ(f.pad_type, 1);
    EXPECT_EQ(f.predicted, 1);
    EXPECT_EQ(f.present, 1);
    EXPECT_EQ(f.reserved[0] | f.reserved[1] | f.reserved[2], 0);
    PsxNetPad back;
    netplay_ih_frame_to_pad(&f, &back);
    EXPECT_EQ(std::memcmp(&back, &pad, sizeof pad), 0);

    // Stick bytes as signed offsets, both ways.
    const PsxNetPad tilted { 0xFFFF, 0x00, 0xFF, 0x80, 0x80, 1, 1 };
    netplay_ih_pad_to_frame(&tilted, 1, 0, &f);
    EXPECT_EQ(f.lx, -128);
    EXPECT_EQ(f.ly, 127);
    EXPECT_EQ(f.predicted, 0);
    netplay_ih_frame_to_pad(&f, &back);
    EXPECT_EQ(std::memcmp(&back, &tilted, sizeof tilted), 0);

    // A null pad still gives a present frame. Buttons are active low, so 0xFFFF means none held.
    netplay_ih_pad_to_frame(nullptr, 9, 0, &f);
    EXPECT_EQ(f.buttons, 0xFFFF);
    EXPECT_EQ(f.present, 1);
    EXPECT_EQ(f.lx | f.ly | f.rx | f.ry | f.pad_type, 0);

    const PsxNetPad idle { 0xFFFF, 0x80, 0x80, 0x80, 0x80, 0, 1 };
    // Both an absent frame and a present one of unknown kind must give the idle pad. The lx of 100
    // must not leak through, as a digital pad reports centred sticks.
    for (const bool present : { false, true }) {
        f = SkntInputFrame {};
        f.present = present;
        f.buttons = 0xFFFF;
        f.pad_type = 9; // no such kind: digital
        f.lx = 100;
        netplay_ih_frame_to_pad(&f, &back);
        EXPECT_EQ(std::memcmp(&back, &idle, sizeof idle), 0);
    }
    netplay_ih_frame_to_pad(nullptr, &back);
    EXPECT_EQ(std::memcmp(&back, &idle, sizeof idle), 0);
}

TEST_F(NetplaySnap, RingSaveAndLoadRoundTrip)
{
    // Each tick gets its own pattern and pc, so loading the wrong entry shows up in the
    // comparison.
    const auto machine_at = [this](u32 tick) {
        fill_machine(100 + tick);
        cpu.pc = 0x80020000u + 4 * tick;
    };
    // Indexed by tick; element 0 stays unused.
    MachineImage at[5];
    for (u32 tick = 1; tick <= 3; tick++) {
        machine_at(tick);
        at[tick] = machine_image(cpu);
        ASSERT_EQ(netplay_snap_ring_save(ring, tick, &cpu, k_bios, k_entry), 1);
    }
    EXPECT_EQ(rbe_snap_ring_count(ring), 3u);
    machine_at(9); // tick 2 again, from another machine: replaced
    at[2] = machine_image(cpu);
    ASSERT_EQ(netplay_snap_ring_save(ring, 2, &cpu, k_bios, k_entry), 1);
    EXPECT_EQ(rbe_snap_ring_count(ring), 3u);
    machine_at(4); // the full ring gives up its oldest tick
    at[4] = machine_image(cpu);
    ASSERT_EQ(netplay_snap_ring_save(ring, 4, &cpu, k_bios, k_entry), 1);
    EXPECT_FALSE(rbe_snap_ring_has(ring, 1));
    EXPECT_EQ(netplay_snap_ring_load(ring, 1, &cpu, k_bios, k_entry), 0);

    // The order is deliberately not ascending: loading a tick must leave both older and newer
    // entries loadable.
    for (u32 tick : { 2u, 4u, 3u }) {
        SCOPED_TRACE(tick);
        // Overwrites the machine with a pattern no entry holds, so a load that restored nothing
        // would fail the comparison.
        fill_machine(7);
        ASSERT_EQ(netplay_snap_ring_load(ring, tick, &cpu, k_bios, k_entry), 1);
        MachineImage now = machine_image(cpu);
        now.clock = at[tick].clock; // saving brings the devices to the instant it stores
        EXPECT_EQ(machine_image_diff(now, at[tick]), "");
    }
    // Ticks 3 and 4 go, hence the 2 returned, and tick 2 itself stays.
    EXPECT_EQ(rbe_snap_ring_drop_after(ring, 2), 2);
    EXPECT_EQ(netplay_snap_ring_load(ring, 3, &cpu, k_bios, k_entry), 0);
    // Tick 2 is still held, so only the null machine can make this load fail.
    EXPECT_EQ(netplay_snap_ring_load(ring, 2, nullptr, k_bios, k_entry), 0);
    EXPECT_EQ(netplay_snap_ring_save(nullptr, 5, &cpu, k_bios, k_entry), 0);
    EXPECT_EQ(netplay_snap_ring_save(ring, 5, nullptr, k_bios, k_entry), 0);
}

// Every 64th save of the run prints the line, counting saves from the run's start.
TEST_F(NetplaySnap, TelemetryLineComesEverySixtyFourthSave)
{
    // Returns the number printed after n=, or 0 when the save printed no line. The offset 24 is
    // the length of the searched text, and stoul stops at the first character that is not a digit.
    const auto save = [this](u32 tick) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(netplay_snap_ring_save(ring, tick, &cpu, k_bios, k_entry), 1);
        const std::string err = testing::internal::GetCapturedStderr();
        const size_t at = err.find("corvane: rb snap tele n=");
        return at == std::string::npos ? 0u : u32(std::stoul(err.substr(at + 24)));
    };
    // Another match's ring before: its saves are not this ring's.
    RbeSnapRing* other = rbe_snap_ring_create(3);
    // With one count shared by all rings and starting from zero, these ten saves would bring the
    // line at the next ring's 54th save, as 10 + 54 = 64.
    for (u32 t = 1; t <= 10; t++)
        ASSERT_EQ(netplay_snap_ring_save(other, t, &cpu, k_bios, k_entry), 1);
    rbe_snap_ring_destroy(other);
    u32 tick = 1, first = 0;
    // The bound ends the loop when no line comes, and the assertion after it then fails. The
    // increment follows each save, so tick is 65 after the 64th.
    while (!first && tick <= 64)
        first = save(tick++);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(first, 64u) << "the ring counts its own saves, not the process's";
    EXPECT_EQ(tick, 65u) << "the line comes with the ring's 64th save";
    // Saves 65 to 127 stay silent and the 128th prints again, although the ring never holds more
    // than three entries.
    for (int i = 0; i < 63; i++)
        EXPECT_EQ(save(tick++), 0u);
    EXPECT_EQ(save(tick++), first + 64);
}

TEST_F(NetplaySnap, AuditLinesDescribeEverySave)
{
    setenv("PSX_RB_SNAP_AUDIT", dir.path().c_str(), 1);
    psx_switches_reset_for_tests();
    // The audit file comes first, then the snapshots in the order they were saved.
    std::vector<std::string> args = { "audit", (dir / "snap-audit-p-1.txt").string() };
    for (u32 tick = 10; tick <= 12; tick++) {
        fill_machine(tick);
        ASSERT_EQ(netplay_snap_ring_save(ring, tick, &cpu, k_bios, k_entry), 1);
        size_t size = 0;
        // Peek gives the bytes as the ring stores them, so the audit line is checked against
        // exactly what was saved.
        const u8* data = static_cast<const u8*>(rbe_snap_ring_peek(ring, tick, &size));
        const std::string file = (dir / ("snap_" + std::to_string(tick) + ".pst")).string();
        write_file(file, data, size);
        args.push_back(file);
    }
    // No further save comes before the child reads the audit file, so each line must have reached
    // the file by the end of its own save.
    const ProcessRun r = run_checks(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// A later match in the same process audits into its own folder's file, and none once the
// switch is gone.
TEST_F(NetplaySnap, EachMatchAuditsIntoItsOwnFolder)
{
    // Stands for one match: sets or clears the audit folder, has the switches read again, and
    // saves once into the same ring.
    const auto match = [this](const char* folder, u32 tick) {
        if (folder) {
            std::filesystem::create_directories(dir / folder);
            setenv("PSX_RB_SNAP_AUDIT", (dir / folder).c_str(), 1);
        } else
            unsetenv("PSX_RB_SNAP_AUDIT");
        psx_switches_reset_for_tests();
        EXPECT_EQ(netplay_snap_ring_save(ring, tick, &cpu, k_bios, k_entry), 1);
    };
    match("first", 21);
    match("second", 22);
    match(nullptr, 23);
    match("first", 24); // the folder again: a fresh file
    const std::string first = read_file_text(dir / "first" / "snap-audit-p-1.txt");
    const std::string second = read_file_text(dir / "second" / "snap-audit-p-1.txt");
    // Searching backwards from position 0 tests for a prefix. The line of tick 21 must be gone,
    // and the single newline shows that tick 23, saved with the switch unset, was not written here
    // either.
    EXPECT_EQ(first.rfind("L 24 ", 0), 0u) << first.substr(0, 16);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1);
    EXPECT_EQ(second.rfind("L 22 ", 0), 0u) << second.substr(0, 16);
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 1);
    unsetenv("PSX_RB_SNAP_AUDIT");
    psx_switches_reset_for_tests();
    EXPECT_EQ(netplay_snap_ring_save(ring, 25, &cpu, k_bios, k_entry), 1); // closes the file
}

} // namespace
