// The rollback driver's loads: a live realignment restored by the poll with the devices
// resynchronised in order, the restored pc made safe (the tick-0 rule, the title's remap), a
// snapshot that differs from the state just simulated reported as stale, a load held for a
// media key frame, the ownership chain's load of the agreed tick, a failed load, and the
// pinned baseline from the ring and from the CPU.
#include "tests/netplay/session/np_rb_fixture.h"

#include "netplay/session/np_rb_verify.h"

#include "runtime/core/bus/psx_memory.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/media/spu/spu_cd_input.h"
#include "runtime/snapshot/snapshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A load that restored the CD audio (every snapshot of ours holds it) does not reset it.
const std::vector<std::string> k_resync = {"cycles", "interrupts", "cdrom", "overlay", "frontend"};

TEST_F(RbDriver, ARealignmentRestoresTheTickAndResynchronisesEveryDeviceInOrder)
{
    g_psx_ram[0x4000] = 0x11;
    at_tick(32);
    store(32);
    const u32 core32 = netplay_core_digest(&cpu);
    g_psx_ram[0x4000] = 0x22;
    cpu.gpr[4] = 0x1234;
    at_tick(40);
    queue_realign(32);
    g_spu_cd_restored = 0;
    const std::string err = lines_of([&] { psx_netplay_rb_poll(&cpu, k_rb_ram_pc); });
    EXPECT_EQ(RbCallLog::calls, k_resync);
    EXPECT_EQ(g_psx_ram[0x4000], 0x11);
    EXPECT_EQ(cpu.gpr[4], 0u);
    EXPECT_EQ(netplay_core_digest(&cpu), core32);
    char want[160];
    std::snprintf(want, sizeof want, "corvane: rb realign applied tick=32 pc=0x80010000 core=%08x cd=%08x\n", core32,
                  netplay_cdrom_digest());
    EXPECT_NE(err.find(want), std::string::npos) << err;
    EXPECT_EQ(g_pending_load_valid, 0);
    EXPECT_EQ(g_live_realign_pending, 0);
    EXPECT_EQ(g_pending_resume_valid, 1);
    EXPECT_EQ(g_pending_resume_pc, k_rb_ram_pc);
    EXPECT_EQ(psx_netplay_rb_load_pending(), 1) << "the resume is still owed";
    EXPECT_EQ(g_local_baseline_sent, 0) << "a realignment outside an episode sends no baseline";

    EXPECT_EQ(g_spu_cd_restored, 0) << "the load's flag is consumed";

    // The poll applies only live realignments: an episode's load waits for the admission.
    RbCallLog::calls.clear();
    g_pending_load_tick = 32;
    g_pending_load_valid = 1;
    psx_netplay_rb_poll(&cpu, k_rb_ram_pc);
    EXPECT_TRUE(RbCallLog::calls.empty());
    EXPECT_EQ(g_pending_load_valid, 1);
    g_pending_load_valid = 0;

    // Without the CD audio restored the reset comes between the drive and the overlays.
    RbCallLog::calls.clear();
    g_spu_cd_restored = 0;
    rb_resync_after_load(&cpu);
    EXPECT_EQ(RbCallLog::calls,
              (std::vector<std::string>{"cycles", "interrupts", "cdrom", "spu_cd_audio_reset", "overlay", "frontend"}));
}

