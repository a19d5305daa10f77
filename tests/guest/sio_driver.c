/* Drives SIO0 through its registers the way a console's pad and card driver does, with its
 * own interrupt handler (which notes the root counter 2 time at entry, and counts and
 * acknowledges interrupt 7 and vblank apart), and runs the jobs the host test left at
 * 0x80100000, writing what it saw at 0x80180000:
 *   exchange     the bytes of one selection, each sent after the previous one's reply and
 *                pulse (or a 1,000-cycle wait for it): the replies, which were acknowledged;
 *   card write   a 128-byte sector written through the card protocol (the checksum made here);
 *   timing       one pad byte with interrupts: cycles to the reply, cycles to interrupt 7;
 *   stat reads   one pad byte without interrupts: three STAT reads after the pulse;
 *   back to back three bytes written at once: when the second reply came, what the port
 *                holds later, and the reply to one more byte;
 *   card stall   with vblank interrupts on: a frame's length, then a card read left after its
 *                third byte: how long until the next vblank, and the frame after deselect.
 * Root counter 2 counts system clock cycles (divided by 8 in the card stall). Guest-only (device registers): the host build
 * does nothing. */
#include "lib/guest.h"

#ifndef GUEST_TARGET
int main(void) { return 0; }
#else

#include "sio_guest.h"

#define I_MASK REG32(0x1F801074u)
#define T2_COUNT REG32(0x1F801120u)
#define T2_MODE REG32(0x1F801124u)

enum { JOB_EXCHANGE = 1, JOB_CARD_WRITE = 2, JOB_TIMING = 3, JOB_STAT_READS = 4, JOB_BACK_TO_BACK = 5, JOB_CARD_STALL = 6 };

#define JOBS ((const u32*)0x80100000u)
#define RESULTS ((u32*)0x80180000u)

volatile u32 irq_count;
volatile u32 irq_time;
volatile u32 vblank_count;
u32 irq_save[2];

__asm__(".set push\n"
        ".set noreorder\n"
        ".set noat\n"
        ".globl sio_irq\n"
        ".type sio_irq, @function\n"
        "sio_irq:\n"
        "  la    $k1, irq_save\n"
        "  sw    $t0, 0($k1)\n"
        "  sw    $t1, 4($k1)\n"
        "  lui   $k1, 0x1F80\n"
        "  lw    $t0, 0x1120($k1)\n" /* root counter 2, first thing */
        "  la    $k1, irq_time\n"
        "  sw    $t0, 0($k1)\n"
        "  lui   $k1, 0x1F80\n"
        "  lw    $t0, 0x1070($k1)\n" /* I_STAT */
        "  nop\n"
        "  andi  $t1, $t0, 1\n"
        "  beqz  $t1, 1f\n"
        "  nop\n"
        "  la    $k1, vblank_count\n" /* vblank: counted and acknowledged */
        "  lw    $t1, 0($k1)\n"
        "  nop\n"
        "  addiu $t1, $t1, 1\n"
        "  sw    $t1, 0($k1)\n"
        "  lui   $k1, 0x1F80\n"
        "  li    $t1, 0xFFFFFFFE\n"
        "  sw    $t1, 0x1070($k1)\n"
        "1:\n"
        "  andi  $t1, $t0, 0x80\n"
        "  beqz  $t1, 2f\n"
        "  nop\n"
        "  la    $k1, irq_count\n"
        "  lw    $t0, 0($k1)\n"
        "  nop\n"
        "  addiu $t0, $t0, 1\n"
        "  sw    $t0, 0($k1)\n"
        "  lui   $k1, 0x1F80\n"
        "  li    $t0, 0xFFFFFF7F\n"
        "  sw    $t0, 0x1070($k1)\n" /* acknowledge line 7 */
        "2:\n"
        "  la    $k1, irq_save\n"
        "  lw    $t0, 0($k1)\n"
        "  lw    $t1, 4($k1)\n"
        "  mfc0  $k0, $14\n"
        "  nop\n"
        "  jr    $k0\n"
        "  rfe\n"
        ".size sio_irq, .-sio_irq\n"
        ".set pop\n");
void sio_irq(void);

static u32 now(void) { return T2_COUNT & 0xFFFF; }
static u32 since(u32 t0) { return (now() - t0) & 0xFFFF; }

