// Stand-in for automatch until it is built: it claims no kind and no error code, stays idle
// and its reset and pump do nothing.
#include "netplay/lobby/lobby_automatch.h"

int automatch_handle_op(const char*, const char*) { return 0; }
int automatch_claim_error(const char*, const char*) { return 0; }
void automatch_reset(void) {}
void automatch_welcome_reset(void) {}
int automatch_state(void) { return 0; }
void automatch_pump(void) {}
