// The debug server's transport and command loop: the listening socket on 127.0.0.1, the io
// thread "psx-dbg-io" that reads one request line per connection and sends its reply, the
// slot that hands a request to the emulation thread, the poll that runs it there, and the
// reply buffer the handlers append to.
//
// The slot carries a sequence number: a reply goes only to the connection that is still
// waiting for that request, any other is dropped. The io thread holds the mutex only to
// store a request, to wait for its reply (the wait releases it) and to take the reply
// buffer, which the emulation thread hands over whole at state 2 and gets back after the
// send; so the poll never waits on a slow client, and its idle path is one atomic load.
#include "debug/debug_server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "platform/plat_clock.h"
#include "platform/plat_thread_sample.h"
#include "platform/plat_tcp.h"
#include "platform/plat_udp.h"
#include "runtime/core/irq/guest_cycle_profile.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/dispatch/lockstep.h"

namespace {

constexpr int k_default_port = 4525;
constexpr int k_backlog = 16;
constexpr size_t k_line_max = 8191;
constexpr u64 k_reply_initial = 65536;
constexpr u64 k_reply_max = 64ull << 20;
constexpr int k_line_wait_ms = 5000;     // a client must send its line within this
constexpr int k_reply_wait_slices = 30;  // of 1 s each: then "emu busy or frozen"
constexpr int k_send_timeout_ms = 2000;  // per piece
constexpr int k_send_total_ms = 15000;
constexpr size_t k_send_piece = 1u << 20;

// The io thread's answer to a ping, with the request's id.
const char k_pong_format[] = "{\"id\":%d,\"ok\":true,\"pong\":true,\"io_thread\":true}\n";
const char k_busy[] = "{\"ok\":false,\"err\":\"emu busy or frozen\"}\n";

enum SlotState { SLOT_IDLE = 0, SLOT_PENDING = 1, SLOT_REPLIED = 2 };

struct ReplyBuffer {
    char* data = nullptr;
    u64 cap = 0;
    u64 len = 0;
};

int s_port = k_default_port;
std::atomic<int64_t> s_listen{-1};
int s_listen_err;
std::atomic<int> s_io_running;
std::thread s_io_thread;
std::mutex s_io_mutex;
std::condition_variable s_io_resp_cv;
bool s_started; // init got past the socket (mutex and thread usable)

// Guarded by s_io_mutex.
char s_io_req[k_line_max + 1];
u64 s_io_req_seq;     // the request in the slot
u64 s_waiting_seq;    // the request whose connection waits for its reply (0: none)
ReplyBuffer s_handoff; // the reply of s_handoff_seq, handed to the io thread
u64 s_handoff_seq;
ReplyBuffer s_spare;   // a sent reply's buffer, back for the next command
std::atomic<int> s_io_state;
u64 s_running_seq; // the request the poll runs (0: none, or already handed over)

// Emulation thread only.
ReplyBuffer s_resp;
u8 s_in_command;
u8 s_resp_too_large;

std::atomic<int64_t> s_tcp_send_stall_ms;

u64 now_ms(void) { return plat_mono_ns() / 1000000u; }

void reply_free(ReplyBuffer& b)
{
    std::free(b.data);
    b = ReplyBuffer{};
}

// Appends text and a line feed to the reply; marks it too large instead when it cannot grow.
void reply_append(const char* text, size_t n)
{
    if (!s_in_command || s_resp_too_large)
        return;
    const u64 needed = s_resp.len + n + 2;
    if (needed > s_resp.cap) {
        u64 cap = s_resp.cap ? s_resp.cap : k_reply_initial;
        while (cap < needed)
            cap *= 2;
        char* grown = cap <= k_reply_max ? static_cast<char*>(std::realloc(s_resp.data, cap)) : nullptr;
        if (!grown) {
            s_resp_too_large = 1;
            return;
        }
        s_resp.data = grown;
        s_resp.cap = cap;
    }
    std::memcpy(s_resp.data + s_resp.len, text, n);
    s_resp.data[s_resp.len + n] = '\n';
    s_resp.data[s_resp.len + n + 1] = '\0';
    s_resp.len += n + 1;
}

// Sends a whole buffer in pieces, stopping early on an error, a piece's time-out or the
// total limit. Returns the milliseconds spent.
u64 send_all_blocking(int64_t fd, const char* data, u64 length)
{
    const u64 start = now_ms();
    u64 sent = 0;
    while (sent < length) {
        const u64 piece = length - sent < k_send_piece ? length - sent : k_send_piece;
        const long n = plat_tcp_send(fd, data + sent, size_t(piece), k_send_timeout_ms);
        if (n < 1)
            break;
        sent += u64(n);
        // A long send holds the mutex the next poll takes: the watchdog hears that the
        // machine is not starved meanwhile.
        starvation_watchdog_heartbeat();
        if (now_ms() - start > u64(k_send_total_ms))
            break;
    }
    const u64 spent = now_ms() - start;
    s_tcp_send_stall_ms.fetch_add(int64_t(spent), std::memory_order_relaxed);
    return spent;
}

// One line into line (NUL-terminated): up to the first line feed (a carriage return before
// it removed), or the first 8,191 characters. 0 when the client closed, failed or took too
// long.
int read_line(int64_t fd, char* line)
{
    const u64 deadline = now_ms() + k_line_wait_ms;
    size_t got = 0;
    for (;;) {
        const u64 now = now_ms();
        if (now >= deadline || !s_io_running.load())
            return 0;
        const long n = plat_tcp_recv(fd, line + got, k_line_max - got, int(deadline - now < 100 ? deadline - now : 100));
        if (n == -2)
            continue;
        if (n <= 0)
            return 0;
        const size_t before = got;
        got += size_t(n);
        line[got] = '\0';
        if (char* lf = static_cast<char*>(std::memchr(line + before, '\n', got - before))) {
            *lf = '\0';
            if (lf > line && lf[-1] == '\r')
                lf[-1] = '\0';
            return 1;
        }
        if (got == k_line_max) {
            if (line[got - 1] == '\r')
                line[got - 1] = '\0';
            return 1;
        }
    }
}

// Hands the line to the emulation thread and sends its reply, or the time-out reply.
void serve_request(int64_t fd, const char* line)
{
    std::unique_lock<std::mutex> lock(s_io_mutex);
    const u64 seq = ++s_io_req_seq;
    std::memcpy(s_io_req, line, std::strlen(line) + 1);
    s_waiting_seq = seq;
    s_io_state.store(SLOT_PENDING, std::memory_order_release);
    int slices = 0;
    while (!(s_io_state.load() == SLOT_REPLIED && s_handoff_seq == seq) && s_io_running.load()) {
        if (s_io_resp_cv.wait_for(lock, std::chrono::milliseconds(1000)) == std::cv_status::timeout &&
            ++slices >= k_reply_wait_slices)
            break;
    }
    if (!(s_io_state.load() == SLOT_REPLIED && s_handoff_seq == seq)) {
        // The request stays in the slot: the emulation thread still runs it, for nobody.
        s_waiting_seq = 0;
        lock.unlock();
        send_all_blocking(fd, k_busy, sizeof k_busy - 1);
        return;
    }
    ReplyBuffer reply = s_handoff;
    s_handoff = ReplyBuffer{};
    s_waiting_seq = 0;
    s_io_state.store(SLOT_IDLE, std::memory_order_release);
    lock.unlock();
    if (reply.len)
        send_all_blocking(fd, reply.data, reply.len);
    lock.lock();
    if (!s_spare.data)
        s_spare = reply;
    else
        reply_free(reply);
}

void io_thread_main(void)
{
    plat_thread_name_self("psx-dbg-io");
    static char line[k_line_max + 1];
    while (s_io_running.load()) {
        const int64_t fd = plat_tcp_accept(s_listen.load(), 100);
        if (fd < 0) {
            if (!s_io_running.load())
                break;
            if (plat_socket_last_error() != EAGAIN)
                plat_sleep_ns(5000000u);
            continue;
        }
        if (read_line(fd, line)) {
            if (debug_request_is_ping(line)) {
                char pong[sizeof k_pong_format + 16];
                const int n = std::snprintf(pong, sizeof pong, k_pong_format, json_read_int(line, "id", 0));
                send_all_blocking(fd, pong, u64(n));
            } else {
                serve_request(fd, line);
            }
        }
        plat_socket_close(fd);
    }
}

// The command name: the "cmd" key, or for a line without one its first 63 characters with
// trailing spaces and carriage returns removed (a bare history).
void command_name(const char* line, char name[64])
{
    if (json_get_str(line, "cmd", name, 64))
        return;
    std::snprintf(name, 64, "%s", line);
    for (size_t n = std::strlen(name); n && (name[n - 1] == ' ' || name[n - 1] == '\r'); n--)
        name[n - 1] = '\0';
}

void run_command(const char* line)
{
    if (!line[0])
        return; // an empty reply: the connection closes without one
    char name[64];
    command_name(line, name);
    const int id = json_read_int(line, "id", 0);
    const DebugCommand* c = debug_command_find(name);
    if (!c)
        return debug_send_error(id, "unknown command");
    ls_suppress_begin();
    c->handler(id, line);
    ls_suppress_end();
    if (s_resp_too_large) {
        s_resp_too_large = 0;
        s_resp.len = 0;
        debug_send_error(id, "reply too large");
    }
}

} // namespace

