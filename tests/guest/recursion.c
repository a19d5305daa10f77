/* Recursion: a deep chain of calls (each guest call and return goes through the
 * dispatcher, so the host stack must not grow with it), mutual recursion, Ackermann and
 * a recursive sort; prints the results. */
#include "lib/guest.h"

static int depth_sum(int n)
{
    if (n % 1000 == 0)
        guest_putc('.'); /* output from deep inside the chain */
    return n == 0 ? 0 : n + depth_sum(n - 1);
}

static int is_even(int n);
static int is_odd(int n) { return n == 0 ? 0 : is_even(n - 1); }
static int is_even(int n) { return n == 0 ? 1 : is_odd(n - 1); }

static int ackermann(int m, int n)
{
    if (m == 0)
        return n + 1;
    if (n == 0)
        return ackermann(m - 1, 1);
    return ackermann(m - 1, ackermann(m, n - 1));
}

static int s_items[200];

static void quicksort(int* a, int lo, int hi)
{
    if (lo >= hi)
        return;
    int p = a[(lo + hi) / 2], i = lo, j = hi;
    while (i <= j) {
        while (a[i] < p)
            i++;
        while (a[j] > p)
            j--;
        if (i <= j) {
            int t = a[i];
            a[i++] = a[j];
            a[j--] = t;
        }
    }
    quicksort(a, lo, j);
    quicksort(a, i, hi);
}

int main(void)
{
    guest_puts("depth ");
    guest_put_dec(depth_sum(3000));
    guest_puts("\neven ");
    guest_put_dec(is_even(777));
    guest_put_dec(is_odd(777));
    guest_puts("\nack ");
    guest_put_dec(ackermann(2, 9));
    u32 x = 99;
    for (int i = 0; i < 200; i++) {
        x = x * 69069u + 1;
        s_items[i] = (int)(x >> 16) - 30000;
    }
    quicksort(s_items, 0, 199);
    u32 sum = 0;
    for (int i = 0; i < 200; i++)
        sum = sum * 33u + (u32)s_items[i];
    guest_puts("\nsort ");
    guest_put_hex(sum);
    guest_putc('\n');
    return 0;
}
