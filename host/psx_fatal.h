// The runtime's single fatal stop, the fatal reason other modules read, and the one-line
// crash note that some stops leave first.
#pragma once

#include <atomic>

// Writes line and a newline to "psx_crash.txt" in the working folder (created anew).
void psx_crash_note(const char* line);
// The reason of the first fatal event (a fatal halt, or a crash signal's "signal_N"), null
// until one happens. Set once; any thread may read it.
extern std::atomic<const char*> g_psx_fatal_reason;
// The first call records reason ("(fatal)" when null) as the fatal reason, writes the run
// report and the freeze watchdog's fatal dump; every call then ends the process with status
// 1, unless the debug server listens, in which case it keeps serving debug requests.
[[noreturn]] void psx_fatal_halt(const char* reason);
