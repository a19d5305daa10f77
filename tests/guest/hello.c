/* A plain-C guest program that computes a few non-trivial results (primes, recursion,
 * a CRC, a sort, signed division) and prints them; the host build prints the same. */
#include "lib/guest.h"

/* Runs five independent integer computations in turn and prints each result on a labelled line. */
static u8 s_sieve[2000];
static u32 s_values[64];

/* n must not exceed 2000, the size of s_sieve; a nonzero entry marks a composite. */
static int count_primes(int n)
{
    int count = 0;
    for (int i = 2; i < n; i++) {
        if (s_sieve[i])
            continue;
        count++;
        for (int j = i * 2; j < n; j += i)
            s_sieve[j] = 1;
    }
    return count;
}

static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

static u32 crc32_of_pattern(int len)
{
    u32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < len; i++) {
        /* The cast wraps the pattern to a byte: i = 36 gives 255, i = 37 gives 262, stored as 6. */
        crc ^= (u8)(i * 7 + 3);
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

static u32 sorted_checksum(void)
{
    u32 x = 12345;
    for (int i = 0; i < 64; i++) {
        x = x * 1103515245u + 12345u;
        s_values[i] = x >> 8;
    }
    for (int i = 0; i < 64; i++)
        for (int j = 0; j + 1 < 64 - i; j++)
            if (s_values[j] > s_values[j + 1]) {
                u32 t = s_values[j];
                s_values[j] = s_values[j + 1];
                s_values[j + 1] = t;
            }
    u32 sum = 0;
    /* Multiplying by 31 makes the sum depend on order, so a misplaced value shows as well as a
       wrong one. */
    for (int i = 0; i < 64; i++)
        sum = sum * 31u + s_values[i];
    return sum;
}

int main(void)
{
    guest_puts("primes ");
    guest_put_dec(count_primes(2000));
    guest_puts("\nfib ");
    guest_put_dec(fib(20));
    guest_puts("\ncrc ");
    guest_put_hex(crc32_of_pattern(1024));
    guest_puts("\nsort ");
    guest_put_hex(sorted_checksum());
    /* volatile keeps the division at run time instead of being folded to constants; it truncates
       toward zero, giving -27027 remainder -4. */
    volatile s32 a = -1000003, b = 37;
    guest_puts("\ndiv ");
    guest_put_dec(a / b);
    guest_putc(' ');
    guest_put_dec(a % b);
    guest_putc('\n');
    return 0;
}
