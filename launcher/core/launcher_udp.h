// The UDP port and endpoint helpers of the netplay dialogs and room joining: whether a port
// can be bound on this machine, the first free port of a range, a guest's bind address, and
// the port of an endpoint text ("host:port", the port after the last colon). Main thread.
#pragma once

#include <cstddef>

// 1 when an IPv4 UDP socket binds to the port on the wildcard address, else 0 (also for ports
// outside 1..65535).
int launcher_udp_port_available(int port);
// The first available port from start on, trying at most count ports and never past 65535;
// -1 when none. A start outside 1..65535 means 7777; a count below 1 means 32.
int launcher_udp_find_free_port(int start, int count);
// 0 with "0.0.0.0:%d" (the first available port of 7778..7809) in buffer; -1 when none is
// free, the buffer is null, capacity is below 16 or the text does not fit.
int launcher_udp_prepare_guest_bind(char* buffer, size_t capacity);
// The port after the endpoint's last colon when it is 1..65535, else 7777 (also for null or
// empty text).
int launcher_endpoint_port(const char* endpoint);
// Rewrites buffer as "host:port" (host: the text before the last colon, or the whole text
// without one, cut to 63 characters; empty becomes "0.0.0.0"). 0, or -1 for a null buffer, a
// capacity below 4, a port outside 1..65535 or a result that does not fit.
int launcher_endpoint_set_port(char* buffer, size_t capacity, int port);
