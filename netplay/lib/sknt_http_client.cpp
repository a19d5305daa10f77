// The port-opening job's HTTP client (see sknt_http_client.h). The deadline is absolute: a
// request that has its headers when it passes ends as answered with the body so far (routers
// that keep the connection open after a short answer still work); anything earlier fails.
#include "netplay/lib/sknt_http_client.h"

#include "netplay/lib/sknt_home_router.h"
#include "platform/plat_tcp.h"
#include "platform/plat_udp.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Drives one HTTP request at a time as a state machine: http_begin formats the request and starts
// the connection, and repeated http_pump calls carry it through connecting, sending and receiving
// to answered or failed. Received bytes gather in one buffer, which scan_headers searches for the
// header end and the body length that decide when the answer is complete. sknt_http_body then
// gives a view into that buffer. The record must be initialised first, because a reset closes any
// socket not marked invalid.
constexpr size_t k_request_slack = 1024;
// One byte stays free for the terminator that end_reception writes at response[received].
constexpr size_t k_receive_limit = SKNT_HTTP_RESPONSE_BYTES - 1;

void close_socket(SkntHttpClient* c)
{
    if (c->socket != SKNT_SOCKET_INVALID)
        plat_socket_close(c->socket);
    c->socket = SKNT_SOCKET_INVALID;
}

// Finds the header end, then the Content-Length among the headers, once.
void scan_headers(SkntHttpClient* c)
{
    if (c->header_end)
        return;
    const char* text = c->response;
    const size_t n = size_t(c->received);
    size_t end = 0;
    // Starts at 0 on each call, since the four bytes may be split between two reads. For "HTTP/1.1
    // 200 OK" followed by a blank line the match is at 15 and end is 19.
    for (size_t i = 0; i + 4 <= n; i++) {
        if (std::memcmp(text + i, "\r\n\r\n", 4) == 0) {
            end = i + 4;
            break;
        }
    }
    if (!end)
        return;
    c->header_end = end;
    static const char k_name[] = "content-length";
    const size_t name_len = sizeof k_name - 1;
    for (size_t i = 0; i + name_len < end; i++) {
        // The name has to begin a line, so X-Content-Length is not taken for it.
        if ((i == 0 || text[i - 1] == '\n') && sknt_hr_same_nocase(text + i, k_name, name_len)
            && text[i + name_len] == ':') {
            size_t j = i + name_len + 1;
            while (j < end && (text[j] == ' ' || text[j] == '\t'))
                j++;
            uint64_t v = 0;
            // The bound keeps v from overflowing: no digit is read once v reaches 1048576, so it
            // stays below 10485760. A length that large exceeds the buffer, and reception ends at
            // the close, the deadline or the full buffer.
            while (j < end && std::isdigit(static_cast<unsigned char>(text[j])) && v < SKNT_HTTP_RESPONSE_BYTES * 16)
                v = v * 10 + uint64_t(text[j++] - '0');
            c->content_length = v;
            break;
        }
    }
}

// Text that sknt_hr_http_split refuses ends as failed, even when the peer closed the connection
// normally.
uint32_t end_reception(SkntHttpClient* c)
{
    close_socket(c);
    c->response[c->received] = 0;
    scan_headers(c);
    uint32_t status = 0;
    if (!sknt_hr_http_split(c->response, size_t(c->received), &status, nullptr, nullptr)) {
        c->state = SKNT_HTTP_FAILED;
        return c->state;
    }
    c->status = status;
    c->state = SKNT_HTTP_ANSWERED;
    return c->state;
}

uint32_t fail(SkntHttpClient* c)
{
    close_socket(c);
    c->state = SKNT_HTTP_FAILED;
    return c->state;
}

} // namespace

// Meant for a fresh record: pointers are overwritten, not freed, so a client already in use needs
// sknt_http_client_free first.
void sknt_http_client_init(SkntHttpClient* client)
{
    if (!client)
        return;
    std::memset(client, 0, sizeof *client);
    client->socket = SKNT_SOCKET_INVALID;
}

void http_reset(SkntHttpClient* client)
{
    if (!client)
        return;
    close_socket(client);
    std::free(client->request);
    client->request = nullptr;
    client->request_length = client->sent = 0;
    client->received = client->content_length = client->header_end = 0;
    client->deadline = 0;
    client->status = 0;
    client->state = SKNT_HTTP_IDLE;
}

void sknt_http_client_free(SkntHttpClient* client)
{
    if (!client)
        return;
    http_reset(client);
    std::free(client->response);
    client->response = nullptr;
}

