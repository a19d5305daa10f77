/* The launcher's C interface: the plain records a host fills to describe its game and its
 * settings, the check answers its callbacks fill, and the two tables it lends the launcher
 * (its netplay back end and its mod provider). C11 and C++ alike, no other header of ours.
 * Rules of every record here: the host clears it to zero bytes and fills what it supports;
 * zero or null means "not offered" or the built-in default. Texts handed in are borrowed
 * until skiff_launcher_run_window returns; texts handed back live in char[N] arrays, at most
 * N-1 characters, always terminated. Flags are int32 (0 false). A count below 1 means the
 * list is absent. Every callback and table slot may be null and is tested before each call.
 * The layouts are fixed (field order, types, widths): tests/launcher/core mirrors them. */
#ifndef SKIFF_LAUNCHER_C_H
#define SKIFF_LAUNCHER_C_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SkiffLauncherCSettings SkiffLauncherCSettings;
typedef struct SkiffLauncherCNetplayCallbacks SkiffLauncherCNetplayCallbacks;
typedef struct SkiffLauncherCModProvider SkiffLauncherCModProvider;

/* ---- The settings record ------------------------------------------------------------- */

/* The netplay match that started, from the back end's fill_launch to the host; all zero
 * when there is none. */
typedef struct SkiffLauncherCNetplayLaunch {
    int32_t active; /* 1 in a filled record */
    int32_t local_slot; /* wire slot; a spectator's lobby seat; 0 for a spectating host */
    int32_t local_port; /* always -1: the host chooses */
    char bind_address[64];
    char peer_address[64];
    uint32_t session_id;
    int32_t input_delay; /* frames */
    int32_t input_prediction; /* frames, 2..16 */
    int32_t seat_count; /* 2, or 3 when the host spectates */
    int32_t local_index; /* index in the session plan */
    int32_t player_count; /* at least 2 */
    int32_t force_input_relay;
    int32_t force_turn;
    int32_t rollback;
    int32_t spectator;
    int32_t spectator_relay_slot;
    int32_t guest_memcard_active;
    int32_t host_spectates;
    int32_t plan_valid; /* 1 in a filled record */
    int32_t wire_mask;
    int32_t wire_seat[8]; /* lobby seat of each wire slot; slot 0 is the host */
    int32_t relay_via_host;
} SkiffLauncherCNetplayLaunch;

/* Every user choice the launcher edits, both ways; copied whole with a byte copy. */
struct SkiffLauncherCSettings {
    int32_t output_method; /* 0 SDL, 1 SDL-Software, 2 OpenGL */
    int32_t window_scale;
    int32_t fullscreen; /* 0 windowed, 1 borderless, 2 exclusive */
    int32_t ignore_aspect_ratio;
    int32_t linear_filtering;
    int32_t widescreen;
    int32_t enable_audio;
    int32_t audio_freq; /* Hz */
    int32_t volume; /* 0..100 */
    int32_t player_source[8]; /* 0 none, 1 keyboard, 2 gamepad */
    int32_t player_deadzone[8]; /* percent */
    int32_t skip_launcher;
    int32_t msu1_enabled;
    char msu1_dir[512];
    int32_t pad_mode[8];
    int32_t display_aspect; /* 0 4:3, 1 16:9, 2 21:9, or an index into the aspect labels */
    int32_t window_width; /* 960, 1280, 1600 or 1920 */
    int32_t renderer_index;
    int32_t supersampling; /* 1..4, 0 means 1 */
    int32_t antialiasing; /* 0, 2, 4 or 8 samples */
    int32_t texture_filter; /* 0 nearest, 1 bilinear */
    int32_t screen_kind;
    int32_t frame_interpolation;
    int32_t interp_fps; /* 0 the display's rate, or 90, 120, 144, 165, 240 */
    int32_t spu_hq;
    int32_t skip_fmv;
    int32_t turbo_loads;
    int32_t language; /* index into the game's languages */
    char bios_path[512]; /* empty: OpenBIOS */
    char memcard_path[2][512];
    int32_t memcard_enabled[2]; /* above 0 on, below 0 off */
    char audio_device[128]; /* empty: the system default */
    char tpak_rom_path[4][512];
    char tpak_save_path[4][512];
    int32_t tpak_enabled[4]; /* above 0 on, below 0 off, 0 on when a ROM is set */
    int32_t mouse_source;
    float mouse_sensitivity; /* 0.01..0.5 */
    int32_t mouse_invert_x;
    int32_t mouse_invert_y;
    int32_t mouse_binds[3]; /* pad button per mouse button 1..3; -1 none */
    int32_t integer_scale;
    int32_t hdpack_enabled;
    char hdpack_dir[512];
    int32_t ws_cells; /* 1..16, 0 means 8 */
    int32_t adaptive_view;
    char player_name[64];
    SkiffLauncherCNetplayLaunch netplay_launch;
    char player_pad_guid[8][40];
    float gyro_sensitivity; /* 0.25..4 */
    int32_t sharp_fractional;
    int32_t affine_smoothing;
    char solar_zip[16];
    char solar_country[8];
    int32_t solar_source; /* 0 manual, 1 daylight */
    int32_t solar_manual_step; /* 0..8 */
    int32_t solar_full_sun; /* 300..1200 */
    int32_t display_layout;
    int32_t geometry_correction;
    int32_t perspective_textures;
    int32_t multitap;
    int32_t multitap_analog;
    int32_t assist_enabled;
    int32_t key_binds[8][24]; /* key code per player and button */
    int32_t pad_binds[8][24]; /* pad input per player and button */
    int32_t fast_forward_speed;
    int32_t assist_keys[8];
    int32_t assist_buttons[8];
    int32_t rewind_depth;
    int32_t rewind_interval; /* frames between snapshots */
    char identity_name[64];
    char shader_path[512];
    int32_t fmv_filter; /* 1 nearest, 2 bilinear, 3 sharp, 4 bicubic */
    int32_t vsync; /* 1 on, 2 off, 3 adaptive */
    int32_t rom_patch_enabled;
    char rom_patch_path[512];
    char patched_source_path[512];
    char patched_sha1[41];
    char patched_crc32[9];
    int32_t rewind_enabled;
    int32_t disc_number; /* from 1 */
    int32_t virtual_stylus; /* +1 on, -1 off, 0 unset */
    int32_t frame_blend;
    int32_t run_ahead; /* 0..4 frames */
    char renderer_id[64];
    int32_t player_pad_bound[8]; /* gamepad instance id + 1, 0 none */
    int32_t scanlines;
    int32_t scanline_strength; /* 1..100 percent, 0 means 50 */
    int32_t netplay_view;
    int32_t internal_resolution;
    int32_t zapper_mouse_setting; /* +1/-1 */
    int32_t zapper_crosshair_setting; /* +1/-1 */
    int32_t dynamic_resolution;
    int32_t dynamic_resolution_min;
    int32_t render_thread;
    int32_t present_thread;
    int32_t smooth_motion;
    int32_t quality_preset; /* 1..4, 5 Custom, 0 none */
    int32_t quality_base_preset;
};

