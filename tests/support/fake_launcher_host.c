/* The fake launcher host (see fake_launcher_host.h). Written in C, as a host of the launcher's
 * C interface would be, so that the interface header is compiled as C by every test build.
 * Everything the record points to is static: it lives as long as the process. */
#include "tests/support/fake_launcher_host.h"

#include <stdio.h>
#include <string.h>

/* Fills a launcher's game information with fixed tables and callbacks, and keeps in one global
   struct both what the callbacks were given and what they are to answer. The fill clears the
   record and that struct, so a test changes answers, or offers presets, only after it. The
   callbacks count a call before they look at its arguments, so refused calls are counted too.
   last_path is shared by the checks and the persist callbacks and holds just the latest one. */
FakeLauncherHostCalls g_fake_launcher_host_calls;

static const char* const k_languages[] = {"English", "Japanese"};
/* Labels and ids pair by index, and renderer_count must fit both. Index 1 is "opengl", which the
   default settings name twice, as renderer_index 1 and as renderer_id. */
static const char* const k_renderer_labels[] = {"Software", "OpenGL (Recommended)", "Vulkan"};
static const char* const k_renderer_ids[] = {"software", "opengl", "vulkan"};
static const char* const k_assist_labels[] = {"Rewind", "Save states", "Fast-forward", "Fast-forward toggle"};
static const int32_t k_assist_keys[8] = {0};
/* 1000 plus a mask of gamepad buttons: back with right stick, right shoulder, left shoulder. */
static const int32_t k_assist_buttons[8] = {1272, 2040, 1528, 0};
static const char* const k_ir_labels[] = {"Native", "720p", "1080p", "1440p", "4K", "5K", "8K", "Match display"};
/* Pairs with k_ir_labels by index: 2160 is "4K", 1 is "Native" and -1 is "Match display". The
   count given to the launcher is taken from this array, so a new value needs its label at the same
   place. */
static const int32_t k_ir_values[] = {1, 720, 1080, 1440, 2160, 2880, 4320, -1};
static const SkiffLauncherCDisc k_discs[FAKE_LAUNCHER_HOST_DISCS] = {
    {1, "Disc 1", "discs/Game (Disc 1).cue"},
    {2, "Disc 2", "discs/Game (Disc 2).cue"},
};
/* Static because the filled record points at it. Each fill writes it afresh, which undoes changes
   an earlier test made through that pointer. */
static SkiffLauncherCSettings s_default_settings;

/* A null path is stored as an empty string, and a path over 511 characters is cut to fit, still
   terminated. */
static void note_path(const char* path)
{
    snprintf(g_fake_launcher_host_calls.last_path, sizeof g_fake_launcher_host_calls.last_path, "%s",
             path ? path : "");
}

static int32_t fake_disc_verify(const char* path, SkiffLauncherCDiscVerify* out)
{
    g_fake_launcher_host_calls.disc_verify++;
    note_path(path);
    if (!path || !*path || !out)
        return 0;
    snprintf(out->serial, sizeof out->serial, "%s", "SCUS-94900");
    snprintf(out->region, sizeof out->region, "%s", "NTSC-U");
    out->iso_header_ok = 1;
    out->verdict = g_fake_launcher_host_calls.disc_verdict;
    out->track_count = 2;
    /* Only verdict 1 counts as a match; another verdict still returns 1 from the call, since the
       check itself was done. */
    out->expected_match = out->verdict == 1;
    /* 64 characters and the terminator at index 64, so the field needs at least 65 bytes. */
    memset(out->fingerprint, 'a', 64);
    out->fingerprint[64] = 0;
    /* With verdict 1 the note is not written, so it keeps whatever the caller's record held. */
    if (out->verdict != 1)
        snprintf(out->note, sizeof out->note, "%s", "This is not the disc the game expects.");
    return 1;
}

static int32_t fake_memcard_inspect(const char* path, SkiffLauncherCMemcard* out)
{
    g_fake_launcher_host_calls.memcard_inspect++;
    note_path(path);
    if (!path || !*path || !out)
        return 0;
    out->formatted = 1;
    out->blocks_used = 2;
    /* Blocks 0 and 2, with a gap between them, so the used blocks are not simply the first two.
       They must agree in number with blocks_used; the other entries are left as the caller had
       them. */
    out->block_used[0] = out->block_used[2] = 1;
    return 1;
}

