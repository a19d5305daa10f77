// The ICE agent of every online peer-to-peer link, and the table of held signals.
//
// An agent owns one ICE agent of the platform layer (platform/plat_ice.h, over libnice) and
// adds what the library needs around it: the layer's callbacks, which come on the layer's own
// thread, become queues that the owner drains from its pump (sknt_ice_agent_poll); the local
// description, candidates and the end of gathering leave as signal records through the emit
// callback, and the peer's records come back through sknt_ice_agent_push_signal; received
// datagrams wait in a fixed ring of 256 with their arrival times; and the agent can restart
// in force relay mode, in which only TURN relay candidates are offered and accepted.
//
// Words: a signal record (SkntIceSignal) has a type: 1 local description, 2 remote
// description, 3 local candidate line, 4 remote candidate line, 5 gathering done, 6 the
// controlling role (flag 1). An owner maps the peer's 1 to 2 and 3 to 4. States: 0 idle,
// 1 gathering, 2 connecting, 3 connected, 4 completed, 5 failed; datagrams flow in 3 and 4.
// Times are sknt_os_monotonic_ms.
//
// Threads: every function runs on the owner's thread; one lock guards the two rings, the
// state, the gathering-done mark and the drop counter against the layer's thread. The emit
// callback is only called on the owner's thread, never with the lock held. The held-signal
// table has no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

struct PlatIceAgent;

inline constexpr int SKNT_ICE_TEXT_MAX = 2047;      // characters of a record's text
inline constexpr int SKNT_ICE_RECV_RING = 256;
inline constexpr int SKNT_ICE_RECV_MAX = 2048;      // bytes of one queued datagram
inline constexpr int SKNT_ICE_CAND_RING = 32;
inline constexpr int SKNT_ICE_CAND_MAX = 279;       // characters of one queued candidate line
inline constexpr int SKNT_ICE_SDP_BUFFER = 4096;
inline constexpr uint16_t SKNT_ICE_DEFAULT_PORT = 3478;

struct SkntIceConfig {
    const char* stun_host;     // null or empty: no STUN server
    int32_t stun_port;         // low 16 bits; 0 is 3478
    const char* turn_host;     // a TURN server needs it non-empty and both credentials set
    int32_t turn_port;         // low 16 bits; 0 is 3478
    const char* turn_username;
    const char* turn_password;
    const char* bind_address;  // local IPv4 address, null or empty for any
    uint16_t local_port;       // 0 for any
    uint8_t controlling;       // non-zero: offers first
    uint8_t force_relay;       // non-zero: relay candidates only, no STUN server
};

struct SkntIceSignal {
    uint32_t type;
    uint8_t flag;  // type 6: the role; the host ICE hub's generation; 0 when emitted
    uint8_t slot;  // 255 when emitted
    char text[SKNT_ICE_TEXT_MAX + 1];
};

typedef void (*SkntIceEmitFn)(const SkntIceSignal* signal, void* user);

struct SkntIceRecvEntry {
    uint8_t data[SKNT_ICE_RECV_MAX];
    uint64_t length;
    uint64_t arrival_ms;
};

struct SkntIceAgent {
    PlatIceAgent* juice;
    std::mutex lock;
    uint32_t state;
    SkntIceEmitFn emit;
    void* emit_user;
    uint32_t gathering_done;
    uint32_t frozen;
    uint32_t recv_drops;
    uint32_t remote_description_set;
    SkntIceRecvEntry recv_ring[SKNT_ICE_RECV_RING];
    uint32_t recv_read, recv_write, recv_count;
    char cand_ring[SKNT_ICE_CAND_RING][SKNT_ICE_CAND_MAX + 1];
    uint32_t cand_read, cand_write, cand_count;
    char stun_host[128];
    char turn_host[128];
    char turn_username[192];
    char turn_password[128];
    char bind_address[64];
    uint16_t turn_port;
    int32_t turn_server_count;
    uint16_t stun_port, local_port;
    uint32_t controlling, gathered, gather_pending, selected_pair_logged, force_relay, relay_fallback_done;
    int32_t remote_candidates_seen, public_remote_candidates_seen;
};

