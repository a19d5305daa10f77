// Overlay autocompile: an outside compiler (a configured or start-up-built command run by
// /bin/sh in a process group of its own) builds native overlay modules from the capture
// store while the game runs. The watch thread reads its output ("PSX_SHARD_PUBLISHED
// <path>" per finished module, one "PSX_SHARD_RESULT ok=.. failed=.. skipped=.." line), the
// prepare thread loads each module off the main thread, and the main thread commits one per
// frame between frames and finishes the run. Also the back-end choice (gcc or tcc) and the
// code provider table through which autocapture, the host frame and the debug server reach
// it. Configured by start-up's overlay worker; every later call is the main thread's.
#pragma once

#include <cstddef>
#include <cstdint>

// The code provider, in slot order; callers test a slot for null before calling it.
struct CodeProviderOps {
    const char* name;         // "gcc" whatever back end was resolved
    int (*configured)(void);  // 1 when a command is stored
    int (*request)(void);     // 1 when a run was started
    int (*busy)(void);        // non-zero while a run is running or done but not finished
    void (*poll_main)(void);  // main thread, once per host frame
};

// Back ends: 1 "gcc", 2 "auto", 3 "tcc", 4 "auto-no-gcc"; a resolved one is 1 or 3.
const char* overlay_backend_name(int id);
int overlay_backend_resolve(const char* wanted, int gcc_available);
int code_provider_init(const char* wanted, int gcc_available);
int overlay_backend_active(void);
const CodeProviderOps* code_provider_active(void);

void autocompile_configure(const char* cmd, const char* cwd);
void autocompile_set_cache_paths(const char* cache_root, const char* captures);
int autocompile_configured(void);
int autocompile_busy(void);
int autocompile_request(void);
void autocompile_poll_main(void);
void autocompile_shutdown(void);
// Non-zero when a gcc, cc or clang executable is on the search path (found once, cached).
int autocompile_toolchain_available(void);
// Why the autocompile runs degraded (the first problem found), or null.
const char* autocompile_degraded_reason(void);
// The status object; its length, or 0 when it did not fit (the buffer then holds a cut,
// terminated text).
int autocompile_status_json(char* buf, size_t size);
void json_escape_into(char* dst, size_t cap, const char* src, size_t n);

// The child's output, line by line (also the fuzz target's subject).
struct AutocompileResult {
    unsigned ok, failed, skipped;
};
// 1 when line is a result line (its counts in *r).
int autocompile_result_line(const char* line, AutocompileResult* r);
// Line assembly: carriage returns dropped, lines cut at 1,023 characters marked overflowed.
struct AutocompileLineReader {
    char line[1024];
    size_t len = 0;
    bool overflow = false;
};
// Feeds bytes; each finished line goes to fn (overflowed: the line is not whole).
void autocompile_feed(AutocompileLineReader* r, const char* data, size_t n,
                      void (*fn)(void* ctx, const char* line, size_t len, bool overflowed), void* ctx);

// For tests: the run timing (retry delays are measured on this clock, milliseconds) and a
// full reset of configuration and process-wide counters.
void autocompile_set_clock_for_tests(uint64_t (*ms)(void));
void autocompile_reset_for_tests(void);
