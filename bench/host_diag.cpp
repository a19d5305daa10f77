// The cost of recording into the run's diagnostic rings on their hot paths: one device
// event, one GPU timeline event and one latency stamp (a clock read and a store).
#include <benchmark/benchmark.h>

#include "host/diag/event_ring.h"
#include "host/diag/gpu_timeline.h"
#include "host/diag/latency_ring.h"

namespace {

void BM_EventRingRecord(benchmark::State& state)
{
    u32 n = 0;
    for (auto _ : state) {
        event_ring_record_aux(EVENT_ENQ, u8(n), n);
        n++;
    }
    benchmark::DoNotOptimize(event_ring_total());
}

void BM_GpuTimelineNote(benchmark::State& state)
{
    u32 n = 0;
    for (auto _ : state) {
        gpu_timeline_note(GPU_TL_FILL, n, n);
        n++;
    }
    benchmark::DoNotOptimize(gpu_timeline_total());
}

void BM_LatencyRingMark(benchmark::State& state)
{
    latency_ring_frame_begin();
    int point = 1;
    for (auto _ : state) {
        latency_ring_mark(point);
        point = point == 3 ? 1 : point + 1;
    }
}

} // namespace

BENCHMARK(BM_EventRingRecord);
BENCHMARK(BM_GpuTimelineNote);
BENCHMARK(BM_LatencyRingMark);