/* ---- Check answers and small records of the game information ------------------------- */

/* One entry of a multi-disc set. */
typedef struct SkiffLauncherCDisc {
    int32_t number; /* below 1: index + 1 */
    const char* label; /* null or empty: "Disc %d" */
    const char* suggested_path;
} SkiffLauncherCDisc;

/* Filled by disc_verify. */
typedef struct SkiffLauncherCDiscVerify {
    char serial[16];
    char region[8];
    int32_t iso_header_ok; /* the data track has a valid header */
    int32_t verdict; /* 1 accepted, 2 with a warning, 3 not accepted */
    int32_t track_count;
    int32_t expected_match; /* the disc is what the game expects (1 when nothing is) */
    char fingerprint[65]; /* 64 hexadecimal characters */
    char note[160];
} SkiffLauncherCDiscVerify;

/* Filled by bios_verify and bios_verify_ex. */
typedef struct SkiffLauncherCBiosVerify {
    int32_t ok; /* a usable BIOS for this build */
    int32_t needs_build; /* works only once the game is built for it */
    char message[160];
    int32_t needs_prepare; /* recognised, but prepared once first (job 5) */
    int32_t not_required; /* never reported missing */
} SkiffLauncherCBiosVerify;

/* Filled by memcard_inspect. */
typedef struct SkiffLauncherCMemcard {
    int32_t formatted;
    int32_t blocks_used;
    uint8_t block_used[15]; /* blocks 1..15, nonzero in use */
} SkiffLauncherCMemcard;

/* Filled by tpak_inspect; kept per pak port and handed to the transfer-pak panel unread. */
typedef struct SkiffLauncherCTpakInfo {
    int32_t valid; /* the cartridge was read */
    char title[64];
    char message[160];
} SkiffLauncherCTpakInfo;

/* Progress of a set-up job: (progress user, fraction 0..1, status text). */
typedef void (*SkiffLauncherCProgressFn)(void* user, float fraction, const char* status);
/* Jobs 0, 1, 3, 4: (input path, output path[512], error[256], progress); nonzero success. */
typedef int32_t (*SkiffLauncherCJobFn)(const char* input, char* output, size_t output_size, char* error,
                                       size_t error_size, SkiffLauncherCProgressFn progress, void* progress_user);
/* Job 2: mode 0 install from zip_path, 1 download, 2 download an update. */
typedef int32_t (*SkiffLauncherCToolchainJobFn)(int32_t mode, const char* zip_path, char* error, size_t error_size,
                                                SkiffLauncherCProgressFn progress, void* progress_user);