TEST_F(RbDriver, ARealignmentToTheLoadTickOfAnEpisodeAwaitingItsBaselineAlsoServesTheEpisode)
{
    const struct {
        const char* name;
        u32 phase, load_tick;
        bool serves;
    } rows[] = {
        {"awaiting the baseline, same tick", SKNT_RB_PHASE_AWAIT_BASELINE, 32, true},
        {"awaiting the baseline, another tick", SKNT_RB_PHASE_AWAIT_BASELINE, 24, false},
        {"replaying, same tick", SKNT_RB_PHASE_REPLAY, 32, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        start();
        store(32);
        begin_episode(r.load_tick, 40, r.phase);
        at_tick(40);
        queue_realign(32);
        const std::string err = lines_of([&] { try_apply_pending_load(&cpu); });
        EXPECT_NE(err.find("corvane: rb realign applied tick=32 "), std::string::npos) << err;
        EXPECT_EQ(err.find("corvane: rb realign also episode snap load=32 (handshake)\n") != std::string::npos,
                  r.serves)
            << err;
        EXPECT_EQ(g_episode_snap_applied, r.serves ? 1 : 0);
        EXPECT_EQ(g_pin_valid, r.serves ? 1 : 0);
        EXPECT_EQ(g_local_baseline_sent, r.serves ? 1 : 0);
    }
}

TEST_F(RbDriver, RestoredPcsAreMadeSafe)
{
    const struct {
        const char* name;
        u32 tick, snap_pc, sim;
        u32 want;
        const char* line;
    } rows[] = {
        {"title remap", 64, 0x800768C8u, 70, 0x80076880u,
         "corvane: rb snap pc rewrite tick=64 snap=0x800768c8 -> 0x80076880\n"},
        {"kernel area", 64, 0x80000800u, 70, 0x80030000u,
         "corvane: rb snap pc rewrite tick=64 snap=0x80000800 -> 0x80030000\n"},
        {"BIOS stays", 64, 0xBFC01000u, 70, 0xBFC01000u, nullptr},
        {"tick 0, BIOS reset pc", 0, 0xBFC00000u, 70, 0xBFC00000u, nullptr},
        {"tick 0, RAM pc", 0, 0x80010000u, 70, 0xBFC00000u,
         "corvane: rb snap tick=0 rejected game pc=0x80010000 -> 0xbfc00000\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        start();
        store(r.tick, r.snap_pc);
        at_tick(r.sim);
        cpu.gpr[31] = 0x80030000u; // the alternative a pick finds in the restored CPU
        store(r.tick, r.snap_pc);
        queue_realign(r.tick);
        const std::string err = lines_of([&] { psx_netplay_rb_poll(&cpu, 0); });
        EXPECT_EQ(g_pending_resume_valid, 1) << err;
        EXPECT_EQ(g_pending_resume_pc, r.want);
        EXPECT_EQ(cpu.pc, r.want);
        if (r.line)
            EXPECT_NE(err.find(r.line), std::string::npos) << err;
        else
            EXPECT_TRUE(err.find("rewrite") == std::string::npos && err.find("rejected") == std::string::npos) << err;
    }
    // No acceptable address at all: the realignment fails with its line and nothing is owed.
    start();
    cpu.gpr[31] = 0;
    store(64, 0x80000080u);
    at_tick(70);
    queue_realign(64);
    const std::string err = lines_of([&] { psx_netplay_rb_poll(&cpu, 0); });
    EXPECT_NE(err.find("corvane: rb realign FAILED — loaded snap tick=64 has no safe resume pc (snap=0x80000080)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(g_pending_resume_valid, 0);
}

TEST_F(RbDriver, ASnapshotSpoiledAfterItsTickFinishedIsReportedStale)
{
    at_tick(48);
    store(48);
    const u32 snap_core = netplay_core_digest(&cpu);
    // The tick as it really finished differs from what the ring holds.
    g_psx_ram[0x6000] ^= 0x5A;
    const u32 fin_core = netplay_core_digest(&cpu);
    ASSERT_NE(fin_core, snap_core);
    g_resim_audit = NpRbResimAudit{1, 48, fin_core};
    at_tick(50);
    queue_realign(48);
    const std::string err = lines_of([&] { psx_netplay_rb_poll(&cpu, k_rb_ram_pc); });
    char want[200];
    std::snprintf(want, sizeof want,
                  "corvane: rb SNAP-STALE tick=48 snap_core=%08x fin_core=%08x pc=0x80010000 snap_pc=0x80010000 "
                  "src=ring — loaded snap differs from just-simulated state\n",
                  snap_core, fin_core);
    EXPECT_NE(err.find(want), std::string::npos) << err;
    EXPECT_EQ(g_resim_audit.valid, 0);
    EXPECT_EQ(g_pending_resume_valid, 1) << "outside a tip extension the loaded state stands";

    // The same state as finished: no line.
    g_resim_audit = NpRbResimAudit{1, 48, snap_core};
    queue_realign(48);
    EXPECT_EQ(lines_of([&] { psx_netplay_rb_poll(&cpu, k_rb_ram_pc); }).find("SNAP-STALE"), std::string::npos);

    // In a tip-extend re-replay the poisoned tick is dropped and the episode's load tick is
    // taken instead; without one the episode aborts.
    store(40);
    g_psx_ram[0x6000] ^= 0x5A;
    store(48);
    g_resim_audit = NpRbResimAudit{1, 48, fin_core ^ 1};
    g_auth_snap_through = 50;
    g_tip_extend_rereplay = 1;
    g_episode_load_tick = 40;
    g_episode_snap_applied = 1;
    g_pending_load_tick = 48;
    g_pending_load_valid = 1;
    const std::string back = lines_of([&] { try_apply_pending_load(&cpu); });
    EXPECT_NE(back.find(" — drop poison; fallback load=40\n"), std::string::npos) << back;
    EXPECT_EQ(rbe_snap_ring_has(g_snaps, 48), 0);
    EXPECT_EQ(g_auth_snap_through, 47u);
    EXPECT_NE(back.find("corvane: rb tip-extend snap applied tick=40 pc=0x80010000 (episode pin kept load=40)\n"),
              std::string::npos)
        << back;
    EXPECT_EQ(psx_netplay_rb_sync_calls()->rereplay_tick, 40u);
    EXPECT_EQ(g_tip_extend_rereplay, 0) << "the re-replay is armed once";
    EXPECT_EQ(g_episode_snap_applied, 0) << "the fallback's load is no episode load";

    // No fallback: the episode's load tick is 0, not below the tick (the pin holding the
    // poisoned tick itself would load it again and again), or no longer held.
    store(52);
    rbe_snap_ring_drop_tick(g_snaps, 44);
    for (u32 back : {0u, 52u, 48u, 44u}) {
        SCOPED_TRACE(back);
        store(48);
        if (back == 48)
            pin_baseline_from_ring(48);
        g_auth_snap_through = 48;
        g_resim_audit = NpRbResimAudit{1, 48, 1};
        g_tip_extend_rereplay = 1;
        g_episode_load_tick = back;
        g_pending_load_tick = 48;
        g_pending_load_valid = 1;
        const std::string none = lines_of([&] { try_apply_pending_load(&cpu); });
        EXPECT_NE(none.find(" — drop poison; no fallback (abort)\n"), std::string::npos) << none;
        EXPECT_NE(none.find(" — tip-extend SNAP-STALE: no safe fallback\n"), std::string::npos) << none;
        EXPECT_EQ(g_tip_extend_rereplay, 0);
        EXPECT_EQ(g_auth_snap_through, 47u) << "the dropped tick is no longer authoritative";
    }
    // A poisoned tick 0 leaves no authoritative tick at all.
    store(0);
    g_auth_snap_through = 5;
    g_resim_audit = NpRbResimAudit{1, 0, 1};
    g_tip_extend_rereplay = 1;
    g_episode_load_tick = 0;
    g_pending_load_tick = 0;
    g_pending_load_valid = 1;
    const std::string zero = lines_of([&] { try_apply_pending_load(&cpu); });
    EXPECT_NE(zero.find("corvane: rb SNAP-STALE tick=0 "), std::string::npos) << zero;
    EXPECT_EQ(g_auth_snap_through, 0u);
}

TEST_F(RbDriver, AnEpisodeLoadWaitsForItsMediaKeyFrameThenPinsAndHandsOverToTheBaseline)
{
    at_tick(64);
    store(64);
    at_tick(70);
    g_media_kf_episode = 1;
    g_media_kf_ready = 0;
    g_pending_load_tick = 64;
    g_pending_load_valid = 1;
    for (int i = 0; i < 3; i++) {
        try_apply_pending_load(&cpu);
        psx_netplay_rb_poll(&cpu, k_rb_ram_pc);
    }
    EXPECT_EQ(g_pending_load_valid, 1);
    EXPECT_TRUE(RbCallLog::calls.empty());
    g_media_kf_ready = 1;
    const std::string err = lines_of([&] { try_apply_pending_load(&cpu); });
    EXPECT_EQ(g_pending_load_valid, 0);
    EXPECT_EQ(RbCallLog::calls, k_resync);
    EXPECT_EQ(g_episode_snap_applied, 1);
    EXPECT_EQ(g_episode_load_tick, 64u);
    EXPECT_EQ(g_pin_valid, 1);
    EXPECT_EQ(g_pin_tick, 64u);
    size_t size = 0;
    rbe_snap_ring_peek(g_snaps, 64, &size);
    EXPECT_EQ(g_pin_size, size);
    EXPECT_NE(err.find("corvane: rb baseline pinned tick=64 bytes=" + std::to_string(size) + "\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("corvane: rb snap applied tick=64 pc=0x80010000 (resume deferred)\n"), std::string::npos) << err;
    EXPECT_NE(err.find("corvane: rb baseline sent load="), std::string::npos) << err;
    EXPECT_EQ(g_local_baseline_sent, 1);

    // The pin serves the media key frame episode's next load even after the ring lost the tick.
    rbe_snap_ring_drop_tick(g_snaps, 64);
    g_pending_load_tick = 64;
    g_pending_load_valid = 1;
    try_apply_pending_load(&cpu);
    EXPECT_EQ(g_pending_load_valid, 0);
    EXPECT_EQ(g_episode_snap_applied, 1);
}

TEST_F(RbDriver, AnEpisodeLoadIntoMovieMediaWidensTheMovieSpanAndAbortsUnlessAKeyFrameOrTheBootTickServesIt)
{
    const struct {
        const char* name;
        u32 tick;
        u8 key_frame;
        u32 lo_before, hi_before, lo, hi;
        bool aborts;
    } rows[] = {
        {"a later tick", 64, 0, 0, 0, 64, 64, true},
        {"a media key frame episode", 64, 1, 0, 0, 64, 64, false},
        {"the boot tick", 0, 0, 0, 0, 0, 0, false},
        {"below the span", 48, 1, 56, 60, 48, 60, false},
        {"above the span", 72, 1, 56, 60, 56, 72, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        start();
        display_depth = 1; // the snapshot holds a 24-bit picture: movie media
        store(r.tick);
        at_tick(r.tick + 6);
        g_fmv_media_lo = r.lo_before;
        g_fmv_media_hi = r.hi_before;
        g_media_kf_episode = r.key_frame;
        g_media_kf_ready = 1;
        g_pending_load_tick = r.tick;
        g_pending_load_valid = 1;
        const std::string err = lines_of([&] { try_apply_pending_load(&cpu); });
        display_depth = 0;
        EXPECT_NE(err.find("corvane: rb FMV rewind-defer ON (depth24/mdec; media_kf="), std::string::npos) << err;
        EXPECT_EQ(g_was_in_fmv, 1);
        EXPECT_EQ(g_fmv_media_lo, r.lo);
        EXPECT_EQ(g_fmv_media_hi, r.hi);
        char reason[80];
        std::snprintf(reason, sizeof reason, " — episode load into FMV media (load=%u)\n", r.tick);
        EXPECT_EQ(err.find(reason) != std::string::npos, r.aborts) << err;
        EXPECT_EQ(g_episode_snap_applied, r.aborts ? 0 : 1);
        EXPECT_EQ(g_local_baseline_sent, r.aborts ? 0 : 1);
    }
    g_media_kf_episode = g_media_kf_ready = 0;
}

TEST_F(RbDriver, TheOwnershipChainLoadsTheAgreedTickAtOnceAndOnlyIt)
{
    // The chain's skip armed for the agreed tick (48 unless given), with a pending episode load of tick.
    const auto arm_skip = [](u32 tick, u32 agreed = 48) {
        g_agreed_valid = 1;
        g_agreed_through = agreed;
        g_ownership_skip_snap = 1;
        g_pending_load_tick = tick;
        g_pending_load_valid = 1;
    };
    // The agreed tick, restored from the ring at once (also before a media key frame is
    // ready): one load, pinned, no stale check, the session moved to the next tick, the resume
    // owed and the baseline step run.
    std::string err;
    for (u8 key_frame_wait : {0, 1}) {
        SCOPED_TRACE(int(key_frame_wait));
        start();
        RbCallLog::calls.clear();
        g_psx_ram[0x4000] = 0x11;
        store(48);
        const u32 core48 = netplay_core_digest(&cpu);
        g_psx_ram[0x4000] = 0x22;
        at_tick(60);
        g_resim_audit = NpRbResimAudit{1, 48, core48 ^ 1};
        g_media_kf_episode = key_frame_wait;
        arm_skip(48);
        err = lines_of([&] { try_apply_pending_load(&cpu); });
        EXPECT_EQ(g_psx_ram[0x4000], 0x11);
        EXPECT_EQ(RbCallLog::calls, k_resync);
        EXPECT_EQ(err.find("SNAP-STALE"), std::string::npos) << err;
        EXPECT_EQ(err.find("snap applied"), std::string::npos) << err;
        EXPECT_NE(err.find("corvane: rb ownership continue skip-snap load=48 pc=0x80010000 (pin restore; sim=49; "
                           "resume deferred)\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(sknt_session_sim_tick(session), 49u);
        EXPECT_EQ(g_ownership_skip_snap, 0);
        EXPECT_EQ(g_pending_load_valid, 0);
        EXPECT_EQ(g_resim_audit.valid, 0);
        EXPECT_EQ(g_pending_resume_valid, 1);
        EXPECT_EQ(g_pending_resume_pc, k_rb_ram_pc);
        EXPECT_EQ(g_episode_snap_applied, 1);
        EXPECT_EQ(g_episode_load_tick, 48u);
        EXPECT_EQ(g_pin_valid, 1);
        EXPECT_EQ(g_pin_tick, 48u);
        EXPECT_NE(err.find("corvane: rb baseline sent load="), std::string::npos) << err;
        EXPECT_EQ(g_local_baseline_sent, 1);
    }

    // The boot tick's rule is not the chain's: an agreed tick 0 resumes at its RAM address.
    start();
    store(0);
    at_tick(60);
    arm_skip(0, 0);
    err = lines_of([&] { try_apply_pending_load(&cpu); });
    EXPECT_EQ(g_pending_resume_pc, k_rb_ram_pc);
    EXPECT_EQ(err.find("rejected"), std::string::npos) << err;

    // The skip does not apply to another tick or to a live realignment: the flag goes and the
    // load runs as any other.
    const struct {
        const char* name;
        u32 tick;
        u8 realign;
        const char* line;
    } others[] = {
        {"not the agreed tick", 40, 0, "corvane: rb snap applied tick=40 pc=0x80010000 (resume deferred)\n"},
        {"a live realignment", 48, 1, "corvane: rb realign applied tick=48 "},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.name);
        start();
        store(40);
        store(48);
        at_tick(60);
        arm_skip(o.tick);
        g_live_realign_pending = o.realign;
        err = lines_of([&] { try_apply_pending_load(&cpu); });
        EXPECT_EQ(g_ownership_skip_snap, 0);
        EXPECT_EQ(err.find("skip-snap"), std::string::npos) << err;
        EXPECT_NE(err.find(o.line), std::string::npos) << err;
        EXPECT_EQ(sknt_session_sim_tick(session), 60u);
    }

    // Its failures: the agreed tick lost falls through to the usual load (which fails too);
    // one without a safe resume address aborts the episode.
    start();
    at_tick(60);
    arm_skip(48);
    err = lines_of([&] { try_apply_pending_load(&cpu); });
    EXPECT_NE(err.find("corvane: rb ownership skip-snap FAILED load=48 — fall through\n"), std::string::npos) << err;
    EXPECT_NE(err.find("corvane: rb snap load FAILED tick=48 "), std::string::npos) << err;

    start();
    cpu.gpr[31] = 0;
    store(48, 0x80000080u);
    at_tick(60);
    arm_skip(48);
    err = lines_of([&] { try_apply_pending_load(&cpu); });
    EXPECT_NE(err.find("corvane: rb ownership skip-snap FAILED load=48 — no safe resume pc\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find(" — ownership skip-snap: no resume pc\n"), std::string::npos) << err;
    EXPECT_EQ(g_pending_load_valid, 0);
    EXPECT_EQ(g_pending_resume_valid, 0);
}

TEST_F(RbDriver, AFailedLoadAbortsAnEpisodeButOnlyEndsARealignment)
{
    at_tick(70);
    store(16);
    queue_realign(64);
    const std::string err = lines_of([&] { psx_netplay_rb_poll(&cpu, k_rb_ram_pc); });
    EXPECT_EQ(err, "corvane: rb snap load FAILED tick=64 (pin=0 has=0 count=1 newest=16)\n");
    EXPECT_EQ(g_live_realign_pending, 0);
    EXPECT_EQ(g_pending_load_valid, 0) << "a failed load is no longer pending";
    // A pin of the tick that does not load (its bytes spoiled) fails the same way.
    g_pin_data = static_cast<u8*>(std::malloc(64));
    std::memset(g_pin_data, 0x5A, 64);
    g_pin_size = 64;
    g_pin_tick = 64;
    g_pin_valid = 1;
    queue_realign(64);
    const std::string spoiled = lines_of([&] { psx_netplay_rb_poll(&cpu, k_rb_ram_pc); });
    EXPECT_NE(spoiled.find("corvane: rb snap load FAILED tick=64 (pin=1 has=0 count=1 newest=16)\n"),
              std::string::npos)
        << spoiled;
    EXPECT_EQ(spoiled.find(" ABORT "), std::string::npos) << spoiled;
    EXPECT_EQ(g_pending_load_valid, 0);
    g_pending_load_valid = 1;
    const std::string failed = lines_of([&] { try_apply_pending_load(&cpu); });
    EXPECT_NE(failed.find(" — snap load failed\n"), std::string::npos) << failed;
    EXPECT_EQ(g_pending_load_valid, 0);
    // Without a pending load, a CPU or the header words nothing is tried.
    store(64);
    g_pending_load_tick = 64;
    g_pending_load_valid = 0;
    try_apply_pending_load(&cpu);
    g_pending_load_valid = 1;
    try_apply_pending_load(nullptr);
    EXPECT_TRUE(RbCallLog::calls.empty());
    EXPECT_EQ(g_pending_load_valid, 1);
    binding.bios_checksum = nullptr;
    psx_netplay_rb_bind(&binding);
    g_pending_load_valid = 1;
    try_apply_pending_load(&cpu);
    EXPECT_EQ(g_pending_load_valid, 1);
}

TEST_F(RbDriver, APinFromTheCpuLeavesNoNewerRingSnapshot)
{
    for (u32 t : {16u, 32u, 36u, 40u, 41u, 47u})
        store(t);
    at_tick(36);
    const std::string err = lines_of([&] { EXPECT_EQ(pin_baseline_from_cpu(36), 1); });
    EXPECT_EQ(ring_ticks(), (std::set<u32>{16, 32, 36}));
    EXPECT_EQ(g_pin_tick, 36u);
    EXPECT_EQ(g_auth_snap_through, 36u);
    size_t size = 0;
    const void* ring_copy = rbe_snap_ring_peek(g_snaps, 36, &size);
    ASSERT_EQ(size, g_pin_size);
    EXPECT_EQ(std::memcmp(ring_copy, g_pin_data, size), 0) << "the ring holds the pin's bytes";
    char want[160];
    std::snprintf(want, sizeof want,
                  "corvane: rb baseline pinned from CPU tick=36 bytes=%zu core=%08x (ring refresh; dropped_after=3)\n",
                  size, netplay_core_digest(&cpu));
    EXPECT_EQ(err, want);
    // A live request at or below the pin is now ignored; the pin's tick never again.
    psx_netplay_rb_request_snap(32);
    psx_netplay_rb_request_snap(36);
    EXPECT_EQ(g_pending_save_valid, 0);
    // The pin loads back through the snapshot reader.
    CPUState back{};
    EXPECT_EQ(boot_state_load_buffer(g_pin_data, g_pin_size, bios, entry, &back), 1);
    EXPECT_EQ(back.pc, k_rb_ram_pc);
    // No safe pc: no pin, the old one stays.
    cpu.pc = 0x80000080u;
    cpu.gpr[31] = 0;
    g_last_good_bb_pc = 0;
    EXPECT_EQ(pin_baseline_from_cpu(40), 0);
    EXPECT_EQ(g_pin_tick, 36u);

    // A replayed tick that finished with another core digest than its pin: its line, once.
    cpu.pc = k_rb_ram_pc;
    g_resim_audit = NpRbResimAudit{1, 44, 0x1234u};
    const std::string skew = lines_of([&] { pin_baseline_from_cpu(44); });
    std::snprintf(want, sizeof want,
                  "corvane: rb PIN-SKEW tick=44 pin_core=%08x fin_core=00001234 live_pc=0x80010000 "
                  "snap_pc=0x80010000 — pc substitution shifts digest at save\n",
                  netplay_core_digest(&cpu));
    EXPECT_NE(skew.find(want), std::string::npos) << skew;
    EXPECT_EQ(lines_of([&] { pin_baseline_from_cpu(44); }).find("PIN-SKEW"), std::string::npos);
    g_resim_audit = NpRbResimAudit{1, 45, 0x1234u};
    EXPECT_EQ(lines_of([&] { pin_baseline_from_cpu(46); }).find("PIN-SKEW"), std::string::npos) << "another tick";
}

} // namespace
