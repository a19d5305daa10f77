// The host's glue around a netplay match: the admission barrier that holds the main thread
// between guest frames until the match layer admits the next one, the soft exit that ends a
// match (back to the lobby, or out of the process), the report of a failed start, the local
// viewport aspect of a split-screen title and the mod plan commit of a match. Main thread.
#pragma once

#include "netplay/session/np_config.h"

#include <filesystem>
#include <string>

// Waits until the next guest frame is admitted, the match ends or the user leaves. pad is a
// button word to stage as this player's input, or negative to sample the local devices. With
// PSX_TEST_PAD_SCRIPT set, the script's word for the current tick replaces it.
void netplay_barrier_admit(int pad);
// The barrier's timing (PSX_NETPLAY_TIMING set and not starting with "0", read once): the guest
// time between admits and the time spent in the barrier, in performance-counter ticks, over
// the frames counted. Taken and cleared by the FPS report: false when off or nothing counted.
struct NetplayBarrierTiming {
    unsigned long long guest_ticks, admit_ticks, frames;
};
bool netplay_barrier_timing_take(NetplayBarrierTiming* out);
// Ends the match for a reason code; returns only when a return to the lobby was requested,
// else ends the process with status 0.
void netplay_soft_exit(const char* reason);
// Explains a failed psx_netplay_start (code not 0) on standard error; the sentence stays in
// netplay_start_failure_why().
void netplay_start_failure(int code, const PsxNetplayConfig& cfg);
const char* netplay_start_failure_why(void);
// The local player's viewport and display aspect for a match (in_match), or the viewport off.
void apply_netplay_local_viewport_aspect(bool in_match);
// Commits the mod plan a match uses; error filled by the mod runtime on failure.
bool netplay_commit_mods(const std::filesystem::path& disc, std::string* error);

// The barrier's pieces, for its tests: the admit-stall limit (PSX_NET_ADMIT_STALL_MS, 2000..
// 600000, else 20000), and this player's pad built from a button word (pad >= 0) or, with
// pad negative, released in a headless run.
unsigned netplay_admit_stall_ms(void);
// The admit-stall clock of one wait: it restarts at the first lead seen and whenever the
// remote lead exceeds the largest seen, so a slow but progressing peer is not dropped.
struct NetplayStallClock {
    bool known = false;
    unsigned long long start = 0;
    int best_lead = 0;
    void note(unsigned long long now, int lead);
    bool expired(unsigned long long now, unsigned limit) const { return known && now - start >= limit; }
};
struct PsxNetPad;
PsxNetPad netplay_barrier_pad_from_word(int pad);
