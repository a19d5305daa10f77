// The lobby connection: the URL, the connect worker and the hand-over of its socket, the
// HTTP upgrade (its accept value checked), the op queue, the non-blocking frame reader of the
// pump, disconnecting and the reset that keeps the identity.
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_automatch.h"
#include "netplay/lobby/lobby_conn.h"

#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_ws.h"
#include "platform/plat_tcp.h"
#include "platform/plat_udp.h"
#include "runtime/core/util/psx_switches.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <type_traits>

// Opens and runs the WebSocket link to the lobby server. A worker thread makes the TCP connect and
// sends the upgrade request, then publishes its socket through atomics. The pump, on the caller's
// thread, adopts that socket, checks the answer, writes queued ops and passes text frames to the
// JSON handler. Connecting and disconnecting both advance a generation number, so the result of an
// abandoned attempt is closed instead of adopted. Ending the link resets g_lc except for the
// identity.
PsxLobbyClient g_lc;

namespace {

constexpr int k_connect_wait_ms = 3000;
constexpr int k_default_port = 8765;
constexpr size_t k_host_part_max = 191;

std::atomic<int> g_lc_tcp_connecting{0};
std::atomic<int> g_connect_cancel{0};
// The worker stores this last: once it reads 1, the return code, socket and generation are in
// place.
std::atomic<int> g_connect_worker_done{0};
std::atomic<int> g_connect_worker_rc{-1};
std::atomic<int64_t> g_connect_worker_fd{-1};
// Number of the current attempt. A worker compares it with the number it was started with to learn
// that it was abandoned.
std::atomic<int> g_connect_gen{0};
std::atomic<int> g_connect_worker_gen{0};
// Stays set until the worker is joined, which can be some time after a disconnect gave up on it.
std::thread* g_connect_thread = nullptr;

void copy_text(char* dst, size_t cap, const char* src)
{
    std::snprintf(dst, cap, "%s", src ? src : "");
}

// The fields of a reset record that are not zero, over a record that is all zero.
void fill_reset_record(const char* name, const char* fp, const char* game, const char* version)
{
    // lobby_connected accepts any socket from 0 up, so a zeroed record needs -1 to mean none.
    g_lc.sock = -1;
    copy_text(g_lc.display_name, sizeof g_lc.display_name, name);
    copy_text(g_lc.disc_fp, sizeof g_lc.disc_fp, fp);
    copy_text(g_lc.game_name, sizeof g_lc.game_name, game);
    copy_text(g_lc.game_version, sizeof g_lc.game_version, version[0] ? version : "1.0.17");
    for (int& r : g_lc.member_rtt_ms)
        r = -1;
    g_lc.next_rtt_ping_ms = 0;
    psx_lobby_caps_reset(&g_lc.caps); // what a match start reads outside a room
}

// The record starts out reset, with its identity defaults. Static storage is already zero, so
// the start does not clear it again (that wrote every page of a record most runs never use).
static_assert(std::is_trivially_default_constructible_v<PsxLobbyClient>, "a static record starts all zero");
const bool s_record_ready = (fill_reset_record("", "", "", ""), true);

// Skips 0, the value both generation counters start with, so no attempt is numbered like an unset
// result.
void advance_gen(void)
{
    int g = g_connect_gen.load() + 1;
    if (g == 0)
        g = 1;
    g_connect_gen.store(g);
}

// Publishes 0 with an open socket, or a negative code with no socket: -1 abandoned, -2 or -3
// connect failed, -4 request not sent.
void lobby_connect_worker(int gen)
{
    int rc;
    int64_t fd = -1;
    char port[16];
    std::snprintf(port, sizeof port, "%d", g_lc.url_port);
    int failure = 0;
    fd = plat_tcp_connect_bounded(g_lc.url_host, port, k_connect_wait_ms, &failure);
    if (fd < 0) {
        rc = failure == 1 ? -2 : -3;
    } else if (g_connect_gen.load() != gen || g_connect_cancel.load()) {
        // The connect can take up to 3,000 ms, long enough for a disconnect, so the attempt is
        // checked again before anything is sent.
        plat_socket_close(fd);
        fd = -1;
        rc = -1;
    } else {
        char req[512];
        const int n = std::snprintf(req, sizeof req,
                                    "GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n",
                                    g_lc.url_path[0] ? g_lc.url_path : "/", g_lc.url_host, g_lc.url_port, g_lc.ws_key);
        // A request that does not fit its 512 bytes is not sent in part; it counts as a failed
        // send.
        const bool sent = n > 0 && size_t(n) < sizeof req && plat_tcp_send_all(fd, req, size_t(n), k_connect_wait_ms) == 0;
        if (g_connect_gen.load() != gen || g_connect_cancel.load()) {
            rc = -1;
        } else {
            rc = sent ? 0 : -4;
        }
        if (rc != 0) {
            plat_socket_close(fd);
            fd = -1;
        }
    }
    // A connect that failed after being abandoned reports the abandonment, not the failure.
    if (fd < 0 && (g_connect_gen.load() != gen || g_connect_cancel.load()))
        rc = -1;
    g_connect_worker_fd.store(fd);
    g_connect_worker_rc.store(rc);
    g_connect_worker_gen.store(gen);
    g_connect_worker_done.store(1);
}

// Collects the worker's result on the caller's thread. It returns at once while the worker is
// still busy, so the join below waits only for a thread that is about to end.
void lobby_finish_connect_worker(void)
{
    if (!g_connect_worker_done.load())
        return;
    if (g_connect_thread) {
        g_connect_thread->join();
        delete g_connect_thread;
        g_connect_thread = nullptr;
    }
    // Taking the socket out of the atomic leaves -1 behind, so no later call can close it a second
    // time.
    const int64_t fd = g_connect_worker_fd.exchange(-1);
    const int rc = g_connect_worker_rc.load();
    const int gen = g_connect_worker_gen.load();
    g_connect_worker_done.store(0);
    g_lc_tcp_connecting.store(0);
    // A result from an older generation is refused even when its connect succeeded, and its socket
    // is closed here.
    if (rc != 0 || gen != g_connect_gen.load() || fd < 0) {
        if (fd >= 0)
            plat_socket_close(fd);
        return;
    }
    g_lc.sock = fd;
    // The pump reads until the socket would block, so reads must return at once from here on.
    plat_socket_set_nonblocking(fd);
    plat_tcp_peer_ip(fd, g_lc.server_ip, sizeof g_lc.server_ip);
    if (g_lc.server_ip[0] && std::strcmp(g_lc.server_ip, g_lc.url_host) != 0)
        std::fprintf(stderr, "psx_lobby: WS connected peer %s (url host %s)\n", g_lc.server_ip, g_lc.url_host);
    g_lc.tcp_connected = 1;
    g_lc.ws_open = 0;
    g_lc.handshake_len = 0;
}

// The position of "\r\n\r\n" in the first len bytes of buf, or -1.
long blank_line(const char* buf, size_t len)
{
    // Written as i + 4 <= len because len - 4 would wrap around for fewer than four bytes.
    for (size_t i = 0; i + 4 <= len; i++)
        if (std::memcmp(buf + i, "\r\n\r\n", 4) == 0)
            return long(i);
    return -1;
}

// The 101 status and a Sec-WebSocket-Accept equal to the key's (header names without case).
bool upgrade_accepted(const char* head, size_t len)
{
    const char* sp = static_cast<const char*>(std::memchr(head, ' ', len));
    // The digit test turns away a longer number that only starts with 101, such as 1010.
    if (!sp || std::strncmp(head, "HTTP/", 5) != 0 || std::strncmp(sp + 1, "101", 3) != 0 ||
        std::isdigit(static_cast<unsigned char>(sp[4])))
        return false;
    char want[SKNT_WS_ACCEPT_SIZE];
    if (sknt_ws_accept_key(g_lc.ws_key, want) != 0)
        return false;
    static const char k_name[] = "sec-websocket-accept:";
    const char* end = head + len;
    for (const char* line = head; line < end;) {
        const char* eol = line;
        while (eol < end && *eol != '\r' && *eol != '\n')
            eol++;
        const size_t n = size_t(eol - line);
        bool match = n >= sizeof k_name - 1;
        for (size_t i = 0; match && i < sizeof k_name - 1; i++)
            match = std::tolower(static_cast<unsigned char>(line[i])) == k_name[i];
        if (match) {
            const char* v = line + sizeof k_name - 1;
            while (v < eol && (*v == ' ' || *v == '\t'))
                v++;
            const char* ve = eol;
            while (ve > v && (ve[-1] == ' ' || ve[-1] == '\t'))
                ve--;
            // The header name was matched without case, but base64 text is case-sensitive, so the
            // value must match exactly. The first such header decides.
            return size_t(ve - v) == SKNT_WS_ACCEPT_SIZE - 1 && std::memcmp(v, want, SKNT_WS_ACCEPT_SIZE - 1) == 0;
        }
        line = eol;
        while (line < end && (*line == '\r' || *line == '\n'))
            line++;
    }
    return false;
}

// The upgrade answer: 1 once open, 0 waiting, -1 disconnected.
int read_upgrade(void)
{
    // One byte stays free for the terminating zero. With no room left the read counts as failed
    // and the connection is dropped.
    const size_t room = PSX_LOBBY_HANDSHAKE_SIZE - 1 - size_t(g_lc.handshake_len);
    int would_block = 0;
    const long n = room ? plat_tcp_recv_now(g_lc.sock, g_lc.handshake_buf + g_lc.handshake_len, room, &would_block)
                        : -1;
    if (n < 0 && would_block)
        return 0;
    if (n <= 0) {
        psx_lobby_disconnect();
        return -1;
    }
    g_lc.handshake_len += uint64_t(n);
    g_lc.handshake_buf[g_lc.handshake_len] = 0;
    const long at = blank_line(g_lc.handshake_buf, size_t(g_lc.handshake_len));
    if (at < 0) {
        if (g_lc.handshake_len >= PSX_LOBBY_HANDSHAKE_SIZE - 1) {
            psx_lobby_disconnect();
            return -1;
        }
        return 0;
    }
    // Adding 2 keeps the line break of the last header and leaves out the empty line.
    if (!upgrade_accepted(g_lc.handshake_buf, size_t(at) + 2)) {
        psx_lobby_disconnect();
        return -1;
    }
    g_lc.ws_open = 1;
    // Frames may arrive right behind the answer. With 150 bytes read and the blank line at 125,
    // the 150 - 125 - 4 = 21 bytes left over start rx_buf.
    const size_t rest = size_t(g_lc.handshake_len) - size_t(at) - 4;
    std::memcpy(g_lc.rx_buf, g_lc.handshake_buf + at + 4, rest);
    g_lc.rx_len = rest;
    g_lc.handshake_len = 0;
    // Ops queued while connecting go out before the first frames are handled.
    flush_pending();
    drain_ws_pending();
    return 1;
}

} // namespace