/* Job 5: prepares the chosen BIOS for this build. */
typedef int32_t (*SkiffLauncherCBiosJobFn)(const char* bios_path, char* error, size_t error_size,
                                           SkiffLauncherCProgressFn progress, void* progress_user);

/* ---- The game information record ----------------------------------------------------- */

typedef struct SkiffLauncherCGameInfo {
    /* Identity */
    const char* title; /* null: "Unknown Game" */
    const char* subtitle;
    /* Cartridge identity */
    uint32_t rom_crc32;
    int32_t rom_crc32_valid;
    const uint8_t (*rom_sha256)[32];
    uint64_t rom_sha256_count;
    const char* const* rom_sha1;
    uint64_t rom_sha1_count;
    /* Console and capabilities */
    int32_t has_widescreen;
    int32_t max_players; /* 0: 2, else clamped to 1..8 */
    int32_t has_msu1;
    const char* msu1_note;
    const char* msu1_patch_path;
    const char* sram_path;
    const char* console_name; /* "PLAYSTATION": picks the system profile */
    const char* console_id; /* "psx": picks the theme */
    const char* config_path; /* null or empty: "config.ini" */
    const char* bindings_path;
    int32_t offers_pad_mode;
    int32_t offers_analog;
    int32_t pad_kind; /* 0..2 */
    int32_t has_transfer_pak;
    int32_t aspect_flags; /* bit 1 16:9, bit 2 21:9 */
    int32_t offers_window_scale;
    int32_t offers_renderer;
    int32_t offers_internal_resolution;
    int32_t offers_antialiasing;
    int32_t offers_texture_filter;
    int32_t offers_screen_model;
    int32_t offers_frame_interpolation;
    int32_t offers_hq_spu;
    int32_t offers_skip_fmv;
    int32_t uses_bios;
    int32_t offers_deadzone;
    const char* media_noun; /* null: "ROM" */
    const char* const* languages;
    int32_t language_count;
    /* (image path, out) nonzero when out is filled */
    int32_t (*disc_verify)(const char* path, SkiffLauncherCDiscVerify* out);
    int32_t (*memcard_inspect)(const char* path, SkiffLauncherCMemcard* out);
    const char* boxart_path;
    const char* const* aspect_labels;
    int32_t aspect_label_count;
    int32_t aspect_experimental;
    const char* const* audio_labels;
    int32_t audio_label_count;
    const char* const* renderer_labels;
    int32_t renderer_count; /* 0: "Software" / "OpenGL" */
    const char* const* renderer_ids;
    const char* renderer_note;
    int32_t pak_port_count; /* 0..4 */
    int32_t (*tpak_inspect)(const char* rom_path, const char* save_path, SkiffLauncherCTpakInfo* out);
    int32_t hide_binding_list;
    int32_t offers_mouse_source;
    int32_t offers_integer_scaling;
    int32_t has_hd_pack;
    const char* password_text_path;
    const char* password_label;
    const char* password_save_path;
    const char* password_hint;
    int32_t password_file_size; /* below 1: 2048 */
    int32_t password_offset; /* negative: 0 */
    int32_t has_zapper;
    int32_t has_solar_sensor;
    int32_t offers_adaptive_view;
    /* Netplay and return to the launcher */
    int32_t netplay_enabled; /* effective only with netplay non-null */
    const SkiffLauncherCNetplayCallbacks* netplay;
    int32_t return_to_lobby;
    const char* return_lan_endpoint; /* host:port, the first 95 characters used */
    int32_t force_setup;
    /* Checks, stored paths and set-up jobs */
    int32_t (*bios_verify)(const char* path, SkiffLauncherCBiosVerify* out);
    SkiffLauncherCJobFn prepare_disc;
    const char* setup_generate_button;
    const char* setup_generate_text;
    const char* rom_cache_file; /* null or empty: "rom.cfg" */
    void (*persist_paths)(void* user, const char* game_path, const char* bios_path);
    void* persist_user;
    const SkiffLauncherCModProvider* mod_provider; /* null: no mods page */
    int32_t offers_gyro;
    int32_t offers_scaling_filter;
    int32_t offers_affine_smoothing;
    const char* const* display_layout_labels;
    int32_t display_layout_count;
    int32_t generate_without_media;
    const char* setup_generate_title;
    const char* prepare_disc_progress_text;
    const char* prepare_disc_done_text;
    SkiffLauncherCJobFn prepare_disc_into;
    SkiffLauncherCJobFn rebuild;
    int32_t rebuild_after_prepare;
    int32_t restart_after_build;
    const char* rebuild_progress_text;
    const char* rebuild_done_text;
    SkiffLauncherCJobFn pgo_optimize;
    const char* pgo_progress_text;
    const char* pgo_done_text;
    SkiffLauncherCJobFn fmv_timing_optimize;
    const char* fmv_timing_progress_text;
    const char* fmv_timing_done_text;
    int32_t require_built_media;
    int32_t toolchain_required;
    int32_t (*toolchain_ready)(void);
    SkiffLauncherCToolchainJobFn ensure_toolchain;
    int32_t offers_perspective_textures;
    int32_t offers_rewind;
    int32_t offers_vsync;
    int32_t setup_jobs_enabled;
    /* (installed[64], offered[64]) nonzero when an update is offered */
    int32_t (*toolchain_version)(char* installed, size_t installed_size, char* offered, size_t offered_size);
    const char* (*startup_notice)(void);
    const char* aspect_row_label; /* null: "Aspect ratio" */
    const char* aspect_row_tooltip;
    const SkiffLauncherCSettings* default_settings; /* copied whole at start */
    int32_t hotkeys_need_assist_tools;
    const char* assist_note;
    const char* credits_text;
    int32_t binds_in_settings;
    const char* const* assist_labels;
    int32_t assist_count; /* 0..8 */
    int32_t offers_identity;
    const char* identity_note;
    int32_t offers_shader;
    int32_t offers_fmv_filter;
    const int32_t* assist_default_keys; /* 8 entries */
    const int32_t* assist_default_buttons; /* 8 entries */
    int32_t fast_forward_min; /* below 1: 2 */
    int32_t fast_forward_max;
    int32_t has_rom_patch;
    const char* rom_patch_note;
    const char* rom_patch_cache_dir;
    const char* rom_patch_sha1;
    const SkiffLauncherCDisc* discs;
    int32_t disc_count; /* entries counted while suggested_path is non-empty, at most 8 */
    const char* icon_path;
    void (*persist_disc_set)(void* user, const char* const* disc_paths, int32_t count, const char* bios_path);
    int32_t has_virtual_stylus;
    int32_t offers_frame_blend;
    int32_t offers_run_ahead;
    int32_t offers_display_aspect;
    int32_t in_game;
    int32_t offers_launcher_hotkey;
    int32_t offers_scanlines;
    const char* const* netplay_view_labels;
    int32_t netplay_view_count; /* 0..16 */
    const char* const* media_filters;
    int32_t media_filter_count;
    const char* media_filter_name;
    const char* bios_file_name;
    const char* const* bios_filters;
    int32_t bios_filter_count;
    const char* bios_filter_name; /* null: "BIOS image" */
    /* (bios_verify_user, BIOS path, game path or "", out); preferred over bios_verify */
    int32_t (*bios_verify_ex)(void* user, const char* path, const char* game_path, SkiffLauncherCBiosVerify* out);
    void* bios_verify_user;
    int32_t host_persists_paths;
    const char* const* internal_resolution_labels;
    const int32_t* internal_resolution_values;
    int32_t internal_resolution_count;
    const char* internal_resolution_note;
    int32_t offers_dynamic_resolution;
    int32_t offers_render_pipeline;
    void (*netplay_mode_changed)(int32_t active);
    SkiffLauncherCBiosJobFn prepare_bios;
    const char* prepare_bios_title;
    const char* prepare_bios_note;
    const char* prepare_bios_button;
    const char* prepare_bios_progress_text;
    const char* prepare_bios_done_text;
    int32_t assist_pad_capture_index; /* 1-based */
    int32_t quality_flags; /* bits 0..3: presets 1..4 */
    int32_t quality_detected;
    const char* quality_detected_text;
    void (*quality_apply)(int32_t preset, SkiffLauncherCSettings* settings);
    int32_t (*quality_detect)(void);
    int32_t allow_shared_gamepads;
} SkiffLauncherCGameInfo;

