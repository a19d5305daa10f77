/* Calls a recorder through a pointer, so that every call goes through the dispatcher, once
 * for each row of the call table the test writes at 0x80170000 (a count, then rows of the
 * stack pointer and a0-a3). The recorder keeps, per call, the four registers it received and
 * up to 600 bytes of what each points at, at 0x80100000 + call * 2432; the word at 0x800FFFF0
 * says where the recorder lives. The host build only prints. */
#include "lib/guest.h"

#ifdef GUEST_TARGET

#define XC_COUNT (*(volatile u32*)0x80170000)
#define XC_ROWS ((volatile u32*)0x80170010)
#define XC_OUT ((volatile u8*)0x80100000)
#define XC_RECORDER_AT (*(volatile u32*)0x800FFFF0)
#define XC_STRIDE 2432u
#define XC_COPY 600u

/* with_sp(row, fn): fn(row[1], row[2], row[3], row[4]) with the stack pointer row[0]. */
__asm__(".set push\n.set noreorder\n.text\n.globl with_sp\n.type with_sp,@function\nwith_sp:\n"
        "  addiu $sp, $sp, -8\n  sw $ra, 0($sp)\n  sw $s0, 4($sp)\n  move $s0, $sp\n  move $t9, $a1\n"
        "  lw $t0, 0($a0)\n  lw $a1, 8($a0)\n  lw $a2, 12($a0)\n  lw $a3, 16($a0)\n  lw $a0, 4($a0)\n"
        "  jalr $t9\n  move $sp, $t0\n  move $sp, $s0\n  lw $ra, 0($sp)\n  lw $s0, 4($sp)\n  jr $ra\n"
        "  addiu $sp, $sp, 8\n.size with_sp, .-with_sp\n.set pop\n");
void with_sp(const volatile u32* row, void (*fn)(u32, u32, u32, u32));

static u32 s_call;

static inline __attribute__((always_inline)) void keep(volatile u8* out, u32 p)
{
    u32 i;
    if (p < 0x80000000u || p >= 0x80200000u)
        return;
    for (i = 0; i < XC_COPY && p + i < 0x80200000u; i++)
        out[i] = ((const volatile u8*)p)[i];
}

__attribute__((noinline)) void recorder(u32 a0, u32 a1, u32 a2, u32 a3)
{
    volatile u8* out = XC_OUT + s_call * XC_STRIDE;
    volatile u32* regs = (volatile u32*)out;
    regs[0] = a0;
    regs[1] = a1;
    regs[2] = a2;
    regs[3] = a3;
    keep(out + 16, a0);
    keep(out + 16 + XC_COPY, a1);
    keep(out + 16 + 2 * XC_COPY, a2);
    keep(out + 16 + 3 * XC_COPY, a3);
    s_call++;
}

int main(void)
{
    void (*volatile fn)(u32, u32, u32, u32) = recorder;
    u32 i, n = XC_COUNT;
    XC_RECORDER_AT = (u32)recorder;
    for (i = 0; i < n; i++)
        with_sp(XC_ROWS + 5 * i, fn);
    guest_puts("calls done\n");
    return 0;
}

#else

int main(void)
{
    guest_puts("calls done\n");
    return 0;
}

#endif
