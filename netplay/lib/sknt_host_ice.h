// The host ICE hub: while players wait in an online lobby room, one ICE agent per remote
// player (on the host one per guest, controlled; on a guest one towards the host,
// controlling), so a match can start over links already connected. The lobby client owns it,
// calls sknt_host_ice_update from its pump with the room's members, routes the hub's lobby
// signals (131 description, 133 candidate, 135 gathering done; the flag carries the attempt's
// generation) into sknt_host_ice_push_signal, and at match start takes completed agents out.
// Completed links are measured with "SKNTHP1" probe datagrams once a second; a guest reports
// through a lobby operation whether the direct path works ("direct", again every 45 s) or not
// ("fail", after 25 s without completion; it then rebuilds after 20 s with the next
// generation). Signals for a player without a slot are held for 30 s. One thread, the
// lobby client's pump; times are sknt_os_monotonic_ms.
#pragma once

#include "netplay/lib/sknt_ice.h"
#include "netplay/lib/sknt_stun.h"

#include <cstdint>

inline constexpr int SKNT_HOST_ICE_PEERS = 8;
inline constexpr uint32_t SKNT_HOST_ICE_SIG_BASE = 130; // lobby type = agent type + 130
inline constexpr uint64_t SKNT_HOST_ICE_HOLD_MS = 30000;
inline constexpr uint64_t SKNT_HOST_ICE_CONNECT_MS = 25000;
inline constexpr uint64_t SKNT_HOST_ICE_REBUILD_MS = 20000;
inline constexpr uint64_t SKNT_HOST_ICE_REPORT_MS = 45000;
inline constexpr uint64_t SKNT_HOST_ICE_PROBE_MS = 1000;

struct SkntHostIce;

typedef void (*SkntHostIceSignalFn)(const char* player_id, int type, uint32_t generation, const char* text, void* user);
typedef int (*SkntHostIceOpFn)(const char* json, void* user); // 0: sent

struct SkntHostIceMember {
    const char* player_id;
    int32_t seat;
};

struct SkntHostIceConfig {
    int32_t enabled;                  // 0 tears the hub down
    int32_t is_host;                  // role 1, else role 2
    int32_t local_seat;
    const SkntHostIceMember* members; // host: the other players; guest: the host alone
    int32_t member_count;             // at most 8 are used
    const char* stun_host;            // null: the default public server; empty: none
    uint16_t stun_port;               // 0 is 3478 (with a configured host)
    const char* bind_address;         // may be null
    SkntHostIceSignalFn signal;
    SkntHostIceOpFn operation;
    void* user;
};

struct SkntHostIcePeer {
    uint32_t in_use;
    SkntHostIce* hub;
    char player_id[64];
    int32_t seat;
    int32_t local_seat;
    SkntIceAgent* agent;
    uint32_t generation; // 0..255; 0: none accepted yet
    uint64_t created_at;
    char path[8];        // "", "direct" or "fail"
    uint64_t report_refresh_at;
    uint64_t rebuild_at; // 0: none scheduled
    int32_t rtt_ms;      // -1 while no sample
    uint64_t next_probe_at;
};

struct SkntHostIce {
    uint32_t role; // 0 inactive, 1 host, 2 guest
    SkntHostIcePeer peers[SKNT_HOST_ICE_PEERS];
    SkntSigHold held;
    SkntHostIceSignalFn signal;
    SkntHostIceOpFn operation;
    void* user;
    char stun_host[128];
    uint32_t stun_configured;
    uint16_t stun_port;
    char bind_address[64];
    char host_player_id[64];
    uint32_t rejected_signals;
    uint32_t path_reports;
    char last_path[8];
};

struct SkntHostIcePeerStatus {
    char player_id[64];
    int32_t seat;
    int32_t ice_state; // 0 without agent
    char path[8];      // the selected path type, only in state 4
    uint32_t generation;
};

struct SkntHostIceStatus {
    int32_t role;
    int32_t peer_count;
    int32_t connected_count;
    SkntHostIcePeerStatus peers[SKNT_HOST_ICE_PEERS];
    uint32_t held_signal_drops;
    uint32_t rejected_signals;
    uint32_t path_reports;
    char last_path[8];
};

int sknt_host_ice_available(void); // 1
SkntHostIce* sknt_host_ice_create(void);
void sknt_host_ice_destroy(SkntHostIce** hub);
void sknt_host_ice_update(SkntHostIce* hub, const SkntHostIceConfig* config);
// 0 when applied or held; -1 when refused (counted) or the hold failed.
int sknt_host_ice_push_signal(SkntHostIce* hub, const char* player_id, int seat, int type, int flag, const char* text);
int sknt_host_ice_sig_is_ours(int type); // 1 for 131..136
// That peer's agent when completed, detached (no emit callback, frozen) with its slot freed;
// the caller owns it. Else null.
SkntIceAgent* sknt_host_ice_take_completed(SkntHostIce* hub, const char* player_id);
void sknt_host_ice_destroy_agent(SkntIceAgent* agent);
void sknt_host_ice_status(const SkntHostIce* hub, SkntHostIceStatus* out);
int sknt_host_ice_peer_rtt_ms(const SkntHostIce* hub, int seat);
int sknt_host_ice_peer_completed(const SkntHostIce* hub, const char* player_id);
int sknt_host_ice_held_count(const SkntHostIce* hub, const char* player_id);
