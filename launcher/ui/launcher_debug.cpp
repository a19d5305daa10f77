// The launcher's test-automation driver (see launcher_frame.h): commands from DUV_SCRIPT, one
// per step, or one per line from a single TCP peer on 127.0.0.1, answered with one JSON
// object per line; synthetic mouse, key and text input (queued for the front end while the
// window is hidden, else pushed into SDL's queue); the state object; screenshots. Every socket
// call is non-blocking, so the frame loop never waits.
#include "launcher/ui/launcher_frame.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_input.h"
#include "launcher/core/launcher_model_saves.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/window/launcher_platform.h"
#include "launcher/ui/launcher_lobby.h"
#include "platform/plat_env.h"
#include "platform/plat_file.h"
#include "platform/plat_tcp.h"
#include "platform/plat_udp.h"
#include "platform/sdl/plat_sdl_input.h"
#include "platform/sdl/plat_sdl_present.h"
#include "platform/sdl/plat_sdl_synthetic.h"

namespace {

// Each frame makes one step, and a step does at most one thing: count down a wait, send the reply
// owed for the previous command, or run one new command. Commands come first from the parked slot,
// then from the script, and only when the script is used up from the TCP peer. A successful TCP
// command is normally answered on a later step, so the reply tells the peer that frames have
// passed since it ran. The globals here carry all of this between frames, and launcher_debug_init
// must run before the first step to reset them.
constexpr int k_max_commands = 64;
constexpr int k_max_events = 8;
constexpr unsigned long k_max_wait = 100000;
// The size relations matter: a parked command and a received line share k_line_max, and a reply
// must leave room in k_reply_max for its newline and terminator.
constexpr size_t k_line_max = 2048, k_reply_max = 4096, k_state_max = 2048;

bool g_active;
unsigned long g_frame;
unsigned long g_wait_frames;
char g_script[2048];
// Pointers into g_script, so they stay good only while that buffer is left alone.
const char* g_cmds[k_max_commands];
int g_cmd_count, g_cmd_index;
// A command that arrived before the model existed, with g_deferred_tcp remembering whether its
// sender is owed a reply.
char g_deferred_command[k_line_max];
bool g_deferred_ready, g_deferred_tcp;
// g_tcp_failed makes the next step ask for the launcher to close. g_reply_pending marks a finished
// TCP command whose answer is still to be sent.
bool g_tcp_failed, g_reply_pending;
PlatSdlEventStore g_events[k_max_events];
int g_event_count;
PlatSdlEventStore g_popped;
bool g_mouse_valid;
float g_mouse_x, g_mouse_y;
// 0 is idle, 1 means the next polled frame reports the button down, and 2 means the frame after
// that reports it up.
int g_click_phase;
char g_text[256];

int64_t s_listener = -1, s_peer = -1;
char s_output[k_reply_max];
// While s_output_sent is below s_output_size a reply is partly unsent, and read_line takes no
// further command until the rest has gone out.
size_t s_output_size, s_output_sent;
char s_input[k_line_max];
size_t s_used;

// Both buffers are emptied with the socket, so the next peer neither inherits half a line nor
// receives the tail of a reply meant for this one.
void close_peer(void)
{
    plat_socket_close(s_peer);
    s_peer = -1;
    s_used = 0;
    s_output_size = s_output_sent = 0;
}

// A send may take only part of the reply. The loop continues from s_output_sent and stops when the
// socket would block, leaving the rest for the next read_line call; another error drops the peer.
void flush_output(void)
{
    while (s_peer >= 0 && s_output_sent < s_output_size) {
        int would_block = 0;
        const long n = plat_tcp_send_now(s_peer, s_output + s_output_sent, s_output_size - s_output_sent, &would_block);
        if (n > 0) {
            s_output_sent += size_t(n);
        } else {
            if (!would_block)
                close_peer();
            return;
        }
    }
}

void reply(const char* text)
{
    if (s_peer < 0)
        return;
    int n = std::snprintf(s_output, sizeof s_output, "%s\n", text);
    // snprintf returns the length it wanted to write, so a result of 4096 or more means the text
    // was cut. The peer then gets a short error object instead of broken JSON.
    if (n < 0 || size_t(n) >= sizeof s_output)
        n = std::snprintf(s_output, sizeof s_output, "%s\n", "{\"ok\":false,\"error\":\"reply_too_large\"}");
    s_output_size = size_t(n);
    s_output_sent = 0;
    flush_output();
}

bool full_decimal(const char* text, unsigned long limit, unsigned long* out)
{
    // strtoul alone would accept leading blanks and a sign, turning "-1" into a huge number, so
    // the first character must be a digit. With limit 65535, "8080" passes while "65536", "80x"
    // and an empty text are refused.
    if (!text || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || *end || v > limit)
        return false;
    *out = v;
    return true;
}

void open_listener(const char* port_text)
{
    unsigned long port = 0;
    bool ok = full_decimal(port_text, 65535, &port);
    if (ok) {
        s_listener = plat_tcp_socket();
        ok = s_listener >= 0 && plat_tcp_bind_loopback_listen(s_listener, uint16_t(port), 1) == 0;
    }
    // The port is read back from the socket rather than taken from the text, so what is printed
    // and written to the file is the port really bound.
    const unsigned bound = ok ? plat_tcp_local_port(s_listener) : 0;
    ok = ok && bound != 0;
    if (ok) {
        std::fprintf(stderr, "[dbg] hidden TCP listening on 127.0.0.1:%u\n", bound);
        // The file is written after the socket is listening, so a controller that waits for the
        // file can connect as soon as it appears. A failed write counts as a failure of the whole
        // set-up.
        const char* file = plat_env_get("DUV_TCP_PORT_FILE");
        if (file && *file) {
            char text[16];
            const int n = std::snprintf(text, sizeof text, "%u\n", bound);
            ok = plat_file_write_atomic(file, text, size_t(n)) == 1;
        }
    }
    if (!ok) {
        std::fprintf(stderr, "[dbg] cannot open hidden TCP control socket\n");
        plat_socket_close(s_listener);
        s_listener = -1;
        g_tcp_failed = true;
    }
}

// Cuts a private copy in place at the semicolons. "view:settings; wait:2;;quit" gives three
// commands: leading spaces and empty entries are dropped, but spaces after a command stay part of
// it. A script command cannot contain a semicolon, whereas a TCP line is not split. Text beyond
// 2047 bytes and commands beyond 64 are ignored.
void split_script(const char* script)
{
    std::snprintf(g_script, sizeof g_script, "%s", script);
    char* p = g_script;
    while (*p && g_cmd_count < k_max_commands) {
        char* end = std::strchr(p, ';');
        if (end)
            *end = 0;
        while (*p == ' ')
            p++;
        if (*p)
            g_cmds[g_cmd_count++] = p;
        if (!end)
            break;
        p = end + 1;
    }
}

// 0 nothing yet, 1 a command in line, 2 an invalid line.
int read_line(char* line)
{
    // One peer is served at a time, and the next is accepted only after close_peer has reset
    // s_peer.
    if (s_peer < 0) {
        s_peer = plat_tcp_accept(s_listener, 0);
        if (s_peer < 0)
            return 0;
        s_used = 0;
    }
    if (s_output_sent < s_output_size) {
        flush_output();
        if (s_output_sent < s_output_size)
            return 0;
    }
    // Bytes left from an earlier receive are searched first, so several commands sent together are
    // handed out one per call without touching the socket.
    char* nl = static_cast<char*>(std::memchr(s_input, '\n', s_used));
    if (!nl) {
        int would_block = 0;
        // There is room for at least one byte here, because a buffer that fills up without a
        // newline closes the peer below. A result of 0 can therefore be read as the peer having
        // closed.
        const long n = plat_tcp_recv_now(s_peer, s_input + s_used, sizeof s_input - s_used, &would_block);
        if (n > 0) {
            s_used += size_t(n);
        } else if (n == 0 || !would_block) {
            close_peer();
            return 0;
        }
        nl = static_cast<char*>(std::memchr(s_input, '\n', s_used));
        if (!nl) {
            if (s_used == sizeof s_input) {
                close_peer();
                return 2;
            }
            return 0;
        }
    }
    // For "wait:5\r\n" the newline is at index 7, so 8 bytes are consumed while the command handed
    // out is the 6 characters before the carriage return.
    size_t len = size_t(nl - s_input);
    const size_t consumed = len + 1;
    if (len > 0 && s_input[len - 1] == '\r')
        len--;
    // An embedded zero byte would silently shorten the command once it is treated as a C string,
    // so such a line is consumed but refused.
    const bool invalid = len >= k_line_max || std::memchr(s_input, '\0', len) != nullptr;
    if (!invalid) {
        std::memcpy(line, s_input, len);
        line[len] = 0;
    }
    std::memmove(s_input, s_input + consumed, s_used - consumed);
    s_used -= consumed;
    return invalid ? 2 : 1;
}

void queue_or_push(PlatSdlEventStore& e)
{
    if (!launcher_debug_hidden()) {
        plat_sdl_event_push(&e);
        return;
    }
    // Events beyond the eighth are dropped. A key command takes two places, one for the press and
    // one for the release.
    if (g_event_count < k_max_events)
        g_events[g_event_count++] = e;
}

// Must name every command whose branch in run uses the model without a null check, since step
// parks exactly these while there is no model. A new command of that kind has to be added here as
// well.
bool needs_model(const char* c)
{
    return !std::strcmp(c, "state") || !std::strcmp(c, "lobby") || !std::strncmp(c, "view:", 5) || !std::strncmp(c, "player:", 7) ||
           !std::strncmp(c, "capbtn:", 7) || !std::strncmp(c, "caphk:", 6);
}

void state_object(LauncherPlatform* p, LauncherModel* m, char* out, size_t size)
{
    // "hidden" reports the mode chosen by the environment, while "window_hidden" reports what the
    // window itself says, so the two can differ. A null platform gives false and a size of 0 by 0.
    const int players = launcher_model_visible_player_count(m);
    int n = std::snprintf(out, size,
                          "{\"ok\":true,\"frame\":%lu,\"hidden\":%s,\"window_hidden\":%s,\"view\":\"%s\",\"view_id\":%d,"
                          "\"players\":%d,\"netplay\":%s,\"netplay_mode\":%d,\"netplay_disc_ok\":%s,\"disc_verdict\":%d,"
                          "\"netplay_mount_ok\":%s,\"disc_fp_present\":%s,\"width\":%d,\"height\":%d,\"inputs\":[",
                          g_frame, launcher_debug_hidden() ? "true" : "false",
                          p && p->window && !plat_sdl_window_shown(p->window) ? "true" : "false",
                          launcher_view_name(m->view), int(m->view), players, m->netplay_enabled ? "true" : "false",
                          int(m->netplay_mode), launcher_model_netplay_disc_ok(m) ? "true" : "false",
                          int(m->disc_check.verdict), m->disc_check.iso_header_ok ? "true" : "false",
                          m->disc_check.fingerprint[0] ? "true" : "false", p ? p->logical_width : 0,
                          p ? p->logical_height : 0);
    // n may exceed size after a cut snprintf, so it is compared with size before each subtraction;
    // otherwise size - n would wrap to a huge length.
    for (int i = 0; i < players && i < 8 && n > 0 && size_t(n) < size; i++)
        n += std::snprintf(out + n, size - size_t(n), "%s{\"source\":%d,\"instance\":%u}", i ? "," : "",
                           int(m->settings.player_source[i]), unsigned(m->settings.player_pad_bound[i]));
    if (n > 0 && size_t(n) < size)
        std::snprintf(out + n, size - size_t(n), "]}");
}

// text as a JSON string's contents (quote, backslash and control characters escaped) after
// out's n bytes; returns the new length (never past size - 1).
int json_append(char* out, size_t size, int n, const char* text)
{
    for (const char* c = text; *c && n > 0 && size_t(n) + 7 < size; c++) {
        // Where char is signed, UTF-8 bytes would be negative and pass the control-character test
        // below; as unsigned values they are copied unchanged.
        const unsigned char b = static_cast<unsigned char>(*c);
        if (b == '"' || b == '\\')
            n += std::snprintf(out + n, size - size_t(n), "\\%c", *c);
        else if (b < 0x20)
            n += std::snprintf(out + n, size - size_t(n), "\\u%04x", b);
        else
            out[n++] = *c;
    }
    if (n >= 0 && size_t(n) < size)
        out[n] = 0;
    return n;
}

// The room as the Lobby page shows it: every occupied seat with its status word and its memory-
// card offer (published, has a card, shares it), and the lists of the footer's reasons.
void lobby_object(LauncherModel* m, char* out, size_t size)
{
    LobbySnapshot s;
    np_lobby_snapshot(m, m->netplay_enabled ? m->netplay : nullptr, &s);
    int n = std::snprintf(out, size, "{\"ok\":true,\"host\":%s,\"rows\":[", s.is_host ? "true" : "false");
    bool first = true;
    auto row = [&](const SkiffLauncherCNetplayMember& r, bool spectator) {
        // A row is skipped as a whole when little room is left. first changes only after a row has
        // been written, so skipped rows leave no stray comma.
        if (n <= 0 || size_t(n) + 64 >= size)
            return;
        n += std::snprintf(out + n, size - size_t(n), "%s{\"seat\":%d,\"self\":%s,\"name\":\"", first ? "" : ",",
                           int(r.slot), r.is_self ? "true" : "false");
        n = json_append(out, size, n, r.display_name);
        n += std::snprintf(out + n, size - size_t(n), "\",\"status\":\"%s\",\"card\":[%d,%d,%d]}",
                           lobby_seat_status(spectator, r), r.memcard_offer_present != 0, r.has_card != 0,
                           r.share != 0);
        first = false;
    };
    for (int i = 0; i < s.seat_count; i++)
        if (s.player_present[i])
            row(s.players[i], false);
    for (int i = 0; i < s.spectator_capacity; i++)
        if (s.spectator_present[i])
            row(s.spectators[i], true);
    const char* lists[][2] = {{"not_ready", s.not_ready_names},
                              {"needs_files", s.needs_files_text},
                              {"local_missing", s.local_missing_names}};
    for (int i = 0; i < 3 && n > 0 && size_t(n) + 32 < size; i++) {
        // The first list also closes the rows array: i = 0 writes "]," before its key, later ones
        // just a comma.
        n += std::snprintf(out + n, size - size_t(n), "%s\"%s\":\"", i ? "," : "],", lists[i][0]);
        n = json_append(out, size, n, lists[i][1]);
        if (n > 0 && size_t(n) + 2 < size)
            n += std::snprintf(out + n, size - size_t(n), "\"");
    }
    if (n > 0 && size_t(n) + 2 < size)
        std::snprintf(out + n, size - size_t(n), "}");
}

// The index found is used directly as the view id, so the order must match the LAUNCHER_VIEW_
// values; "lobby" gives 7. An unknown name gives -1, which run reports as a failure.
int view_by_name(const char* name)
{
    static const char* const names[] = {"dashboard", "settings", "controller",   "netplay",     "mods",
                                        "assist_tools", "credits", "lobby", "netplay_mode"};
    for (int i = 0; i < int(sizeof names / sizeof names[0]); i++)
        if (!std::strcmp(name, names[i]))
            return i;
    return -1;
}

// answered means run has already sent its own reply, so step must not send another. close ends the
// launcher.
enum class Outcome { ok, failed, close, answered };

Outcome run(const char* c, LauncherPlatform* p, LauncherModel* m)
{
    if (!std::strcmp(c, "state")) {
        char text[k_state_max];
        state_object(p, m, text, sizeof text);
        reply(text);
        return Outcome::answered;
    }
    if (!std::strcmp(c, "lobby")) {
        char text[k_reply_max - 2];
        lobby_object(m, text, sizeof text);
        reply(text);
        return Outcome::answered;
    }
    if (!std::strncmp(c, "view:", 5)) {
        const int v = view_by_name(c + 5);
        if (v < 0)
            return Outcome::failed;
        if (v == LAUNCHER_VIEW_NETPLAY)
            m->netplay_listed = false;
        launcher_model_set_view(m, unsigned(v));
        return Outcome::ok;
    }
    if (!std::strncmp(c, "player:", 7)) {
        const long v = std::strtol(c + 7, nullptr, 10);
        // Clamped to 0-7: "player:12" selects 7, and text that is not a number selects 0.
        m->player = int32_t(v < 0 ? 0 : v > 7 ? 7 : v);
        return Outcome::ok;
    }
    if (!std::strncmp(c, "capbtn:", 7)) {
        launcher_model_begin_capture(m, std::atoi(c + 7));
        return Outcome::ok;
    }
    if (!std::strncmp(c, "caphk:", 6)) {
        launcher_model_begin_hk_capture(m, std::atoi(c + 6));
        return Outcome::ok;
    }
    if (!std::strncmp(c, "size:", 5)) {
        int w = 0, h = 0;
        if (std::sscanf(c + 5, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && p && p->window) {
            plat_sdl_window_set_size(p->window, w, h);
            launcher_platform_refresh_metrics(p);
        }
        return Outcome::ok;
    }
    if (!std::strncmp(c, "click:", 6)) {
        float x = 0, y = 0;
        if (std::sscanf(c + 6, "%f,%f", &x, &y) != 2)
            return Outcome::failed;
        // The hidden window gets no SDL mouse events. The click is kept as state that
        // launcher_debug_mouse_frame plays back over two frames, with the fraction of the
        // coordinates intact; the visible path cuts them to whole numbers.
        if (launcher_debug_hidden()) {
            g_mouse_x = x;
            g_mouse_y = y;
            g_mouse_valid = true;
            g_click_phase = 1;
        } else if (p && p->window) {
            plat_sdl_warp_mouse(p->window, int(x), int(y));
            PlatSdlEventStore e;
            plat_sdl_event_mouse_motion(&e, p->window, int(x), int(y));
            plat_sdl_event_push(&e);
            plat_sdl_event_mouse_left(&e, p->window, int(x), int(y), true);
            plat_sdl_event_push(&e);
            plat_sdl_event_mouse_left(&e, p->window, int(x), int(y), false);
            plat_sdl_event_push(&e);
        }
        return Outcome::ok;
    }
    if (!std::strncmp(c, "key:", 4)) {
        const char* name = c + 4;
        const int32_t key = plat_sdl_key_from_name(!std::strcmp(name, "escape") ? "Escape" : name);
        if (key == 0) {
            std::fprintf(stderr, "[dbg] unknown key: %s\n", name);
            return Outcome::failed;
        }
        PlatSdlEventStore e;
        plat_sdl_event_key(&e, p ? p->window : nullptr, key, true);
        queue_or_push(e);
        plat_sdl_event_key(&e, p ? p->window : nullptr, key, false);
        queue_or_push(e);
        return Outcome::ok;
    }
    if (!std::strncmp(c, "text:", 5)) {
        // Kept in a global rather than on the stack, so the text is still there when the event is
        // handled after run has returned. Input longer than 255 bytes is cut.
        std::snprintf(g_text, sizeof g_text, "%.255s", c + 5);
        PlatSdlEventStore e;
        plat_sdl_event_text(&e, p ? p->window : nullptr, g_text);
        queue_or_push(e);
        return Outcome::ok;
    }
    if (!std::strncmp(c, "wait:", 5)) {
        unsigned long n = 0;
        if (!full_decimal(c + 5, k_max_wait, &n))
            return Outcome::failed;
        // The reply is delayed too. For "wait:3" run on frame 10, frames 11 to 13 count down and
        // frame 14 sends the reply.
        g_wait_frames = n;
        return Outcome::ok;
    }
    if (!std::strncmp(c, "shot:", 5))
        return p && launcher_capture_png(c + 5, p->pixel_width, p->pixel_height) ? Outcome::ok : Outcome::failed;
    if (!std::strcmp(c, "quit")) {
        // Answered here because step reports closing straight afterwards, leaving no later step to
        // send a delayed reply.
        reply("{\"ok\":true}");
        return Outcome::close;
    }
    std::fprintf(stderr, "[dbg] unknown command: %s\n", c);
    return Outcome::failed;
}

// One step: true when the launcher is to close.
bool step(LauncherPlatform* p, LauncherModel* m)
{
    if (!g_active)
        return false;
    g_frame++;
    if (g_tcp_failed)
        return true;
    // Once the model has an action set, no more commands are run and a reply still pending is not
    // sent.
    if (m && m->action != 0)
        return false;
    if (g_wait_frames > 0) {
        g_wait_frames--;
        return false;
    }
    // Sending the reply uses up the step, so the peer's next command is read on the following
    // frame at the earliest.
    if (g_reply_pending) {
        char text[64];
        std::snprintf(text, sizeof text, "{\"ok\":true,\"frame\":%lu}", g_frame);
        reply(text);
        g_reply_pending = false;
        return false;
    }
    char line[k_line_max];
    bool from_tcp = false;
    if (g_deferred_ready) {
        std::snprintf(line, sizeof line, "%s", g_deferred_command);
        from_tcp = g_deferred_tcp;
        g_deferred_ready = false;
    } else if (g_cmd_index < g_cmd_count) {
        std::snprintf(line, sizeof line, "%s", g_cmds[g_cmd_index++]);
    } else if (s_listener < 0) {
        // Without a listener the end of the script is the end of the run, so the launcher is asked
        // to close even if the script has no quit.
        return true;
    } else {
        const int r = read_line(line);
        if (r == 0)
            return false;
        // An overlong line has already closed its peer, so this reply goes nowhere; a line with a
        // zero byte keeps the connection and gets the error.
        if (r == 2) {
            reply("{\"ok\":false,\"error\":\"invalid_command\"}");
            return false;
        }
        from_tcp = true;
    }
    // The parked command is taken up and parked again on each step without a model, which holds
    // back those behind it and so keeps their order.
    if (!m && needs_model(line)) {
        std::snprintf(g_deferred_command, sizeof g_deferred_command, "%s", line);
        g_deferred_ready = true;
        g_deferred_tcp = from_tcp;
        return false;
    }
    const Outcome o = run(line, p, m);
    if (o == Outcome::close)
        return true;
    // Script commands get no reply, and their failures do not stop the script.
    if (!from_tcp || o == Outcome::answered)
        return false;
    if (o == Outcome::failed)
        reply("{\"ok\":false,\"error\":\"command_failed\"}");
    else if (m && m->action == 2)
        reply("{\"ok\":true}");
    else
        g_reply_pending = true;
    return false;
}

} // namespace

// Reads the environment on each call, so the answer does not depend on launcher_debug_init having
// run. A TCP port implies hidden mode; a script alone leaves the window visible.
bool launcher_debug_hidden(void)
{
    const char* hidden = plat_env_get("DUV_TEST_HIDDEN");
    return plat_env_get("DUV_TCP_PORT") || (hidden && !std::strcmp(hidden, "1"));
}

bool launcher_debug_active(void) { return g_active; }

void launcher_debug_init(void)
{
    // Closes sockets left from an earlier init, so calling this twice does not leak a listener.
    launcher_debug_shutdown();
    g_frame = g_wait_frames = 0;
    g_cmd_count = g_cmd_index = 0;
    g_deferred_ready = g_deferred_tcp = g_tcp_failed = g_reply_pending = false;
    g_event_count = 0;
    g_mouse_valid = false;
    g_click_phase = 0;
    const char* port = plat_env_get("DUV_TCP_PORT");
    if (port) {
        // Set before the listener is tried: if opening fails, step must still be active to see
        // g_tcp_failed and ask for the close.
        g_active = true;
        open_listener(port);
    }
    const char* script = plat_env_get("DUV_SCRIPT");
    if (script && *script) {
        split_script(script);
        g_active |= g_cmd_count > 0;
        if (g_active)
            std::fprintf(stderr, "[dbg] script: %d commands\n", g_cmd_count);
    }
}

void launcher_debug_shutdown(void)
{
    close_peer();
    plat_socket_close(s_listener);
    s_listener = -1;
    g_active = false;
}

bool launcher_debug_next_event(union SDL_Event** out)
{
    if (g_event_count == 0)
        return false;
    // The event is copied out before the queue shifts over its slot. The pointer handed out refers
    // to g_popped and holds only until the next successful call.
    g_popped = g_events[0];
    for (int i = 1; i < g_event_count; i++)
        g_events[i - 1] = g_events[i];
    g_event_count--;
    *out = plat_sdl_event_of(&g_popped);
    return true;
}

// After a click the first call reports the button down, the second reports it up, and later calls
// keep it up at the same position. Press and release thus fall into separate frames, which a
// per-frame poll needs to see a click.
bool launcher_debug_mouse_frame(float* x, float* y, bool* button)
{
    if (!launcher_debug_hidden() || !g_mouse_valid)
        return false;
    *x = g_mouse_x;
    *y = g_mouse_y;
    *button = g_click_phase == 1;
    g_click_phase = g_click_phase == 1 ? 2 : 0;
    return true;
}

// For frames on which no model exists yet. The caller must act on a true result itself, whereas
// launcher_debug_step turns it into action 2 on the model.
bool launcher_debug_step_pending(LauncherPlatform* platform) { return step(platform, nullptr); }

void launcher_debug_step(LauncherPlatform* platform, LauncherModel* model)
{
    if (step(platform, model) && model)
        model->action = 2;
}
