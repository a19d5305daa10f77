// One netplay link of 2 to 8 player slots plus optional observers: the transport and ICE
// agents, nine input rings, the HELLO/READY/START handshake, liveness, lockstep admission with
// input-confirmation hashes and agreed delay changes, state blobs moved reliably, and bounded
// queues of the rollback-control and mod-set messages. The match layer creates it from a
// SkntSessionConfig and SkntSessionCallbacks, starts it over one transport, pumps it every
// frame and destroys it at the end of the match.
//
// Words: slot 0 is the host; a player's local slot is below the player count, an observer's
// equals it and it writes its wire slot into datagrams. A tick is admitted when every active
// slot's input for it is held and every peer confirmed the same input hash. The rollback epoch
// grows at every hard resync; datagrams of an older one are dropped. States: 0 connecting,
// 1 hello, 2 ready, 3 running.
//
// One thread creates, pumps and destroys a session; every function accepts a null session.
// Times come from the clock callback (sknt_os_monotonic_ms without one); the creation time and
// the session-age rules always use sknt_os_monotonic_ms.
#pragma once

#include "netplay/lib/sknt_ice.h"
#include "netplay/lib/sknt_input_frame.h"
#include "netplay/lib/sknt_proto.h"
#include "netplay/lib/sknt_transport.h"

#include <cstddef>
#include <cstdint>

inline constexpr int SKNT_MAX_SLOTS = 8;
inline constexpr int SKNT_CONFIRM_WINDOW = 128;
inline constexpr uint32_t SKNT_STATE_MAX_BYTES = 8u * 1024u * 1024u;
inline constexpr int SKNT_STATE_CHUNK_BITS = 937; // bytes: one bit per 1120-byte chunk of 8 MiB

struct SkntSessionConfig {
    uint8_t player_count;
    uint8_t local_slot;
    uint8_t observer_wire_slot;
    uint8_t input_delay;
    uint8_t resend_depth;
    uint32_t session_word;
    uint32_t tag;
    uint32_t active_slot_mask; // 0: every slot below the player count
};

struct SkntSessionCallbacks {
    void (*sample_local)(uint32_t tick, SkntInput* out, void* user);                       // required
    void (*publish)(uint32_t tick, const SkntInput* inputs, int player_count, void* user); // required
    uint64_t (*clock)(void* user);                                  // optional: the session's time
    void (*emit_signal)(const SkntIceSignal* signal, void* user);   // optional: to the lobby
    void* user;
};

enum SkntAdmitStall : uint32_t {
    SKNT_STALL_OK = 0,
    SKNT_STALL_NOT_RUNNING = 1,
    SKNT_STALL_STATE_XFER = 2,
    SKNT_STALL_SIM_MISMATCH = 3,
    SKNT_STALL_DESYNC = 4,
    SKNT_STALL_WAIT_LOCAL = 5,
    SKNT_STALL_WAIT_REMOTE = 6,
    SKNT_STALL_WAIT_CONFIRM = 7,
};

struct SkntSessionStats {
    uint32_t sim_tick;
    uint8_t committed_delay;
    uint8_t local_slot;
    uint8_t player_count;
    int32_t running;
    int32_t bye_received;
    uint64_t ms_since_recv;
    uint32_t highest_remote_tip;
    int32_t remote_lead;
    uint32_t stall_reason, consecutive_stalls, admitted_ticks, stall_episodes;
    uint32_t current_stall_ms, longest_stall_ms;
    int32_t input_desync;
    uint32_t desync_tick, desync_local_hash, desync_peer_hash;
    int32_t ice_state;
    char path[16];
    char local_candidate[96];
    char remote_candidate[96];
    uint32_t ice_recv_drops;
    int32_t transfer_active;
    uint8_t transfer_kind;
    int32_t sending;
    uint32_t transfer_size;
    uint32_t transfer_progress;
    uint32_t datagrams_received;
    uint32_t bundles_sent;
    uint32_t sender_receiver_mask;
    uint32_t sender_done_mask;
    uint8_t inbound_mask;
    uint32_t probe_receivers;
    uint32_t probe_answered;
    uint32_t bye_mask;
    int64_t silence_ms[SKNT_MAX_SLOTS];
    // A received blob whose checksum differed: its id and both checksums; the match ends on it.
    int32_t transfer_failed;
    uint32_t failed_transfer_id, failed_expected_checksum, failed_actual_checksum;
};

