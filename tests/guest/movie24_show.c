/* A movie frame as players show one: the display switched to 24-bit, then one colour
 * macroblock decoded by the MDEC (six blocks of a DC value and the end code, no tables
 * loaded) and its 192 output words read through the data register. Exits 0, or 2 when the
 * output never becomes readable. The host build has no MDEC and only exits. */
#ifdef GUEST_TARGET
#include "mdec_guest.h"

int main(void)
{
    GP1 = 0x08000011u; /* 320 wide, 24-bit */
    GP1 = 0x03000000u; /* display on */
    if (mdec_decode_flat_macroblock())
        guest_exit(2);
    return 0;
}
#else
int main(void) { return 0; }
#endif
