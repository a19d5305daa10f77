// The text datagrams of the round-trip measurements, both ways: the tagged form the host ICE
// hub ("SKNTHP1") and the ICE probe ("SKNTIR2") send over a connected agent, and the
// three-line ping and pong of the UDP probe ("SKNTDJ1"). Parsing is strict: what does not
// read exactly as one of these forms is not a probe.
#pragma once

#include "netplay/lib/sknt_ice.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t SKNT_PROBE_TAGGED_MAX = 47; // bytes of a tagged datagram
inline constexpr size_t SKNT_PROBE_UDP_MAX = 256;   // bytes of a ping or pong
inline constexpr size_t SKNT_PROBE_UDP_ECHO_MAX = 240; // characters of a ping's third line a pong copies
inline constexpr uint64_t SKNT_PROBE_MAX_RTT_MS = 59999;

struct SkntTaggedProbe {
    char kind;      // 'P' probe, 'Q' echo
    uint64_t clock; // the prober's clock
    uint64_t hold;  // echo: ms between the probe's arrival and the echo; 0 when absent
};

// magic is 7 characters. The datagram's length into out (no zero), or -1 when it does not fit.
int sknt_probe_tagged_format(const char* magic, char kind, uint64_t clock, uint64_t hold, char* out, size_t size);
// 1 when data is magic, 'P' or 'Q', a decimal clock and optionally a space and a decimal hold
// time, nothing else and at most 47 bytes; else 0.
int sknt_probe_tagged_parse(const char* magic, const void* data, size_t length, SkntTaggedProbe* out);
// The round-trip sample of an echo that arrived at arrival_ms: 1 and *sample (arrival minus
// clock minus hold, 0 when the hold is larger) when the arrival is not before the clock and at
// most 59,999 ms after it; else 0.
int sknt_probe_echo_sample(const SkntTaggedProbe* echo, uint64_t arrival_ms, int32_t* sample);

// Reads every datagram queued on a connected agent (into 63 bytes, with its arrival time):
// probes of this magic are answered at once with an echo whose hold time is now minus their
// arrival, echoes that give a sample go to on_sample, everything else is discarded.
typedef void (*SkntProbeSampleFn)(int32_t sample, void* user);
void sknt_probe_tagged_serve(SkntIceAgent* agent, const char* magic, uint64_t now, SkntProbeSampleFn on_sample,
                             void* user);

struct SkntUdpProbeText {
    int pong;           // 0 ping, 1 pong
    char third[SKNT_PROBE_UDP_MAX + 1]; // the third line, trailing CR and LF removed ("" when missing)
    int has_third;
};

// The ping ("SKNTDJ1\nPING\n<clock>\n") or pong ("SKNTDJ1\nPONG\n<third>\n"): its length, or -1
// when it would pass 256 bytes.
int sknt_probe_udp_format(int pong, const char* third, char* out, size_t size);
// 1 when data (at most 256 bytes, no zero byte) is a ping or a pong of the UDP probe; else 0.
int sknt_probe_udp_parse(const void* data, size_t length, SkntUdpProbeText* out);
// A pong's third line as the clock value: 1 when it is an unsigned decimal (at most 20
// digits, no overflow), else 0.
int sknt_probe_udp_clock(const char* third, uint64_t* clock);
