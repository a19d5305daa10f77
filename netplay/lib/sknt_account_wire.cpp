// The sign-in's texts and its one HTTP exchange. A connect is bounded to 5 s, as are the
// send and every receive, so a worker never hangs on a silent server.
#include "netplay/lib/sknt_account_wire.h"

#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_sha256.h"
#include "platform/plat_tcp.h"
#include "platform/plat_udp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns a lobby URL and a stored record line into the pieces of a sign-in, builds the JSON body
// and the proof, and carries out the POST. http_post lays out the whole request through
// sknt_account_request before it connects, then sends it and collects the reply until the stream
// ends or its buffer is full. json_str can then pick single members out of the returned body. No
// state is kept here between calls; text results go into the caller's buffers, where they are
// either cut to fit or refused.
constexpr int k_io_ms = 5000;

// from needs no NUL of its own, since length sets its end. With length 10 and out_size 4, three
// bytes and a NUL are written; with out_size 0, out is left untouched.
void copy_cut(char* out, size_t out_size, const char* from, size_t length)
{
    if (!out_size)
        return;
    if (length > out_size - 1)
        length = out_size - 1;
    std::memcpy(out, from, length);
    out[length] = 0;
}

} // namespace

void sknt_account_parse_url(const char* url, char* host, size_t host_size, int* port)
{
    if (host_size)
        host[0] = 0;
    *port = SKNT_ACCOUNT_DEFAULT_PORT;
    if (!url)
        return;
    if (std::strncmp(url, "ws://", 5) == 0)
        url += 5;
    else if (std::strncmp(url, "wss://", 6) == 0)
        url += 6;
    size_t end = std::strcspn(url, "/");
    const char* colon = nullptr;
    for (size_t i = 0; i < end; ++i)
        if (url[i] == ':')
            colon = url + i;
    // The last colon in "[::1]" has a "]" after it and belongs to the address, so the host stays
    // whole. In "[::1]:9000" the last colon stands behind the bracket and starts a port.
    if (colon && !std::memchr(colon, ']', size_t(url + end - colon))) {
        const std::string digits(colon + 1, url + end);
        char* stop = nullptr;
        const long value = std::strtol(digits.c_str(), &stop, 10);
        if (!digits.empty() && *stop == 0 && value > 0 && value < 65536)
            *port = int(value);
        // The host ends at the colon even when the port text was turned down: "lobby:99999/x"
        // gives host "lobby" and port 8765.
        end = size_t(colon - url);
    }
    copy_cut(host, host_size, url, end);
}

int sknt_account_parse_record(const char* line, size_t size, char* id, size_t id_size, char* secret,
                              size_t secret_size)
{
    if (id_size)
        id[0] = 0;
    if (secret_size)
        secret[0] = 0;
    if (size > SKNT_ACCOUNT_RECORD_READ)
        size = SKNT_ACCOUNT_RECORD_READ;
    size_t end = 0;
    while (end < size && line[end] && line[end] != '\r' && line[end] != '\n')
        ++end;
    const void* space = std::memchr(line, ' ', end);
    if (!space)
        return 0;
    const size_t at = size_t(static_cast<const char*>(space) - line);
    copy_cut(id, id_size, line, at);
    // Only the first space divides the line, so "ab cd ef" gives the id "ab" and the secret "cd
    // ef".
    copy_cut(secret, secret_size, line + at + 1, end - at - 1);
    // Both buffers must have room for at least one byte, because their first characters are read
    // here whatever the sizes were.
    return id[0] && secret[0];
}

