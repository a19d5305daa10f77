// PGXP, sub-pixel vertex tracking: precise 16.16 shadows beside the guest words that hold
// screen coordinates, made where the GTE projects and carried through registers and memory
// by the interpreter's hooks. Callers: the bus and DMA (invalidation), the GTE commands,
// the GPU's triangle preparation (precise vertices), the interpreter (the five CPU hooks),
// start-up (the session decision) and the debug server (statistics and rings). Owns the
// shadow stores, their configuration, suppression and render-pass checkpoints.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// The precise shadow of one 32-bit guest value (36 bytes): counts only while `generation`
// is current and `value` is the guest word it shadows.
struct PGXPValue {
    s32 x;      // precise low half, 16.16
    s32 y;      // precise high half, 16.16
    s16 z;      // screen depth carried with a coordinate word
    u16 flags;  // PGXP_FLAG_*
    u32 value;  // the native word this shadow belongs to
    u32 generation;
    u8 projection[16]; // GteProjectionRecord, valid with PGXP_FLAG_PROJ
};
static_assert(sizeof(PGXPValue) == 36, "PGXPValue is 36 bytes");

enum : u16 {
    PGXP_FLAG_X = 0x01,
    PGXP_FLAG_Y = 0x02,
    PGXP_FLAG_Z = 0x04,
    PGXP_FLAG_PROJ = 0x08,
    PGXP_FLAG_X_DERIVED = 0x10,
    PGXP_FLAG_Y_DERIVED = 0x20,
};

// Configuration. Setters store 0/1 unless noted; getters return what was stored.
void pgxp_set_enabled(int on); // allocates the stores at the first enable; stays off when that fails
int pgxp_enabled();
// The switches the projection reads on every command: plain globals with inline getters, so
// that reading them costs no call. Written only by the setters below.
extern int g_pgxp_active, g_pgxp_projection_tracking, g_pgxp_preserve_projection, g_pgxp_position_fallback;
inline int pgxp_active() { return g_pgxp_active; } // enabled and not suppressed
void pgxp_set_cpu_mode(int on);
int pgxp_cpu_mode();
void pgxp_set_projection_tracking(int on); // a change invalidates every shadow
inline int pgxp_projection_tracking() { return g_pgxp_projection_tracking; }
void pgxp_set_tolerance(float pixels); // negative or NaN: no tolerance test
float pgxp_tolerance();
void pgxp_set_position_fallback(int on);
inline int pgxp_position_fallback() { return g_pgxp_position_fallback; }
void pgxp_set_preserve_projection(int on);
inline int pgxp_preserve_projection() { return g_pgxp_preserve_projection; }
void pgxp_set_culling(int on);
int pgxp_culling();
void pgxp_mod_request(int enable, int cpu, int cull);
int pgxp_mod_requested(int* cpu, int* cull);
int pgxp_mod_request_take(int* cpu, int* cull);

// Value shadows.
void pgxp_invalidate_word(u32 addr);
void pgxp_invalidate_all();
int pgxp_suppress_begin(); // returns the depth before
void pgxp_suppress_end();
void pgxp_checkpoint_begin();
void pgxp_checkpoint_rollback();

// One RAM word's shadow saved across a render-pass checkpoint.
struct PGXPWordShadow {
    u32 address; // canonical physical
    u32 value;
    u32 generation;
    u32 valid;
    s32 xy[2];
    s16 z;
    u16 flags;
    u8 projection[16];
};
int pgxp_capture_word_shadow(u32 address, u32 value, PGXPWordShadow* out);
int pgxp_restore_word_shadow(u32 address, u32 value, const PGXPWordShadow* shadow);
int pgxp_restore_relocated_word_shadow(u32 address, u32 value, const PGXPWordShadow* shadow);

// The session decision of start-up: which precision features run.
struct PgxpSessionSettings {
    s32 geometry_correction;
    s32 perspective_texturing;
    s32 cpu_mode;
    float tolerance;
    s32 position_fallback;
    s32 tolerance_set;
    s32 position_fallback_set;
    s32 preserve_projection;
    s32 mod_only;
    s32 netplay;
};
struct PgxpSessionResult {
    s32 geometry_correction, perspective_texturing, cpu_mode, culling;
};
// report: the three settings, the four variables (-1 unset), the request and its two parts,
// mod_only and netplay.
struct PgxpSessionReport {
    s32 geometry_correction, perspective_texturing, cpu_mode;
    s32 env_geometry_correction, env_perspective_texturing, env_cpu_mode, env_culling;
    s32 mod_request, mod_cpu, mod_cull, mod_only, netplay;
};
void psx_pgxp_session_arm(PgxpSessionResult* result, const PgxpSessionSettings* settings, PgxpSessionReport* report);
void psx_pgxp_session_reset();

// The CPU hooks, called after an interpreted instruction with the values it computed (the
// CPU state is not used). Native overlay modules get them in pgxp_hooks_table.
void psx_pgxp_load(CPUState* cpu, u32 word, u32 address, u32 value);
void psx_pgxp_store(CPUState* cpu, u32 word, u32 address, u32 value);
void psx_pgxp_alu(CPUState* cpu, u32 word, u32 result, u32 first, u32 second);
void psx_pgxp_muldiv(CPUState* cpu, u32 word, u32 hi, u32 lo, u32 rs_value, u32 rt_value);
void psx_pgxp_cop2(CPUState* cpu, u32 word, u32 value, u32 address);
struct PgxpHooks {
    void (*load)(CPUState*, u32, u32, u32);
    void (*store)(CPUState*, u32, u32, u32);
    void (*alu)(CPUState*, u32, u32, u32, u32);
    void (*muldiv)(CPUState*, u32, u32, u32, u32, u32);
    void (*cop2)(CPUState*, u32, u32, u32);
};
extern const PgxpHooks pgxp_hooks_table;

