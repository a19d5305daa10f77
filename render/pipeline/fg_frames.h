// Frame generation's capture: while a real frame is replayed on the render thread, its drawing
// and state commands are kept in the frame list of the frame buffer being drawn, with a raw
// record per triangle (screen position, attribute hash and, when the geometry source of the
// emulation thread matched it, the 3D source of its vertices). A present finishes the list
// (fg_rotate turns its raw records into FgPrim) and it becomes the newest of the pair a plan
// compares. Render thread only; no GL: the renderer gives its state through FgFrameHooks.
//
// Words: a frame buffer is a display rectangle seen in presents (up to 4 remembered); the
// recording list is `cur`, the two newest finished ones `newer` and `older`; a plan being
// shown draws from `pa` (older) and `pb` (newer), which stay untouched until it ends.
#pragma once

#include <cstdint>

#include "render/pipeline/fg_math.h"

enum {
    FG_STATE_WORDS = 27, // render state at the start of a list
    FG_FRAME_BUFS = 4,
    FG_FRAME_LISTS = 4,
    FG_SOURCE_BYTES = 84, // one geometry source record (ring command 38)
    FG_SOURCE_COMMAND = 38,
};

// Indices into FgFrameList::state.
enum {
    FG_ST_SEMI_ON, FG_ST_SEMI_MODE, FG_ST_MASK_SET, FG_ST_MASK_CHECK,
    FG_ST_TW_MASK_X, FG_ST_TW_MASK_Y, FG_ST_TW_OFF_X, FG_ST_TW_OFF_Y,
    FG_ST_MOD_R, FG_ST_MOD_G, FG_ST_MOD_B, FG_ST_RAW_TEX,
    FG_ST_AREA_X1, FG_ST_AREA_Y1, FG_ST_AREA_X2, FG_ST_AREA_Y2,
    FG_ST_OFFSET_X, FG_ST_OFFSET_Y,
    FG_ST_WIDE_ACTIVE, FG_ST_WIDE_BASE, FG_ST_VIEW_ON,
    FG_ST_VIEW_SHIFT, FG_ST_VIEW_PAD_L, FG_ST_VIEW_PAD_R,
    FG_ST_FLAT_BACKDROP, FG_ST_NETPLAY_VIEW_W, FG_ST_BG_FULL_COMPOSITE,
};

struct FgFrameList {
    // Kept commands: an 8-byte header {u16 id, u16 flags, u32 payload bytes}, then the payload
    // padded to 4 bytes; starts[i] is the byte offset of command i.
    uint8_t* bytes;
    uint64_t used, capacity;
    uint32_t* starts;
    uint32_t count, starts_capacity;
    FgPrimList prims;          // filled when the list is finished
    int32_t* command_prim;     // primitive index per command, -1 none
    uint32_t map_capacity;
    int32_t state[FG_STATE_WORDS];
    int32_t valid;
    int32_t wide_present;      // presented through the native-wide present (command 32)
    int32_t x, y, w, h;        // frame rectangle (its frame buffer)
    int32_t wide_w, wide_off, scale;
    int32_t present_words[2];  // post anti-aliasing and force 4:3 of the present
};

// One captured triangle before its list is finished.
struct FgRawPrim {
    int32_t command;
    uint32_t hash;             // kind and attributes, never positions
    uint32_t source_id[3];     // 0 when no source matched
    float sx[3], sy[3];        // VRAM pixels
    float pos[9];              // view-space x, y, z per vertex
    float proj[3];
    int32_t area[4];           // draw area x1, y1, x2, y2 at the command
};

struct FgFrameRect {
    int32_t x, y, w, h;
};

// What the renderer tells the capture. Every hook may be null (tests): state then reads as
// zero, the finish info as 0, 0 and scale 1, and no plan is ever pending.
struct FgFrameHooks {
    void (*seed_state)(void* user, int32_t state[FG_STATE_WORDS]);
    void (*finish_info)(void* user, int32_t* wide_w, int32_t* wide_off, int32_t* scale);
    int (*plan_pending)(void* user);
    // Shows the held real frame now, ending the pending plan (counted as a flush when not all
    // its frames were shown).
    void (*end_pending)(void* user);
    void* user;
};

struct FgFrames {
    FgFrameHooks hooks;
    FgFrameRect buf[FG_FRAME_BUFS];
    int32_t nbuf, cur_buf;
    FgFrameList l[FG_FRAME_LISTS];
    int32_t cur, newer, older;
    int32_t pa, pb;            // the pending plan's lists, -1 none (set by the plan)
    FgRawPrim* raw;
    uint32_t nraw, raw_capacity;
    int32_t pc_valid;          // precise coordinates of the next triangle (command 5)
    int32_t pc[6];             // 16.16 fixed point
    uint8_t src[FG_SOURCE_BYTES];
    uint8_t src_valid;
    uint32_t src_seen;         // source records received
    uint8_t have_last;         // a real frame was seen, at last_dx, last_dy
    int32_t last_dx, last_dy;
    uint8_t partial;           // the recording list started before a break: discarded
    uint8_t broken;            // the context was borrowed away since the last present
    int32_t area[4];           // the draw area the replayed commands set
    uint32_t modulation;       // colour modulation, part of a textured triangle's hash
    char noplan_why[96];
};

// Starts with no lists valid, cur 2, newer 1, older 0 and no frame buffer.
void fg_frames_init(FgFrames* f, const FgFrameHooks* hooks);
// Frees every buffer (process end, tests).
void fg_frames_free(FgFrames* f);
// Switching frame generation or its method: every list invalid, no last real frame, no
// current frame buffer, the recording list emptied and seeded with the current state.
void fg_frames_reset_history(FgFrames* f);

// One replayed command before it executes (commands 1-7, 9-17, 20, 21, 23-28, 33, 39 are
// kept; 38 is a geometry source and only latched). Others are ignored.
void fg_capture(FgFrames* f, int id, int flags, const void* payload, uint32_t bytes);

// A present's rectangle from its argument words (31: x, y, w, h; 32: x, y, h with the width
// of the wide picture, 320 when there is none).
FgFrameRect fg_present_rect(int id, const uint32_t* args, int32_t wide_w, int32_t wide_off);
// At a present, before its vblank bookkeeping: a broken history is discarded and the
// rectangle joins the remembered frame buffers.
void fg_present_buffers(FgFrames* f, FgFrameRect r);
// After the vblank bookkeeping: finishes the list drawn into the presented buffer and gives the
// newest list the present's words. 1 when the pair (older, newer) may be planned, else 0 with
// noplan_why set.
int fg_present_finish(FgFrames* f, int id, const uint32_t* args, FgFrameRect r);
// The checks of a pair before a plan: both valid, one frame size, one wide width, a scale.
// 1 when usable; else 0 with noplan_why set.
int fg_pair_check(FgFrames* f);

// Finishes the recording list and starts the next one (see the header comment).
void fg_rotate(FgFrames* f);
