/* Calls into the middle of a function and falls through into code that is not translated:
 * mix_from enters mix at its second half (reached by a call, so an alias entry of mix), and
 * scaled runs on into scale_k, an instruction sequence typed as data because the program
 * writes its scale into it, which the translator lists but leaves to the runtime. Prints
 * the results; the host build computes them in plain C. */
#include "lib/guest.h"

u32 mix(u32 x, u32 y);      /* 5x + 3y */
u32 mix_from(u32 v, u32 y); /* v + 3y, through the second half of mix */
u32 scaled(u32 x);          /* x times the scale last set */
void set_scale(u32 k);      /* k below 0x8000 */

#ifdef GUEST_TARGET
__asm__("        .text\n"
        "        .set    noreorder\n"
        "        .globl  mix\n"
        "mix:    move    $v0, $zero\n"
        "        li      $t1, 5\n"
        "1:      addu    $v0, $v0, $a0\n" /* 5x, by a loop: mix has a resume point */
        "        addiu   $t1, $t1, -1\n"
        "        bnez    $t1, 1b\n"
        "        nop\n"
        ".Lmix_add:\n"
        "        sll     $t0, $a1, 1\n"
        "        addu    $t0, $t0, $a1\n"
        "        jr      $ra\n"
        "        addu    $v0, $v0, $t0\n"
        "        .globl  mix_from\n"
        "mix_from:\n"
        "        addiu   $sp, $sp, -8\n"
        "        sw      $ra, 4($sp)\n"
        "        jal     .Lmix_add\n"
        "        move    $v0, $a0\n"
        "        lw      $ra, 4($sp)\n"
        "        addiu   $sp, $sp, 8\n"
        "        jr      $ra\n"
        "        nop\n"
        "        .globl  scaled\n"
        "scaled: move    $v0, $a0\n"
        "        .globl  scale_k\n"
        "        .type   scale_k, @object\n"
        "scale_k:\n"
        "        addiu   $t0, $zero, 1\n"
        "        mult    $v0, $t0\n"
        "        mflo    $v0\n"
        "        jr      $ra\n"
        "        nop\n"
        "        .size   scale_k, . - scale_k\n"
        "        .set    reorder\n");

extern u32 scale_k[];
void set_scale(u32 k) { scale_k[0] = 0x24080000u | k; /* addiu t0, zero, k */ }
#else
static u32 s_scale = 1;
u32 mix(u32 x, u32 y) { return 5 * x + 3 * y; }
u32 mix_from(u32 v, u32 y) { return v + 3 * y; }
u32 scaled(u32 x) { return x * s_scale; }
void set_scale(u32 k) { s_scale = k; }
#endif

int main(void)
{
    static const u32 xs[] = {0, 1, 7, 0x1234, 0x7FFFFFFF, 0xFFFFFFFF};
    for (u32 i = 0; i < 6; i++) {
        const u32 x = xs[i], y = xs[5 - i];
        guest_put_hex(mix(x, y));
        guest_putc(' ');
        guest_put_hex(mix_from(x, y));
        guest_putc(' ');
        set_scale(3 * i + 2);
        guest_put_hex(scaled(x));
        guest_putc('\n');
    }
    return 0;
}
