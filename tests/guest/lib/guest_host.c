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
