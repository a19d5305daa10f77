// Host and port written as one text ("10.0.0.2:7000", ":7000", "name:7000") as an IPv4
// socket address. Callers: the netplay start-failure diagnosis (test-binding the bind
// address, checking the peer's). Any thread.
#pragma once

struct sockaddr_in;

// Split at the last ':'; the port a decimal below 65536 with nothing after it; an empty host
// or "0.0.0.0" the wildcard; a dotted literal; else the first IPv4 answer of the resolver
// (UDP). 0 with *out filled, -1 for anything else (out is then unspecified).
int netplay_hostport_addr(const char* text, sockaddr_in* out);
