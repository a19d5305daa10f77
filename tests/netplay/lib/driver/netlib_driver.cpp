// The netplay library's address list, ports and beacons as one command each, for the tests
// that run them inside network namespaces (netns_*.py):
//   netlib_driver enumerate                     one "address<TAB>name" line per address, then "count N"
//   netlib_driver ports PORT COUNT              "available 0|1" for PORT, then "free P" (-1: none)
//   netlib_driver publish PORT ROOM ENDPOINT GAME SECONDS
//                                               "set 0|-1", then announces for SECONDS
//   netlib_driver listen PORT ROOM SECONDS      "found ENDPOINT" (exit 0) once the room is heard,
//                                               else "missing" (exit 1) after SECONDS
#include "netplay/lib/sknt_lan_beacon.h"
#include "netplay/lib/sknt_local_addr.h"
#include "netplay/lib/sknt_os.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: netlib_driver enumerate | ports PORT COUNT | publish PORT ROOM ENDPOINT GAME SECONDS"
                         " | listen PORT ROOM SECONDS\n");
    return 2;
}

uint16_t port_arg(const char* s)
{
    return uint16_t(std::strtoul(s, nullptr, 10));
}

uint64_t deadline(const char* seconds)
{
    return sknt_os_monotonic_ms() + uint64_t(std::strtod(seconds, nullptr) * 1000);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string cmd = argv[1];
    if (cmd == "enumerate" && argc == 2) {
        std::vector<SkntIpv4Address> list(64);
        const int n = sknt_ipv4_enumerate(list.data(), int(list.size()));
        for (int i = 0; i < n && i < int(list.size()); i++)
            std::printf("%s\t%s\n", list[size_t(i)].address, list[size_t(i)].name);
        std::printf("count %d\n", n);
        return n < 0 ? 1 : 0;
    }
    if (cmd == "ports" && argc == 4) {
        const int port = std::atoi(argv[2]);
        std::printf("available %d\n", sknt_udp_port_available(port));
        std::printf("free %d\n", sknt_udp_find_free_port(port, std::atoi(argv[3])));
        return 0;
    }
    if (cmd == "publish" && argc == 7) {
        SkntLanBeacon* b = nullptr;
        if (sknt_lan_beacon_publish_open(&b, port_arg(argv[2])) != 0) {
            std::printf("open failed\n");
            return 1;
        }
        std::printf("set %d\n", sknt_lan_beacon_publish_set(b, argv[3], argv[4], argv[5]));
        std::fflush(stdout);
        const uint64_t end = deadline(argv[6]);
        int failed = 0;
        while (sknt_os_monotonic_ms() < end) {
            failed += sknt_lan_beacon_publish_tick(b) != 0;
            sknt_os_sleep_micros(10000);
        }
        sknt_lan_beacon_close(&b);
        std::printf("failed ticks %d\n", failed);
        return 0;
    }
    if (cmd == "listen" && argc == 5) {
        SkntLanBeacon* b = nullptr;
        if (sknt_lan_beacon_listen_open(&b, port_arg(argv[2])) != 0) {
            std::printf("open failed\n");
            return 1;
        }
        const uint64_t end = deadline(argv[4]);
        char endpoint[64];
        int found = 0;
        while (!found && sknt_os_monotonic_ms() < end) {
            sknt_os_poll_recv(b->socket, 20);
            sknt_lan_beacon_listen_pump(b);
            found = sknt_lan_beacon_lookup(b, argv[3], endpoint, sizeof endpoint);
        }
        sknt_lan_beacon_close(&b);
        std::printf(found ? "found %s\n" : "missing\n", endpoint);
        return found ? 0 : 1;
    }
    return usage();
}