int http_begin(SkntHttpClient* client, const char* url, const char* soap_action, const char* body, int timeout_ms)
{
    if (!client)
        return -1;
    // Drops a request still under way, and makes the early failures below leave the client idle.
    http_reset(client);
    char host[128], path[512];
    uint16_t port = 0;
    SkntSockaddrIn to;
    if (!url_parts(url, host, &port, path) || sknt_os_resolve_sockaddr(host, port, &to) != 0 || to.addr_be == 0)
        return -1;
    if (!client->response) {
        client->response = static_cast<char*>(std::malloc(SKNT_HTTP_RESPONSE_BYTES));
        if (!client->response)
            return -1;
    }
    client->response[0] = 0;
    const char* b = body ? body : "";
    // The slack covers the fixed text, a host of up to 127 characters, the port and the decimal
    // body length.
    const size_t capacity = std::strlen(path) + std::strlen(b) + (soap_action ? std::strlen(soap_action) : 0) + k_request_slack;
    client->request = static_cast<char*>(std::malloc(capacity));
    if (!client->request)
        return -1;
    int n;
    if (!soap_action)
        n = std::snprintf(client->request, capacity,
                          "GET %s HTTP/1.1\r\nHost: %s:%u\r\nUser-Agent: skiff-net\r\nAccept: text/xml\r\n"
                          "Connection: close\r\n\r\n",
                          path, host, unsigned(port));
    else
        n = std::snprintf(client->request, capacity,
                          "POST %s HTTP/1.1\r\nHost: %s:%u\r\nUser-Agent: skiff-net\r\nContent-Type: text/xml; "
                          "charset=\"utf-8\"\r\nSOAPAction: \"%s\"\r\nContent-Length: %u\r\nConnection: close\r\n\r\n%s",
                          path, host, unsigned(port), soap_action, unsigned(std::strlen(b)), b);
    // A cut request could announce more body than it carries, so it is given up rather than sent.
    if (n < 0 || size_t(n) >= capacity) {
        http_reset(client);
        return -1;
    }
    client->request_length = uint64_t(n);
    client->socket = plat_tcp_socket();
    if (client->socket == SKNT_SOCKET_INVALID || plat_tcp_connect_start(client->socket, &to) != 0) {
        http_reset(client);
        return -1;
    }
    // One deadline covers the whole exchange, not each phase. A start at 10000 with 3000 gives
    // 13000; a negative timeout counts as 0 and expires on the first pump.
    client->deadline = sknt_os_monotonic_ms() + uint64_t(timeout_ms < 0 ? 0 : timeout_ms);
    client->state = SKNT_HTTP_CONNECTING;
    return 0;
}

// Falls from one phase into the next, so a single call can connect, send and read when the socket
// allows it. It returns once the socket would block, and sent and received tell the next call
// where to go on.
uint32_t http_pump(SkntHttpClient* client)
{
    if (!client)
        return SKNT_HTTP_FAILED;
    SkntHttpClient* c = client;
    if (c->state == SKNT_HTTP_IDLE || c->state == SKNT_HTTP_ANSWERED || c->state == SKNT_HTTP_FAILED)
        return c->state;
    if (sknt_os_monotonic_ms() >= c->deadline) {
        // Bytes still waiting in the socket are not read at this point; the answer is what earlier
        // calls stored.
        if (c->state == SKNT_HTTP_RECEIVING && c->header_end)
            return end_reception(c);
        return fail(c);
    }
    if (c->state == SKNT_HTTP_CONNECTING) {
        const int r = plat_tcp_connect_ready(c->socket);
        if (r < 0)
            return fail(c);
        if (r == 0)
            return c->state;
        c->state = SKNT_HTTP_SENDING;
    }
    if (c->state == SKNT_HTTP_SENDING) {
        while (c->sent < c->request_length) {
            int would_block = 0;
            const long n = plat_tcp_send_now(c->socket, c->request + c->sent, size_t(c->request_length - c->sent),
                                             &would_block);
            if (n < 0 && would_block)
                return c->state;
            if (n <= 0)
                return fail(c);
            c->sent += uint64_t(n);
        }
        c->state = SKNT_HTTP_RECEIVING;
    }
    while (c->received < k_receive_limit) {
        int would_block = 0;
        const long n = plat_tcp_recv_now(c->socket, c->response + c->received, size_t(k_receive_limit - c->received),
                                         &would_block);
        if (n < 0 && would_block)
            return c->state;
        // An error after the headers counts as the end of the answer, like a close by the peer.
        if (n < 0) {
            if (!c->header_end)
                return fail(c);
            return end_reception(c);
        }
        if (n == 0)
            return end_reception(c);
        c->received += uint64_t(n);
        scan_headers(c);
        // With headers ending at 120 and a length of 500, the answer is complete at 620 bytes. A
        // length of 0 leaves the end to the close, the deadline or the full buffer.
        if (c->header_end && c->content_length && c->received >= c->header_end + c->content_length)
            return end_reception(c);
    }
    return end_reception(c);
}

// Returns a pointer into the response buffer, not a copy: the next successful http_begin leads to
// it being overwritten, and sknt_http_client_free frees it. length is untouched when the result is
// null.
const char* sknt_http_body(const SkntHttpClient* client, size_t* length)
{
    if (!client || client->state != SKNT_HTTP_ANSWERED || !client->response)
        return nullptr;
    const char* body = nullptr;
    size_t n = 0;
    if (!sknt_hr_http_split(client->response, size_t(client->received), nullptr, &body, &n))
        return nullptr;
    if (length)
        *length = n;
    return body;
}
