// The session folder of a recording segment and its files, the status file beside the
// executable, and `begin`, which opens a segment or checks a replay file's header.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/coop/coop_core.h"
#include "game/features/diag/velk_diag_format.h"
#include "game/features/diag/velk_diag_plugin.h"
#include "game/features/diag/velk_diag_state.h"
#include "host/startup/runtime_paths.h"
#include "mods/packages/mod_package_manager.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "mods/runtime/psx_mod_session.h"
#include "netplay/session/netplay.h"
#include "platform/plat_clock.h"
#include "platform/plat_exe_dir.h"
#include "platform/plat_file.h"
#include "runtime/ports/memcard.h"

namespace fs = std::filesystem;

namespace {

// Prepares a recording segment on disk or checks that a replay file belongs to the running
// program. begin chooses by replay_path: open_segment creates a new folder, opens the writer and
// stores metadata, settings and memory cards, while open_replay compares four header lines.
// Recording steps fail by exception, which begin catches and reports; replay steps fail through
// fail. Both paths use the same identity functions, so the header written and the header expected
// are built from the same sources. This string, when not empty, replaces the real application
// directory.
std::string g_test_directory;

constexpr size_t k_card_bytes = 131072;
// These keys are written to coop_options in session.json in this order.
constexpr const char* k_option_keys[] = {"local_cameras",  "cameras",           "hud_layout",
                                         "boss_doors",     "boss_scaling",      "boss_cooldowns",
                                         "simultaneous_menus", "separate_reservoirs", "both_story_bosses",
                                         "paragon_armor_corrick", "umber_tavish"};

// A step of `begin` that failed, with the text the reports carry.
struct SegmentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// readable separates an option that could not be read from one that merely differs; both return
// false.
bool option_equals(const char* key, uint32_t size, const char* text, bool* readable) {
    char value[128] = {};
    *readable = psx_mod_option_value("velk.coop", "coop", key, value, size) != 0;
    return *readable && std::strcmp(value, text) == 0;
}

} // namespace

bool velk_diagnostic_application_directory(std::string& directory, std::string& error) {
    // The override wins before the executable is looked up, so tests do not depend on where they
    // run. error is written only on failure.
    if (!g_test_directory.empty()) {
        directory = g_test_directory;
        return true;
    }
    const std::string exe = plat_executable_dir();
    if (exe.empty() || exe.size() >= 32768) {
        error = "cannot locate executable";
        return false;
    }
    directory = default_writable_state_dir(exe).string();
    return true;
}

void velk_diagnostics_set_application_directory_for_tests(const std::string& directory) {
    g_test_directory = directory;
}