// What MVMVA used and produced, for precise matrix tracking.
struct GteMvmvaRecord {
    u32 mx, v, cv, shift;
    s16 m[9];
    s16 vec[3];
    s64 t[3]; // translation already multiplied by 0x1000; zero for cv = 3
    s32 mac[3];
    s32 ir[3];
    u32 flag;
};
// Projection of the newest screen coordinate (projection tracking).
struct GteProjectionRecord {
    float x, y, z, w;
};
static_assert(sizeof(GteProjectionRecord) == 16, "a projection record is 16 bytes");

// GTE hooks.
void pgxp_gte_op_end(u32 command);
void pgxp_gte_reg_written(u32 index, u32 value);
void pgxp_gte_push_sxy(s32 x, s32 y, u32 sz3, u32 sxy2);
int pgxp_project_precise(s64 s1, s64 s2, s64 s3, int shift, s32 ir1, s32 ir2, u32 sz3, u32 hs, s32 ofx,
                         s32 ofy, s64 num, s64 den, s32* out_x, s32* out_y);
int pgxp_ppp_accept(s32 x, s32 y, u32 sxy2);
void pgxp_gte_set_projection(const GteProjectionRecord* record);
void pgxp_gte_mvmva(const GteMvmvaRecord* record);
int pgxp_gte_nclip_precise(const u32 sxy[3], s64* out);
int pgxp_get_gte_sxy_checked(int index, u32 sxy, int check, s32* out_x, s32* out_y);
int pgxp_get_gte_sxy(int index, s32* out_x, s32* out_y);
int pgxp_get_gte_projection(int index, u32 word, GteProjectionRecord* out);
void pgxp_store_gte_reg(u32 address, u32 index);
int pgxp_store_flagged_gte_sxy(u32 address, u32 index, u32 gte_value, u32 stored_value);
int pgxp_load_precise_word(u32 address, u32 word, s32* x, s32* y, s16* z);

// Precise vertices for the GPU (stored x and y of a tracked word).
struct PgxpStoredXY {
    s16 x, y;
};
// 0 native position, 1 from the geometry-correction cache, 2 from a shadow.
int pgxp_get_precise_vertex(u32 addr, u32 word, int x, int y, s32* x16, s32* y16, u16* depth);
int pgxp_probe_precise_vertex(u32 addr, u32 word, int x, int y); // the same answer, nothing counted
int pgxp_load_projection(u32 addr, u32 word, GteProjectionRecord* out);
// Acceptance of a precise vertex: 0 accepted, 1 inconsistent with the native value, 2 beyond
// the tolerance.
int pgxp_accept(s32 px, s32 py, int nx, int ny, u32 word, u32 flags);

// Diagnostics (debug server).
enum : u32 { PGXP_STAT_COUNT = 27 };
void pgxp_get_stats(u64* dst); // PGXP_STAT_COUNT counters, 216 bytes
void pgxp_note_rect_bypass(int all_precise);
void pgxp_note_nclip(int used, int culling);
void pgxp_note_triangle(int precise_vertices);
// One drawn triangle as the GPU saw it; PGXP fills the sequence and the checkpoint flag.
struct PgxpTriangleVertex {
    u8 found, word_index;
    s16 x, y;
    u16 depth;
    u32 word;
    s32 x16, y16;
};
struct PgxpTriangleRecord {
    u64 sequence;
    u32 frame;
    u32 source;
    u8 command;
    u8 checkpoint_open;
    u16 pad;
    PgxpTriangleVertex v[3];
};
static_assert(sizeof(PgxpTriangleRecord) == 80, "a triangle record is 80 bytes");
void pgxp_note_triangle_detail(const PgxpTriangleRecord* record);
void pgxp_tri_ring(const PgxpTriangleRecord** ring, u32* size, u64* sequence);
struct PgxpStoreRecord {
    u64 sequence;
    u32 frame, pc, address, value;
    u8 opcode, source_reg, source_valid, zero;
    u16 source_flags, result_flags;
    s32 x, y;
};
static_assert(sizeof(PgxpStoreRecord) == 40, "a store record is 40 bytes");
void pgxp_store_ring(const PgxpStoreRecord** ring, u32* size);
void pgxp_set_trace_sources(const u32* pc, const u32* frame);
struct PgxpWordMissRecord {
    u64 sequence;
    u32 address, asked, shadow_value;
    u8 flags, current, reason, zero;
};
static_assert(sizeof(PgxpWordMissRecord) == 24, "a word-miss record is 24 bytes");
void pgxp_word_miss_ring(const PgxpWordMissRecord** ring, u32* size);
// Records ever written to the store and word-miss rings.
u64 pgxp_store_ring_total(void);
u64 pgxp_word_miss_ring_total(void);
// kind 0 a memory address, 1 a general register (0-33), 2 a GTE data register.
int pgxp_debug_shadow(int kind, u32 index, int* current, u32* value, u32* flags, s32* x, s32* y, s32* z);

// Direct access to the internal state, for tests and the debug server.
int pgxp_test_suppress_depth();
int pgxp_test_active();
int pgxp_test_checkpoint_depth();
u32 pgxp_test_generation();
void pgxp_test_set_generation(u32 g);
void pgxp_test_seed_gte_sxy(int index, u32 value, s32 x, s32 y, s16 z, int current);
int pgxp_test_get_gte_sxy(int index, u32* value, s32* x, s32* y, s16* z, u32* flags, int* current);
// The checkpoint log holds at most this many entries (0: no limit), so a test can meet a log
// that cannot grow.
void pgxp_test_limit_checkpoint_log(u32 entries);
