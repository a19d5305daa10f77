// One session peer as a process, for tests between namespaces: starts a LAN session (direct or
// as the LAN hub), reaches running, optionally moves a blob from the host to every guest, then
// admits ticks of seeded random inputs (optionally asking a delay change on the way) and keeps
// serving its peers a while. Prints one JSON line: running, admitted ticks, a digest of every
// published input, the desync flag, the delay in force, the blob's file.
//   session_driver --players N --slot S --bind A:P [--peer A:P] [--hub] [--ticks T] [--delay D]
//                  [--blob BYTES --blob-out FILE] [--delay-change-at TICK --new-delay D]
//                  [--tick-ms MS] [--linger-ms MS] [--timeout-s S]
// Over ICE instead of a socket: --ice (one agent) or --ice-hub MASK (the host's agents for the
// guest slots of MASK), with [--stun H:P] [--turn H:P --user U --pass P] [--ice-bind A]
// [--controlling] [--force-relay]. Signal records are JSON lines, emitted ones on standard
// output ({"sig":T,"flag":F,"slot":S,"text":...}), the peers' read from standard input (a hub
// takes each for the guest slot it names); the result line then also says "done" and the path.
#include "netplay/lib/sknt_session.h"
#include "netplay/lib/sknt_session_state.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

struct Run {
    uint32_t seed = 1;
    uint32_t digest = 0x811C9DC5u;
    uint32_t published = 0;
    uint32_t counted = 0; // ticks digested
    uint32_t limit = 0;   // the ticks to digest
};

void mix(uint32_t& h, const void* p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        h ^= static_cast<const uint8_t*>(p)[i];
        h *= 16777619u;
    }
}

void sample(uint32_t, SkntInput* out, void* user)
{
    auto* r = static_cast<Run*>(user);
    r->seed = r->seed * 1103515245u + 12345u;
    out->length = uint16_t((r->seed >> 16) % 9);
    for (int i = 0; i < out->length; i++) {
        r->seed = r->seed * 1103515245u + 12345u;
        out->payload[i] = uint8_t(r->seed >> 16);
    }
}

void publish(uint32_t tick, const SkntInput* in, int count, void* user)
{
    auto* r = static_cast<Run*>(user);
    r->published++;
    if (tick == r->counted && r->counted < r->limit) {
        mix(r->digest, &tick, 4);
        for (int i = 0; i < count; i++) {
            mix(r->digest, &in[i].length, 2);
            mix(r->digest, in[i].payload, in[i].length);
        }
        r->counted++;
    }
}

std::vector<uint8_t> make_blob(uint32_t size)
{
    std::vector<uint8_t> b(size);
    uint32_t x = 0xB10B;
    for (auto& c : b) {
        x = x * 1664525u + 1013904223u;
        c = uint8_t(x >> 24);
    }
    return b;
}

const char* arg(int argc, char** argv, const char* name, const char* fallback)
{
    for (int i = 1; i + 1 < argc; i++)
        if (!strcmp(argv[i], name))
            return argv[i + 1];
    return fallback;
}

bool flag(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; i++)
        if (!strcmp(argv[i], name))
            return true;
    return false;
}

void emit(const SkntIceSignal* sig, void*)
{
    nlohmann::json j = {{"sig", sig->type}, {"flag", sig->flag}, {"slot", sig->slot}, {"text", sig->text}};
    printf("%s\n", j.dump().c_str());
    fflush(stdout);
}

// The peers' signal records from standard input, without blocking.
struct Signals {
    std::string pending;
    bool eof = false;
    void take(SkntSession* s, bool hub)
    {
        for (;;) {
            size_t nl = pending.find('\n');
            if (nl == std::string::npos) {
                pollfd p = {0, POLLIN, 0};
                if (eof || poll(&p, 1, 0) <= 0)
                    return;
                char buf[8192];
                ssize_t n = read(0, buf, sizeof buf);
                if (n <= 0) {
                    eof = true;
                    return;
                }
                pending.append(buf, size_t(n));
                continue;
            }
            auto j = nlohmann::json::parse(pending.substr(0, nl), nullptr, false);
            pending.erase(0, nl + 1);
            if (!j.is_object() || !j.contains("sig"))
                continue;
            SkntIceSignal sig{};
            sig.type = j["sig"].get<uint32_t>();
            sig.flag = uint8_t(j.value("flag", 0));
            snprintf(sig.text, sizeof sig.text, "%s", j.value("text", std::string()).c_str());
            if (hub)
                sknt_session_push_signal_from(s, j.value("slot", 0), &sig);
            else
                sknt_session_push_signal(s, &sig);
        }
    }
};

std::string host_of(const char* hp, int* port)
{
    std::string t = hp ? hp : "";
    size_t c = t.rfind(':');
    *port = c == std::string::npos ? 0 : atoi(t.c_str() + c + 1);
    return c == std::string::npos ? t : t.substr(0, c);
}

} // namespace

