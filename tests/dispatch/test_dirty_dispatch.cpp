// The changed-RAM dispatcher's stretch rules: the intact translation first, admission of
// code outside the text, the exception-return sentinel, the instruction guard, guest spans;
// and its two services, draw-distance clamp sites and segment misses, with the function-entry
// trace.
#include <cstdlib>
#include <vector>

#include "host/host_shell.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/dispatch/psx_draw_clamp.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "tests/dispatch/interp/interp_fixture.h"

namespace {

using namespace mips;
using DirtyDispatch = InterpTest;

// The code ends in jr zero, so a finished run shows as pc 0 with t0 set to 3 by the interpreted
// addiu. The second half asks about an address this test never writes.
TEST_F(DirtyDispatch, CodeAboveTheTextIsAdmittedWhenItDecodes)
{
    const u32 a = 0x80120000u;
    psx_write_word(a, addiu(t0, zero, 3));
    psx_write_word(a + 4, jr(zero));
    psx_write_word(a + 8, nop());
    dirty_ram_clear_image_baseline();
    EXPECT_EQ(dirty_ram_dispatch(&cpu, a, 0), 1);
    EXPECT_EQ(cpu.gpr[t0], 3u);
    EXPECT_EQ(cpu.pc, 0u);
    psx_write_word(a, 0xFFFFFFFFu);
    // 0x200000 is the 2 MiB end of main RAM, so no RAM address lies above the floor any longer and
    // 0x80130000 is refused with 0.
    g_overlay_region_floor = 0x200000; // now clean RAM that is neither text nor overlay area
    EXPECT_EQ(dirty_ram_dispatch(&cpu, 0x80130000u, 0), 0);
    EXPECT_EQ(dirty_ram_word_looks_decodable(0xFFFFFFFFu), 0);
    EXPECT_EQ(dirty_ram_word_looks_decodable(0xC8000000u), 1); // lwc2
    EXPECT_EQ(dirty_ram_word_looks_decodable(0x0000003Fu), 0);
}

// What the one translated function below saw when it ran.
struct NativeSeen {
    // runs adds up over the test; the other fields describe the latest run only.
    int runs, phase, interp_active, mixed_depth;
    u32 entry_pc;
} s_native;

// Plays the translation of the three words the test places. It leaves the same t0 and pc as they
// would, so only s_native.runs and the interpreted instruction count tell which of the two ran.
void row_fn(CPUState* cpu)
{
    // The braced value is built in full before it is assigned, so runs + 1 still reads the old
    // count. pc must be taken here, before it is cleared below.
    s_native = {s_native.runs + 1, psx_exec_phase(), dirty_ram_interp_is_active(), g_mixed_depth, cpu->pc};
    cpu->gpr[t0] = 1; // what the code it was made from computes
    cpu->pc = 0;
}

// Intact game text runs its translation (phase 3, one mixed level, nothing interpreted,
// result 1); once the text changes, the new code is interpreted; put back, the
// translation runs again.
TEST_F(DirtyDispatch, IntactTextRunsItsTranslationChangedTextIsInterpreted)
{
    const u32 a = 0x80012024u;
    const u32 words[] = {addiu(t0, zero, 1), jr(zero), nop()};
    for (u32 i = 0; i < 3; i++)
        psx_write_word(a + 4 * i, words[i]);
    // One entry for each word from a to a + 8: the function's start has 1, the two words inside it
    // 0.
    static const u16 index[] = {1, 0, 0};
    // 12 bytes are the three words of 4 bytes, delay slot included, so a change to any of them
    // touches the range.
    static const PsxCodeRange range = {a, 12};
    static const PsxGameDispatchRow row = {a, 0, 0, 1, row_fn};
    static const PsxGameTables tables = {a, a + 8, 0x12000, 0x12800, index, &row, 1, &range, 1, "test", 0};
    // Copied from RAM at a's physical address once the words are in place, so that the reference
    // holds the intact code. The vector has to outlive the dispatches below.
    std::vector<u8> ref(memory_get_ram_ptr() + 0x12024, memory_get_ram_ptr() + 0x12030);
    dirty_ram_register_text_image(0x12024, ref.data(), u32(ref.size()));
    const PsxGameTables* old = psx_game_tables_install(&tables);
    s_native = {};
    const int phase = psx_exec_phase(), active = dirty_ram_interp_is_active(), depth = g_mixed_depth;
    const struct {
        u32 word; // at a, before the dispatch
        bool native;
        u32 t0;
    } steps[] = {{words[0], true, 1}, {words[0], true, 1}, {addiu(t0, zero, 5), false, 5}, {words[0], true, 1}};
    int runs = 0;
    // runs goes 1, 2, 2, 3: the patched third step adds nothing, and the fourth shows that a
    // mismatch does not shut the translation out for good.
    for (const auto& st : steps) {
        psx_write_word(a, st.word);
        const u64 insns = g_dirty_ram_insns_run;
        // Cleared so that the result of the step before cannot pass for this one's; likewise pc
        // starts off nonzero, so the zero checked afterwards was put there by the dispatch.
        cpu.gpr[t0] = 0;
        cpu.pc = 0x1234;
        EXPECT_EQ(dirty_ram_dispatch(&cpu, a, 0), 1);
        EXPECT_EQ(cpu.gpr[t0], st.t0);
        EXPECT_EQ(cpu.pc, 0u);
        runs += st.native;
        EXPECT_EQ(s_native.runs, runs);
        // Interpreted, the code costs three instructions: addiu, jr and the nop in its delay slot.
        EXPECT_EQ(g_dirty_ram_insns_run - insns, st.native ? 0u : 3u);
        // Phase, interpreter flag and depth are raised while code runs and must be back at their
        // values from before the loop after each dispatch, native or interpreted.
        EXPECT_EQ(psx_exec_phase(), phase);
        EXPECT_EQ(dirty_ram_interp_is_active(), active);
        EXPECT_EQ(g_mixed_depth, depth);
    }
    // These are the values of the fourth step, the last native run.
    EXPECT_EQ(s_native.phase, 3);
    EXPECT_EQ(s_native.interp_active, 1);
    EXPECT_EQ(s_native.mixed_depth, depth + 1);
    EXPECT_EQ(s_native.entry_pc, 0u); // a function start is entered at its beginning
    psx_game_tables_install(old);
    text_ref_image = nullptr; // the reference is this test's vector
    text_ref_lo = text_ref_hi = 0;
}

TEST_F(DirtyDispatch, SentinelOutsideAnExceptionEndsWithPcZero)
{
    const u64 zeros = g_pczero_count;
    cpu.pc = 0x1234;
    EXPECT_EQ(dirty_ram_dispatch(&cpu, 0x80000048u, 0), 1);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_pczero_count, zeros + 1);
}

