// The present thread and its slot queue. Every field except the callbacks lives under the one
// lock; the present callback runs outside it. One condition serves both sides (broadcasts).
// Slot states cycle current -> queued -> presenting -> free -> current; with N slots one is
// always current, so N - 1 frames may wait for the display before a submit blocks.
#include "render/pipeline/present_thread.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/plat_clock.h"

namespace {

// Passes finished frames from the submitting thread to one present thread through a ring of slot
// numbers. pt_submit queues the current slot and picks a free one; present_main takes the oldest,
// runs the callback unlocked, stores its result and frees the slot, and a later submit collects
// that result. pt_start returns 1 only after the new thread has bound its context, and pt_stop
// lets the queue empty before the join. The mutex is not recursive and dispose runs with it held,
// so dispose must not call the pt_ functions.
enum { SLOT_FREE, SLOT_CURRENT, SLOT_QUEUED, SLOT_PRESENTING, PT_MAX_SLOTS = 4 };

struct PresentState {
    s32 slots;
    PtCtxFn ctx;
    PtPresentFn present;
    PtDisposeFn dispose;
    void* user;
    s32 running, stop, started, start_result;
    s32 state[PT_MAX_SLOTS];
    u64 payload[PT_MAX_SLOTS];
    u64 result[PT_MAX_SLOTS];
    s32 queue[PT_MAX_SLOTS];
    s32 head, count;
    s32 current;
    PtStats stats;
};

PresentState P;
std::mutex s_lock;
std::condition_variable s_cond;
std::thread s_thread;
bool s_ever_started;

void present_main(void)
{
    const int ok = P.ctx(P.user, 1);
    std::unique_lock<std::mutex> g(s_lock);
    P.started = 1;
    P.start_result = ok;
    s_cond.notify_all();
    if (!ok)
        return;
    for (;;) {
        // The loop also absorbs wake-ups meant for the other side, since both wait on one
        // condition.
        while (!P.count && !P.stop)
            s_cond.wait(g);
        // Stop takes effect only once the queue is empty, so frames already submitted are still
        // shown.
        if (!P.count)
            break;
        const int slot = P.queue[P.head];
        P.head = (P.head + 1) % PT_MAX_SLOTS;
        P.count--;
        // Set before unlocking: the count has already dropped, and pt_drain would otherwise see
        // nothing pending.
        P.state[slot] = SLOT_PRESENTING;
        const u64 payload = P.payload[slot];
        P.payload[slot] = 0;
        g.unlock();
        const u64 t0 = plat_mono_ns();
        const u64 result = P.present(P.user, slot, payload);
        const u64 took = plat_mono_ns() - t0;
        g.lock();
        P.stats.presents++;
        P.stats.present_ns_total += took;
        if (took > P.stats.present_ns_max)
            P.stats.present_ns_max = took;
        P.result[slot] = result;
        P.state[slot] = SLOT_FREE;
        s_cond.notify_all();
    }
    // Results nobody collected are disposed of on this thread, before its context is released
    // below.
    for (int i = 0; i < PT_MAX_SLOTS; i++) {
        if (P.result[i] && P.dispose)
            P.dispose(P.user, P.result[i]);
        P.result[i] = 0;
    }
    g.unlock();
    P.ctx(P.user, 0);
}

} // namespace

