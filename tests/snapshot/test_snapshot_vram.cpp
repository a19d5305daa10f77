// The VRAM mirror of raw snapshots: with row tracking on, a raw save copies only the rows
// that changed since the last raw save or load; without tracking, and in compressed
// snapshots, VRAM is read whole. The verify switch catches a mirror that went stale.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/snapshot/snapshot.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/support/machine_fixture.h"

namespace {

class SnapshotVram : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        fill_machine(2);
        boot_state_vram_mirror_reset();
        gpu_vram_dirty_set_tracking(1);
    }
    void TearDown() override
    {
        gpu_vram_dirty_set_tracking(0);
        unsetenv("PSX_NET_VRAM_DIRTY_VERIFY");
        MachineTest::TearDown();
    }
    Bytes raw_vram() { return raw_section(take_snapshot(&cpu, true), 8); }
};

TEST_F(SnapshotVram, UnchangedVramCopiesNoRowAndChangedRowsOnlyThose)
{
    EXPECT_EQ(raw_vram(), frontend_vram_dump());
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 512u);
    EXPECT_EQ(boot_state_last_vram_incremental(), 0);
    EXPECT_EQ(raw_vram(), frontend_vram_dump());
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 0u);
    EXPECT_EQ(boot_state_last_vram_incremental(), 1);

    const std::vector<u16> block(40 * 3, 0x7C1F);
    gr_vram_transfer_in(1000, 200, 40, 3, block.data()); // wraps to columns 0..15
    EXPECT_EQ(raw_vram(), frontend_vram_dump());
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 3u);
    EXPECT_EQ(boot_state_last_vram_incremental(), 1);

    // A load makes the loaded VRAM the mirror; a reset forces the next save to copy all.
    const Bytes snap = take_snapshot(&cpu, true);
    fill_machine(3);
    ASSERT_EQ(boot_state_load_buffer_quiet(snap.data(), snap.size(), k_bios, k_entry, &cpu), 1);
    EXPECT_EQ(raw_vram(), frontend_vram_dump());
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 0u);
    boot_state_vram_mirror_reset();
    EXPECT_EQ(raw_vram(), frontend_vram_dump());
    EXPECT_EQ(boot_state_last_vram_incremental(), 0);

    // Compressed snapshots read VRAM whole, whatever the mirror holds.
    take_snapshot(&cpu, false);
    EXPECT_EQ(boot_state_last_vram_dirty_rows(), 512u);
    EXPECT_EQ(boot_state_last_vram_incremental(), 0);
}

// VRAM changed behind the row marks (written straight into the image) leaves the mirror
// stale; only the verify switch notices, says so and stores the real VRAM.
TEST_F(SnapshotVram, VerifySwitchCatchesASpoiledMirror)
{
    for (const bool verify : { false, true }) {
        SCOPED_TRACE(verify ? "verify" : "no verify");
        if (verify)
            setenv("PSX_NET_VRAM_DIRTY_VERIFY", "1", 1);
        psx_switches_reset_for_tests();
        boot_state_vram_mirror_reset();
        raw_vram();
        gpu_get_vram()[100 * 1024 + 7] ^= 0x1234;
        testing::internal::CaptureStderr();
        const Bytes stored = raw_vram();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(stored == frontend_vram_dump(), verify);
        EXPECT_EQ(err.find("corvane: VRAM dirty VERIFY FAIL dirty_rows=0 incr=1 \u2014 forcing full mirror\n")
                      != std::string::npos,
                  verify)
            << err;
        EXPECT_EQ(boot_state_last_vram_incremental(), verify ? 0 : 1);
        EXPECT_EQ(boot_state_last_vram_dirty_rows(), verify ? 512u : 0u);
    }
}

TEST_F(SnapshotVram, WithoutTrackingEveryRawSaveCopiesAll)
{
    gpu_vram_dirty_set_tracking(0);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(raw_vram(), frontend_vram_dump());
        EXPECT_EQ(boot_state_last_vram_dirty_rows(), 512u);
        EXPECT_EQ(boot_state_last_vram_incremental(), 0);
    }
}

} // namespace
