// The launcher model: everything the launcher shows and edits during one run, in one plain
// record, and the operations the pages call on it. The entry point owns one per run, fills it
// with launcher_model_init before the first frame and hands the result back with
// launcher_model_commit. The model never frees what it points to: every text, list and
// callback copied from the game information stays the host's and outlives the run.
//
// Words used here:
//   host description  what launcher_model_init copies (and normalises) from the game
//                     information record; text pointers are borrowed from the host.
//   effective path    of a disc: the path the user chose for it, else the host's suggestion.
//   sidecar           a one-line file ("rom.cfg", "disc.cfg", "bios.cfg") that remembers a
//                     chosen path for the runtime and the next start.
// Every operation takes the model first and does nothing (or answers its neutral value)
// for a null model. Label operations return constant or host texts, or a static buffer that
// the next call of the same operation overwrites. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/core/launcher_profiles.h"
#include "launcher/core/skiff_launcher_c.h"

// The pages: 0 Dashboard .. 9 Netplay Sign In; 3, 7, 8 and 9 are the netplay views.
enum LauncherView {
    LAUNCHER_VIEW_DASHBOARD = 0,
    LAUNCHER_VIEW_SETTINGS = 1,
    LAUNCHER_VIEW_CONTROLLER = 2,
    LAUNCHER_VIEW_NETPLAY = 3,
    LAUNCHER_VIEW_MODS = 4,
    LAUNCHER_VIEW_ASSIST = 5,
    LAUNCHER_VIEW_CREDITS = 6,
    LAUNCHER_VIEW_LOBBY = 7,
    LAUNCHER_VIEW_NETPLAY_MODE = 8,
    LAUNCHER_VIEW_NETPLAY_SIGN_IN = 9,
};

struct LauncherModel {
    // ---- Host description ----
    const char* title;
    const char* subtitle;
    const char* console_name;
    const char* rom_cache_file;
    bool has_widescreen;
    bool has_msu1;
    const char* msu1_note;
    const char* msu1_patch_path;
    bool msu1_patch_offered;
    bool msu1_patch_done;
    bool has_sram;
    const char* sram_path;
    bool has_solar_sensor;
    bool in_game;
    bool offers_launcher_hotkey;
    bool offers_integer_scaling;
    bool has_hd_pack;
    const char* password_text_path;
    const char* password_label;
    const char* password_save_path;
    const char* password_hint;
    int32_t password_file_size;
    int32_t password_offset;
    char password_display[128];
    bool has_zapper;
    bool zapper_mouse;
    bool zapper_crosshair;
    uint16_t memcard_block_mask[2];
    bool memcard_new[2];
    bool memcard_formatted[2];
    bool memcard_inspected[2];
    int32_t (*disc_verify)(const char* path, SkiffLauncherCDiscVerify* out);
    int32_t (*memcard_inspect)(const char* path, SkiffLauncherCMemcard* out);
    int32_t (*bios_verify)(const char* path, SkiffLauncherCBiosVerify* out);
    int32_t (*bios_verify_ex)(void* user, const char* path, const char* game_path, SkiffLauncherCBiosVerify* out);
    void* bios_verify_user;
    bool host_persists_paths;
    void (*persist_paths)(void* user, const char* game_path, const char* bios_path);
    void (*persist_disc_set)(void* user, const char* const* disc_paths, int32_t count, const char* bios_path);
    void* persist_user;
    // Set-up block: zero unless the host enables set-up jobs.
    SkiffLauncherCJobFn prepare_disc;
    SkiffLauncherCJobFn prepare_disc_into;
    SkiffLauncherCJobFn rebuild;
    SkiffLauncherCJobFn pgo_optimize;
    SkiffLauncherCJobFn fmv_timing_optimize;
    SkiffLauncherCToolchainJobFn ensure_toolchain;
    int32_t (*toolchain_ready)(void);
    int32_t (*toolchain_version)(char* installed, size_t installed_size, char* offered, size_t offered_size);
    SkiffLauncherCBiosJobFn prepare_bios;
    const char* prepare_disc_progress_text;
    const char* prepare_disc_done_text;
    const char* rebuild_progress_text;
    const char* rebuild_done_text;
    const char* pgo_progress_text;
    const char* pgo_done_text;
    const char* fmv_timing_progress_text;
    const char* fmv_timing_done_text;
    const char* prepare_bios_title;
    const char* prepare_bios_note;
    const char* prepare_bios_button;
    const char* prepare_bios_progress_text;
    const char* prepare_bios_done_text;
    const char* setup_generate_button;
    const char* setup_generate_text;
    const char* setup_generate_title;
    bool generate_without_media;
    bool rebuild_after_prepare;
    bool restart_after_build;
    bool require_built_media;
    bool toolchain_required;
    bool built_media_ready;
    char built_output_path[512];
    const char* boxart_path;
    int32_t pak_port_count;
    int32_t (*tpak_inspect)(const char* rom_path, const char* save_path, SkiffLauncherCTpakInfo* out);
    SkiffLauncherCTpakInfo tpak_info[4];
    bool tpak_info_valid[4];
    const char* const* audio_labels;
    int32_t audio_label_count;
    const char* const* renderer_labels;
    int32_t renderer_count;
    const char* const* renderer_ids;
    const char* renderer_note;
    const char* const* internal_resolution_labels;
    const int32_t* internal_resolution_values;
    int32_t internal_resolution_count;
    const char* internal_resolution_note;
    bool offers_dynamic_resolution;
    bool offers_render_pipeline;
    uint32_t quality_flags;
    int32_t quality_detected;
    const char* quality_detected_text;
    void (*quality_apply)(int32_t preset, SkiffLauncherCSettings* settings);
    int32_t (*quality_detect)(void);

