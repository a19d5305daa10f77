// The port-opening job (see sknt_host_port.h). Every stage is a deadline and a socket or the
// HTTP client polled without waiting; each failure falls through to the next method so the
// user always ends with a sentence. Answers are checked against who was asked before they
// steer a request or reach the endpoint the lobby advertises.
#include "netplay/lib/sknt_host_port.h"

#include "netplay/lib/sknt_env.h"
#include "netplay/lib/sknt_home_router.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// The %u in these sentences takes a port number when the message is formatted. k_msg_env and
// k_msg_nothing have no placeholder and go to finish as they stand.
constexpr const char* k_msg_opening = "Opening UDP port %u...";
constexpr const char* k_msg_env = "Advertising SKNT_HOST_RELAY_ENDPOINT (test override).";
constexpr const char* k_msg_upnp = "Your router forwards UDP port %u (UPnP).";
constexpr const char* k_msg_natpmp = "Your router forwards UDP port %u (NAT-PMP).";
constexpr const char* k_msg_stun =
    "No UPnP or NAT-PMP router answered. Players reach you only if UDP port %u is forwarded to this machine; "
    "otherwise the lobby server relays the match.";
constexpr const char* k_msg_nothing =
    "Could not find a public address for this machine: the lobby server will relay the match.";
constexpr int k_game_datagram = 1500;
constexpr int k_ssdp_datagram = 2047;
constexpr int k_natpmp_datagram = 64;
// AddPortMapping carries eight arguments, so its envelope gets the larger buffer; the calls with
// at most three arguments use k_small_body.
constexpr size_t k_add_body = 2048;
constexpr size_t k_small_body = 1024;