int main(int argc, char** argv)
{
    Run run;
    SkntSessionConfig cfg{};
    cfg.player_count = uint8_t(atoi(arg(argc, argv, "--players", "2")));
    cfg.local_slot = uint8_t(atoi(arg(argc, argv, "--slot", "0")));
    cfg.input_delay = uint8_t(atoi(arg(argc, argv, "--delay", "2")));
    cfg.resend_depth = 3;
    cfg.session_word = uint32_t(strtoul(arg(argc, argv, "--word", "4660"), nullptr, 0));
    cfg.tag = SKNT_PROTO_TAG;
    run.seed = 1000u + cfg.local_slot;
    SkntSessionCallbacks cb{sample, publish, nullptr, emit, &run};
    SkntSession* s = sknt_session_create(&cfg, &cb);
    if (!s)
        return 2;
    const char* bind = arg(argc, argv, "--bind", "0.0.0.0:7000");
    const bool ice = flag(argc, argv, "--ice");
    const uint32_t ice_hub = uint32_t(strtoul(arg(argc, argv, "--ice-hub", "0"), nullptr, 0));
    int stun_port = 0, turn_port = 0;
    std::string stun = host_of(arg(argc, argv, "--stun", nullptr), &stun_port);
    std::string turn = host_of(arg(argc, argv, "--turn", nullptr), &turn_port);
    SkntIceConfig ic{};
    ic.stun_host = stun.c_str();
    ic.stun_port = stun_port;
    ic.turn_host = turn.c_str();
    ic.turn_port = turn_port;
    ic.turn_username = arg(argc, argv, "--user", nullptr);
    ic.turn_password = arg(argc, argv, "--pass", nullptr);
    ic.bind_address = arg(argc, argv, "--ice-bind", nullptr);
    ic.controlling = flag(argc, argv, "--controlling");
    ic.force_relay = flag(argc, argv, "--force-relay");
    int rc = ice_hub ? sknt_session_start_ice_hub(s, &ic, ice_hub)
             : ice   ? sknt_session_start_ice(s, &ic)
             : flag(argc, argv, "--hub") ? sknt_session_start_lan_hub(s, bind)
                                         : sknt_session_start_lan(s, bind, arg(argc, argv, "--peer", nullptr));
    if (rc != 0)
        return 3;
    Signals signals;
    const uint32_t ticks = uint32_t(atoi(arg(argc, argv, "--ticks", "300")));
    run.limit = ticks;
    const uint32_t blob_size = uint32_t(atoi(arg(argc, argv, "--blob", "0")));
    const char* blob_out = arg(argc, argv, "--blob-out", nullptr);
    const int change_at = atoi(arg(argc, argv, "--delay-change-at", "-1"));
    const int new_delay = atoi(arg(argc, argv, "--new-delay", "4"));
    const uint64_t deadline = sknt_os_monotonic_ms() + 1000ull * uint64_t(atoi(arg(argc, argv, "--timeout-s", "60")));
    auto pump = [&] {
        if (ice || ice_hub)
            signals.take(s, ice_hub != 0);
        sknt_session_wait_recv(s, 1);
        sknt_session_pump(s);
    };
    while (!sknt_session_is_running(s) && sknt_os_monotonic_ms() < deadline)
        pump();
    std::string blob_state = "none";
    if (blob_size && sknt_session_is_running(s)) {
        std::vector<uint8_t> data = make_blob(blob_size);
        if (s->host && sknt_session_state_begin(s, 2, 0, data.data(), blob_size) != 0)
            return 4;
        for (;;) {
            if (sknt_os_monotonic_ms() >= deadline) {
                blob_state = "timeout";
                break;
            }
            pump();
            const uint8_t* buf = nullptr;
            uint32_t got = 0;
            if (sknt_session_state_take_ready(s, nullptr, nullptr, &buf, &got)) {
                if (blob_out) {
                    FILE* f = fopen(blob_out, "wb");
                    if (!f || fwrite(buf, 1, got, f) != got)
                        return 5;
                    fclose(f);
                }
                sknt_session_state_finish(s, 0);
                blob_state = "done";
                break;
            }
        }
    }
    bool asked = false;
    const uint64_t tick_ms = uint64_t(atoi(arg(argc, argv, "--tick-ms", "0")));
    uint64_t next_tick = sknt_os_monotonic_ms();
    while (run.counted < ticks && sknt_os_monotonic_ms() < deadline) {
        pump();
        if (s->host && !asked && change_at >= 0 && sknt_session_sim_tick(s) >= uint32_t(change_at))
            asked = sknt_session_request_delay_change(s, new_delay) == 1;
        if (sknt_os_monotonic_ms() < next_tick)
            continue;
        // As the match layer does: a delay that grew leaves ticks between the old and the new
        // tip that only this fills.
        sknt_session_prepare_local_tip(s, sknt_session_sim_tick(s));
        if (sknt_session_try_admit(s, sknt_session_sim_tick(s))) {
            sknt_session_advance(s);
            next_tick += tick_ms;
        }
        if (s->input_desync)
            break;
    }
    // Peers still need this side's bundles and confirmations for the last ticks.
    uint64_t linger = sknt_os_monotonic_ms() + uint64_t(atoi(arg(argc, argv, "--linger-ms", "2000")));
    while (sknt_os_monotonic_ms() < linger) {
        pump();
        sknt_session_prepare_local_tip(s, sknt_session_sim_tick(s));
        if (sknt_session_try_admit(s, sknt_session_sim_tick(s)))
            sknt_session_advance(s);
    }
    SkntSessionStats st;
    sknt_session_get_stats(s, &st);
    printf("{\"done\": true, \"slot\": %d, \"running\": %d, \"admitted\": %u, \"digest\": \"%08x\", "
           "\"desync\": %d, \"delay\": %u, \"blob\": \"%s\", \"bundles\": %u, \"received\": %u, "
           "\"path\": \"%s\"}\n",
           int(cfg.local_slot), st.running, run.counted, run.digest, st.input_desync, unsigned(st.committed_delay),
           blob_state.c_str(), st.bundles_sent, st.datagrams_received, st.path);
    fflush(stdout);
    sknt_session_destroy(s);
    return 0;
}
