/* A long busy run for the rollback replay test: 1,000 rounds that each churn RAM and the
 * scratchpad, draw through GP0 by turns on the CPU port and DMA channel 2 (list and block),
 * read root counter 2, key SPU voices on and read their envelopes back, read both pads over
 * SIO0, keep the CD-ROM drive reading, wait for every sixteenth vblank, and end at a
 * checkpoint, BIOS call A(40h) with the round number, where the test ends a tick: it
 * snapshots, reloads an earlier tick and sets the pads the next round reads. What it prints
 * depends on all it read. The host build has no devices and prints only the churn. */
#include "gpu_gp0.h"

#ifdef GUEST_TARGET
#include "cd_guest.h"
#include "sio_pad_guest.h"
#define T2_COUNT REG32(0x1F801120u)
#define T2_MODE REG32(0x1F801124u)
#define SPU16(off) REG16(0x1F801C00u + (off))
#define SCRATCH ((volatile u32*)0x1F800000u)
#define DMA3_MADR REG32(0x1F8010B0u)
#define DMA3_BCR REG32(0x1F8010B4u)
#define DMA3_CHCR REG32(0x1F8010B8u)
void checkpoint(u32 round);
__asm__(".set push\n.set noreorder\n.globl checkpoint\ncheckpoint:\n"
        "  li $t2, 0xA0\n  jr $t2\n  li $t1, 0x40\n.set pop\n");

/* Voice v keyed on with a pitch and an attack that depend on the round. */
static void spu_voice(u32 v, u32 round)
{
    const u32 base = 16u * v;
    SPU16(base + 0x0) = 0x1000;
    SPU16(base + 0x2) = 0x1000;
    SPU16(base + 0x4) = (u16)(0x400 + (round & 0xFF) * 8);
    SPU16(base + 0x6) = 0x1000 / 8;
    SPU16(base + 0x8) = (u16)(0x000F | ((round & 0x1F) << 8));
    SPU16(base + 0xA) = 0x0000;
    SPU16(0x188) = (u16)(1u << v);
}

/* The drive kept busy across rounds and never waited on: each round sends at most one
 * command or takes one answer. A Setloc to a place picked by what was seen so far (the disc
 * in the drive has RB_DISC_SECTORS sectors), a ReadN, six sectors each taken by DMA channel 3
 * when its interrupt is up and folded into what is seen, a Pause taken at its second answer,
 * a few idle rounds, and again. An error answer (no disc) ends the read. */
#define RB_DISC_SECTORS 400u
enum { CD_IDLE, CD_SETLOC, CD_READN, CD_READING, CD_PAUSING };
static u32 s_sector[512];
static u32 s_cd_state, s_cd_taken, s_cd_idle;

static void cd_send(u8 c, const u8* p, int n)
{
    CD(0) = 0;
    for (int i = 0; i < n; i++)
        CD(2) = p[i];
    CD(1) = c;
}

static u32 cd_step(u32 seen)
{
    if (s_cd_state == CD_IDLE) {
        if (s_cd_idle++ < 3)
            return seen;
        s_cd_idle = 0;
        const u32 n = (seen >> 5) % (RB_DISC_SECTORS - 8) + 150;
        const u8 loc[3] = {cd_bcd(n / 4500), cd_bcd(n / 75 % 60), cd_bcd(n % 75)};
        cd_send(0x02, loc, 3);
        s_cd_state = CD_SETLOC;
        return seen;
    }
    const int f = cd_flag();
    if (f == 0)
        return seen;
    if (f == 5) { /* an error ends the read */
        cd_take_answer();
        s_cd_state = CD_IDLE;
        return seen ^ 5u;
    }
    if (s_cd_state == CD_READING && f == 1) {
        CD(0) = 0;
        CD(3) = 0x80;
        DMA3_MADR = (u32)(unsigned long)s_sector;
        DMA3_BCR = 0;
        DMA3_CHCR = 0x11000000u;
        while (DMA3_CHCR & 0x01000000u)
            ;
        CD(3) = 0x00;
        cd_take_answer();
        seen = seen * 5u + s_sector[seen & 511] + s_cd_taken;
        if (++s_cd_taken == 6) {
            cd_send(0x09, 0, 0);
            s_cd_state = CD_PAUSING;
        }
        return seen;
    }
    cd_take_answer();
    if (s_cd_state == CD_SETLOC && f == 3) {
        cd_send(0x06, 0, 0);
        s_cd_state = CD_READN;
    } else if (s_cd_state == CD_READN && f == 3) {
        s_cd_taken = 0;
        s_cd_state = CD_READING;
    } else if (s_cd_state == CD_PAUSING && f == 2) {
        s_cd_state = CD_IDLE;
    }
    return seen + (u32)f;
}
#else
static u32 s_scratch[256];
#define SCRATCH s_scratch
static void checkpoint(u32 round) { (void)round; }
#endif

