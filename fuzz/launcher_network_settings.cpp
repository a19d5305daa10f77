// Fuzz target for the netplay network settings file: any bytes applied to a model. Every
// field stays terminated within its buffer, a value taken is never empty, and a field the
// input does not name keeps what it held.
#include "launcher/ui/launcher_netplay.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "launcher/core/launcher_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto m = std::make_unique<LauncherModel>();
    std::strcpy(m->lobby_url, "keep-url");
    std::strcpy(m->host_ip, "keep-ip");
    std::strcpy(m->preferred_ip, "keep-ip");
    std::strcpy(m->host_port, "keep-port");
    np_apply_network_settings(m.get(), reinterpret_cast<const char*>(data), size);
    if (!std::memchr(m->lobby_url, 0, sizeof m->lobby_url) || !std::memchr(m->host_ip, 0, sizeof m->host_ip) ||
        !std::memchr(m->preferred_ip, 0, sizeof m->preferred_ip) || !std::memchr(m->host_port, 0, sizeof m->host_port))
        std::abort();
    if (!m->lobby_url[0] || !m->host_ip[0] || !m->host_port[0] || std::strcmp(m->host_ip, m->preferred_ip))
        std::abort();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find("lobby_url=") == std::string::npos && std::strcmp(m->lobby_url, "keep-url"))
        std::abort();
    if (text.find("preferred_port=") == std::string::npos && std::strcmp(m->host_port, "keep-port"))
        std::abort();
    return 0;
}
