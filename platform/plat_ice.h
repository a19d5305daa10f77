// One ICE agent for the netplay library (netplay/lib/sknt_ice.h owns every rule above it), over
// libnice: one stream of one component, RFC 5245 with trickle, UDP only (no TCP candidates, no
// UPnP), an optional STUN server, an optional TURN relay over UDP with long-term credentials,
// an optional local address and port range, the controlling role fixed at creation, and
// optionally relay only (no check or datagram leaves from a host address).
//
// Words: a description is the agent's SDP text (credentials and "a=candidate:" lines, each
// with its " typ " marker); a candidate is one such line. States are the component's: 0 idle,
// 1 gathering, 2 connecting, 3 connected, 4 completed, 5 failed.
//
// Threads: each agent runs a GLib main loop on a thread of its own, and the four callbacks are
// called on that thread only (never while a call of the owner is inside libnice's lock). Every
// other call is made from the owner's thread; those that change the agent run on the loop
// thread and wait for it, plat_ice_send goes straight to libnice.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatIceAgent;

struct PlatIceCallbacks {
    void (*on_state_changed)(PlatIceAgent* agent, int state, void* user);
    void (*on_candidate)(PlatIceAgent* agent, const char* line, void* user);
    void (*on_gathering_done)(PlatIceAgent* agent, void* user);
    void (*on_recv)(PlatIceAgent* agent, const char* data, size_t size, void* user);
};

// Texts are read during plat_ice_create only. A host that does not resolve to IPv4 leaves that
// server out (with a line on standard error); a bind address that is not a dotted IPv4 address
// refuses the configuration.
struct PlatIceConfig {
    const char* stun_host; // null or empty: no STUN server
    uint16_t stun_port;
    const char* turn_host; // null or empty: no TURN server
    uint16_t turn_port;
    const char* turn_username;
    const char* turn_password;
    const char* bind_address; // null, empty or "0.0.0.0": every interface
    uint16_t port_range_begin; // 0: any port
    uint16_t port_range_end;
    int controlling;
    int force_relay; // checks and data only through the TURN relay
    PlatIceCallbacks callbacks;
    void* user;
};

// A new agent with its loop thread, or null when the configuration is refused, with its reason.
PlatIceAgent* plat_ice_create(const PlatIceConfig* config);
// No callback runs after this returns; the loop thread releases the TURN allocations (waiting
// at most half a second for the server) and frees everything itself, without the caller. Null
// is ignored. Must not be called from a callback.
void plat_ice_destroy(PlatIceAgent* agent);
// Starts gathering: 0, or -1 when it cannot start.
int plat_ice_gather_candidates(PlatIceAgent* agent);
// The description into buf (size bytes, zero-terminated): 0, or -1 before gathering or when it
// does not fit. The candidates it holds are not passed to on_candidate again.
int plat_ice_get_local_description(PlatIceAgent* agent, char* buf, size_t size);
// The peer's description (credentials and any candidates): 0, or -1 when it holds no
// credentials or is refused.
int plat_ice_set_remote_description(PlatIceAgent* agent, const char* sdp);
// One peer candidate line ("a=" optional): 0, or -1 when it does not parse or is refused.
int plat_ice_add_remote_candidate(PlatIceAgent* agent, const char* line);
// The peer has sent all its candidates: 0, or -1.
int plat_ice_set_remote_gathering_done(PlatIceAgent* agent);
// One datagram over the selected pair: its size when it went whole, or -1.
int plat_ice_send(PlatIceAgent* agent, const void* data, size_t size);
// The selected pair's candidate lines ("a=candidate:..."), each into its buffer: 0, or -1
// without a selected pair.
int plat_ice_get_selected_candidates(PlatIceAgent* agent, char* local, size_t local_size,
                                     char* remote, size_t remote_size);
// The selected pair's addresses as "address:port" texts: 0, or -1 without a selected pair.
int plat_ice_get_selected_addresses(PlatIceAgent* agent, char* local, size_t local_size,
                                    char* remote, size_t remote_size);
