// The barrier's side of an episode against a hand-played peer: phase-2 admission held while
// the resume after the load is owed, an armed tick admitted once, the "arm" audit line taking
// the "fin" digest of the tick before, the abort on a core divergence during a replay and the
// screening of commits after a re-replay's prime tick, and the boot digest gate (resent at
// most every 100 ms while the peer's is missing, the mismatch start kept, synced once equal).
#include "tests/netplay/session/np_rb_wire_fixture.h"

#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/util/psx_crc32.h"

namespace {

// The phase, the resume flag and the tick are set by hand between calls, so that one condition at
// a time decides whether admission returns 1 (run the tick) or 0 (hold).
TEST_F(RbWire, PhaseTwoAdmitsNothingWhileTheResumeIsOwedAndAnArmedTickOnce)
{
    begin(3, 64, 68, false);
    // The leader already has its load applied, so this one ready-flagged baseline takes it
    // straight into Replay with the first tick after the load armed. Without it the assertions on
    // the phase and on g_needs_advance below would fail.
    lines_of([&] { peer_agrees(1); });
    ASSERT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_REPLAY);
    ASSERT_EQ(g_needs_advance, 1);
    ASSERT_EQ(g_pending_resume_valid, 1) << "the load's resume is still owed";
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_AWAIT_BASELINE);
    EXPECT_EQ(psx_netplay_rb_try_admit(), 0) << "phase 2 with the resume owed";
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
    EXPECT_EQ(psx_netplay_rb_try_admit(), 0) << "Replay with the resume owed";
    g_pending_resume_valid = 0;
    // Entering Replay already armed the tick, so the total is sampled before the two admissions:
    // both must return 1 for the same tick while the total stays put. A caller may therefore ask
    // again before the tick has run.
    const u64 ticks = psx_netplay_rb_replay_ticks_total();
    EXPECT_EQ(psx_netplay_rb_try_admit(), 1);
    EXPECT_EQ(psx_netplay_rb_try_admit(), 1);
    EXPECT_EQ(psx_netplay_rb_replay_ticks_total(), ticks) << "the armed tick is not armed again";

    // Phases 1, 4 and 5 admit nothing.
    for (u32 p : {SKNT_RB_PHASE_BEGUN, SKNT_RB_PHASE_VERIFY, SKNT_RB_PHASE_TIP_HOLD}) {
        // The resume is no longer owed here and the tick is still armed, so the refusal comes from
        // the phase alone.
        sknt_rb_set_phase(g_rb, p);
        EXPECT_EQ(psx_netplay_rb_try_admit(), 0) << p;
    }
    // A target behind the tick stalls Replay with one line.
    sknt_rb_set_phase(g_rb, SKNT_RB_PHASE_REPLAY);
    // An armed tick is admitted again on each call, as above; clearing the flag makes admission
    // look for a new tick to arm. Tick 90 lies past target 68, so there is none.
    g_needs_advance = 0;
    at_tick(90);
    const std::string err = lines_of([&] {
        EXPECT_EQ(psx_netplay_rb_try_admit(), 0);
        EXPECT_EQ(psx_netplay_rb_try_admit(), 0);
    });
    // The comparison is of the whole output, so the second stalled call must add nothing.
    EXPECT_EQ(err, "corvane: rb try_admit stall sim=90 > target=68 (phase=Replay)\n");
}

TEST_F(RbWire, TheArmLineTakesTheFinDigestOfTheTickBefore)
{
    // The "fin" audit stores its tick and digest in g_resim_audit, which the later "arm" line for
    // tick 41 reads back.
    const std::string fin = lines_of([&] { log_resim_tick_audit(40, "fin"); });
    const u32 core = netplay_core_digest(&cpu);
    char want[96];
    std::snprintf(want, sizeof want, "corvane: rb audit fin sim=40 dig=%08x core=%08x av=00000000 cd=00000000 cyc=",
                  core, core);
    EXPECT_EQ(fin.rfind(want, 0), 0u) << fin;
    EXPECT_EQ(g_resim_audit.tick, 40u);
    // Changing RAM after the "fin" audit separates a stored digest from a recomputed one; with
    // unchanged state the "arm" line would match either way.
    g_psx_ram[0x1000] ^= 0xA5;
    const std::string arm = lines_of([&] { log_resim_tick_audit(41, "arm"); });
    std::snprintf(want, sizeof want, "corvane: rb audit arm sim=41 dig=%08x core=%08x ", core, core);
    EXPECT_EQ(arm.rfind(want, 0), 0u) << "the state entering 41, not recomputed: " << arm;
    EXPECT_EQ(g_resim_audit.tick, 40u) << "arm records nothing";
    // Arming 43 needs a record of 42, but the last one is of 40, so the digest is taken from the
    // present state, changed byte included.
    const std::string later = lines_of([&] { log_resim_tick_audit(43, "arm"); });
    std::snprintf(want, sizeof want, "corvane: rb audit arm sim=43 dig=%08x ", netplay_core_digest(&cpu));
    EXPECT_EQ(later.rfind(want, 0), 0u) << "no audit of 42: computed now: " << later;

    // The seats' sealed rows follow the digests.
    SkntEpisodeBegin b{};
    b.load_tick = 40;
    b.target_tick = 44;
    b.corrected_seat = -1;
    sknt_rb_begin_episode(g_rb, &b);
    // The audit prints rows of a sealed span, so an episode covering tick 42 is begun and sealed
    // before the peer's row is applied.
    sknt_rb_seal_inputs(g_rb, 40, 44);
    const SkntInputFrame row{42, 0xFFEF, -1, 2, 0, 1, 1, 0x90, 0x70, {}};
    sknt_rb_apply_peer_seal_rows(g_rb, 0, 40, 44, 1, 2, &row, 1);
    // In the last group of the row, -1, 2, 0x90 and 0x70 print as the bytes ff, 02, 90 and 70.
    const std::string rows = lines_of([&] { log_resim_tick_audit(42, "fin"); });
    EXPECT_NE(rows.find(" s1=ffefA:t1:ff029070\n"), std::string::npos) << rows;
}

