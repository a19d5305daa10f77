// The runtime's single fatal stop and the one-line crash note that precedes it.
#pragma once

// Writes line and a newline to "psx_crash.txt" in the working folder (created anew).
void psx_crash_note(const char* line);
// Records msg as the fatal reason (the first one only), reports it and ends the process
// with exit status 1.
[[noreturn]] void psx_fatal_halt(const char* msg);
// The recorded fatal reason, or null before any fatal stop.
const char* psx_fatal_reason(void);
