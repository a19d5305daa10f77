// The run report: every way out of the process leaves "psx_last_run_report.json" in the
// working folder, saying why (the reason and the exit origin) and in what state (build,
// time, the native fault with a scan of the native stack, guest CPU, memory peeks, overlay
// loader, recent functions, contributed profiles and dispatch histories). Its handlers
// cover the crash signals, SIGINT and SIGTERM, and the normal exit. The writer runs on
// whatever thread fails, inside signal handlers too: it allocates nothing, formats into
// fixed buffers and replaces the file whole (once before the native stack walk, once after).
#pragma once

struct PlatCrashContext;

// Records the path that ended the process ("sdl_window_close", "signal_sigterm", ...); only
// the pointer is kept, so the text must be static; null is ignored.
void psx_crash_trace_set_exit_origin(const char* origin);
// The origin recorded last, "unknown" until one is.
const char* psx_crash_trace_exit_origin(void);
// Writes the report for reason; exception is the fault of a crash signal, null otherwise.
// One writer at a time: a request while another is being written is dropped (0 returned;
// 1 when this call wrote).
int psx_crash_trace_dump(const char* reason, const PlatCrashContext* exception);
// Installs, once: the SIGINT / SIGTERM handlers and their watcher thread, the crash signal
// handlers, and the exit handler that writes the "atexit" report.
void psx_crash_trace_install_handlers(void);
// 1 once SIGINT or SIGTERM has arrived. The host frame, the pause loops and the netplay wait
// poll it and leave by the normal path (shutdown, status 0); a poll that sees 1 tells the
// watcher thread so. Without a host frame, or when none polls within 2 s of the signal, the
// watcher writes the report and ends the process with status 0 itself.
int psx_exit_requested(void);
