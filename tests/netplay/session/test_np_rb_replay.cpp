// Replay determinism through the rollback driver: the busy guest program rb_replay
// (tests/guest/rb_replay.c: RAM, GP0 by the CPU and DMA, root counter 2, SPU voices, both pads
// over SIO0, CD-ROM reads by DMA from a disc the test writes, vblank waits), interpreted and
// translated, ends a tick at each checkpoint, where the frame's end runs as a match runs it:
// the driver's request and poll at its cadence, the session advanced and the next tick
// admitted. The driver's session is started over loopback against a second session in this
// program; each samples its scripted pad, and the inputs the tick admits are applied through
// the match layer. At 100 random ticks N + k (k up to 24) a live realignment to N is queued;
// the guest resumes at the loaded tick's safe address and every tick it plays again, with the
// inputs the session holds for it, must give the core and drive digests it gave the first time.
#include "tests/netplay/session/np_rb_fixture.h"

#include "netplay/session/np_state.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq_internal.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "tests/netplay/session/np_match_env.h"
#include "tests/support/files.h"
#include "tests/support/guest_runner.h"

#include <array>
#include <map>
#include <random>

GUEST_TRANSLATION(rb_replay)

namespace {

constexpr int k_pairs = 100;
constexpr u32 k_disc_sectors = 400; // as many as the program reads from (RB_DISC_SECTORS)
constexpr int k_delay = 2;          // the sessions' input delay

// The scripted pad of a slot at a tick.
u16 pad_of(int slot, u32 tick)
{
    const u32 h = (tick * 2654435761u) ^ (u32(slot) * 0x9E3779B9u);
    return u16(~((h >> 7) & 0x0FFFu));
}

// A tick's input as a session carries it: the buttons, little-endian; none (the ticks below
// the delay) is a released pad.
u16 buttons_of(const SkntInput& in)
{
    return in.length >= 2 ? u16(in.payload[0] | in.payload[1] << 8) : 0xFFFFu;
}

// One side of the loopback match: a session of slot `slot` whose local input is the scripted
// pad, recording the pads of every tick it admits.
struct LoopbackSide {
    SkntSession* s = nullptr;
    int slot = 0;
    std::map<u32, std::array<u16, 2>> admitted;

    static void sample(uint32_t tick, SkntInput* out, void* user)
    {
        const u16 b = pad_of(static_cast<LoopbackSide*>(user)->slot, tick + k_delay);
        out->length = 2;
        out->payload[0] = u8(b);
        out->payload[1] = u8(b >> 8);
    }
    static void publish(uint32_t tick, const SkntInput* in, int count, void* user)
    {
        auto& pads = static_cast<LoopbackSide*>(user)->admitted[tick];
        for (int i = 0; i < 2 && i < count; i++)
            pads[size_t(i)] = buttons_of(in[i]);
    }
    // Started on 127.0.0.1:port, dialling 127.0.0.1:dial (0: learns its peer).
    bool start(int local_slot, int port, int dial)
    {
        slot = local_slot;
        SkntSessionConfig sc{};
        sc.player_count = 2;
        sc.local_slot = uint8_t(slot);
        sc.input_delay = k_delay;
        sc.resend_depth = 3;
        sc.session_word = 0x52425250u;
        sc.tag = 0x534B4E54;
        SkntSessionCallbacks cb{};
        cb.sample_local = sample;
        cb.publish = publish;
        cb.user = this;
        s = sknt_session_create(&sc, &cb);
        char bind[32], peer[32];
        std::snprintf(bind, sizeof bind, "127.0.0.1:%d", port);
        std::snprintf(peer, sizeof peer, "127.0.0.1:%d", dial);
        return s && sknt_session_start_lan(s, bind, dial ? peer : nullptr) == 0;
    }
    ~LoopbackSide() { sknt_session_destroy(s); }
};

class RbReplay : public DispatchTest, public RbBoundFields, public ::testing::WithParamInterface<bool> {
protected:
    static inline RbReplay* s_test;
    LoopbackSide ours, peer;
    u32 admitted_through = 0; // the newest tick both sessions admitted
    struct Live {
        u32 core, cd;
        NetplayDigestParts parts;
        bool reading; // the drive was reading when the tick ended
    };
    std::map<u32, Live> live; // tick -> what it gave the first time it ended
    std::mt19937 rng{0xC0FFEEu};
    u32 next_load = 40;
    u32 replay_until = 0; // ticks up to this one are played again
    int loads = 0, loads_reading = 0, checked = 0, mismatches = 0, admit_failures = 0;
    u8 k_seen[25] = {}; // the distances N + k - N loaded from
    std::string first_mismatch;
    ScratchDir dir;
    ScopedEnv env{EnvCase{{"PSX_NET_SNAP_DENSE", "24"}}};

