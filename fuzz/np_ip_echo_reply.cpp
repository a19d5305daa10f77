// The IP-echo service's reply as the launcher reads its public address from it: any bytes, cut
// at the first NUL as the receive hands them on, into output buffers of every small size.
#include "netplay/lobby/np_backend.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1023)
        size = 1023;
    const std::string reply(reinterpret_cast<const char*>(data), size);
    char out[80];
    for (size_t cap : {size_t(1), size_t(8), size_t(16), size_t(64)}) {
        std::memset(out, 'x', sizeof out);
        if (ae_np_parse_ip_echo_reply(reply.c_str(), out, cap)) {
            const size_t n = std::strlen(out);
            if (n >= cap || n > 63)
                __builtin_trap();
            for (size_t i = 0; i < n; i++)
                if (!((out[i] >= '0' && out[i] <= '9') || out[i] == '.'))
                    __builtin_trap();
        }
        for (size_t i = cap; i < sizeof out; i++)
            if (out[i] != 'x')
                __builtin_trap();
    }
    return 0;
}