/* ---- Netplay: lobby row records and the callback table ------------------------------- */

typedef struct SkiffLauncherCNetplayLobby {
    char lobby_id[40]; /* "lan:" + id for a LAN room */
    char name[64];
    char game_name[64];
    char game_version[32];
    int32_t player_count;
    int32_t max_slots;
    int32_t has_password;
    int32_t rtt_ms; /* -1 not measured */
    char host_country[4];
    int32_t allow_spectators;
    int32_t max_spectators;
    int32_t spectator_count;
} SkiffLauncherCNetplayLobby;

typedef struct SkiffLauncherCNetplayMember {
    int32_t slot;
    char display_name[64];
    char account[40];
    int32_t ready;
    int32_t is_host;
    int32_t latency_ms; /* -1 not measured */
    int32_t is_self;
    int32_t bios_offer_present;
    int32_t can_openbios;
    int32_t can_scph1001;
    int32_t prefer_openbios;
    int32_t memcard_offer_present;
    int32_t has_card;
    int32_t share;
    char country[4];
    int32_t is_spectator;
    /* The member's standing against the room's mods, when it is known: the room's mods it
       lacks, the game files its mods still want from it and their ';'-separated
       "package/feature" keys. */
    int32_t mods_known;
    int32_t missing_mods;
    int32_t missing_files;
    char missing_file_keys[256];
} SkiffLauncherCNetplayMember;

