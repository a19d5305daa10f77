/* A mixed integer workload: hashing through small calls, a table of records sorted and
 * searched, a sieve, gcds and modular powers (multiply and divide), a recursive tree walk
 * and a byte-wise copy with a checksum, in rounds. Prints each part's result and exits
 * with a status made from all of them, so that its translated, interpreted and host runs
 * can be compared (tests/app) and timed side by side (bench/app.cpp). */
#include "lib/guest.h"

#define ROUNDS 24

/* Every part but the sieve draws from this one sequence and it is not reset between rounds, so
   adding, dropping or reordering a draw changes the results of what runs after it. */
static u32 s_seed = 12345;

static u32 next_random(void)
{
    s_seed = s_seed * 1103515245u + 12345u;
    /* Drops the low 8 bits, which repeat with short periods in a generator modulo 2^32; the result
       is in 0 to 0xFFFFFF. */
    return s_seed >> 8;
}

/* n must be 1 to 31: for 0 the right shift would be by 32, which C leaves undefined. */
static u32 rotl(u32 x, u32 n) { return (x << n) | (x >> (32 - n)); }

static u32 hash_step(u32 h, u32 v)
{
    h ^= v * 0xCC9E2D51u;
    h = rotl(h, 13);
    return h * 5u + 0xE6546B64u;
}

static u32 hash_words(const u32* w, int n)
{
    u32 h = 0x9747B28Cu;
    for (int i = 0; i < n; i++)
        h = hash_step(h, w[i]);
    return h;
}

struct Record {
    u32 key;
    u32 value;
    u16 tag;
    u8 kind;
    u8 flags;
};

#define RECORDS 1024
static struct Record s_records[RECORDS];

static void fill_records(void)
{
    for (int i = 0; i < RECORDS; i++) {
        /* Keys have 20 bits and may repeat. */
        s_records[i].key = next_random() & 0xFFFFF;
        s_records[i].value = (u32)i * 2654435761u;
        s_records[i].tag = (u16)(next_random() & 0xFFFF);
        s_records[i].kind = (u8)(i % 7);
        s_records[i].flags = (u8)(next_random() & 0xFF);
    }
}

/* Sorts ascending by key with one insertion sort per gap. The last gap must be 1, since only that
   pass compares neighbours and leaves the whole array in order. Records with equal keys may change
   their relative order. */
static void shell_sort(struct Record* r, int n)
{
    static const int gaps[] = {701, 301, 132, 57, 23, 10, 4, 1};
    for (unsigned g = 0; g < sizeof gaps / sizeof gaps[0]; g++) {
        const int gap = gaps[g];
        for (int i = gap; i < n; i++) {
            struct Record t = r[i];
            int j = i;
            while (j >= gap && r[j - gap].key > t.key) {
                r[j] = r[j - gap];
                j -= gap;
            }
            r[j] = t;
        }
    }
}

/* Binary search, so r must be ascending by key. Among equal keys it returns whichever the halving
   meets first, which depends on n; -1 means the key is absent. */
static int find_key(const struct Record* r, int n, u32 key)
{
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (r[mid].key < key)
            lo = mid + 1;
        else if (r[mid].key > key)
            hi = mid - 1;
        else
            return mid;
    }
    return -1;
}

static u32 records_part(void)
{
    fill_records();
    shell_sort(s_records, RECORDS);
    u32 acc = 0;
    for (int i = 0; i < 4096; i++) {
        /* Odd i takes a key from the table, so the search must succeed; even i draws a random key
           that may be missing. Only the even turns advance the generator. */
        const u32 key = (i & 1) ? s_records[(i * 37) % RECORDS].key : next_random() & 0xFFFFF;
        const int at = find_key(s_records, RECORDS, key);
        acc = hash_step(acc, at < 0 ? 0xFFFFFFFFu : s_records[at].value ^ s_records[at].tag);
    }
    for (int i = 0; i < RECORDS; i++)
        acc += (u32)s_records[i].kind * s_records[i].flags;
    return acc;
}

#define SIEVE 32768
static u8 s_composite[SIEVE];

static u32 sieve_part(void)
{
    for (int i = 0; i < SIEVE; i++)
        s_composite[i] = 0;
    u32 count = 0, sum = 0;
    for (int i = 2; i < SIEVE; i++) {
        if (s_composite[i])
            continue;
        count++;
        sum += (u32)i;
        for (int j = i + i; j < SIEVE; j += i)
            s_composite[j] = 1;
    }
    /* The prime count goes in the upper half and the low 16 bits of the prime sum in the lower;
       the count is below 32768, so it fits. */
    return count * 65536u + (sum & 0xFFFF);
}

/* Euclid's method: (12, 18) goes to (18, 12), (12, 6), (6, 0) and gives 6. If a is smaller, the
   first step just swaps the two. */