// Null becomes an empty string, and text that does not fit is cut but still terminated.
void copy_text(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

// The name is chosen by comparing stages, so it depends on the numeric order of the SKNT_HP_
// values: a stage inserted between two others takes the name of the range it lands in.
void set_stage(SkntHostPort* job, uint32_t stage)
{
    job->stage = stage;
    const char* name = stage <= SKNT_HP_EXTERNAL_IP ? "upnp"
                       : stage <= SKNT_HP_NATPMP_MAPPING ? "nat-pmp"
                       : stage == SKNT_HP_STUN ? "stun"
                                               : "done";
    copy_text(job->status.stage_name, sizeof job->status.stage_name, name);
}

// The address is in network byte order, so its bytes already lie in memory in the order they are
// printed, whatever the machine's endianness.
void dotted(uint32_t addr_be, char* out, size_t size)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&addr_be);
    std::snprintf(out, size, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

// Ends the job with whatever result it has, from any stage. The SSDP and NAT-PMP sockets and the
// HTTP exchange go, but game_socket stays open because answer_game_socket must keep replying to
// probes after the job is done.
void finish(SkntHostPort* job, const char* endpoint, const char* method, const char* message)
{
    SkntHostPortStatus& st = job->status;
    st.finished = 1;
    copy_text(st.endpoint, sizeof st.endpoint, endpoint);
    copy_text(st.method, sizeof st.method, method);
    copy_text(st.message, sizeof st.message, message);
    set_stage(job, SKNT_HP_DONE);
    sknt_os_socket_destroy(&job->ssdp_socket);
    sknt_os_socket_destroy(&job->natpmp_socket);
    http_reset(&job->http);
}

void finish_nothing(SkntHostPort* job)
{
    finish(job, "", "", k_msg_nothing);
}

// Binding to port 0 lets the system choose a free port. After any failed step the socket is
// destroyed before it is returned, so callers test the result with sknt_os_socket_valid.
SkntSocket ephemeral_socket(void)
{
    SkntSocket s = sknt_os_socket_create_dgram();
    SkntSockaddrIn any;
    if (!sknt_os_socket_valid(s) || sknt_os_resolve_sockaddr(nullptr, 0, &any) != 0 || sknt_os_bind(s, &any) != 0
        || sknt_os_set_nonblocking(s) != 0)
        sknt_os_socket_destroy(&s);
    return s;
}

// Prepares the last method; the requests themselves go out from pump_stun. A server text that does
// not parse, has port 0 or does not resolve ends the job through finish_nothing, which replaces
// the stage set here with done.
void begin_stun(SkntHostPort* job)
{
    set_stage(job, SKNT_HP_STUN);
    job->stun_sent = 0;
    // Due at once, so the first request does not wait for a gap.
    job->next_stun_at = sknt_os_monotonic_ms();
    char host[128];
    uint16_t port = 0;
    if (sknt_os_parse_hostport(job->stun_server_text, host, sizeof host, &port) != 0 || port == 0
        || sknt_os_resolve_sockaddr(host, port, &job->stun_server) != 0 || job->stun_server.addr_be == 0
        || sknt_os_random_bytes(job->stun_txid, sizeof job->stun_txid) != 0)
        finish_nothing(job);
}

// Every UPnP failure lands here, from any of its stages, so a pending HTTP exchange is dropped
// first. If the router may not be used, no gateway is found or the request cannot be sent, the job
// moves straight on to STUN.
void begin_natpmp(SkntHostPort* job)
{
    http_reset(&job->http);
    sknt_os_socket_destroy(&job->natpmp_socket);
    if (!job->router_allowed || !sknt_hr_default_gateway(job->gateway, sizeof job->gateway)
        || sknt_os_resolve_sockaddr(job->gateway, SKNT_NATPMP_PORT, &job->gateway_addr) != 0
        || job->gateway_addr.addr_be == 0) {
        begin_stun(job);
        return;
    }
    job->natpmp_socket = ephemeral_socket();
    // NAT-PMP version 0 and opcode 0: a request for the router's public address. It is sent once,
    // and an answer has SKNT_HOST_PORT_NATPMP_MS to arrive.
    const uint8_t request[2] = {0, 0};
    if (!sknt_os_socket_valid(job->natpmp_socket)
        || sknt_os_sendto(job->natpmp_socket, request, 2, &job->gateway_addr) != 2) {
        sknt_os_socket_destroy(&job->natpmp_socket);
        begin_stun(job);
        return;
    }
    set_stage(job, SKNT_HP_NATPMP_ADDRESS);
    job->stage_deadline = sknt_os_monotonic_ms() + SKNT_HOST_PORT_NATPMP_MS;
}

// The host and port of a URL's authority, for comparing who a URL names.
bool url_authority(const char* url, char host[128], uint16_t* port)
{
    // url_parts also needs room for the path, which is not used here.
    char path[512];
    return url_parts(url, host, port, path) == 1;
}

// An SSDP answer is the router's only when its LOCATION names the sender's own address (and
// the default gateway, when the system has one): anyone else on the network could otherwise
// point the job at a host of their choosing.
bool location_from_sender(const SkntHostPort* job, const char* location, const SkntSockaddrIn& from)
{
    char host[128], sender[48];
    uint16_t port = 0;
    if (!url_authority(location, host, &port) || !sknt_hr_is_dotted_ipv4(host))
        return false;
    dotted(from.addr_be, sender, sizeof sender);
    if (std::strcmp(host, sender) != 0)
        return false;
    return !job->gateway[0] || std::strcmp(host, job->gateway) == 0;
}

// Starts one SOAP call on the control URL and enters the stage that waits for its answer. On false
// the stage is unchanged and the callers go to begin_natpmp.
bool post(SkntHostPort* job, const char* action, const char* body, uint32_t next_stage)
{
    char soap_action[160];
    std::snprintf(soap_action, sizeof soap_action, "%s#%s", job->service_type, action);
    if (http_begin(&job->http, job->control_url, soap_action, body, SKNT_HOST_PORT_HTTP_TIMEOUT_MS) != 0)
        return false;
    // Assigned without set_stage because the stages passed here are still UPnP ones, so the name
    // "upnp" remains right.
    job->stage = next_stage;
    job->stage_deadline = sknt_os_monotonic_ms() + SKNT_HOST_PORT_HTTP_STAGE_MS;
    return true;
}

// Drains the game socket, which carries both guest probes and STUN answers. STUN has to use this
// socket, since the public port a NAT assigns belongs to the local port that sent the request.
void answer_game_socket(SkntHostPort* job)
{
    const size_t prefix = std::strlen(SKNT_HOST_PROBE_PREFIX);
    const size_t ack_prefix = std::strlen(SKNT_HOST_PROBE_ACK_PREFIX);
    for (;;) {
        uint8_t buf[k_game_datagram];
        SkntSockaddrIn from{};
        const int n = sknt_os_recvfrom(job->game_socket, buf, int(sizeof buf), &from, nullptr);
        if (n < 0)
            return;
        // A probe needs at least one byte after the prefix. That tail is echoed behind the longer
        // ack prefix so the guest can match it: a 27-byte probe has a 10-byte tail and gets a
        // 31-byte ack. The largest accepted probe, 251 bytes, gives 255, well inside the buffer.
        if (size_t(n) > prefix && std::memcmp(buf, SKNT_HOST_PROBE_PREFIX, prefix) == 0) {
            if (n <= SKNT_HOST_PROBE_MAX_BYTES) {
                uint8_t ack[k_game_datagram];
                std::memcpy(ack, SKNT_HOST_PROBE_ACK_PREFIX, ack_prefix);
                std::memcpy(ack + ack_prefix, buf + prefix, size_t(n) - prefix);
                const int len = int(ack_prefix + size_t(n) - prefix);
                if (sknt_os_sendto(job->game_socket, ack, len, &from) == len)
                    job->status.probe_answers++;
            }
            // Reached for overlong probes too, so nothing with the probe prefix is tried as a STUN
            // answer.
            continue;
        }
        if (job->stage != SKNT_HP_STUN || from.addr_be != job->stun_server.addr_be
            || from.port_be != job->stun_server.port_be)
            continue;
        uint32_t addr = 0;
        uint16_t port = 0;
        // The parser is given the transaction id of this run. All requests share that id, so a
        // late answer to the first one still counts after the second was sent.
        if (sknt_stun_parse_binding_response_ex(buf, size_t(n), job->stun_txid, &addr, &port) == 0 && port) {
            char endpoint[64], message[200];
            // Here the address is a host-order number, so it is taken apart by shifts and not by
            // dotted: 0xCB007105 prints as 203.0.113.5.
            std::snprintf(endpoint, sizeof endpoint, "%u.%u.%u.%u:%u", addr >> 24, (addr >> 16) & 255,
                          (addr >> 8) & 255, addr & 255, unsigned(port));
            // The sentence names the local game port, the one the user would forward, while the
            // endpoint holds the port STUN saw; the two can differ.
            std::snprintf(message, sizeof message, k_msg_stun, unsigned(job->status.port));
            // This sets the stage to done, so later STUN answers in the same loop are skipped
            // while probes are still answered.
            finish(job, endpoint, "stun", message);
        }
    }
}

// Queued answers are read before the deadline is checked, so one that arrived in time still counts
// when the pump runs late.
void pump_ssdp(SkntHostPort* job, uint64_t now)
{
    for (;;) {
        // One byte more than is ever read, leaving room for the terminator after a full 2047-byte
        // datagram.
        char buf[k_ssdp_datagram + 1];
        SkntSockaddrIn from{};
        const int n = sknt_os_recvfrom(job->ssdp_socket, buf, k_ssdp_datagram, &from, nullptr);
        if (n < 0)
            break;
        buf[n] = 0;
        char location[512];
        if (!sknt_hr_ssdp_location(buf, location, sizeof location) || !location_from_sender(job, location, from))
            continue;
        // The first acceptable answer wins. Closing the socket discards the rest, such as the same
        // router's reply to the other search target.
        sknt_os_socket_destroy(&job->ssdp_socket);
        // Kept because on_description resolves the control URL against it and compares the two
        // authorities.
        copy_text(job->description_url, sizeof job->description_url, location);
        if (http_begin(&job->http, location, nullptr, nullptr, SKNT_HOST_PORT_HTTP_TIMEOUT_MS) != 0) {
            begin_natpmp(job);
            return;
        }
        job->stage = SKNT_HP_DESCRIPTION;
        job->stage_deadline = now + SKNT_HOST_PORT_HTTP_STAGE_MS;
        return;
    }
    if (now >= job->stage_deadline) {
        sknt_os_socket_destroy(&job->ssdp_socket);
        begin_natpmp(job);
    }
}

void on_description(SkntHostPort* job, const char* body)
{
    char control_host[128], location_host[128];
    uint16_t control_port = 0, location_port = 0;
    // The control URL must stay on the router that described itself.
    if (!sknt_hr_igd_control_url(body, job->description_url, job->control_url, sizeof job->control_url,
                                 job->service_type, sizeof job->service_type)
        || !url_authority(job->control_url, control_host, &control_port)
        || !url_authority(job->description_url, location_host, &location_port)
        || std::strcmp(control_host, location_host) != 0 || control_port != location_port
        || !local_ip_toward(control_host, job->local_address)) {
        // Past this check a non-empty control_url means a verified one, which
        // sknt_host_port_unmap_release relies on when it decides whether to send
        // DeletePortMapping.
        job->control_url[0] = 0;
        begin_natpmp(job);
        return;
    }
    char port_text[8];
    std::snprintf(port_text, sizeof port_text, "%u", unsigned(job->status.port));
    // The external and internal ports are the same, which is why on_external_ip can advertise
    // status.port. local_address is this machine's address on the side facing the router, which
    // matters with several network interfaces. The lease text repeats SKNT_HOST_PORT_LEASE_S, so
    // change both together.
    const SkntSoapArg args[] = {
        {"NewRemoteHost", ""},
        {"NewExternalPort", port_text},
        {"NewProtocol", "UDP"},
        {"NewInternalPort", port_text},
        {"NewInternalClient", job->local_address},
        {"NewEnabled", "1"},
        {"NewPortMappingDescription", SKNT_HOST_PORT_MAPPING_DESCRIPTION},
        {"NewLeaseDuration", "7200"},
    };
    char soap[k_add_body];
    if (!sknt_hr_soap_body(job->service_type, "AddPortMapping", args, sizeof args / sizeof args[0], soap, sizeof soap)
        || !post(job, "AddPortMapping", soap, SKNT_HP_ADD_MAPPING))
        begin_natpmp(job);
}

void on_mapping_added(SkntHostPort* job)
{
    // Recorded before the external address is known: if that query fails and the job ends with
    // STUN or nothing, unmap_release can still remove the mapping. The answer's body is not
    // needed, as status 200 already means the router accepted.
    job->mapped_port = job->status.port;
    char soap[k_small_body];
    if (!sknt_hr_soap_body(job->service_type, "GetExternalIPAddress", nullptr, 0, soap, sizeof soap)
        || !post(job, "GetExternalIPAddress", soap, SKNT_HP_EXTERNAL_IP))
        begin_natpmp(job);
}

void on_external_ip(SkntHostPort* job, const char* body)
{
    char address[64];
    // Only a dotted address may reach the advertised endpoint (and from there the lobby).
    if (!sknt_hr_xml_text(body, "NewExternalIPAddress", address, sizeof address) || !sknt_hr_is_dotted_ipv4(address)
        || std::strcmp(address, "0.0.0.0") == 0) {
        begin_natpmp(job);
        return;
    }
    char endpoint[80], message[200];
    std::snprintf(endpoint, sizeof endpoint, "%s:%u", address, unsigned(job->status.port));
    std::snprintf(message, sizeof message, k_msg_upnp, unsigned(job->status.port));
    finish(job, endpoint, "upnp", message);
}

// Serves all three UPnP requests; the stage tells which answer has arrived. The client's own 4000
// ms timeout normally ends a request before the 4500 ms stage deadline, which is the backstop.
void pump_http(SkntHostPort* job, uint64_t now)
{
    const uint32_t state = http_pump(&job->http);
    if (state != SKNT_HTTP_ANSWERED && state != SKNT_HTTP_FAILED) {
        if (now >= job->stage_deadline)
            begin_natpmp(job);
        return;
    }
    // UPnP reports a refused action as an HTTP error with a SOAP fault, so a rejected mapping also
    // leaves by this path.
    if (state == SKNT_HTTP_FAILED || job->http.status != 200) {
        begin_natpmp(job);
        return;
    }
    const char* body = sknt_http_body(&job->http, nullptr);
    if (!body) {
        begin_natpmp(job);
        return;
    }
    if (job->stage == SKNT_HP_DESCRIPTION)
        on_description(job, body);
    else if (job->stage == SKNT_HP_ADD_MAPPING)
        on_mapping_added(job);
    else
        on_external_ip(job, body);
}

void pump_natpmp(SkntHostPort* job, uint64_t now)
{
    for (;;) {
        uint8_t buf[k_natpmp_datagram];
        SkntSockaddrIn from{};
        const int n = sknt_os_recvfrom(job->natpmp_socket, buf, int(sizeof buf), &from, nullptr);
        if (n < 0)
            break;
        if (from.addr_be != job->gateway_addr.addr_be || from.port_be != job->gateway_addr.port_be)
            continue; // only the gateway speaks for the gateway
        if (job->stage == SKNT_HP_NATPMP_ADDRESS) {
            // An answer that does not parse as an address is ignored and the wait goes on until
            // the deadline.
            if (!sknt_hr_natpmp_parse_address(buf, size_t(n), job->natpmp_public, sizeof job->natpmp_public))
                continue;
            uint8_t request[12] = {};
            sknt_hr_natpmp_mapping_request(request, job->status.port, job->status.port, SKNT_HOST_PORT_LEASE_S);
            sknt_os_sendto(job->natpmp_socket, request, int(sizeof request), &job->gateway_addr);
            set_stage(job, SKNT_HP_NATPMP_MAPPING);
            // The mapping answer gets a full wait of its own, so NAT-PMP may take up to twice
            // SKNT_HOST_PORT_NATPMP_MS.
            job->stage_deadline = now + SKNT_HOST_PORT_NATPMP_MS;
            continue;
        }
        uint16_t mapped = 0, result = 0;
        // In this stage the gateway's first answer decides: a granted port finishes the job,
        // anything else leads to STUN. The router may grant another port than requested, so the
        // endpoint uses mapped: asking for 7777 and getting 40001 advertises 40001.
        if (sknt_hr_natpmp_parse_mapping(buf, size_t(n), &mapped, &result) && mapped) {
            job->mapped_port = mapped;
            job->mapped_by_natpmp = 1;
            char endpoint[64], message[200];
            std::snprintf(endpoint, sizeof endpoint, "%s:%u", job->natpmp_public, unsigned(mapped));
            std::snprintf(message, sizeof message, k_msg_natpmp, unsigned(mapped));
            finish(job, endpoint, "nat-pmp", message);
            return;
        }
        sknt_os_socket_destroy(&job->natpmp_socket);
        begin_stun(job);
        return;
    }
    if (now >= job->stage_deadline) {
        sknt_os_socket_destroy(&job->natpmp_socket);
        begin_stun(job);
    }
}

// With three sends 500 ms apart, requests go out at about 0, 500 and 1000 ms, and the job gives up
// at 1500 ms, so the last request also gets a full gap for its answer.
void pump_stun(SkntHostPort* job, uint64_t now)
{
    if (now < job->next_stun_at)
        return;
    if (job->stun_sent >= SKNT_HOST_PORT_STUN_SENDS) {
        finish_nothing(job);
        return;
    }
    uint8_t request[SKNT_STUN_REQUEST_BYTES];
    sknt_stun_binding_request(request, job->stun_txid);
    sknt_os_sendto(job->game_socket, request, int(sizeof request), &job->stun_server);
    job->stun_sent++;
    job->next_stun_at = now + SKNT_HOST_PORT_STUN_GAP_MS;
}

// Binds on all local interfaces. The job is changed only on success, so sknt_host_port_open can
// call this for one port after another.
bool bind_game_socket(SkntHostPort* job, uint16_t port)
{
    SkntSocket s = sknt_os_socket_create_dgram();
    SkntSockaddrIn addr;
    if (!sknt_os_socket_valid(s) || sknt_os_resolve_sockaddr(nullptr, port, &addr) != 0 || sknt_os_bind(s, &addr) != 0
        || sknt_os_set_nonblocking(s) != 0) {
        sknt_os_socket_destroy(&s);
        return false;
    }
    job->game_socket = s;
    job->status.port = port;
    return true;
}

void free_job(SkntHostPort* job)
{
    sknt_os_socket_destroy(&job->game_socket);
    sknt_os_socket_destroy(&job->ssdp_socket);
    sknt_os_socket_destroy(&job->natpmp_socket);
    sknt_http_client_free(&job->http);
    std::free(job);
}

} // namespace