    void SetUp() override
    {
        if (GetParam())
            unsetenv("PSX_FORCE_INTERP");
        else
            setenv("PSX_FORCE_INTERP", "1", 1);
        DispatchTest::SetUp();
        s_test = this;
        set_rows({{0x5C4, 0, &bios_row}});
        // A data disc of pseudo-random sectors in the drive.
        std::vector<u8> disc(k_disc_sectors * 2048);
        std::mt19937 fill(0xD15Cu);
        for (u8& b : disc)
            b = u8(fill());
        write_file(dir / "rb.iso", disc);
        cdrom_init((dir / "rb.iso").string().c_str());
        ASSERT_TRUE(cdrom_has_disc());
        // Our session (slot 0) dials the peer (slot 1) on loopback; both run.
        const int peer_port = free_udp_port(), our_port = free_udp_port();
        ASSERT_TRUE(peer.start(1, peer_port, 0));
        ASSERT_TRUE(ours.start(0, our_port, peer_port));
        ASSERT_EQ(pump_until_running(ours.s, peer.s), 1);
        session = ours.s;
        sknt_ih_reset(&history, 2);
        // The match the driver and the pads see: running, rollback, two seats.
        g_np.session = session;
        g_np.active = 1;
        g_np.rollback = 1;
        g_np.seats = 2;
        g_np.cpu = &cpu;
        g_psx_netplay_on = 1;
        bind_fields(&cpu, np_publish_hist_sio, np_rb_apply_frame_slot);
        start();
        ASSERT_NE(g_snaps, nullptr);
        // Ticks 0 and 1 admitted: round 1 reads tick 1's pads.
        ASSERT_TRUE(admit_next());
        sknt_session_advance(session);
        ASSERT_TRUE(admit_next());
        apply_pads(1);
    }
    void TearDown() override
    {
        psx_netplay_rb_shutdown();
        psx_netplay_rb_bind(nullptr);
        g_np.session = nullptr;
        g_np.active = g_np.rollback = 0;
        g_np.cpu = nullptr;
        g_psx_netplay_on = 0;
        cdrom_init("/nonexistent/no disc"); // the next test starts with the drive empty
        unsetenv("PSX_FORCE_INTERP");
        s_test = nullptr;
        DispatchTest::TearDown();
    }

    // Both sessions admit our session's tick (the peer then moves on to its next one).
    bool admit_next()
    {
        const u32 t = sknt_session_sim_tick(ours.s);
        bool a = false, b = sknt_session_sim_tick(peer.s) > t;
        for (int round = 0; round < 4000 && !(a && b); round++) {
            sknt_session_pump(ours.s);
            sknt_session_pump(peer.s);
            a = a || sknt_session_try_admit(ours.s, t);
            if (!b && sknt_session_try_admit(peer.s, t)) {
                sknt_session_advance(peer.s);
                b = true;
            }
            if (!(a && b))
                sknt_session_wait_recv(a ? peer.s : ours.s, 1);
        }
        if (a && b)
            admitted_through = t;
        return a && b;
    }

    // Tick t's pads, as the session holds them, applied through the match layer.
    void apply_pads(u32 t)
    {
        for (int slot = 0; slot < 2; slot++) {
            SkntInput in{};
            if (!sknt_session_peek_input(session, slot, t, &in)) {
                ADD_FAILURE() << "no input of slot " << slot << " for tick " << t;
                continue;
            }
            np_rb_apply_frame_slot(slot, t, buttons_of(in), 0, 0, 0, 0x80, 0x80);
        }
    }

    static void bios_row(CPUState* c)
    {
        if (c->gpr[9] != 0x40) {
            bios_a0(c);
            return;
        }
        c->pc = c->gpr[31];
        s_test->end_tick(c, c->gpr[4]);
    }

    void note(u32 t, const Live& now)
    {
        auto seen = live.find(t);
        if (seen == live.end()) {
            live[t] = now;
            return;
        }
        if (t > replay_until)
            return;
        checked++;
        const Live& l = seen->second;
        if ((l.core != now.core || l.cd != now.cd) && mismatches++ == 0) {
            const NetplayDigestParts& a = l.parts;
            const NetplayDigestParts& b = now.parts;
            first_mismatch = "tick " + std::to_string(t) + " after load " + std::to_string(loads) + ":" +
                             (a.cpu != b.cpu ? " cpu" : "") + (a.clocks != b.clocks ? " clocks" : "") +
                             (a.timers != b.timers ? " timers" : "") + (a.ram != b.ram ? " ram" : "") +
                             (a.dirty != b.dirty ? " dirty" : "") + (l.cd != now.cd ? " cdrom" : "");
        }
    }

