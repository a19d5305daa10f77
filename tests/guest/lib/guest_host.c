/* Host side of the test-program library. */
#include <stdio.h>
#include <stdlib.h>
#include "guest.h"

void guest_putc(int c) { putchar(c); }
void guest_exit(int code)
{
    fflush(stdout);
    exit(code);
}

/* The kernel's event blocks as the host build keeps them: the rules a console's kernel
 * follows (only enabled blocks are delivered; a test takes an occurred event; enabling or
 * disabling leaves a free block free; WaitEvent, with nothing delivering from interrupts,
 * takes only an event that has already occurred). */
enum { EV_FREE = 0, EV_DISABLED = 0x1000, EV_ENABLED = 0x2000, EV_READY = 0x4000 };
static struct {
    u32 cls, status, spec, mode;
    GuestEventHandler handler;
} s_evcb[GUEST_EVCB_COUNT];

u32 guest_deliver_event(u32 cls, u32 spec)
{
    for (int i = 0; i < GUEST_EVCB_COUNT; i++) {
        if (s_evcb[i].status != EV_ENABLED || s_evcb[i].cls != cls || s_evcb[i].spec != spec)
            continue;
        if (s_evcb[i].mode == 0x1000 && s_evcb[i].handler)
            s_evcb[i].handler(cls, spec);
        else if (s_evcb[i].mode == 0x2000)
            s_evcb[i].status = EV_READY;
    }
    return 0;
}

u32 guest_open_event(u32 cls, u32 spec, u32 mode, GuestEventHandler handler)
{
    for (int i = 0; i < GUEST_EVCB_COUNT; i++)
        if (s_evcb[i].status == EV_FREE) {
            s_evcb[i].cls = cls;
            s_evcb[i].spec = spec;
            s_evcb[i].mode = mode;
            s_evcb[i].handler = handler;
            s_evcb[i].status = EV_DISABLED;
            return 0xF1000000u | (u32)i;
        }
    return 0xFFFFFFFFu;
}

u32 guest_close_event(u32 desc)
{
    s_evcb[desc & 0xFFFF].status = EV_FREE;
    return 1;
}

u32 guest_test_event(u32 desc)
{
    if (s_evcb[desc & 0xFFFF].status != EV_READY)
        return 0;
    s_evcb[desc & 0xFFFF].status = EV_ENABLED;
    return 1;
}

u32 guest_wait_event(u32 desc) { return guest_test_event(desc); }

u32 guest_enable_event(u32 desc)
{
    if (s_evcb[desc & 0xFFFF].status != EV_FREE)
        s_evcb[desc & 0xFFFF].status = EV_ENABLED;
    return 1;
}

u32 guest_disable_event(u32 desc)
{
    if (s_evcb[desc & 0xFFFF].status != EV_FREE)
        s_evcb[desc & 0xFFFF].status = EV_DISABLED;
    return 1;
}
