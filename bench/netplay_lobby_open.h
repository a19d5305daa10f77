// An open lobby connection over loopback for the lobby benchmarks: the client's socket in
// place of an upgraded connection, server the far end; closed again at the end.
#pragma once

#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_state.h"
#include "platform/plat_tcp.h"
#include "platform/plat_udp.h"

#include <string>

struct Open {
    int64_t server = -1;
    Open()
    {
        const int64_t l = plat_tcp_socket();
        plat_tcp_bind_loopback_listen(l, 0, 1);
        const std::string port = std::to_string(plat_tcp_local_port(l));
        const int64_t client = plat_tcp_connect_bounded("127.0.0.1", port.c_str(), 2000, nullptr);
        server = plat_tcp_accept(l, 2000);
        plat_socket_close(l);
        lobby_client_reset_keep_identity();
        plat_socket_set_nonblocking(client);
        g_lc.sock = client;
        g_lc.tcp_connected = 1;
        g_lc.ws_open = 1;
    }
    ~Open()
    {
        psx_lobby_disconnect();
        plat_socket_close(server);
    }
};
