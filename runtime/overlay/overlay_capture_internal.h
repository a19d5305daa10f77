// Shared between the capture files: the snapshot record, page selection and the writer that
// encodes, signs, stores and records one capture (overlay_capture_store.cpp).
#pragma once

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/cpu/cpu_state.h"

#include <atomic>
#include <string>
#include <vector>

struct CaptureSnapshot {
    std::vector<u8> ram;
    std::vector<u32> dispatch;   // DIRTY_RAM_WORD_BITS words
    std::vector<u32> segments;   // three planes
    std::vector<u32> executed;
    std::vector<u32> pages;      // one bit per 4 KiB page
    u32 page_words = 0;
    u64 signature = 0;
    u64 seq = 0;
    u64 next_attempt_frame = 0;
    u32 failures = 0;
};

// Views of the evidence a capture is made from (live or a snapshot's copies).
struct CaptureSource {
    u32 page_words;
    const u32* pages;
    const u32* dispatch;
    const u32* segments; // three planes of DIRTY_RAM_WORD_BITS words
    const u32* executed;
    const u8* ram;
    u32 ram_size;
};

void capture_executed_pages(u32* pages, u32 page_words, const u32* executed, u32 start, u32 end, int widen,
                            u32 ram_size);
// The capture file's text.
std::string capture_file_text(const CaptureSource& src);
u64 capture_signature(const void* data, size_t size);
// Writes and commits one capture; its signature, 0 on failure.
u64 write_and_commit_snapshot(const CaptureSource& src, const char* reason, u64 seq);
u64 capture_next_seq(void);
CaptureSnapshot* capture_snapshot_create(u32 start, u32 end);
// The preservation queue (overlay_capture.cpp): 1 queued, 0 full or no writer.
int preserve_queue_push(CaptureSnapshot* s);
// The snapshot as the store writer sees it.
CaptureSource capture_source_of(const CaptureSnapshot& s);
int capture_is_active(void);
void capture_clear_all_evidence(void);
void capture_preserve_drain(void);
int capture_preserve_push_for_shutdown(CaptureSnapshot* s);
void capture_reset_main_state_for_tests(void);