// Holds from the TCP connect on, before the upgrade is done; ws_open tells whether frames can
// pass.
int lobby_connected(void) { return g_lc.tcp_connected && g_lc.sock >= 0; }

void lobby_client_reset_keep_identity(void)
{
    // The identity is copied out first because the memset wipes the fields it comes from. The
    // socket is not closed here, so callers close it before the reset.
    char name[64], fp[65], game[64], version[64];
    copy_text(name, sizeof name, g_lc.display_name);
    copy_text(fp, sizeof fp, g_lc.disc_fp);
    copy_text(game, sizeof game, g_lc.game_name);
    copy_text(version, sizeof version, g_lc.game_version);
    std::memset(&g_lc, 0, sizeof g_lc);
    fill_reset_record(name, fp, game, version);
}

// A URL without a scheme is accepted too: host:9000/room gives host, port 9000 and path /room.
// Without a port, 8765 is used.
int parse_ws_url(const char* url, char* host, size_t host_size, int* port, char* path, size_t path_size)
{
    if (!url)
        return -1;
    if (std::strncmp(url, "wss://", 6) == 0)
        return -1;
    if (std::strncmp(url, "ws://", 5) == 0)
        url += 5;
    const char* slash = std::strchr(url, '/');
    char part[k_host_part_max + 1];
    const size_t hl = slash ? size_t(slash - url) : std::strlen(url);
    std::snprintf(part, sizeof part, "%.*s", int(hl < k_host_part_max ? hl : k_host_part_max), url);
    std::snprintf(path, path_size, "%.127s", slash ? slash : "/");
    char* colon = std::strrchr(part, ':');
    if (colon && !std::strchr(part, ']')) {
        *port = int(std::strtol(colon + 1, nullptr, 10));
        *colon = 0;
    } else {
        *port = k_default_port;
    }
    std::snprintf(host, host_size, "%.127s", part);
    return 0;
}