    // The end of tick t. Nothing with a destructor may live here: the load escapes past it.
    void end_tick(CPUState* c, u32 t)
    {
        psx_cyc_batch_flush();
        Live now{};
        netplay_core_digest_parts(c, &now.parts);
        now.core = now.parts.core;
        now.cd = netplay_cdrom_digest();
        CdromDebugSnapshot cd{};
        cdrom_debug_snapshot(&cd);
        now.reading = cd.reading != 0;
        note(t, now);
        // The frame's end: the snapshot request and the poll at the check's own address, at
        // the session's tick, which then moves on; a tick not yet admitted is admitted now.
        if (sknt_session_sim_tick(session) != t && mismatches++ == 0)
            first_mismatch = "the session is not at tick " + std::to_string(t);
        g_irq_latches.s_last_interrupt_check_pc = c->pc;
        psx_netplay_rb_request_snap(t);
        psx_netplay_rb_poll(c, c->pc);
        sknt_session_advance(session);
        if (t + 1 > admitted_through && !admit_next())
            admit_failures++;
        apply_pads(t + 1);
        if (t != next_load || loads == k_pairs)
            return;
        // N: one of the ticks 1..24 back that the cadence kept (a replayed tick's request
        // queues it in the dense window again, so not every one of them is held).
        next_load = t + 1 + rng() % 12;
        u32 held[24], count = 0;
        for (u32 k = 1; k <= 24; k++)
            if (rbe_snap_ring_has(g_snaps, t - k))
                held[count++] = t - k;
        if (count == 0) {
            ADD_FAILURE() << "no snapshot within 24 ticks of " << t;
            return;
        }
        const u32 n = held[rng() % count];
        k_seen[t - n] = 1;
        loads++;
        loads_reading += live[n].reading;
        replay_until = t;
        g_pending_load_tick = n;
        g_pending_load_valid = 1;
        g_live_realign_pending = 1;
        sknt_session_set_sim_tick(session, n + 1);
        psx_netplay_rb_poll(c, c->pc); // the load
        ASSERT_EQ(g_pending_resume_valid, 1) << "tick " << n;
        ASSERT_EQ(c->pc, g_pending_resume_pc);
        // The pads are the host's, not the machine's: the replay applies N + 1's again.
        apply_pads(n + 1);
        psx_netplay_rb_flush_resume(); // escapes to the scheduler at the resume address
    }
};

TEST_P(RbReplay, EveryReplayedTickGivesTheDigestsItGaveLive)
{
    psx_game_tables_install(GetParam() ? &guest_rb_replay::k_psx_game_tables : nullptr);
    guest_a_vector_install();
    cpu.pc = load_exe(std::string(CORVANE_GUEST_DIR) + "/rb_replay.exe");
    testing::internal::CaptureStderr();
    psx_scheduler_run(&cpu);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(run.exited) << err.substr(0, 4000);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(loads, k_pairs);
    EXPECT_GT(checked, k_pairs * 5);
    EXPECT_EQ(mismatches, 0) << first_mismatch;
    EXPECT_EQ(admit_failures, 0);
    EXPECT_EQ(live.size(), 1000u);
    // Every tick's pads are the ones the two sessions admitted for it, both scripts.
    EXPECT_EQ(admitted_through, 1001u);
    for (u32 t = 2; t <= 1001; t++)
        for (LoopbackSide* side : {&ours, &peer})
            if (side->admitted[t] != std::array<u16, 2>{pad_of(0, t), pad_of(1, t)}) {
                ADD_FAILURE() << "tick " << t << " admitted other pads (slot " << side->slot << ")";
                break;
            }
    // The drive was busy: many ticks ended with a read running, and so did many loaded ticks.
    int reading = 0;
    for (const auto& [t, l] : live)
        reading += l.reading;
    EXPECT_GE(reading, 400);
    EXPECT_GE(loads_reading, 30);
    int distances = 0;
    for (u8 seen : k_seen)
        distances += seen;
    EXPECT_GE(distances, 16) << "loads from near and far back";
    EXPECT_TRUE(k_seen[24] || k_seen[23] || k_seen[22]) << "a load from the far end of the window";
}

INSTANTIATE_TEST_SUITE_P(Both, RbReplay, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "translated" : "interpreted"); });

} // namespace
