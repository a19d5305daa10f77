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

#endif