    // ---- Graphics preset baseline ----
    SkiffLauncherCSettings preset_baseline;
    bool preset_baseline_valid;

    // ---- Further host flags and tables ----
    bool hide_binding_list;
    bool offers_mouse_source, offers_gyro, offers_scaling_filter, offers_affine_smoothing, offers_frame_blend,
        offers_run_ahead, offers_shader;
    bool netplay_enabled;
    bool lobby_mode;
    void (*netplay_mode_changed)(int32_t active);
    const char* const* netplay_view_labels;
    int32_t netplay_view_count;
    bool setup_mode;
    const SkiffLauncherCNetplayCallbacks* netplay;
    const SkiffLauncherCModProvider* mod_provider;
    int32_t mod_feature_selected;
    int32_t mod_selected;
    bool mod_view_packages;
    char mod_search[96];
    char mod_status[256];
    bool has_rom_patch;
    const char* rom_patch_note;
    const char* rom_patch_cache_dir;
    const char* rom_patch_sha1;
    char rom_patch_status[256];
    char patched_rom_path[512];
    char patched_rom_sha1[41];
    const char* const* aspect_labels;
    int32_t aspect_label_count;
    bool aspect_experimental;
    const char* aspect_row_label;
    const char* aspect_row_tooltip;
    bool offers_adaptive_view;
    const char* const* display_layout_labels;
    int32_t display_layout_count;
    bool hotkeys_need_assist_tools;
    const char* assist_note;
    bool has_virtual_stylus;
    bool binds_in_settings;
    const char* const* assist_labels;
    int32_t assist_count;
    int32_t assist_pad_capture_index;
    const char* credits_text;
    int32_t fast_forward_min, fast_forward_max;
    int32_t assist_default_keys[8];
    int32_t assist_default_buttons[8];
    int32_t max_players;
    uint32_t rom_crc32;
    int32_t rom_crc32_valid;
    const uint8_t (*rom_sha256)[32];
    uint64_t rom_sha256_count;
    const char* const* rom_sha1;
    uint64_t rom_sha1_count;
    bool offers_pad_mode, offers_analog;
    int32_t pad_kind;
    bool has_transfer_pak, allow_shared_gamepads;
    uint32_t aspect_flags;
    bool offers_window_scale, offers_renderer, offers_internal_resolution, offers_antialiasing,
        offers_texture_filter, offers_fmv_filter, offers_screen_model, offers_scanlines;
    const char* const* media_filters;
    int32_t media_filter_count;
    const char* media_filter_name;
    bool offers_frame_interpolation, offers_hq_spu, offers_rewind, offers_vsync, offers_skip_fmv,
        offers_perspective_textures;
    bool uses_bios;
    const char* bios_file_name;
    const char* const* bios_filters;
    int32_t bios_filter_count;
    const char* bios_filter_name;
    bool offers_deadzone;
    bool offers_identity;
    const char* identity_note;
    const char* media_noun;
    const char* const* languages;
    int32_t language_count;
    const LauncherSystemProfile* system_profile; // never null after initialisation

    // ---- Chosen image and disc set ----
    bool rom_loaded;
    char rom_path[512];
    char rom_sha1_hex[41];
    char rom_display_name[128];
    char rom_size_text[48];
    bool rom_crc32_ok, rom_sha256_ok, rom_sha1_ok;
    const SkiffLauncherCDisc* discs;
    int32_t disc_count; // at most 8
    int32_t selected_disc; // -1 without a disc set
    char disc_paths[8][512]; // empty: the host's suggested path
    char disc_label_text[8][32];
    SkiffLauncherCDiscVerify disc_check;

