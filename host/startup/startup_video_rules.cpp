// The boot's video rules (see startup_video.h): pure functions of their arguments.
#include "host/startup/startup_video.h"

#include "host/present/present.h"
#include "platform/sdl/plat_sdl_present.h"

#include <climits>

// Turns a supersample string, a resolution request and a window configuration into bounded
// integers; a refused string leaves *milli untouched, so the caller's default survives.
int startup_parse_supersample(const char* text, int* milli)
{
    if (!text)
        return 0;
    const char* p = text;
    if (*p < '0' || *p > '9')
        return 0;
    long whole = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        whole = whole * 10 + (*p - '0');
        // Tested after each digit, so a long run of digits is refused before whole can overflow.
        if (whole >= 101)
            return 0;
    }
    long frac = 0;
    if (*p == '.') {
        p++;
        long unit = 100;
        for (; *p >= '0' && *p <= '9'; p++) {
            frac += (*p - '0') * unit;
            // unit runs 100, 10, 1, then 0: further digits are accepted but add nothing, so
            // "1.2569" gives 1256.
            unit /= 10;
        }
    }
    if (*p == 'x' || *p == 'X')
        p++;
    if (*p)
        return 0;
    const long value = whole * 1000 + frac;
    if (value < 1000 || value > 4000)
        return 0;
    *milli = int(value);
    return 1;
}

int startup_internal_scale(int request, int ref_lines, int display_lines, int ss_milli)
{
    if (!request)
        return 1;
    return psx_resolve_internal_scale_ss(request, ref_lines, display_lines, INT_MAX, ss_milli);
}

void startup_window_size(int configured_w, int num, int den, const PlatRect* usable, int* w_out, int* h_out)
{
    const bool bounded = usable && usable->w > 0 && usable->h > 0;
    int w;
    if (configured_w > 0) {
        w = configured_w;
    } else if (bounded) {
        // A usable height of 1080 gives factor 3, so 4:3 opens at 960x720.
        int factor = usable->h / 360;
        if (factor < 2)
            factor = 2;
        w = num * 240 * factor / den;
    } else {
        w = num * 480 / den;
    }
    // The floor comes before the display clamps, so a small display can still push the width below
    // 640.
    if (w < 640)
        w = 640;
    if (bounded) {
        if (w > usable->w)
            w = usable->w;
        if (w * den / num > usable->h)
            w = usable->h * num / den;
    }
    *w_out = w;
    *h_out = w * den / num;
}
