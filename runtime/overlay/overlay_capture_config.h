// The capture configuration and the history of captures (overlay_capture_config.cpp): the
// store path, the commit lock, the history file, game id and session id.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

#include <mutex>
#include <string>

struct CaptureConfig {
    std::string path = "overlay_captures.json";
    std::mutex commit_lock;
    bool enabled = false;
    bool history = false;
    std::string immutable_dir;
    std::string game_id = "UNKNOWN";
    std::string history_path;
    std::string session;
    u32 history_seq = 0;
    u64 last_sig = 0;
    bool last_sig_set = false;
};

CaptureConfig& capture_cfg(void);
long capture_pid(void);
void capture_make_dir(const char* dir);
void capture_sync_parent(const char* path);
// Records one stored capture in the history (under the commit lock).
void capture_history_record(const std::string& store_name, const std::string& text, u64 sig, const char* reason);
// The store file without white space outside strings; false when it ends inside a string.
bool capture_compact_json(const std::string& in, std::string& out);
void capture_store_reset_for_tests(void);
