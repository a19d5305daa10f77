// The link simulator's switches, hold slots and generator. The generator steps once per
// loss decision and once per jitter draw, in that order, so a seed fixes the whole sequence of
// drops and delays.
#include "netplay/lib/sknt_netsim.h"

#include "netplay/lib/sknt_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t k_heartbeat_ms = 10000;

uint32_t step(SkntNetSim* sim)
{
    // The state must never be 0: every shift and xor of 0 gives 0, so the sequence would stay
    // there.
    uint32_t x = sim->rng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    sim->rng = x;
    return x;
}

// queue_shown comes from the caller because its meaning differs: create passes 0, and the
// heartbeat passes the peak rather than the current count.
void status_line(const SkntNetSim* sim, uint32_t queue_shown)
{
    std::fprintf(stderr,
                 "sknt: *** LINK SIMULATOR ENGAGED *** +%ums recv delay, +/-%ums jitter, %u%% loss (this side only; "
                 "peer adds its own). held=%llu dropped=%llu overflow=%llu queue=%u/%u\n",
                 sim->latency_ms, sim->jitter_ms, sim->loss_pct, (unsigned long long)sim->held,
                 (unsigned long long)sim->dropped, (unsigned long long)sim->overflow, queue_shown,
                 unsigned(SKNT_NETSIM_SLOTS));
}

int64_t now_ms()
{
    return int64_t(sknt_os_monotonic_ms());
}

} // namespace

SkntNetSim* sknt_netsim_create(void)
{
    const uint32_t latency = sknt_env_u32("SKNT_SIM_LATENCY_MS", 0);
    uint32_t loss = sknt_env_u32("SKNT_SIM_LOSS_PCT", 0);
    // Jitter alone does not engage the simulator, since this returns before the jitter is read.
    if (latency == 0 && loss == 0)
        return nullptr;
    if (loss > SKNT_NETSIM_MAX_LOSS_PCT) {
        std::fprintf(stderr,
                     "sknt: SKNT_SIM_LOSS_PCT=%u clamped to 90 — above that the handshakes never complete and the run "
                     "measures nothing\n",
                     loss);
        loss = SKNT_NETSIM_MAX_LOSS_PCT;
    }
    if (latency > SKNT_NETSIM_MAX_LATENCY_MS) {
        std::fprintf(stderr,
                     "sknt: SKNT_SIM_LATENCY_MS=%u exceeds the %u ms ceiling — refusing to engage (a hold that long is "
                     "indistinguishable from a hung link)\n",
                     latency, SKNT_NETSIM_MAX_LATENCY_MS);
        return nullptr;
    }
    uint32_t jitter = sknt_env_u32("SKNT_SIM_JITTER_MS", 0);
    if (jitter > latency) {
        std::fprintf(stderr,
                     "sknt: SKNT_SIM_JITTER_MS=%u clamped to the %u ms latency (a wider spread would need negative "
                     "delay)\n",
                     jitter, latency);
        jitter = latency;
    }
    // The zeroed block is what marks all slots free and starts the counters at 0, so only the
    // other fields are set below.
    SkntNetSim* sim = static_cast<SkntNetSim*>(std::calloc(1, sizeof(SkntNetSim)));
    if (!sim)
        return nullptr;
    sim->latency_ms = latency;
    sim->jitter_ms = jitter;
    sim->loss_pct = loss;
    const uint32_t seed = sknt_env_u32("SKNT_SIM_SEED", 0);
    // Seed 0 is replaced because the generator would then yield only 0, and with any loss
    // configured 0 % 100 is below it, dropping every datagram.
    sim->rng = seed ? seed : SKNT_NETSIM_DEFAULT_SEED;
    status_line(sim, 0);
    sim->next_heartbeat_ms = now_ms() + k_heartbeat_ms;
    return sim;
}