static u32 s_data[2048];
#ifdef GUEST_TARGET
static u32 s_words[16];
static u32 s_list[64];
#endif

int main(void)
{
    u32 seed = 4242, sum = 0;
#ifdef GUEST_TARGET
    u32 seen = 0;
    GP1 = 0x03000000u; /* display on */
    GP0 = 0xE3000000u;
    GP0 = 0xE4000000u | 511u << 10 | 1023u;
    T2_MODE = 0x0200u; /* counter 2: system clock / 8 */
    SIO_MODE = 0x000D;
    SIO_BAUD = 0x0088;
    SPU16(0x180) = 0x3FFF;
    SPU16(0x182) = 0x3FFF;
    SPU16(0x1AA) = 0xC000; /* SPU on, unmuted */
    DPCR |= 0x8000u;       /* DMA channel 3 on */
    const u8 cd_mode = 0x80; /* double speed, 2,048-byte sectors */
    cd_cmd(0x0E, &cd_mode, 1);
#endif
    for (u32 round = 1; round <= 1000; round++) {
        for (int i = 0; i < 96; i++) {
            seed = seed * 1103515245u + 12345u;
            s_data[(seed >> 8) & 2047] ^= seed;
            SCRATCH[(seed >> 20) & 255] += seed >> 3;
        }
#ifdef GUEST_TARGET
        u32 n = 0;
        s_words[n++] = 0x02000000u | (seed & 0xFFFFFFu);
        s_words[n++] = (round * 8 % 480) << 16 | (round * 24 % 960);
        s_words[n++] = 16u << 16 | 32u;
        s_words[n++] = 0x20000000u | ((seed >> 4) & 0xFFFFFFu);
        s_words[n++] = (round * 5 % 400) << 16 | (round * 17 % 900);
        s_words[n++] = (round * 5 % 400 + 30) << 16 | (round * 17 % 900 + 8);
        s_words[n++] = (round * 5 % 400 + 12) << 16 | (round * 17 % 900 + 40);
        gpu_send(s_words, n, (int)(round % 3), s_list);
        seen = seen * 3u + T2_COUNT;
        if (round % 5 == 0)
            spu_voice(round % 8, round);
        seen ^= SPU16(16u * (round % 8) + 0xC) << 3;
        const u32 pads = read_pad(0) << 16 | read_pad(1);
        seen = seen * 7u + pads;
        s_data[pads & 2047] += pads;
        seen = cd_step(seen);
        if (round % 16 == 0)
            gpu_wait_vblank();
#endif
        checkpoint(round);
    }
    for (int i = 0; i < 2048; i++)
        sum = sum * 31u + s_data[i];
    for (int i = 0; i < 256; i++)
        sum ^= SCRATCH[i] << (i & 7);
    guest_puts("sum ");
    guest_put_hex(sum);
    guest_putc('\n');
#ifdef GUEST_TARGET
    guest_puts("seen ");
    guest_put_hex(seen);
    guest_putc('\n');
#endif
    return 0;
}
