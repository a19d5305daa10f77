// Random operation streams over the rollback primitives, written as transcripts that
// rb_prims_model.py replays against its own model: one line per operation ("name args... =
// answers..."), then "state" lines with every field of the record. The tests run them in
// process (also under the sanitizers) and rb_ring_driver runs the ring's under valgrind.
//
// The episode object's input rows come from rb_stream_row, a pure function of seat, tick and a
// generation the stream changes, which the model computes the same way.
#pragma once

#include <cstdint>
#include <cstdio>

#include "netplay/lib/sknt_input_frame.h"

// Each writes `ops` operations drawn from seed with ticks starting at base; false when the
// library broke an expectation the transcript cannot carry (a peek that copied, a callback
// given a wrong pointer), with the reason on stderr.
bool rb_stream_window(FILE* out, uint64_t seed, uint32_t base, int ops);
bool rb_stream_history(FILE* out, uint64_t seed, uint32_t base, int ops);
bool rb_stream_contract(FILE* out, uint64_t seed, int ops);
bool rb_stream_rollback(FILE* out, uint64_t seed, uint32_t base, int ops);
bool rb_stream_ring(FILE* out, uint64_t seed, uint32_t depth, uint32_t base, int ops);

// The input row the stream's host answers for (seat, tick) in generation gen: 1 when filled.
int rb_stream_row(uint32_t seat, uint32_t tick, uint32_t gen, SkntInputFrame* out);