int sknt_host_port_open(SkntHostPort** out, uint16_t port, const char* stun_server, int router_allowed)
{
    if (!out)
        return -1;
    *out = nullptr;
    sknt_os_startup();
    SkntHostPort* job = static_cast<SkntHostPort*>(std::calloc(1, sizeof(SkntHostPort)));
    if (!job)
        return -1;
    // Must come before the first possible free_job, which destroys all three sockets; the zeroes
    // from calloc are not the invalid marker.
    job->game_socket = job->ssdp_socket = job->natpmp_socket = SKNT_SOCKET_INVALID;
    sknt_http_client_init(&job->http);
    bool bound = false;
    // A requested port is tried alone: if it is taken the result is -2, without a search through
    // the default range.
    if (port)
        bound = bind_game_socket(job, port);
    for (uint32_t p = SKNT_HOST_PORT_FIRST; !port && !bound && p <= SKNT_HOST_PORT_LAST; p++)
        bound = bind_game_socket(job, uint16_t(p));
    if (!bound) {
        free_job(job);
        return -2;
    }
    const char* no_router = sknt_env_text("SKNT_HOST_RELAY_NO_ROUTER");
    // SKNT_HOST_RELAY_NO_ROUTER starting with 1 overrides the caller's permission. Without
    // permission both router methods are skipped and the job starts at STUN.
    job->router_allowed = router_allowed && !(no_router && no_router[0] == '1') ? 1 : 0;
    if (stun_server && stun_server[0])
        copy_text(job->stun_server_text, sizeof job->stun_server_text, stun_server);
    else
        std::snprintf(job->stun_server_text, sizeof job->stun_server_text, "%s:%u", SKNT_DEFAULT_STUN_HOST,
                      unsigned(SKNT_DEFAULT_STUN_PORT));
    std::snprintf(job->status.message, sizeof job->status.message, k_msg_opening, unsigned(job->status.port));
    *out = job;

    // The override is advertised as given, with no router or STUN traffic. The job still holds the
    // game socket, so pumping it keeps answering probes.
    const char* endpoint = sknt_env_text("SKNT_HOST_RELAY_ENDPOINT");
    if (endpoint && endpoint[0]) {
        finish(job, endpoint, "env", k_msg_env);
        return 0;
    }
    if (!job->router_allowed) {
        begin_stun(job);
        return 0;
    }
    SkntSockaddrIn ssdp;
    job->ssdp_socket = ephemeral_socket();
    if (!sknt_os_socket_valid(job->ssdp_socket) || sknt_os_resolve_sockaddr(SKNT_SSDP_ADDRESS, SKNT_SSDP_PORT, &ssdp) != 0) {
        sknt_os_socket_destroy(&job->ssdp_socket);
        begin_natpmp(job);
        return 0;
    }
    // Known now so that SSDP answers can be held to it; NAT-PMP looks it up again.
    if (!sknt_hr_default_gateway(job->gateway, sizeof job->gateway))
        job->gateway[0] = 0;
    // One search per target, since routers may answer to only one of them. Send failures are not
    // checked: silence simply runs into the SSDP deadline.
    for (const char* target : {SKNT_SSDP_TARGET_IGD, SKNT_SSDP_TARGET_WANIP}) {
        char search[256];
        const int n = std::snprintf(search, sizeof search, SKNT_SSDP_SEARCH_FORMAT, target);
        sknt_os_sendto(job->ssdp_socket, search, n, &ssdp);
    }
    set_stage(job, SKNT_HP_SSDP);
    job->stage_deadline = sknt_os_monotonic_ms() + SKNT_HOST_PORT_SSDP_MS;
    return 0;
}

