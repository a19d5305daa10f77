// The launcher model's set-up side: choosing a BIOS with its confirmation and revert, the
// gates that say whether set-up may finish and Play may start, the host's set-up jobs (one at
// a time, on a worker thread, with progress) and the sidecar files that remember the chosen
// image, disc set and BIOS. The pages and the set-up wizard call these on the main thread; the
// job callbacks run on the worker.
//
// Words used here:
//   tentative BIOS  a choice held in bios_path with bios_uncommitted set: a successful job
//                   commits it, a failed one puts bios_previous_path back.
//   job             one host callback run on the worker: 0 prepare disc, 1 rebuild,
//                   2 toolchain, 3 FMV optimisation, 4 FMV timing, 5 BIOS build.
#pragma once

#include <cstdint>

#include "launcher/core/launcher_model.h"

// ---- BIOS choice ----

bool launcher_model_bios_applies(const LauncherModel* model);
bool launcher_model_bios_missing(const LauncherModel* model);
// bios_path = path made absolute (empty: the built-in BIOS), without asking the host.
void launcher_model_set_bios_path(LauncherModel* model, const char* path);
// The user picked a BIOS file (empty or null: the built-in BIOS); the host's check decides.
void launcher_model_request_bios_path(LauncherModel* model, const char* path);
void launcher_model_bios_confirm_accept(LauncherModel* model);
void launcher_model_bios_confirm_cancel(LauncherModel* model);
bool launcher_model_bios_blocks_play(const LauncherModel* model);
void launcher_model_bios_play_prompt(LauncherModel* model);
void launcher_model_bios_play_use_openbios(LauncherModel* model);
void launcher_model_bios_play_generate(LauncherModel* model);
void launcher_model_bios_play_cancel(LauncherModel* model);
bool launcher_model_bios_prepare_available(const LauncherModel* model);
const char* launcher_model_bios_prepare_title(const LauncherModel* model);
const char* launcher_model_bios_prepare_note(const LauncherModel* model);
const char* launcher_model_bios_prepare_button(const LauncherModel* model);
// Puts the choice before a tentative one back (nothing unless bios_uncommitted).
void lm_bios_revert_uncommitted(LauncherModel* model);
// Makes a tentative choice final and writes the sidecars (nothing unless bios_uncommitted).
void lm_bios_commit_uncommitted(LauncherModel* model);
// Starts building the chosen BIOS into the game (job 5, or the disc preparation), or opens
// the wizard step that is missing. Nothing while a job runs.
void lm_bios_kick_generate(LauncherModel* model);

// ---- Set-up gates ----

bool launcher_model_setup_media_confirm_only(const LauncherModel* model);
bool launcher_model_setup_needs_bios_regen(const LauncherModel* model);
// Why the chosen BIOS cannot be built now, or null.
const char* launcher_model_setup_bios_regen_blocker(const LauncherModel* model);
bool launcher_model_can_start_bios_regen(const LauncherModel* model);
void launcher_model_setup_start_bios_regen(LauncherModel* model);
bool launcher_model_can_finish_setup(const LauncherModel* model);
void launcher_model_finish_setup(LauncherModel* model);
bool launcher_model_can_launch(const LauncherModel* model);
bool launcher_model_netplay_disc_ok(const LauncherModel* model);
bool launcher_model_can_advance_toolchain(const LauncherModel* model);

// ---- Jobs and toolchain ----

void launcher_model_start_prepare_disc(LauncherModel* model, const char* image_path);
void launcher_model_start_rebuild(LauncherModel* model);
void launcher_model_begin_rebuild_locked(LauncherModel* model);
void launcher_model_request_pgo_optimize(LauncherModel* model);
void launcher_model_pgo_confirm_cancel(LauncherModel* model);
void launcher_model_pgo_confirm_accept(LauncherModel* model);
void launcher_model_request_fmv_timing_optimize(LauncherModel* model);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel* model);
void launcher_model_fmv_timing_confirm_accept(LauncherModel* model);
void launcher_model_begin_bios_prepare(LauncherModel* model);
void launcher_model_start_ensure_toolchain(LauncherModel* model);
void launcher_model_skip_toolchain_update(LauncherModel* model);
// The start every job operation ends in, without that operation's checks: refused while
// the model's job runs; input is the image or BIOS path, zip_path the toolchain archive.
void lm_prep_start_job(LauncherModel* model, int kind, const char* input, int toolchain_mode, const char* zip_path,
                       const char* title, const char* status);
// Each frame while a job runs: its progress and, once it has ended, its result.
void launcher_model_poll_prepare_disc(LauncherModel* model);
// Asks the model's running job to stop (its result is dropped) and waits for the worker.
// The entry point calls it when the window closes; a null model stops whatever job runs.
// No worker is left running after it.
void launcher_model_stop_jobs(LauncherModel* model);

// The progress function every job callback receives, with the job record as its user word.
void prep_progress_cb(void* job, float fraction, const char* text);
// For a job callback that can stop early: nonzero once the job it runs (its progress user
// word) was asked to stop.
extern "C" int32_t launcher_job_cancel_requested(void* progress_user);

// ---- Persistence and texts ----

// Writes "rom.cfg", "disc.cfg" and "bios.cfg" (unless the host persists the paths itself)
// and tells the host the paths.
void lm_persist_setup_sidecars(LauncherModel* model);
bool lps_streq_ci(const char* a, const char* b);
// The message for a lobby relay error code, or null.
const char* launcher_model_relay_error_text(const char* code, bool relay_over_ice);