TEST_F(DirtyDispatch, EndlessLoopYieldsAtTheGuardAndResumes)
{
    // Offset -1 counts from the delay slot: CODE + 4 - 4 is CODE, so the branch jumps to itself
    // and each round adds 1 to t0 in the slot.
    place({beq(zero, zero, -1), addiu(t0, t0, 1)});
    const u64 insns0 = g_dirty_ram_insns_run, yields0 = g_dirty_ram_guard_yields;
    EXPECT_EQ(dirty_ram_dispatch(&cpu, CODE, 0), 1);
    EXPECT_EQ(g_dirty_ram_guard_yields, yields0 + 1);
    EXPECT_STREQ(g_dirty_ram_last_unsupported_reason, "instruction guard");
    EXPECT_EQ(g_dirty_ram_insns_run - insns0, 2000000u); // a million branches and their delay slots
    EXPECT_EQ(cpu.gpr[t0], 1000000u);
    EXPECT_EQ(cpu.pc, CODE);
    // The yield left pc on the branch with its slot already run, so dispatching pc again neither
    // loses nor repeats an addition: t0 goes from 1000000 to exactly 2000000.
    EXPECT_EQ(dirty_ram_dispatch(&cpu, cpu.pc, 0), 1);
    EXPECT_EQ(cpu.gpr[t0], 2000000u);
}

