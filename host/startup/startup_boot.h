// The boot loop of main and what ends a run: one pass boots the machine on the chosen BIOS
// and disc and runs the guest; the end writes the exit trace and shuts down, or a lobby
// match's end tears the game down, shows the launcher again and boots the next match.
#pragma once

#include "host/startup/startup_state.h"
#include "runtime/core/cpu/cpu_state.h"

#include <filesystem>
#include <string>

// The current netplay match was started from the lobby: its end returns there.
extern int g_netplay_from_lobby;
// The explanation of the last netplay end, shown by the lobby after a rematch.
extern std::string g_netplay_exit_reason_text;

// Arms the text image guard for this boot, or prints why it is not armed; says whether the
// game translation linked in runs.
void startup_text_image_guard(const StartupState& st);

// The boot loop from the first boot until the process's status; every pass reuses cpu.
int startup_boot_loop(StartupState& st, CPUState& cpu, const char* argv0);
// "psx_cps_exit_trace.json" in the working folder: the final pc, ra and sp, the newest
// function-entry trace records and 40 stack words about sp read through the CPU's bus.
void startup_write_exit_trace(const CPUState& cpu);
// The normal end of a run: the exit trace, PSX_EXIT_HALT, the run's last lines, shutdown.
void startup_normal_end(const CPUState& cpu);
// Tears the game down but keeps the lobby connection (a lobby return).
void teardown_game_session_keep_lobby(void);
// The lobby rematch: launcher again, then 1 to boot the next match or 0 with st.exit_status
// set to leave the loop.
int startup_lobby_rematch(StartupState& st, const char* argv0);
// The next match's BIOS into st.bios_path: the preference, else the shipped image; in a
// netplay match the session BIOS the lobby agreed overrides it for this match only. 0 (after
// its line, SDL stopped, st.exit_status 1) when the match needs the retail image and no
// validated dump is found.
int startup_rematch_bios(StartupState& st, const std::filesystem::path& preference, const char* argv0);
