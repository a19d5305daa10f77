// Automatch as the lobby client's server messages and pump reach it: the kinds and error codes
// it claims, its reset, its state (2 found, 3 accepted) and its probe step of the pump.
#pragma once

// 1 when the kind is automatch's and was handled.
int automatch_handle_op(const char* op, const char* json);
// 1 when the error code is automatch's and was handled.
int automatch_claim_error(const char* code, const char* json);
void automatch_reset(void);
// The reset of a new server session: also its probe, ruleset list and round trip.
void automatch_welcome_reset(void);
int automatch_state(void);
void automatch_pump(void);