TEST_F(DirtyDispatch, SpansRunToTheirEndOrReportWhy)
{
    // The branch sits at CODE + 4, so offset 2 leads to CODE + 8 + 8, the span's end. Its delay
    // slot still runs, which gives 1 + 2 = 3; with t2's write it would be 7.
    const u32 end = place({addiu(t0, zero, 1), beq(zero, zero, 2), addiu(t1, zero, 2), addiu(t2, zero, 4)});
    EXPECT_EQ(dirty_ram_run_span(&cpu, CODE, end, 100), 1);
    EXPECT_EQ(cpu.gpr[t0] + cpu.gpr[t1] + cpu.gpr[t2], 3u); // the branch skipped t2's write
    DirtyRamSpanFailure f{};
    // An empty span, a start that is not word aligned, and an end moved away by address bit 29:
    // each is refused with the same reason.
    for (auto [s, e] : {std::pair{CODE, CODE}, {CODE + 2, end}, {CODE, end | 0x20000000u}}) {
        EXPECT_EQ(dirty_ram_run_span(&cpu, s, e, 100), 0);
        dirty_ram_span_last_failure(&f);
        EXPECT_EQ(f.reason, 6u);
    }
    place({beq(zero, zero, -1), nop()}); // never reaches the end: budget
    EXPECT_EQ(dirty_ram_run_span(&cpu, CODE, end, 1000), 0);
    dirty_ram_span_last_failure(&f);
    EXPECT_EQ(f.reason, 4u);
    // Both start at 1 so that the zeros must come from the call: once a span has ended, even by
    // failing, none is left set.
    u32 lo = 1, hi = 1;
    dirty_ram_span_get(&lo, &hi);
    EXPECT_EQ(lo | hi, 0u);
}

TEST(DrawClamp, SitesAreKeptSortedMatchedByWordAndCapped)
{
    std::vector<PsxDrawDistanceClampSite> sites(300);
    // Addresses fall as i rises, so the list arrives in reverse order. The cap keeps i = 0 to 255,
    // that is offsets 4 * 299 down to 4 * 44; site 299, at 0x80030000, is dropped although its
    // address is the lowest.
    for (int i = 0; i < 300; i++)
        sites[i] = {0x80030000u + 4u * u32(299 - i), 0x1000u + u32(i), 4, 100};
    // The live flag needs both the switch and at least one site, so it stays 0 here, turns 1 when
    // the sites arrive and drops again with the switch.
    psx_mod_set_draw_distance_clamp(1);
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 0); // no sites yet
    ::testing::internal::CaptureStderr();
    psx_draw_distance_set_clamp_sites(sites.data(), 300);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "corvane: [[draw_distance.clamp]] lists 300 sites; keeping the first 256\n");
    EXPECT_EQ(psx_draw_distance_clamp_site_count(), 256u);
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 1);
    // Looked up through the 0xA0000000 alias; the stored address has no segment bits, so either
    // alias finds it.
    const PsxDrawDistanceClampSite* s = psx_draw_distance_clamp_find(0xA0030000u + 4 * 299, 0x1000u);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->address, 0x00030000u + 4 * 299);
    EXPECT_EQ(psx_draw_distance_clamp_find(0x80030000u + 4 * 299, 0x1001u), nullptr); // other word
    EXPECT_EQ(psx_draw_distance_clamp_find(0x80030000u, 0x1000u + 299), nullptr);      // not kept
    CPUState cpu{};
    cpu.gpr[4] = 500;
    psx_draw_distance_clamp_apply(&cpu, 0x80030000u + 4 * 299, 0x1000u);
    EXPECT_EQ(cpu.gpr[4], 100u);
    // As an unsigned number this is 0xFFFFFE0C, far above the limit of 100, and would be clamped.
    cpu.gpr[4] = u32(-500);
    psx_draw_distance_clamp_apply(&cpu, 0x80030000u + 4 * 299, 0x1000u);
    EXPECT_EQ(cpu.gpr[4], u32(-500)); // signed compare
    psx_mod_set_draw_distance_clamp(0);
    EXPECT_EQ(g_psx_draw_distance_clamp_live, 0);
}