typedef struct SkiffLauncherCNetplayChatMessage {
    char from[64];
    char mid[40];
    char from_account[40];
    char text[256];
    int32_t is_self;
    int32_t system;
    int32_t seq;
} SkiffLauncherCNetplayChatMessage;

typedef struct SkiffLauncherCNetplayOnlinePlayer {
    char display_name[64];
    char account[40];
    char country[4];
    char lobby_name[64];
    int32_t in_lobby;
    int32_t hosting;
    int32_t is_self;
} SkiffLauncherCNetplayOnlinePlayer;

typedef struct SkiffLauncherCNetplayRuleset {
    char id[48];
    char name[64];
    char description[128];
    char tag[48];
    int32_t players; /* below 1 counts as 2 */
} SkiffLauncherCNetplayRuleset;

typedef struct SkiffLauncherCNetplayFound {
    char opponent[64];
    char opponent_account[64];
    char country[4];
    char ruleset[64];
    int32_t latency_ms;  /* estimated round trip; negative when unknown */
    int32_t accept_secs; /* seconds left before the offer is declined by itself */
} SkiffLauncherCNetplayFound;

typedef struct SkiffLauncherCNetplayNeedMod {
    char id[96];
    char version[32];
    char name[64];
    int32_t builtin;
    uint32_t size; /* bytes */
} SkiffLauncherCNetplayNeedMod;

typedef struct SkiffLauncherCNetplayLobbyMod {
    char id[96];
    char version[32];
    char name[64];
    int32_t installed;
    char local_note[96]; /* why the install here does not match ("not installed", ...); empty when it does */
    int32_t builtin;
    uint32_t size;
    char features[384]; /* at most 191 characters filled */
} SkiffLauncherCNetplayLobbyMod;

typedef struct SkiffLauncherCNetplayLocalAddress {
    char address[64]; /* dotted IPv4; empty ends the list */
    char adapter[64];
} SkiffLauncherCNetplayLocalAddress;

/* 125 pointer-sized slots, each at the number in its comment; every function takes the
 * user pointer (slot 0) first. Text results are borrowed until the next call into the table.
 * List getters fill one row (cleared by the caller) and return nonzero when they did. */
