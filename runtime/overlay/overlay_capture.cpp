// Capture on the main thread: the store path and switch, the DMA hooks (preservation of
// executed code a CD-ROM transfer is about to overwrite, and the table of distinct
// transfers), snapshots of RAM and evidence, the preservation queue and its low-priority
// writer "overlay-preserve-write", synchronous captures and the shutdown drain.
#include "runtime/overlay/overlay_capture.h"
#include "runtime/overlay/overlay_capture_config.h"
#include "runtime/overlay/overlay_capture_internal.h"

#include "platform/plat_clock.h"
#include "platform/plat_thread_priority.h"
#include "platform/plat_thread_sample.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/overlay/overlay_loader.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <thread>

namespace {

// Keeps evidence of guest code across DMA transfers. The hook run before a transfer snapshots RAM
// and the execution bitmaps when the touched pages hold executed words, then clears those pages'
// evidence; the hook run after it remembers the bytes and tells the loader when they are new for
// that address. Snapshots pass through a bounded queue to a writer thread, or are written on the
// calling thread when queueing fails. Nothing is captured until the second hook has seen a
// transfer with the game started.
struct DmaCopy {
    u32 dst;
    u32 len;
    std::unique_ptr<u8[]> bytes;
};

// The preservation queue holds at most this many snapshots (each a whole RAM copy); a
// snapshot finding it full is written synchronously instead, so a disk that keeps failing
// cannot grow memory without bound.
constexpr size_t k_preserve_queue_max = 4;

// The lock guards items, stop and running. A queued snapshot belongs to the queue until the writer
// deletes it; running stays true until the writer has been joined.
struct PreserveQueue {
    std::mutex lock;
    std::condition_variable cv;
    std::deque<CaptureSnapshot*> items;
    bool stop = false;
    std::thread writer;
    bool running = false;
};

// Set by the first non-empty transfer seen while capture is enabled and the game has started;
// afterwards just the test reset clears it.
bool s_active = false;
// One entry per destination address, in order of first arrival, holding the bytes last seen there.
std::vector<DmaCopy> s_dma;

// Never destroyed: an exit that skips shutdown (a start-up failure after the store was
// configured) would otherwise destroy the running writer's thread and abort the process.
PreserveQueue& pq()
{
    static PreserveQueue* const s_q = new PreserveQueue;
    return *s_q;
}

// Pops one snapshot at a time and drops the lock while writing, so a push does not wait for the
// disk. A failed snapshot returns to the tail; its sequence number keeps it from replacing a newer
// latest file.
void preserve_write_thread_main()
{
    plat_thread_name_self("overlay-preserve-write");
    plat_thread_lower_priority();
    PreserveQueue& q = pq();
    std::unique_lock<std::mutex> lock(q.lock);
    for (;;) {
        q.cv.wait(lock, [&] { return q.stop || !q.items.empty(); });
        // Empty here means stop was set, since the wait ends for nothing else; a stop therefore
        // still drains what is queued.
        if (q.items.empty())
            break;
        CaptureSnapshot* s = q.items.front();
        q.items.pop_front();
        lock.unlock();
        const u64 sig = write_and_commit_snapshot(capture_source_of(*s), "preserve-outgoing", s->seq);
        lock.lock();
        if (sig == 0) {
            s->failures++;
            // Before a stop a snapshot is retried without limit. Once stopping, its fifth failure
            // drops it: one that first fails after the stop waits 100, 200, 300 and 1000 ms
            // between its five attempts.
            if (!(q.stop && s->failures > 4)) {
                q.items.push_back(s);
                const u64 wait_ms = s->failures <= 3 ? 100u * s->failures : 1000u;
                // The predicate is constantly false, so a notify cannot cut the pause short; the
                // lock is free meanwhile and pushes go on.
                q.cv.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return false; });
                continue;
            }
            std::fprintf(stderr,
                         "corvane: ERROR: outgoing overlay snapshot could not be retained after shutdown retries\n");
        }
        delete s;
    }
}

// Does nothing when the writer already runs, so each push can call it. Clearing stop lets a new
// writer start after a drain.
int preserve_writer_start()
{
    PreserveQueue& q = pq();
    std::lock_guard<std::mutex> lock(q.lock);
    if (q.running)
        return 1;
    q.stop = false;
    try {
        q.writer = std::thread(preserve_write_thread_main);
    } catch (...) {
        return 0;
    }
    q.running = true;
    return 1;
}

