// One ICE agent of the netplay library in a process of its own, for the tests that link two
// of them (ice_pair.py) or one and another ICE implementation (ice_aioice.py). Signal records
// are JSON lines: emitted ones on standard output ({"sig":T,"flag":F,"text":...}), the peer's
// read from standard input; the test carries them across (1 becomes 2, 3 becomes 4).
//   ice_driver [--stun H:P] [--turn H:P --user U --pass P] [--bind A] [--controlling]
//              [--force-relay] [--restart-on-connect] [--await-relay] [--count N] [--timeout S]
// Once the agent is connected (after its own restart into force relay, or once it has adopted
// the peer's, when asked), it sends
// N datagrams of 1..1,200 bytes in windows of 16, each window only after the peer's previous
// one arrived whole, and checks what arrives byte for byte and in order against the same
// sequence: the peer's own N datagrams, or an echo of ours. Then one {"done":...} line with
// the path and the counts; the process stays until standard input closes.
#include "netplay/lib/sknt_ice.h"
#include "netplay/lib/sknt_os.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr int k_window = 16;

void emit(const SkntIceSignal* s, void*)
{
    nlohmann::json j = {{"sig", s->type}, {"flag", s->flag}, {"text", s->text}};
    std::printf("%s\n", j.dump().c_str());
    std::fflush(stdout);
}

size_t datagram(uint32_t k, uint8_t* out)
{
    size_t size = 1 + (size_t(k) * 7919u) % 1200u;
    for (size_t i = 0; i < size; i++)
        out[i] = uint8_t(k * 131u + i * 17u + (i >> 8));
    return size;
}

struct Line {
    std::string pending;
    bool eof = false;
    // Whole lines from standard input without blocking.
    bool next(std::string& out)
    {
        for (;;) {
            size_t nl = pending.find('\n');
            if (nl != std::string::npos) {
                out = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                return true;
            }
            if (eof)
                return false;
            pollfd p = {0, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0)
                return false;
            char buf[8192];
            ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0) {
                eof = true;
                return false;
            }
            pending.append(buf, size_t(n));
        }
    }
};

std::string split_host(const std::string& hp, int* port)
{
    size_t c = hp.rfind(':');
    *port = std::atoi(hp.substr(c + 1).c_str());
    return hp.substr(0, c);
}

} // namespace

int main(int argc, char** argv)
{
    std::string stun, turn, user, pass, bind;
    int stun_port = 0, turn_port = 0;
    bool controlling = false, force_relay = false, restart = false, await_relay = false;
    uint32_t count = 10000;
    double timeout_s = 60;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto val = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--stun")
            stun = split_host(val(), &stun_port);
        else if (a == "--turn")
            turn = split_host(val(), &turn_port);
        else if (a == "--user")
            user = val();
        else if (a == "--pass")
            pass = val();
        else if (a == "--bind")
            bind = val();
        else if (a == "--controlling")
            controlling = true;
        else if (a == "--force-relay")
            force_relay = true;
        else if (a == "--restart-on-connect")
            restart = true;
        else if (a == "--await-relay")
            await_relay = true;
        else if (a == "--count")
            count = uint32_t(std::strtoul(val().c_str(), nullptr, 10));
        else if (a == "--timeout")
            timeout_s = std::strtod(val().c_str(), nullptr);
        else {
            std::fprintf(stderr, "ice_driver: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    SkntIceConfig cfg{};
    cfg.stun_host = stun.c_str();
    cfg.stun_port = stun_port;
    cfg.turn_host = turn.c_str();
    cfg.turn_port = turn_port;
    cfg.turn_username = turn.empty() ? nullptr : user.c_str();
    cfg.turn_password = turn.empty() ? nullptr : pass.c_str();
    cfg.bind_address = bind.c_str();
    cfg.controlling = controlling;
    cfg.force_relay = force_relay;
    SkntIceAgent* agent = sknt_ice_agent_create(&cfg, emit, nullptr);
    if (!agent || sknt_ice_agent_start_gathering(agent) != 0) {
        std::printf("{\"done\":true,\"ok\":false,\"error\":\"create\"}\n");
        return 1;
    }
    const uint64_t end = sknt_os_monotonic_ms() + uint64_t(timeout_s * 1000);
    Line in;
    int last_state = -1;
    bool restarted = !restart;
    uint32_t sent = 0, received = 0;
    std::string error;
    std::vector<uint8_t> want(2048), got(2048);
    bool finished = false;
    bool reported = false;
    while (!in.eof || !finished) {
        std::string line;
        while (in.next(line)) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_object() || !j.contains("sig"))
                continue;
            SkntIceSignal s{};
            s.type = j["sig"].get<uint32_t>();
            s.flag = uint8_t(j.value("flag", 0));
            std::string text = j.value("text", "");
            std::snprintf(s.text, sizeof s.text, "%s", text.c_str());
            sknt_ice_agent_push_signal(agent, &s);
        }
        sknt_ice_agent_poll(agent);
        int state = sknt_ice_agent_state(agent);
        if (state != last_state) {
            std::printf("{\"state\":%d}\n", state);
            std::fflush(stdout);
            last_state = state;
        }
        bool up = state == 3 || state == 4;
        if (up && !restarted) {
            restarted = true;
            std::printf("{\"restart\":%d}\n", sknt_ice_agent_restart_force_relay(agent));
            std::fflush(stdout);
            continue;
        }
        if (!finished && restarted && up && (!await_relay || sknt_ice_agent_is_force_relay(agent))) {
            // Our window w goes out once the peer's windows before it are in.
            uint32_t allowed = (received / k_window + 1) * k_window;
            while (sent < count && sent < allowed) {
                size_t n = datagram(sent, want.data());
                if (sknt_ice_agent_send(agent, want.data(), n) != int(n))
                    break;
                sent++;
            }
        }
        size_t n = 0;
        while (!finished && sknt_ice_agent_recv(agent, got.data(), got.size(), &n) == 0) {
            size_t expect = datagram(received, want.data());
            if (n != expect || std::memcmp(got.data(), want.data(), n) != 0) {
                error = "datagram " + std::to_string(received) + " differs (" + std::to_string(n) + " bytes, " +
                        std::to_string(expect) + " expected)";
                finished = true;
                break;
            }
            received++;
        }
        if (!finished && ((sent == count && received == count) || sknt_os_monotonic_ms() > end)) {
            if (received != count && error.empty())
                error = "timed out";
            finished = true;
        }
        if (finished && !reported) {
            char path[16], local[256], remote[256];
            sknt_ice_agent_selected_info(agent, path, sizeof path, local, sizeof local, remote, sizeof remote);
            nlohmann::json j = {{"done", true},       {"ok", error.empty()}, {"error", error},
                                {"sent", sent},       {"received", received}, {"path", path},
                                {"local", local},     {"remote", remote},     {"drops", sknt_ice_agent_recv_drops(agent)},
                                {"force_relay", sknt_ice_agent_is_force_relay(agent)}};
            std::printf("%s\n", j.dump().c_str());
            std::fflush(stdout);
            reported = true;
        }
        sknt_os_sleep_micros(200);
    }
    sknt_ice_agent_destroy(agent);
    return error.empty() ? 0 : 1;
}