namespace velk_diagnostic {

namespace {

// Gives each option as null when unreadable, as a bare true or false, or else as an escaped JSON
// string.
std::string option_metadata() {
    std::string out = "{";
    for (size_t i = 0; i < sizeof k_option_keys / sizeof *k_option_keys; ++i) {
        char value[128] = {};
        const bool readable = psx_mod_option_value("velk.coop", "coop", k_option_keys[i], value, sizeof value) != 0;
        if (i) out += ", ";
        out += json_string(k_option_keys[i]) + ": ";
        if (!readable)
            out += "null";
        else if (std::strcmp(value, "true") == 0 || std::strcmp(value, "false") == 0)
            out += value;
        else
            out += json_string(value);
    }
    bool readable = false;
    const bool menus_false = option_equals("simultaneous_menus", 16, "false", &readable);
    const bool reservoirs_true = option_equals("separate_reservoirs", 16, "true", &readable);
    // The value is derived, not read: with the package active, menus "true" and reservoirs "false"
    // give true, while menus "false" and reservoirs "false" give false. Unreadable menus count as
    // not "false" and so give true.
    const bool effective = mod_runtime_snapshot_package_active("velk.coop") && (!menus_false || reservoirs_true);
    out += ",\"separate_reservoirs_effective\": ";
    out += effective ? "true" : "false";
    out += "}";
    return out;
}

// Size 0 leaves an empty file, which the absent-card marker uses; data may then be null.
void write_whole(const fs::path& path, const void* data, size_t size, const char* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out.is_open() && size) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so the check below also sees late write errors. A failed open
    // has already set the stream's fail state.
    if (out.is_open()) out.close();
    if (!out || out.fail()) throw SegmentError(error);
}

void copy_into(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // The error_code form keeps filesystem exceptions out and lets the system's message become the
    // SegmentError text.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) throw SegmentError(ec.message());
}

// Steps 7 to 18 of opening a recording segment; throws on the first failure.
void open_segment(State& s) {
    // The exit handler is registered at most once per process. Its outcome stays in State, so
    // after a failed attempt each later segment stops here too.
    static bool exit_attempted = false;
    if (!exit_attempted) {
        exit_attempted = true;
        // State was built before this registration, so at exit the handler runs before State is
        // destroyed and can still close the writer.
        s.exit_registration_failed = std::atexit([] { close_recording(); }) != 0;
    }
    if (s.exit_registration_failed) throw SegmentError("cannot register diagnostic shutdown");
    std::string app, error;
    if (!velk_diagnostic_application_directory(app, error)) throw SegmentError(error);
    // The wall clock in microseconds names the folder, so segments started at different times get
    // different names.
    const fs::path folder = fs::path(app) / "saves" / "diagnostics" / ("session-" + std::to_string(plat_wall_us()));
    std::error_code ec;
    // An existing folder is refused instead of reused, which keeps two sessions' files from
    // mixing.
    if (fs::exists(folder, ec)) throw SegmentError("session directory unavailable");
    fs::create_directories(folder, ec);
    if (ec) throw SegmentError(ec.message());

    // open_replay compares these four lines exactly and in this order, so a change here must be
    // made there too.
    const std::string header = "# velk-input-v2\n# execution " + std::string(execution_identity()) + "\n# plan " +
                               plan_identity() + "\n# build " + build_identity() + "\n";
    s.recording.open((folder / "inputs.csv").string(), header, (folder / "mode-changes.csv").string());
    if (s.recording.error_code() != no_error) throw SegmentError(error_text(s.recording.error_code()));
    s.mode_recorded.store(false, std::memory_order_release);

    // Each entry is a complete key and value, already escaped where needed. They are joined later,
    // so the baseline key can still be added.
    std::vector<std::string> keys = {
        "\"format_version\": 1",
        "\"input_format\": \"velk-input-v2\"",
        "\"writer\": \"bounded-background-v1\"",
        "\"flush_interval_ms\": 100",
        std::string("\"netplay\": ") + (psx_mod_netplay_is_active() ? "true" : "false"),
        "\"execution\": " + json_string(execution_identity()),
        "\"build\": " + json_string(build_identity()),
        "\"game_version\": " + json_string("corvane " + build_identity()),
        "\"initial_mode\": " + mode_json(effective_mode()),
        "\"mode_history\": \"mode-changes.csv\"",
        "\"coop_options\": " + option_metadata(),
    };
    std::ofstream json(folder / "session.json", std::ios::binary | std::ios::trunc);
    if (!s.pending_baseline.empty()) {
        write_whole(folder / "baseline.pst", s.pending_baseline.data(), s.pending_baseline.size(),
                    "cannot capture restored-state baseline");
        // Added only after the file was written, so the metadata does not name a baseline whose
        // capture failed.
        keys.push_back("\"baseline\": \"baseline.pst\"");
    }
    json << "{\n";
    // JSON allows no comma after the last member, so the final entry gets only a line break.
    for (size_t i = 0; i < keys.size(); ++i)
        json << "  " << keys[i] << (i + 1 < keys.size() ? ",\n" : "\n");
    json << "}\n";
    // Closed before the test so that buffered data which cannot be written counts as a failure.
    json.close();
    if (!json) throw SegmentError("cannot capture session metadata");

    const fs::path mods_root = CorvaneV4::mod_runtime_root().mods_root;
    // A missing settings file is no error; the session is then recorded without one.
    if (!mods_root.empty() && fs::is_regular_file(mods_root.parent_path() / "settings.toml", ec))
        copy_into(mods_root.parent_path() / "settings.toml", folder / "settings.toml");
    if (!mods_root.empty() && fs::is_regular_file(mods_root / "state.toml", ec)) {
        copy_into(mods_root / "state.toml", folder / "mods-state.toml");
    } else {
        // Stands in when no state.toml exists, so the folder has a mods-state.toml either way. The
        // size less 1 drops the NUL, giving 19 bytes.
        static const char k_default[] = "format_version = 2\n";
        write_whole(folder / "mods-state.toml", k_default, sizeof k_default - 1, "cannot capture default mod choices");
    }
    for (uint32_t slot = 0; slot < 2; ++slot) {
        // Slots count from 0 and file names from 1: slot 0 gives card1.mcd or card1.absent.
        const std::string stem = "card" + std::to_string(slot + 1);
        if (memcard_is_present(slot)) {
            std::vector<uint8_t> image(k_card_bytes);
            if (memcard_export_raw(slot, image.data()) != 0) throw SegmentError("cannot capture initial card");
            write_whole(folder / (stem + ".mcd"), image.data(), image.size(), "cannot write initial card");
        } else {
            write_whole(folder / (stem + ".absent"), nullptr, 0, "cannot mark absent card");
        }
    }
    const std::string shown = fs::absolute(folder, ec).make_preferred().string();
    // Comes after every capture step, so the status file announces a recording only when the whole
    // folder was written.
    recording_location("Recording: " + shown +
                       "\nAfter reproducing the bug, quit normally and zip this entire session folder.\n"
                       "It includes starting game saves; do not include the game disc or BIOS.");
    std::fprintf(stderr, "velk.diagnostics: recording %s\n", folder.string().c_str());
    std::fflush(stderr);
    // The baseline is on disk by now; clearing it keeps a later segment from storing it again.
    s.pending_baseline.clear();
}

// Reads exactly the four header lines and leaves the stream at the first line after them.
// replaying becomes true only when all four match.
void open_replay(State& s) {
    if (psx_mod_netplay_is_active()) {
        fail("offline replay only");
        return;
    }
    s.replay.open(s.replay_path);
    std::string lines[4];
    for (std::string& line : lines) {
        if (!s.replay.is_open() || !std::getline(s.replay, line)) {
            fail("recording header is incomplete");
            return;
        }
    }
    // Each value is 1 for a mismatch and 0 for a match, so the report below can print them: a
    // different build alone gives format=0 execution=0 plan=0 build=1.
    const int format = lines[0] != "# velk-input-v2";
    const int execution = lines[1] != "# execution " + std::string(execution_identity());
    const std::string plan = plan_identity();
    const int plan_differs = lines[2] != "# plan " + plan;
    const int build = lines[3] != "# build " + build_identity();
    if (!format && !execution && !plan_differs && !build) {
        s.replaying = true;
        std::fprintf(stderr, "velk.diagnostics: offline input replay started\n");
        return;
    }
    std::fprintf(stderr, "velk.diagnostics: replay header mismatches: format=%d execution=%d plan=%d build=%d\n",
                 format, execution, plan_differs, build);
    // Prints the running plan in full, so it can be compared by hand with the file's third line.
    std::fprintf(stderr, "velk.diagnostics: active plan %s\n", plan.c_str());
    fail("recording version/build/mod settings do not match");
}

} // namespace