int sknt_netsim_hold(SkntNetSim* sim, const void* data, int length, const SkntSockaddrIn* from)
{
    // Refused input returns before the generator steps, so it does not shift the drops and delays
    // of later datagrams.
    if (!sim || !data || length < 1 || length > SKNT_NETSIM_MAX_DATAGRAM)
        return 0;
    // With loss 10, remainders 0 to 9 of 0 to 99 are dropped. With loss 0 the generator is not
    // stepped here, so the same seed gives other jitter values than a run with loss.
    if (sim->loss_pct > 0 && step(sim) % 100 < sim->loss_pct) {
        sim->dropped++;
        return 1;
    }
    int free_slot = -1;
    for (int i = 0; i < SKNT_NETSIM_SLOTS; i++) {
        if (!sim->slots[i].used) {
            free_slot = i;
            break;
        }
    }
    if (free_slot < 0) {
        sim->overflow++;
        std::fprintf(stderr,
                     "sknt: LINK SIMULATOR OVERFLOW — hold queue full at %u, delivering undelayed (total %llu). Timings "
                     "in this run are NOT the configured ones.\n",
                     unsigned(SKNT_NETSIM_SLOTS), (unsigned long long)sim->overflow);
        return 0;
    }
    int64_t delay = sim->latency_ms;
    if (sim->jitter_ms > 0) {
        // With latency 100 and jitter 20 the spread is 41, the remainder 0 to 40, and the delay 80
        // to 120. Create keeps jitter at or below latency, so the delay cannot go negative.
        const uint32_t spread = 2 * sim->jitter_ms + 1;
        delay += int64_t(step(sim) % spread) - int64_t(sim->jitter_ms);
    }
    SkntNetSimSlot& s = sim->slots[free_slot];
    std::memcpy(s.bytes, data, size_t(length));
    s.length = uint64_t(length);
    // The due time is fixed on arrival, so jitter can also reorder: a datagram held 5 ms later
    // with a delay 20 ms shorter comes out first.
    s.due_ms = now_ms() + delay;
    if (from)
        s.from = *from;
    else
        std::memset(&s.from, 0, sizeof s.from);
    s.used = 1;
    sim->held++;
    sim->queue++;
    if (sim->queue > sim->queue_peak)
        sim->queue_peak = sim->queue;
    return 1;
}

int sknt_netsim_due(SkntNetSim* sim, void* buf, int capacity, SkntSockaddrIn* from)
{
    if (!sim)
        return 0;
    // The clock is read once so that all slots are judged against the same instant.
    const int64_t now = now_ms();
    int best = -1;
    for (int i = 0; i < SKNT_NETSIM_SLOTS; i++) {
        const SkntNetSimSlot& s = sim->slots[i];
        if (s.used && s.due_ms <= now && (best < 0 || s.due_ms < sim->slots[best].due_ms))
            best = i;
    }
    if (best < 0)
        return 0;
    SkntNetSimSlot& s = sim->slots[best];
    int delivered = 0;
    // The negative test must precede the cast, because -1 as uint64_t would pass as a huge
    // capacity.
    if (!buf || capacity < 0 || uint64_t(capacity) < s.length) {
        std::fprintf(stderr,
                     "sknt: link simulator dropping a %u-byte datagram into a %u-byte buffer — this is a caller bug, "
                     "not simulated loss\n",
                     unsigned(s.length), unsigned(capacity < 0 ? 0 : capacity));
    } else {
        std::memcpy(buf, s.bytes, size_t(s.length));
        if (from)
            *from = s.from;
        delivered = int(s.length);
    }
    // The slot is freed on both paths. A datagram too big for the buffer would otherwise stay the
    // earliest due and block those behind it.
    s.used = 0;
    sim->queue--;
    return delivered;
}

void sknt_netsim_heartbeat(SkntNetSim* sim)
{
    if (!sim)
        return;
    const int64_t now = now_ms();
    if (now < sim->next_heartbeat_ms)
        return;
    status_line(sim, sim->queue_peak);
    // Counting from now rather than from the missed deadline gives one line after a long gap: due
    // at 10,000 but called at 35,000, the next is due at 45,000.
    sim->next_heartbeat_ms = now + k_heartbeat_ms;
}

// Datagrams still waiting in slots are discarded with the simulator, and the final line does not
// count them separately.
void sknt_netsim_destroy(SkntNetSim* sim)
{
    if (!sim)
        return;
    std::fprintf(stderr, "sknt: link simulator released — held=%llu dropped=%llu overflow=%llu peak queue=%u\n",
                 (unsigned long long)sim->held, (unsigned long long)sim->dropped, (unsigned long long)sim->overflow,
                 sim->queue_peak);
    std::free(sim);
}
