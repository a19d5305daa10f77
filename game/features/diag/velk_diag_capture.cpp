// Each pad read of a session: the filter on the game's pad-read routine records one
// native-input row (and any change of play mode) or, in a replay, checks the game against the
// next row and feeds its pad words back; the co-op layer's own pad reads become "C" rows;
// restored snapshots open segments, mark network loads or start a replay at its baseline.
#include <cstdio>
#include <cstring>
#include <string>

#include "game/coop/coop_core.h"
#include "game/features/diag/velk_diag_format.h"
#include "game/features/diag/velk_diag_state.h"
#include "game/features/velk_diagnostics.h"
#include "host/host_osd.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "render/pipeline/render_pass.h"
#include "runtime/ports/sio_pad.h"

namespace velk_diagnostic {

namespace {

// Wraps the game's pad read: inputs runs the routine, samples the live state, then records it or
// checks it against the next replay row and feeds that row back. The shared State ties this
// together: sequence numbers the rows, inside shuts out nested reads, and started tells whether a
// session has begun. velk_diagnostics_resolve_input reads or writes the co-op rows that fall
// between two pad reads, from the same replay stream, so the order of calls must match the
// recording. state_loaded begins sessions from restored images, and fail or replay_complete ends a
// replay.
constexpr uint32_t k_game_frame = 0x80141BD8u;
constexpr uint32_t k_replayed_halves[3] = {0x80166C08u, 0x80166C0Au, 0x80166C0Cu};
constexpr uint32_t k_player_record = 0x801418C8u;
constexpr uint32_t k_progress = 0x801721C0u;
constexpr uint32_t k_record_bytes = 228;

uint8_t guest_byte(uint32_t address) { return uint8_t(psx_mod_read_byte(address)); }

// Low byte first and sign-extended: F0 FF gives -16.
int64_t signed_half(const uint8_t* lo_hi) { return int16_t(uint16_t(lo_hi[0] | (lo_hi[1] << 8))); }
int64_t guest_signed_half(uint32_t address) {
    const uint8_t b[2] = {guest_byte(address), guest_byte(address + 1)};
    return signed_half(b);
}

// The pad word the seat plays with: the co-op layer's (its inversion and byte swap undone)
// while the partner is ready, else the port's sampled buttons.
uint16_t seat_pad(int seat) {
    if (!velk_coop_ready()) return sio_get_pad_buttons_slot(uint32_t(seat));
    const uint16_t swapped = uint16_t(velk_coop_input(seat));
    // For example, 0x0040 from the co-op layer swaps to 0x4000 and inverts to 0xBFFF, the
    // active-low form.
    return uint16_t(~uint16_t((swapped >> 8) | (swapped << 8)));
}

// Values 0 to 16 of the native-input row.
void live_values(State& s, int64_t v[k_entry_values]) {
    // While the partner is projected, the guest player record holds the partner, so the first
    // seat's values come from its body copy instead.
    const bool projected = velk_coop_projected() != 0;
    const uint8_t* first = velk_coop_first_body()->bytes;
    const uint8_t* second = velk_coop_second_body()->bytes;
    v[0] = s.sequence;
    v[1] = psx_mod_read_word(k_game_frame);
    v[2] = seat_pad(0);
    v[3] = seat_pad(1);
    for (int i = 0; i < 3; ++i) v[4 + i] = psx_mod_read_half(k_replayed_halves[i]);
    v[7] = psx_mod_read_word(0x801721C0u);
    v[8] = psx_mod_read_half(0x801721CCu);
    v[9] = projected ? first[2] : guest_byte(0x80172203u);
    v[10] = guest_byte(0x80172219u);
    v[11] = (projected ? first[0x5C] : guest_byte(0x80141924u)) & 0x7F;
    v[12] = second[0x5C] & 0x7F;
    // Offset 0x0A is the upper half of the position word at 0x08, so this is whole pixels; y works
    // the same way at 0x0E.
    v[13] = projected ? signed_half(first + 0x0A) : guest_signed_half(0x801418D2u);
    v[14] = projected ? signed_half(first + 0x0E) : guest_signed_half(0x801418D6u);
    v[15] = signed_half(second + 0x0A);
    v[16] = signed_half(second + 0x0E);
}

// The state sample into e.sample (327 bytes, 555 with the partner) and its digest.
uint32_t build_sample(Entry& e) {
    // The digest covers these bytes in this order, so a change of order or length makes replays of
    // existing recordings diverge.
    uint32_t n = 0;
    velk_coop_capture(k_progress, e.sample, 97);
    n += 97;
    velk_coop_capture(k_player_record, e.sample + n, k_record_bytes);
    n += k_record_bytes;
    e.sample[n++] = guest_byte(0x8013E2E8u);
    e.sample[n++] = guest_byte(0x8013E2E9u);
    if (velk_coop_ready()) {
        std::memcpy(e.sample + n, velk_coop_second_body()->bytes, k_record_bytes);
        n += k_record_bytes;
    }
    e.sample_length = n;
    return fnv1a32(e.sample, n);
}

// The writer's own error code is tested as well, because recording_failed is set only when
// record_input next looks at it.
bool writer_usable(const State& s) {
    return s.recording.is_running() && !s.recording_failed.load(std::memory_order_acquire) &&
           s.recording.error_code() == no_error;
}

// Leaves replay_failed alone, so a finished replay does not show as an error.
void replay_complete(State& s) {
    s.replay.close();
    s.replaying = false;
    psx_mod_counter_add("velk.diagnostics.replay-complete", 1);
    std::fprintf(stderr, "velk.diagnostics: input replay complete (%u inputs verified)\n", s.sequence);
    std::fflush(stderr);
    release_sources();
}

// One native-input row of the replay against the live values and digest.
void replay_input(State& s, const int64_t live[k_entry_values], uint32_t digest) {
    std::string line;
    // Running out of rows here is the normal end of a replay; any other failure to read is an
    // error.
    if (!std::getline(s.replay, line)) {
        if (s.replay.eof())
            replay_complete(s);
        else
            fail("read error");
        return;
    }
    int64_t row[k_entry_values];
    // A "C" row at this point means the recording had a co-op read that the replay did not make,
    // and it fails here too.
    if (line.size() < 2 || line.compare(0, 2, "N ") != 0 || !parse_row(line.c_str() + 2, row)) {
        fail("malformed native input row");
        return;
    }
    // Sequence, game frame and digest are all compared before anything is written, so a diverged
    // game does not receive the row's values.
    if (row[0] != int64_t(s.sequence) || row[1] != live[1] || row[17] != int64_t(digest)) {
        std::fprintf(stderr, "velk.diagnostics: expected frame/hash %lld/%08X, got %lld/%08X\n",
                     static_cast<long long>(row[1]), static_cast<unsigned>(row[17]), static_cast<long long>(live[1]),
                     static_cast<unsigned>(digest));
        fail("game state diverged; replay is not a successful reproduction");
        return;
    }
    for (int i = 0; i < 3; ++i) psx_mod_write_half(k_replayed_halves[i], uint32_t(row[4 + i]));
    s.replay_buttons[0] = uint16_t(row[2]);
    s.replay_buttons[1] = uint16_t(row[3]);
    psx_mod_counter_add("velk.diagnostics.replayed-inputs", 1);
}

void record_input(State& s, const int64_t live[k_entry_values]) {
    Entry& e = s.entry;
    const Mode mode = effective_mode();
    // The first input has no recorded mode yet, so it writes a mode row as well; the mode row goes
    // ahead of the input row it applies to.
    if (!s.mode_recorded.load(std::memory_order_acquire) || mode != s.recorded_mode) {
        if (!s.recording.has_mode_history()) {
            // The writer keeps the first error set; this one stops the capture like the others.
            e.kind = mode_change;
            (void)s.recording.offer(e);
        } else if (s.recording.error_code() == no_error) {
            e.kind = mode_change;
            e.values[0] = s.sequence;
            e.values[1] = live[1];
            e.values[2] = mode.netplay;
            e.values[3] = mode.coop_enabled;
            e.values[4] = mode.split;
            e.values[5] = mode.partner_initialized;
            e.values[6] = mode.campaign;
            (void)s.recording.offer(e);
        }
        s.recorded_mode = mode;
        s.mode_recorded.store(true, std::memory_order_release);
    }
    // Built after any mode row, and even if that row has failed.
    build_sample(e);
    if (s.recording.is_running() && s.recording.error_code() == no_error) {
        e.kind = native_input;
        // Copies values 0 to 16 only; value 17 of a replay row is the digest.
        std::memcpy(e.values, live, sizeof(int64_t) * 17);
        (void)s.recording.offer(e);
    }
    // Checked after the offers, so a failure is latched during this input and later inputs skip
    // recording.
    const uint32_t code = s.recording.error_code();
    if (code != no_error) {
        psx_mod_counter_add("velk.diagnostics.recording-failed", 1);
        s.recording_failed.store(true, std::memory_order_release);
        report_recording_failure(error_text(code), "velk.diagnostics: %s\n");
    }
}

// A failure outranks PLAY and REC, so it stays visible whatever the other flags say.
const char* status_suffix(const State& s) {
    if (s.replay_failed.load(std::memory_order_acquire) || s.recording_failed.load(std::memory_order_acquire))
        return " ERROR";
    if (s.replaying) return " PLAY";
    return s.recording.is_running() ? " REC" : "";
}

} // namespace

int inputs(CPUState* cpu, uint32_t address) {
    State& s = state();
    // A read that arrives while inputs is running returns at once, so it is neither sampled nor
    // counted.
    if (s.inside || psx_mod_local_view_scope()) return 0;
    s.inside = true;
    // The game's routine runs first, so the sample shows the state it leaves behind.
    const uint32_t result = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    velk_coop_development_mask_pad();
    if (!s.started) {
        // With a baseline still to be loaded, reads pass through uncounted until state_loaded
        // begins the session.
        if (s.baseline_path.empty() || s.baseline_loaded) {
            begin();
        } else {
            // Every exit past the point where inside is set must clear it, or all later reads
            // would be ignored.
            s.inside = false;
            return velk_coop_finish(cpu, result);
        }
    }
    int64_t live[k_entry_values] = {};
    live_values(s, live);
    uint16_t pads[2] = {uint16_t(live[2]), uint16_t(live[3])};
    if (s.replaying) {
        const uint32_t digest = build_sample(s.entry);
        replay_input(s, live, digest);
        // replay_input may just have ended the replay; the live pads are then displayed.
        if (s.replaying) {
            pads[0] = s.replay_buttons[0];
            pads[1] = s.replay_buttons[1];
        }
    } else if (s.recording.is_running() && !s.recording_failed.load(std::memory_order_acquire)) {
        record_input(s, live);
    }
    const char* status = status_suffix(s);
    char lines[2][k_input_line_bytes];
    for (uint32_t seat = 0; seat < 2; ++seat) input_line(seat, pads[seat], s.sequence, status, lines[seat]);
    host_osd_set_diagnostics(lines[0], lines[1]);
    // Raised last, so co-op reads after input 5 carry number 6, both when recording and when
    // replaying.
    s.sequence++;
    s.inside = false;
    return velk_coop_finish(cpu, result);
}

void fail(const char* reason) {
    State& s = state();
    std::fprintf(stderr, "velk.diagnostics: replay stopped at input %u: %s\n", s.sequence, reason);
    std::fflush(stderr);
    psx_mod_counter_add("velk.diagnostics.replay-failed", 1);
    // Can be reached before the replay file is open, as when the wrong baseline is restored.
    if (s.replay.is_open()) s.replay.close();
    s.replaying = false;
    s.replay_failed.store(true, std::memory_order_release);
    release_sources();
}

void state_loaded(const uint8_t* image, size_t size) {
    State& s = state();
    if (!diagnostics_enabled()) return;
    if (!s.replay_path.empty()) {
        // Once playback runs, another load would replace the state being checked, so it ends the
        // replay.
        if (s.started) {
            fail("unexpected state load during diagnostic playback");
        } else if (!s.baseline_path.empty() && image && size == s.expected_baseline.size() &&
                   std::memcmp(image, s.expected_baseline.data(), size) == 0) {
            s.baseline_loaded = true;
            std::fprintf(stderr, "velk.diagnostics: replay baseline restored\n");
            std::fflush(stderr);
            begin();
        } else {
            // Marks the session as started so that inputs stops waiting for a baseline and shows
            // the error.
            s.started = true;
            fail("restored image does not match required diagnostic baseline");
        }
        return;
    }
    // Outside netplay each load opens a new segment, numbered from 0 with the image as its
    // baseline. In netplay the recording and its numbering go on, and only a marker row is added.
    if (!psx_mod_netplay_is_active()) {
        close_recording();
        if (!s.recording.is_running()) s.recording.reset();
        s.sequence = 0;
        s.started = false;
        // A failure in the previous segment does not stop the new one from recording.
        s.recording_failed.store(false, std::memory_order_release);
        std::string error;
        if (image && size > 0) {
            try {
                // Running out of memory becomes an error text here, so the load itself goes on
                // without a recording.
                s.pending_baseline.assign(image, image + size);
            } catch (const std::bad_alloc&) {
                error = "cannot copy restored-state baseline";
            }
        } else {
            error = "missing restored-state baseline";
        }
        if (error.empty()) {
            begin();
            psx_mod_counter_add("velk.diagnostics.state-segments", 1);
            return;
        }
        s.recording_failed.store(true, std::memory_order_release);
        // Keeps inputs from calling begin for a segment that has no baseline.
        s.started = true;
        report_recording_failure(error, "velk.diagnostics: state segment failed: %s\n");
        return;
    }
    if (writer_usable(s)) {
        s.entry.kind = network_state_load;
        (void)s.recording.offer(s.entry);
    }
}

} // namespace velk_diagnostic