// The refused calls return 0 and must leave the episode running, because the last call needs it
// alive to abort it.
TEST_F(RbWire, ACoreDivergenceDuringAReplayAbortsUnlessScreenedOrBeforeTheLoad)
{
    EXPECT_EQ(psx_netplay_rb_abort_resim_core_mismatch(70, 1, 2), 0) << "no episode";
    begin(4, 64, 72, false);
    lines_of([&] { peer_agrees(1); });
    EXPECT_EQ(psx_netplay_rb_abort_resim_core_mismatch(63, 1, 2), 0) << "before the load";

    // After a re-replay's prime tick a commit whose local digest is missing is screened.
    g_tip_extend_prime_tick = 66;
    EXPECT_EQ(psx_netplay_rb_ignore_peer_frame_commit(66, 5), 0) << "at the prime tick: judged";
    // Screening starts strictly after the prime tick: with 66 set, 66 is judged and 67 is not, as
    // no local digest of 67 exists yet.
    EXPECT_EQ(psx_netplay_rb_ignore_peer_frame_commit(67, 5), 1);
    sknt_hc_note_local(&hc, 67, 5);
    EXPECT_EQ(psx_netplay_rb_ignore_peer_frame_commit(67, 5), 0) << "the same digest is judged";
    EXPECT_EQ(psx_netplay_rb_ignore_peer_frame_commit(67, 6), 1);
    // The abort consults the same screen, so digests 5 and 6 differ here without ending the
    // episode.
    EXPECT_EQ(psx_netplay_rb_abort_resim_core_mismatch(67, 5, 6), 0) << "screened";
    // Lifting the prime tick ends the screening; the same arguments that were just refused now
    // abort.
    g_tip_extend_prime_tick = 0;

    const std::string err = lines_of([&] { EXPECT_EQ(psx_netplay_rb_abort_resim_core_mismatch(67, 5, 6), 1); });
    EXPECT_NE(err.find("corvane: rb ABORT — resim core diverge sim=67 local=00000005 peer=00000006 (no false POST "
                       "commit)\n"),
              std::string::npos)
        << err;
    // The register and digest dumps belong to the abort itself, so a log of a divergence carries
    // the state it happened in.
    EXPECT_NE(err.find("corvane: rb cpu-split abort raw_pc="), std::string::npos) << err;
    EXPECT_NE(err.find("corvane: rb gpr-dump abort r00="), std::string::npos) << err;
    EXPECT_NE(err.find("corvane: rb abort-parts sim=67 "), std::string::npos) << err;
    EXPECT_EQ(sknt_rb_get_phase(g_rb), SKNT_RB_PHASE_IDLE);
}

TEST_F(RbWire, TheCpuSplitDigestsEachRegisterGroup)
{
    cpu.gpr[3] = 0x12345678;
    cpu.hi = 7;
    cpu.lo = 9;
    // Register 11 is given a value although the expected digest covers 12, 13 and 14 alone; a
    // digest that took it in would not match.
    cpu.cop0[11] = 0x11;
    cpu.cop0[12] = 0x40000001;
    cpu.cop0[13] = 0x20;
    cpu.cop0[14] = 0x80010000;
    // The order matters to the checksum: hi before lo, then registers 12, 13 and 14 packed without
    // gaps.
    const u32 hi_lo[2] = {7, 9}, cop0[3] = {0x40000001, 0x20, 0x80010000};
    char want[64];
    std::snprintf(want, sizeof want, " cop0=%08x ", crc32_compute(cop0, sizeof cop0));
    const std::string c0 = lines_of([&] { log_cpu_digest_split(&cpu, "probe"); });
    EXPECT_NE(c0.find(want), std::string::npos) << "status, cause and EPC: " << c0;
    std::snprintf(want, sizeof want, " hi_lo=%08x ", crc32_compute(hi_lo, sizeof hi_lo));
    const std::string err = lines_of([&] { log_cpu_digest_split(&cpu, "probe"); });
    EXPECT_NE(err.find(want), std::string::npos) << err;
    std::snprintf(want, sizeof want, " gpr=%08x ", crc32_compute(cpu.gpr, sizeof cpu.gpr));
    EXPECT_NE(err.find(want), std::string::npos) << err;
    EXPECT_EQ(err.find("gpr-dump"), std::string::npos) << "only fin, abort and post dump the registers";
}

