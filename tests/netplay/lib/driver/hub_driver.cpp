// One host ICE hub in a process of its own, for hub_link.py, whose router carries the lobby's
// signals between the processes by player id. JSON lines:
//   out {"to":ID,"type":T,"gen":G,"text":...}  a signal for player ID
//   out {"op":TEXT}                              a lobby operation (TEXT is its JSON)
//   out {"status":{...}}                         twice a second: role, peers, states, paths, rtt
//   in  {"from":ID,"seat":S,"type":T,"flag":G,"text":...}  a signal from player ID
//   in  {"advance":MS}                           moves this process's clock on by MS
//   hub_driver --host|--guest --seat S --members ID:SEAT[,ID:SEAT...] [--stun H:P] [--bind A]
// Runs until standard input closes.
#include "netplay/lib/sknt_host_ice.h"
#include "netplay/lib/sknt_os.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

// Milliseconds added to the steady clock. It grows with each "advance" line, so a test can reach a
// timeout without waiting for it.
uint64_t s_offset = 0;

// With an offset of 30000, a steady clock reading of 1000 comes back as 31000.
uint64_t shifted_ms(void*)
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) + s_offset;
}

void print(const nlohmann::json& j)
{
    std::printf("%s\n", j.dump().c_str());
    std::fflush(stdout);
}

// id and text are copied into the JSON and written before the return, so no pointer is kept. The
// number goes out as "gen", but main reads it from "flag" on incoming lines, so whoever carries a
// signal across has to rename it.
void on_signal(const char* id, int type, uint32_t gen, const char* text, void*)
{
    print({{"to", id}, {"type", type}, {"gen", gen}, {"text", text}});
}

// The operation is embedded as a string, not as a nested object, so a reader has to parse it a
// second time. It reports 0 to the hub in every case.
int on_operation(const char* json, void*)
{
    print({{"op", json}});
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The clock is set before the hub is created, so the hub has no times from an unshifted clock.
    // Being static, the table outlives every use of its address.
    static const SkntOsClock clock{shifted_ms, nullptr, nullptr, nullptr};
    sknt_os_clock_set(&clock);
    bool host = false;
    int seat = 0;
    std::string stun, bind;
    uint16_t stun_port = 0;
    std::vector<std::string> ids;
    std::vector<SkntHostIceMember> members;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read a value as an
        // option. A missing value becomes an empty string.
        auto val = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--host" || a == "--guest")
            host = a == "--host";
        else if (a == "--seat")
            seat = std::atoi(val().c_str());
        else if (a == "--stun") {
            stun = val();
            // The port has to be read before stun is cut down to the host, since the cut removes
            // it.
            size_t c = stun.rfind(':');
            stun_port = uint16_t(std::atoi(stun.substr(c + 1).c_str()));
            stun = stun.substr(0, c);
        } else if (a == "--bind")
            bind = val();
        else if (a == "--members") {
            std::string list = val();
            // For "a:0,b:1" the first pass takes "a:0" and sets p to 4; the second finds no comma,
            // takes "b:1" and sets p to the list size, which ends the loop.
            for (size_t p = 0; p < list.size();) {
                size_t comma = list.find(',', p);
                std::string item = list.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
                // The last colon separates the seat, so an id may itself contain colons.
                size_t c = item.rfind(':');
                ids.push_back(item.substr(0, c));
                members.push_back({nullptr, std::atoi(item.substr(c + 1).c_str())});
                p = comma == std::string::npos ? list.size() : comma + 1;
            }
        } else {
            std::fprintf(stderr, "hub_driver: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    // The id pointers are filled in only now that ids has stopped growing: a push_back can move
    // the strings and leave earlier c_str() pointers dangling.
    for (size_t i = 0; i < ids.size(); i++)
        members[i].player_id = ids[i].c_str();
    SkntHostIce* hub = sknt_host_ice_create();
    // The config points into members, ids, stun and bind. They are locals of main that are not
    // changed from here on and outlive the hub, and the same config goes into every update.
    SkntHostIceConfig cfg{};
    cfg.enabled = 1;
    cfg.is_host = host;
    cfg.local_seat = seat;
    cfg.members = members.data();
    cfg.member_count = int(members.size());
    cfg.stun_host = stun.c_str(); // empty: no STUN server
    cfg.stun_port = stun_port;
    cfg.bind_address = bind.c_str();
    cfg.signal = on_signal;
    cfg.operation = on_operation;
    // The hub is active before the first signal is read (an inactive hub refuses signals).
    sknt_host_ice_update(hub, &cfg);
    std::string pending;
    bool eof = false;
    // Zero makes the first pass print a status at once.
    uint64_t next_status = 0;
    while (!eof) {
        pollfd p = {0, POLLIN, 0};
        // A zero timeout drains what has arrived without waiting; the sleep at the end of the pass
        // sets the pace.
        while (poll(&p, 1, 0) > 0) {
            char buf[8192];
            ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0) {
                // Only the reading stops here. The rest of the pass still handles the complete
                // lines already buffered and updates the hub once more.
                eof = true;
                break;
            }
            pending.append(buf, size_t(n));
        }
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            // With exceptions switched off, bad JSON gives a discarded value, which is not an
            // object, so the line is skipped.
            auto j = nlohmann::json::parse(pending.substr(0, nl), nullptr, false);
            pending.erase(0, nl + 1);
            if (!j.is_object())
                continue;
            // A line with "advance" only moves the clock; signal fields on the same line are
            // ignored.
            if (j.contains("advance"))
                s_offset += j["advance"].get<uint64_t>();
            else
                sknt_host_ice_push_signal(hub, j.value("from", "").c_str(), j.value("seat", -1), j.value("type", 0),
                                          j.value("flag", 0), j.value("text", "").c_str());
        }
        // Runs after the input, so new signals and a moved clock take effect in the same pass.
        sknt_host_ice_update(hub, &cfg);
        uint64_t now = sknt_os_monotonic_ms();
        if (now >= next_status) {
            SkntHostIceStatus st;
            sknt_host_ice_status(hub, &st);
            nlohmann::json peers = nlohmann::json::array();
            for (int i = 0; i < st.peer_count; i++)
                peers.push_back({{"id", st.peers[i].player_id},
                                 {"seat", st.peers[i].seat},
                                 {"state", st.peers[i].ice_state},
                                 {"path", st.peers[i].path},
                                 {"gen", st.peers[i].generation},
                                 {"rtt", sknt_host_ice_peer_rtt_ms(hub, st.peers[i].seat)}});
            print({{"status",
                    {{"role", st.role},
                     {"connected", st.connected_count},
                     {"peers", peers},
                     {"reports", st.path_reports},
                     {"rejected", st.rejected_signals},
                     {"last_path", st.last_path}}}});
            // Counting from now, not from the previous due time, gives one line after a long gap
            // instead of a burst of overdue ones.
            next_status = now + 500;
        }
        sknt_os_sleep_micros(2000);
    }
    sknt_host_ice_destroy(&hub);
    return 0;
}
