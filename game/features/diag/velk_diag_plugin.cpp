// The plugin's registration, activation, play mode, snapshot record and replay controller
// sources (see velk_diag_plugin.h; the shared state is velk_diag_state.h).
#include "game/features/diag/velk_diag_plugin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/coop/coop_core.h"
#include "game/features/diag/velk_diag_state.h"
#include "game/features/velk_diagnostics.h"
#include "host/host_osd.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "mods/runtime/psx_mod_session.h"

namespace velk_diagnostic {

// Ties the recorder and the replayer to the game runtime through a single State, built on first
// use and shared by all callers. velk_register_diagnostics hands the runtime the hooks; activate
// returns the State to its starting values and, for an offline replay, installs two controller
// sources that serve the buttons held in replay_buttons. The mode functions describe the current
// session for the recording's metadata. Sources taken by activate are given back through
// release_sources, which activate itself calls first.
State& state() {
    static State s;
    return s;
}

namespace {

constexpr uint32_t k_campaign_byte = 0x80172203u;
constexpr uint64_t k_baseline_limit = 64ull * 1024 * 1024;

int first_controller(ZUDIvaControllerState* st);
int second_controller(ZUDIvaControllerState* st);

// Reports the seat's current replay_buttons word with both sticks centred at 0x80 and analog off,
// so only buttons reach the game from a replay.
int fill_source(ZUDIvaControllerState* st, int seat) {
    st->buttons = state().replay_buttons[seat];
    st->lx = st->ly = st->rx = st->ry = 0x80;
    st->analog = 0;
    return 1;
}
// The callback type has no seat argument, so each seat needs its own function.
int first_controller(ZUDIvaControllerState* st) { return fill_source(st, 0); }
int second_controller(ZUDIvaControllerState* st) { return fill_source(st, 1); }

// The record carries no state; it lets the plugin refuse a snapshot in mid pad read.
uint32_t record_bytes() { return 1; }
int record_write(uint8_t* buffer, uint32_t size) {
    // Size and content must match record_bytes and record_validate: one byte with value 1.
    if (size != 1) return 0;
    buffer[0] = 1;
    return 1;
}
int record_validate(const uint8_t* data, uint32_t size) { return size == 1 && data[0] == 1; }
void record_read(const uint8_t*, uint32_t) {}

// Recording under netplay is switched by the co-op option, not by this plugin's id.
int coop_inputs(CPUState* cpu, uint32_t address) {
    // The size of 8 leaves room for "false" with its NUL, 6 bytes.
    if (!psx_mod_netplay_is_active() || !coop_option_is_true("diagnostic_recording", 8)) return 0;
    return inputs(cpu, address);
}

// Reads the whole baseline file; "" or the failure's text.
std::string load_baseline(State& s) {
    // Opened at the end so that tellg gives the file size, which is why a seek back to 0 must come
    // before the read.
    std::ifstream in(s.baseline_path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.is_open() ? static_cast<std::streamoff>(in.tellg()) : -1;
    // An empty file is refused like a missing one; the upper limit is 67108864 bytes, inclusive.
    if (!in.is_open() || size < 1 || static_cast<uint64_t>(size) > k_baseline_limit)
        return "required diagnostic baseline is unavailable";
    // A failed allocation becomes an ordinary failure text, so activate has one way to handle
    // every error from here.
    try {
        s.expected_baseline.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return "cannot read required diagnostic baseline";
    }
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(s.expected_baseline.data()), size))
        return "cannot read required diagnostic baseline";
    return "";
}

// Runs on activation and on velk_diagnostics_reset. The old sources and the old recording are let
// go first, because the code below clears the flags and buffers that describe them.
void activate() {
    State& s = state();
    release_sources();
    close_recording();
    if (s.replay.is_open()) s.replay.close();
    // The writer is reset only when it is not running, since its worker owns the files until then.
    if (!s.recording.is_running()) s.recording.reset();
    // Drops end-of-file or failure flags that an earlier replay left on the stream.
    s.replay.clear();
    s.recording_failed.store(false, std::memory_order_release);
    s.replay_failed.store(false, std::memory_order_release);
    s.mode_recorded.store(false, std::memory_order_release);
    s.replaying = s.inside = s.started = s.baseline_loaded = false;
    s.sequence = 0;
    s.pending_baseline.clear();
    s.expected_baseline.clear();
    // Buttons are active low, so 0xFFFF means nothing is pressed until a row is replayed.
    s.replay_buttons[0] = s.replay_buttons[1] = 0xFFFF;
    const char* replay = std::getenv("VELK_DIAGNOSTIC_REPLAY");
    const char* baseline = std::getenv("VELK_DIAGNOSTIC_BASELINE");
    // An unset variable and an empty one both give an empty path, and an empty replay_path is what
    // selects recording.
    s.replay_path = replay ? replay : "";
    s.baseline_path = baseline ? baseline : "";
    recording_location(!s.replay_path.empty() ? "Offline diagnostic replay active; no new recording is created."
                                              : "Waiting for game inputs. Playtest Diagnostics must be enabled.");
    // Under netplay no source is installed, and open_replay later refuses the replay as well.
    if (!s.replay_path.empty() && !psx_mod_netplay_is_active()) {
        if (!s.baseline_path.empty()) {
            const std::string message = load_baseline(s);
            if (!message.empty()) {
                // A failed read can leave the buffer sized but not filled, so it is emptied before
                // the failure is reported.
                s.expected_baseline.clear();
                s.started = true;
                fail(message.c_str());
                return;
            }
        }
        psx_mod_set_controller_source(0, first_controller);
        psx_mod_set_controller_source(1, second_controller);
        // Set only after both sources are installed; release_sources relies on it to leave alone
        // sources that were not set here.
        s.owns_sources.store(true, std::memory_order_release);
    }
    host_osd_set_diagnostics(nullptr, nullptr);
}

} // namespace

