// This machine on the local network: its IPv4 addresses ranked so the one most likely to
// reach other players comes first (callers take the first as the preferred local address),
// tests and searches for a free UDP port, and the port of an endpoint text rewritten.
//
// Ranking: addresses whose first octet is 0 or at least 224 are left out; the rest go the
// preferred address first (the route's source toward a public address), then by class, lower
// first (0 private 10/8, 172.16/12, 192.168/16; 1 shared 100.64/10; 2 any other; 3 link-local
// 169.254/16; 4 loopback 127/8), then by number, then by adapter name byte-wise; an address
// held by two adapters is listed once, with the name that sorts first.
#pragma once

#include <cstddef>
#include <cstdint>

struct SkntIpv4Address {
    char address[16]; // dotted
    char name[128];   // the adapter's; "Unnamed interface" when it has none
};

struct SkntIpv4Candidate {
    uint32_t address; // host byte order
    char name[128];
};

// This machine's addresses, ranked, into out (capacity entries): the number of distinct
// addresses (entries past the capacity are not written), 0 when none, -1 on failure or a
// null out with a capacity.
int sknt_ipv4_enumerate(SkntIpv4Address* out, int capacity);
// The same for a given list; preferred 0 for none. -1 for a null list with entries, more
// than 2^31-1 entries, a null out with a capacity, or no memory.
int sknt_ipv4_normalize_candidates(const SkntIpv4Candidate* in, size_t count, uint32_t preferred,
                                   SkntIpv4Address* out, int capacity);

// 1 when a UDP socket binds to 0.0.0.0 on port (and is closed again); 0 for port 0, a port
// above 65535 or a port in use.
int sknt_udp_port_available(int port);
// The first available port from first upward (never past 65535) among count ports, or -1;
// a first port outside 1..65535 means 7777, a count below 1 means 32.
int sknt_udp_find_free_port(int first, int count);
// Rewrites the endpoint text in buf (capacity bytes) as its host, ':' and port: the host
// that sknt_os_parse_hostport reads, else the text before its last ':' (the whole text
// without one) cut to 63 characters, "0.0.0.0" when that is empty. 0, or -1 for a null
// buffer, a capacity below 4, a port outside 1..65535 or a result that does not fit (buf is
// then unchanged).
int sknt_endpoint_set_port(char* buf, size_t capacity, int port);
