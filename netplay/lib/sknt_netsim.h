// The link simulator: for testing netplay over a bad link on one machine pair, the transport
// passes every received datagram through it, and it delays each by a configured latency with
// jitter and drops a share. It acts on the receiving side only (each peer simulates its own
// incoming direction) and exists only when SKNT_SIM_LATENCY_MS or SKNT_SIM_LOSS_PCT is set;
// otherwise sknt_netsim_create gives none and the transport receives directly. Its times are
// milliseconds of sknt_os_monotonic_ms. One transport uses it, on the thread that pumps its
// session.
#pragma once

#include "netplay/lib/sknt_os.h"

#include <cstdint>

inline constexpr int SKNT_NETSIM_SLOTS = 256;
inline constexpr int SKNT_NETSIM_MAX_DATAGRAM = 1200;
inline constexpr uint32_t SKNT_NETSIM_MAX_LATENCY_MS = 2000;
inline constexpr uint32_t SKNT_NETSIM_MAX_LOSS_PCT = 90;
inline constexpr uint32_t SKNT_NETSIM_DEFAULT_SEED = 0x5EED1234u;

struct SkntNetSimSlot {
    uint8_t bytes[SKNT_NETSIM_MAX_DATAGRAM];
    uint64_t length;
    int64_t due_ms;
    SkntSockaddrIn from; // zeros when the datagram came without a sender
    int32_t used;
};

struct SkntNetSim {
    SkntNetSimSlot slots[SKNT_NETSIM_SLOTS];
    uint32_t latency_ms;
    uint32_t jitter_ms;
    uint32_t loss_pct;
    uint32_t rng; // xorshift32 (13, 17, 5)
    int64_t next_heartbeat_ms;
    uint64_t held;
    uint64_t overflow;
    uint64_t dropped;
    uint32_t queue;
    uint32_t queue_peak;
};

// From the environment: none when latency and loss are both 0 or the latency is above 2,000
// ms (with a line saying so); loss is cut to 90 and jitter to the latency, each with a line.
SkntNetSim* sknt_netsim_create(void);
// 1 when the simulator took the datagram (held, or dropped as simulated loss); 0 when the
// caller must deliver it itself: no simulator, no datagram, a length outside 1..1,200, or
// every hold slot taken (counted as overflow, with a line).
int sknt_netsim_hold(SkntNetSim* sim, const void* data, int length, const SkntSockaddrIn* from);
// The held datagram due earliest (the lower slot on a tie) once its time has come, copied
// into buf with its sender (from may be null): its length, or 0 when none is due. One that
// does not fit buf is dropped with a line and 0 returned.
int sknt_netsim_due(SkntNetSim* sim, void* buf, int capacity, SkntSockaddrIn* from);
// The status line again every 10 s.
void sknt_netsim_heartbeat(SkntNetSim* sim);
// A final status line, then frees the simulator; null is ignored.
void sknt_netsim_destroy(SkntNetSim* sim);
