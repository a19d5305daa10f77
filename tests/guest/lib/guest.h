/* Test-program library: the same calls on the guest (through the BIOS vectors) and
 * on the host (through stdio), so a plain-C program's output can be compared. */
#ifndef GUEST_H
#define GUEST_H

typedef unsigned int u32;
typedef int s32;
typedef unsigned short u16;
typedef unsigned char u8;

void guest_putc(int c);
void guest_exit(int code);
void guest_puts(const char* s);
void guest_put_hex(u32 v);
void guest_put_dec(s32 v);

/* The kernel's event calls, B(07h)-B(0Dh): a guest program that makes them has its own
 * vectors (the library's code stays as every other program's timing was measured with); the
 * host build keeps a table of the same size. */
#define GUEST_EVCB_COUNT 16
typedef void (*GuestEventHandler)(u32 cls, u32 spec);
u32 guest_deliver_event(u32 cls, u32 spec);
u32 guest_open_event(u32 cls, u32 spec, u32 mode, GuestEventHandler handler);
u32 guest_close_event(u32 desc);
u32 guest_wait_event(u32 desc);
u32 guest_test_event(u32 desc);
u32 guest_enable_event(u32 desc);
u32 guest_disable_event(u32 desc);

#endif