int32_t fake_launcher_host_tpak_inspect(const char* rom, const char* save, SkiffLauncherCTpakInfo* out)
{
    g_fake_launcher_host_calls.tpak_inspect++;
    /* note_path stores null and "" alike, so this flag is what tells them apart. Neither makes the
       check refuse: only the ROM path and `out` are needed. */
    g_fake_launcher_host_calls.tpak_null_save = save == NULL;
    note_path(save);
    if (!rom || !*rom || !out)
        return 0;
    out->valid = 1;
    snprintf(out->title, sizeof out->title, "%s", rom);
    return 1;
}

/* `s` is written without a null check, so it must point at a record. Settings not named here keep
   their values, which lets a test see exactly what a preset touched. */
static void fake_quality_apply(int32_t preset, SkiffLauncherCSettings* s)
{
    g_fake_launcher_host_calls.quality_apply++;
    g_fake_launcher_host_calls.last_quality_preset = preset;
    s->antialiasing = 2 * preset;
    s->internal_resolution = 720;
    s->supersampling = preset;
    s->window_scale = FAKE_LAUNCHER_HOST_PRESET_SCALE;
}

static int32_t fake_quality_detect(void)
{
    g_fake_launcher_host_calls.quality_detect++;
    return g_fake_launcher_host_calls.quality_detect_answer;
}

/* A null or empty path is accepted here, as the choice of the bundled BIOS. The return value says
   only that `out` was filled; the verdict is in out->ok. */
static int32_t fake_bios_verify(const char* path, SkiffLauncherCBiosVerify* out)
{
    g_fake_launcher_host_calls.bios_verify++;
    note_path(path);
    if (!out)
        return 0;
    out->ok = g_fake_launcher_host_calls.bios_ok;
    /* The missing path is tested first, so with bios_ok 0 and an empty path the message still
       names the bundled BIOS while ok is 0. */
    snprintf(out->message, sizeof out->message, "%s",
             !path || !*path ? "Using bundled OpenBIOS." : out->ok ? "SCPH1001.BIN (CRC OK)." : "BIOS file not found.");
    return 1;
}

static void fake_persist_paths(void* user, const char* game, const char* bios)
{
    (void)user;
    (void)bios;
    g_fake_launcher_host_calls.persist_paths++;
    note_path(game);
}

static void fake_persist_disc_set(void* user, const char* const* discs, int32_t count, const char* bios)
{
    (void)user;
    (void)bios;
    g_fake_launcher_host_calls.persist_disc_set++;
    /* Only the first image is kept; an empty set is recorded as an empty path. The count is tested
       before discs[0] is read. */
    note_path(count > 0 && discs ? discs[0] : "");
}

static void fake_netplay_mode_changed(int32_t active)
{
    g_fake_launcher_host_calls.netplay_mode_changed++;
    g_fake_launcher_host_calls.last_netplay_mode = active;
}

void fake_launcher_host_settings(SkiffLauncherCSettings* s)
{
    /* Fields not set below are zero because of this, whatever the caller's memory held. */
    memset(s, 0, sizeof *s);
    s->output_method = 2;
    s->window_scale = 3;
    s->enable_audio = 1;
    s->audio_freq = 44100;
    s->volume = 100;
    s->player_source[0] = 1;
    s->player_source[1] = 2;
    s->player_deadzone[0] = s->player_deadzone[1] = 15;
    s->window_width = 1280;
    s->renderer_index = 1;
    s->supersampling = 1;
    s->fmv_filter = 2;
    s->vsync = 1;
    s->memcard_enabled[0] = 1;
    s->memcard_enabled[1] = -1;
    snprintf(s->memcard_path[0], sizeof s->memcard_path[0], "%s", "cards/card1.mcd");
    snprintf(s->memcard_path[1], sizeof s->memcard_path[1], "%s", "cards/card2.mcd");
    snprintf(s->renderer_id, sizeof s->renderer_id, "%s", "opengl");
    s->rewind_depth = 50;
    s->rewind_interval = 15;
    s->scanline_strength = 50;
    s->internal_resolution = 1;
    s->disc_number = 1;
    /* The size is the destination's, so k_assist_buttons must have at least as many entries as the
       settings field. */
    memcpy(s->assist_buttons, k_assist_buttons, sizeof s->assist_buttons);
}

