/* The kernel's event calls, B(07h)-B(0Dh): blocks opened in both modes, delivered, tested,
 * waited for, enabled, disabled and closed, a handler DeliverEvent calls with the event's
 * class and spec, the table filled, and one delivery repeated 100 times; it prints each
 * result (the host build's table gives the reference). On the guest it then waits for s_go,
 * which a debug client writes once it has read the BIOS's call log. */
#include "lib/guest.h"

#ifdef GUEST_TARGET
/* The B-table vectors of the calls: the function number in t1, arguments in a0-a3. */
#define BCALL(name, fn) \
    ".globl " #name "\n" #name ":\n li $t2, 0xB0\n jr $t2\n li $t1, " #fn "\n"
__asm__(".set push\n.set noreorder\n.text\n" BCALL(guest_deliver_event, 0x07) BCALL(guest_open_event, 0x08)
        BCALL(guest_close_event, 0x09) BCALL(guest_wait_event, 0x0A) BCALL(guest_test_event, 0x0B)
        BCALL(guest_enable_event, 0x0C) BCALL(guest_disable_event, 0x0D) ".set pop\n");
#endif

#define MODE_CALL 0x1000u
#define MODE_READY 0x2000u
#define FULL 0xFFFFFFFFu

static volatile u32 s_go;
static u32 s_handled, s_handler_args;

static void handler(u32 cls, u32 spec)
{
    s_handled++;
    s_handler_args ^= cls + spec;
}

static void line(const char* what, u32 v)
{
    guest_puts(what);
    guest_putc(' ');
    guest_put_hex(v);
    guest_putc('\n');
}

int main(void)
{
    const u32 cls = 0xF0000011u;
    const u32 ready = guest_open_event(cls, 0x20, MODE_READY, 0);
    const u32 call = guest_open_event(cls, 0x20, MODE_CALL, handler);
    const u32 other = guest_open_event(cls, 0x40, MODE_READY, 0);
    line("open ready", ready);
    line("open call", call);
    line("open other", other);
    guest_deliver_event(cls, 0x20);
    line("test disabled", guest_test_event(ready));
    line("handled while disabled", s_handled);
    line("enable", guest_enable_event(ready));
    guest_enable_event(call);
    guest_enable_event(other);
    line("deliver", guest_deliver_event(cls, 0x20));
    line("handled", s_handled);
    line("handler args", s_handler_args);
    line("test ready", guest_test_event(ready));
    line("test taken", guest_test_event(ready));
    line("test other spec", guest_test_event(other));
    guest_deliver_event(cls, 0x20);
    line("wait occurred", guest_wait_event(ready));
    line("wait again", guest_wait_event(ready));
    line("disable", guest_disable_event(call));
    guest_deliver_event(cls, 0x20);
    line("handled after disable", s_handled);
    guest_deliver_event(cls, 0x20);
    line("close", guest_close_event(ready));
    line("test closed", guest_test_event(ready));
    line("enable closed", guest_enable_event(ready));
    guest_deliver_event(cls, 0x20);
    line("test still free", guest_test_event(ready));
    u32 opened = 0;
    while (opened < 64 && guest_open_event(0xF0000022u, opened, MODE_READY, 0) != FULL)
        opened++;
    line("opened until full", opened);
    line("open when full", guest_open_event(0xF0000022u, 99, MODE_READY, 0));
    guest_enable_event(call);
    for (int i = 0; i < 100; i++)
        guest_deliver_event(cls, 0x20);
    line("handled 100 more", s_handled);
    guest_puts("events: done\n");
#ifdef GUEST_TARGET
    while (!s_go)
        ;
#endif
    return 0;
}
