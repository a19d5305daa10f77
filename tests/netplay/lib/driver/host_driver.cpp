// The host reachability pieces in a process of their own, for host_http.py, host_stun.py and
// host_router_netns.py. Every line it prints is one JSON object.
//   host_driver http URL [--soap ACTION --body TEXT] [--timeout MS]
//       one request pumped every millisecond: {"state","status","received","body","ms"}
//   host_driver stun --server H:P [--bind H:P] [--timeout MS]
//       one query: {"rc","endpoint","ms"}
//   host_driver job [--port P] [--stun H:P] [--no-router]
//       the port-opening job pumped every millisecond; a {"t","stage",...} line at every change
//       of stage or finish (t: ms since the open), {"max_pump_us"} once finished; then it goes
//       on answering self-probes and reads commands on standard input: "unmap" (a
//       {"unmapped": ms} line follows), "release", "status" or "quit".
#include "netplay/lib/sknt_host_port.h"
#include "netplay/lib/sknt_http_client.h"
#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_stun.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace {

using json = nlohmann::json;

// Bodies and messages from the network may hold bytes that are not valid UTF-8, on which a plain
// dump() would throw; the replace handler substitutes them instead. Indent -1 and JSON escaping of
// newlines keep an object on one line, and the flush gets it to a reader on a pipe at once.
void print(const json& j)
{
    std::printf("%s\n", j.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
    std::fflush(stdout);
}

// The scan starts at 2 because argv[1] is the mode. The bound i + 1 < argc means a name given
// last, with no value after it, yields the fallback. The first match wins.
std::string arg(int argc, char** argv, const char* name, const char* fallback = "")
{
    for (int i = 2; i + 1 < argc; i++)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}

// Unlike arg(), this looks at the last argument too, since a flag has no value after it.
bool flag(int argc, char** argv, const char* name)
{
    for (int i = 2; i < argc; i++)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

// Returns 0 even when the request fails: the outcome is in the JSON line, not in the exit code.
int run_http(int argc, char** argv)
{
    SkntHttpClient c;
    sknt_http_client_init(&c);
    const std::string soap = arg(argc, argv, "--soap");
    const std::string body = arg(argc, argv, "--body");
    const int timeout = std::atoi(arg(argc, argv, "--timeout", "4000").c_str());
    const uint64_t t0 = sknt_os_monotonic_ms();
    // Without --soap the action goes in as nullptr, while the body is passed as a string either
    // way. Both strings are locals that outlive the pump loop, so their pointers stay valid for
    // the whole request.
    if (http_begin(&c, argv[2], soap.empty() ? nullptr : soap.c_str(), body.c_str(), timeout) != 0) {
        print({{"state", "begin failed"}});
        return 0;
    }
    uint32_t state;
    // There is no deadline here: the loop ends only on the answered or failed state, so it relies
    // on the client acting on the timeout handed to http_begin.
    while ((state = http_pump(&c)) != SKNT_HTTP_ANSWERED && state != SKNT_HTTP_FAILED)
        sknt_os_sleep_micros(1000);
    size_t n = 0;
    const char* b = sknt_http_body(&c, &n);
    // The body is copied by pointer and length, so zero bytes inside it survive, and the copy is
    // made before the client is freed below.
    print({{"state", state}, {"status", c.status}, {"received", c.received},
           {"body", b ? std::string(b, n) : std::string()}, {"ms", sknt_os_monotonic_ms() - t0}});
    sknt_http_client_free(&c);
    return 0;
}

int run_stun(int argc, char** argv)
{
    const std::string server = arg(argc, argv, "--server");
    const size_t colon = server.rfind(':');
    const std::string host = server.substr(0, colon);
    SkntExternalIpv4Config c;
    sknt_external_ipv4_config_init(&c);
    // The config borrows the buffer of host, which must therefore stay alive and unchanged until
    // the query returns.
    c.stun_host = host.c_str();
    c.port = std::atoi(server.substr(colon + 1).c_str());
    c.timeout = std::atoi(arg(argc, argv, "--timeout", "750").c_str());
    char out[64];
    const uint64_t t0 = sknt_os_monotonic_ms();
    // The temporary string behind --bind lives until the end of this full expression, so its
    // c_str() is valid during the call.
    const int rc = sknt_external_udp_endpoint_discover(&c, arg(argc, argv, "--bind", "0.0.0.0:7000").c_str(), out,
                                                       sizeof out);
    // out has no initial value, so it is read only when rc is 0; otherwise the endpoint is printed
    // as empty.
    print({{"rc", rc}, {"endpoint", rc == 0 ? out : ""}, {"ms", sknt_os_monotonic_ms() - t0}});
    return 0;
}

// The caller supplies t, which lets the first line of a job carry exactly 0 and later ones the
// time since the open.
json status_json(const SkntHostPortStatus& st, uint64_t t)
{
    return {{"t", t},           {"stage", st.stage_name}, {"finished", st.finished}, {"endpoint", st.endpoint},
            {"method", st.method}, {"message", st.message},  {"port", st.port},         {"probe_answers", st.probe_answers}};
}

int run_job(int argc, char** argv)
{
    const int port = std::atoi(arg(argc, argv, "--port", "0").c_str());
    const std::string stun = arg(argc, argv, "--stun");
    SkntHostPort* job = nullptr;
    const uint64_t t0 = sknt_os_monotonic_ms();
    const int rc = sknt_host_port_open(&job, uint16_t(port), stun.c_str(), flag(argc, argv, "--no-router") ? 0 : 1);
    if (rc != 0) {
        print({{"open", rc}});
        return 0;
    }
    SkntHostPortStatus st;
    sknt_host_port_status(job, &st);
    print(status_json(st, 0));
    // The key joins stage name and finished flag, so a line is printed when either changes: a
    // stage that keeps its name while finished goes from 0 to 1 still changes the key.
    std::string last = std::string(st.stage_name) + std::to_string(st.finished);
    long max_pump_us = 0;
    // A job that is already finished when opened starts as reported, so it prints no max_pump_us
    // line.
    bool reported = st.finished != 0;
    std::string input;
    for (;;) {
        // Only the pump sits between the two clock readings; the status call, the printing and the
        // poll stay out of the figure. The steady clock is used because the measure is in
        // microseconds.
        const auto a = std::chrono::steady_clock::now();
        if (job)
            sknt_host_port_pump(job);
        const long us = long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - a).count());
        // The pump that finishes the job still counts, because reported is set further down in the
        // same pass.
        if (job && !reported && us > max_pump_us)
            max_pump_us = us;
        sknt_host_port_status(job, &st);
        const std::string now = std::string(st.stage_name) + std::to_string(st.finished);
        if (job && now != last) {
            last = now;
            print(status_json(st, sknt_os_monotonic_ms() - t0));
        }
        if (job && st.finished && !reported) {
            reported = true;
            print({{"max_pump_us", max_pump_us}});
        }
        // The 1 ms timeout paces the loop, so no separate sleep is needed, and a command on
        // standard input ends the wait early.
        pollfd p = {0, POLLIN, 0};
        if (poll(&p, 1, 1) > 0) {
            char buf[256];
            const ssize_t n = read(0, buf, sizeof buf);
            // End of input or a read error leaves the loop and releases the job below, as "quit"
            // does.
            if (n <= 0)
                break;
            input.append(buf, size_t(n));
            size_t nl;
            // A read may end inside a command or bring several. "sta" followed by "tus\nquit\n"
            // gives "status" and then "quit"; a tail without a newline waits in input for the next
            // read.
            while ((nl = input.find('\n')) != std::string::npos) {
                const std::string cmd = input.substr(0, nl);
                input.erase(0, nl + 1);
                if (cmd == "unmap") {
                    // The call runs to its end inside the loop, so this figure is the full time it
                    // held up the process.
                    const uint64_t u0 = sknt_os_monotonic_ms();
                    sknt_host_port_unmap_release(&job);
                    print({{"unmapped", sknt_os_monotonic_ms() - u0}});
                } else if (cmd == "release") {
                    sknt_host_port_release(&job);
                    print({{"released", 1}});
                } else if (cmd == "status") {
                    // Prints the status fetched earlier in this pass, with a fresh time.
                    print(status_json(st, sknt_os_monotonic_ms() - t0));
                } else if (cmd == "quit") {
                    sknt_host_port_release(&job);
                    return 0;
                }
            }
        }
    }
    sknt_host_port_release(&job);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The http mode needs a third argument because run_http reads argv[2] as the URL without
    // checking; the other modes take named options with fallbacks.
    if (argc >= 3 && std::strcmp(argv[1], "http") == 0)
        return run_http(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "stun") == 0)
        return run_stun(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "job") == 0)
        return run_job(argc, argv);
    std::fprintf(stderr, "usage: host_driver http URL | stun --server H:P | job [--port P] [--stun H:P]\n");
    return 2;
}
