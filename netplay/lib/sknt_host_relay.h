// The lobby client's one handle on direct connections to a host. On the host it opens and
// pumps the port-opening job (sknt_host_port.h) and advertises the endpoint found to the lobby
// server ("set_host_endpoint", once per changed endpoint); on a guest it checks with the
// self-probe datagram whether the host's advertised endpoint really answers and reports
// "direct" or "fail" ("path_report"), probing again 45 s after an answer and 20 s after none.
// Every value put into a lobby operation is JSON-escaped. One thread, the lobby client's
// pump; leave and destroy block for up to 600 ms while a router mapping is removed.
#pragma once

#include "netplay/lib/sknt_host_port.h"
#include "netplay/lib/sknt_os.h"

#include <cstdint>

inline constexpr uint64_t SKNT_HOST_RELAY_RETRY_MS = 5000;
inline constexpr uint64_t SKNT_HOST_RELAY_DIRECT_MS = 45000;
inline constexpr uint64_t SKNT_HOST_RELAY_FAIL_MS = 20000;
inline constexpr uint64_t SKNT_HOST_PROBE_GAP_MS = 400;
inline constexpr uint32_t SKNT_HOST_PROBE_ATTEMPTS = 6;

struct SkntHostProbe {
    SkntSocket socket;
    SkntSockaddrIn target;
    char probe[96];
    char answer[112];
    uint32_t probe_length;
    uint32_t answer_length;
    uint32_t attempts;
    uint32_t sent;
    uint64_t next_send_at;
};

struct SkntHostRelayStatus {
    int32_t role; // 0 idle, 1 host, 2 guest
    SkntHostPortStatus port_status;
    char advertised_endpoint[64];
    uint32_t probing;
    char target_endpoint[64];
    char path[8]; // "direct", "fail" or empty
    uint32_t path_reports;
};

// The operation callback: sends a JSON operation to the lobby server, 0 when it was sent.
typedef int (*SkntHostRelayOpFn)(const char* json, void* user);

struct SkntHostRelayConfig {
    int32_t enabled;
    int32_t is_host;
    uint16_t game_port;      // 0: the first free of 7777..7808
    const char* target;      // guest: the host's advertised endpoint (may be null)
    const char* stun_server; // "host:port"; null or empty: the default public server
    SkntHostRelayOpFn op;
    void* user;
};

struct SkntHostRelay {
    SkntHostPort* job; // first, so the relay may be passed where a job pointer is wanted
    SkntHostProbe* probe;
    uint64_t reopen_at;
    uint64_t next_probe_at;
    SkntHostRelayStatus status;
};

// 0 and a probe of target ("host:port"; attempts below 1: 6); -1 when the target does not
// parse, has port 0 or does not resolve, or no socket or memory is available.
int sknt_host_probe_open(SkntHostProbe** out, const char* target, int attempts);
// 1 answered; 0 still running; -1 every attempt sent without an answer.
int sknt_host_probe_pump(SkntHostProbe* probe);
void sknt_host_probe_close(SkntHostProbe** probe);

SkntHostRelay* sknt_host_relay_create(void);
void sknt_host_relay_update(SkntHostRelay* relay, const SkntHostRelayConfig* config);
void sknt_host_relay_status(const SkntHostRelay* relay, SkntHostRelayStatus* out); // zeros for null
// Frees the job without unmapping and closes the probe, so the match can bind the game port.
void sknt_host_relay_release_port(SkntHostRelay* relay);
// Unmaps and frees the job, closes the probe, clears every other state and the status.
void sknt_host_relay_leave(SkntHostRelay* relay);
void sknt_host_relay_destroy(SkntHostRelay** relay);
// A guest with no probe running and a path recorded: path and next probe time cleared, so the
// next update probes again.
void sknt_host_relay_path_cleared(SkntHostRelay* relay);

// text as the inside of a JSON string (quotes, backslashes and control characters escaped):
// 1 when it fits in out, else 0 with out empty.
int sknt_json_escape(const char* text, char* out, size_t size);
