// Fuzz target for the lobby client's frame reader: the input is what a server sent after the
// upgrade, fed into the receive buffer in pieces (the first byte picks the piece size) as the
// pump receives it. Frames of any length, opcode, mask bit and 64-bit form must be handled,
// dropped or discarded without reading or writing past the buffer.
#include <cstdint>
#include <cstring>

#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    lobby_client_reset_keep_identity();
    g_lc.tcp_connected = 1;
    g_lc.ws_open = 1; // no socket: a pong answer fails quietly
    const size_t piece = 1 + size_t(data[0]) * 97;
    for (size_t at = 1; at < size && g_lc.ws_open;) {
        const size_t room = PSX_LOBBY_RX_MAX - size_t(g_lc.rx_len);
        if (room == 0)
            break; // the pump disconnects here
        size_t n = size - at < piece ? size - at : piece;
        n = n < room ? n : room;
        std::memcpy(g_lc.rx_buf + g_lc.rx_len, data + at, n);
        g_lc.rx_len += n;
        at += n;
        drain_ws_pending();
    }
    return 0;
}
