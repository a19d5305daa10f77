// The overlay capture worker start-up runs on a thread of its own while the launcher is
// open: it prepares the capture store, the overlay loader's cache and the autocompile
// command from copies of the game configuration's inputs (host_overlay_worker.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HostOverlayWorkerInputs {
    std::string argv0;
    std::string project_root;
    std::string serial;
    std::string game_config_path; // empty when none was loaded
    std::vector<uint32_t> native_block;
    uint32_t codegen_hash = 0;
    std::string backend; // "", "gcc", "tcc" or "auto-no-gcc"
    bool has_autocompile_cmd = false;
    std::string autocompile_cmd;
    bool has_autocompile_cmd_tcc = false;
    std::string autocompile_cmd_tcc;
    bool capture_history = false;
    std::string capture_persist_dir;
};

// The worker's whole run; throws (std::exception) on a failure start-up reports at the join.
void host_overlay_worker_run(const HostOverlayWorkerInputs& inputs);

// Parts the worker is made of, for tests.
// One environment file: sets *captures and/or *root from its PSX_OVERLAY_CAPTURES and
// PSX_OVERLAY_CAPTURE_ROOT lines; 1 when it set either. A file that is not a regular file
// of this user, or that group or others may write, is skipped like a missing one.
int host_overlay_env_file_read(const std::string& path, std::string* captures, std::string* root);
// A path quoted for /bin/sh: in single quotes, an inner quote written '\''.
std::string host_overlay_shell_quote(const std::string& text);
// The command that runs the toolchain's script for compiler ("gcc" or "tcc").
std::string host_overlay_built_command(const std::string& python, const std::string& toolchain,
                                       const std::string& captures, const std::string& game_toml,
                                       const std::string& cache_dir, const std::string& compiler,
                                       const std::string& gcc_path, bool cps);
