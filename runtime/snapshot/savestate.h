// Save states, rewind, the determinism self-check and the trace rings: the user's twelve
// slots per game, BIOS family and disc (compressed snapshots with thumbnails, saved and
// loaded at safe guest points, every load undoable), the slot menu and rewind browser
// images the presenters draw, the rewind ring of raw snapshots, the replay check that
// proves a restored machine runs identically, and the parity and device trace rings.
// Callers: the interrupt check (the polls), the host frame and pause loops, start-up, the
// netplay session, the bus, dispatcher and thread services (traces). Main thread only.
#pragma once

#include <cstddef>
#include <ctime>

#include "runtime/core/cpu/cpu_state.h"
#include "runtime/ports/psx_net_pad.h"

enum : int {
    SAVESTATE_SLOTS = 12,
    SAVESTATE_THUMB_W = 128,
    SAVESTATE_THUMB_H = 96,
    SAVESTATE_PATH_CAP = 512,
};
enum : u32 {
    SAVESTATE_THUMB_MAGIC = 0x48545350u, // "PSTH"
    SAVESTATE_PST_MAX = 16u << 20,       // a slot file read back
    SAVESTATE_BLOB_MAX = 64u << 20,      // a staged blob or a residency file
};

// The thumbnail file: this header, then 128 x 96 0xAARRGGBB pixels, rows top to bottom.
struct SavestateThumbnail {
    u32 magic, width, height;
};

// ---- Configuration and paths ----
// Identity words and folders: root/bios_token is the active folder (created), with the
// one-time move of flat-layout files into token folders. No root: names relative to the
// working folder; no token: the root itself.
void savestate_configure(const char* root, u32 bios_checksum, u32 entry_pc, const char* bios_token,
                         u32 openbios_wordsum);
// Disc token "_disc%d" for n >= 1, none below.
void savestate_set_disc_scope(int n);
const char* savestate_dir(void);
const char* savestate_root_dir(void);
const char* savestate_bios_token(void);
u32 savestate_openbios_wordsum(void);
void savestate_get_integrity(u32* out_bios, u32* out_entry);
// The ".pst" path; 0 for slot > 11, unconfigured, or a null/empty buffer.
int savestate_slot_path(int slot, char* buf, size_t cap);
// Creates every missing folder along path (up to 511 characters); failures are ignored.
void ensure_dir(const char* path);

// ---- Slot files ----
int savestate_slot_exists(int slot); // the ".pst" is longer than 0 bytes
int savestate_slot_mtime(int slot, std::time_t* out_time);
// The whole ".pst" (1 byte to 16 MiB) in a new malloc'd buffer the caller frees.
int savestate_read_slot(int slot, u8** out_data, size_t* out_len);
// A snapshot the netplay session received, stored only when the slot is 0..11, the blob
// passes the header check with the configured words, and a match runs in which this side
// is the guest; published atomically.
int savestate_write_slot(int slot, const u8* data, size_t len);
int savestate_slot_compatible(int slot, char* why, size_t cap);
int savestate_capture_thumb(int slot);
int savestate_read_thumb(int slot, u32* pixels, int width, int height);
int savestate_write_hd_residency(int slot);
int savestate_read_hd_residency(int slot);
// The thumbnail rule shared with rewind: 128 x 96 samples of the display, alpha 0xFF, or
// every pixel `off` while the display is disabled.
void savestate_sample_thumb(u32* out, u32 off);

// ---- Requests (1 when queued) ----
int savestate_request_save(int slot);
int savestate_request_load(int slot);
int savestate_request_save_protocol(int slot);
int savestate_request_load_protocol(int slot);
int savestate_request_load_blob_protocol(const u8* data, size_t len);
int savestate_pending(void);
int savestate_take_load_completed(void);
int savestate_take_load_failed(void);
int savestate_take_save_failed(void);
u32 savestate_last_save_pc(void);
int savestate_title_blocked(void);
// 1 once save states have a folder and their integrity words (a game configuration gave them).
int savestate_configured(void);
// Back to the start's unconfigured save states (tests only).
void savestate_unconfigure_for_tests(void);
void savestate_set_title_blocked(int on);
void savestate_status_json(char* buf, size_t cap);

// ---- The polls, at a consistent guest point (from the interrupt check) ----
// resume_hint is the guest address execution resumes at (0: none). A load that succeeds
// resumes the guest through the scheduler and does not return.
void savestate_poll(CPUState* cpu, u32 resume_hint);
u32 savestate_resolve_resume_pc(CPUState* cpu, u32 hint_pc);
int savestate_resume_pc_ok(u32 pc);
void savestate_load_trace(const char* stage, u32 generation, int slot, const char* source, CPUState* cpu);
void psx_selfcheck_poll(CPUState* cpu, u32 resume_hint);
void psx_rewind_poll(CPUState* cpu, u32 resume_hint);

// Millisecond clock of the save deferral and the rewind browser (null: the monotonic clock);
// tests drive time through it.
void savestate_set_clock(u32 (*now_ms)(void));
u32 savestate_now_ms(void);

// ---- Slot menu image (640 x 480) ----
void psx_savestate_menu_set_state(int open, int selected);
void psx_savestate_menu_set_unavailable(const char* reason);
void psx_savestate_menu_get_state(int* out_open, int* out_selected, int* out_unavailable);
void psx_savestate_menu_note_slots_changed(void);
u32 psx_savestate_menu_redraw_count(void); // redraws so far (tests and diagnostics)

