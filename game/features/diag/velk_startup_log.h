// The start-up log: from static initialisation to exit, everything the process writes to
// standard error is also kept in "saves/diagnostics/startup-<microseconds>-<pid>.log" under
// the application directory (or a given base). With an open standard error a pipe stands in
// for descriptor 2 and a copy thread writes each chunk to the log and to the saved console;
// without one, standard error is reopened onto the log itself. "startup-log-location.txt"
// under the base names the newest log, or why logging is unavailable; each start keeps the
// newest ten logs of the folder, its own included, and removes older ones. Logging never stops
// the program: a failure prints "velk.startup: logging unavailable: <reason>" and runs on.
#pragma once

extern "C" {

// Starts logging under base_dir (UTF-8), or the application directory when null; true when a
// log file is in use. Again while logging runs: nothing, true when a log path is recorded.
bool velk_startup_log_begin(const char* base_dir);
// The current log path, "" when none.
const char* velk_startup_log_path(void);
// Stops logging and gives standard error back (the console in pipe mode; in direct mode the
// log stays standard error and is only flushed).
void velk_startup_log_end(void);
// What a program's static initialiser calls: begin with the application directory.
void velk_register_startup_log(void);
}