/* Unlike the full fill, this leaves g_fake_launcher_host_calls and its counts alone. */
void fake_launcher_host_fill_zero(SkiffLauncherCGameInfo* info) { memset(info, 0, sizeof *info); }

void fake_launcher_host_fill(SkiffLauncherCGameInfo* info, const SkiffLauncherCNetplayCallbacks* netplay,
                             const SkiffLauncherCModProvider* mods)
{
    memset(info, 0, sizeof *info);
    /* Everything is zeroed first, then the answers whose starting value is not 0 are set: no
       netplay mode told yet (-1), disc and BIOS accepted (1). */
    memset(&g_fake_launcher_host_calls, 0, sizeof g_fake_launcher_host_calls);
    g_fake_launcher_host_calls.last_netplay_mode = -1;
    g_fake_launcher_host_calls.disc_verdict = 1;
    g_fake_launcher_host_calls.bios_ok = 1;
    fake_launcher_host_settings(&s_default_settings);

    info->title = "Test Game";
    info->subtitle = "NTSC-U";
    info->max_players = 2;
    info->console_name = "PLAYSTATION";
    info->console_id = "psx";
    info->config_path = "config.ini";
    info->bindings_path = "keybinds.ini";
    info->offers_pad_mode = 1;
    info->offers_analog = 1;
    info->offers_window_scale = 1;
    info->offers_renderer = 1;
    info->offers_internal_resolution = 1;
    info->offers_antialiasing = 1;
    info->offers_texture_filter = 1;
    info->offers_screen_model = 1;
    info->offers_frame_interpolation = 1;
    info->offers_hq_spu = 1;
    info->uses_bios = 1;
    info->offers_deadzone = 1;
    info->media_noun = "Disc";
    info->languages = k_languages;
    info->language_count = 2;
    info->disc_verify = fake_disc_verify;
    info->memcard_inspect = fake_memcard_inspect;
    info->renderer_labels = k_renderer_labels;
    info->renderer_ids = k_renderer_ids;
    info->renderer_count = 3;
    /* Flag and table come from the same pointer, so they cannot disagree. */
    info->netplay_enabled = netplay != NULL;
    info->netplay = netplay;
    info->bios_verify = fake_bios_verify;
    info->persist_paths = fake_persist_paths;
    info->mod_provider = mods;
    info->offers_perspective_textures = 1;
    info->offers_rewind = 1;
    info->offers_vsync = 1;
    info->default_settings = &s_default_settings;
    info->binds_in_settings = 1;
    info->assist_labels = k_assist_labels;
    info->assist_count = 4;
    info->offers_fmv_filter = 1;
    info->assist_default_keys = k_assist_keys;
    info->assist_default_buttons = k_assist_buttons;
    info->discs = k_discs;
    info->disc_count = FAKE_LAUNCHER_HOST_DISCS;
    info->icon_path = "assets/img/icon.png";
    info->persist_disc_set = fake_persist_disc_set;
    info->offers_scanlines = 1;
    info->bios_file_name = "SCPH1001.BIN";
    info->host_persists_paths = 1;
    info->internal_resolution_labels = k_ir_labels;
    info->internal_resolution_values = k_ir_values;
    info->internal_resolution_count = (int32_t)(sizeof k_ir_values / sizeof k_ir_values[0]);
    info->offers_dynamic_resolution = 1;
    info->offers_render_pipeline = 1;
    info->netplay_mode_changed = fake_netplay_mode_changed;
}

/* Call this after the fill, whose memset would drop the flags and both callbacks. */
void fake_launcher_host_offer_presets(SkiffLauncherCGameInfo* info, int32_t flags)
{
    info->quality_flags = flags;
    info->quality_apply = fake_quality_apply;
    info->quality_detect = fake_quality_detect;
}