// The overlay images of the save-state menu (640 x 480) and the rewind browser (640 x 176)
// that every presenter draws over the game: 1 with 0xAARRGGBB pixels in rows without gaps
// and their size while shown, else 0 with null and 0 x 0. The image stays the owner's and is
// valid until the next call. The needs-present queries are 1 while the image is shown (or,
// for rewind, still sliding); psx_rewind_slide is how far the browser is in, 0 to 1.
int psx_savestate_menu_needs_present(void);
int psx_savestate_menu_overlay_image(const u32** pixels, int* width, int* height);
int psx_rewind_needs_present(void);
int psx_rewind_overlay_image(const u32** pixels, int* width, int* height);
float psx_rewind_slide(void);

// ---- Rewind ----
void psx_rewind_set_enabled(int on);
void psx_rewind_set_depth(int n);
void psx_rewind_set_interval(int n);
int rewind_wanted(void);
int psx_rewind_configure(u32 bios_word, u32 entry_word);
void psx_rewind_shutdown(void);
int psx_rewind_enabled(void);
int psx_rewind_is_open(void);
u32 psx_rewind_snap_count(void);
int psx_rewind_title_blocked(void);
void psx_rewind_note_frame(void);
u32 rewind_resolve_resume_pc(CPUState* cpu, u32 hint_pc);
int resume_pc_ok(u32 pc);
int psx_rewind_toggle(void);
int psx_rewind_cancel(void);
int psx_rewind_accept(void);
void psx_rewind_move(int delta);
void psx_rewind_nav_held(int left, int right, int accept, int cancel, u32 now_ms);
void psx_rewind_present_tick(u32 now_ms);
void psx_rewind_set_title_blocked(int on);
// What rewind resolved and holds (settings as in force, the frame numbers of the browser's
// entries oldest first); for tests and diagnostics.
struct RewindInfo {
    u32 interval, fmv_interval, depth;
    u32 frame;
    int last_capture; // -1: none yet
    int capture_due;
    int sel;
    u32 count;
    const u32* ticks;
};
void psx_rewind_info(RewindInfo* out);
const u32* psx_rewind_thumb(u32 index); // 128 x 96 pixels of entry index, null beyond the count
// Forgets the resolved settings and every preference (tests; the next use resolves again).
void psx_rewind_reset_for_tests(void);

// ---- Determinism self-check ----
void psx_selfcheck_init(CPUState* cpu, u32 bios_word, u32 entry_word);
int psx_selfcheck_enabled(void);
int psx_selfcheck_resim_active(void);
int psx_selfcheck_input_locked(void);
int psx_selfcheck_replay_input(void);
int psx_selfcheck_defer_present(void);
void psx_selfcheck_note_pad(int port, u16 buttons, u8 stick0, u8 stick1, u8 stick2, u8 stick3, u8 pad_type);
int psx_selfcheck_mash_override(PsxNetPad* pad_out);
void psx_selfcheck_finish_frame(int hold);
void psx_selfcheck_flush_load(void);
// Windows passed and failed so far, and the phase (0 off .. 5 replaying).
void psx_selfcheck_counts(u32* out_pass, u32* out_fail, int* out_phase);
// Test hook: before the digests of replay `replay` (1..3), call fn (null: none).
void psx_selfcheck_set_replay_hook(void (*fn)(int replay, u32 row));
void psx_selfcheck_reset_for_tests(void);

// ---- Parity and device trace rings ----
enum : u32 {
    PARITY_RECORD_BYTES = 200,
    PARITY_RING_RECORDS = 131072,
    DEVICE_RECORD_BYTES = 32,
    DEVICE_RING_RECORDS = 1048576,
};
struct ParityRecord {
    u64 seq;
    u32 frame;
    u32 kind;
    u64 cycle;
    u32 tcb, pc, ra, sp;
    u32 watched_epc, watched_state;
    u32 key;
    u32 value[6];
    u32 wpc[6];
    u32 zero;
    u64 wcycle[6];
    u32 wframe[6];
    u32 wtcb[6];
};
static_assert(sizeof(ParityRecord) == PARITY_RECORD_BYTES);
struct DeviceRecord {
    u64 seq;
    u64 cycle;
    u32 frame, source, value, zero;
};
static_assert(sizeof(DeviceRecord) == DEVICE_RECORD_BYTES);

// g_parity_trace_armed mirrors parity_trace_is_armed() for the bus's store path.
extern int g_parity_trace_armed;
void parity_trace_config(u32 tcb, u32 trigger, u32 epc_off, u32 state_off, const u32* watch_list, int count);
void parity_trace_arm(int on);
int parity_trace_is_armed(void);
int parity_trace_is_frozen(void);
u64 parity_trace_total(void);
u64 parity_trace_reads_total(void);
void parity_trace_reset(void);
void parity_trace_record(int kind, u32 pc, u32 ra, u32 sp, u32 key, u32 (*read_word)(CPUState*, u32),
                         CPUState* cpu);
void parity_trace_note_write(u32 address, u32 size, u32 pc);
void parity_trace_note_read(u32 address, u32 value, u32 pc);
u32 parity_trace_get(ParityRecord* out, u32 n);
u32 parity_trace_reads_get(ParityRecord* out, u32 n);
const char* parity_kind_str(u32 kind);
void device_trace_arm(int on);
int device_trace_is_armed(void);
u64 device_trace_total(void);
void device_trace_reset(void);
const char* device_source_str(u32 source);
void device_trace_note(u32 source, u32 value);
u32 device_trace_get(DeviceRecord* out, u32 n);
// Start-up's arming from PSX_PARITY_TRACE, PSX_PARITY_TCB, PSX_PARITY_TRIGGER,
// PSX_PARITY_WATCH and PSX_DEVTRACE, with its lines on standard output.
void trace_rings_arm_from_env(void);