void sknt_host_port_pump(SkntHostPort* job)
{
    if (!job)
        return;
    // Runs in every stage, and before the stage's own step, so a STUN answer already queued is
    // taken before pump_stun can give up.
    answer_game_socket(job);
    const uint64_t now = sknt_os_monotonic_ms();
    if (job->stage == SKNT_HP_SSDP)
        pump_ssdp(job, now);
    else if (job->stage >= SKNT_HP_DESCRIPTION && job->stage <= SKNT_HP_EXTERNAL_IP)
        pump_http(job, now);
    else if (job->stage == SKNT_HP_NATPMP_ADDRESS || job->stage == SKNT_HP_NATPMP_MAPPING)
        pump_natpmp(job, now);
    // Not an else branch: pump_natpmp may just have switched to STUN, and the first request can
    // then go out in this same pump.
    if (job->stage == SKNT_HP_STUN)
        pump_stun(job, now);
}

void sknt_host_port_status(const SkntHostPort* job, SkntHostPortStatus* out)
{
    if (!out)
        return;
    if (!job) {
        std::memset(out, 0, sizeof *out);
        return;
    }
    *out = job->status;
}

void sknt_host_port_release(SkntHostPort** job)
{
    if (!job || !*job)
        return;
    free_job(*job);
    *job = nullptr;
}