void debug_server_init(int port)
{
    if (s_started)
        return;
    if (port > 0)
        s_port = port;
    debug_probes_from_env();
    const int64_t s = plat_tcp_socket();
    if (s < 0) {
        s_listen_err = plat_socket_last_error();
        std::printf("corvane: debug server socket() FAILED\n");
        std::fflush(stdout);
        return;
    }
    if (plat_tcp_bind_loopback_listen(s, u16(s_port), k_backlog) != 0) {
        s_listen_err = plat_socket_last_error();
        std::printf("corvane: debug server bind(%d) FAILED\n", s_port);
        std::fflush(stdout);
        plat_socket_close(s);
        return;
    }
    s_listen_err = 0;
    s_listen.store(s);
    std::printf("corvane: debug server LISTENING on 127.0.0.1:%d\n", s_port);
    std::fflush(stdout);
    s_started = true;
    static const bool s_at_exit = std::atexit(debug_server_shutdown) == 0; // join before statics go
    (void)s_at_exit;
    s_io_state.store(SLOT_IDLE);
    s_waiting_seq = 0;
    phase_sampler_start();
    s_io_running.store(1);
    try {
        s_io_thread = std::thread(io_thread_main);
    } catch (...) {
        s_io_running.store(0);
    }
    debug_rings_setup();
}

