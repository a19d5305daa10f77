// Fuzz target for the host-and-port reader: inputs whose host part is empty or digits and dots
// only (a name would go to the system resolver); an accepted text's port must be the decimal
// after the last ':', below 65536.
#include "platform/plat_net_addr.h"

#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(std::strlen(text.c_str())); // cut at the first NUL, as a C string arrives
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.find_first_not_of("0123456789.") < colon)
        return 0;
    sockaddr_in a;
    if (netplay_hostport_addr(text.c_str(), &a) != 0)
        return 0;
    const std::string tail = text.substr(colon + 1);
    if (tail.empty() || tail.find_first_not_of("0123456789") != std::string::npos)
        std::abort();
    const unsigned long port = std::strtoul(tail.c_str(), nullptr, 10);
    if (port >= 65536 || ntohs(a.sin_port) != port || a.sin_family != AF_INET)
        std::abort();
    return 0;
}