SkntIceAgent* sknt_ice_agent_create(const SkntIceConfig* config, SkntIceEmitFn emit, void* emit_user);
void sknt_ice_agent_destroy(SkntIceAgent* agent);
// Gathers now when controlling or when the peer's description is set, else marks gathering
// pending (a controlled agent answers). 0, or -1 without an agent of the layer or on failure.
int sknt_ice_agent_start_gathering(SkntIceAgent* agent);
// Emits the queued candidates (type 3) and a pending end of gathering (type 5).
void sknt_ice_agent_poll(SkntIceAgent* agent);
// Applies one record from the peer (types 2, 4, 5, 6; others are ignored).
void sknt_ice_agent_push_signal(SkntIceAgent* agent, const SkntIceSignal* signal);
// A null callback drops what is emitted.
void sknt_ice_agent_set_emit(SkntIceAgent* agent, SkntIceEmitFn emit, void* user);
// Frozen: the peer's descriptions and candidates are ignored; sending, receiving, the end of
// gathering and role records still work.
void sknt_ice_agent_freeze(SkntIceAgent* agent);
int sknt_ice_agent_is_frozen(const SkntIceAgent* agent);
int sknt_ice_agent_state(const SkntIceAgent* agent);
// The length when the layer took the datagram; -1 for no data, length 0, no agent of the
// layer, a state other than 3 or 4 or a send error.
int sknt_ice_agent_send(SkntIceAgent* agent, const void* data, size_t length);
// The oldest queued datagram, cut to capacity (the rest is lost): 0, or -1 when the ring is
// empty or an argument is missing or zero. arrival_ms may be null.
int sknt_ice_agent_recv(SkntIceAgent* agent, void* buf, size_t capacity, size_t* out_length);
int sknt_ice_agent_recv_at(SkntIceAgent* agent, void* buf, size_t capacity, size_t* out_length,
                           uint64_t* arrival_ms);
uint32_t sknt_ice_agent_recv_drops(SkntIceAgent* agent);
// The selected pair's path type ("relay", "srflx", "prflx", "host", "unknown") and addresses;
// each buffer may be null or of size 0.
void sknt_ice_agent_selected_info(SkntIceAgent* agent, char* path, size_t path_size, char* local,
                                  size_t local_size, char* remote, size_t remote_size);
int sknt_ice_agent_has_turn(const SkntIceAgent* agent);
int sknt_ice_agent_is_force_relay(const SkntIceAgent* agent);
// 1 when remote candidates were seen since the last restart and none had a public IPv4 address.
int sknt_ice_agent_remote_only_private(const SkntIceAgent* agent);
int sknt_ice_agent_relay_fallback_done(const SkntIceAgent* agent);
void sknt_ice_agent_mark_relay_fallback_done(SkntIceAgent* agent);
// Restarts in force relay mode, once: 0, or -1 without a TURN server, after an earlier
// restart, or when the layer's agent cannot be made again.
int sknt_ice_agent_restart_force_relay(SkntIceAgent* agent);
const char* sknt_ice_state_name(int state);
// src (null: "") into dst, cut to capacity - 1 characters; the library's texts are copied so.
void sknt_ice_copy_text(char* dst, size_t capacity, const char* src);

// The force relay filter: candidate lines without " typ relay" dropped, every other line
// ended by one LF. The length written, or -1 when the result needs more than out_size - 1
// bytes (the caller then uses the text unfiltered).
int ice_sdp_strip_non_relay(const char* text, char* out, size_t out_size);
// Classifies one remote candidate line: 0 when it has no fifth field or that is not a dotted
// IPv4 address, 1 for a private one (10/8, 127/8, 169.254/16, 172.16/12, 192.168/16), 2 for a
// public one.
int ice_candidate_address_class(const char* line);
// The path type of one candidate line: the first of relay, srflx, prflx, host whose " typ "
// marker it holds, else "unknown".
const char* ice_candidate_type(const char* line);

// Held signals: records for a key (a player id) whose agent does not exist yet.
inline constexpr int SKNT_SIG_HOLD_KEYS = 8;
inline constexpr int SKNT_SIG_HOLD_ITEMS = 24;

struct SkntSigHeld {
    SkntIceSignal signal;
    int32_t seat;
};

struct SkntSigHoldEntry {
    char key[64];
    SkntSigHeld* items; // set while the entry is in use
    int32_t count;
    uint64_t created_ms;
};

struct SkntSigHold {
    SkntSigHoldEntry entries[SKNT_SIG_HOLD_KEYS];
    uint32_t drops;
};

// 0 when held; -1 counting a drop when the table or the key's items are full or memory runs
// out; -1 without counting for a missing or empty key, table or record.
int sknt_sig_hold_push(SkntSigHold* hold, const char* key, int seat, const SkntIceSignal* signal, uint64_t now_ms);
int sknt_sig_hold_count(const SkntSigHold* hold, const char* key);
const SkntSigHeld* sknt_sig_hold_get(const SkntSigHold* hold, const char* key, int index);
void sknt_sig_hold_drop(SkntSigHold* hold, const char* key);
void sknt_sig_hold_clear(SkntSigHold* hold); // the drop counter stays
// Frees every entry older than max_age_ms (an entry exactly that old stays).
void sknt_sig_hold_expire(SkntSigHold* hold, uint64_t now_ms, uint64_t max_age_ms);
