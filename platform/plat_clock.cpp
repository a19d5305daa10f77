// Monotonic clock and sleeps on POSIX: CLOCK_MONOTONIC with clock_nanosleep, so
// wall-clock changes never move guest pacing.
#include "platform/plat_clock.h"

#include <cerrno>
#include <time.h>

// Folds timespec readings into single 64-bit counts, from the monotonic clock for intervals and
// from the realtime clock for time stamps.
uint64_t plat_mono_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

int64_t plat_wall_seconds(void)
{
    struct timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0)
        return 0;
    return int64_t(ts.tv_sec);
}

uint64_t plat_wall_ms(void)
{
    struct timespec ts;
    // A time before 1970 would wrap to a huge value in the unsigned cast, so it reads as 0.
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0)
        return 0;
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

uint64_t plat_wall_us(void)
{
    struct timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0)
        return 0;
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

void plat_sleep_ns(uint64_t ns)
{
    struct timespec req;
    req.tv_sec = time_t(ns / 1000000000ull);
    req.tv_nsec = long(ns % 1000000000ull);
    // An interrupted sleep writes the remaining time back into req, so the loop sleeps only the
    // rest. Any other result ends it.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &req, &req) == EINTR) {
    }
}
