/* Reads the disc in the drive in rounds for the snapshot-resume test: each round sets
 * double speed, seeks to a place that depends on the round, starts a ReadN and takes its
 * sectors one by one through the data FIFO (polled, interrupts off), then pauses and prints
 * the round's first sector, the sectors taken and the CRC-32 of their bytes. Half the rounds
 * end at the disc's last sector, so a read that runs on past the sectors asked for meets the
 * end of the image. Each sector passes two checkpoints, BIOS call A(40h) with an id: one
 * while its interrupt is up and its bytes not yet taken (round x 100 + 2 x the sector's
 * index), one once it is taken and the next is on its way (that + 1). The host build has no
 * drive and prints only its end line. */
#include "guest_crc32.h"

#define CD_ROUNDS_DISC 64u /* sectors on the disc the test writes */
#define CD_ROUNDS 10u

#ifdef GUEST_TARGET
#include "cd_guest.h"
void checkpoint(u32 id);
__asm__(".set push\n.set noreorder\n.globl checkpoint\ncheckpoint:\n"
        "  li $t2, 0xA0\n  jr $t2\n  li $t1, 0x40\n.set pop\n");

static u8 s_sector[2048];

/* The sector whose interrupt is up: its bytes through the data FIFO, then the acknowledge. */
static void take_sector(void)
{
    CD(0) = 0;
    CD(3) = 0x80;
    for (int i = 0; i < 2048; i++)
        s_sector[i] = CD(2);
    CD(3) = 0x00;
    cd_take_answer();
}

/* One round: count sectors from lba; the sectors taken (fewer when the drive answered an
 * error) and their CRC in *crc. */
static u32 read_round(u32 round, u32 lba, u32 count, u32* crc)
{
    const u8 mode = 0x80;
    cd_cmd(0x0E, &mode, 1);
    cd_setloc(lba);
    cd_cmd(0x06, 0, 0);
    u32 taken = 0;
    *crc = 0;
    while (taken < count) {
        int t;
        while (!(t = cd_flag()))
            ;
        if (t != 1) {
            cd_take_answer();
            if (t == 5)
                break;
            continue;
        }
        checkpoint(round * 100 + taken * 2);
        take_sector();
        *crc = guest_crc32(*crc, s_sector, 2048);
        if (++taken < count)
            checkpoint(round * 100 + taken * 2 - 1);
    }
    cd_pause();
    return taken;
}
#endif

int main(void)
{
    u32 all = 0;
#ifdef GUEST_TARGET
    for (u32 round = 1; round <= CD_ROUNDS; round++) {
        const u32 count = 4 + round * 3 % 9;
        const u32 lba = CD_ROUNDS_DISC - count - (round & 1 ? 0 : round * 7 % 20);
        u32 crc;
        const u32 taken = read_round(round, lba, count, &crc);
        all = guest_crc32(all, (const u8*)&crc, 4);
        guest_puts("round ");
        guest_put_dec((s32)round);
        guest_puts(" lba ");
        guest_put_dec((s32)lba);
        guest_puts(" taken ");
        guest_put_dec((s32)taken);
        guest_puts(" crc ");
        guest_put_hex(crc);
        guest_putc('\n');
    }
#endif
    guest_puts("all ");
    guest_put_hex(all);
    guest_putc('\n');
    return 0;
}