struct SkntStateSender {
    int32_t active, complete;
    uint8_t kind, flags;
    uint32_t transfer_id, size, checksum;
    uint8_t* blob;
    uint32_t receivers;
    uint32_t acked[SKNT_MAX_SLOTS];
    uint64_t last_progress_ms[SKNT_MAX_SLOTS];
    uint32_t send_pos;
    uint64_t last_begin_ms, last_log_ms;
    uint32_t last_logged_low;
    int32_t logged;
    uint64_t start_ms;
    uint32_t window, chunk_budget, timeout_ms;
};

struct SkntStateReceiver {
    int32_t active, complete;
    uint8_t kind, flags;
    uint32_t transfer_id, size, checksum;
    uint32_t contiguous;
    uint8_t* buffer;
    uint64_t last_ack_ms;
    uint8_t chunk_bits[SKNT_STATE_CHUNK_BITS];
};

struct SkntStateInbound {
    uint32_t transfer_id, size, checksum;
    uint8_t kind, flags;
    uint32_t applied;
    uint64_t last_reack_ms;
};

struct SkntStateProbe {
    int32_t active, ours;
    uint32_t receivers, answered, has_blob;
    int32_t reply_pending, reply_value;
    uint8_t kind, flags;
    uint32_t size, checksum;
    uint64_t last_send_ms;
    int32_t reply_resend;
    int32_t done;
    uint8_t done_kind, done_flags;
    uint32_t done_size, done_checksum;
};

inline constexpr int SKNT_RB_QUEUE = 32;
inline constexpr int SKNT_COMMIT_QUEUE = 256;

struct SkntRbSyncEntry {
    uint32_t epoch, mismatch_tick, load_tick, target_tick;
    uint8_t corrected_slot, kind, flags, from;
};
struct SkntRbSealEntry {
    uint32_t epoch, base_tick, target_tick, first_row;
    uint8_t seat;
    uint16_t count;
    uint8_t rows[SKNT_PROTO_MAX_SEAL_ROWS][SKNT_PROTO_SEAL_ROW_BYTES];
    uint8_t from;
};
struct SkntRbBaselineEntry {
    uint32_t epoch, load_tick, core_digest, ready, av_digest, ext_digest;
    uint8_t from;
};
struct SkntRbPostEntry {
    uint32_t epoch, tip_tick, first_digest, second_digest;
    uint8_t agree, from;
};
struct SkntRbResolvedEntry {
    uint32_t tick;
    uint8_t from;
};
struct SkntSioXferEntry {
    uint32_t b;
    uint16_t c, d;
    uint8_t a;
};

struct SkntQueueIndex {
    uint32_t write, read, count;
};

struct SkntHubBridge {
    struct SkntSession* session;
    int32_t slot;
};

