// A fake binding for the rollback input scheduler's tests: a scripted clock, RTT, delay,
// prediction and gates, and a real session (never started) whose delay requests the tests read
// back. Each fixture starts from fresh switches (none set) and fresh process state.
#pragma once

#include "netplay/lib/sknt_sched_internal.h"
#include "netplay/lib/sknt_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace sched_test {

// set_switches clears exactly these names, so a switch missing from the list would keep whatever
// value the surrounding environment gave it and could change a test's outcome.
inline const char* const k_switch_names[] = {
    "RBE_RB_ZERO_DELAY",     "PSX_RB_ZERO_DELAY",    "RBE_RB_TIMESYNC",       "PSX_RB_TIMESYNC",
    "RBE_RB_AUTO_DELAY",     "PSX_RB_AUTO_DELAY",    "RBE_RB_ADAPT_DELAY",    "PSX_RB_ADAPT_DELAY",
    "RBE_RB_GAP1_INVENT",    "PSX_RB_GAP1_INVENT",   "RBE_RB_GAP1_GRACE_MS",  "PSX_RB_GAP1_GRACE_MS",
    "RBE_RB_INVENT_GRACE_MS", "PSX_RB_INVENT_GRACE_MS", "RBE_CROSS_OS_PACING_DIAG",
    "PSX_NETPLAY_CROSS_OS_PACING_DIAG",
};

// The binding's callbacks read these fields at each call, so a test changes a field and the next
// callback returns the new value without binding again.
struct Fake {
    uint32_t now = 100000;
    uint32_t rtt = 0;
    bool episode = false, tip_hold = false, lockstep = false, media = false, desync = false;
    bool pre_hold = false;
    const char* pre_text = nullptr;
    uint32_t episodes = 0;
    uint64_t replay_ticks = 0;
    int32_t delay = 3, prediction = 4, slot = 0, floor_flag = 0;
    SkntSession* session = nullptr;
};

// Being an inline function, its static pointer is one slot shared by every source file that
// includes this header. It is null except between SetUp and TearDown of a SchedTest.
inline Fake*& fake()
{
    static Fake* f = nullptr;
    return f;
}

// The lambdas capture nothing, which lets them convert to plain function pointers; they reach the
// Fake through user instead. The binding holds addresses inside f, so f must outlive its use.
inline SkntSchedBinding fake_binding(Fake& f, bool with_session = true)
{
    SkntSchedBinding b{};
    // This is the address of the session pointer, not the session itself. Without a session the
    // address itself is null, rather than pointing at a null pointer.
    b.session = with_session ? &f.session : nullptr;
    b.delay = &f.delay;
    b.prediction = &f.prediction;
    b.local_slot = &f.slot;
    b.rollback_floor = &f.floor_flag;
    b.user = &f;
    b.now_ms = [](void* u) { return static_cast<Fake*>(u)->now; };
    b.rtt_ms = [](void* u) { return static_cast<Fake*>(u)->rtt; };
    b.episode_active = [](void* u) { return static_cast<Fake*>(u)->episode; };
    b.tip_holding = [](void* u) { return static_cast<Fake*>(u)->tip_hold; };
    b.lockstep_no_invent = [](void* u, uint32_t, uint32_t, const SkntSessionStats*) {
        return static_cast<Fake*>(u)->lockstep;
    };
    b.media_active = [](void* u) { return static_cast<Fake*>(u)->media; };
    b.desync_hold = [](void* u) { return static_cast<Fake*>(u)->desync; };
    b.pre_admit_hold = [](void* u, uint32_t, uint32_t, const char** text) {
        Fake* f = static_cast<Fake*>(u);
        // The text is written only when holding; otherwise the caller's pointer keeps its earlier
        // value.
        if (f->pre_hold)
            *text = f->pre_text;
        return f->pre_hold;
    };
    b.episode_count = [](void* u) { return static_cast<Fake*>(u)->episodes; };
    b.replay_ticks_total = [](void* u) { return static_cast<Fake*>(u)->replay_ticks; };
    return b;
}

// Switches from the environment as given (name, value) pairs; every other one unset.
inline void set_switches(const std::vector<std::pair<const char*, const char*>>& values)
{
    // Clearing comes first so that values left by an earlier call cannot survive beside the new
    // ones.
    for (const char* name : k_switch_names)
        unsetenv(name);
    for (const auto& [name, value] : values)
        setenv(name, value, 1);
    sknt_sched_forget_switches_for_test();
}

// Keeps the lines that begin with the given prefix, without their newlines: "a1\nb\na2" with "a"
// gives "a1" and "a2". A last line with no newline still counts, and an empty prefix keeps every
// line, blank ones included.
inline std::vector<std::string> lines_of(const std::string& text, const std::string& starting)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (line.rfind(starting, 0) == 0)
            out.push_back(line);
        at = end + 1;
    }
    return out;
}

class SchedTest : public ::testing::Test {
public:
    Fake f;
    SkntSessionStats st{};

    void SetUp() override
    {
        set_switches({});
        sknt_sched_reset_process_for_test();
        SkntSessionConfig c{};
        c.player_count = 2;
        c.local_slot = 0;
        c.input_delay = 3;
        c.resend_depth = 3;
        c.session_word = 0x1234ABCDu;
        c.tag = SKNT_PROTO_TAG;
        SkntSessionCallbacks cb{};
        cb.sample_local = [](uint32_t, SkntInput*, void*) {};
        cb.publish = [](uint32_t, const SkntInput*, int, void*) {};
        f.session = sknt_session_create(&c, &cb);
        ASSERT_NE(f.session, nullptr);
        f.session->state = 3; // delay requests are taken only in a running session
        fake() = &f;
        bind();
        st.player_count = 2;
    }
    void TearDown() override
    {
        // Unbinding comes before the destroy because the binding refers to f.session, which is
        // left dangling afterwards.
        sknt_sched_bind(nullptr);
        sknt_session_destroy(f.session);
        fake() = nullptr;
        set_switches({});
    }
    void bind(bool with_session = true)
    {
        const SkntSchedBinding b = fake_binding(f, with_session);
        sknt_sched_bind(&b);
    }
    // The stats of a remote tip and lead at a sim tick.
    void remote(uint32_t sim, int32_t lead)
    {
        st.sim_tick = sim;
        st.remote_lead = lead;
        // The sum is signed and 64 bits wide, then cut to 32: sim 100 with lead -3 gives tip 97,
        // and sim 4294967295 with lead 2 wraps to 1.
        st.highest_remote_tip = uint32_t(int64_t(sim) + lead);
    }
    // A delay request the session took since the last call (-1 for none).
    int take_request()
    {
        if (!f.session->delay_pending)
            return -1;
        // Clearing the flag consumes the request, so a second call returns -1 until the session
        // takes another.
        f.session->delay_pending = 0;
        return f.session->pending_delay;
    }
    // Passes st as the test last left it, so remote() normally goes first. The default slot 1 is
    // the seat opposite local slot 0.
    int miss(uint32_t sim, uint32_t wire, const char** text, int slot = 1)
    {
        return sknt_sched_on_remote_miss(slot, sim, wire, &st, f.prediction, text);
    }
};

} // namespace sched_test
