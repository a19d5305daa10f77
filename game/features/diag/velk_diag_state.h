// The diagnostics plugin's one process-wide state and the steps its three sources share:
// velk_diag_plugin.cpp (registration, activation, modes, controller sources),
// velk_diag_session.cpp (the session folder and its files) and velk_diag_capture.cpp (each
// pad read recorded or replayed). Everything runs on the emulation thread except the writer's
// worker, which owns the files while a segment records, and close_recording at process exit.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "game/features/diag/velk_diag_writer.h"
#include "mods/runtime/psx_mod_plugin.h"

namespace velk_diagnostic {

// How the game is being played.
struct Mode {
    uint8_t netplay;
    uint8_t coop_enabled;
    uint8_t split;
    uint8_t partner_initialized;
    uint32_t campaign;
    bool operator==(const Mode& o) const {
        return netplay == o.netplay && coop_enabled == o.coop_enabled && split == o.split &&
               partner_initialized == o.partner_initialized && campaign == o.campaign;
    }
    bool operator!=(const Mode& o) const { return !(*this == o); }
};

struct State {
    Writer<4096> recording;
    std::ifstream replay;
    std::string replay_path;
    std::string baseline_path;
    std::vector<uint8_t> expected_baseline;
    std::vector<uint8_t> pending_baseline;
    bool inside = false;
    bool started = false;
    bool replaying = false;
    uint32_t sequence = 0;
    std::atomic<bool> recording_failed{false};
    std::atomic<bool> replay_failed{false};
    std::atomic<bool> owns_sources{false};
    std::atomic<bool> mode_recorded{false};
    Mode recorded_mode{};
    bool baseline_loaded = false;
    uint16_t replay_buttons[2] = {0xFFFF, 0xFFFF};
    bool exit_registered = false;
    bool exit_registration_failed = false;
    // Entries are built here, not on the stack (one is 712 bytes).
    Entry entry{};
};

State& state();

inline constexpr uint32_t k_pad_read = 0x80012328u;

// velk_diag_plugin.cpp
Mode effective_mode();
// "{...}" of a mode, as session.json's initial_mode.
std::string mode_json(const Mode& m);
void release_sources();
// Diagnostics are on for this session: the co-op option under netplay, else the plan.
bool diagnostics_enabled();
bool coop_option_is_true(const char* key, uint32_t size);

// velk_diag_session.cpp
void begin();
void recording_location(const std::string& text);
void close_recording();
// "Recording FAILED: <text>" in the status file and "velk.diagnostics: <format>" on stderr.
void report_recording_failure(const std::string& text, const char* line_format);
std::string plan_identity();
const char* execution_identity();
std::string build_identity();

// velk_diag_capture.cpp
// The pad-read filter, the snapshot-loaded observer and the replay's stop.
int inputs(CPUState* cpu, uint32_t address);
void state_loaded(const uint8_t* image, size_t size);
void fail(const char* reason);

} // namespace velk_diagnostic