void sknt_host_port_unmap_release(SkntHostPort** job_ptr)
{
    if (!job_ptr || !*job_ptr)
        return;
    SkntHostPort* job = *job_ptr;
    // A UPnP mapping is deleted by the same remote host, external port and protocol it was added
    // with. finish has reset the HTTP client, so it can carry this last request.
    if (job->mapped_port && job->control_url[0] && !job->mapped_by_natpmp) {
        char port_text[8];
        std::snprintf(port_text, sizeof port_text, "%u", unsigned(job->mapped_port));
        const SkntSoapArg args[] = {{"NewRemoteHost", ""}, {"NewExternalPort", port_text}, {"NewProtocol", "UDP"}};
        char soap[k_small_body];
        char soap_action[160];
        std::snprintf(soap_action, sizeof soap_action, "%s#DeletePortMapping", job->service_type);
        if (sknt_hr_soap_body(job->service_type, "DeletePortMapping", args, 3, soap, sizeof soap)
            && http_begin(&job->http, job->control_url, soap_action, soap, SKNT_HOST_PORT_UNMAP_MS) == 0) {
            // Polls every 10 ms until an answer, a failure or the time limit. The outcome is not
            // looked at, because the job is freed either way.
            const uint64_t end = sknt_os_monotonic_ms() + SKNT_HOST_PORT_UNMAP_MS;
            for (;;) {
                const uint32_t state = http_pump(&job->http);
                if (state == SKNT_HTTP_ANSWERED || state == SKNT_HTTP_FAILED || sknt_os_monotonic_ms() >= end)
                    break;
                sknt_os_sleep_micros(10000);
            }
        }
    }
    if (job->mapped_by_natpmp && job->gateway[0] && job->mapped_port) {
        SkntSocket s = ephemeral_socket();
        uint8_t request[12] = {};
        // NAT-PMP deletes by internal port, with external port and lifetime zero, so this passes
        // status.port and not the granted mapped_port. The job's own NAT-PMP socket was closed by
        // finish, hence the new one.
        sknt_hr_natpmp_mapping_request(request, job->status.port, 0, 0);
        if (sknt_os_socket_valid(s))
            sknt_os_sendto(s, request, int(sizeof request), &job->gateway_addr);
        sknt_os_socket_destroy(&s);
    }
    free_job(job);
    *job_ptr = nullptr;
}
