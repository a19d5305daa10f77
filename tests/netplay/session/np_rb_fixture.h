// What the rollback driver's tests share: a reset machine, a library session that is created
// but never started (its tick set by hand), the match's input history and digest window, and
// the driver bound to them and started; live ticks played as the frame's end plays them; the
// ring's ticks; the driver's lines of one call; and a recording table of its machine calls.
#pragma once

#include "netplay/lib/sknt_session.h"
#include "netplay/session/np_rb_calls.h"
#include "netplay/session/np_rb_state.h"
#include "netplay/session/np_state.h"
#include "runtime/snapshot/netplay_snap.h"
#include "tests/support/machine_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

inline constexpr u32 k_rb_bios = 0x1B105EEDu;
inline constexpr u32 k_rb_entry = 0x80010000u;
inline constexpr u32 k_rb_ram_pc = 0x80010000u; // acceptable: in RAM above the kernel area

// A two-seat library session that is created but never started (its tick set by hand): the
// driver reads only its tick and its input rings. Null when it cannot be made.
inline SkntSession* rb_idle_session(void)
{
    SkntSessionConfig sc{};
    sc.player_count = 2;
    sc.input_delay = 2;
    sc.resend_depth = 3;
    sc.session_word = 1;
    sc.tag = 0x534B4E54;
    SkntSessionCallbacks cb{};
    cb.sample_local = [](uint32_t tick, SkntInput* out, void*) { *out = SkntInput{tick, 8, {0xFF, 0xFF}, 1}; };
    cb.publish = [](uint32_t, const SkntInput*, int, void*) {};
    return sknt_session_create(&sc, &cb);
}

// The machine calls in the order they were made, by name ("resume_at 0x80010000" with its pc).
struct RbCallLog {
    static inline std::vector<std::string> calls;
    static inline bool fail_ring = false;
    static const NpRbCalls* table()
    {
        static const NpRbCalls t = {
            [](uint32_t depth) -> RbeSnapRing* { return fail_ring ? nullptr : rbe_snap_ring_create(depth); },
            [](CPUState*) { calls.push_back("cycles"); },
            [] { calls.push_back("interrupts"); },
            [] { calls.push_back("cdrom"); },
            [] { calls.push_back("spu_cd_audio_reset"); },
            [] { calls.push_back("overlay"); },
            [] { calls.push_back("frontend"); },
            [](u32 pc) {
                char t[32];
                std::snprintf(t, sizeof t, "resume_at 0x%08x", pc);
                calls.push_back(t);
            },
        };
        return &t;
    }
};

// The match fields a test binds the rollback driver to, the binding that points at them (a test
// may null a slot before it starts) and the start with its lines kept.
struct RbBoundFields {
    SkntSession* session = nullptr;
    CPUState* cpu_ptr = nullptr;
    SkntInputHistory history{};
    SkntHashConfirm hc{};
    u32 bios = k_rb_bios, entry = k_rb_entry;
    int seats = 2, local = 0, delay = 5;
    PsxNetplayRbBinding binding{};
    std::string start_err;

    void bind_fields(CPUState* cpu, void (*publish)(u32) = nullptr,
                     void (*apply)(int, u32, u16, s8, s8, u8, u8, u8) = nullptr)
    {
        cpu_ptr = cpu;
        binding = {&session, &cpu_ptr, &history, &hc, &bios, &entry, &seats, &local, &delay, publish, apply};
    }
    void start()
    {
        psx_netplay_rb_bind(&binding);
        testing::internal::CaptureStderr();
        psx_netplay_rb_start();
        start_err = testing::internal::GetCapturedStderr();
    }
};

class RbDriver : public MachineTest, public RbBoundFields {
protected:
    u32 kept_peer_seats = 0;

    void SetUp() override
    {
        MachineTest::SetUp();
        session = rb_idle_session();
        ASSERT_NE(session, nullptr);
        sknt_ih_reset(&history, 2);
        sknt_hc_reset(&hc);
        bind_fields(&cpu);
        cpu.pc = k_rb_ram_pc;
        RbCallLog::calls.clear();
        RbCallLog::fail_ring = false;
        g_np_rb_calls = RbCallLog::table();
        kept_peer_seats = g_np_peer_seats;
        g_np_peer_seats = 0x2; // the one peer seat of a two-seat match
        start();
    }
    void TearDown() override
    {
        psx_netplay_rb_shutdown();
        psx_netplay_rb_bind(nullptr);
        g_np_rb_calls = &k_np_rb_calls;
        g_np_peer_seats = kept_peer_seats;
        sknt_session_destroy(session);
        MachineTest::TearDown();
    }
    void at_tick(u32 t) { sknt_session_set_sim_tick(session, t); }
    // Tick t played live: its request, then the frame end's poll.
    void live(u32 t)
    {
        at_tick(t);
        psx_netplay_rb_request_snap(t);
        psx_netplay_rb_poll(&cpu, k_rb_ram_pc);
    }
    static std::set<u32> ring_ticks()
    {
        std::set<u32> out;
        for (u32 i = 0; g_snaps && i < g_snaps->depth; i++)
            if (g_snaps->slots[i].used)
                out.insert(g_snaps->slots[i].tick);
        return out;
    }
    template <class F>
    static std::string lines_of(F&& f)
    {
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
    // A snapshot of the live machine stored in the ring under tick, with pc as its pc.
    void store(u32 tick, u32 pc = k_rb_ram_pc)
    {
        CPUState copy = cpu;
        copy.pc = pc;
        ASSERT_EQ(netplay_snap_ring_save(g_snaps, tick, &copy, bios, entry), 1);
    }
    // An episode from load_tick to target_tick begun on the driver's episode object, in phase.
    static void begin_episode(u32 load_tick, u32 target_tick, u32 phase)
    {
        SkntEpisodeBegin b{};
        b.load_tick = load_tick;
        b.target_tick = target_tick;
        b.corrected_seat = -1;
        sknt_rb_begin_episode(g_rb, &b);
        sknt_rb_set_phase(g_rb, phase);
    }
    // A live realignment to tick, applied by the next poll.
    void queue_realign(u32 tick)
    {
        g_pending_load_tick = tick;
        g_pending_load_valid = 1;
        g_live_realign_pending = 1;
    }
};

// The lines of all that this program writes as its own ("corvane: "), the scheduler's
// once-per-process notes left out.
inline std::string own_lines(const std::string& all)
{
    std::string out;
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\n', at);
        end = end == std::string::npos ? all.size() : end + 1;
        if (all.compare(at, 9, "corvane: ") == 0)
            out += all.substr(at, end - at);
        at = end;
    }
    return out;
}

inline std::set<u32> ticks_range(u32 lo, u32 hi, std::set<u32> more = {})
{
    for (u32 t = lo; t <= hi; t++)
        more.insert(t);
    return more;
}
