// Interface addresses from getifaddrs; the route's source from connect + getsockname on a
// UDP socket, which only consults the routing table.
#include "platform/plat_net_if.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads the machine's IPv4 setup from the system: interface addresses through a callback, the
// source address of a route, and the kernel's route table as text. Both public interface listings
// share this one walk and differ only in the loopback flag. Addresses leave in host byte order,
// while a destination comes in as a network-order socket record.
int ipv4_interfaces(void (*each)(void* user, uint32_t addr, const char* name), void* user, bool skip_loopback)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return -1;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // Entries without an address carry a null ifa_addr, so that is tested before the family.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        if (skip_loopback && (i->ifa_flags & IFF_LOOPBACK))
            continue;
        const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        // The name belongs to the list freed below, so a callback that keeps it must copy it. An
        // interface with several addresses is reported once for each.
        if (each)
            each(user, a, i->ifa_name ? i->ifa_name : "");
    }
    freeifaddrs(list);
    return 0;
}

} // namespace

int plat_ipv4_interfaces(void (*each)(void* user, uint32_t addr, const char* name), void* user)
{
    return ipv4_interfaces(each, user, false);
}

int plat_ipv4_interfaces_no_loopback(void (*each)(void* user, uint32_t addr, const char* name), void* user)
{
    return ipv4_interfaces(each, user, true);
}

int plat_ipv4_route_source(const PlatSockaddrIn* dest, uint32_t* out)
{
    if (!dest || !out)
        return -1;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        return -1;
    int rc = -1;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (connect(fd, reinterpret_cast<const sockaddr*>(dest), sizeof(*dest)) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET) {
        *out = ntohl(local.sin_addr.s_addr);
        rc = 0;
    }
    close(fd);
    return rc;
}

long plat_ipv4_route_table(char* out, size_t capacity)
{
    if (!out || capacity == 0)
        return -1;
    const int fd = open("/proc/net/route", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t got = 0;
    // One byte is kept back for the terminator, so a capacity of 1 reads nothing and returns 0
    // with an empty text.
    while (got + 1 < capacity) {
        const ssize_t n = read(fd, out + got, capacity - 1 - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd);
    out[got] = 0;
    return long(got);
}