const char* psx_lobby_default_url(void)
{
    const char* env = psx_switch_text("PSX_NET_LOBBY_URL");
    // A switch that is set but empty counts as not set.
    return env && *env ? env : PSX_LOBBY_DEFAULT_URL;
}

int psx_lobby_connect(const char* url)
{
    if (lobby_connected() || g_lc_tcp_connecting.load())
        return 0;
    // A thread still here belongs to an attempt that a disconnect abandoned. Joining it may wait
    // for its bounded connect or send, but keeps two workers from sharing the atomics.
    if (g_connect_thread) {
        g_connect_cancel.store(1);
        if (!g_connect_worker_done.load()) {
            g_connect_thread->join();
            delete g_connect_thread;
            g_connect_thread = nullptr;
        }
        lobby_finish_connect_worker();
        // A result published after the join above is stale: drop it.
        if (g_connect_worker_done.load()) {
            const int64_t fd = g_connect_worker_fd.exchange(-1);
            if (fd >= 0)
                plat_socket_close(fd);
            g_connect_worker_done.store(0);
        }
    }
    if (!g_lc.launch_pending)
        psx_lobby_set_ice_signal_accept(0);
    if (g_lc.sock >= 0)
        plat_socket_close(g_lc.sock);
    lobby_connectivity_leave();
    // The reset comes before parsing, since it would wipe the host, port and path written below.
    lobby_client_reset_keep_identity();
    sknt_os_startup();
    const char* chosen = url ? url : psx_lobby_default_url();
    if (parse_ws_url(chosen, g_lc.url_host, sizeof g_lc.url_host, &g_lc.url_port, g_lc.url_path,
                     sizeof g_lc.url_path) != 0)
        return -1;
    uint8_t raw[16];
    if (sknt_os_random_bytes(raw, sizeof raw) != 0)
        return -1;
    // 16 bytes become 24 base64 characters, which fit ws_key with their terminating zero.
    sknt_base64(raw, sizeof raw, g_lc.ws_key);
    g_connect_cancel.store(0);
    g_connect_worker_done.store(0);
    g_connect_worker_rc.store(-1);
    g_connect_worker_fd.store(-1);
    // The number advances before the thread starts, so the worker is given the one it will be
    // checked against.
    advance_gen();
    g_lc_tcp_connecting.store(1);
    try {
        g_connect_thread = new std::thread(lobby_connect_worker, g_connect_gen.load());
    } catch (...) {
        g_connect_thread = nullptr;
        // Left at 1, this would make later connects return 0 without starting anything.
        g_lc_tcp_connecting.store(0);
        return -3;
    }
    return 0;
}