// This is a text search, not a JSON parser: it takes the first place where the quoted name occurs,
// at whatever depth. If the value there is not a string, the result is 0 and later occurrences are
// not tried.
int json_str(const char* text, const char* name, char* out, size_t out_size)
{
    if (!out_size)
        return 0;
    out[0] = 0;
    if (!text || !name)
        return 0;
    const std::string quoted = "\"" + std::string(name) + "\"";
    const char* p = std::strstr(text, quoted.c_str());
    if (!p)
        return 0;
    p = std::strchr(p + quoted.size(), ':');
    if (!p)
        return 0;
    ++p;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    if (*p != '"')
        return 0;
    ++p;
    size_t n = 0;
    // The bound leaves room for the NUL. A longer value is cut there and still counts as found.
    while (*p && *p != '"' && n + 1 < out_size) {
        char c = *p++;
        if (c == '\\' && *p) {
            c = *p++;
            c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
        out[n++] = c;
    }
    out[n] = 0;
    return n > 0;
}

int sknt_account_body(char* out, size_t out_size, const char* const* names, const char* const* values, int count)
{
    std::string body = "{";
    for (int i = 0; i < count; ++i) {
        body += i ? ",\"" : "\"";
        body += names[i];
        body += "\":\"";
        for (const char* v = values[i] ? values[i] : ""; *v; ++v) {
            // The cast keeps UTF-8 bytes from 0x80 up, which would be negative, and so dropped,
            // where char is signed.
            if (static_cast<unsigned char>(*v) < 32)
                continue;
            if (*v == '"' || *v == '\\')
                body += '\\';
            body += *v;
        }
        body += '"';
    }
    body += '}';
    // The size test comes before the copy, so on -1 out has not been written.
    if (body.size() + 1 > out_size)
        return -1;
    std::memcpy(out, body.c_str(), body.size() + 1);
    return int(body.size());
}

int sknt_account_request(char* out, size_t out_size, const char* host, int port, const char* path, const char* body)
{
    const int n = std::snprintf(out, out_size,
                                "POST %s HTTP/1.1\r\nHost: %s:%d\r\nContent-Type: application/json\r\n"
                                "Content-Length: %d\r\nConnection: close\r\n\r\n%s",
                                path, host, port, int(std::strlen(body)), body);
    // snprintf returns the length the full text needs, so a cut request shows up as n >= out_size.
    if (n < 0 || size_t(n) > SKNT_ACCOUNT_REQUEST_MAX || size_t(n) >= out_size)
        return -1;
    return n;
}

void sknt_account_proof(const char* secret, const char* nonce, char proof[65])
{
    uint8_t digest[32];
    char key[65];
    sknt_sha256_compute(secret, std::strlen(secret), digest);
    sknt_hex_lower(digest, 32, key);
    // The HMAC key is the 64 hex characters without their NUL; the 32 raw bytes would give a
    // different proof.
    sknt_hmac_sha256(key, 64, nonce, std::strlen(nonce), digest);
    sknt_hex_lower(digest, 32, proof);
    std::memset(key, 0, sizeof key);
    std::memset(digest, 0, sizeof digest);
}

int http_post(const char* host, int port, const char* path, const char* body, char* answer, size_t answer_size)
{
    if (answer && answer_size)
        answer[0] = 0;
    sknt_os_startup();
    char request[SKNT_ACCOUNT_REQUEST_MAX + 1];
    const int length = sknt_account_request(request, sizeof request, host, port, path, body);
    if (length < 0)
        return -3; // a request over the limit never goes out cut
    // A bracketed IPv6 literal is the URL's spelling; the resolver takes the address inside.
    std::string name = host;
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    int failure = 0;
    const int64_t s = plat_tcp_connect_bounded(name.c_str(), std::to_string(port).c_str(), k_io_ms, &failure);
    if (s < 0) {
        std::memset(request, 0, sizeof request);
        return failure == 1 ? -1 : -2;
    }
    bool sent = length > 0;
    // A send may take only part of the request: if 200 of 300 bytes go out, the next round starts
    // at byte 200. Zero or a negative result ends the loop as a failure.
    for (int at = 0; sent && at < length;) {
        const long n = plat_tcp_send(s, request + at, size_t(length - at), k_io_ms);
        sent = n > 0;
        at += sent ? int(n) : 0;
    }
    std::memset(request, 0, sizeof request); // it holds the proof
    if (!sent) {
        plat_socket_close(s);
        return -3;
    }
    char reply[SKNT_ACCOUNT_ANSWER_MAX + 1];
    size_t got = 0;
    while (got < SKNT_ACCOUNT_ANSWER_MAX) {
        // The time limit holds for each receive, so a reply arriving in pieces can take longer in
        // total. A close, an error and a timeout all end the loop alike, and whatever arrived by
        // then is used.
        const long n = plat_tcp_recv(s, reply + got, SKNT_ACCOUNT_ANSWER_MAX - got, k_io_ms);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    plat_socket_close(s);
    reply[got] = 0;
    if (got < 12)
        return -4;
    // "HTTP/1.1 " is nine characters, so the status starts at index 9, and its three digits make
    // up the 12 bytes demanded above.
    const int status = std::atoi(reply + 9);
    const char* split = std::strstr(reply, "\r\n\r\n");
    if (answer && answer_size && split)
        copy_cut(answer, answer_size, split + 4, std::strlen(split + 4));
    std::memset(reply, 0, sizeof reply);
    return status;
}

void sknt_account_redact(const char* body, char* out, size_t out_size)
{
    std::string text = body ? body : "";
    for (const char* name : { "\"session\"", "\"netplay_secret\"" }) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
            size_t p = text.find(':', at + std::strlen(name));
            // Without a colon after this occurrence there can be none after a later one, so the
            // search for this name ends.
            if (p == std::string::npos)
                break;
            ++p;
            while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' || text[p] == '\n'))
                ++p;
            if (p >= text.size() || text[p] != '"')
                continue;
            size_t q = p + 1;
            // A backslash takes the next character with it, so an escaped quote inside the value
            // does not end it early.
            while (q < text.size() && text[q] != '"')
                q += text[q] == '\\' && q + 1 < text.size() ? 2 : 1;
            // When the closing quote is absent, as in a cut answer, everything to the end of the
            // text is replaced.
            text.replace(p + 1, (q < text.size() ? q : text.size()) - p - 1, "***");
        }
    }
    copy_cut(out, out_size, text.c_str(), text.size());
}