// Both pages are inclusive. A page has 1024 words, thus 32 bitmap entries: page 3 clears entries
// 96 to 127. The page bitmap is cleared bit by bit because neighbouring pages share an entry.
void clear_evidence_range(u32 first_page, u32 last_page)
{
    const u32 w0 = first_page * 32, w1 = (last_page + 1) * 32;
    for (u32* bm : {g_dirty_ram_exec_pc_bitmap, g_dirty_ram_dispatch_pc_bitmap, g_dirty_ram_dispatch_seg_bitmap[0],
                    g_dirty_ram_dispatch_seg_bitmap[1], g_dirty_ram_dispatch_seg_bitmap[2]})
        std::memset(bm + w0, 0, size_t(w1 - w0) * 4);
    for (u32 p = first_page; p <= last_page; p++)
        g_dirty_ram_exec_page_bitmap[p >> 5] &= ~(1u << (p & 31));
}

// One bitmap entry covers 128 bytes, hence the shift by 7; end is exclusive and rounded up, so
// 0x1000 to 0x2000 tests entries 32 to 63.
bool range_has_executed(u32 start, u32 end)
{
    for (u32 w = start >> 7; w < (end + 127) >> 7; w++)
        if (g_dirty_ram_exec_pc_bitmap[w])
            return true;
    return false;
}

} // namespace

int capture_is_active(void) { return s_active ? 1 : 0; }

// The result points into the snapshot's vectors, so the snapshot must outlive it.
CaptureSource capture_source_of(const CaptureSnapshot& s)
{
    return {s.page_words, s.pages.data(), s.dispatch.data(), s.segments.data(), s.executed.data(), s.ram.data(),
            u32(s.ram.size())};
}

int overlay_capture_set_path(const char* path)
{
    const char* p = path && *path ? path : "overlay_captures.json";
    const size_t n = std::strlen(p);
    if (n > 767) {
        std::fprintf(stderr, "corvane: overlay capture path is too long (%zu bytes)\n", n);
        return 0;
    }
    capture_cfg().path = p;
    // A writer that does not start leaves the path stored; the next push tries to start it again.
    preserve_writer_start();
    return 1;
}

int overlay_capture_set_out_dir(const char* dir)
{
    capture_cfg().path = (std::string(dir ? dir : ".") + "/overlay_captures.json").substr(0, 767);
    return preserve_writer_start();
}

int overlay_capture_init(const char* dir) { return overlay_capture_set_out_dir(dir); }

void overlay_capture_set_enabled(int on) { capture_cfg().enabled = on != 0; }

int overlay_capture_count(void) { return int(s_dma.size()); }

// Copies the whole RAM and the bitmaps, so the writer is independent of what the guest does next.
// The caller owns the result; null means memory ran out.
CaptureSnapshot* capture_snapshot_create(u32 start, u32 end)
{
    auto* s = new (std::nothrow) CaptureSnapshot;
    if (!s)
        return nullptr;
    try {
        const u8* ram = memory_get_ram_ptr();
        s->ram.assign(ram, ram + g_psx_ram_size);
        s->dispatch.assign(g_dirty_ram_dispatch_pc_bitmap, g_dirty_ram_dispatch_pc_bitmap + DIRTY_RAM_WORD_BITS);
        const u32* seg = g_dirty_ram_dispatch_seg_bitmap[0];
        // Reads the three segment planes as one run, which relies on them lying back to back.
        s->segments.assign(seg, seg + 3 * DIRTY_RAM_WORD_BITS);
        s->executed.assign(g_dirty_ram_exec_pc_bitmap, g_dirty_ram_exec_pc_bitmap + DIRTY_RAM_WORD_BITS);
        s->page_words = dirty_ram_get_bitmap_word_count();
        s->pages.assign(s->page_words, 0);
    } catch (const std::bad_alloc&) {
        delete s;
        return nullptr;
    }
    capture_executed_pages(s->pages.data(), s->page_words, s->executed.data(), start, end, 1, g_psx_ram_size);
    s->seq = capture_next_seq();
    return s;
}

// Ownership passes to the queue only on 1. The writer is started before the lock is taken because
// starting it takes the same mutex.
int preserve_queue_push(CaptureSnapshot* s)
{
    if (!preserve_writer_start())
        return 0;
    PreserveQueue& q = pq();
    {
        std::lock_guard<std::mutex> lock(q.lock);
        if (q.items.size() >= k_preserve_queue_max)
            return 0;
        q.items.push_back(s);
    }
    q.cv.notify_one();
    return 1;
}

u64 overlay_capture_write_current(const char* reason, u32 start, u32 end, int widen)
{
    if (!s_active)
        return 0;
    const u32 words = dirty_ram_get_bitmap_word_count();
    std::vector<u32> pages(words);
    capture_executed_pages(pages.data(), words, g_dirty_ram_exec_pc_bitmap, start, end, widen, g_psx_ram_size);
    const CaptureSource src{words, pages.data(), g_dirty_ram_dispatch_pc_bitmap, g_dirty_ram_dispatch_seg_bitmap[0],
                            g_dirty_ram_exec_pc_bitmap, memory_get_ram_ptr(), g_psx_ram_size};
    return write_and_commit_snapshot(src, reason, capture_next_seq());
}

void overlay_capture_write_json(void) { overlay_capture_write_current("shutdown-or-manual", 0, g_psx_ram_size, 0); }

