// The render-thread command ring and its thread. The producer writes records in place and
// publishes the write position; the render thread executes them and publishes the read
// position. The lock and the two conditions only put a side to sleep and wake it: each side
// sets its waiting flag under the lock before it tests, and the other side tests the flag after
// publishing (both sequentially consistent), so no wake is lost and the fast path takes no lock.
// Owns the ring state R; the OpenGL renderer's glue is its only configurer.
#include "render/pipeline/render_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/plat_clock.h"

namespace {

typedef std::atomic<u64> au64;
typedef std::atomic<s32> as32;

// Grouped by writer, each group on cache lines of its own, so that a record costs the other
// thread only the one line of the position it publishes.
struct RingState {
    // Set at start, then only read.
    u8* base;
    // size is a power of two and mask is size - 1, so pos & mask is a byte offset. Positions are
    // running byte counts that do not wrap at the ring's end; their difference is the bytes in
    // use.
    u64 size, mask;
    s32 max_ahead;
    RtExecFn exec;
    RtCtxFn ctx;
    void* user;
    RtTickFn tick;
    alignas(64) au64 write_pos;
    alignas(64) au64 read_pos;
    // Flags, rarely written.
    alignas(64) as32 sleeping, producer_waiting, running;
    as32 acquire_req, stop_req; // written together under the lock
    s32 granted;                // under the lock
    as32 held;
    // The producer's own. Counters have one writer each: relaxed atomics so the other side
    // may read them.
    alignas(64) u64 open_pos, open_bytes;
    s32 open;
    // Committed since the last kick; rt_cmd_commit wakes the render thread once either count
    // reaches its limit.
    u64 wake_bytes, wake_records;
    u32 seq;
    au64 frames_produced, records, bytes, acquires, releases, oversize, ahead_waits, full_waits,
        ahead_wait_ns, full_wait_ns, acquire_wait_ns, high_water, backpressure;
    RtAcquireEvent events[RT_ACQUIRE_EVENTS];
    u64 event_count;
    // The render thread's own.
    alignas(64) u64 tick_deadline;
    // The producer also raises frames_consumed, in rt_frame_end during a borrow, hence fetch_add
    // there instead of bump.
    au64 frames_consumed, busy_ns, idle_ns, wakes;
};

RingState R;
std::mutex s_lock;
// The render thread sleeps on s_work, the producer on s_done.
std::condition_variable s_work, s_done;
std::thread s_thread;
thread_local s32 t_render;

// A separate load and store, so two threads bumping the same counter would lose counts.
void bump(au64& c, u64 n = 1) { c.store(c.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }

// R outlives a stop, so the counters of the last run stay readable until rt_start clears them
// here. The atomics are listed by hand: a new one must be added to be reset.
void reset_state(void)
{
    R.base = nullptr;
    R.size = R.mask = 0;
    R.max_ahead = 1;
    R.exec = nullptr;
    R.ctx = nullptr;
    R.user = nullptr;
    R.tick = nullptr;
    R.tick_deadline = 0;
    for (au64* c : {&R.write_pos, &R.read_pos, &R.frames_produced, &R.frames_consumed, &R.records,
                    &R.bytes, &R.acquires, &R.releases, &R.oversize, &R.ahead_waits, &R.full_waits,
                    &R.ahead_wait_ns, &R.full_wait_ns, &R.acquire_wait_ns, &R.busy_ns, &R.idle_ns,
                    &R.high_water, &R.backpressure, &R.wakes})
        c->store(0);
    for (as32* f : {&R.sleeping, &R.producer_waiting, &R.running, &R.acquire_req, &R.stop_req, &R.held})
        f->store(0);
    R.granted = 0;
    R.open_pos = R.open_bytes = 0;
    R.open = 0;
    R.wake_bytes = R.wake_records = 0;
    R.seq = 0;
    std::memset(R.events, 0, sizeof R.events);
    R.event_count = 0;
}

RtRecord* header_at(u64 pos) { return reinterpret_cast<RtRecord*>(R.base + (pos & R.mask)); }

// Wakes a sleeping render thread (and restarts the wake batching).
void kick(void)
{
    R.wake_bytes = R.wake_records = 0;
    if (R.sleeping.load()) {
        // The render thread holds s_lock from setting sleeping until it waits, so the notify
        // cannot fall between its test and its wait.
        std::lock_guard<std::mutex> g(s_lock);
        s_work.notify_all();
    }
}

// Producer side: sleeps on the done condition until done() holds; returns the ns waited.
template <class Pred> u64 wait_done(Pred done)
{
    const u64 t0 = rt_now_ns();
    std::unique_lock<std::mutex> g(s_lock);
    R.producer_waiting.store(1);
    // done() runs under the lock and again after a wake, so a spurious wake or too little progress
    // just waits again. That also lets rt_acquire test granted here.
    while (!done())
        s_done.wait(g);
    R.producer_waiting.store(0);
    return rt_now_ns() - t0;
}

// Render thread: wakes the producer when it sleeps.
void wake_producer(void)
{
    if (R.producer_waiting.load()) {
        std::lock_guard<std::mutex> g(s_lock);
        s_done.notify_all();
    }
}

void tick_if_due(void)
{
    if (!R.tick || !R.tick_deadline)
        return;
    const u64 now = rt_now_ns();
    if (now < R.tick_deadline)
        return;
    // Cleared before the call so that an rt_tick_at made inside the callback is kept. The earlier
    // of the two wins: 500 asked for inside and 800 returned give 500.
    R.tick_deadline = 0;
    const u64 next = R.tick(R.user, now);
    if (next && (!R.tick_deadline || next < R.tick_deadline))
        R.tick_deadline = next;
    bump(R.busy_ns, rt_now_ns() - now);
}

// Executes up to 256 records from rd while there are any (then the tick gets its turn); the
// run's time counts as busy.
void execute_run(u64 rd)
{
    const u64 t0 = rt_now_ns();
    for (int n = 0; n < 256 && R.write_pos.load() != rd; n++) {
        const RtRecord* h = header_at(rd);
        if (h->id != 0)
            R.exec(R.user, h, h + 1);
        else if (h->flags & RT_FLAG_FRAME_END)
            R.frames_consumed.fetch_add(1);
        rd += h->bytes;
        // Stored after exec has returned, since the producer may reuse these bytes at once and
        // rt_drain takes the position as proof of execution. A frame end is counted before this,
        // so a producer woken below sees both.
        R.read_pos.store(rd);
        wake_producer();
    }
    bump(R.busy_ns, rt_now_ns() - t0);
}

// Loops over the tick, a run of records and a short spin, and sleeps when these find nothing.
// Borrow and stop requests are served under s_lock once the ring is empty. The context stays bound
// here except during a borrow.
void render_main(void)
{
    t_render = 1;
    R.ctx(R.user, 1);
    bool bound = true;
    for (;;) {
        tick_if_due();
        u64 rd = R.read_pos.load(std::memory_order_relaxed);
        if (R.write_pos.load() != rd) {
            execute_run(rd);
            continue;
        }
        bool moved = false;
        for (int i = 0; i < 4096 && !moved; i++) {
            moved = R.write_pos.load() != rd;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (moved)
            continue;

        const u64 t0 = rt_now_ns();
        std::unique_lock<std::mutex> g(s_lock);
        R.sleeping.store(1);
        auto empty = [&] { return R.write_pos.load() == rd; };
        bool slept = false;
        while (empty() && !R.stop_req.load() && !R.acquire_req.load()) {
            slept = true;
            if (!R.tick_deadline) {
                s_work.wait(g);
                continue;
            }
            const u64 now = rt_now_ns();
            // Leaves the sleep for a due tick, which tick_if_due runs at the top of the loop,
            // outside the lock.
            if (now >= R.tick_deadline)
                break;
            // Rounded up to whole milliseconds so that the wait does not end just short of the
            // deadline: 1200000 ns left give 2 ms.
            const u64 ms = (R.tick_deadline - now + 999999) / 1000000;
            s_work.wait_for(g, std::chrono::milliseconds(ms ? ms : 1));
        }
        R.sleeping.store(0);
        if (slept)
            bump(R.wakes);
        bool given = false;
        // A request that finds records in the ring is left for a later pass, so they run before
        // the context is given up.
        if (R.acquire_req.load() && empty()) {
            g.unlock();
            R.ctx(R.user, 0);
            g.lock();
            given = true;
            // Set after the context is released, because the producer binds it as soon as it sees
            // the grant.
            R.granted = 1;
            s_done.notify_all();
            while (R.acquire_req.load() && !R.stop_req.load())
                s_work.wait(g);
            R.granted = 0;
            // After a release the context is bound again. A stop during a borrow leaves it with
            // the producer, and bound = false keeps the exit from releasing it twice.
            if (!R.stop_req.load()) {
                g.unlock();
                R.ctx(R.user, 1);
                g.lock();
                given = false;
            }
        }
        if (R.stop_req.load() && given)
            bound = false;
        const bool end = R.stop_req.load() && empty();
        g.unlock();
        bump(R.idle_ns, rt_now_ns() - t0);
        if (end)
            break;
    }
    if (bound)
        R.ctx(R.user, 0);
    t_render = 0;
}

bool power_of_two(u64 v) { return v && !(v & (v - 1)); }

} // namespace

u64 rt_now_ns(void) { return plat_mono_ns(); }

int rt_start(const RtConfig* cfg)
{
    if (!cfg || R.running.load() || !cfg->exec || !cfg->ctx || cfg->ring_bytes < RT_MIN_RING_BYTES ||
        !power_of_two(cfg->ring_bytes))
        return 0;
    // A power of two of at least 1 MiB is a multiple of 64, as aligned_alloc requires.
    u8* base = static_cast<u8*>(std::aligned_alloc(64, cfg->ring_bytes));
    if (!base)
        return 0;
    reset_state();
    R.base = base;
    R.size = cfg->ring_bytes;
    R.mask = R.size - 1;
    R.max_ahead = cfg->max_frames_ahead < 2 ? 1 : cfg->max_frames_ahead;
    R.exec = cfg->exec;
    R.ctx = cfg->ctx;
    R.user = cfg->user;
    R.tick = cfg->tick;
    // A context can be current on one thread at a time, so the caller gives it up before the new
    // thread binds it. If the thread cannot be created, this and running are undone.
    R.ctx(R.user, 0);
    R.running.store(1);
    try {
        s_thread = std::thread(render_main);
    } catch (const std::system_error&) {
        R.running.store(0);
        R.ctx(R.user, 1);
        std::free(R.base);
        R.base = nullptr;
        return 0;
    }
    return 1;
}

void rt_stop(void)
{
    if (!R.running.load())
        return;
    // Read before it is cleared: a borrowing caller skips the drain and already has the context at
    // the end.
    const bool held = R.held.load();
    if (!held)
        rt_drain();
    {
        std::lock_guard<std::mutex> g(s_lock);
        // Both flags change under one lock, so a render thread waiting out a borrow sees the stop
        // together with the end of the request and does not bind the context again.
        R.acquire_req.store(0);
        R.stop_req.store(1);
        s_work.notify_all();
    }
    // The thread reads the ring and may hold the context until it ends, so the join precedes the
    // bind and the free.
    s_thread.join();
    R.running.store(0);
    R.held.store(0);
    if (!held)
        R.ctx(R.user, 1);
    std::free(R.base);
    R.base = nullptr;
}

int rt_running(void) { return R.running.load(); }
int rt_on_render_thread(void) { return t_render; }
int rt_held(void) { return R.held.load(); }

void* rt_cmd_begin(u16 id, s16 flags, u32 n)
{
    if (!id || !R.running.load() || R.open)
        return nullptr;
    // Header plus payload, rounded up to 16: n = 100 gives (100 + 31) & ~15 = 128, n = 0 gives 16.
    const u64 r = (u64(n) + 31) & ~u64(15);
    // A filler is shorter than its record, so with this limit both together fit an empty ring and
    // the wait below can end.
    if (r > R.size / 2) {
        bump(R.oversize);
        return nullptr;
    }
    const u64 h = R.write_pos.load(std::memory_order_relaxed);
    const u64 o = h & R.mask;
    // A record is not split at the ring's end: 64 bytes before it, a 128-byte record gets a
    // 64-byte filler and starts at offset 0.
    const u64 p = o + r > R.size ? R.size - o : 0;
    if (h + p + r - R.read_pos.load() > R.size) {
        bump(R.full_waits);
        // Commits are batched, so the render thread may be asleep with records waiting; without
        // this kick no space would be freed.
        kick();
        bump(R.full_wait_ns, wait_done([&] { return h + p + r - R.read_pos.load() <= R.size; }));
        bump(R.backpressure);
    }
    if (p) {
        // The filler lies beyond write_pos and stays unseen until rt_cmd_commit publishes it
        // together with the record.
        RtRecord* f = header_at(h);
        *f = RtRecord{u32(p), 0, 0, 0, 0};
    }
    const u64 pos = h + p;
    RtRecord* rec = header_at(pos);
    *rec = RtRecord{u32(r), s16(id), flags, n, ++R.seq};
    R.open_pos = pos;
    R.open_bytes = r;
    R.open = 1;
    return rec + 1;
}

void rt_cmd_commit(void)
{
    if (!R.open)
        return;
    R.open = 0;
    const u64 w = R.open_pos + R.open_bytes;
    // From here the render thread may execute the record and its bytes may be reused, so the
    // payload must be complete.
    R.write_pos.exchange(w);
    bump(R.records);
    bump(R.bytes, R.open_bytes);
    // Fillers count as used bytes here, but not in R.bytes.
    const u64 used = w - R.read_pos.load();
    if (used > R.high_water.load(std::memory_order_relaxed))
        R.high_water.store(used, std::memory_order_relaxed);
    R.wake_bytes += R.open_bytes;
    R.wake_records++;
    if (R.wake_bytes >= RT_WAKE_BYTES || R.wake_records >= RT_WAKE_RECORDS)
        kick();
}

void rt_frame_end(void)
{
    if (!R.running.load())
        return;
    R.frames_produced.fetch_add(1);
    // During a borrow the frame counts as consumed at once, so it adds nothing to the frames
    // ahead.
    if (R.held.load()) {
        R.frames_consumed.fetch_add(1);
        return;
    }
    const u64 h = R.write_pos.load(std::memory_order_relaxed);
    // No filler is needed: positions are multiples of 16, so a bare header fits before the ring's
    // end.
    if (h + 16 - R.read_pos.load() > R.size) {
        kick();
        wait_done([&] { return h + 16 - R.read_pos.load() <= R.size; });
    }
    *header_at(h) = RtRecord{16, 0, s16(RT_FLAG_FRAME_END), 0, ++R.seq};
    R.write_pos.exchange(h + 16);
    kick();
    // With max_ahead 1, 5 produced and 4 consumed go on, while 5 and 3 wait for one more frame end
    // to execute.
    auto ahead_ok = [] {
        return R.frames_produced.load() - R.frames_consumed.load() <= u64(R.max_ahead);
    };
    if (!ahead_ok()) {
        bump(R.ahead_waits);
        kick();
        bump(R.ahead_wait_ns, wait_done(ahead_ok));
        bump(R.backpressure);
    }
}

int rt_frames_ahead(void)
{
    // 5 produced and 3 consumed give 1. The difference is signed because equal counts give -1,
    // which is returned as 0.
    const s64 d = s64(R.frames_produced.load() - R.frames_consumed.load()) - 1;
    return d > 0 ? int(d) : 0;
}

void rt_drain(void)
{
    if (!R.running.load() || R.held.load())
        return;
    // The producer alone moves write_pos, so w stays the end during the wait and read_pos reaches
    // it exactly.
    const u64 w = R.write_pos.load(std::memory_order_relaxed);
    if (R.read_pos.load() == w)
        return;
    kick();
    wait_done([&] { return R.read_pos.load() == w; });
}

void rt_acquire(const char* reason)
{
    if (!R.running.load() || R.held.load())
        return;
    const u64 t0 = rt_now_ns();
    rt_drain();
    {
        std::lock_guard<std::mutex> g(s_lock);
        R.acquire_req.store(1);
        s_work.notify_all();
    }
    kick();
    wait_done([] { return R.granted != 0; });
    R.ctx(R.user, 1);
    R.held.store(1);
    bump(R.acquires);
    const u64 took = rt_now_ns() - t0;
    bump(R.acquire_wait_ns, took);
    R.events[R.event_count % RT_ACQUIRE_EVENTS] =
        RtAcquireEvent{R.frames_produced.load(), took, reason ? reason : "?"};
    R.event_count++;
}

void rt_release(void)
{
    if (!R.running.load() || !R.held.load())
        return;
    // Released before acquire_req is cleared, because the render thread may bind the context as
    // soon as it sees the flag drop.
    R.ctx(R.user, 0);
    {
        std::lock_guard<std::mutex> g(s_lock);
        R.acquire_req.store(0);
        s_work.notify_all();
    }
    R.held.store(0);
    bump(R.releases);
}

void rt_tick_at(u64 ns)
{
    // tick_deadline has no lock, so calls from other threads are ignored.
    if (!ns || !t_render)
        return;
    if (!R.tick_deadline || ns < R.tick_deadline)
        R.tick_deadline = ns;
}

u64 rt_render_idle_ns(void) { return R.idle_ns.load(std::memory_order_relaxed); }
u64 rt_render_wakes(void) { return R.wakes.load(std::memory_order_relaxed); }
u64 rt_backpressure_events(void) { return R.backpressure.load(std::memory_order_relaxed); }

void rt_get_stats(RtStats* s)
{
    if (!s)
        return;
    // The counters are read one after another, so they need not belong to the same instant.
    auto rd = [](const au64& c) { return c.load(std::memory_order_relaxed); };
    *s = RtStats{rd(R.records), rd(R.bytes), rd(R.frames_produced), rd(R.frames_consumed),
                 rd(R.acquires), rd(R.releases), rd(R.oversize), rd(R.ahead_waits),
                 rd(R.full_waits), rd(R.ahead_wait_ns), rd(R.full_wait_ns), rd(R.acquire_wait_ns),
                 rd(R.busy_ns), rd(R.idle_ns), rd(R.high_water), R.max_ahead, R.running.load(),
                 R.held.load()};
}

int rt_acquire_events(RtAcquireEvent* out, int max)
{
    if (!out || max < 1 || !R.event_count)
        return 0;
    u64 n = R.event_count < u64(RT_ACQUIRE_EVENTS) ? R.event_count : u64(RT_ACQUIRE_EVENTS);
    if (n > u64(max))
        n = u64(max);
    // Counts back from the last event: with event_count 70, i = 0 reads slot 69 % 64 = 5 and i =
    // 63 reads slot 6.
    for (u64 i = 0; i < n; i++)
        out[i] = R.events[(R.event_count - 1 - i) % RT_ACQUIRE_EVENTS];
    return int(n);
}
