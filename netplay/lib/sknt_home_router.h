// What the port-opening job (sknt_host_port.h) needs to talk to a home router: the SSDP
// search and its answer's LOCATION, text routines over the router's XML device description
// and SOAP answers (no entity decoding: the job only compares and copies), SOAP request
// bodies, the NAT-PMP layouts (RFC 6886, big-endian, gateway port 5351), the default gateway
// from the kernel's route table, and a small non-blocking HTTP/1.1 client
// (sknt_http_client.h). IPv4, plain "http://" URLs, one request per connection. Nothing
// here logs or keeps state; every routine reports failure by its result only.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr const char* SKNT_SSDP_ADDRESS = "239.255.255.250";
inline constexpr uint16_t SKNT_SSDP_PORT = 1900;
inline constexpr uint16_t SKNT_NATPMP_PORT = 5351;
inline constexpr const char* SKNT_SSDP_SEARCH_FORMAT =
    "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\nST: %s\r\n\r\n";
inline constexpr const char* SKNT_SSDP_TARGET_IGD = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";
inline constexpr const char* SKNT_SSDP_TARGET_WANIP = "urn:schemas-upnp-org:service:WANIPConnection:1";

// The WAN connection services a description is searched for, best first.
inline constexpr const char* k_sknt_wan_services[3] = {
    "urn:schemas-upnp-org:service:WANIPConnection:2",
    "urn:schemas-upnp-org:service:WANIPConnection:1",
    "urn:schemas-upnp-org:service:WANPPPConnection:1",
};

struct SkntSoapArg {
    const char* name;
    const char* value;
};

// 1 and the first LOCATION header's value (spaces and tabs trimmed, cut to size), or 0.
int sknt_hr_ssdp_location(const char* answer, char* out, size_t size);
// 1 and the text of the element (opened as <name> or <prefix:name>) up to the next "</", cut
// to size; 0 when there is none.
int sknt_hr_xml_text(const char* xml, const char* name, char* out, size_t size);
// 1 and url made absolute against base (may be null); 0 only for missing arguments.
int sknt_hr_absolute_url(const char* url, const char* base, char* out, size_t size);
// 1 when the description offers a WAN connection service with a control URL: the URL made
// absolute (against URLBase, else the description's URL) and the service type written.
int sknt_hr_igd_control_url(const char* description, const char* description_url, char* control_url,
                            size_t control_size, char* service_type, size_t service_size);
// 1 when the whole SOAP 1.1 body fits in out, else 0.
int sknt_hr_soap_body(const char* service_type, const char* action, const SkntSoapArg* args, size_t count,
                      char* out, size_t size);

// The 12-byte UDP mapping request (bytes 2 and 3 are left as they were: callers zero them).
void sknt_hr_natpmp_mapping_request(uint8_t out[12], uint16_t internal_port, uint16_t external_port,
                                    uint32_t lifetime);
// 1 for a successful mapping response (mapped port given out); the result code is given out
// whenever version and opcode match. 0 otherwise.
int sknt_hr_natpmp_parse_mapping(const uint8_t* data, size_t length, uint16_t* mapped_port, uint16_t* result);
// 1 and the dotted public address of a successful public-address response, else 0.
int sknt_hr_natpmp_parse_address(const uint8_t* data, size_t length, char* out, size_t size);

// 1 and the default gateway's dotted address from the system's route table, else 0.
int sknt_hr_default_gateway(char* out, size_t size);
// The same from a route table in the kernel's text form (header line first).
int sknt_hr_gateway_from_route(const char* table, char* out, size_t size);

// 1 when the response begins with an HTTP status line: the status and the body (after the
// first empty line; empty at the end when there is none).
int sknt_hr_http_split(const char* response, size_t length, uint32_t* status, const char** body,
                       size_t* body_length);

// 1 when url is "http://" with a non-empty host and a non-zero port (80 when none is given):
// the host (cut to 127 characters), port and path (cut to 511, "/" when absent). A URL with
// spaces or control characters is refused, so nothing from a router can add lines to a
// request.
int url_parts(const char* url, char host[128], uint16_t* port, char path[512]);
// 1 and the local IPv4 address the system would use toward host.
int local_ip_toward(const char* host, char out[48]);
// 1 when the first n characters of a equal those of b without regard to ASCII case.
int sknt_hr_same_nocase(const char* a, const char* b, size_t n);
// 1 when text is a dotted IPv4 address (four decimals of 0..255, nothing else).
int sknt_hr_is_dotted_ipv4(const char* text);
