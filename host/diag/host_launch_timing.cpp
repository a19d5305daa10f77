// Launch timing (see host_launch_timing.h). The ring's counters and slots change only under
// its mutex; the current scope is a thread-local pair. Uses nothing but the standard
// library, so the thread-sanitizer test builds it alone.
#include "host/diag/host_launch_timing.h"

#include <chrono>
#include <cstring>

namespace {

// The scope now open on a thread. The ring travels with the id because each ring numbers its
// scopes from 1, so an id alone could match a scope of another ring.
struct CurrentScope {
    CorvaneV4::HostLaunchTimingRing* ring;
    u64 scope_id;
};
// Starts with a null ring, which equals no scope's ring, so the first scope on a thread gets
// parent 0.
thread_local CurrentScope t_current = { nullptr, 0 };

u64 now_us(void)
{
    // The steady clock does not jump when the wall clock is set, so an end time is not below its
    // start time.
    const auto ns
        = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return u64(ns.count()) / 1000u;
}

// Copies at most 63 characters; 1 when the text had 64 or more.
u32 copy_label(char* out, const char* text)
{
    if (!text) {
        out[0] = '\0';
        return 0;
    }
    // The length search stops at 64 bytes. A text of 63 characters is kept whole and returns 0;
    // one of 64 keeps 63 and returns 1.
    const size_t n = strnlen(text, k_host_launch_label_bytes);
    const size_t kept = n < size_t(k_host_launch_label_bytes) ? n : size_t(k_host_launch_label_bytes) - 1;
    std::memcpy(out, text, kept);
    out[kept] = '\0';
    return n >= size_t(k_host_launch_label_bytes);
}

} // namespace

namespace CorvaneV4 {

HostLaunchTimingRing& host_launch_timing_ring()
{
    static HostLaunchTimingRing* s_ring = new HostLaunchTimingRing; // outlives every static scope
    return *s_ring;
}

// Only the start number needs the mutex. The rest of the record belongs to this object until the
// destructor stores it.
HostLaunchTimingScope::HostLaunchTimingScope(
    HostLaunchStage stage, const char* package, const char* feature, HostLaunchTimingRing* ring)
    : ring_(ring ? ring : &host_launch_timing_ring())
    , record_()
    , outer_ring_(t_current.ring)
    , outer_scope_(t_current.scope_id)
{
    {
        std::lock_guard<std::mutex> lock(ring_->mutex);
        record_.scope_id = ++ring_->started;
    }
    // Only the directly enclosing scope counts: a scope on ring A inside one on ring B inside
    // another on A gets parent 0.
    record_.parent_id = outer_ring_ == ring_ ? outer_scope_ : 0;
    record_.stage = stage;
    const u32 cut_package = copy_label(record_.package, package);
    const u32 cut_feature = copy_label(record_.feature, feature);
    record_.labels_truncated = cut_package | cut_feature;
    // Read after the lock and the label copies, so neither adds to the measured time.
    record_.start_us = now_us();
    t_current = { ring_, record_.scope_id };
}

HostLaunchTimingScope::~HostLaunchTimingScope()
{
    // Read before taking the mutex, so waiting for other threads is not counted.
    record_.duration_us = now_us() - record_.start_us;
    record_.ok = ok;
    t_current = { outer_ring_, outer_scope_ };
    std::lock_guard<std::mutex> lock(ring_->mutex);
    // Records are numbered as scopes end, so a nested scope's record comes before its parent's.
    // Number 1 goes to slot 0, and number 257 replaces it there.
    record_.seq = ++ring_->completed;
    ring_->records[(record_.seq - 1) & (k_host_launch_ring_records - 1)] = record_;
}

} // namespace CorvaneV4

int host_launch_timing_snapshot(HostLaunchTimingRecord* out_records, int max_records, u64* out_total, u64* out_first)
{
    CorvaneV4::HostLaunchTimingRing& ring = CorvaneV4::host_launch_timing_ring();
    std::lock_guard<std::mutex> lock(ring.mutex);
    const u64 total = ring.completed;
    if (out_total)
        *out_total = total;
    if (out_first)
        *out_first
            = total >= u64(CorvaneV4::k_host_launch_ring_records) ? total - CorvaneV4::k_host_launch_ring_records : 0;
    // The two totals are already set here, so a caller may pass a null array to ask for them
    // alone.
    if (!out_records || max_records < 1)
        return 0;
    u64 n = u64(max_records);
    if (n > u64(CorvaneV4::k_host_launch_ring_records))
        n = CorvaneV4::k_host_launch_ring_records;
    if (n > total)
        n = total;
    for (u64 i = 0; i < n; i++) {
        // With 300 stored and 10 asked for, c runs from 291 to 300, which are slots 34 to 43.
        const u64 c = total - n + 1 + i;
        out_records[i] = ring.records[(c - 1) & (CorvaneV4::k_host_launch_ring_records - 1)];
    }
    return int(n);
}

const char* host_launch_timing_stage_name(u32 stage)
{
    // Indexed by HostLaunchStage: a new stage needs its name at the same position.
    static const char* const k_names[]
        = { "provider_commit", "runtime_commit", "commit", "disc_hash", "prepare_resources", "media_provider",
              "resolve", "overlay_verify", "derived_disc", "save_state", "build_disc_index", "overlay_worker",
              "overlay_join", "plugin_activation", "plugin_callback", "provider_netplay_commit" };
    return stage < sizeof k_names / sizeof k_names[0] ? k_names[stage] : "unknown";
}
