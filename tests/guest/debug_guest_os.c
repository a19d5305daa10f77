/* The guest of the debug server's guest-OS and call-trace test: lays out the kernel's event
 * block table and a second thread as the BIOS would, prints a line, and waits until a client
 * sets s_go. Then it writes the interrupt mask three times, calls three functions in order
 * through pointers,
 * writes a function into RAM and calls it five times, switches to the second thread and back
 * three times with ChangeThread, uploads a 32 x 16 picture into VRAM, prints a second line and
 * waits with s_state 1 until s_go is 2, when it exits. */
#include "gpu_gp0.h"

#define REG(a) (*(volatile u32*)(a))

/* A kernel variable in the first page (through a pointer the host build cannot see as null). */
static volatile u32* volatile s_kernel = (volatile u32*)0;
static void kernel_word(u32 addr, u32 value) { s_kernel[addr / 4] = value; }

enum { TCB_SIZE = 192, TCB_IN_USE = 0x4000, TCB_FREE = 0x1000 };

static volatile u32 s_go, s_state, s_calls, s_b_runs, s_ram_sum;
static u32 s_evcb[3 * 7];
static u32 s_process[4];
static u32 s_tcbs[2 * TCB_SIZE / 4] __attribute__((aligned(8)));
static u32 s_stack_b[256] __attribute__((aligned(8)));
static u32 s_ram_code[4];

static u32 tcb(int i) { return (u32)(unsigned long)&s_tcbs[i * TCB_SIZE / 4]; }

/* ChangeThread(target) as the BIOS function does it: a leaf whose SYSCALL resumes at ra once
 * the thread runs again, its registers kept in its block meanwhile. */
#ifdef GUEST_TARGET
void change_thread(u32 target);
__asm__(".text\n.set noreorder\n.globl change_thread\nchange_thread:\n"
        " move $5, $4\n li $4, 3\n syscall\n jr $31\n nop\n.set reorder\n");
#else
static void change_thread(u32 target) { (void)target; }
#endif

static void thread_b(void)
{
    for (;;) {
        s_b_runs++;
        change_thread(tcb(0));
    }
}

__attribute__((noinline)) void trace_one(void) { s_calls = s_calls * 10 + 1; }
__attribute__((noinline)) void trace_two(void) { s_calls = s_calls * 10 + 2; }
__attribute__((noinline)) void trace_three(void) { s_calls = s_calls * 10 + 3; }

int main(void)
{
    for (u32 i = 0; i < 3; i++)
        for (u32 k = 0; k < 7; k++)
            s_evcb[i * 7 + k] = 0xE0000000u + i * 16 + k;
    kernel_word(0x120, (u32)(unsigned long)s_evcb);
    kernel_word(0x124, sizeof s_evcb);

    s_process[0] = tcb(0);
    kernel_word(0x108, (u32)(unsigned long)s_process);
    kernel_word(0x110, tcb(0));
    kernel_word(0x114, sizeof s_tcbs);
    s_tcbs[0] = TCB_IN_USE;
    u32* b = &s_tcbs[TCB_SIZE / 4];
    b[0] = TCB_IN_USE;
    b[0x88 / 4] = (u32)(unsigned long)thread_b;
    b[(0x08 + 4 * 29) / 4] = (u32)(unsigned long)&s_stack_b[252];
    b[0x94 / 4] = 0x40C;

    guest_puts("guest os: ready\n");
    while (!s_go) {
    }
    REG(0x1F801074u) = 0x01u;
    REG(0x1F801074u) = 0x05u;
    REG(0x1F801074u) = 0x0Du;
    /* Through pointers, so each call is a dispatch of its address. */
    void (*volatile calls[3])(void) = { trace_one, trace_two, trace_three };
    for (int i = 0; i < 3; i++)
        calls[i]();

    /* addiu v0, a0, 1; jr ra; nop */
    s_ram_code[0] = 0x24820001u;
    s_ram_code[1] = 0x03E00008u;
    s_ram_code[2] = 0;
#ifdef GUEST_TARGET
    u32 (*code)(u32) = (u32(*)(u32))(unsigned long)s_ram_code;
    for (u32 i = 0; i < 5; i++)
        s_ram_sum += code(i);
#endif

    for (int i = 0; i < 3; i++)
        change_thread(tcb(1));
    /* Every pixel a different value, the mask bit among them. */
    GP0 = 0xA0000000u;
    GP0 = 50u << 16 | 100u;
    GP0 = 16u << 16 | 32u;
    for (u32 i = 0; i < 32 * 16; i += 2)
        GP0 = ((i + 1) * 2719u & 0xFFFFu) << 16 | (i * 2719u & 0xFFFFu);
    guest_puts("guest os: switched ");
    guest_put_hex(s_b_runs);
    guest_puts("\n");
    s_state = 1;
    while (s_go != 2) {
    }
    guest_exit(0);
    return 0;
}
