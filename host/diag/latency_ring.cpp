// The frame latency ring (see latency_ring.h). A stamp is one clock read and one store into
// the newest record; the reports skip records whose frame index moved on.
#include "host/diag/latency_ring.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/plat_clock.h"

namespace {

LatencyRingRecord s_ring[k_latency_ring_size];
// Frames begun so far. The newest frame is s_head - 1, and 0 means there is none yet.
u64 s_head;
char s_backend[16] = "?";
int s_present_mode = 1;
// Ticks are nanoseconds: 1,000,000 / frequency microseconds each.
constexpr double k_us_per_tick = 1e6 / 1e9;

u64 mono_clock(void) { return plat_mono_ns(); }
LatencyRingClock s_clock = mono_clock;

// Scratch space that measure refills and sorts for each figure, so only one summary may be built
// at a time.
double s_values[k_latency_ring_size];

u64 load(const u64& v) { return __atomic_load_n(&v, __ATOMIC_RELAXED); }
void store(u64& v, u64 x) { __atomic_store_n(&v, x, __ATOMIC_RELAXED); }

// Tells whether the slot still holds frame i. Frames 0 and 4096 share slot 0; once 4096 has begun,
// the slot's frame is 4096 and frame 0 is refused.
bool valid(u64 i) { return load(s_ring[i & (k_latency_ring_size - 1)].frame) == i; }

typedef bool (*MeasureFn)(u64 i, double* us);

bool span(u64 earlier, u64 later, double* us)
{
    // A zero stamp means the point was not reached. A later stamp below the earlier one, as when
    // the input is restamped after the pacing mark, would wrap in the unsigned subtraction, so the
    // pair gives no sample.
    if (!earlier || !later || later < earlier)
        return false;
    *us = double(later - earlier) * k_us_per_tick;
    return true;
}

bool frame_period(u64 i, double* us)
{
    // Frame 0 has no predecessor, and the oldest frame held has lost its own: with 5,000 frames
    // begun, frame 904 is still there but 903 was replaced by 4999.
    if (i < 1 || !valid(i - 1))
        return false;
    return span(
        load(s_ring[(i - 1) & (k_latency_ring_size - 1)].input), load(s_ring[i & (k_latency_ring_size - 1)].input), us);
}

bool input_to_swap(u64 i, double* us)
{
    const LatencyRingRecord& r = s_ring[i & (k_latency_ring_size - 1)];
    return span(load(r.input), load(r.swap_begin), us);
}

bool swap_block(u64 i, double* us)
{
    const LatencyRingRecord& r = s_ring[i & (k_latency_ring_size - 1)];
    return span(load(r.swap_begin), load(r.swap_end), us);
}

bool input_to_paced(u64 i, double* us)
{
    const LatencyRingRecord& r = s_ring[i & (k_latency_ring_size - 1)];
    return span(load(r.input), load(r.paced), us);
}

int append(char* buffer, int size, int len, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
// Adds text at len and returns the length the whole text would need, as snprintf does. Once len
// reaches size, nothing more is written but counting goes on, so a result of size or more tells
// the caller that the text was cut.
int append(char* buffer, int size, int len, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int room = len < size ? size - len : 0;
    const int n = std::vsnprintf(room ? buffer + len : nullptr, size_t(room), fmt, ap);
    va_end(ap);
    return len + (n > 0 ? n : 0);
}

int measure(char* buffer, int size, int len, const char* key, MeasureFn fn, u64 first, u64 head)
{
    int n = 0;
    // A window wider than the ring starts at frames already overwritten, which valid skips. The
    // bound on n keeps the samples inside s_values.
    for (u64 i = first; i < head && n < int(k_latency_ring_size); i++) {
        double us;
        if (valid(i) && fn(i, &us))
            s_values[n++] = us;
    }
    double mean = 0, lo = 0, hi = 0, p50 = 0, p95 = 0;
    if (n > 0) {
        std::qsort(s_values, size_t(n), sizeof(double), dcmp);
        double sum = 0;
        for (int k = 0; k < n; k++)
            sum += s_values[k];
        mean = sum / n;
        lo = s_values[0];
        hi = s_values[n - 1];
        // The percentiles are picked by index from the sorted samples, without interpolation: of
        // 100 samples, p50 is the one at index 50 and p95 the one at index 95. With no samples all
        // figures stay 0 and n tells why.
        p50 = s_values[int(n * 0.5)];
        p95 = s_values[n == 1 ? 0 : int(n * 0.95)];
    }
    return append(buffer, size, len,
        ",\"%s\":{\"mean_us\":%.1f,\"min_us\":%.1f,\"max_us\":%.1f,\"p50_us\":%.1f,\"p95_us\":%.1f,\"n\":%d}", key,
        mean, lo, hi, p50, p95, n);
}

// Microseconds from base, or -1 for a point without a stamp. Subtracting as doubles lets a stamp
// earlier than base come out negative instead of wrapping.
double rel(u64 tick, u64 base) { return tick ? (double(tick) - double(base)) * k_us_per_tick : -1.0; }

} // namespace

int dcmp(const void* a, const void* b)
{
    const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    return x > y ? 1 : x < y ? -1 : 0;
}

void latency_ring_frame_begin(void)
{
    const u64 i = s_head;
    LatencyRingRecord& r = s_ring[i & (k_latency_ring_size - 1)];
    // The marks of the frame that used this slot before are cleared first, or a point this frame
    // never reaches would show an old time.
    store(r.paced, 0);
    store(r.swap_begin, 0);
    store(r.swap_end, 0);
    store(r.frame, i);
    store(r.input, s_clock());
    // Published last, so a thread that reads the new head also sees the cleared marks and the new
    // index.
    __atomic_store_n(&s_head, i + 1, __ATOMIC_RELEASE);
}

// Stamps the newest frame, whichever thread calls. A mark made after the next frame has begun
// therefore lands on that next frame, and a repeated mark replaces the earlier one.
void latency_ring_mark(int point)
{
    const u64 head = __atomic_load_n(&s_head, __ATOMIC_ACQUIRE);
    // Without a frame, head - 1 would wrap and stamp slot 4095.
    if (head == 0 || point < 1 || point > 3)
        return;
    LatencyRingRecord& r = s_ring[(head - 1) & (k_latency_ring_size - 1)];
    u64& field = point == 1 ? r.paced : point == 2 ? r.swap_begin : r.swap_end;
    store(field, s_clock());
}

void latency_ring_restamp_input(void)
{
    const u64 head = __atomic_load_n(&s_head, __ATOMIC_ACQUIRE);
    if (head)
        store(s_ring[(head - 1) & (k_latency_ring_size - 1)].input, s_clock());
}

void latency_ring_set_backend(const char* name)
{
    if (!name)
        return;
    // Cut to 15 characters if longer; a null name leaves the previous one in place.
    std::snprintf(s_backend, sizeof s_backend, "%s", name);
}

void latency_ring_set_present_mode(int mode) { s_present_mode = mode; }

int latency_ring_summary_json(char* buffer, int size, int window)
{
    if (!buffer || size < 1)
        return 0;
    const u64 head = __atomic_load_n(&s_head, __ATOMIC_ACQUIRE);
    const u64 w = window < 1 ? 240 : u64(window);
    // Avoids an unsigned wrap while fewer frames than the window exist.
    const u64 first = head > w ? head - w : 0;
    int len = append(buffer, size, 0, "{\"backend\":\"%s\",\"present_mode\":%d,\"frames\":%llu", s_backend,
        s_present_mode, (unsigned long long)head);
    len = measure(buffer, size, len, "frame_period", frame_period, first, head);
    len = measure(buffer, size, len, "input_to_swap", input_to_swap, first, head);
    len = measure(buffer, size, len, "swap_block", swap_block, first, head);
    len = measure(buffer, size, len, "input_to_paced", input_to_paced, first, head);
    return append(buffer, size, len, "}");
}

int latency_ring_dump_json(char* buffer, int size, int count)
{
    if (!buffer || size < 1)
        return 0;
    const u64 head = __atomic_load_n(&s_head, __ATOMIC_ACQUIRE);
    const u64 c = count < 1 ? 120 : u64(count);
    int len = append(buffer, size, 0, "[");
    int written = 0;
    u64 base = 0;
    for (u64 i = head > c ? head - c : 0; i < head; i++) {
        if (!valid(i))
            continue;
        const LatencyRingRecord& r = s_ring[i & (k_latency_ring_size - 1)];
        const u64 input = load(r.input);
        // The first frame listed sets the zero point, so its input prints as 0.0 and all other
        // times are relative to it.
        if (!written)
            base = input;
        len = append(buffer, size, len,
            "%s{\"f\":%llu,\"input\":%.1f,\"paced\":%.1f,\"swap_begin\":%.1f,\"swap_end\":%.1f}", written ? "," : "",
            (unsigned long long)i, rel(input, base), rel(load(r.paced), base), rel(load(r.swap_begin), base),
            rel(load(r.swap_end), base));
        written++;
        // Tested after a record is added, so even a small buffer gets one attempt. Frames go
        // oldest first, so an early stop leaves out the newest.
        if (size - len < 128)
            break;
    }
    return append(buffer, size, len, "]");
}

// A replacement clock should count nanoseconds, since the reports convert with a fixed factor, and
// should not return 0, which reads as a missing stamp.
void latency_ring_set_clock(LatencyRingClock clock) { s_clock = clock ? clock : mono_clock; }

void latency_ring_reset(void)
{
    // Cleared slots claim frame 0, but with the head at 0 no report looks at them. The clock set
    // by latency_ring_set_clock is kept.
    std::memset(s_ring, 0, sizeof s_ring);
    s_head = 0;
    std::snprintf(s_backend, sizeof s_backend, "?");
    s_present_mode = 1;
}