static void fail(const char* what)
{
    guest_puts(what);
    guest_putc('\n');
    guest_exit(3);
}

static void wait_rx(void)
{
    u32 spins = 0;
    while (!(SIO_STAT & 2))
        if (++spins == 100000)
            fail("no reply");
}

static int wait_irq(u32 seen, u32 limit)
{
    const u32 t0 = now();
    while (irq_count == seen)
        if (since(t0) > limit)
            return 0;
    return 1;
}

static void spin(u32 cycles)
{
    const u32 t0 = now();
    while (since(t0) < cycles)
        ;
}

/* One selection; replies and acknowledge flags into the out arrays. Returns interrupts seen. */
static u32 exchange(u32 port, const u8* bytes, u32 n, u8* reply, u8* acked)
{
    const u16 ctrl = 0x1003 | (port ? 0x2000 : 0);
    const u32 first = irq_count;
    SIO_CTRL = ctrl;
    for (u32 i = 0; i < n; i++) {
        const u32 seen = irq_count;
        SIO_DATA = bytes[i];
        wait_rx();
        reply[i] = SIO_DATA;
        acked[i] = (u8)wait_irq(seen, 1000);
        SIO_CTRL = ctrl | 0x10;
    }
    SIO_CTRL = 0;
    return irq_count - first;
}

static u8 s_bytes[160], s_reply[160], s_acked[160];

static u32* do_exchange(const u32* job, u32* out)
{
    const u32 port = job[1], n = job[2];
    const u8* bytes = (const u8*)(job + 3);
    const u32 irqs = exchange(port, bytes, n, s_reply, s_acked);
    out[0] = n;
    out[1] = irqs;
    u8* o = (u8*)(out + 2);
    for (u32 i = 0; i < n; i++) {
        o[i] = s_reply[i];
        o[n + i] = s_acked[i];
    }
    return out + 2 + (2 * n + 3) / 4;
}

static u32* do_card_write(const u32* job, u32* out)
{
    const u32 port = job[1], sector = job[2];
    const u8* data = (const u8*)(job + 3);
    u32 n = 0;
    s_bytes[n++] = 0x81;
    s_bytes[n++] = 'W';
    s_bytes[n++] = 0;
    s_bytes[n++] = 0;
    s_bytes[n++] = (u8)(sector >> 8);
    s_bytes[n++] = (u8)sector;
    u8 sum = (u8)(sector >> 8) ^ (u8)sector;
    for (u32 i = 0; i < 128; i++) {
        s_bytes[n++] = data[i];
        sum ^= data[i];
    }
    s_bytes[n++] = sum;
    s_bytes[n++] = 0;
    s_bytes[n++] = 0;
    s_bytes[n++] = 0;
    exchange(port, s_bytes, n, s_reply, s_acked);
    out[0] = s_reply[n - 1]; /* the end status */
    return out + 1;
}

static u32* do_timing(const u32* job, u32* out)
{
    const u16 ctrl = 0x1003 | (job[1] ? 0x2000 : 0);
    const u32 first = irq_count;
    SIO_CTRL = ctrl;
    const u32 t0 = now();
    SIO_DATA = 0x01;
    wait_rx();
    out[0] = since(t0);
    out[3] = SIO_STAT;
    (void)SIO_DATA;
    out[1] = wait_irq(first, 5000) ? ((irq_time - t0) & 0xFFFF) : 0xFFFFFFFFu;
    SIO_CTRL = ctrl | 0x10;
    SIO_CTRL = 0;
    out[2] = irq_count - first;
    return out + 4;
}

static u32* do_stat_reads(const u32* job, u32* out)
{
    const u16 ctrl = 0x0003 | (job[1] ? 0x2000 : 0);
    const u32 first = irq_count;
    SIO_CTRL = ctrl;
    SIO_DATA = 0x01;
    wait_rx();
    (void)SIO_DATA;
    spin(400);
    out[0] = SIO_STAT;
    out[1] = SIO_STAT;
    out[2] = SIO_STAT;
    SIO_CTRL = 0;
    out[3] = irq_count - first;
    return out + 4;
}