struct SkntSession {
    SkntSessionConfig config;
    SkntSessionCallbacks cb;
    SkntTransport transport;
    SkntIceAgent* ice_agent;
    SkntIceAgent* hub_agents[SKNT_MAX_SLOTS];
    SkntHubBridge hub_bridge[SKNT_MAX_SLOTS];
    uint32_t hub_mask;
    int32_t state;
    SkntInputRing rings[SKNT_MAX_SLOTS + 1];
    uint8_t ready_seen[SKNT_MAX_SLOTS];
    uint8_t start_sent;
    uint8_t committed_delay;
    int32_t delay_pending;
    uint8_t pending_delay;
    uint32_t pending_tick;
    uint64_t last_delay_sync_ms;
    uint32_t sim_tick;
    uint32_t peer_held_tick;
    uint32_t contiguous_through[SKNT_MAX_SLOTS];
    uint32_t peer_ack[SKNT_MAX_SLOTS];
    uint8_t peer_ack_known[SKNT_MAX_SLOTS];
    uint64_t last_hello_ms, last_ready_ms, last_bundle_ms;
    uint32_t last_bundle_tip;
    int32_t bundle_sent;
    int32_t host, observer;
    uint8_t wire_slot;
    uint32_t local_tick[SKNT_CONFIRM_WINDOW];
    uint32_t local_hash[SKNT_CONFIRM_WINDOW];
    uint8_t local_valid[SKNT_CONFIRM_WINDOW];
    uint32_t peer_tick[SKNT_CONFIRM_WINDOW][SKNT_MAX_SLOTS];
    uint32_t peer_hash[SKNT_CONFIRM_WINDOW][SKNT_MAX_SLOTS];
    uint8_t peer_valid[SKNT_CONFIRM_WINDOW][SKNT_MAX_SLOTS];
    uint64_t last_confirm_ms[SKNT_CONFIRM_WINDOW];
    uint64_t last_confirm_refresh_ms; // the last pass over the confirmation window
    int32_t input_desync;
    uint32_t desync_tick, desync_local_hash, desync_peer_hash;
    uint64_t last_recv_ms;
    uint64_t created_ms;
    int32_t bye_received;
    uint64_t last_heard_ms[SKNT_MAX_SLOTS];
    uint32_t bye_mask;
    SkntStateSender sender;
    SkntStateReceiver receivers[SKNT_MAX_SLOTS];
    int32_t ready_index;
    int32_t state_busy;
    uint32_t last_transfer_id;
    SkntStateInbound inbound[SKNT_MAX_SLOTS];
    uint32_t ice_window, ice_chunk_budget;
    SkntStateProbe probe;
    int32_t transfer_failed;
    uint32_t failed_transfer_id, failed_expected_checksum, failed_actual_checksum;
    int32_t input_send_suppressed;
    uint16_t rb_epoch;
    uint32_t stall_reason, consecutive_stalls, admitted_ticks, stall_episodes;
    uint64_t stall_start_ms;
    uint32_t current_stall_ms, longest_stall_ms;
    uint32_t datagrams_received, bundles_sent;
    uint64_t arrival_ms[SKNT_MAX_SLOTS][SKNT_RING_SIZE];
    uint32_t arrival_tick[SKNT_MAX_SLOTS][SKNT_RING_SIZE];
    uint64_t ice_start_ms, ice_connected_ms;
    int32_t rb_peer_slot;
    uint32_t commit_tick[SKNT_COMMIT_QUEUE], commit_digest[SKNT_COMMIT_QUEUE];
    uint8_t commit_from[SKNT_COMMIT_QUEUE];
    SkntQueueIndex commit_q;
    SkntRbSyncEntry rb_sync[SKNT_RB_QUEUE];
    SkntQueueIndex rb_sync_q;
    SkntRbSealEntry rb_seal[SKNT_RB_QUEUE];
    SkntQueueIndex rb_seal_q;
    SkntRbBaselineEntry rb_baseline[SKNT_RB_QUEUE];
    SkntQueueIndex rb_baseline_q;
    SkntRbPostEntry rb_post[SKNT_RB_QUEUE];
    SkntQueueIndex rb_post_q;
    int32_t last_take_from;
    uint32_t rb_ctrl_drops;
    uint8_t wire_version_mismatch;
    // Datagrams of the session's tag from the peer that carry another session word, while none
    // of this session's has arrived: the other player started with another session number.
    uint32_t foreign_word, foreign_count;
    uint64_t foreign_first_ms;
    char modset[SKNT_PROTO_MAX_MODSET_TEXT + 1];
    uint8_t modset_received;
    char modset_ack[SKNT_MAX_SLOTS][SKNT_PROTO_MAX_MODSET_ACK_TEXT + 1];
    uint8_t modset_ack_status[SKNT_MAX_SLOTS];
    uint32_t modset_ack_mask;
    SkntRbResolvedEntry rb_resolved[SKNT_RB_QUEUE];
    SkntQueueIndex rb_resolved_q;
    SkntSioXferEntry sio_xfer[SKNT_RB_QUEUE];
    SkntQueueIndex sio_xfer_q;
    SkntMsg rx_msg; // the receive loop's decoded datagram
};

