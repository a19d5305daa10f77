// A minimal STUN client (Binding over UDP, IPv4 only) that tells which public address and
// port a socket's traffic leaves from. The lobby client learns the host's public game
// endpoint with it, binding its query socket to the game port (address reuse on) so the
// answer is the mapping the NAT keeps for that port; the port-opening job
// (sknt_host_port.h) sends the same request from its game socket and reads the answer with
// the same parser. Nothing here logs or keeps state: a query blocks its caller for at most
// its time limit (1,000 ms) on any thread.
//
// Words: a transaction id is the request's 12 random bytes; a mapped address is the one a
// success response's XOR-MAPPED-ADDRESS (or, without one, MAPPED-ADDRESS) carries.
#pragma once

#include <cstddef>
#include <cstdint>

// The public STUN server used when a caller names none (no test reaches it).
inline constexpr const char* SKNT_DEFAULT_STUN_HOST = "stun.l.google.com";
inline constexpr uint16_t SKNT_DEFAULT_STUN_PORT = 19302;

inline constexpr uint32_t SKNT_STUN_MAGIC_COOKIE = 0x2112A442u;
inline constexpr size_t SKNT_STUN_TXID_BYTES = 12;
inline constexpr size_t SKNT_STUN_REQUEST_BYTES = 20;
inline constexpr int32_t SKNT_STUN_DEFAULT_TIMEOUT_MS = 750;
inline constexpr int32_t SKNT_STUN_MAX_TIMEOUT_MS = 1000;

struct SkntExternalIpv4Config {
    const char* stun_host; // null or empty: SKNT_DEFAULT_STUN_HOST
    int32_t port;          // 0: 19302
    int32_t timeout;       // total ms; below 1: 750, above 1,000: 1,000
};

// The query's results (stun_binding_discover, the worker of both discover calls).
enum : int {
    SKNT_STUN_OK = 0,
    SKNT_STUN_BAD_BIND = -1,      // the bind text does not parse or has port 0
    SKNT_STUN_UNRESOLVED = -2,    // the server (IPv4 only) or the bind host does not resolve
    SKNT_STUN_SOCKET_ERROR = -3,  // no socket, or a send or receive failed
    SKNT_STUN_TIMED_OUT = -4,     // the time limit passed with no answer
    SKNT_STUN_MALFORMED = -5,     // ... after at least one malformed answer from the server
    SKNT_STUN_NO_RANDOM = -6,     // no random bytes for the transaction id
    SKNT_STUN_BIND_FAILED = -7,   // the socket could not be bound
};

void sknt_external_ipv4_config_init(SkntExternalIpv4Config* config);

// The 20-byte Binding request for a transaction id.
void sknt_stun_binding_request(uint8_t out[SKNT_STUN_REQUEST_BYTES], const uint8_t txid[SKNT_STUN_TXID_BYTES]);

// 0 with the mapped address (host byte order) and port (port may be null); 1 for a
// well-formed success response of another transaction; -1 for anything else (a short or
// foreign datagram, a length field that disagrees with the datagram, an attribute that runs
// past the end, an address of 0.x or 224 and above, port 0, no address attribute).
int sknt_stun_parse_binding_response_ex(const uint8_t* data, size_t length, const uint8_t* txid, uint32_t* addr,
                                        uint16_t* port);
int sknt_stun_parse_binding_response(const uint8_t* data, size_t length, const uint8_t* txid, uint32_t* addr);

// bind: "host:port" (required; empty host: any address). 0 and "a.b.c.d:port" in out, -1 for
// missing arguments or an output that does not fit (then out is empty), else the query's code.
int sknt_external_udp_endpoint_discover(const SkntExternalIpv4Config* config, const char* bind, char* out,
                                        size_t out_size);
// From any address and port: 0 and "a.b.c.d", -1 when it does not fit, else the query's code.
int sknt_external_ipv4_discover(const SkntExternalIpv4Config* config, char* out, size_t out_size);
