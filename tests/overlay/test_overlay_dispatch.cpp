// Dispatch of guest addresses to native overlay code on the dispatcher test machine: which
// segments and aliases run natively, lookup by range in continuation mode, lazy loading's
// choice between modules, shadow runs that touch a device or change their own code, and the
// interrupt checks inside native code.
#include <filesystem>

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/overlay/overlay.h"
#include "runtime/overlay/overlay_candidates.h"
#include "runtime/overlay/overlay_controls.h"
#include "runtime/overlay/overlay_loader_log.h"
#include "runtime/overlay/overlay_lookup.h"
#include "runtime/overlay/overlay_native_entry.h"
#include "runtime/overlay/overlay_run.h"
#include "tests/overlay/overlay_run_fixture.h"

namespace fs = std::filesystem;

namespace {

class OverlayDispatch : public OverlayRunTest {
protected:
    fs::path root;

    void SetUp() override
    {
        OverlayRunTest::SetUp();
        root = s_dir->path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        place_module(version_dir(root, "gcc"), "00100000_00000001");
        start_loader(root);
    }
};

TEST_F(OverlayDispatch, NativeResultEqualsInterpretedAndOnlyItsSegmentsRunNatively)
{
    const u32 want = interpret(s_image.sum, 9);
    ASSERT_EQ(offer(s_image.sum, 9), 1) << overlay_loader_last_msg(); // loaded lazily, then run
    EXPECT_EQ(cpu.gpr[2], want);
    EXPECT_EQ(overlay_loader_module_count(), 1);
    const OverlayRunStats& st = *overlay_run_stats();
    EXPECT_EQ(st.disp_native, 1u);

    // Segment bits 0x20000000 or 0xC0000000: never native, not counted as an alias.
    for (u32 seg : {0x20000000u, 0xC0000000u})
        EXPECT_EQ(offer(seg | (s_image.sum & 0x1FFFFFFFu), 9), 0);
    EXPECT_EQ(st.segment_alias_interp, 0u);
    // The KSEG1 and KUSEG aliases have no module of their own ("seg-kseg1", "seg-kuseg"):
    // interpreted and counted as segment aliases.
    EXPECT_EQ(offer(s_image.sum | 0xA0000000u, 9), 0);
    EXPECT_EQ(offer(s_image.sum & 0x1FFFFFFFu, 9), 0);
    EXPECT_EQ(st.segment_alias_interp, 2u);
    EXPECT_EQ(st.segment_native, 0u);
    EXPECT_EQ(st.disp_native, 1u);
}

TEST_F(OverlayDispatch, ContinuationFindsAFunctionByRangeButNotOneWhoseCodeBeginsBeforeIt)
{
    ASSERT_EQ(offer(s_image.sum, 3), 1);
    ASSERT_NE(g_psx_cps_mode, 0); // modules are continuation-mode code
    const int sum = cand_at(s_image.sum), dev = cand_at(s_image.dev);
    ASSERT_GE(sum, 0);
    ASSERT_GE(dev, 0);
    const u32 inside = s_image.sum_return & 0x1FFFFFFFu;
    EXPECT_EQ(overlay_find_by_range(0x80000000u, inside), sum);
    EXPECT_EQ(overlay_find_by_range(0xA0000000u, inside), -1); // another segment
    // The device function's range is the whole image, starting before its entry.
    EXPECT_EQ(range_candidate_matches(dev, 0x80000000u, (s_image.dev + 4) & 0x1FFFFFFFu), 0);
    EXPECT_EQ(range_candidate_matches(sum, 0x80000000u, (s_image.dev + 4) & 0x1FFFFFFFu), 1);

    // A jump to the function's return resumes the function there.
    overlay_loader_cps_probe_set(s_image.sum_return);
    cpu.gpr[2] = 0x1234;
    ASSERT_EQ(offer(s_image.sum_return, 0), 1);
    EXPECT_EQ(cpu.pc, STOP);
    u32 addr, hits, entry;
    int cand, nranges, match, outcome, holding;
    overlay_loader_cps_probe_get(&addr, &hits, &entry, &cand, &nranges, &match, &outcome, &holding);
    EXPECT_EQ(hits, 1u);
    EXPECT_EQ(entry, s_image.sum & 0x1FFFFFFFu);
    EXPECT_EQ(cand, sum);
    EXPECT_EQ(match, 1);
    EXPECT_EQ(outcome, 2);
    EXPECT_EQ(holding, 3); // all three functions' ranges hold it
    u32 pos = 0;
    const OverlayNativeRingEntry* ring = overlay_nring(&pos);
    EXPECT_EQ(ring[(pos - 1) & (OVERLAY_NRING - 1)].addr, s_image.sum_return); // the range path logs the address

    // A range candidate is held back like an exact one.
    overlay_loader_native_block_add(s_image.sum);
    EXPECT_EQ(offer(s_image.sum_return, 0), 0);
    overlay_loader_cps_probe_get(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &outcome, nullptr);
    EXPECT_EQ(outcome, 4);
}

TEST_F(OverlayDispatch, WritesStaleTheCandidateAndTheSameBytesRevalidateIt)
{
    ASSERT_EQ(offer(s_image.sum, 4), 1);
    const int sum = cand_at(s_image.sum);
    const u64 rehashes = overlay_cand_stats()->rehashes;
    // The same word again: the page generation moves, the CRC is taken again and holds.
    psx_write_word(s_image.sum, s_image.bytes[0] | s_image.bytes[1] << 8 | s_image.bytes[2] << 16 | u32(s_image.bytes[3]) << 24);
    EXPECT_EQ(offer(s_image.sum, 4), 1);
    EXPECT_EQ(overlay_cand_stats()->rehashes, rehashes + 1);
    // Another word: stale, interpreted, and remembered in the miss cache until RAM changes.
    psx_write_word(s_image.sum + 4, 0);
    EXPECT_EQ(offer(s_image.sum, 4), 0);
    EXPECT_EQ(overlay_cand(sum)->state, OVERLAY_CAND_STALE);
    const u64 interp = overlay_run_stats()->disp_interp, rehash_now = overlay_cand_stats()->rehashes;
    EXPECT_EQ(offer(s_image.sum, 4), 0);
    EXPECT_EQ(overlay_cand_stats()->rehashes, rehash_now); // answered by the miss cache
    EXPECT_EQ(overlay_run_stats()->disp_interp, interp + 1);
    load_image();
    EXPECT_EQ(offer(s_image.sum, 4), 1);
    EXPECT_EQ(overlay_cand(sum)->state, OVERLAY_CAND_VALID);
}

TEST_F(OverlayDispatch, ShadowRunsSkipDeviceReadsAndAStoreIntoItsOwnCodeBlacklists)
{
    const u32 want = interpret(s_image.dev, 0);
    overlay_loader_set_diff_mode(1); // chosen for shadowing even while native execution is off
    ASSERT_EQ(offer(s_image.dev, 0), 1);
    EXPECT_EQ(cpu.gpr[2], want); // the interpreter's result
    EXPECT_EQ(overlay_run_stats()->shadow_skipped_dev, 1u);
    EXPECT_EQ(overlay_run_stats()->shadow_divs, 0u);
    EXPECT_EQ(overlay_cand(cand_at(s_image.dev))->diff_passes, 0u); // a skipped run is no pass

    // The sum passes its comparisons one at a time.
    ASSERT_EQ(offer(s_image.sum, 5), 1);
    EXPECT_EQ(overlay_cand(cand_at(s_image.sum))->diff_passes, 1u);
    overlay_loader_set_diff_mode(0);

    // A store over its own code (the same word) finishes, is blacklisted and interpreted after.
    const u32 target = s_image.dev;
    const u32 word = psx_read_word(target);
    ASSERT_EQ(offer(s_image.store, target, word), 1);
    EXPECT_EQ(cpu.gpr[2], 7u);
    const int store = cand_at(s_image.store);
    EXPECT_EQ(overlay_cand(store)->state, OVERLAY_CAND_BLACKLISTED);
    EXPECT_EQ(overlay_run_stats()->selfmod, 1u);
    char want_msg[96];
    std::snprintf(want_msg, sizeof want_msg, "blacklist self-mod entry 0x%08X (write 0x%08X)", s_image.store & 0x1FFFFFFFu,
                  target & 0x1FFFFFFFu);
    EXPECT_STREQ(overlay_loader_last_msg(), want_msg);
    EXPECT_EQ(offer(s_image.store, target, word), 0);
    EXPECT_EQ(offer(s_image.sum, 2), 1); // the others go on natively
}

TEST_F(OverlayDispatch, InterruptChecksFollowTheRateLimitBudgetAndCdromSkip)
{
    OverlayIrqControls& irq = *overlay_irq_controls();
    const OverlayRunStats& st = *overlay_run_stats();
    cpu.cop0[PSX_COP0_SR] = 0; // interrupts off: a check that goes through stops at the status register
    i_mask = 0x10;
    i_stat = 0x10; // root counter 0
    overlay_loader_set_irq_suppress(1, 3);
    for (int i = 0; i < 9; ++i)
        overlay_ci_wrapper(&cpu);
    EXPECT_EQ(st.ci_skip_sr, 3u); // every third
    EXPECT_EQ(st.ci_skip_supp, 6u);
    u64 suppressed = 0;
    overlay_loader_get_irq_suppress(nullptr, nullptr, &suppressed);
    EXPECT_EQ(suppressed, 6u);

    overlay_loader_set_irq_suppress(0, 0);
    irq.cycle_budget = 100;
    irq.last_check_cycle = ~u64(0);
    overlay_ci_at_wrapper(&cpu, STOP); // the first goes through and notes the cycle
    psx_cycle_count += 60;
    overlay_ci_at_wrapper(&cpu, STOP); // 60 < 100: suppressed
    psx_cycle_count += 60;
    overlay_ci_at_wrapper(&cpu, STOP);
    EXPECT_EQ(st.ci_skip_sr, 5u);
    EXPECT_EQ(st.ci_skip_supp, 7u);

    irq.cycle_budget = 0;
    irq.skip_cdrom_only = 1;
    i_mask = 0x14;
    i_stat = 0x04; // the CD-ROM alone
    overlay_ci_wrapper(&cpu);
    EXPECT_EQ(st.ci_skip_supp, 8u);
    i_stat = 0x00;
    overlay_ci_wrapper(&cpu);
    EXPECT_EQ(st.ci_skip_none, 1u);
    ++g_call_unit_depth; // inside an interpreter-to-native call unit: skipped first
    overlay_ci_wrapper(&cpu);
    --g_call_unit_depth;
    u64 unit, supp, none, sr, deliv, enter;
    overlay_loader_get_ci_skip_diag(&unit, &supp, &none, &sr, &deliv, &enter);
    EXPECT_EQ(unit, 1u);
    EXPECT_EQ(supp, 8u);
    EXPECT_EQ(none, 1u);
    EXPECT_EQ(sr, 5u);
    EXPECT_EQ(deliv + enter, 0u);
}

TEST_F(OverlayDispatch, LazyLoadingTakesGccOverTccThenTheNewerAndMarksAFailedLoad)
{
    // Two more modules for the region: the same code under tcc (newest of all) and an
    // older gcc copy; the first pick is the newer gcc one.
    const fs::path gcc = version_dir(root, "gcc");
    const std::string tcc = place_module(version_dir(root, "tcc"), "00100000_00000003");
    const std::string older = place_module(gcc, "00100000_00000002");
    const std::string newer = (gcc / "00100000_00000001.so").string();
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(older, now - std::chrono::hours(2));
    fs::last_write_time(newer, now - std::chrono::hours(1));
    fs::last_write_time(tcc, now);
    start_loader(root);
    ASSERT_EQ(offer(s_image.sum, 2), 1);
    EXPECT_TRUE(overlay_loader_is_loaded_path(newer.c_str()));
    EXPECT_FALSE(overlay_loader_is_loaded_path(older.c_str()));
    EXPECT_FALSE(overlay_loader_is_loaded_path(tcc.c_str()));

    // In another tree the newer one's manifest names another pair id: its load fails, is
    // marked, and the older gcc one serves. (A loaded module's files are never rewritten.)
    const fs::path root2 = root / "broken";
    const fs::path gcc2 = version_dir(root2, "gcc");
    const std::string older2 = place_module(gcc2, "00100000_00000002");
    const std::string broken = place_module(gcc2, "00100000_00000001");
    const fs::path broken_ranges = fs::path(broken).replace_extension(".ranges");
    std::string manifest = read_file_text(broken_ranges);
    ASSERT_NE(manifest.find("P 51\n"), std::string::npos);
    manifest.replace(manifest.find("P 51\n"), 5, "P 52\n");
    write_file(broken_ranges, manifest);
    fs::last_write_time(older2, now - std::chrono::hours(2));
    fs::last_write_time(broken, now - std::chrono::hours(1));
    start_loader(root2);
    ASSERT_EQ(offer(s_image.sum, 2), 1);
    EXPECT_TRUE(overlay_loader_is_loaded_path(older2.c_str()));
    int marked = 0;
    for (int i = 0; i < overlay_cache_index_count(); ++i)
        if (overlay_cache_index_entry(i)->load_failed)
            marked += std::string(overlay_cache_index_entry(i)->path) == broken ? 1 : 100;
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(overlay_lookup_last_file_found(), 1);
    EXPECT_EQ(overlay_region_base(s_image.sum & 0x1FFFFFFFu), 0x00100000u); // nothing modified below it
}

} // namespace