void overlay_capture_before_dma(u32 address, u32 length)
{
    if (length == 0 || !capture_cfg().enabled || !s_active)
        return;
    const u32 off = address & g_psx_ram_mask & 0x7FFFFFu;
    if (off >= g_psx_ram_size)
        return;
    // Inclusive last byte, so a transfer ending on a page edge leaves the next page alone: offset
    // 0x10000 with length 0x1000 gives 0x10FFF, page 16. A range that wraps or passes the end of
    // RAM is clamped.
    u32 last = off + (length - 1);
    if (last >= g_psx_ram_size || last < off)
        last = g_psx_ram_size - 1;
    const u32 first_page = off / 4096, last_page = last / 4096;
    const u32 start = first_page * 4096, end = (last_page + 1) * 4096;
    if (!range_has_executed(start, end))
        return;
    CaptureSnapshot* s = capture_snapshot_create(start, end);
    if (!s || !preserve_queue_push(s)) {
        // Still owned here, as it was null or the queue refused it.
        delete s;
        if (!overlay_capture_write_current("preserve-sync-fallback", start, end, 1))
            std::fprintf(stderr, "corvane: ERROR: could not preserve outgoing overlay evidence; discarding stale epoch\n");
    }
    // Must follow the snapshot, and happens even when preservation failed: old bits would
    // otherwise mark the incoming bytes as executed. Neighbour pages the snapshot was widened to
    // keep their evidence.
    clear_evidence_range(first_page, last_page);
}

void overlay_capture_on_dma(u32 address, u32 length, const u8* bytes)
{
    if (length == 0 || !capture_cfg().enabled)
        return;
    if (!s_active) {
        if (!fntrace_is_game_started())
            return;
        s_active = true;
    }
    for (DmaCopy& e : s_dma) {
        if (e.dst != address)
            continue;
        if (e.len == length && std::memcmp(e.bytes.get(), bytes, length) == 0)
            return;
        // Allocated before the old bytes are released, so a failed allocation leaves the entry
        // intact.
        u8* copy = new (std::nothrow) u8[length];
        if (!copy)
            return;
        std::memcpy(copy, bytes, length);
        e.bytes.reset(copy);
        e.len = length;
        overlay_loader_check_cache(address, length, bytes);
        return;
    }
    if (s_dma.size() >= 4096)
        return;
    u8* copy = new (std::nothrow) u8[length];
    if (!copy)
        return;
    std::memcpy(copy, bytes, length);
    s_dma.push_back({address, length, std::unique_ptr<u8[]>(copy)});
    overlay_loader_check_cache(address, length, bytes);
}

// Hashes recorded transfers, not RAM: gaps count as zero and a transfer must start inside the
// region. With offset 0x1000 and size 0x800, one of 0x400 bytes at 0x1600 adds its first 0x200.
u32 overlay_capture_get_region_crc(u32 offset, u32 size)
{
    std::vector<u8> buf;
    try {
        buf.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (const DmaCopy& e : s_dma) {
        if (e.dst < offset || e.dst >= offset + size)
            continue;
        const u32 at = e.dst - offset;
        const u32 n = e.len < size - at ? e.len : size - at;
        std::memcpy(buf.data() + at, e.bytes.get(), n);
    }
    return crc32_compute(buf.data(), buf.size());
}

void capture_clear_all_evidence(void)
{
    const u32 pages = dirty_ram_get_bitmap_word_count() * 32;
    // Without the test, zero pages would make the last page wrap to 0xFFFFFFFF.
    if (pages)
        clear_evidence_range(0, pages - 1);
}

// The shutdown drain of the preservation writer (after the periodic job was handed over).
void capture_preserve_drain(void)
{
    PreserveQueue& q = pq();
    {
        std::lock_guard<std::mutex> lock(q.lock);
        if (!q.running)
            return;
        q.stop = true;
    }
    q.cv.notify_all();
    // Joined without the lock, which the writer needs to finish its queue.
    q.writer.join();
    std::lock_guard<std::mutex> lock(q.lock);
    q.running = false;
}

// Hands a snapshot to the shutdown drain whatever the queue's bound (its writer ends soon).
int capture_preserve_push_for_shutdown(CaptureSnapshot* s)
{
    if (!preserve_writer_start())
        return 0;
    PreserveQueue& q = pq();
    {
        std::lock_guard<std::mutex> lock(q.lock);
        q.items.push_back(s);
    }
    q.cv.notify_one();
    return 1;
}

void capture_reset_main_state_for_tests(void)
{
    // Joined first, because the writer uses the path and sequence state reset below.
    capture_preserve_drain();
    s_active = false;
    s_dma.clear();
    CaptureConfig& c = capture_cfg();
    c.enabled = false;
    c.history = false;
    c.path = "overlay_captures.json";
    capture_store_reset_for_tests();
}