TEST(SegmentMiss, AliasesOfAnEntryRecordTheirHome)
{
    psx_segment_miss_reset();
    auto is_entry = [](u32 a) { return int(a == 0x80012024u); };
    EXPECT_EQ(psx_segment_miss_note(0xA0012024u, is_entry, 1, 2, 3), 0x80012024u);
    EXPECT_EQ(psx_segment_miss_note(0x00012024u, is_entry, 1, 2, 3), 0x80012024u);
    EXPECT_EQ(psx_segment_miss_note(0x80012024u, is_entry, 1, 2, 3), 0u); // the entry itself
    EXPECT_EQ(psx_segment_miss_note(0xA0012028u, is_entry, 1, 2, 3), 0u);
    // 1100 new pcs on top of the two noted above make 1102 misses, but the table holds 1024 pcs.
    // Those beyond it raise the total only, and the earliest entries stay.
    for (u32 i = 0; i < 1100; i++)
        psx_segment_miss_record(0x80100000u + 4 * i, 0x80012024u, 0, 0, 0);
    EXPECT_EQ(psx_segment_miss_total(), 1102u);
    EXPECT_EQ(psx_segment_miss_unique(), 1024u);
    PsxSegmentMiss m{};
    psx_segment_miss_get(&m, 0);
    EXPECT_EQ(m.pc, 0xA0012024u);
    EXPECT_STREQ(psx_segment_miss_kind_name(m.kind), "game");
    // A repeat of a pc already in the full table still raises its own count, here from 1 to 2.
    psx_segment_miss_record(0xA0012024u, 0x80012024u, 0, 0, 0);
    u32 pcs[2];
    u64 counts[2];
    EXPECT_EQ(psx_segment_miss_summary(pcs, nullptr, counts, nullptr, 2), 2);
    EXPECT_EQ(pcs[0], 0xA0012024u);
    EXPECT_EQ(counts[0], 2u);
}

