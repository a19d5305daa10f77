// A minimal non-blocking HTTP/1.1 client for the port-opening job: one GET (the router's
// device description) or one SOAP POST in flight, over one connection closed after the
// answer. It never blocks: http_pump advances the connection by what the socket allows now
// and the owner calls it from its own loop until the request is answered, fails or passes its
// deadline. The answer is read into a 64 KiB buffer kept for the client's life, up to its
// Content-Length or the close (chunked bodies are not decoded). One thread, the owner's.
#pragma once

#include "netplay/lib/sknt_os.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t SKNT_HTTP_RESPONSE_BYTES = 64 * 1024;

enum : uint32_t {
    SKNT_HTTP_IDLE = 0,
    SKNT_HTTP_CONNECTING = 1,
    SKNT_HTTP_SENDING = 2,
    SKNT_HTTP_RECEIVING = 3,
    SKNT_HTTP_ANSWERED = 4,
    SKNT_HTTP_FAILED = 5,
};

struct SkntHttpClient {
    uint32_t state;
    SkntSocket socket;      // SKNT_SOCKET_INVALID when none
    char* request;          // formatted per request
    uint64_t request_length;
    uint64_t sent;
    char* response;         // SKNT_HTTP_RESPONSE_BYTES, terminated once answered
    uint64_t received;
    uint64_t content_length; // 0 when the answer has none
    uint64_t header_end;     // offset of the body, 0 until found
    uint64_t deadline;       // sknt_os_monotonic_ms after which the request fails
    uint32_t status;
};

// A client with no request and no socket (the owner's record may also start zeroed with the
// socket set invalid).
void sknt_http_client_init(SkntHttpClient* client);
// Starts a GET (soap_action null) or a SOAP POST of body (null: empty) to url: 0 when under
// way, -1 when the URL does not parse or resolve, memory runs out or the connection cannot
// start (the client is then reset).
int http_begin(SkntHttpClient* client, const char* url, const char* soap_action, const char* body, int timeout_ms);
// One step without waiting; the client's state after it.
uint32_t http_pump(SkntHttpClient* client);
// Closes the connection and frees the request; the response buffer stays.
void http_reset(SkntHttpClient* client);
// http_reset, then the response buffer freed.
void sknt_http_client_free(SkntHttpClient* client);
// An answered request's body (after the headers; what arrived, terminated), or null.
const char* sknt_http_body(const SkntHttpClient* client, size_t* length);
