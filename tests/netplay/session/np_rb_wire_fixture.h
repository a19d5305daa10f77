// The rollback driver bound to a running session on loopback whose peer (slot 1) is a raw
// socket the test plays by hand: what the driver sends is decoded there datagram by datagram,
// and the peer's control messages are delivered into the session's queues and handed to the
// driver's intake as the pump hands them. Episodes are begun by hand with every row sealed.
#pragma once

#include "netplay/lib/sknt_session_queues.h"
#include "netplay/session/np_commit.h"
#include "netplay/session/np_rb_episode.h"
#include "netplay/session/np_rb_verify.h"
#include "netplay/session/np_state.h"
#include "runtime/core/util/psx_host.h"
#include "tests/netplay/lib/session_harness.h"
#include "tests/netplay/session/np_rb_fixture.h"

class RbWire : public RbDriver {
protected:
    sknt_test::HostVsRaw wire;

    void SetUp() override
    {
        RbDriver::SetUp();
        ASSERT_TRUE(sknt_session_is_running(wire.host.s));
        sknt_session_destroy(session);
        session = wire.host.s;
        start();
    }
    void TearDown() override
    {
        psx_netplay_rb_shutdown();
        session = nullptr; // the wire owns it
        RbDriver::TearDown();
    }

    // The datagrams of one type the driver sent since the last look.
    std::vector<SkntMsg> sent(u16 type, int wait_ms = 5) { return wire.peer.take(type, wait_ms); }
    void drop_sent() { wire.peer.drain(5); }

    // The peer's control messages delivered into the session and taken as the pump takes them.
    void peer_baseline(u32 epoch, u32 load, u32 core, u32 ready, u32 av, u32 ext, u8 slot = 1)
    {
        wire.deliver(sknt_test::encode([&](uint8_t* b, size_t n) {
            return sknt_proto_encode_rb_baseline(b, n, SKNT_PROTO_TAG, sknt_test::k_word, slot, epoch, load, core, ready,
                                                 av, ext);
        }));
        u32 e = 0, l = 0, c = 0, r = 0, a = 0, x = 0;
        while (sknt_session_take_rb_baseline(session, &e, &l, &c, &r, &a, &x))
            intake_peer_baseline(sknt_session_rb_last_take_from(session), e, l, c, int(r), a, x);
    }
    void peer_post(u32 epoch, u32 tip, u32 core, u32 av, u8 slot = 1)
    {
        wire.deliver(sknt_test::encode([&](uint8_t* b, size_t n) {
            return sknt_proto_encode_rb_post(b, n, SKNT_PROTO_TAG, sknt_test::k_word, slot, epoch, tip, core, av, 1);
        }));
        u32 e = 0, t = 0, c = 0, a = 0;
        u8 f = 0;
        while (sknt_session_take_rb_post(session, &e, &t, &c, &a, &f))
            intake_peer_post(sknt_session_rb_last_take_from(session), e, t, c, a, f);
    }

    // The record of an episode load..target led here (or followed), the session just past its
    // target and the load's snapshot in the ring.
    SkntEpisodeBegin episode_at(u32 epoch, u32 load, u32 target, bool follower, u8 corr_flags = 0)
    {
        at_tick(target + 1);
        store(load);
        SkntEpisodeBegin b{};
        b.epoch = epoch;
        b.load_tick = load;
        b.target_tick = target;
        b.corrected_seat = -1;
        b.from_peer = follower ? 1 : 0;
        b.local_origin = follower ? 0 : 1;
        b.corr_flags = corr_flags;
        return b;
    }

    // An episode load..target begun (as follower or leader) with every row of both seats
    // sealed, the load's snapshot in the ring, and phase 2 entered; the load applied when asked.
    // Returns the lines written.
    std::string begin(u32 epoch, u32 load, u32 target, bool follower, bool apply = true, u8 corr_flags = 0)
    {
        SkntEpisodeBegin b = episode_at(epoch, load, target, follower, corr_flags);
        sknt_rb_begin_episode(g_rb, &b);
        sknt_rb_seal_inputs(g_rb, load, target);
        std::vector<SkntInputFrame> rows(target - load + 1);
        for (u32 i = 0; i < rows.size(); i++)
            rows[i] = SkntInputFrame{load + i, u16(0xFFFF ^ (1u << (i % 16))), 0, 0, 0, 1, 0, 0x80, 0x80, {}};
        sknt_rb_apply_peer_seal_rows(g_rb, epoch, load, target, 1, 0, rows.data(), u32(rows.size()));
        return lines_of([&] {
            enter_awaiting_baseline();
            if (apply)
                try_apply_pending_load(&cpu);
        });
    }
    // The local baseline as the peer would send it back.
    void peer_agrees(u32 ready)
    {
        peer_baseline(sknt_rb_get_epoch_id(g_rb), sknt_rb_get_load_tick(g_rb), g_local_baseline_digest, ready,
                      g_local_baseline_av, g_local_baseline_aux);
    }
    static u64 now() { return psx_host_mono_ms(); }
};

// The same driver inside a rollback match of two seats: the match state bound to the wire's
// session and CPU, its confirmation record and divergence tracking fresh.
class RbWireMatch : public RbWire {
protected:
    void SetUp() override
    {
        RbWire::SetUp();
        g_np.session = session;
        g_np.active = 1;
        g_np.rollback = 1;
        g_np.seats = 2;
        g_np.cpu = &cpu;
        sknt_hc_reset(&g_np.hc);
        np_divergence_reset();
    }
    void TearDown() override
    {
        g_np.session = nullptr;
        g_np.active = g_np.rollback = g_np.is_host = 0;
        g_np.cpu = nullptr;
        sknt_hc_reset(&g_np.hc);
        RbWire::TearDown();
    }
};
