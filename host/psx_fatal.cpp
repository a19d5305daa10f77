// The fatal stop (see psx_fatal.h). The report and the dump are written once, by the first
// call; the process then ends through exit(1), whose exit handlers find the fatal reason and
// leave the report alone.
#include "host/psx_fatal.h"

#include <cstdio>
#include <cstdlib>

#include "debug/debug_server.h"
#include "host/diag/diag_fmt.h"
#include "host/diag/freeze_heartbeat.h"
#include "host/diag/psx_crash_trace.h"
#include "runtime/core/util/psx_host.h"

std::atomic<const char*> g_psx_fatal_reason { nullptr };

namespace {

// The caller's text may live on its stack or in a buffer it reuses.
char s_fatal_reason[1024];

} // namespace

void psx_crash_note(const char* line)
{
    std::FILE* f = std::fopen("psx_crash.txt", "w");
    if (!f)
        return;
    std::fprintf(f, "%s\n", line ? line : "");
    std::fclose(f);
}

void psx_fatal_halt(const char* reason)
{
    static std::atomic<int> s_halted { 0 };
    if (!s_halted.exchange(1)) {
        diag_format(s_fatal_reason, sizeof s_fatal_reason, "%s", reason ? reason : "(fatal)");
        const char* none = nullptr;
        g_psx_fatal_reason.compare_exchange_strong(none, s_fatal_reason);
        psx_crash_trace_dump(s_fatal_reason, nullptr);
        freeze_heartbeat_fatal_dump(s_fatal_reason);
    }
    int listening = 0, port = 0, listen_error = 0;
    debug_server_get_status(&listening, &port, &listen_error);
    if (!listening) {
        // The reason goes to the terminal as well as the report: without it a run that stops
        // with status 1 says nothing where it was started.
        std::fprintf(stderr, "corvane runtime: FATAL: %s\n", s_fatal_reason);
        std::fflush(nullptr);
        std::exit(1);
    }
    std::fprintf(stderr,
        "FATAL: %s \xE2\x80\x94 emulation halted; TCP debug server stays live on port %d for post-mortem ring "
        "queries.\n",
        s_fatal_reason, port);
    std::fflush(stderr);
    for (;;) {
        debug_server_poll();
        psx_host_sleep_ms(1);
    }
}
