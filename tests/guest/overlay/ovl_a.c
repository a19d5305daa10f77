/* Overlay A: code the overlay test program copies to 0x80100000 and calls there. Its first
 * function sits at the base (the program calls the base); no data, no calls out. */
static inline int mix(int x, int y)
{
    return x > y ? (x << 3) ^ y : y * 3 - x;
}

int ovl_a_main(int a, int b)
{
    int s = 0;
    for (int i = 0; i < b; i++)
        s += mix(a + i, b);
    return s ^ (a << 4) ^ 0x5A;
}

/* A second function of the overlay, which the program does not call. */
int ovl_a_mix(int x, int y)
{
    return mix(x, y) + 1;
}