struct SkiffLauncherCNetplayCallbacks {
    void* user; /* 0 */
    /* Connection and identity */
    const char* (*default_url)(void* u); /* 1 */
    void (*set_lobby_url)(void* u, const char* url); /* 2 */
    int32_t (*connect)(void* u); /* 3: nonzero when started */
    int32_t (*connected)(void* u); /* 4 */
    int32_t (*pump)(void* u); /* 5: once per frame while a netplay page is open */
    void (*set_player_name)(void* u, const char* name); /* 6 */
    const char* (*player_name)(void* u); /* 7 */
    /* Room list, create, join */
    void (*request_list)(void* u); /* 8 */
    int32_t (*list_count)(void* u); /* 9 */
    int32_t (*list_get)(void* u, int32_t index, SkiffLauncherCNetplayLobby* out); /* 10 */
    int32_t (*local_ip)(void* u, char* buffer, size_t size); /* 11 */
    int32_t (*external_ip)(void* u, char* buffer, size_t size); /* 12 */
    /* 13: bind_address in and out (95 characters); 0 success, negative failure */
    int32_t (*create)(void* u, const char* room_name, char* bind_address, const char* password,
                      const SkiffLauncherCSettings* settings, int32_t lan_room, int32_t room_players);
    int32_t (*join)(void* u, const char* room_id, const char* password, char* text_out); /* 14 */
    void (*leave)(void* u); /* 15 */
    int32_t (*in_lobby)(void* u); /* 16 */
    int32_t (*is_host)(void* u); /* 17 */
    /* Members, readiness, start and launch */
    int32_t (*member_count)(void* u); /* 18 */
    int32_t (*member_get)(void* u, int32_t index, SkiffLauncherCNetplayMember* out); /* 19 */
    int32_t (*move_member)(void* u, int32_t from_seat, int32_t to_seat); /* 20 */
    int32_t (*local_ready)(void* u); /* 21 */
    int32_t (*all_ready)(void* u); /* 22 */
    int32_t (*set_ready)(void* u, int32_t ready); /* 23 */
    int32_t (*request_start)(void* u, const SkiffLauncherCSettings* settings); /* 24 */
    int32_t (*launch_pending)(void* u); /* 25 */
    void (*clear_launch_pending)(void* u); /* 26 */
    int32_t (*fill_launch)(void* u, SkiffLauncherCNetplayLaunch* out); /* 27 */
    int32_t (*local_address_get)(void* u, int32_t index, SkiffLauncherCNetplayLocalAddress* out); /* 28 */
    int32_t (*kick_member)(void* u, int32_t seat); /* 29 */
    const char* (*last_error)(void* u); /* 30: empty when none */
    void (*clear_last_error)(void* u); /* 31 */
    /* Match options */
    int32_t (*input_delay_get)(void* u); /* 32 */
    void (*input_delay_set)(void* u, int32_t frames); /* 33 */
    int32_t (*force_input_relay_get)(void* u); /* 34 */
    void (*force_input_relay_set)(void* u, int32_t on); /* 35 */
    int32_t (*lobby_max_slots)(void* u); /* 36 */
    int32_t (*force_turn_get)(void* u); /* 37 */
    void (*force_turn_set)(void* u, int32_t on); /* 38 */
    int32_t (*rollback_get)(void* u); /* 39 */
    void (*rollback_set)(void* u, int32_t on); /* 40 */
    int32_t (*input_prediction_get)(void* u); /* 41 */
    void (*input_prediction_set)(void* u, int32_t frames); /* 42 */
    int32_t (*multitap_analog_get)(void* u); /* 43 */
    void (*multitap_analog_set)(void* u, int32_t on); /* 44 */
    int32_t (*connecting)(void* u); /* 45 */
    /* Mods the room needs */
    int32_t (*need_mods_count)(void* u); /* 46 */
    int32_t (*need_mods_get)(void* u, int32_t index, SkiffLauncherCNetplayNeedMod* out); /* 47 */
    int32_t (*need_mods_can_transfer)(void* u); /* 48 */
    int32_t (*mod_xfer_start)(void* u); /* 49 */
    void (*mod_xfer_cancel)(void* u); /* 50 */
    int32_t (*mod_xfer_progress)(void* u); /* 51 */
    int32_t (*mod_xfer_failed)(void* u, char* buffer, size_t size); /* 52 */
    int32_t (*lobby_kind_available)(void* u); /* 53 */
    int32_t (*lobby_kind_get)(void* u); /* 54 */
    void (*lobby_kind_set)(void* u, int32_t kind); /* 55 */
    int32_t (*push_match_caps)(void* u); /* 56 */
    int32_t (*lobby_mods_count)(void* u); /* 57 */
    int32_t (*lobby_mods_get)(void* u, int32_t index, SkiffLauncherCNetplayLobbyMod* out); /* 58 */
    int32_t (*lobby_mods_missing)(void* u); /* 59 */
    int32_t (*lobby_mods_download)(void* u); /* 60 */
    int32_t (*lobby_mods_can_download)(void* u); /* 61 */
    int32_t (*lobby_mod_state)(void* u, int32_t index); /* 62 */
    int32_t (*lobby_mod_progress)(void* u, int32_t index); /* 63 */
    /* Seats, swaps and spectators */
    int32_t (*seat_move_self)(void* u, int32_t to_seat); /* 64 */
    int32_t (*seat_swap_request)(void* u, int32_t target_seat); /* 65 */
    int32_t (*seat_swap_incoming)(void* u, char* name, size_t name_size, int32_t* from_seat); /* 66 */
    int32_t (*seat_swap_respond)(void* u, int32_t accept); /* 67 */
    int32_t (*seat_swap_outgoing)(void* u); /* 68 */
    void (*seat_swap_clear)(void* u); /* 69 */
    int32_t (*allow_spectators_get)(void* u); /* 70 */
    void (*allow_spectators_set)(void* u, int32_t on); /* 71 */
    int32_t (*lobby_allow_spectators)(void* u); /* 72 */
    int32_t (*lobby_max_spectators)(void* u); /* 73 */
    int32_t (*lobby_spectator_count)(void* u); /* 74 */
    int32_t (*local_is_spectator)(void* u); /* 75 */
    int32_t (*spectator_slot)(void* u, int32_t index); /* 76 */
    /* Memory cards, chat, online players */
    void (*memcard_offer_set)(void* u, int32_t has_card, int32_t share); /* 77 */
    int32_t (*guest_memcard_get)(void* u); /* 78 */
    int32_t (*guest_memcard_set)(void* u, int32_t on); /* 79 */
    int32_t (*chat_send)(void* u, const char* text); /* 80 */
    int32_t (*chat_count)(void* u); /* 81 */
    int32_t (*chat_get)(void* u, int32_t index, SkiffLauncherCNetplayChatMessage* out); /* 82 */
    int32_t (*host_can_spectate)(void* u); /* 83 */
    int32_t (*online_count)(void* u); /* 84 */
    int32_t (*online_get)(void* u, int32_t index, SkiffLauncherCNetplayOnlinePlayer* out); /* 85 */
    int32_t (*server_chat_send)(void* u, const char* text); /* 86 */
    int32_t (*server_chat_count)(void* u); /* 87 */
    int32_t (*server_chat_get)(void* u, int32_t index, SkiffLauncherCNetplayChatMessage* out); /* 88 */
    int32_t (*name_rejected)(void* u, const char* name); /* 89 */
    /* Account, moderation, automatch */
    int32_t (*account_available)(void* u); /* 90 */
    int32_t (*account_login_begin)(void* u); /* 91 */
    int32_t (*account_state)(void* u); /* 92 */
    const char* (*account_handle)(void* u); /* 93 */
    const char* (*account_username)(void* u); /* 94 */
    const char* (*account_error)(void* u); /* 95 */
    void (*account_sign_out)(void* u); /* 96 */
    int32_t (*account_set_handle)(void* u, const char* handle); /* 97 */
    int32_t (*chat_report)(void* u, const char* const* message_ids, int32_t count, const char* reason,
                           const char* note); /* 98 */
    int32_t (*set_blocks)(void* u, const char* blocked_ids); /* 99 */
    void (*list_scope_set)(void* u, int32_t scope); /* 100 */
    int32_t (*automatch_available)(void* u); /* 101 */
    int32_t (*automatch_ruleset_count)(void* u); /* 102 */
    int32_t (*automatch_ruleset_get)(void* u, int32_t index, SkiffLauncherCNetplayRuleset* out); /* 103 */
    int32_t (*automatch_queue)(void* u, const char* ruleset_id); /* 104 */
    int32_t (*automatch_cancel)(void* u); /* 105 */
    int32_t (*automatch_state)(void* u); /* 106 */
    int32_t (*automatch_queued_secs)(void* u); /* 107 */
    int32_t (*automatch_pool)(void* u); /* 108 */
    int32_t (*automatch_found_get)(void* u, SkiffLauncherCNetplayFound* out); /* 109 */
    int32_t (*automatch_accept)(void* u, int32_t accept); /* 110 */
    const char* (*automatch_error)(void* u); /* 111 */
    /* Room options, hand-off and relay */
    int32_t (*connection_type_count)(void* u); /* 112 */
    const char* (*connection_type_label)(void* u, int32_t index, const char* fallback); /* 113 */
    int32_t (*connection_type_get)(void* u); /* 114 */
    void (*connection_type_set)(void* u, int32_t index); /* 115 */
    int32_t (*room_max_players)(void* u, int32_t all_seats); /* 116 */
    int32_t (*set_room_players)(void* u, int32_t players); /* 117 */
    int32_t (*ingest_launch)(void* u, const char* record, char* error, size_t error_size); /* 118: 0 success */
    int32_t (*relay_host_get)(void* u); /* 119 */
    void (*relay_host_set)(void* u, int32_t on); /* 120 */
    int32_t (*relay_status)(void* u, char* buffer, size_t size); /* 121 */
    void (*launch_ready_set)(void* u, int32_t can_launch); /* 122 */
    int32_t (*relay_via_ice_get)(void* u); /* 123 */
    void (*relay_via_ice_set)(void* u, int32_t on); /* 124 */
};