// Record and starts.
SkntSession* sknt_session_create(const SkntSessionConfig* config, const SkntSessionCallbacks* callbacks);
void sknt_session_destroy(SkntSession* s);
int sknt_session_start_lan(SkntSession* s, const char* bind_text, const char* peer_text);
// After a direct start without a peer: learn the peer only from these senders
// (sknt_transport_expect_peers). 0 or -1.
int sknt_session_expect_peers(SkntSession* s, const char* list);
int sknt_session_start_lan_hub(SkntSession* s, const char* bind_text);
int sknt_session_start_ice(SkntSession* s, const SkntIceConfig* config);
int sknt_session_start_ice_hub(SkntSession* s, const SkntIceConfig* config, uint32_t slot_mask);
struct SkntIceHubEntry {
    int32_t slot;
    SkntIceAgent* agent;
};
// Completed agents (state 4) for distinct slots 1..7; owned by the session on success.
int sknt_session_start_ice_hub_adopt(SkntSession* s, const SkntIceHubEntry* entries, int count);
int sknt_session_adopt_ice_agent(SkntSession* s, SkntIceAgent* agent);
void sknt_session_push_signal(SkntSession* s, const SkntIceSignal* signal);
int sknt_session_push_signal_from(SkntSession* s, int slot, const SkntIceSignal* signal);
int sknt_session_ice_state(const SkntSession* s);
int sknt_session_local_slot(const SkntSession* s);
int sknt_session_is_observer(const SkntSession* s);
uint32_t sknt_session_sim_tick(const SkntSession* s);
int sknt_session_is_running(const SkntSession* s);
uint8_t sknt_session_committed_delay(const SkntSession* s);

// Pump, handshake and liveness.
void sknt_session_pump(SkntSession* s);
int sknt_session_wait_recv(SkntSession* s, int ms);
int sknt_session_send_bye(SkntSession* s);
int sknt_session_peer_disconnected(const SkntSession* s, uint32_t ms);
int sknt_session_peer_slot_disconnected(const SkntSession* s, int slot, uint32_t ms);
uint32_t sknt_session_disconnected_peers(const SkntSession* s, uint32_t ms);
void sknt_session_touch_peer_liveness(SkntSession* s);
int sknt_session_peer_gone(const SkntSession* s, int slot);
uint32_t sknt_session_peer_gone_mask(const SkntSession* s);
int64_t sknt_session_peer_rx_age_ms(const SkntSession* s, int slot);
int sknt_session_peer_wire_version_mismatch(const SkntSession* s);
// 1, with the peer's word in *word, when nothing of this session has been received and the
// peer's datagrams have carried another session word for at least ms; else 0.
int sknt_session_foreign_session(const SkntSession* s, uint32_t ms, uint32_t* word);
void sknt_session_get_stats(const SkntSession* s, SkntSessionStats* out);

// Inputs, admission and confirmation.
int sknt_session_try_admit(SkntSession* s, uint32_t tick);
void sknt_session_advance(SkntSession* s);
void sknt_session_set_sim_tick(SkntSession* s, uint32_t tick);
int sknt_session_prepare_local_tip(SkntSession* s, uint32_t tick);
int sknt_session_peek_input(const SkntSession* s, int slot, uint32_t tick, SkntInput* out);
int sknt_session_peek_remote_input(const SkntSession* s, int slot, uint32_t tick, SkntInput* out);
int sknt_session_remote_tip(const SkntSession* s, int slot, uint32_t* out_tick);
uint64_t sknt_session_remote_arrival_age_ms(const SkntSession* s, int slot, uint32_t tick);
int sknt_session_request_delay_change(SkntSession* s, int delay);
int sknt_session_input_desync(const SkntSession* s, uint32_t* tick, uint32_t* local_hash, uint32_t* peer_hash);
void sknt_session_hard_resync(SkntSession* s);
void sknt_session_clear_remote_inputs(SkntSession* s);
void sknt_session_set_input_send_suppress(SkntSession* s, int flag);
int sknt_session_prime_delay_inputs(SkntSession* s, const void* payload, int length);
const char* sknt_admit_stall_name(uint32_t reason);
// The input hash of a tick over one resolved input per slot (slots outside the mask empty).
uint32_t sknt_session_input_hash(uint32_t tick, const SkntInput* inputs, int player_count, uint32_t active_mask);
