// Fatal stop of the runtime. For now it records the first reason, reports it on standard
// error and ends the process with status 1; the full crash report and freeze dump come
// with the host shell's crash handling.
#include "host/psx_fatal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static char s_fatal_reason[512];
static int s_fatal_recorded;

void psx_crash_note(const char* line)
{
    std::FILE* f = std::fopen("psx_crash.txt", "w");
    if (!f)
        return;
    std::fprintf(f, "%s\n", line ? line : "");
    std::fclose(f);
}

const char* psx_fatal_reason(void) { return s_fatal_recorded ? s_fatal_reason : nullptr; }

void psx_fatal_halt(const char* msg)
{
    if (!s_fatal_recorded) {
        std::snprintf(s_fatal_reason, sizeof s_fatal_reason, "%s", msg ? msg : "");
        s_fatal_recorded = 1;
    }
    std::fprintf(stderr, "corvane runtime: FATAL: %s\n", s_fatal_reason);
    std::fflush(nullptr);
    std::exit(1);
}
