// Fuzz target for the texts the ICE code reads from peers: the first byte picks the reader,
// the rest is the text. The force relay filter (its output holds only relay candidate lines,
// each line ended by one LF, and fits its buffer), the remote candidate address class, the
// hub's and the ICE probe's tagged datagrams (what parses formats back and parses to the same
// values) and the UDP probe's ping and pong.
#include "netplay/lib/sknt_ice.h"
#include "netplay/lib/sknt_probe_wire.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void check_filter(const std::string& text)
{
    char out[SKNT_ICE_SDP_BUFFER];
    int n = ice_sdp_strip_non_relay(text.c_str(), out, sizeof out);
    if (n < 0)
        return;
    if (size_t(n) >= sizeof out || strlen(out) != size_t(n) || (n > 0 && out[n - 1] != '\n'))
        std::abort();
    for (const char* line = out; *line;) {
        const char* end = strchr(line, '\n');
        if (!end || memchr(line, '\r', size_t(end - line)))
            std::abort();
        std::string l(line, end);
        size_t lead = l.find_first_not_of(" \t");
        std::string body = lead == std::string::npos ? "" : l.substr(lead);
        if ((body.rfind("a=candidate:", 0) == 0 || body.rfind("candidate:", 0) == 0) &&
            l.find(" typ relay") == std::string::npos)
            std::abort();
        line = end + 1;
    }
}

void check_tagged(const char* magic, const uint8_t* data, size_t size)
{
    SkntTaggedProbe p;
    if (!sknt_probe_tagged_parse(magic, data, size, &p))
        return;
    if (size > SKNT_PROBE_TAGGED_MAX || (p.kind != 'P' && p.kind != 'Q'))
        std::abort();
    char text[64];
    int n = sknt_probe_tagged_format(magic, p.kind, p.clock, p.hold, text, sizeof text);
    SkntTaggedProbe again;
    if (n > 0 && (!sknt_probe_tagged_parse(magic, text, size_t(n), &again) || again.clock != p.clock ||
                  again.hold != p.hold || again.kind != p.kind))
        std::abort();
    int32_t sample;
    for (uint64_t arrival : {p.clock, p.clock + 1000, p.clock - 1})
        if (sknt_probe_echo_sample(&p, arrival, &sample) && (sample < 0 || sample > int32_t(SKNT_PROBE_MAX_RTT_MS)))
            std::abort();
}

void check_udp(const uint8_t* data, size_t size)
{
    SkntUdpProbeText t;
    if (!sknt_probe_udp_parse(data, size, &t))
        return;
    size_t len = strlen(t.third);
    if (len > SKNT_PROBE_UDP_MAX || strchr(t.third, '\n') || (len && t.third[len - 1] == '\r'))
        std::abort();
    uint64_t clock;
    sknt_probe_udp_clock(t.third, &clock);
    char out[SKNT_PROBE_UDP_MAX + 1];
    sknt_probe_udp_format(t.pong, t.third, out, sizeof out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t pick = data[0] % 5;
    data++;
    size--;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // the readers take zero-terminated texts
    switch (pick) {
    case 0:
        check_filter(text);
        break;
    case 1: {
        int c = ice_candidate_address_class(text.c_str());
        if (c < 0 || c > 2)
            std::abort();
        ice_candidate_type(text.c_str());
        break;
    }
    case 2:
        check_tagged("SKNTHP1", data, size);
        break;
    case 3:
        check_tagged("SKNTIR2", data, size);
        break;
    default:
        check_udp(data, size);
        break;
    }
    return 0;
}
