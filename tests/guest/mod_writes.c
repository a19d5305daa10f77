/* Two constants the mod runtime's guarded executable writes change at the entry address:
 * each comes from a function of its own, whose load-immediate instruction the writes
 * replace (one whole, one by a field). Prints both; the host build prints the stock values. */
#include "lib/guest.h"

__attribute__((noinline)) u32 mod_value(void) { return 17; }
__attribute__((noinline)) u32 mod_other(void) { return 0x1234; }

int main(void)
{
    guest_puts("value ");
    guest_put_dec((s32)mod_value());
    guest_puts(" other ");
    guest_put_dec((s32)mod_other());
    guest_putc('\n');
    return 0;
}
