// Frame generation's geometry: pairs the vertices of two real frames, fits the camera motion
// between them, places every vertex of one frame at an in-between moment and matches the 2D
// primitives (the HUD) of the two frames in screen space. Pure computation on the caller's
// records: no GL, no thread, no state of its own. Callers: the real-frame plan, the replay of
// generated frames and the depth reprojection passes, all on the render thread.
//
// Words used here:
//   source frame  the frame whose recorded primitives a generated frame redraws;
//   other frame   the real frame at the other end of the interval;
//   phase t       position of a generated frame from the other frame (0) to the source (1);
//   view          the primitives drawn with one draw area (one camera; at most 4 per frame);
//   identity      the geometry coprocessor's 32-bit id of a model vertex, 0 = no 3D source;
//   mark          how a source vertex moves: 0 unchanged, 1 with the camera, 2 with its own
//                 measured motion (an object), 3 like its neighbours.
#pragma once

#include <cstddef>
#include <cstdint>

// One recorded triangle of a frame list; positions are relative to the frame's origin.
struct FgPrim {
    int32_t command;        // index of the recorded command in its frame list
    uint32_t hash;          // fg_hash of the kind-and-attribute hash and the draw area
    uint32_t view_key;      // fg_hash of the draw area alone: equal keys, one view
    float area[4];          // draw area x1, y1, x2, y2
    uint32_t source_id[3];  // vertex identities, 0 = no 3D source
    float sx[3];            // screen x of each vertex, pixels (sub-pixel when precise)
    float sy[3];            // screen y
    float pos[3][3];        // view-space x, y, z of each vertex
    float proj[3];          // projection-plane distance H of each vertex
};

struct FgPrimList {
    FgPrim* items;
    uint32_t count;
    uint32_t capacity;
};

// Appends a copy of *prim; the storage doubles when full (first 1,024 records). 0 when the
// storage cannot grow: the list is then unchanged.
int fg_prims_add(FgPrimList* list, const FgPrim* prim);
// Empties the list and keeps its storage.
void fg_prims_reset(FgPrimList* list);
// Releases the storage; pointer, count and capacity become 0.
void fg_prims_free(FgPrimList* list);

// FNV-1a (prime 16777619) over the bytes of count words, lowest byte first; the usual seed is
// 0x811c9dc5.
uint32_t fg_hash(uint32_t seed, const uint32_t* words, uint32_t count);

struct FgCamParams {
    int32_t iterations;          // random hypotheses tried (64)
    float inlier_px;             // inlier tolerance in screen pixels (1.0)
    float min_share;             // least share of pairs that must be inliers (0.5)
    uint32_t min_pairs;          // least pairs and inliers; the size of a significant view (24)
    float max_turn;              // largest rotation angle, radians (0.35)
    float max_shift;             // largest translation as a share of the median depth (0.5)
    float object_tol;            // own-motion tolerance as a share of depth, plus 1 unit (0.25)
    int32_t allow_partial;       // 1: failed views are dropped instead of failing the fit (0)
    uint32_t freeze_small_views; // copied into the fit: small views do not move (0)
};

struct FgCamView {
    uint32_t key;      // view key
    uint32_t sources;  // distinct vertices of the source list in this view
    uint32_t pairs;    // vertices paired with the other frame
    uint32_t inliers;  // pairs the motion explains
    int32_t ok;
    float area[4];     // x1, y1, x2, y2 of the view's first source primitive
    double q[4];       // unit quaternion w, x, y, z (w >= 0)
    double t[3];       // translation
    const char* reason;
};

// The motion maps view-space positions of the other frame onto those of the source frame:
// Q = R(q) P + t.
struct FgCamFit {
    int32_t ok;
    uint32_t freeze_small_views;
    const char* reason;
    uint32_t view_count;
    uint32_t prim_count;  // primitives in the source list
    uint32_t marked_camera;
    uint32_t marked_object;
    uint32_t marked_neighbour;
    uint32_t marked_unchanged;
    uint32_t clamped;     // placement: vertices held in front of the camera
    uint32_t guessed;     // placement: neighbour averages over disagreeing primitives
    FgCamView views[4];
};