int psx_lobby_connected(void) { return lobby_connected(); }

// Also true after a disconnect while the abandoned worker has not been joined yet.
int psx_lobby_connecting(void)
{
    return g_lc_tcp_connecting.load() || g_connect_thread != nullptr || g_connect_worker_done.load();
}

void psx_lobby_disconnect(void)
{
    g_connect_cancel.store(1);
    // Advancing before the collection below makes a socket that has just arrived stale, so it is
    // closed and not adopted. A worker still running is left for a later pump or connect to join.
    advance_gen();
    g_lc_tcp_connecting.store(0);
    lobby_finish_connect_worker();
    if (!g_lc.launch_pending)
        psx_lobby_set_ice_signal_accept(0);
    if (g_lc.sock >= 0)
        plat_socket_close(g_lc.sock);
    lobby_connectivity_leave();
    automatch_welcome_reset();
    lobby_client_reset_keep_identity();
}

int queue_send(const char* text)
{
    if (!text || g_lc.pending_count >= PSX_LOBBY_QUEUE_SLOTS || std::strlen(text) > PSX_LOBBY_OP_MAX)
        return 0;
    // The length was checked against PSX_LOBBY_OP_MAX, and each slot has one byte more for the
    // terminating zero.
    std::memcpy(g_lc.pending[g_lc.pending_count++], text, std::strlen(text) + 1);
    return 1;
}

