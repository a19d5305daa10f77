/* The guest of the debug server's machine-state test: prints where its data lies, draws two
 * fills, sets s0-s7 and spins until a client stores a byte in its flag; then prints that
 * byte, programs the interrupt mask and root counter 1, fills the scratchpad and spins
 * forever with s_state 1, for the client to read back and to end with quit. */
#include "gpu_gp0.h"

static const u8 s_data[64] = "debug machine data: 0123456789 abcdefghijklmnopqrstuvwxyz ~!";
static volatile u32 s_flag, s_state;

#define REG(a) (*(volatile u32*)(a))

static void fill(u32 rgb, u32 x, u32 y, u32 w, u32 h)
{
    GP0 = 0x02000000u | rgb;
    GP0 = y << 16 | x;
    GP0 = h << 16 | w;
}

int main(void)
{
    fill(0x0000FFu, 0, 0, 64, 32);
    fill(0x00FF00u, 64, 0, 64, 32);
    guest_puts("data ");
    guest_put_hex((u32)(unsigned long)s_data);
    guest_puts(" flag ");
    guest_put_hex((u32)(unsigned long)&s_flag);
    guest_puts("\n");
    /* The registers stay set while the loop waits (the host build only compiles). */
#ifdef GUEST_TARGET
    __asm__ volatile(".set noreorder\n"
                     "li $16, 0x11111111\n li $17, 0x22222222\n li $18, 0x33333333\n li $19, 0x44444444\n"
                     "li $20, 0x55555555\n li $21, 0x66666666\n li $22, 0x77777777\n li $23, 0x12345678\n"
                     "1: lw $8, 0(%0)\n nop\n beqz $8, 1b\n nop\n"
                     ".set reorder\n"
                     :
                     : "r"(&s_flag)
                     : "$8", "$16", "$17", "$18", "$19", "$20", "$21", "$22", "$23", "memory");
#else
    while (!s_flag) {
    }
#endif
    guest_puts("flag ");
    guest_put_hex(s_flag);
    guest_puts("\n");
    REG(0x1F801074u) = 0x2Du;
    REG(0x1F801118u) = 0x1234u;
    REG(0x1F801114u) = 0x0058u;
    for (u32 i = 0; i < 256; i++)
        REG(0x1F800000u + i * 4) = i * 0x01010101u;
    guest_puts("programmed\n");
    s_state = 1;
    for (;;)
        s_flag++;
    return 0;
}
