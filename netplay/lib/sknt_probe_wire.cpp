// The round-trip datagrams' texts (see sknt_probe_wire.h).
#include "netplay/lib/sknt_probe_wire.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// The parser compares this as exactly 7 bytes, so a change of length here must be made there too.
constexpr char k_udp_magic[] = "SKNTDJ1";

// An unsigned decimal of 1..20 digits without overflow; p moves past it.
bool read_u64(const char*& p, const char* end, uint64_t* out)
{
    if (p >= end || *p < '0' || *p > '9')
        return false;
    uint64_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; p++) {
        uint64_t d = uint64_t(*p - '0');
        // Tested before multiplying, since a wrapped result could look valid. After
        // 1844674407370955161 a final 5 gives UINT64_MAX and is accepted, while a 6 is refused.
        if (v > (UINT64_MAX - d) / 10)
            return false;
        v = v * 10 + d;
    }
    *out = v;
    return true;
}

// One line of [p, end) without its trailing CR; p moves past its LF.
void take_line(const char*& p, const char* end, const char** line, size_t* len, bool* present)
{
    *present = p < end;
    const char* start = p;
    while (p < end && *p != '\n')
        p++;
    const char* stop = p;
    if (p < end)
        p++;
    // Strips every trailing CR, not just one, and stops at start, so a line of only CRs becomes
    // empty.
    while (stop > start && (stop[-1] == '\r' || stop[-1] == '\n'))
        stop--;
    *line = start;
    *len = size_t(stop - start);
}

} // namespace

int sknt_probe_tagged_format(const char* magic, char kind, uint64_t clock, uint64_t hold, char* out, size_t size)
{
    if (!magic || !out || size == 0)
        return -1;
    // The precision cuts a longer magic to 7 characters. Two 20-digit numbers would make 49 bytes,
    // so the 47-byte limit below can refuse real values.
    int n = snprintf(out, size, "%.7s%c%" PRIu64 " %" PRIu64, magic, kind, clock, hold);
    // snprintf returns the length it wanted, so n at or above size means the text was cut.
    return n < 0 || size_t(n) >= size || size_t(n) > SKNT_PROBE_TAGGED_MAX ? -1 : n;
}

int sknt_probe_tagged_parse(const char* magic, const void* data, size_t length, SkntTaggedProbe* out)
{
    // The minimum of 9 is the magic, the kind and one digit, which keeps the reads up to p[7]
    // inside the data.
    if (!magic || !data || !out || length < 9 || length > SKNT_PROBE_TAGGED_MAX)
        return 0;
    const char* p = static_cast<const char*>(data);
    const char* end = p + length;
    if (memcmp(p, magic, 7) != 0 || (p[7] != 'P' && p[7] != 'Q'))
        return 0;
    // Parsed into a local so that out stays untouched on failure. The hold remains 0 when the
    // datagram carries none.
    SkntTaggedProbe r{p[7], 0, 0};
    p += 8;
    if (!read_u64(p, end, &r.clock))
        return 0;
    if (p < end) {
        if (*p++ != ' ' || !read_u64(p, end, &r.hold) || p != end)
            return 0;
    }
    *out = r;
    return 1;
}

int sknt_probe_echo_sample(const SkntTaggedProbe* echo, uint64_t arrival_ms, int32_t* sample)
{
    // The order test comes first because the unsigned subtraction would wrap for an early arrival.
    // The upper limit also makes the result fit int32_t.
    if (!echo || !sample || arrival_ms < echo->clock || arrival_ms - echo->clock > SKNT_PROBE_MAX_RTT_MS)
        return 0;
    // Clock 1,000, arrival 1,080 and hold 30 give a sample of 50; a hold of 100 gives 0.
    uint64_t rtt = arrival_ms - echo->clock;
    *sample = echo->hold > rtt ? 0 : int32_t(rtt - echo->hold);
    return 1;
}

void sknt_probe_tagged_serve(SkntIceAgent* agent, const char* magic, uint64_t now, SkntProbeSampleFn on_sample,
                             void* user)
{
    uint8_t buf[64];
    size_t n = 0;
    uint64_t arrival = 0;
    // Reading 63 bytes, more than the 47 allowed, lets a datagram of 48 to 63 bytes fail the
    // length check instead of being cut to one that might parse.
    while (sknt_ice_agent_recv_at(agent, buf, 63, &n, &arrival) == 0) {
        SkntTaggedProbe probe;
        if (!sknt_probe_tagged_parse(magic, buf, n, &probe))
            continue;
        // Echoes are consumed and never answered, otherwise two peers would bounce them endlessly.
        if (probe.kind == 'Q') {
            int32_t sample;
            if (sknt_probe_echo_sample(&probe, arrival, &sample) && on_sample)
                on_sample(sample, user);
            continue;
        }
        char echo[48];
        // The prober's clock goes back unchanged and the hold is a difference on this side, so the
        // two clocks need not agree. now is fixed for the whole call, so a datagram arriving after
        // it gets hold 0 instead of a wrapped value.
        int len = sknt_probe_tagged_format(magic, 'Q', probe.clock, now > arrival ? now - arrival : 0, echo, sizeof echo);
        if (len > 0)
            sknt_ice_agent_send(agent, echo, size_t(len));
    }
}

int sknt_probe_udp_format(int pong, const char* third, char* out, size_t size)
{
    if (!out || size == 0 || !third)
        return -1;
    // The fixed parts take 14 bytes, so a third line of up to 242 characters fits the 256-byte
    // limit.
    int n = snprintf(out, size, "%s\n%s\n%s\n", k_udp_magic, pong ? "PONG" : "PING", third);
    return n < 0 || size_t(n) >= size || size_t(n) > SKNT_PROBE_UDP_MAX ? -1 : n;
}

int sknt_probe_udp_parse(const void* data, size_t length, SkntUdpProbeText* out)
{
    if (!data || !out || length == 0 || length > SKNT_PROBE_UDP_MAX)
        return 0;
    // Text only: a zero byte would end the third line early, and an echo of it differ.
    if (memchr(data, 0, length))
        return 0;
    const char* p = static_cast<const char*>(data);
    const char* end = p + length;
    const char* line;
    size_t len;
    bool present;
    take_line(p, end, &line, &len, &present);
    if (len != 7 || memcmp(line, k_udp_magic, 7) != 0)
        return 0;
    take_line(p, end, &line, &len, &present);
    int pong;
    if (len == 4 && memcmp(line, "PING", 4) == 0)
        pong = 0;
    else if (len == 4 && memcmp(line, "PONG", 4) == 0)
        pong = 1;
    else
        return 0;
    take_line(p, end, &line, &len, &present);
    out->pong = pong;
    // Tells an empty third line from a missing one, as third is "" in both cases.
    out->has_third = present ? 1 : 0;
    // The 256-byte limit on the datagram keeps len within third, with room for the zero.
    memcpy(out->third, line, len);
    out->third[len] = 0;
    return 1;
}

int sknt_probe_udp_clock(const char* third, uint64_t* clock)
{
    if (!third || !clock)
        return 0;
    const char* p = third;
    const char* end = third + strlen(third);
    uint64_t v;
    // read_u64 stops at the first non-digit, so the end test is what refuses "12x".
    if (!read_u64(p, end, &v) || p != end)
        return 0;
    *clock = v;
    return 1;
}
