// A network of the test's own for the calling thread: a new network namespace with only its
// loopback (up), so that nothing else on the machine (another room answering a broadcast, a
// port in use) reaches the test; the thread's own namespace is given back when the object
// goes. Threads the test starts meanwhile share it. Needs the power to make namespaces
// (root in CI); ok() is false otherwise, with the reason in why().
#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

class PrivateNetwork {
public:
    PrivateNetwork()
    {
        own_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (own_ < 0) {
            why_ = std::string("cannot open this thread's network namespace: ") + std::strerror(errno);
            return;
        }
        if (unshare(CLONE_NEWNET) != 0) {
            why_ = std::string("no private network namespace can be made: ") + std::strerror(errno);
            return;
        }
        entered_ = true;
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq req{};
        std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
        if (s < 0 || ioctl(s, SIOCGIFFLAGS, &req) != 0 || (req.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &req)) != 0)
            why_ = std::string("cannot bring up the private loopback: ") + std::strerror(errno);
        if (s >= 0)
            close(s);
    }
    ~PrivateNetwork()
    {
        if (entered_)
            (void)setns(own_, CLONE_NEWNET);
        if (own_ >= 0)
            close(own_);
    }
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;

    bool ok() const { return entered_ && why_.empty(); }
    const std::string& why() const { return why_; }

private:
    int own_ = -1;
    bool entered_ = false;
    std::string why_;
};
