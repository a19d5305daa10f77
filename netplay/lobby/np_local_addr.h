// This machine as the launcher's netplay pages show it: its IPv4 addresses with their
// adapters' names, and whether a UDP port can be had. Used by the back end's address slots,
// room creation and the LAN lobby. Any thread.
#pragma once

#include "launcher/core/skiff_launcher_c.h"

// The most addresses ae_np_collect_local_addresses lists.
constexpr int AE_NP_LOCAL_ADDRESS_MAX = 16;

// Clears rows[0..capacity) and fills them with this machine's IPv4 addresses: interfaces that
// are up and not loopback, in interface then address order, without "0.0.0.0", "127.0.0.1" or
// an address already listed. The number of rows filled (0 when none or the list cannot be
// read; rows past capacity are dropped).
int ae_np_collect_local_addresses(SkiffLauncherCNetplayLocalAddress* rows, int capacity);

// For ports 1..65535: a fresh UDP socket binds to the port on all interfaces (and is closed
// again). False for any other port or a failed bind.
bool ae_np_udp_port_available(int port);