bool coop_option_is_true(const char* key, uint32_t size) {
    char value[128] = {};
    // Only the exact text "true" counts; an option that cannot be read is false.
    return psx_mod_option_value("velk.coop", "coop", key, value, size) && std::strcmp(value, "true") == 0;
}

bool diagnostics_enabled() {
    if (psx_mod_netplay_is_active()) return coop_option_is_true("diagnostic_recording", 8);
    return mod_runtime_snapshot_package_active("velk.diagnostics") != 0;
}

Mode effective_mode() {
    Mode m{};
    m.coop_enabled = mod_runtime_snapshot_package_active("velk.coop") ? 1 : 0;
    // The mask applies only to the guest memory read, because the conditional operator binds more
    // loosely than &.
    m.campaign = velk_coop_projected() ? velk_coop_first_body()->bytes[2] : psx_mod_read_byte(k_campaign_byte) & 0xFF;
    m.netplay = psx_mod_netplay_is_active() ? 1 : 0;
    // Without the co-op package, split and partner_initialized stay 0 from the initialiser, so two
    // such modes compare equal whatever the co-op layer holds.
    if (m.coop_enabled) {
        m.split = velk_coop_split_views() ? 1 : 0;
        m.partner_initialized = velk_coop_ready() ? 1 : 0;
    }
    return m;
}

// The pieces are joined without escaping, so the camera and campaign texts must hold no quotes,
// backslashes or control bytes.
std::string mode_json(const Mode& m) {
    std::string out = "{\"play_mode\": \"";
    out += m.netplay ? "netplay" : "local";
    out += "\", \"camera_mode\": \"";
    out += camera_mode_text(m.netplay, m.coop_enabled, m.split);
    out += "\", \"coop_enabled\": ";
    out += m.coop_enabled ? "true" : "false";
    out += ", \"configured_players\": ";
    out += m.coop_enabled ? "2" : "1";
    out += ", \"partner_initialized\": ";
    out += m.partner_initialized ? "true" : "false";
    out += ", \"campaign\": \"";
    out += campaign_text(m.campaign);
    out += "\"}";
    return out;
}

void release_sources() {
    State& s = state();
    // Makes repeated calls harmless: the second finds the flag false and returns.
    if (!s.owns_sources.load(std::memory_order_acquire)) return;
    psx_mod_set_controller_source(0, nullptr);
    psx_mod_set_controller_source(1, nullptr);
    s.owns_sources.store(false, std::memory_order_release);
}

} // namespace velk_diagnostic

void velk_diagnostics_reset(void) { velk_diagnostic::activate(); }

// Refuses a snapshot while inside is set, that is, in the middle of a pad read.
int velk_diagnostics_snapshot_ready(void) { return velk_diagnostic::state().inside ? 0 : 1; }

extern "C" int velk_register_diagnostics(void) {
    using namespace velk_diagnostic;
    // Static because its address is handed to the runtime, so the table must outlive this call.
    static const ZUDIvaSnapshotProvider provider = {1, record_bytes, record_write, record_validate, record_read,
                                                    velk_diagnostics_snapshot_ready};
    // Every registration is made whatever an earlier one gave; one observer serves both ids
    // (the runtime calls each distinct observer once per restore).
    int ok = psx_mod_register_snapshot_provider("velk.diagnostics", &provider);
    ok &= psx_mod_register_snapshot_loaded_observer("velk.diagnostics", state_loaded);
    ok &= psx_mod_register_snapshot_loaded_observer("velk.coop", state_loaded);
    ok &= psx_mod_register_activation_plugin("velk.diagnostics", activate);
    // Both ids filter the same guest routine; coop_inputs returns 0 outside netplay, leaving local
    // play to this first entry.
    ok &= psx_mod_register_function_filter_plugin("velk.diagnostics", k_pad_read, inputs);
    ok &= psx_mod_register_function_filter_plugin("velk.coop", k_pad_read, coop_inputs);
    return ok;
}

