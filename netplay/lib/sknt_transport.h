// The session's datagram carrier and its per-slot input ring. A SkntTransport hides four ways
// of moving datagrams: a UDP socket to one peer, a UDP socket acting as a LAN hub for up to
// eight slots, one ICE agent, and an ICE hub over up to seven agents. Both hub forms relay
// every datagram they take to the other guests, so guests only ever talk to the host. Received
// datagrams pass through the optional link simulator (sknt_netsim.h) except on the ICE hub.
//
// A direct transport without a configured peer learns it from the first datagram the session
// accepts; told whom it expects (sknt_transport_expect_peers), it learns only from those.
//
// Words: the hub is slot 0 (the hosting side); a guest slot is 1..7. A LAN hub binds a slot to
// the address of the first datagram that decodes with the session's tag and session word and
// claims that slot; the binding moves only once its address has sent nothing valid for
// SKNT_HUB_REBIND_MS. Anything else reaching the hub's port (a bad trailer, a foreign tag or
// word, a claim of slot 0, a claim of a bound slot from another address, a START or
// DELAY_SYNC from an address that holds no slot) is dropped unseen and never relayed.
//
// One thread: the one that pumps the owning session.
#pragma once

#include "netplay/lib/sknt_netsim.h"
#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_proto.h"

#include <cstddef>
#include <cstdint>

inline constexpr int SKNT_TRANSPORT_SLOTS = 8;
inline constexpr int SKNT_TRANSPORT_RECVBUF = 262144;
inline constexpr uint64_t SKNT_HUB_REBIND_MS = 2000;

enum SkntTransportKind : int32_t {
    SKNT_TRANSPORT_NONE = 0,
    SKNT_TRANSPORT_UDP = 1,
    SKNT_TRANSPORT_ICE = 2,
    SKNT_TRANSPORT_ICE_HUB = 3,
};

// The ICE carriers' calls: send returns the byte count or a negative value; recv returns 0
// when it delivered a datagram (its length in *out_length), non-zero when nothing waits.
typedef int (*SkntIceSendFn)(void* agent, const void* data, size_t length);
typedef int (*SkntIceRecvFn)(void* agent, void* buf, size_t capacity, size_t* out_length);

struct SkntTransport {
    int32_t kind;
    SkntSocket socket;
    SkntSockaddrIn peer_addr;
    SkntSockaddrIn pending_peer_addr;
    int32_t peer_known;
    int32_t pending_peer_seen;
    int32_t learn_peer;
    int32_t hub;
    int32_t slot_known[SKNT_TRANSPORT_SLOTS];
    SkntSockaddrIn slot_addr[SKNT_TRANSPORT_SLOTS];
    SkntIceSendFn ice_send;
    SkntIceRecvFn ice_recv;
    void* single_agent;
    void* hub_agents[SKNT_TRANSPORT_SLOTS];
    int32_t next_hub_slot;
    SkntNetSim* netsim;
    int32_t netsim_created;
    // LAN hub: what a datagram must decode with, and when each slot last sent a valid one
    uint32_t hub_tag;
    uint32_t hub_session;
    uint64_t slot_last_valid_ms[SKNT_TRANSPORT_SLOTS];
    uint32_t hub_refused; // datagrams dropped unseen by either hub
    // A direct transport still learning its peer takes it only from one of these senders (a
    // port of 0 matches any port of that address): whom the host expects.
    SkntSockaddrIn expect_addr[SKNT_TRANSPORT_SLOTS - 1];
    int32_t expect_count;
    uint32_t learn_refused; // datagrams from other senders dropped while learning
};

void sknt_transport_init(SkntTransport* t);
// Closes a socket, forgets every peer, slot, function and agent, destroys the simulator. The
// peer and pending addresses keep their bytes.
void sknt_transport_shutdown(SkntTransport* t);
// A non-blocking UDP socket bound to bind_text ("host:port") with a 256 KiB receive buffer;
// kind 1. The bind is exclusive (no SO_REUSEADDR): an address another socket holds fails.
// 0, or -1 with the transport shut down.
int lan_bind_socket(SkntTransport* t, const char* bind_text);
// Direct: with a peer text ("host:port", port not 0) that peer only; without one (null or
// empty) the peer is learnt from the first datagram the session accepts. 0 or -1.
int sknt_transport_start_lan(SkntTransport* t, const char* bind_text, const char* peer_text);
// LAN hub over datagrams of this tag and session word. 0 or -1.
int sknt_transport_start_lan_hub(SkntTransport* t, const char* bind_text, uint32_t tag, uint32_t session);
// ICE hub over agents[1..7] (index 0 unused); -1 when an argument is missing or no agent is
// given (the transport stays shut down).
int sknt_transport_start_ice_hub(SkntTransport* t, SkntIceSendFn send, SkntIceRecvFn recv, void* const agents[8]);
// To the peer (direct, one agent) or to every known guest (hubs): the byte count of the last
// send that succeeded, 0 when none did, -1 for a missing transport, data, length or carrier.
int sknt_transport_send(SkntTransport* t, const void* data, size_t length);
// One datagram into buf: its length, 0 when nothing waits, -1 on a socket error.
int sknt_transport_recv(SkntTransport* t, void* buf, size_t capacity);
// A direct transport still learning takes the pending sender as its peer.
void sknt_transport_accept_pending_peer(SkntTransport* t);
// Narrows a direct transport that learns its peer to the senders of a comma-separated list of
// IPv4 addresses, each "a.b.c.d" (any port) or "a.b.c.d:port" (at most seven): datagrams from
// anyone else are dropped unseen until the peer is fixed. -1, the transport unchanged, for
// another kind of transport, an empty list, or an item that is no address (or the wildcard).
int sknt_transport_expect_peers(SkntTransport* t, const char* list);

// Input ring: the entry of tick t lives at t mod 128 and counts only while valid and holding t.
inline constexpr int SKNT_RING_SIZE = 128;

struct SkntInputRing {
    SkntInput entries[SKNT_RING_SIZE];
};

void sknt_ring_clear(SkntInputRing* ring);
void sknt_ring_store(SkntInputRing* ring, const SkntInput* entry); // ignored unless valid
int sknt_ring_get(const SkntInputRing* ring, uint32_t tick, SkntInput* out); // 1 with a copy
uint32_t sknt_ring_highest_valid(const SkntInputRing* ring);          // 0 when empty