int pt_start(const PtConfig* cfg)
{
    if (!cfg || P.running || !cfg->ctx || !cfg->present || cfg->slots < 2 || cfg->slots > PT_MAX_SLOTS)
        return 0;
    {
        std::lock_guard<std::mutex> g(s_lock);
        s_ever_started = true;
        P.ctx = cfg->ctx;
        P.present = cfg->present;
        P.dispose = cfg->dispose;
        P.user = cfg->user;
        P.slots = cfg->slots;
        P.head = P.count = 0;
        P.current = 0;
        P.stop = P.started = P.start_result = 0;
        // SLOT_FREE is 0, so this frees every slot before slot 0 becomes current.
        std::memset(P.state, 0, sizeof P.state);
        std::memset(P.payload, 0, sizeof P.payload);
        std::memset(P.result, 0, sizeof P.result);
        P.state[0] = SLOT_CURRENT;
        P.stats = PtStats{};
        P.stats.slots = cfg->slots;
    }
    try {
        s_thread = std::thread(present_main);
    } catch (const std::system_error&) {
        return 0;
    }
    // Above-normal priority is best effort here: an unprivileged process may not raise it.
    std::unique_lock<std::mutex> g(s_lock);
    while (!P.started)
        s_cond.wait(g);
    if (P.start_result) {
        P.running = 1;
        return 1;
    }
    g.unlock();
    s_thread.join();
    return 0;
}

void pt_stop(void)
{
    if (!pt_running())
        return;
    {
        std::lock_guard<std::mutex> g(s_lock);
        P.stop = 1;
        s_cond.notify_all();
    }
    // Joined without holding the lock, which the thread needs to finish its queue.
    s_thread.join();
    std::lock_guard<std::mutex> g(s_lock);
    P.running = 0;
}

int pt_running(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    return P.running;
}

int pt_current(void)
{
    std::lock_guard<std::mutex> g(s_lock);
    return P.running ? P.current : -1;
}

int pt_submit(u64 payload, u64* result, u64* wait_ns)
{
    if (result)
        *result = 0;
    if (wait_ns)
        *wait_ns = 0;
    std::unique_lock<std::mutex> g(s_lock);
    if (!P.running)
        return -1;
    const int cur = P.current;
    P.payload[cur] = payload;
    P.state[cur] = SLOT_QUEUED;
    // With head 3 and count 2 the new entry goes to index 1. The ring wraps at PT_MAX_SLOTS
    // whatever the slot count, and present_main must wrap the same way.
    P.queue[(P.head + P.count) % PT_MAX_SLOTS] = cur;
    P.count++;
    P.stats.submits++;
    if (P.count > P.stats.queued_high)
        P.stats.queued_high = P.count;
    s_cond.notify_all();

    int next = -1;
    bool waited = false;
    u64 t0 = 0;
    for (;;) {
        for (int i = 0; i < P.slots && next < 0; i++) {
            // Starting after cur keeps the slots in rotation: with 3 slots and cur 1 the order is
            // 2, 0, 1.
            const int s = (cur + i + 1) % P.slots;
            if (P.state[s] == SLOT_FREE)
                next = s;
        }
        if (next >= 0)
            break;
        // One blocked submit counts as one producer wait, however many times it wakes before a
        // slot is free.
        if (!waited) {
            waited = true;
            P.stats.producer_waits++;
            t0 = plat_mono_ns();
        }
        s_cond.wait(g);
    }
    if (waited) {
        const u64 ns = plat_mono_ns() - t0;
        P.stats.producer_wait_ns += ns;
        if (wait_ns)
            *wait_ns = ns;
    }
    P.state[next] = SLOT_CURRENT;
    P.current = next;
    if (result)
        *result = P.result[next];
    else if (P.result[next] && P.dispose)
        P.dispose(P.user, P.result[next]);
    // The result now belongs to the caller or is gone; clearing it stops the thread's exit loop
    // from disposing of it again.
    P.result[next] = 0;
    return next;
}

void pt_drain(void)
{
    std::unique_lock<std::mutex> g(s_lock);
    if (!P.running)
        return;
    auto busy = [] {
        // The queue count alone would miss a slot already taken off the ring but still being
        // shown.
        for (int i = 0; i < PT_MAX_SLOTS; i++)
            if (P.state[i] == SLOT_PRESENTING)
                return true;
        return P.count > 0;
    };
    while (busy())
        s_cond.wait(g);
}

void pt_get_stats(PtStats* out)
{
    if (!out)
        return;
    std::lock_guard<std::mutex> g(s_lock);
    *out = s_ever_started ? P.stats : PtStats{};
}
