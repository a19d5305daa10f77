// Transforms blended between guest frames for frame generation: motion sets track guest
// memory values (matrices, vectors, angles, scalars) frame by frame and write blended ones
// back (gte_motion.cpp); projection capture records every RTPS/RTPT's rotation and
// translation and, while a render pass replays the frame, hands the projection a blended
// pair (gte_projection_capture.cpp). Emulation thread only.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// The guest's matrix layout (32 bytes): rotation 1.3.12 row-major, then the translation.
struct PSXMotionMatrix {
    s16 m[9];
    s16 pad;
    s32 t[3];
};
static_assert(sizeof(PSXMotionMatrix) == 32, "a guest matrix is 32 bytes");

enum : u8 {
    PSX_MOTION_MATRIX = 1,      // rotation and translation
    PSX_MOTION_TRANSLATION = 2, // translation of a matrix
    PSX_MOTION_VEC32 = 3,
    PSX_MOTION_VEC16 = 4,
    PSX_MOTION_ANGLES = 5, // 12-bit angles
    PSX_MOTION_SCALAR = 6,
    PSX_MOTION_ROTATION = 7, // rotation without translation
};

struct PSXMotionOptions {
    double max_speed; // per frame; 0: unlimited
    double max_angle; // radians; 0: pi
};

struct PSXMotionPrepareStats {
    u32 entries, pairs, rejected, unmatched, frame_delta;
};

struct MotionSet;

u32 psx_motion_identity(u32 a, u32 b, u32 c);
MotionSet* psx_motion_set_create(u32 capacity);
void psx_motion_set_destroy(MotionSet* set);
void psx_motion_invalidate(MotionSet* set);
void psx_motion_begin(MotionSet* set, s32 frame);
int psx_motion_track(MotionSet* set, u32 type, u32 address, u32 tag);
void psx_motion_read_matrix(u32 address, PSXMotionMatrix* out);
void psx_motion_write_matrix(u32 address, const PSXMotionMatrix* m, int write_rotation);
u32 psx_motion_prepare(MotionSet* set, const PSXMotionOptions* options, PSXMotionPrepareStats* stats);
void psx_motion_apply(MotionSet* set, double fraction);
// 1 blended, 0 the current value only, 0xFFFFFFFF not tracked. out: a PSXMotionMatrix for
// matrix types, one s32 for a scalar, three s32 otherwise.
u32 psx_motion_blend_at(MotionSet* set, u32 type, u32 address, double fraction, void* out);
// 1 when the rotation blended (translation linear); otherwise out = b and 0.
int psx_motion_blend_matrix(const PSXMotionMatrix* a, const PSXMotionMatrix* b, double fraction,
                            double max_angle, PSXMotionMatrix* out);

// Projection capture.
struct ProjectionHistory;
struct PSXProjectionStats {
    u32 captured, blended, changed, unmatched, rejected, overflow, replayed;
};
ProjectionHistory* psx_projection_create(u32 capacity);
void psx_projection_destroy(ProjectionHistory* history);
void psx_projection_invalidate(ProjectionHistory* history);
void psx_projection_capture_begin(ProjectionHistory* history);
void psx_projection_capture_end(ProjectionHistory* history, u32 frame_delta, double max_translation);
void psx_projection_replay_begin(ProjectionHistory* history, u32 fraction_16);
void psx_projection_replay_end(ProjectionHistory* history);
void psx_projection_stats(const ProjectionHistory* history, PSXProjectionStats* out);
int psx_projection_command(CPUState* cpu, u32 cmd, int charge);
