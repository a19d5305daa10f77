// The round-trip probes in a process of their own, for probe_netns.py.
//   probe_driver udp --bind H:P [--peer H:P --count N --interval MS] [--seconds S]
//       with a peer: N pings, one {"rtt":[...]} line with the round trips that came back;
//       without: answers pings for S seconds.
//   probe_driver ice [--stun H:P] [--turn H:P --user U --pass P] [--controlling] [--bind A]
//                    [--seconds S]
//       an ICE probe signalled as ice_driver is (JSON signal lines both ways); a {"probe":...}
//       line whenever its state, path, best round trip or relay mode changes, and after S
//       seconds one {"done":...} line with the time of its restart into force relay (-1: none).
#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_rtt_probe.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

// The flush matters because standard output to a pipe is block buffered, and the test reads these
// lines while the process runs.
void print(const nlohmann::json& j)
{
    std::printf("%s\n", j.dump().c_str());
    std::fflush(stdout);
}

// Uses the same field names that main reads back, sig, flag and text. The text is copied into the
// JSON, so nothing of s is needed after the return.
void emit(const SkntIceSignal* s, void*)
{
    print({{"sig", s->type}, {"flag", s->flag}, {"text", s->text}});
}

std::string split_host(const std::string& hp, int* port)
{
    size_t c = hp.rfind(':');
    *port = std::atoi(hp.substr(c + 1).c_str());
    return hp.substr(0, c);
}

