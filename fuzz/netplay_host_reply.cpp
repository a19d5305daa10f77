// Fuzz target for every reader of what routers and STUN servers send the host's port
// opening: each input is read as a STUN response (with the transaction id of its bytes 8..19
// and with another), an SSDP answer, a device description and SOAP answer (elements, the
// control URL against a base of the input's own LOCATION), URLs, an HTTP response, NAT-PMP
// answers and a route table. Results must be the documented codes; texts must be terminated
// inside their buffers; a STUN address must be a unicast one with a port.
#include "netplay/lib/sknt_home_router.h"
#include "netplay/lib/sknt_host_relay.h"
#include "netplay/lib/sknt_stun.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void terminated(const char* s, size_t size)
{
    if (!std::memchr(s, 0, size))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int flip = 0; flip < 2; flip++) {
        uint8_t txid[12] = {};
        if (size >= 20)
            std::memcpy(txid, data + 8, 12);
        txid[0] ^= uint8_t(flip);
        uint32_t addr = 0;
        uint16_t port = 0;
        const int r = sknt_stun_parse_binding_response_ex(data, size, txid, &addr, &port);
        if (r < -1 || r > 1 || (r == 0 && ((addr >> 24) == 0 || (addr >> 24) >= 224 || port == 0)))
            std::abort();
    }

    const std::string text(reinterpret_cast<const char*>(data), size); // cut at the first NUL
    const char* t = text.c_str();
    char location[512], out[512], control[512], type[96], host[128], path[512];
    if (sknt_hr_ssdp_location(t, location, sizeof location) && !location[0])
        std::abort();
    terminated(location, sizeof location);
    for (const char* name : {"NewExternalIPAddress", "URLBase", "controlURL", "serviceType"}) {
        sknt_hr_xml_text(t, name, out, sizeof out);
        terminated(out, sizeof out);
    }
    const char* base = location[0] ? location : "http://192.168.1.1:5000/rootDesc.xml";
    if (sknt_hr_igd_control_url(t, base, control, sizeof control, type, sizeof type)) {
        terminated(control, sizeof control);
        bool known = false;
        for (const char* s : k_sknt_wan_services)
            known = known || std::strcmp(type, s) == 0;
        if (!known)
            std::abort();
    }
    sknt_hr_absolute_url(t, base, out, sizeof out);
    terminated(out, sizeof out);
    uint16_t url_port = 0;
    if (url_parts(t, host, &url_port, path)) {
        if (!host[0] || !url_port || path[0] != '/' || std::strpbrk(path, "\r\n "))
            std::abort();
    }
    terminated(host, sizeof host);

    uint32_t status = 0;
    const char* body = nullptr;
    size_t body_length = 0;
    if (sknt_hr_http_split(t, text.size(), &status, &body, &body_length)
        && (body < t || body + body_length != t + text.size()))
        std::abort();

    uint16_t mapped = 0, result = 0;
    if (sknt_hr_natpmp_parse_mapping(data, size, &mapped, &result) && result != 0)
        std::abort();
    char dotted[16];
    if (sknt_hr_natpmp_parse_address(data, size, dotted, sizeof dotted) && !sknt_hr_is_dotted_ipv4(dotted))
        std::abort();
    if (sknt_hr_gateway_from_route(t, out, sizeof out) && !sknt_hr_is_dotted_ipv4(out))
        std::abort();

    char escaped[6 * 64 + 1];
    if (sknt_json_escape(t, escaped, sizeof escaped)) {
        for (const char* c = escaped; *c; c++)
            if (static_cast<unsigned char>(*c) < 0x20)
                std::abort();
    }
    return 0;
}
