// One side of a rollback match as a process, for the scheduler's end-to-end test: a LAN session
// bound to the rollback input scheduler through a small match loop that admits a tick every
// 1/60 s as the match layer does (delay from the session, the admission check, a hit or a miss
// per remote slot, invents when the scheduler says so, the post-admission) without re-simulating
// anything. Prints one JSON line: the delay in force, every change of it with its time, the
// ticks admitted, ticks that missed an input and ticks invented.
//   sched_driver --slot S --bind A:P --peer A:P [--delay D] [--seconds N] [--timeout-s S]
#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_sched.h"
#include "netplay/lib/sknt_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* arg(int argc, char** argv, const char* name, const char* fallback)
{
    for (int i = 1; i + 1 < argc; i++)
        if (!strcmp(argv[i], name))
            return argv[i + 1];
    return fallback;
}

void sample(uint32_t tick, SkntInput* out, void*)
{
    out->length = 8;
    for (int i = 0; i < 8; i++)
        out->payload[i] = uint8_t(tick >> (i % 4));
}

void publish(uint32_t, const SkntInput*, int, void*) {}

} // namespace

int main(int argc, char** argv)
{
    SkntSessionConfig cfg{};
    cfg.player_count = 2;
    cfg.local_slot = uint8_t(atoi(arg(argc, argv, "--slot", "0")));
    cfg.input_delay = uint8_t(atoi(arg(argc, argv, "--delay", "2")));
    cfg.resend_depth = 3;
    cfg.session_word = 4660;
    cfg.tag = SKNT_PROTO_TAG;
    SkntSessionCallbacks cb{sample, publish, nullptr, nullptr, nullptr};
    SkntSession* s = sknt_session_create(&cfg, &cb);
    if (!s || sknt_session_start_lan(s, arg(argc, argv, "--bind", "0.0.0.0:7000"), arg(argc, argv, "--peer", nullptr)))
        return 2;
    const uint64_t deadline = sknt_os_monotonic_ms() + 1000ull * uint64_t(atoi(arg(argc, argv, "--timeout-s", "30")));
    while (!sknt_session_is_running(s) && sknt_os_monotonic_ms() < deadline) {
        sknt_session_wait_recv(s, 1);
        sknt_session_pump(s);
    }
    if (!sknt_session_is_running(s))
        return 3;
    // As the match layer does: the ticks before the first delayed sample play a neutral input.
    const uint8_t neutral[8] = {};
    sknt_session_prime_delay_inputs(s, neutral, sizeof neutral);

    int32_t delay = cfg.input_delay, prediction = 8, slot = cfg.local_slot;
    SkntSchedBinding b{};
    b.session = &s;
    b.delay = &delay;
    b.prediction = &prediction;
    b.local_slot = &slot;
    b.now_ms = [](void*) { return uint32_t(sknt_os_monotonic_ms()); };
    sknt_sched_bind(&b);

    const int remote = 1 - cfg.local_slot;
    const uint64_t start = sknt_os_monotonic_ms();
    const uint64_t end = start + 1000ull * uint64_t(atoi(arg(argc, argv, "--seconds", "60")));
    uint32_t admitted = 0, missed = 0, invented = 0;
    uint32_t last_missed_wire = 0xFFFFFFFFu;
    std::string changes;
    // The next frame's time in 1/60 ms: a frame held past it moves the rest (as a paced
    // emulator that stalls does), which is how time sync shifts this side's phase.
    uint64_t next_frame = start * 60;
    while (sknt_os_monotonic_ms() < end) {
        sknt_session_wait_recv(s, 1);
        sknt_session_pump(s);
        if (sknt_os_monotonic_ms() * 60 < next_frame)
            continue;
        const int32_t before = delay;
        sknt_sched_sync_delay_from_session();
        if (delay != before) {
            char item[48];
            snprintf(item, sizeof item, "%s[%llu, %d]", changes.empty() ? "" : ", ",
                     (unsigned long long)(sknt_os_monotonic_ms() - start), delay);
            changes += item;
        }
        const uint32_t sim = sknt_session_sim_tick(s);
        const uint32_t wire = sknt_sched_wire_for_sim(sim);
        sknt_session_prepare_local_tip(s, sim);
        SkntSessionStats st;
        sknt_session_get_stats(s, &st);
        if (sknt_sched_pre_admit(sim, wire, &st))
            continue;
        int invent = 0;
        SkntInput in;
        if (sknt_session_peek_remote_input(s, remote, wire, &in)) {
            sknt_sched_note_remote_hit(nullptr, remote, wire);
        } else {
            if (wire != last_missed_wire) {
                last_missed_wire = wire;
                missed++;
            }
            const char* text = nullptr;
            if (sknt_sched_on_remote_miss(remote, sim, wire, &st, prediction, &text))
                continue;
            invent = 1;
            invented++;
        }
        sknt_sched_post_admit(invent);
        sknt_session_advance(s);
        admitted++;
        const uint64_t now60 = sknt_os_monotonic_ms() * 60;
        next_frame = (now60 > next_frame + 1000 ? now60 : next_frame) + 1000;
    }
    printf("{\"slot\": %d, \"delay\": %d, \"changes\": [%s], \"admitted\": %u, \"missed\": %u, \"invented\": %u}\n",
           slot, delay, changes.c_str(), admitted, missed, invented);
    fflush(stdout);
    sknt_sched_bind(nullptr);
    sknt_session_destroy(s);
    return 0;
}
