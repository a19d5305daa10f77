// Round-trip measurements between players before a match, for the lobby client to show.
//
// The UDP probe sends "SKNTDJ1" pings to a plain UDP endpoint and turns the pongs into
// milliseconds; the same socket answers the pings that reach it, and a probe without a peer
// takes the first pinger as its peer, so one object is both pinger and responder.
//
// The ICE probe builds an ICE agent of its own towards a lobby peer (signalled by the owner
// through its emit callback, like any agent) and measures over the path ICE selects with
// "SKNTIR2" pings every 250 ms, keeping the best sample; only the controlling side pings, both
// answer. With a TURN server it restarts once in force relay when it has not connected 3.5 s
// after the peer's first signal reached it (never while the peer has not answered). One thread, the lobby client's pump; times are sknt_os_monotonic_ms.
#pragma once

#include "netplay/lib/sknt_ice.h"
#include "netplay/lib/sknt_os.h"

#include <cstdint>

inline constexpr uint64_t SKNT_ICE_RTT_FALLBACK_MS = 3500;
inline constexpr uint64_t SKNT_ICE_RTT_PING_MS = 250;
inline constexpr int SKNT_RTT_PROBE_MAX_MS = 60000;

struct SkntRttProbe {
    SkntSocket socket;
    SkntSockaddrIn peer;
    uint32_t peer_known;
};

struct SkntIceRtt {
    SkntIceAgent* agent;
    SkntIceEmitFn emit;
    void* emit_user;
    uint32_t pinger;
    int32_t best_ms; // -1 while none
    uint32_t samples;
    uint64_t next_ping_at;
    // When the relay fallback's window began: the peer's first signal (its description, a
    // candidate or its end of gathering), then the restart. A peer that joins late, or starts
    // slowly, has not let the direct path fail before it answered.
    uint64_t start_at;
    uint32_t peer_heard;
    uint32_t relay_fallback_done;
    char path[16]; // "pending", a path type, or "failed"
};

// bind: "host:port" (empty host: any address; port 0 refused), or null/empty for any address
// on an ephemeral port. 0 and *out, or -1.
int sknt_rtt_probe_open(SkntRttProbe** out, const char* bind);
void sknt_rtt_probe_close(SkntRttProbe** probe);
// The peer is cleared first; 0 with the peer set (or none for a null or empty text), -1 when
// it does not parse, has port 0 or an empty host, or does not resolve.
int sknt_rtt_probe_set_peer(SkntRttProbe* probe, const char* peer);
int sknt_rtt_probe_peer_known(const SkntRttProbe* probe);
// One ping to the peer: 0 and the clock value it carries, or -1.
int sknt_rtt_probe_ping_ts(SkntRttProbe* probe, uint64_t* clock);
int sknt_rtt_probe_ping(SkntRttProbe* probe);
// Handles the waiting datagrams: 1 as soon as a pong gives a round trip (clamped to
// 0..60,000; later datagrams stay queued), 0 when drained, -1 on a socket error.
int sknt_rtt_probe_pump_ex(SkntRttProbe* probe, int* rtt_ms, uint64_t* echoed_clock);
// The same, also giving the pong's sender (pings sent in one millisecond share their clock).
int sknt_rtt_probe_pump_from(SkntRttProbe* probe, int* rtt_ms, uint64_t* echoed_clock, SkntSockaddrIn* answered_by);
int sknt_rtt_probe_pump(SkntRttProbe* probe, int* rtt_ms);
// One ping on a fresh probe and a wait of at most limit_ms (at least 1) for its pong.
int sknt_rtt_probe_once(const char* peer, int limit_ms, int* rtt_ms);

int sknt_ice_rtt_open(SkntIceRtt** out, const SkntIceConfig* config, SkntIceEmitFn emit, void* user);
void sknt_ice_rtt_close(SkntIceRtt** probe);
void sknt_ice_rtt_push_signal(SkntIceRtt* probe, const SkntIceSignal* signal);
void sknt_ice_rtt_pump(SkntIceRtt* probe);
int sknt_ice_rtt_state(const SkntIceRtt* probe);
int sknt_ice_rtt_ms(const SkntIceRtt* probe);
int sknt_ice_rtt_samples(const SkntIceRtt* probe);
// "pending" while no path is known; "none" for a null probe.
void sknt_ice_rtt_selected_path(const SkntIceRtt* probe, char* out, size_t size);
