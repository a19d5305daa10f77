/* Overlay B: another overlay the test program copies over A (same base, other code). */
int ovl_b_main(int a, int b)
{
    int s = 7;
    for (int i = 0; i < a + 3; i++)
        s = s * 5 + (b ^ i);
    return s;
}
