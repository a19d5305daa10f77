// The home-router text routines on the forms routers send: LOCATION headers, prefixed XML
// elements, relative and absolute control URLs, the WAN service preference, route tables,
// the NAT-PMP layouts, HTTP splits and URL parts (a URL that could add request lines is
// refused), dotted addresses and JSON escaping. The HTTP client itself is host_http.py's.
#include "netplay/lib/sknt_home_router.h"
#include "netplay/lib/sknt_host_relay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Turns a failed search into "(none)", so the case table can hold found and missing results in one
// string column.
std::string location(const char* answer)
{
    char out[256];
    return sknt_hr_ssdp_location(answer, out, sizeof out) ? std::string(out) : std::string("(none)");
}

TEST(HomeRouterText, SsdpLocationForms)
{
    // The rows pin down the matching: the header name ignores case but must match whole, a bare LF
    // ends a line as well as CRLF, blanks around the value are trimmed, an empty value counts as
    // missing, and the first of two headers wins.
    struct Case {
        const char* answer;
        const char* want;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nLocation:  http://10.0.0.1:5000/rootDesc.xml\r\nST: x\r\n\r\n", "http://10.0.0.1:5000/rootDesc.xml"},
        {"HTTP/1.1 200 OK\r\nLOCATION:\thttp://10.0.0.1/d.xml \t\r\n", "http://10.0.0.1/d.xml"},
        {"HTTP/1.1 200 OK\nlocation:http://a/b\n", "http://a/b"},
        {"HTTP/1.1 200 OK\r\nLOCATIONX: http://evil/\r\n\r\n", "(none)"},
        {"HTTP/1.1 200 OK\r\nX-Location: http://evil/\r\n\r\n", "(none)"},
        {"HTTP/1.1 200 OK\r\nLocation: \r\n", "(none)"},
        {"HTTP/1.1 200 OK\r\nLocation: http://first/\r\nLocation: http://second/\r\n", "http://first/"},
        {"", "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(location(c.answer), c.want) << c.answer;
    char small[8];
    ASSERT_EQ(sknt_hr_ssdp_location("Location: http://10.0.0.1/\r\n", small, sizeof small), 1);
    EXPECT_STREQ(small, "http://");
}

// Keeps an element that is present but empty, which gives "", apart from one that was not found,
// which gives "(none)".
std::string element(const char* xml, const char* name)
{
    char out[64];
    return sknt_hr_xml_text(xml, name, out, sizeof out) ? std::string(out) : std::string("(none)");
}

TEST(HomeRouterText, XmlElementsWithAndWithoutPrefixes)
{
    const char* answer = "<s:Envelope><s:Body><u:GetExternalIPAddressResponse xmlns:u=\"x\">"
                         "<m:NewExternalIPAddress>203.0.113.9</m:NewExternalIPAddress>"
                         "</u:GetExternalIPAddressResponse></s:Body></s:Envelope>";
    EXPECT_EQ(element(answer, "NewExternalIPAddress"), "203.0.113.9");
    EXPECT_EQ(element("<a><NewExternalIPAddress>1.2.3.4</NewExternalIPAddress></a>", "NewExternalIPAddress"), "1.2.3.4");
    // These forms contain the name without being a usable element: a closing tag alone, the name
    // in attribute position, a longer name that begins with it, and an element that is not closed.
    EXPECT_EQ(element("</NewExternalIPAddress>", "NewExternalIPAddress"), "(none)");
    EXPECT_EQ(element("<x NewExternalIPAddress>1</x>", "NewExternalIPAddress"), "(none)");
    EXPECT_EQ(element("<NewExternalIPAddressX>1</NewExternalIPAddressX>", "NewExternalIPAddress"), "(none)");
    EXPECT_EQ(element("<NewExternalIPAddress>no close", "NewExternalIPAddress"), "(none)");
    EXPECT_EQ(element("<a b:NewExternalIPAddress>5</a>", "NewExternalIPAddress"), "(none)");
    EXPECT_EQ(element("<URLBase></URLBase>", "URLBase"), "");
    EXPECT_EQ(element("<e>&lt;raw&gt;</e>", "e"), "&lt;raw&gt;"); // no entity decoding
}

TEST(HomeRouterText, ControlUrlsAbsoluteAgainstTheDescription)
{
    const char* base = "http://192.168.1.1:5000/rootDesc.xml";
    // The base loses everything after its last slash, so "c" against /a/b/desc.xml gives /a/b/c,
    // while a leading slash replaces the whole path. With no base, or one without a scheme, the
    // URL comes back unchanged and the call still returns 1, so success alone does not promise an
    // absolute URL.
    struct Case {
        const char* url;
        const char* base;
        const char* want;
    } cases[] = {
        {"/ctl/IPConn", base, "http://192.168.1.1:5000/ctl/IPConn"},
        {"ctl/IPConn", base, "http://192.168.1.1:5000/ctl/IPConn"},
        {"http://192.168.1.1:6000/x", base, "http://192.168.1.1:6000/x"},
        {"c", "http://10.0.0.1:80/a/b/desc.xml", "http://10.0.0.1:80/a/b/c"},
        {"c", "http://10.0.0.1", "http://10.0.0.1/c"},
        {"/c", nullptr, "/c"},
        {"/c", "no-scheme", "/c"},
    };
    for (const Case& c : cases) {
        char out[256];
        ASSERT_EQ(sknt_hr_absolute_url(c.url, c.base, out, sizeof out), 1);
        EXPECT_STREQ(out, c.want) << c.url;
    }
}

// The PPP service has a rooted control path and the IP service below a relative one, so the
// resolved URL shows both which service was chosen and that its path was joined to the base.
const char* k_ppp_service = "<service><serviceType>urn:schemas-upnp-org:service:WANPPPConnection:1</serviceType>"
                            "<controlURL>/ctl/PPP</controlURL></service>";
const char* k_ip_service = "<service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
                           "<controlURL>ctl/IP</controlURL></service>";

TEST(HomeRouterText, WanIpConnectionPreferredOverPppWhateverTheOrder)
{
    const char* url = "http://192.168.1.1:5000/rootDesc.xml";
    // With PPP first, the search cannot stop at the first WAN service it meets; with IP first, the
    // later PPP service must not replace it.
    for (bool ppp_first : {true, false}) {
        std::string desc = "<root><device><serviceList>";
        desc += ppp_first ? std::string(k_ppp_service) + k_ip_service : std::string(k_ip_service) + k_ppp_service;
        desc += "</serviceList></device></root>";
        char control[256], type[96];
        ASSERT_EQ(sknt_hr_igd_control_url(desc.c_str(), url, control, sizeof control, type, sizeof type), 1);
        EXPECT_STREQ(control, "http://192.168.1.1:5000/ctl/IP");
        // The service type must come from the same service element as the control URL, so both
        // outputs are checked together.
        EXPECT_STREQ(type, "urn:schemas-upnp-org:service:WANIPConnection:1");
    }
    // URLBase replaces the description's URL as base; a service without a control URL is passed.
    const std::string with_base = std::string("<root><URLBase>http://192.168.1.1:7000/</URLBase>")
                                  + "<service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:2</serviceType>"
                                    "<controlURL></controlURL></service>"
                                  + k_ppp_service + "</root>";
    // The WANIPConnection:2 service would win by preference but its control URL is empty, so PPP
    // is taken. Its path is joined to port 7000 from URLBase and not to port 5000 from the
    // description's own address.
    char control[256], type[96];
    ASSERT_EQ(sknt_hr_igd_control_url(with_base.c_str(), url, control, sizeof control, type, sizeof type), 1);
    EXPECT_STREQ(control, "http://192.168.1.1:7000/ctl/PPP");
    // No WAN connection service at all.
    EXPECT_EQ(sknt_hr_igd_control_url("<root><service><serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1"
                                      "</serviceType><controlURL>/l3f</controlURL></service></root>",
                                      url, control, sizeof control, type, sizeof type),
              0);
}

TEST(HomeRouterText, SoapBodiesFitOrFail)
{
    // Arguments become elements in array order, and an empty value still produces its element
    // pair.
    const SkntSoapArg args[] = {{"NewRemoteHost", ""}, {"NewExternalPort", "7777"}};
    char body[1024];
    ASSERT_EQ(sknt_hr_soap_body("urn:x:1", "AddPortMapping", args, 2, body, sizeof body), 1);
    EXPECT_STREQ(body, "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                       "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
                       "<u:AddPortMapping xmlns:u=\"urn:x:1\"><NewRemoteHost></NewRemoteHost>"
                       "<NewExternalPort>7777</NewExternalPort></u:AddPortMapping></s:Body></s:Envelope>\r\n");
    // strlen leaves out the terminator, so a buffer of exactly this size is one byte short and is
    // refused; one byte more succeeds. Unlike the LOCATION lookup, this call fails rather than
    // return a cut text.
    const size_t whole = std::strlen(body);
    EXPECT_EQ(sknt_hr_soap_body("urn:x:1", "AddPortMapping", args, 2, body, whole), 0);
    EXPECT_EQ(sknt_hr_soap_body("urn:x:1", "AddPortMapping", args, 2, body, whole + 1), 1);
}

TEST(HomeRouterText, NatPmpLayouts)
{
    uint8_t req[12];
    std::memset(req, 0, sizeof req);
    // Fields are big-endian: 7777 is 0x1e61 in bytes 4 and 5, 7778 is 0x1e62 in bytes 6 and 7, and
    // the lifetime 7200 is 0x1c20 at the end of the last four bytes. Opcode 1 in the second byte
    // asks for a UDP mapping.
    sknt_hr_natpmp_mapping_request(req, 7777, 7778, 7200);
    const uint8_t want[12] = {0, 1, 0, 0, 0x1e, 0x61, 0x1e, 0x62, 0, 0, 0x1c, 0x20};
    EXPECT_EQ(0, std::memcmp(req, want, 12));

    // An answer carries the request's opcode plus 128, so 129 answers opcode 1. The internal port
    // 7777 is in bytes 8 and 9 and the mapped external port 7778 in bytes 10 and 11; the two
    // differ so that reading the wrong pair would show.
    uint8_t map[16] = {0, 129, 0, 0, 0, 0, 0, 1, 0x1e, 0x61, 0x1e, 0x62, 0, 0, 0x1c, 0x20};
    uint16_t port = 0, result = 99;
    EXPECT_EQ(sknt_hr_natpmp_parse_mapping(map, 16, &port, &result), 1);
    EXPECT_EQ(port, 7778);
    EXPECT_EQ(result, 0);
    map[3] = 2; // not authorised
    // Cleared so that the check below can tell that a refused mapping writes no port. The result
    // code is written even on failure, which lets a caller report why.
    port = 0;
    EXPECT_EQ(sknt_hr_natpmp_parse_mapping(map, 16, &port, &result), 0);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(port, 0);
    map[3] = 0;
    EXPECT_EQ(sknt_hr_natpmp_parse_mapping(map, 15, &port, &result), 0) << "a short answer was read";

    // 128 answers opcode 0, the address request, and the address is the last four bytes. Sixteen
    // characters are just enough for the longest dotted address and its terminator.
    uint8_t addr[12] = {0, 128, 0, 0, 0, 0, 0, 9, 203, 0, 113, 5};
    char text[16];
    ASSERT_EQ(sknt_hr_natpmp_parse_address(addr, 12, text, sizeof text), 1);
    EXPECT_STREQ(text, "203.0.113.5");
    EXPECT_EQ(sknt_hr_natpmp_parse_address(addr, 11, text, sizeof text), 0);
    addr[3] = 3;
    EXPECT_EQ(sknt_hr_natpmp_parse_address(addr, 12, text, sizeof text), 0);
    addr[3] = 0;
    // Byte 1 now says this is a mapping answer. Length and result code are both good, so only the
    // opcode check can turn it away.
    addr[1] = 129;
    EXPECT_EQ(sknt_hr_natpmp_parse_address(addr, 12, text, sizeof text), 0);
}

TEST(HomeRouterText, GatewayFromRouteTables)
{
    const char* header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // The kernel's table prints each address as a hexadecimal word in little-endian order:
    // 0101A8C0 read from its last byte is C0 A8 01 01, or 192.168.1.1. The first row is a subnet
    // route, passed over because its destination is not zero.
    const std::string with_default = std::string(header) + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                                     + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    char gw[48];
    ASSERT_EQ(sknt_hr_gateway_from_route(with_default.c_str(), gw, sizeof gw), 1);
    EXPECT_STREQ(gw, "192.168.1.1");
    // The eth1 row has a gateway but a nonzero destination. A gateway alone does not make a
    // default route, so nothing is found.
    const std::string none = std::string(header) + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                             + "eth1\t0000000A\t0100000A\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n";
    EXPECT_EQ(sknt_hr_gateway_from_route(none.c_str(), gw, sizeof gw), 0);
    // The header line is never a route, and a default route without a gateway is passed.
    EXPECT_EQ(sknt_hr_gateway_from_route("x 00000000 0101A8C0\n", gw, sizeof gw), 0);
    const std::string onlink = std::string(header) + "tun0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"
                               + "eth0\t00000000\t0A00000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    ASSERT_EQ(sknt_hr_gateway_from_route(onlink.c_str(), gw, sizeof gw), 1);
    EXPECT_STREQ(gw, "10.0.0.10");
}

TEST(HomeRouterText, HttpSplitAndUrlParts)
{
    uint32_t status = 0;
    const char* body = nullptr;
    size_t len = 0;
    // The split works on a byte count, and the terminator is left out with sizeof - 1. The body
    // likewise comes back as a pointer with a length and is read by both.
    const char crlf[] = "HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody";
    ASSERT_EQ(sknt_hr_http_split(crlf, sizeof crlf - 1, &status, &body, &len), 1);
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(std::string(body, len), "body");
    // An error status still splits successfully: 1 means the answer was well formed, so the caller
    // has to look at the status itself. Bare LF line ends are accepted too.
    const char lf[] = "HTTP/1.0 500 Internal\nA: b\n\nfault";
    ASSERT_EQ(sknt_hr_http_split(lf, sizeof lf - 1, &status, &body, &len), 1);
    EXPECT_EQ(status, 500u);
    EXPECT_EQ(std::string(body, len), "fault");
    // An answer without the blank line after its headers is accepted with an empty body.
    const char nobody[] = "HTTP/1.1 200 OK\r\nA: b";
    ASSERT_EQ(sknt_hr_http_split(nobody, sizeof nobody - 1, &status, &body, &len), 1);
    EXPECT_EQ(len, 0u);
    // A status cut to two digits is refused rather than read as 20.
    EXPECT_EQ(sknt_hr_http_split("HTTP/1.1 20", 11, &status, &body, &len), 0);
    EXPECT_EQ(sknt_hr_http_split("SIP/2.0 200 OK\r\n\r\n", 18, &status, &body, &len), 0);

    // A missing port gives 80 and a missing path gives "/". Ports must be all digits from 1 to
    // 65535 and the host must not be empty. Line breaks and spaces are refused because the parts
    // end up in a request line and headers. Host, port and path are compared only in rows that
    // expect success.
    struct Case {
        const char* url;
        int ok;
        const char* host;
        uint16_t port;
        const char* path;
    } cases[] = {
        {"http://192.168.1.1:5000/ctl/IPConn", 1, "192.168.1.1", 5000, "/ctl/IPConn"},
        {"http://router", 1, "router", 80, "/"},
        {"http://10.0.0.1:0/x", 0, "10.0.0.1", 0, "/x"},
        {"http://10.0.0.1:99999/x", 0, "10.0.0.1", 0, "/x"},
        {"http://10.0.0.1:8x/", 0, "10.0.0.1", 0, "/"},
        {"http:///x", 0, "", 80, "/x"},
        {"https://10.0.0.1/", 0, "", 0, ""},
        {"http://10.0.0.1/a\r\nHost: evil", 0, "", 0, ""},
        {"http://10.0.0.1/a b", 0, "", 0, ""},
    };
    for (const Case& c : cases) {
        char host[128] = "", path[512] = "";
        uint16_t port = 0;
        EXPECT_EQ(url_parts(c.url, host, &port, path), c.ok) << c.url;
        if (c.ok) {
            EXPECT_STREQ(host, c.host);
            EXPECT_EQ(port, c.port);
            EXPECT_STREQ(path, c.path);
        }
    }
}

TEST(HomeRouterText, DottedAddressesAndJsonEscaping)
{
    for (const char* good : {"1.2.3.4", "0.0.0.0", "255.255.255.255", "203.0.113.1"})
        EXPECT_EQ(sknt_hr_is_dotted_ipv4(good), 1) << good;
    // The whole string has to match: trailing text or a blank, a missing, extra or empty part, a
    // part above 255 and one of four digits all fail, even though 0001 would be in range as a
    // number.
    for (const char* bad : {"1.2.3.4\",\"x", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4 ", "a.b.c.d", "", "1..2.3",
                            "0001.2.3.4"})
        EXPECT_EQ(sknt_hr_is_dotted_ipv4(bad), 0) << bad;
    char out[64];
    ASSERT_EQ(sknt_json_escape("1.2.3.4:5\",\"op\":\"x\\\n", out, sizeof out), 1);
    EXPECT_STREQ(out, "1.2.3.4:5\\\",\\\"op\\\":\\\"x\\\\\\u000a");
    // Two quotes escape to four characters and need five bytes with the terminator. With four the
    // call fails and leaves an empty string, so a half-escaped text is not left behind.
    char small[4];
    EXPECT_EQ(sknt_json_escape("\"\"", small, sizeof small), 0);
    EXPECT_STREQ(small, "");
}

} // namespace