/* ---- Mods: the provider's records and table ------------------------------------------ */

typedef struct SkiffLauncherCModAuthorLink {
    char name[64];
    char url[256];
} SkiffLauncherCModAuthorLink;

/* One installed package, as its current version describes it. */
typedef struct SkiffLauncherCModPackage {
    char id[96];
    char version[32];
    char name[128];
    char author[96];
    SkiffLauncherCModAuthorLink author_links[8];
    int32_t author_link_count; /* 0..8 */
    char description[512];
    char license[64];
    char source_name[128];
    char source_url[256];
    char list_error[256];
    int32_t enabled; /* some feature is on */
    int32_t option_count;
    int32_t removable;
    int32_t has_list_error;
} SkiffLauncherCModPackage;

typedef struct SkiffLauncherCModVersion {
    char version[32];
    int32_t current;
    int32_t removable;
} SkiffLauncherCModVersion;

/* One feature; feature_get counts them over all packages by package id, then manifest order. */
typedef struct SkiffLauncherCModFeature {
    char id[96];
    char package_id[96];
    char package_version[32];
    char package_name[128];
    char name[128];
    char author[96];
    SkiffLauncherCModAuthorLink author_links[8];
    int32_t author_link_count;
    char description[512];
    char source_name[128];
    char source_url[256];
    char group[96];
    char diagnostic[256];
    int32_t enabled;
    int32_t option_count;
    int32_t has_diagnostic;
    int32_t camera_binds; /* the feature carries 3D camera bindings */
    int32_t hidden; /* the manifest marks it hidden */
    int32_t channel; /* 0 stable, 1 experimental, 2 developer */
} SkiffLauncherCModFeature;

