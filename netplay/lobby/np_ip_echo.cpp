// The IP-echo service's reply read for this machine's public address: outside input, so the
// reader is bounded by the text and the output buffer alone (fuzz/np_ip_echo_reply.cpp).
#include "netplay/lobby/np_backend.h"

#include <cstdio>
#include <cstring>

int32_t ae_np_parse_ip_echo_reply(const char* reply, char* out, size_t size)
{
    if (!reply || !out || size == 0)
        return 0;
    const char* body = std::strstr(reply, "\r\n\r\n");
    const char* p = body ? body + 4 : reply;
    const auto in_run = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    while (*p && !in_run(*p))
        p++;
    size_t run = 0;
    while (run < 63 && in_run(p[run]))
        run++;
    if (run == 0)
        return 0;
    std::snprintf(out, size, "%.*s", int(run), p);
    return 1;
}