const char* execution_identity() { return psx_netplay_build_identity(); }

std::string build_identity() { return velk_coop_build_identity(); }

// Prefers the portable fingerprint and falls back to the other one when it is empty. Recording and
// replay both call this, so they make the same choice.
std::string plan_identity() {
    const std::string portable = CorvaneV4::mod_runtime_plan_fingerprint_portable();
    return portable.empty() ? CorvaneV4::mod_runtime_fingerprint() : portable;
}

// Best effort: with no directory, or when the write fails, it returns silently, since this file is
// itself where failures are reported.
void recording_location(const std::string& text) {
    std::string app, error;
    if (!velk_diagnostic_application_directory(app, error) || app.empty()) return;
    const std::string body = text + "\n";
    (void)plat_file_write_atomic((fs::path(app) / "diagnostics-location.txt").string().c_str(), body.data(),
                                 body.size());
}

// line_format is used as a printf format with text as its only argument, so it must contain
// exactly one %s.
void report_recording_failure(const std::string& text, const char* line_format) {
    recording_location("Recording FAILED: " + text);
    std::fprintf(stderr, line_format, text.c_str());
    std::fflush(stderr);
}

void close_recording() {
    State& s = state();
    // Closes before reading the code, so an error met while closing is counted too.
    s.recording.close();
    const uint32_t code = s.recording.error_code();
    // The flag limits the report to once per failure, although activation and process exit both
    // call this.
    if (code != no_error && !s.recording_failed.load(std::memory_order_acquire)) {
        s.recording_failed.store(true, std::memory_order_release);
        report_recording_failure(error_text(code), "velk.diagnostics: %s\n");
    }
}

void begin() {
    State& s = state();
    // Set before either path runs, so it is true even when opening fails.
    s.started = true;
    if (!s.replay_path.empty()) {
        open_replay(s);
        return;
    }
    try {
        open_segment(s);
    } catch (const std::exception& e) {
        // open_segment may throw after the writer has opened its files, so they are closed here.
        s.recording.close();
        // With the flag set, close_recording at exit does not report this failure a second time.
        s.recording_failed.store(true, std::memory_order_release);
        report_recording_failure(e.what(), "velk.diagnostics: recording unavailable: %s\n");
        psx_mod_counter_add("velk.diagnostics.recording-failed", 1);
    }
}

} // namespace velk_diagnostic