typedef struct SkiffLauncherCModOption {
    char id[96];
    char label[128];
    char description[512];
    char group[96]; /* "General" when the manifest names none */
    char value[128];
    char default_value[128];
    int32_t kind; /* 0 switch, 1 choice, 2 integer, 3 free text */
    int64_t min;
    int64_t max;
    int64_t step;
    int32_t choice_count;
    int32_t disabled;
} SkiffLauncherCModOption;

typedef struct SkiffLauncherCModChoice {
    char value[128];
    char label[128];
} SkiffLauncherCModChoice;

/* One finding of the plan; failed_get fills the same layout. */
typedef struct SkiffLauncherCModDiagnostic {
    int32_t severity; /* 2: warning colour */
    char resource[192];
    char message[512];
    char other_package[96];
    char other_feature[96];
} SkiffLauncherCModDiagnostic;

typedef struct SkiffLauncherCModResource {
    char id[96];
    char label[128];
    char description[512];
    char path[1024];
    char status[256];
    char file_patterns[128]; /* comma-separated */
    char file_description[128];
    int32_t required;
    int32_t present;
    char format[64]; /* "file", "folder" or "directory" */
} SkiffLauncherCModResource;

/* 33 pointer-sized words, each at the number in its comment; functions take user first.
 * Getters fill a caller-cleared record and return nonzero when they did; mutators return
 * nonzero on success, the reason through error otherwise. */
struct SkiffLauncherCModProvider {
    void* user; /* 0 */
    int32_t (*package_count)(void* u); /* 1 */
    int32_t (*package_get)(void* u, int32_t index, SkiffLauncherCModPackage* out); /* 2 */
    int32_t (*option_get)(void* u, const char* package_id, int32_t index, SkiffLauncherCModOption* out); /* 3 */
    int32_t (*choice_get)(void* u, const char* package_id, const char* option_id, int32_t index,
                          SkiffLauncherCModChoice* out); /* 4 */
    int32_t (*version_count)(void* u, const char* package_id); /* 5 */
    int32_t (*version_get)(void* u, const char* package_id, int32_t index, SkiffLauncherCModVersion* out); /* 6 */
    int32_t (*install)(void* u, const char* archive_path); /* 7 */
    int32_t (*remove)(void* u, const char* package_id, const char* version); /* 8 */
    int32_t (*enable)(void* u, const char* package_id, int32_t on); /* 9 */
    int32_t (*select)(void* u, const char* package_id, const char* version); /* 10 */
    int32_t (*set_option)(void* u, const char* package_id, const char* option_id, const char* value); /* 11 */
    int32_t (*commit)(void* u, const char* image_path); /* 12: nonzero, the game may start */
    const char* (*error)(void* u); /* 13 */
    int32_t (*feature_count)(void* u); /* 14 */
    int32_t (*feature_get)(void* u, int32_t index, SkiffLauncherCModFeature* out); /* 15 */
    int32_t (*feature_option_get)(void* u, const char* package_id, const char* feature_id, int32_t index,
                                  SkiffLauncherCModOption* out); /* 16 */
    int32_t (*feature_choice_get)(void* u, const char* package_id, const char* feature_id, const char* option_id,
                                  int32_t index, SkiffLauncherCModChoice* out); /* 17 */
    int32_t (*feature_enable)(void* u, const char* package_id, const char* feature_id, int32_t on); /* 18 */
    int32_t (*feature_set_option)(void* u, const char* package_id, const char* feature_id, const char* option_id,
                                  const char* value); /* 19 */
    int32_t (*diagnostic_count)(void* u, const char* package_id, const char* feature_id); /* 20 */
    int32_t (*diagnostic_get)(void* u, const char* package_id, const char* feature_id, int32_t index,
                              SkiffLauncherCModDiagnostic* out); /* 21 */
    const char* package_extension; /* 22: null or empty: ".corvmod" */
    const char* package_description; /* 23: null or empty: "Corvane mod package (.corvmod)" */
    int32_t (*commit_netplay)(void* u, const char* image_path); /* 24 */
    int32_t (*feature_resource_count)(void* u, const char* package_id, const char* feature_id); /* 25 */
    int32_t (*feature_resource_get)(void* u, const char* package_id, const char* feature_id, int32_t index,
                                    SkiffLauncherCModResource* out); /* 26 */
    int32_t (*feature_resource_set_path)(void* u, const char* package_id, const char* feature_id,
                                         const char* resource_id, const char* path); /* 27 */
    int32_t (*failed_count)(void* u); /* 28 */
    int32_t (*failed_get)(void* u, int32_t index, SkiffLauncherCModDiagnostic* out); /* 29 */
    int32_t conceal_hidden; /* 30, first half: hidden features are not shown */
    int32_t background_prepare; /* 30, second half: mods may be prepared before Play */
    int32_t (*prepare)(void* u, const char* image_path); /* 31: 0 commit needed, 1 in place */
    uint64_t (*plan_token)(void* u); /* 32: changes whenever the selections change */
};

#ifdef __cplusplus
}
#endif

#endif