void debug_server_shutdown(void)
{
    s_io_running.store(0);
    if (s_io_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(s_io_mutex);
            s_io_resp_cv.notify_all();
        }
        s_io_thread.join();
    }
    const int64_t s = s_listen.exchange(-1);
    plat_socket_close(s);
    phase_sampler_stop();
    s_started = false;
}

void debug_server_poll(void)
{
    starvation_watchdog_heartbeat();
    if (s_io_state.load(std::memory_order_acquire) != SLOT_PENDING || s_in_command)
        return;
    static char line[k_line_max + 1];
    u64 seq;
    {
        std::lock_guard<std::mutex> lock(s_io_mutex);
        if (s_io_state.load() != SLOT_PENDING)
            return;
        std::memcpy(line, s_io_req, sizeof line);
        seq = s_io_req_seq;
        if (!s_resp.data && s_spare.data) {
            s_resp = s_spare;
            s_spare = ReplyBuffer{};
        }
    }
    s_resp.len = 0;
    s_resp_too_large = 0;
    s_in_command = 1;
    s_running_seq = seq;
    psx_devices_forget_distance(); // a command may poke a device
    run_command(line);
    s_in_command = 0;
    debug_server_reply_now();
}

void debug_server_reply_now(void)
{
    const u64 seq = s_running_seq;
    s_running_seq = 0;
    if (!seq)
        return;
    std::lock_guard<std::mutex> lock(s_io_mutex);
    if (s_waiting_seq == seq && s_io_req_seq == seq) {
        reply_free(s_handoff);
        s_handoff = s_resp;
        s_handoff_seq = seq;
        s_resp = ReplyBuffer{};
        s_io_state.store(SLOT_REPLIED, std::memory_order_release);
        s_io_resp_cv.notify_all();
    } else if (s_io_req_seq == seq) {
        s_io_state.store(SLOT_IDLE, std::memory_order_release); // its client gave up
    }
}

const char* debug_server_execute(const char* line, u64* length)
{
    s_resp.len = 0;
    s_resp_too_large = 0;
    s_in_command = 1;
    psx_devices_forget_distance(); // a command may poke a device
    run_command(line);
    s_in_command = 0;
    if (length)
        *length = s_resp.len;
    return s_resp.data && s_resp.len ? s_resp.data : "";
}

void debug_server_get_status(int* listening, int* port, int* listen_error)
{
    if (listening)
        *listening = s_listen.load() >= 0 ? 1 : 0;
    if (port)
        *port = s_port;
    if (listen_error)
        *listen_error = s_listen_err;
}

int debug_server_is_connected(void) { return 0; }
u64 debug_server_get_tcp_stall_ms(void) { return u64(s_tcp_send_stall_ms.load(std::memory_order_relaxed)); }
u64 debug_server_get_tcp_drops(void) { return 0; }

int debug_server_send_fmt(const char* format, ...)
{
    char local[65536];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(local, sizeof local, format, ap);
    va_end(ap);
    if (n < 0 || !s_in_command)
        return 0;
    if (size_t(n) < sizeof local) {
        reply_append(local, size_t(n));
        return n;
    }
    char* big = static_cast<char*>(std::malloc(size_t(n) + 1));
    if (!big) {
        s_resp_too_large = 1;
        return 0;
    }
    va_start(ap, format);
    std::vsnprintf(big, size_t(n) + 1, format, ap);
    va_end(ap);
    reply_append(big, size_t(n));
    std::free(big);
    return n;
}

void debug_server_send_line(const char* text) { reply_append(text, std::strlen(text)); }

void send_ok(int id) { debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id); }

void debug_send_error(int id, const char* message)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, message);
}