// The gate returns 1 to hold the boot and 0 to let it go. The steps build on each other: no local
// digest, no peer digest, a differing pair, an equal pair, then a reset.
TEST_F(RbWire, TheBootGateResendsAtMostEveryHundredMillisecondsAndHoldsAMismatch)
{
    const std::string wait = lines_of([&] { EXPECT_EQ(psx_netplay_rb_boot_dig0_gate(), 1); });
    EXPECT_EQ(wait, "corvane: rb boot dig0 wait — local dig0 not published\n");
    // With no local digest published there is nothing to resend.
    EXPECT_TRUE(sent(SKNT_MSG_RB_FRAME_COMMIT).empty());

    sknt_hc_note_local(&hc, 0, 0xB007);
    const std::string missing = lines_of([&] {
        for (int i = 0; i < 20; i++) {
            EXPECT_EQ(psx_netplay_rb_boot_dig0_gate(), 1);
            if (i == 0)
                g_boot_dig0.last_rexmit_ms = now(); // the rest fall inside its 100 ms
        }
    });
    EXPECT_EQ(missing, "corvane: rb boot dig0 wait — peer dig0 missing (rexmit local=0000b007)\n");
    auto commits = sent(SKNT_MSG_RB_FRAME_COMMIT);
    ASSERT_EQ(commits.size(), 1u) << "twenty holds within 100 ms resend once";
    EXPECT_EQ(commits[0].commit_tick, 0u);
    EXPECT_EQ(commits[0].commit_digest, 0xB007u);
    // A stamp 100 ms old is enough for the next copy to go out.
    g_boot_dig0.last_rexmit_ms = now() - 100;
    lines_of([&] { psx_netplay_rb_boot_dig0_gate(); });
    EXPECT_EQ(sent(SKNT_MSG_RB_FRAME_COMMIT).size(), 1u);

    psx_netplay_rb_boot_dig0_note_peer(0xBAD);
    const std::string mm = lines_of([&] {
        EXPECT_EQ(psx_netplay_rb_boot_dig0_gate(), 1);
        EXPECT_EQ(psx_netplay_rb_boot_dig0_gate(), 1);
    });
    EXPECT_EQ(mm, "corvane: rb boot dig0 MISMATCH local=0000b007 peer=00000bad (hold; rematch BIOS backend / HLE plan?)\n");
    const u32 since = psx_netplay_rb_boot_dig0_mismatch_since_ms();
    EXPECT_NE(since, 0u);
    EXPECT_EQ(since, u32(g_boot_dig0.mismatch_since_ms));
    g_boot_dig0.mismatch_since_ms = 5; // an old start: kept while the pair stays, restarted for another
    lines_of([&] { psx_netplay_rb_boot_dig0_gate(); });
    EXPECT_EQ(psx_netplay_rb_boot_dig0_mismatch_since_ms(), 5u);
    // The start time belongs to the pair of digests: 0xB007 against 0xBAD keeps the 5, while
    // 0xB008 against 0xBAD is a new pair and gets a new start.
    psx_netplay_rb_boot_dig0_note_local(0xB008);
    lines_of([&] { psx_netplay_rb_boot_dig0_gate(); });
    EXPECT_NE(psx_netplay_rb_boot_dig0_mismatch_since_ms(), 5u);
    EXPECT_EQ(g_boot_dig0.mismatch_local, 0xB008u);
    // The earlier local digest is put back so that the peer's 0xB007 below makes the pair equal.
    psx_netplay_rb_boot_dig0_note_local(0xB007);

    psx_netplay_rb_boot_dig0_note_peer(0xB007);
    // Copies sent during the mismatch holds are discarded, so the count below covers the
    // synchronising call alone.
    drop_sent();
    const std::string ok = lines_of([&] { EXPECT_EQ(psx_netplay_rb_boot_dig0_gate(), 0); });
    EXPECT_EQ(ok, "corvane: rb boot dig0 synced core=0000b007\n");
    EXPECT_EQ(sent(SKNT_MSG_RB_FRAME_COMMIT).size(), 1u) << "the local digest once more";
    EXPECT_EQ(psx_netplay_rb_boot_dig0_mismatch_since_ms(), 0u);
    psx_netplay_rb_boot_dig0_note_peer(0xBAD);
    EXPECT_EQ(psx_netplay_rb_boot_dig0_gate(), 0) << "never reopened in the match";
    // Once synced, the gate ignores even a differing peer digest; the cold reset clears that state
    // and the gate holds again.
    psx_netplay_rb_cold_reset();
    lines_of([&] { EXPECT_EQ(psx_netplay_rb_boot_dig0_gate(), 1); });
}

} // namespace