static u32 gcd(u32 a, u32 b)
{
    while (b) {
        const u32 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

/* m below 2^16, so the product fits 32 bits (the 64-bit division of the compiler's library
 * is not R3000 code). */
static u32 mul_mod(u32 a, u32 b, u32 m) { return a * b % m; }

/* Squares base once per bit of e and multiplies in those whose bit is set: e = 5 (binary 101) uses
   base^1 and base^4. Reducing base first keeps both factors below m, as the 32-bit product needs. */
static u32 pow_mod(u32 base, u32 e, u32 m)
{
    u32 r = 1 % m;
    base %= m;
    while (e) {
        if (e & 1)
            r = mul_mod(r, base, m);
        base = mul_mod(base, base, m);
        e >>= 1;
    }
    return r;
}

static u32 arith_part(void)
{
    u32 acc = 0;
    s32 sacc = 0;
    for (int i = 1; i <= 3000; i++) {
        const u32 a = next_random() | 1, b = next_random() + 1;
        acc += gcd(a, b);
        acc ^= pow_mod(a, (u32)i, 65521u);
        /* y runs from -9 to 9 and is 0 when i % 19 is 9, hence the test before dividing. Division
           truncates toward zero: -7 and 2 give -3 and -1. */
        const s32 x = (s32)(next_random() - 0x7FFFFFu), y = (s32)(i % 19) - 9;
        sacc += y ? x / y + x % y : x;
    }
    return acc ^ (u32)sacc;
}

struct Node {
    s32 left, right;
    u32 value;
};

#define NODES 2047
static struct Node s_nodes[NODES];

static void build_tree(void)
{
    for (int i = 0; i < NODES; i++) {
        /* Heap layout: node i has children 2i + 1 and 2i + 2, and -1 marks a missing one. 2047
           nodes fill 11 levels exactly, so walk recurses at most 12 calls deep. */
        s_nodes[i].left = 2 * i + 1 < NODES ? 2 * i + 1 : -1;
        s_nodes[i].right = 2 * i + 2 < NODES ? 2 * i + 2 : -1;
        s_nodes[i].value = next_random();
    }
}

static u32 walk(int n, u32 depth)
{
    if (n < 0)
        return depth;
    const struct Node* node = &s_nodes[n];
    const u32 l = walk(node->left, depth + 1);
    const u32 r = walk(node->right, depth + 1);
    /* Rotating only the right result makes swapped subtrees hash differently. */
    return hash_step(l ^ rotl(r, 7), node->value + depth);
}

static u32 tree_part(void)
{
    build_tree();
    u32 acc = 0;
    for (int i = 0; i < 4; i++)
        acc ^= walk(0, (u32)i);
    return acc;
}

#define BYTES 8192
static u8 s_src[BYTES], s_dst[BYTES];

static void copy_bytes(u8* d, const u8* s, int n)
{
    for (int i = 0; i < n; i++)
        d[i] = s[i];
}

static u32 bytes_part(void)
{
    for (int i = 0; i < BYTES; i++)
        s_src[i] = (u8)next_random();
    u32 acc = 0;
    for (int pass = 0; pass < 4; pass++) {
        /* Starting at s_src + pass shifts the source alignment against s_dst; the shorter length
           keeps the read inside s_src. */
        copy_bytes(s_dst, s_src + pass, BYTES - pass);
        /* Adler-32 over the copied bytes; both sums stay below 65521, so they pack into 16 bits
           each. */
        u32 a = 1, b = 0;
        for (int i = 0; i < BYTES - pass; i++) {
            a = (a + s_dst[i]) % 65521u;
            b = (b + a) % 65521u;
        }
        acc ^= (b << 16) | a;
    }
    u32 words[BYTES / 4];
    /* Builds the words low byte first with shifts, so the hash doesn't depend on the machine's
       byte order. The last three bytes of s_dst are left from earlier, longer passes. */
    for (int i = 0; i < BYTES / 4; i++)
        words[i] = (u32)s_dst[4 * i] | (u32)s_dst[4 * i + 1] << 8 | (u32)s_dst[4 * i + 2] << 16 |
                   (u32)s_dst[4 * i + 3] << 24;
    return acc ^ hash_words(words, BYTES / 4);
}

int main(void)
{
    u32 parts[5] = {0, 0, 0, 0, 0};
    for (int round = 0; round < ROUNDS; round++) {
        parts[0] ^= records_part();
        /* The sieve gives the same value each round, so XOR over an even number of rounds would
           cancel to 0; adding does not. */
        parts[1] += sieve_part();
        parts[2] ^= arith_part();
        parts[3] ^= tree_part();
        parts[4] ^= bytes_part();
    }
    static const char* const names[5] = {"records ", "sieve ", "arith ", "tree ", "bytes "};
    for (int i = 0; i < 5; i++) {
        guest_puts(names[i]);
        guest_put_hex(parts[i]);
        guest_putc('\n');
    }
    const u32 all = hash_words(parts, 5);
    guest_puts("all ");
    guest_put_hex(all);
    guest_putc('\n');
    /* The status is 1 to 100, so it is never 0, and different results can share one. */
    return (int)(all % 100u) + 1;
}
