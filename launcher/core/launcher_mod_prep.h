// The mod plan's commit before Play: LauncherModPreparation asks the mod provider whether the
// chosen plan must be committed for the disc image, commits it on the main thread or queues
// it for a worker (LauncherModCommitJob) while the "Preparing game" window is shown, and,
// when the provider allows it, prepares the plan in the background whenever the selections
// change. The run loop owns one for the life of the window and starts and joins its worker.
// Also the folder links of the Mods page's Features view and the shader preset entry.
//
// Results of the operations: 0 nothing done, 1 ready, 2 a commit is queued or still
// running, 3 failed (the text in prepare_error, else in commit_error).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "launcher/core/skiff_launcher_c.h"

// The commit worker and what it needs. The worker reads only commit_fn, error_fn, user and
// image_path (fixed while active is set) and writes only succeeded, commit_error and, last,
// finished (release); the main thread reads those once it has seen finished (acquire) and
// has joined the worker.
struct LauncherModCommitJob {
    std::thread worker;
    std::atomic<bool> finished{false};
    bool active = false;
    bool start_requested = false;
    bool succeeded = false;
    int32_t (*commit_fn)(void* user, const char* image_path) = nullptr;
    const char* (*error_fn)(void* user) = nullptr;
    void* user = nullptr;
    std::string image_path;
    char commit_error[1024] = {};

    // Starts the worker of a queued commit (nothing unless start_requested).
    void start();

    LauncherModCommitJob() = default;
    LauncherModCommitJob(const LauncherModCommitJob&) = delete;
    LauncherModCommitJob& operator=(const LauncherModCommitJob&) = delete;
    ~LauncherModCommitJob();

  private:
    void run();
};

struct LauncherModPreparation : LauncherModCommitJob {
    const SkiffLauncherCModProvider* provider = nullptr; // of the last preparation
    std::string prepared_path;
    uint64_t prepared_token = 0;
    bool has_prepared = false;
    bool launch_after_commit = false;
    bool prepare_failed = false;
    char prepare_error[1024] = {};
    bool close_after_commit = false;

    // Background preparation on idle frames.
    int prepare_if_changed(const SkiffLauncherCModProvider* provider, bool in_game, const char* image_path);
    // What Play does.
    int launch(const SkiffLauncherCModProvider* provider, bool in_game, const char* image_path);
    // Asks the provider's prepare whether a commit is needed.
    int request(const SkiffLauncherCModProvider* provider, const char* image_path, bool launch_after);
    // Queues a background commit.
    int queue(const SkiffLauncherCModProvider* provider, const char* image_path, bool launch_after);
};

// A link to an existing folder ("file://" URL of its absolute path); false with the reason in
// error otherwise.
bool launcher_directory_url(const char* path, std::string& url, std::string& error);
// The "file:" URL of a path: backslashes as slashes, a network path as "file://server/...",
// every byte but letters, digits and "-._~/" percent-encoded (a drive letter's ":" kept).
std::string launcher_directory_path_url(const std::string& path);

// One shader preset found under the shader folder.
struct ShaderPresetEntry {
    std::string name;
    std::string path;
};
