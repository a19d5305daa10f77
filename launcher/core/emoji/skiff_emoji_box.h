// The source span of box filters (see skiff_emoji.h): output index i with a step of step
// source pixels takes [lo, hi) of the n source pixels, at least one and never past the end.
#pragma once

inline void skiff_emoji_box_span(int i, float step, int n, int* lo, int* hi)
{
    int a = int(float(i) * step), b = int(float(i + 1) * step);
    if (b < a + 1)
        b = a + 1;
    if (a > n - 1)
        a = n - 1;
    if (b > n)
        b = n;
    *lo = a;
    *hi = b;
}
