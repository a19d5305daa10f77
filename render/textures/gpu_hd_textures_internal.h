// The texture-replacement session's state, shared by its files (configuration, tracking and
// save states, draws). Only render/textures and its tests include it.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "render/textures/folder_texture_pack.h"
#include "render/textures/gpu_hd_textures.h"
#include "render/textures/hd_composition.h"
#include "render/textures/hd_texture_pack.h"

struct HdSession {
    struct Rect {
        u16 x, y, width, height;
    };
    std::string root; // exactly as configured
    HdTexturePack* hd_pack = nullptr;
    FolderTexturePack* folder_pack = nullptr; // every session has one
    bool replacements = false, dumps = false;
    bool dump_failed = false;  // no draw is dumped until the switch changes
    bool copy_pending = false; // the folder-layout pack follows a copy until its end
    HdCompositionCache compositions;
    std::string last_error;
    std::deque<std::string> diagnostic_texts; // every text handed out lives until the session ends
    std::vector<Rect> replaced_uploads;       // oldest first, pixels with a Hashes.ini entry
    // Oldest first, the recent uploads the folder-layout pack tracked: a snapshot load puts
    // VRAM back whole, and a game that uploads its textures once would lose its replacements
    // for the rest of the run unless restaging tracks these again.
    std::vector<Rect> folder_uploads;
    u64 draw_queries = 0, matched_draws = 0, ready_draws = 0, applied_draws = 0;
    u64 gl_uploads = 0, gl_evictions = 0;

    HdSession() = default;
    HdSession(const HdSession&) = delete;
    HdSession& operator=(const HdSession&) = delete;
    // The Hashes.ini pack goes first (its worker stopped and joined), then the folder pack.
    ~HdSession();
};

struct GpuHdTextureLease {
    HdTexturePixels hd_pixels;
    FolderTexturePixels folder_pixels;
    std::shared_ptr<HdComposition> composition;
};

struct HdSessionGlobals {
    std::unique_ptr<HdSession> session;
    u16* native_vram = nullptr;
    std::atomic<bool> dumps_suppressed{false};
    u64 generation = 1;
};
extern HdSessionGlobals g_hd;

// The words of the VRAM image the session reads.
constexpr size_t HD_SESSION_VRAM_WORDS = 524288;
// Replaced uploads kept at most, by count and by pixels (one is always kept).
constexpr size_t HD_SESSION_MAX_REPLACED = 256;
constexpr u64 HD_SESSION_MAX_REPLACED_PIXELS = 524288;

// The tracking reset: renderer cache, compositions, a pending copy and both packs' tracking.
void hd_session_reset(HdSession& s);
// The rectangle's pixels from the VRAM image, rows mod 512 and columns mod 1024.
std::vector<u16> hd_session_read_rect(const u16* vram, u32 x, u32 y, u32 w, u32 h);
// A draw's query: false without a session or VRAM image, for depth 3 or bad bounds.
bool hd_session_build_query(u16 texpage, u16 clut_x, u16 clut_y, const int uv[4], u32 texture_window,
                            HdTextureDrawQuery& q);