void flush_pending(void)
{
    // Until the upgrade is done ops stay queued and keep their order.
    if (!g_lc.ws_open)
        return;
    for (int i = 0; i < g_lc.pending_count; i++)
        sknt_ws_write_text(g_lc.sock, g_lc.pending[i], 1);
    g_lc.pending_count = 0;
}

// 0 means the op was accepted into the queue, not that the server has received it.
int lobby_send_op(const char* text)
{
    if (!queue_send(text))
        return -1;
    flush_pending();
    return 0;
}

namespace {

// An open connection ended from the other side (its close frame, the peer gone, a read error,
// a full buffer): the room and list are gone, and the pages show why.
void connection_lost(void)
{
    psx_lobby_disconnect();
    psx_lobby_set_last_error("lobby_connection_lost");
}

} // namespace

void drain_ws_pending(void)
{
    static char text[PSX_LOBBY_OP_MAX + 1];
    // Two bytes are the shortest frame header, so fewer than that wait for the next read.
    while (g_lc.ws_open && g_lc.rx_len >= 2) {
        const uint8_t* b = g_lc.rx_buf;
        size_t len = b[1] & 0x7F, hdr = 2;
        if ((b[1] & 0x80) || len == 127) {
            g_lc.rx_len = 0;
            return;
        }
        // 126 announces a 16-bit length, high byte first: bytes 1 and 44 give 256 + 44 = 300,
        // after a header of 4.
        if (len == 126) {
            if (g_lc.rx_len < 4)
                return;
            len = size_t(b[2]) << 8 | b[3];
            hdr = 4;
        }
        if (g_lc.rx_len < hdr + len)
            return;
        const int opcode = b[0] & 0x0F;
        // A frame of 17,807 to 17,819 bytes fits rx_buf but not text, so it is consumed without
        // being handled.
        if (opcode == 1 && len <= PSX_LOBBY_OP_MAX) {
            std::memcpy(text, b + hdr, len);
            text[len] = 0;
        }
        if (opcode == 9) // a server that pings closes a connection that does not answer
            sknt_ws_write_frame(g_lc.sock, 0xA, b + hdr, len, 1);
        // The frame leaves rx_buf before it is acted on. Handling it may disconnect and reset the
        // record, and lengths taken from rx_len afterwards would be wrong; the loop then stops on
        // ws_open.
        g_lc.rx_len -= hdr + len;
        std::memmove(g_lc.rx_buf, g_lc.rx_buf + hdr + len, size_t(g_lc.rx_len));
        if (opcode == 8) {
            connection_lost();
            return;
        }
        if (opcode == 1 && len <= PSX_LOBBY_OP_MAX)
            handle_server_json(text);
    }
}

namespace {

// Reads until the socket would block: false when the connection ended (a read error, the
// peer closing or a full buffer).
bool read_frames(void)
{
    while (lobby_connected() && g_lc.ws_open) {
        // Complete frames were drained before this test, so a full buffer holds one frame that can
        // never fit.
        if (g_lc.rx_len >= PSX_LOBBY_RX_MAX) {
            connection_lost();
            return false;
        }
        int would_block = 0;
        const long n = plat_tcp_recv_now(g_lc.sock, g_lc.rx_buf + g_lc.rx_len, PSX_LOBBY_RX_MAX - size_t(g_lc.rx_len),
                                         &would_block);
        if (n < 0 && would_block)
            return true;
        if (n <= 0) {
            connection_lost();
            return false;
        }
        g_lc.rx_len += uint64_t(n);
        // Draining after each read frees room for the next one and may close the connection, which
        // the loop condition notices.
        drain_ws_pending();
    }
    return true;
}

} // namespace

// Meant to be called again and again: each call moves the connection on as far as it can without
// waiting for the server.
void psx_lobby_pump(void)
{
    lobby_pump_before_reads();
    lobby_finish_connect_worker();
    if (!lobby_connected())
        return;
    // Nothing is flushed or read as frames until the upgrade is accepted; a refused one has
    // already disconnected.
    if (!g_lc.ws_open && read_upgrade() <= 0)
        return;
    flush_pending();
    drain_ws_pending();
    if (read_frames())
        lobby_pump_after_reads();
}