// An empty peer selects the answering side, which uses seconds; with a peer the run lasts about
// count times interval_ms, 2 seconds for the defaults of 10 and 200, and seconds is ignored.
int run_udp(const std::string& bind, const std::string& peer, int count, int interval_ms, double seconds)
{
    SkntRttProbe* p = nullptr;
    if (sknt_rtt_probe_open(&p, bind.c_str()) != 0) {
        std::fprintf(stderr, "probe_driver: cannot bind %s\n", bind.c_str());
        return 1;
    }
    std::vector<int> rtts;
    if (!peer.empty()) {
        if (sknt_rtt_probe_set_peer(p, peer.c_str()) != 0)
            return 1;
        for (int i = 0; i < count; i++) {
            sknt_rtt_probe_ping(p);
            // Each ping gets a full window even if its answer comes early, which keeps the pings
            // evenly spaced.
            const uint64_t end = sknt_os_monotonic_ms() + uint64_t(interval_ms);
            int rtt = -1;
            while (sknt_os_monotonic_ms() < end) {
                // A result is taken in whichever window it arrives, so a slow answer may land in
                // the window of a later ping. Lost pings add nothing, so the list can be shorter
                // than count; answers after the last window are not collected.
                if (sknt_rtt_probe_pump(p, &rtt) == 1)
                    rtts.push_back(rtt);
                // Waiting on the socket avoids a busy loop yet lets an incoming datagram be pumped
                // promptly, so the wait adds little to the measured time.
                sknt_os_poll_recv(p->socket, 5);
            }
        }
        print({{"rtt", rtts}});
    } else {
        const uint64_t end = sknt_os_monotonic_ms() + uint64_t(seconds * 1000);
        int rtt;
        while (sknt_os_monotonic_ms() < end) {
            // Here the pump is called for its answering of pings; rtt is only a place for its
            // output and is not read.
            sknt_rtt_probe_pump(p, &rtt);
            sknt_os_poll_recv(p->socket, 20);
        }
    }
    sknt_rtt_probe_close(&p);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    std::string bind, peer, stun, turn, user, pass;
    int stun_port = 0, turn_port = 0, count = 10, interval = 200;
    bool controlling = false;
    double seconds = 10;
    // Both modes share one option list, so options of the other mode are accepted and unused. The
    // mode itself is checked after this loop.
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        // Steps i over the value so that it is not parsed as an option; a missing value gives an
        // empty string.
        auto val = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--bind")
            bind = val();
        else if (a == "--peer")
            peer = val();
        else if (a == "--count")
            count = std::atoi(val().c_str());
        else if (a == "--interval")
            interval = std::atoi(val().c_str());
        else if (a == "--seconds")
            seconds = std::strtod(val().c_str(), nullptr);
        else if (a == "--stun")
            stun = split_host(val(), &stun_port);
        else if (a == "--turn")
            turn = split_host(val(), &turn_port);
        else if (a == "--user")
            user = val();
        else if (a == "--pass")
            pass = val();
        else if (a == "--controlling")
            controlling = true;
        else {
            std::fprintf(stderr, "probe_driver: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (mode == "udp")
        return run_udp(bind, peer, count, interval, seconds);
    if (mode != "ice")
        return 2;
    // The zeroed config leaves force_relay off, so the agent does not start in that mode and a
    // relay flag seen later marks a restart. The strings it points to are locals of main that
    // outlive the probe.
    SkntIceConfig cfg{};
    cfg.stun_host = stun.c_str();
    cfg.stun_port = stun_port;
    cfg.turn_host = turn.c_str();
    cfg.turn_port = turn_port;
    // Credentials are passed only with a TURN server; without --turn both pointers are null even
    // if --user and --pass were given.
    cfg.turn_username = turn.empty() ? nullptr : user.c_str();
    cfg.turn_password = turn.empty() ? nullptr : pass.c_str();
    cfg.bind_address = bind.c_str();
    cfg.controlling = controlling;
    SkntIceRtt* probe = nullptr;
    if (sknt_ice_rtt_open(&probe, &cfg, emit, nullptr) != 0)
        return 1;
    const uint64_t start = sknt_os_monotonic_ms();
    const uint64_t end = start + uint64_t(seconds * 1000);
    std::string pending, last;
    // -1 stands for no restart seen and is printed as such in the final line.
    int64_t restart_at = -1;
    while (sknt_os_monotonic_ms() < end) {
        pollfd p = {0, POLLIN, 0};
        while (poll(&p, 1, 0) > 0) {
            char buf[8192];
            ssize_t n = read(0, buf, sizeof buf);
            // End of input leaves only this inner loop. The probe runs on until its time is up, so
            // closing standard input does not end the process.
            if (n <= 0)
                break;
            pending.append(buf, size_t(n));
        }
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            auto j = nlohmann::json::parse(pending.substr(0, nl), nullptr, false);
            pending.erase(0, nl + 1);
            // Malformed JSON parses to a discarded value without throwing and is dropped here, as
            // is an object without "sig".
            if (!j.is_object() || !j.contains("sig"))
                continue;
            SkntIceSignal s{};
            s.type = j["sig"].get<uint32_t>();
            s.flag = uint8_t(j.value("flag", 0));
            // Text longer than the fixed buffer is cut, and snprintf still ends it with a zero
            // byte.
            std::snprintf(s.text, sizeof s.text, "%s", j.value("text", "").c_str());
            sknt_ice_rtt_push_signal(probe, &s);
        }
        // Pumping after the input lets signals just read count in this pass.
        sknt_ice_rtt_pump(probe);
        char path[16];
        sknt_ice_rtt_selected_path(probe, path, sizeof path);
        const int relay = sknt_ice_agent_is_force_relay(probe->agent);
        const int64_t t = int64_t(sknt_os_monotonic_ms() - start);
        // Keeps the first time the relay mode is seen. It is noticed once per pass, so the value
        // can lag the real switch by about the 5 ms sleep.
        if (relay && restart_at < 0)
            restart_at = t;
        nlohmann::json j = {{"state", sknt_ice_rtt_state(probe)}, {"best", sknt_ice_rtt_ms(probe)},
                            {"path", path},                       {"force_relay", relay}};
        // The comparison is made before t and samples are added. With t inside, nearly every pass
        // would differ and print. last starts empty, which no dumped object equals, so the first
        // pass prints a line.
        if (j.dump() != last) {
            last = j.dump();
            j["t"] = t;
            j["samples"] = sknt_ice_rtt_samples(probe);
            print({{"probe", j}});
        }
        sknt_os_sleep_micros(5000);
    }
    // Read afresh, so the final line shows the state after the last pump, whether or not it had
    // changed.
    char path[16];
    sknt_ice_rtt_selected_path(probe, path, sizeof path);
    print({{"done", true},
           {"state", sknt_ice_rtt_state(probe)},
           {"best", sknt_ice_rtt_ms(probe)},
           {"samples", sknt_ice_rtt_samples(probe)},
           {"path", path},
           {"restart_at", restart_at},
           {"relay_fallback_done", probe->relay_fallback_done}});
    // The close comes after the final line because that line still reads relay_fallback_done
    // through the probe pointer.
    sknt_ice_rtt_close(&probe);
    return 0;
}
