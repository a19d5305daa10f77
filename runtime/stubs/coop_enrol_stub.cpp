// Stand-in for partner enrolment until it is built: allowed while the first player's state
// byte is 1, and enrolment only marks the partner enrolled. Its owner deletes this file.
#include "game/coop/coop_enrol.h"

int velk_coop_lifecycle_can_enroll(void) { return psx_mod_read_byte(0x801418CCu) == 1; }
int velk_coop_enroll(CPUState*)
{
    velk_coop_set_enrolled(1);
    return 1;
}
