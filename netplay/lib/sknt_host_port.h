// The host's port-opening job: binds the game port, then has the home router forward it by
// UPnP (SSDP, the device description, AddPortMapping and GetExternalIPAddress over HTTP),
// else by NAT-PMP, else learns the public endpoint by STUN from the game socket itself, and
// ends with an endpoint to advertise and a sentence for the user. While it lives its game
// socket answers the guests' self-probes (sknt_host_relay.h), also after it has finished.
// The host relay opens, pumps and releases it on the lobby client's pump thread; no call
// blocks except sknt_host_port_unmap_release (up to 600 ms for the router's answer).
//
// Words: a stage is one step of the job (0 to 3 UPnP, 4 and 5 NAT-PMP, 6 STUN, 7 done); a
// router answer is taken only from the router that was asked: an SSDP answer whose LOCATION
// names its own sender (and the default gateway, when one is known), a control URL on the
// LOCATION's host and port, NAT-PMP answers from the gateway's port 5351, STUN answers from
// the STUN server.
#pragma once

#include "netplay/lib/sknt_http_client.h"
#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_stun.h"

#include <cstdint>

inline constexpr uint16_t SKNT_HOST_PORT_FIRST = 7777;
inline constexpr uint16_t SKNT_HOST_PORT_LAST = 7808;
inline constexpr uint64_t SKNT_HOST_PORT_SSDP_MS = 2500;
inline constexpr uint64_t SKNT_HOST_PORT_HTTP_STAGE_MS = 4500;
inline constexpr int SKNT_HOST_PORT_HTTP_TIMEOUT_MS = 4000;
inline constexpr uint64_t SKNT_HOST_PORT_NATPMP_MS = 800;
inline constexpr uint64_t SKNT_HOST_PORT_STUN_GAP_MS = 500;
inline constexpr uint32_t SKNT_HOST_PORT_STUN_SENDS = 3;
inline constexpr uint32_t SKNT_HOST_PORT_LEASE_S = 7200;
inline constexpr int SKNT_HOST_PORT_UNMAP_MS = 600;
inline constexpr const char* SKNT_HOST_PROBE_PREFIX = "BRASK_HOSTPROBE1 ";     // 17 characters
inline constexpr const char* SKNT_HOST_PROBE_ACK_PREFIX = "BRASK_HOSTPROBE1_ACK "; // 21 characters
inline constexpr int SKNT_HOST_PROBE_MAX_BYTES = 251; // longer probes are not answered
inline constexpr const char* SKNT_HOST_PORT_MAPPING_DESCRIPTION = "Brask netplay host";

enum : uint32_t {
    SKNT_HP_SSDP = 0,
    SKNT_HP_DESCRIPTION = 1,
    SKNT_HP_ADD_MAPPING = 2,
    SKNT_HP_EXTERNAL_IP = 3,
    SKNT_HP_NATPMP_ADDRESS = 4,
    SKNT_HP_NATPMP_MAPPING = 5,
    SKNT_HP_STUN = 6,
    SKNT_HP_DONE = 7,
};

struct SkntHostPortStatus {
    uint32_t finished;
    char endpoint[64];   // "a.b.c.d:port", empty when none was found
    char method[12];     // "env", "upnp", "nat-pmp", "stun" or empty
    char stage_name[32]; // "upnp", "nat-pmp", "stun" or "done"
    char message[200];
    uint16_t port;
    uint32_t probe_answers;
};

struct SkntHostPort {
    SkntSocket game_socket;
    SkntSocket ssdp_socket;
    SkntSocket natpmp_socket;
    SkntHttpClient http;
    uint32_t stage;
    uint32_t router_allowed;
    uint64_t stage_deadline;
    uint64_t next_stun_at;
    uint32_t stun_sent;
    uint8_t stun_txid[SKNT_STUN_TXID_BYTES];
    SkntSockaddrIn stun_server;
    char stun_server_text[128];
    char description_url[512];
    char control_url[512];
    char service_type[96];
    char local_address[48];
    char gateway[48];
    char natpmp_public[48];
    SkntSockaddrIn gateway_addr;
    uint16_t mapped_port;
    uint32_t mapped_by_natpmp;
    SkntHostPortStatus status;
};

// 0 and a running job on port (0: the first free of 7777..7808); -1 without an out pointer
// or memory; -2 when no port could be bound. stun_server: "host:port", null or empty for the
// default public server.
int sknt_host_port_open(SkntHostPort** out, uint16_t port, const char* stun_server, int router_allowed);
void sknt_host_port_pump(SkntHostPort* job);
void sknt_host_port_status(const SkntHostPort* job, SkntHostPortStatus* out); // zeros for null
// Closes every socket and frees the job (*job nulled), leaving any router mapping in place.
void sknt_host_port_release(SkntHostPort** job);
// Removes the mapping the job made (DeletePortMapping, waiting up to 600 ms; or a NAT-PMP
// zero-lifetime request, not waited for), then frees the job and nulls the pointer.
void sknt_host_port_unmap_release(SkntHostPort** job);
