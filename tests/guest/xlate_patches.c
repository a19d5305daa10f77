/* Game text that appears late: after 600 calls through a pointer (each one dispatched) it copies
 * a label table into its own data, inside the program's image, and a message to 0x80121000,
 * keeps calling, then copies both again. After each step it keeps what the label field and the
 * message hold at 0x80130000 (16 bytes each, three steps). Then it uploads the pictures the
 * test wrote at 0x80140000 (a count, then x, y, w, h and the pixels, two to a word) through
 * GP0 0xA0. The host build only prints. */
#include "lib/guest.h"
#include "gpu_gp0.h"

#define XP_MSG ((volatile u8*)0x80121000)
#define XP_SEEN ((volatile u8*)0x80130000)
#define XP_PICS ((volatile u32*)0x80140000)

/* The game's label and message bytes, as its tables hold them. */
static const u8 k_label[6] = {0x82, 0xA0, 0x82, 0xA1, 0x82, 0xA2};
static const u8 k_msg[12] = {0x83, 0x41, 0x83, 0x43, 0x83, 0x65, 0x83, 0x80, 0x82, 0xA0, 0x5A, 0x5B};

/* The label field, in the image's data; its seventh byte is not the label's. */
u8 s_label_field[16] = {0, 0, 0, 0, 0, 0, 0x77};
static u32 s_ticks;

__attribute__((noinline)) void tick(u32 i) { s_ticks += i; }

static void calls(void (*volatile fn)(u32), u32 n)
{
    u32 i;
    for (i = 0; i < n; i++)
        fn(i);
}

static void copy_text(void)
{
    u32 i;
    for (i = 0; i < sizeof k_label; i++)
        ((volatile u8*)s_label_field)[i] = k_label[i];
    for (i = 0; i < sizeof k_msg; i++)
        XP_MSG[i] = k_msg[i];
}

static void keep(u32 step)
{
    u32 i;
    for (i = 0; i < 16; i++) {
        XP_SEEN[step * 32 + i] = ((volatile u8*)s_label_field)[i];
        XP_SEEN[step * 32 + 16 + i] = XP_MSG[i];
    }
}

static void upload(void)
{
#ifdef GUEST_TARGET
    volatile u32* p = XP_PICS + 1;
    u32 n = XP_PICS[0], k, i;
    for (k = 0; k < n; k++) {
        u32 x = p[0], y = p[1], w = p[2], h = p[3], words = (w * h + 1) / 2;
        GP0 = 0xA0000000u;
        GP0 = y << 16 | x;
        GP0 = h << 16 | w;
        for (i = 0; i < words; i++)
            GP0 = p[4 + i];
        p += 4 + words;
    }
#endif
}

int main(void)
{
    void (*volatile fn)(u32) = tick;
#ifdef GUEST_TARGET
    calls(fn, 600);
    copy_text();
    keep(0);
    calls(fn, 512);
    keep(1);
    copy_text();
    calls(fn, 1100);
    keep(2);
    upload();
#else
    (void)fn;
    (void)calls;
    (void)copy_text;
    (void)keep;
    (void)upload;
#endif
    guest_puts("patches done\n");
    return 0;
}