// What each dispatch leaves: the tail always, the argument trace for an armed pc only
// (with the registers at the dispatch), a stack-region note when sp moves to another
// 64 KiB region.
TEST_F(DirtyDispatch, TraceRecordsWhatItsReadersRead)
{
    fntrace_arm_clear();
    fntrace_arm(0x80012030u);
    g_insn_log_frozen = 0;
    // Each register holds 0x1000 times its number, so a traced value names its source: 0x13000 is
    // register 19 (s3), 0x1F000 is register 31 (ra).
    for (u32 r = 1; r < 32; r++)
        cpu.gpr[r] = 0x1000u * r;
    cpu.gpr[29] = 0x801FFF00u;
    fntrace_record(&cpu, 0x80012034u); // not armed; sets the stack region
    // Read after the first record, which may itself have noted a stack region; the checks below
    // count from here.
    const u64 seq = g_fntrace_seq, tail = g_disp_tail_seq, spdom = g_spdom_seq;
    fntrace_record(&cpu, 0x80012030u);
    ASSERT_EQ(g_fntrace_seq, seq + 1);
    const FntraceEntry& e = g_fntrace_ring[seq % FNTRACE_RING];
    EXPECT_EQ(e.frame, u32(s_frame_count));
    const u32 got[] = {e.pc, e.ra, e.a0, e.a1, e.a2, e.a3, e.s3, e.sp};
    const u32 want[] = {0x80012030u, 0x1F000u, 0x4000u, 0x5000u, 0x6000u, 0x7000u, 0x13000u, 0x801FFF00u};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(got[i], want[i]) << "field " << i;
    EXPECT_EQ(g_spdom_seq, spdom);
    cpu.gpr[29] = 0x801EFF00u; // another 64 KiB region
    fntrace_record(&cpu, 0x80012034u);
    EXPECT_EQ(g_fntrace_seq, seq + 1);
    ASSERT_EQ(g_disp_tail_seq, tail + 2);
    // The sequence numbers keep counting and the ring index is their remainder. tail is the armed
    // dispatch, tail + 1 the one after sp moved.
    const FntraceDispatch& d = g_disp_tail[(tail + 1) % FNTRACE_TAIL];
    EXPECT_EQ(d.pc, 0x80012034u);
    EXPECT_EQ(d.ra, 0x1F000u);
    EXPECT_EQ(d.sp, 0x801EFF00u);
    ASSERT_EQ(g_spdom_seq, spdom + 1);
    const FntraceSpdom& m = g_spdom_ring[spdom % FNTRACE_SPDOM];
    EXPECT_EQ(m.prev_sp, 0x801FFF00u);
    EXPECT_EQ(m.new_sp, 0x801EFF00u);
    EXPECT_EQ(m.pc, 0x80012034u);
    fntrace_arm_clear();
}

TEST_F(DirtyDispatch, TraceArmingAndTheGameStart)
{
    // Each row gives the text, whether every pc is then traced, and how many pcs are listed. "all"
    // works in either case and takes no place in the list, a 0 empties the list, and a word that
    // is no number is skipped.
    for (auto [text, all, count] : {std::tuple{"all", 1, 0u}, {"ALL;0x80012024", 1, 1u}, {"0x80012024,0", 0, 0u},
                                    {"x 0x80012024, 0x80012028", 0, 2u}}) {
        fntrace_arm_clear();
        setenv("CORVANE_TEST_ARM", text, 1);
        fntrace_arm_from_env("CORVANE_TEST_ARM");
        EXPECT_EQ(fntrace_arm_count(), count) << text;
        const u64 seq = g_fntrace_seq;
        g_insn_log_frozen = 0;
        // This pc is in none of the texts, so it is traced only when "all" was given.
        fntrace_record(&cpu, 0x80012030u);
        EXPECT_EQ(g_fntrace_seq - seq, u64(all)) << text;
    }
    fntrace_arm_clear();
    // 33 different pcs for a list of 32: the last is not added.
    for (u32 i = 1; i <= 33; i++)
        fntrace_arm(0x80010000u + 4 * i);
    EXPECT_EQ(fntrace_arm_count(), 32u);
    // This value arms every pc, which is why the dispatch of pc 0 below is traced without being
    // listed.
    fntrace_arm(0xFFFFFFFFu);
    g_insn_log_frozen = 0;
    const u64 seq = g_fntrace_seq;
    fntrace_record(&cpu, 0); // freezes the log, but is still written
    // Armed as well, but the log is frozen by now, so the count stays at 1.
    fntrace_record(&cpu, 0x80012030u);
    EXPECT_EQ(g_fntrace_seq - seq, 1u);
    fntrace_arm_clear();

    // A dispatch outside the range leaves the game not started; one at its first address starts
    // it.
    fntrace_set_game_range(0x80010000u, 0);
    fntrace_record(&cpu, 0x80020000u);
    EXPECT_EQ(fntrace_is_game_started(), 0);
    fntrace_record(&cpu, 0x80010000u);
    EXPECT_EQ(fntrace_is_game_started(), 1);
    EXPECT_EQ(fntrace_restore_game_started(0), 0);
}

} // namespace
