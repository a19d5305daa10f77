// The overlay capture worker start-up runs on a thread of its own while the launcher is
// open: it prepares the capture store, the overlay loader's cache and the autocompile
// command from copies of the game configuration's inputs. Not built yet:
// runtime/stubs/host_overlay_worker_stub.cpp stands in, preparing nothing.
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
