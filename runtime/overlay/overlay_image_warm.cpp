// The image warm-up (see overlay_image_warm.h). The thread touches only its slots and the
// two counters; it reads the paths and root copied into its job list, never the cache index,
// and opens a module only when the trust rule still holds for it (opening runs its
// constructors), recording nothing.
#include "runtime/overlay/overlay_image_warm.h"

#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/plat_clock.h"
#include "platform/plat_dynlib.h"
#include "platform/plat_thread_priority.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_candidates.h"
#include "runtime/overlay/overlay_scan.h"
#include "runtime/overlay/overlay_trust.h"

// Opens selected overlay modules on a detached background thread and keeps their handles until the
// loader lets them go. overlay_image_warm_start turns idle slots into requests and hands the
// thread a job list; warm_one opens each module and settles its slot, while the main thread
// cancels or releases by cache index. The slot's state decides who may take the handle, so the two
// threads meet in compare-exchanges on it. The pending counter drops by one per job, whether the
// module was opened, failed or was skipped.
std::atomic<u32> g_overlay_image_warm_loaded;
std::atomic<u32> g_overlay_image_warm_pending;

namespace {

// The state governs the handle: it may be taken only by whoever moves the state out of held, or by
// the thread once it finds its request cancelled.
struct WarmSlot {
    std::atomic<int> state{OVERLAY_WARM_IDLE};
    std::atomic<void*> handle{nullptr};
};

struct WarmJob {
    int cache_index;
    std::string path;
};

struct WarmList {
    u64 start_ns;
    std::string root;
    std::vector<WarmJob> jobs;
};

WarmSlot s_image_warm[CACHE_IDX_CAP];
u32 s_delay_ms = OVERLAY_WARM_DELAY_MS;

WarmSlot* slot_of(int i) { return i >= 0 && i < CACHE_IDX_CAP ? &s_image_warm[i] : nullptr; }

bool selected(const OverlayCacheEntry& e)
{
    return e.region == OVERLAY_WARM_REGION && !e.suppressed && e.manifest_count >= 1 &&
           e.manifest_count <= OVERLAY_WARM_MAX_ENTRIES;
}

void warm_one(const WarmList& list, const WarmJob& job)
{
    WarmSlot& slot = s_image_warm[job.cache_index];
    // A request cancelled during the wait is skipped and its slot stays cancelled, so a later
    // start does not request it again.
    if (slot.state.load() != OVERLAY_WARM_REQUESTED)
        return;
    void* lib = overlay_module_trusted_quietly(job.path.c_str(), list.root.c_str())
                    ? plat_dynlib_open(job.path.c_str(), nullptr)
                    : nullptr;
    // Stored before the state becomes held: a release that sees held takes the handle at once, and
    // would otherwise find null and leave the module open.
    slot.handle.store(lib);
    int expected = OVERLAY_WARM_REQUESTED;
    if (slot.state.compare_exchange_strong(expected, lib ? OVERLAY_WARM_HELD : OVERLAY_WARM_FAILED)) {
        if (lib)
            g_overlay_image_warm_loaded.fetch_add(1);
        return;
    }
    // Cancelled meanwhile: the module's first user went ahead without us.
    if (void* held = slot.handle.exchange(nullptr))
        plat_dynlib_close(held);
    slot.state.store(OVERLAY_WARM_IDLE);
}

void overlay_image_warm_main(WarmList* list)
{
    plat_thread_lower_priority();
    const u64 now = plat_mono_ns();
    if (list->start_ns > now)
        plat_sleep_ns(list->start_ns - now);
    for (const WarmJob& job : list->jobs) {
        warm_one(*list, job);
        g_overlay_image_warm_pending.fetch_sub(1);
    }
    delete list;
}

} // namespace

int overlay_image_warm_start(bool capacity_dropped)
{
    const bool on = psx_switch_on("PSX_OVERLAY_IMAGE_WARM");
    // The wait is fixed as a deadline: 5000 ms x 1000000 is 5,000,000,000 ns from now. The u64
    // cast keeps that product from wrapping at 32 bits.
    auto* list = new WarmList{plat_mono_ns() + u64(s_delay_ms) * 1000000u, overlay_scan_root(), {}};
    bool any = false;
    for (int i = 0; i < overlay_cache_index_count() && i < CACHE_IDX_CAP; ++i)
        any = any || selected(*overlay_cache_index_entry(i));
    if (any && on && !capacity_dropped && overlay_cand_free() > 0)
        for (int i = 0; i < overlay_cache_index_count() && i < CACHE_IDX_CAP; ++i) {
            const OverlayCacheEntry& e = *overlay_cache_index_entry(i);
            int idle = OVERLAY_WARM_IDLE;
            if (selected(e) && s_image_warm[i].state.compare_exchange_strong(idle, OVERLAY_WARM_REQUESTED)) {
                list->jobs.push_back({i, e.path});
                g_overlay_image_warm_pending.fetch_add(1);
            }
        }
    // Counted before the thread exists: once detached it owns the list and may delete it before
    // this function returns.
    const int requested = int(list->jobs.size());
    if (requested == 0) {
        delete list;
        return 0;
    }
    try {
        std::thread(overlay_image_warm_main, list).detach();
    } catch (const std::system_error&) {
        // No thread was created, so the list is still owned here. Without this undo the slots
        // would stay requested and the test reset would wait for ever on the pending count.
        for (const WarmJob& job : list->jobs) {
            s_image_warm[job.cache_index].state.store(OVERLAY_WARM_IDLE);
            g_overlay_image_warm_pending.fetch_sub(1);
        }
        delete list;
        return 0;
    }
    return requested;
}

// If the open is already running, the exchange in warm_one then fails and the thread closes the
// module itself. Call this before overlay_image_warm_release: in the other order a request could
// become held between the two calls and stay open.
void overlay_image_warm_cancel(int cache_index)
{
    if (WarmSlot* slot = slot_of(cache_index)) {
        int requested = OVERLAY_WARM_REQUESTED;
        slot->state.compare_exchange_strong(requested, OVERLAY_WARM_CANCELLED);
    }
}

void overlay_image_warm_release(int cache_index)
{
    WarmSlot* slot = slot_of(cache_index);
    int held = OVERLAY_WARM_HELD;
    if (!slot || !slot->state.compare_exchange_strong(held, OVERLAY_WARM_IDLE))
        return;
    if (void* lib = slot->handle.exchange(nullptr))
        plat_dynlib_close(lib);
}

int overlay_image_warm_state(int cache_index)
{
    const WarmSlot* slot = slot_of(cache_index);
    return slot ? slot->state.load() : OVERLAY_WARM_IDLE;
}

void overlay_image_warm_set_delay_for_tests(u32 ms) { s_delay_ms = ms; }

void overlay_image_warm_reset_for_tests(void)
{
    // A job stays pending until warm_one has returned, so at zero the thread no longer touches any
    // slot.
    while (g_overlay_image_warm_pending.load() != 0)
        plat_sleep_ns(1000000);
    for (int i = 0; i < CACHE_IDX_CAP; ++i) {
        overlay_image_warm_release(i);
        // The release above handles only held slots; this also brings cancelled and failed ones
        // back to idle.
        s_image_warm[i].state.store(OVERLAY_WARM_IDLE);
    }
    g_overlay_image_warm_loaded.store(0);
    s_delay_ms = OVERLAY_WARM_DELAY_MS;
}