enum { FG_MARK_UNCHANGED = 0, FG_MARK_CAMERA = 1, FG_MARK_OBJECT = 2, FG_MARK_NEIGHBOUR = 3 };

// Three per source primitive.
struct FgVertexMark {
    uint8_t kind;
    int8_t view;        // view index, -1 none
    uint8_t paired;     // 1 when the vertex belongs to a pair
    float partner[3];   // the vertex's view-space position in the other frame (kind 2)
};

void fg_cam_defaults(FgCamParams* params);
// Fits one rigid motion per view from other to source and marks the vertices of source;
// marks must hold 3 x source->count entries. 1 when the fit is usable; otherwise out->reason
// says why and every mark is kind 0.
int fg_cam_fit(const FgPrimList* other, const FgPrimList* source, const FgCamParams* params, FgCamFit* out,
               FgVertexMark* marks);

// Screen position of every source vertex at phase t (three per primitive into px, py);
// margins, when given, get four floats per view: the widths of the strips along the left, top,
// right and bottom edges that the moved picture no longer covers. Writes fit->clamped and
// fit->guessed; never fails.
void fg_cam_place(const FgPrimList* source, FgCamFit* fit, const FgVertexMark* marks, double t, float* px,
                  float* py, float* margins);
// The view-space map from source positions to positions at phase t (P' = M P + b, M row-major)
// that the placement applies to camera vertices; 0 when fit is null or view is out of range.
int fg_view_affine(const FgCamFit* fit, int view, double t, float m[9], float b[3]);

// Moves the 2D primitives of a toward their matches in b by t (0 < t < 1); a match whose
// vertices jump by more than limit pixels is left alone.
void fg_hud_lerp(const FgPrimList* a, const FgPrimList* b, double t, float* px, float* py, float limit);
// One flag per primitive of a: 1 for a small (at most 48 x 48) 2D primitive that moves toward
// a match in b; b may be null (no flags).
void fg_hud_match(const FgPrimList* a, const FgPrimList* b, float limit, uint8_t* moved);

// The real-frame plan's fit of one pair of frames: which frame is the source, the widening of
// full-width views in the widescreen path, and the test that the camera does not pass through
// geometry at the first generated frame.
struct FgPairJob {
    const FgPrimList* older;
    const FgPrimList* newer;
    int32_t depth_reproject;  // method 1: a looser fit, newer frame always the source
    int32_t older_wide;       // the older frame was presented in the widescreen path
    int32_t newer_wide;
    float frame_width;        // width of the frame rectangle
    float wide_margin;        // widescreen margin, added on both sides of full-width views
    int32_t n;                // generated frames planned; the first lies at 1 / (n + 1)
    int32_t older_elsewhere;  // the older frame lies in other VRAM rows or columns than the
                              // newer one (double buffering), so it cannot be drawn in its place
};

// Fits the pair into fit and marks (3 x the larger list's count entries); *src_older says
// whether the older frame is the source and *match_ms (optional) the time the fits and the
// widening took. 1 when the fit is usable.
int fg_fit_pair(const FgPairJob* job, FgCamFit* fit, FgVertexMark* marks, int32_t* src_older, double* match_ms);

// Test hook: the nth allocation of frame generation's maths from now (0 = the next one) fails
// once; -1 disarms. fg_alloc_count gives the allocations made so far.
void fg_alloc_fail_nth(long n);
unsigned long fg_alloc_count(void);

// Test hook: the camera fit counts each sampled motion's inliers two pairs at a time even
// where the CPU offers wider vectors (on), or as wide as it can (off, the start).
void fg_cam_fit_narrow_counts(int on);