// Returns 1 only when *word was replaced from the replay; otherwise the caller's word stands.
int velk_diagnostics_resolve_input(int seat, uint16_t* word) {
    using namespace velk_diagnostic;
    State& s = state();
    if (!word || seat < 0 || seat > 1 || s.inside || !s.started) return 0;
    if (s.replaying) {
        std::string line;
        unsigned number = 0, read_seat = 0, pad = 0;
        char extra = 0;
        // Exactly three fields may match: "C 6 1 65535" is accepted, while further text makes
        // sscanf return 4 and is refused. The end of the file counts as a divergence here, unlike
        // in replay_input.
        if (std::getline(s.replay, line) &&
            std::sscanf(line.c_str(), "C %u %u %u %c", &number, &read_seat, &pad, &extra) == 3 &&
            number == s.sequence && read_seat == unsigned(seat) && pad < 65536) {
            *word = uint16_t(pad);
            s.replay_buttons[seat] = uint16_t(pad);
            return 1;
        }
        fail("co-op input read order diverged");
        return 0;
    }
    // Recording stores the word as the caller read it and leaves it unchanged.
    if (writer_usable(s)) {
        Entry& e = s.entry;
        e.kind = input_read;
        e.values[0] = s.sequence;
        e.values[1] = seat;
        e.values[2] = *word;
        (void)s.recording.offer(e);
    }
    return 0;
}
