// Launch timing: the slow stages of launching a game (mod plan commits, disc hashing,
// resource preparation, overlay checks, derived discs, plugin activation) are timed by scope
// objects on the stack; each stores one record into a process-wide ring of the last 256.
// Scopes nest per thread, so the records form a tree. The ring is shared by every thread
// under its mutex; the debug server's launch-timings command reads it. The same file holds
// the scope that stamps the end of each host frame for the runtime performance diagnostics.
#pragma once

#include <mutex>

#include "runtime/core/cpu/cpu_state.h"

enum HostLaunchStage : u32 {
    HOST_LAUNCH_PROVIDER_COMMIT = 0,
    HOST_LAUNCH_RUNTIME_COMMIT = 1,
    HOST_LAUNCH_COMMIT = 2,
    HOST_LAUNCH_DISC_HASH = 3,
    HOST_LAUNCH_PREPARE_RESOURCES = 4,
    HOST_LAUNCH_MEDIA_PROVIDER = 5,
    HOST_LAUNCH_RESOLVE = 6,
    HOST_LAUNCH_OVERLAY_VERIFY = 7,
    HOST_LAUNCH_DERIVED_DISC = 8,
    HOST_LAUNCH_SAVE_STATE = 9,
    HOST_LAUNCH_BUILD_DISC_INDEX = 10,
    HOST_LAUNCH_OVERLAY_WORKER = 11,
    HOST_LAUNCH_OVERLAY_JOIN = 12,
    HOST_LAUNCH_PLUGIN_ACTIVATION = 13,
    HOST_LAUNCH_PLUGIN_CALLBACK = 14,
    HOST_LAUNCH_PROVIDER_NETPLAY_COMMIT = 15,
};

constexpr int k_host_launch_label_bytes = 64;

struct HostLaunchTimingRecord {
    u64 seq; // completion number, 1 upward
    u64 scope_id; // start number, 1 upward
    u64 parent_id; // the enclosing scope on the same thread and ring, 0 at top level
    u64 start_us; // steady clock at construction
    u64 duration_us;
    u32 stage; // HostLaunchStage
    u32 ok; // the owner marked the stage as successful
    u32 labels_truncated; // package or feature had 64 characters or more
    char package[k_host_launch_label_bytes];
    char feature[k_host_launch_label_bytes];
};

namespace CorvaneV4 {

constexpr int k_host_launch_ring_records = 256;

struct HostLaunchTimingRing {
    std::mutex mutex;
    HostLaunchTimingRecord records[k_host_launch_ring_records] = {};
    u64 started = 0;
    u64 completed = 0;
};

// The process's ring, made on first use.
HostLaunchTimingRing& host_launch_timing_ring();

// Times one stage from construction to destruction, on one thread, destroyed in reverse
// order of construction. Set ok to 1 when the timed work succeeded.
class HostLaunchTimingScope {
public:
    HostLaunchTimingScope(
        HostLaunchStage stage, const char* package, const char* feature, HostLaunchTimingRing* ring = nullptr);
    ~HostLaunchTimingScope();
    HostLaunchTimingScope(const HostLaunchTimingScope&) = delete;
    HostLaunchTimingScope& operator=(const HostLaunchTimingScope&) = delete;

    u32 ok = 0;

private:
    HostLaunchTimingRing* ring_;
    HostLaunchTimingRecord record_;
    HostLaunchTimingRing* outer_ring_;
    u64 outer_scope_;
};

} // namespace CorvaneV4

// Copies the newest records of the process's ring, oldest first; returns how many (0 when
// out_records is null). out_total: records ever stored; out_first: the completion number
// before the oldest one still held. Any pointer may be null.
int host_launch_timing_snapshot(HostLaunchTimingRecord* out_records, int max_records, u64* out_total, u64* out_first);
// The stage's name, "unknown" beyond 15.
const char* host_launch_timing_stage_name(u32 stage);

// Placed at the start of the host frame's body: its end stamps the frame's end tick into
// g_runtime_perf while the runtime performance diagnostics are on.
class RuntimePerfFrameScope {
public:
    RuntimePerfFrameScope() = default;
    ~RuntimePerfFrameScope();
    RuntimePerfFrameScope(const RuntimePerfFrameScope&) = delete;
    RuntimePerfFrameScope& operator=(const RuntimePerfFrameScope&) = delete;
};