static u32* do_back_to_back(const u32* job, u32* out)
{
    const u16 ctrl = 0x0003 | (job[1] ? 0x2000 : 0);
    SIO_CTRL = ctrl;
    const u32 t0 = now();
    SIO_DATA = 0x01;
    SIO_DATA = 0x42;
    SIO_DATA = 0x00;
    u32 spins = 0;
    while (SIO_DATA != 0x41)
        if (++spins == 100000)
            fail("no second reply");
    out[0] = since(t0);
    spin(3000);
    out[1] = SIO_DATA;
    SIO_DATA = 0x00;
    wait_rx();
    out[2] = SIO_DATA;
    SIO_CTRL = 0;
    return out + 3;
}

/* Root counter 2 at a system clock eighth, read often enough that its wraps are counted. */
static u32 s_slow_last, s_slow_total;
static void slow_start(void)
{
    T2_MODE = 0x200; /* system clock / 8 */
    s_slow_last = now();
    s_slow_total = 0;
}
static u32 slow_elapsed(void)
{
    const u32 t = now();
    s_slow_total += (t - s_slow_last) & 0xFFFF;
    s_slow_last = t;
    return s_slow_total * 8;
}
/* System clock cycles until the next vblank interrupt, at most limit. */
#define k_frames_at_most (1u << 26)
static u32 wait_vblank(u32 limit)
{
    const u32 seen = vblank_count;
    slow_start();
    while (vblank_count == seen && slow_elapsed() < limit)
        ;
    return slow_elapsed();
}

static u32* do_card_stall(const u32* job, u32* out)
{
    static const u8 k_read[3] = {0x81, 0x52, 0x00};
    const u16 ctrl = 0x1003 | (job[1] ? 0x2000 : 0);
    I_MASK = 0x81;
    wait_vblank(k_frames_at_most); /* in step with the frames */
    out[0] = wait_vblank(k_frames_at_most); /* one frame */
    SIO_CTRL = ctrl;
    for (u32 i = 0; i < 3; i++) {
        const u32 seen = irq_count;
        SIO_DATA = k_read[i];
        wait_rx();
        (void)SIO_DATA;
        wait_irq(seen, 1000);
        SIO_CTRL = ctrl | 0x10;
    }
    out[1] = wait_vblank(30u * out[0]); /* the transfer stalls */
    SIO_CTRL = 0;
    wait_vblank(k_frames_at_most);
    out[2] = wait_vblank(k_frames_at_most); /* frames as before once the card is idle */
    I_MASK = 0x80;
    T2_MODE = 0;
    return out + 3;
}

static void install_handler(void)
{
    const u32 h = (u32)(unsigned long)&sio_irq;
    volatile u32* v = (volatile u32*)0x80000080u;
    v[0] = 0x3C1A0000u | ((h + 0x8000u) >> 16); /* lui k0, hi */
    v[1] = 0x275A0000u | (h & 0xFFFFu);         /* addiu k0, k0, lo */
    v[2] = 0x03400008u;                          /* jr k0 */
    v[3] = 0;
    T2_MODE = 0; /* system clock, free running */
    I_STAT = 0;
    I_MASK = 0x80;
    __asm__ volatile("mtc0 %0, $12" ::"r"(0x401u)); /* IEc and IM2, BEV clear */
}

int main(void)
{
    install_handler();
    const u32* job = JOBS + 1;
    u32* out = RESULTS;
    for (u32 j = 0; j < JOBS[0]; j++) {
        const u32 kind = job[0];
        switch (kind) {
        case JOB_EXCHANGE:
            out = do_exchange(job, out);
            job += 3 + (job[2] + 3) / 4;
            break;
        case JOB_CARD_WRITE:
            out = do_card_write(job, out);
            job += 3 + 32;
            break;
        case JOB_TIMING:
            out = do_timing(job, out);
            job += 2;
            break;
        case JOB_STAT_READS:
            out = do_stat_reads(job, out);
            job += 2;
            break;
        case JOB_BACK_TO_BACK:
            out = do_back_to_back(job, out);
            job += 2;
            break;
        case JOB_CARD_STALL:
            out = do_card_stall(job, out);
            job += 2;
            break;
        default:
            fail("bad job");
        }
    }
    __asm__ volatile("mtc0 %0, $12" ::"r"(0u));
    guest_puts("jobs ");
    guest_put_dec((s32)JOBS[0]);
    guest_putc('\n');
    return 0;
}
#endif