    // ---- Settings ----
    SkiffLauncherCSettings settings;
    SkiffLauncherCSettings default_settings;
    bool has_default_settings;
    bool settings_file_supported;

    // ---- Page state ----
    int32_t view; // LauncherView
    int32_t action; // 0 none, 1 start the game, 2 close from a running game, 3 restart after a build
    int32_t player; // 0-7, shown on the Controller page
    bool skip_confirm_pending, pgo_confirm_pending, fmv_timing_confirm_pending;
    // Set-up, BIOS and job state.
    bool setup_wizard_open;
    int32_t setup_step; // 0 toolchain, 1 BIOS and disc
    bool setup_auto_finish; // the wizard finishes by itself once it may (no finish button)
    bool setup_prepare_uses_rom; // the prepare step takes the chosen image instead of asking for one
    bool toolchain_auto_download;
    bool toolchain_present;
    bool toolchain_update_offered;
    bool toolchain_update_skipped;
    char toolchain_installed_version[64];
    char toolchain_offered_version[64];
    char toolchain_zip_path[512];
    bool bios_ready;
    bool bios_needs_build;
    bool bios_needs_prepare;
    char bios_message[256];
    bool bios_not_required;
    bool bios_rejected;
    bool bios_confirm_pending;
    char bios_pending_path[512];
    bool bios_return_to_wizard;
    bool bios_uncommitted;
    char bios_previous_path[512];
    bool bios_play_prompt_pending;
    bool job_running;
    float job_spinner;
    float job_progress; // -1 unknown
    char job_title[128];
    char job_status[256];
    char job_error[256];
    // Netplay page state.
    bool in_lan_room;
    bool lobby_dialogs[2]; // the room's settings and mods dialogs are open
    bool name_dialog_open; // the Player Name dialog
    char name_error[160];
    int32_t netplay_mode;
    int32_t lobby_selected; // -1 at start
    char name_edit[64];
    char lobby_url[256];
    char host_name[96];
    char host_password[64];
    char host_port[16];
    char host_ip[64];
    char preferred_ip[64];
    char lan_endpoint[96];
    bool host_lan_only;
    bool netplay_listed;
    bool netplay_list_requested; // the Netplay page asked for the room list
    char join_ip[64];
    char join_port[16];
    char join_password[64];
    char netplay_status[256]; // the longest lobby error text is 203 bytes
    // Chat, report and moderation dialogs (the chat panels and the player menu set them).
    char lobby_status[160];
    bool report_open;
    char report_message_id[40];
    char report_player[64];
    int32_t report_reason; // 0..6
    char report_note[512];
    char report_status[160];
    bool moderation_list_open;
    bool match_popup_shown; // "Match found" was opened for the offer the back end holds
    char lobby_chat_input[256];
    uint32_t lobby_chat_seen;
    bool lobby_chat_refocus;
    char server_chat_input[256];
    uint32_t server_chat_seen;
    bool server_chat_refocus;
    // Netplay dialogs and the local addresses offered for hosting.
    bool name_prompted; // the automatic Player Name prompt happened
    bool network_dialog_open, host_dialog_open, join_lobby_open, join_direct_open, automatch_dialog_open;
    char host_name_error[128];
    int32_t local_addr_count;
    SkiffLauncherCNetplayLocalAddress local_addrs[8];
    int32_t input_delay;
    bool input_delay_manual;
    int32_t prediction;
    bool prediction_manual;
    bool rollback;
    int32_t host_max_players; // 2-8
    int32_t room_seats;
    bool restore_confirm_pending;
    int32_t player_pad_instance[8];
    char player_pad_name[8][64];

    // ---- Capture state ----
    bool capturing;
    int32_t capture_button;
    int32_t capture_slot;
    bool capture_pad;
    bool map_all_active;
    bool capture_wait_release;
    int32_t map_all_step;
    bool capture_mouse_allowed;
    bool camera_capturing;
    int32_t camera_index;
    bool assist_capturing;
    bool hotkey_capturing;
    int32_t hotkey_index;

    // ---- Binding display texts ----
    char key_labels[8][24][32];
    char key_alt_labels[8][24][32];
    char pad_labels[8][24][32];
    char camera_labels[12][32];
    char hotkey_labels[18][32];
};

// ---- Record, initialisation and commit ----

// Fills the model from the host's settings and game information (each may be null) and the
// default image path (may be null). The model must not be null.
void launcher_model_init(LauncherModel* model, const SkiffLauncherCSettings* settings,
                         const SkiffLauncherCGameInfo* info, const char* default_image_path);
// Copies the edited settings into settings (when not null) and remembers a verified
// cartridge's path in the cartridge-path cache. The model must not be null.
void launcher_model_commit(LauncherModel* model, SkiffLauncherCSettings* settings);
// Views above 9 are ignored; netplay views enter lobby mode, the Dashboard leaves it.
void launcher_model_set_view(LauncherModel* model, unsigned view);
// The model's system profile is the console of that id (not with a null model or profile).
bool launcher_model_console_is(const LauncherModel* model, const char* id);
const char* launcher_view_name(int index); // "?" outside 0-9
void launcher_model_open_config(LauncherModel* model, int player);
int launcher_model_can_restore_defaults(const LauncherModel* model);
void launcher_model_request_restore_defaults(LauncherModel* model);
void launcher_model_restore_defaults(LauncherModel* model);
void launcher_model_cancel_restore_defaults(LauncherModel* model);
const char* launcher_button_name(int index); // "?" outside 0-11
const char* launcher_hotkey_name(int index); // "?" outside 0-17
const char* launcher_model_scale_label(const LauncherModel* model);
const char* launcher_model_freq_label(const LauncherModel* model);
const char* launcher_model_player_src_label(const LauncherModel* model, int player);
int launcher_model_netplay_room_max_players(const LauncherModel* model, int all_seats);

// ---- Game image, disc set and BIOS status ----

void launcher_model_set_rom(LauncherModel* model, const char* path);
const char* launcher_model_rom_path(const LauncherModel* model);
// The patched copy when one is active, else the chosen image; "" without a model.
const char* launcher_model_effective_rom_path(const LauncherModel* model);
int launcher_model_rom_verified(const LauncherModel* model);
int launcher_model_disc_count(const LauncherModel* model);
int launcher_model_disc_selected(const LauncherModel* model);
int launcher_model_disc_number(const LauncherModel* model, int index);
const char* launcher_model_disc_label(LauncherModel* model, int index);
const char* launcher_model_disc_path(const LauncherModel* model, int index);
const char* launcher_model_disc_suggested_name(const LauncherModel* model, int index);
int launcher_model_disc_ready(const LauncherModel* model, int index);
int launcher_model_discs_ready_count(const LauncherModel* model);
void launcher_model_select_disc(LauncherModel* model, int index);
void launcher_model_set_disc_path(LauncherModel* model, int index, const char* path);
int launcher_model_autofill_sibling_discs(LauncherModel* model);
void launcher_model_refresh_bios_status(LauncherModel* model);

// ---- Used by initialisation, owned by the renderer, save and sidecar pages ----

// Re-derives renderer_index from renderer_id and the host's renderer list.
void launcher_model_apply_renderer_settings(LauncherModel* model);
// Refreshes password_display from the game's password files.
void launcher_model_password_reload(LauncherModel* model);
// Player ports that show a pak: the visible players (2 on a PlayStation with more than two
// players and the multitap off), capped by the host's port count unless the profile puts a
// pak on every port, and at 4.
int launcher_model_pak_ports(const LauncherModel* model);
// Asks the host to inspect memory card slot 0 or 1.
void lm_inspect_memcard(LauncherModel* model, int slot);
// Asks the host to read the cartridge of pak port 0-3 (its info cleared first).
void lm_inspect_tpak(LauncherModel* model, int port);
// Writes text and a line end to folder/name (the name alone without a folder), or removes
// the file for a null or empty text. Published atomically; a failure is skipped.
void lm_write_sidecar_in_dir(const char* folder, const char* name, const char* text);
// The path of a cache file: the name alone when it has a folder of its own or no folder is
// given, else folder/name. False when empty or longer than capacity - 1.
bool lm_cache_candidate_path(const char* folder, const char* name, char* out, size_t capacity);
// A remembered image path (the first line of the cache file in the working folder, then in
// the executable's folder) that still opens; false otherwise.
bool lm_try_cached_rom_name(const char* name, char out[1024]);

// The game-password record: 22 bytes at password_offset of the game's password file.
constexpr int k_launcher_password_record_size = 22;
// The check byte over the 12 digit bytes: seed ^ first digit, then value * multiplier ^
// digit for each following one, 8 bits kept. The password writer uses the same fold.
constexpr uint8_t k_launcher_password_check_seed = 0x5A;
constexpr uint8_t k_launcher_password_check_multiplier = 0x1D;
uint8_t launcher_password_check_byte(const uint8_t digits[12]);
