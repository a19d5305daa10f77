// The head-mounted display's host layer: the controller, hand and status records it
// exchanges and its entry points. This build has no headset runtime behind them: enabling
// reports the stage "not_compiled", no session or XR frame ever opens, and begin, quad, view
// and end answer 0, while the records keep their layouts for callers and the debug server.
// Also the pose maths that turns two headset poses and a field of view into the GTE render
// view of a stereo eye. Records in a fixed field order; the offsets are checked below.
#pragma once

#include <cstddef>

#include "render/pipeline/render_pass_records.h"
#include "runtime/core/cpu/cpu_state.h"

struct PSXOpenXRInput {
    u32 struct_size; // 96
    u32 focused;
    u32 active[2];
    u32 synthetic;
    float stick[2][2]; // x and y per hand
    u64 sequence;
    float trigger[2];
    float squeeze[2];
    u32 trigger_active[2];
    u32 squeeze_active[2];
    u32 buttons[2];
    u32 buttons_active[2];
};

struct PSXOpenXRPose {
    u32 active;
    u32 flags;
    float position_m[3];
    float orientation_xyzw[4];
};

struct PSXOpenXRHands {
    u32 struct_size; // 240
    u32 focused;
    u32 synthetic;
    u32 origin_valid;
    u64 sequence;
    u64 predicted_time;
    s32 age_ms; // -1 unknown
    double origin_position_m[3];
    double origin_orientation_xyzw[4];
    PSXOpenXRPose pose[2][2]; // two poses of each hand
};

struct PSXOpenXREyePose {
    float position_m[3];
    float orientation_xyzw[4];
};

struct PSXOpenXRStats {
    u32 compiled, enabled, initialized, running, state, tracking, frame_open;
    s32 result;
    s32 last_failure_result;
    const char* last_failure;
    u64 view_flags;
    const char* stage;
    u64 waits, submitted, empty, failures, predicted_time;
    float ipd_m;
    double units_per_meter;
    u64 gl_version, min_gl_version, max_gl_version;
    s64 swapchain_format;
    char runtime[128];
    PSXOpenXREyePose eye_pose[2];
    float fov_lrud[2][4];
    ZUDIvaRenderView view[2];
    u64 submitted_pair_id, submitted_guest_cycle, submitted_predicted_time;
    u32 submitted_layer;
    u64 quad_submitted;
    double quad_distance_m, quad_width_m, quad_height_m;
    u32 submitted_source;
    u64 native_submitted, submitted_native_frame;
    u64 losses;
};

static_assert(sizeof(PSXOpenXRInput) == 96 && offsetof(PSXOpenXRInput, sequence) == 40);
static_assert(sizeof(PSXOpenXRHands) == 240 && offsetof(PSXOpenXRHands, origin_position_m) == 40);
static_assert(sizeof(PSXOpenXRStats) == 616 && offsetof(PSXOpenXRStats, view) == 368 &&
              offsetof(PSXOpenXRStats, losses) == 608);

// A copy callback: puts one picture into a swapchain texture of width x height (non-zero done).
typedef int (*PSXOpenXRCopy)(void* context, u32 texture, s32 width, s32 height);

int psx_openxr_enable(int enable); // 1 for enable 0, 0 for enable 1 (stage "not_compiled")
u64 psx_openxr_shutdown(void);     // the new hands sequence
u64 psx_openxr_recenter(void);
int psx_openxr_session_active(void);
void psx_openxr_stats(PSXOpenXRStats* out);
int psx_openxr_input(PSXOpenXRInput* io); // 1 when its struct_size is 96
void psx_openxr_input_snapshot(PSXOpenXRInput* out);
int psx_openxr_hands(PSXOpenXRHands* io); // 1 when its struct_size is 240
int psx_openxr_view(void);
int psx_openxr_begin(u32 width, u32 height, double predicted_time);
int psx_openxr_quad(void);
int psx_openxr_end(const void* pair, PSXOpenXRCopy copy);
void psx_openxr_pair_metadata(u64 pair_id, u64 guest_cycle);
void psx_openxr_native_metadata(u64 native_frame);
int psx_openxr_interp_gate(int a, int b, int c, int d);

// Pose maths (quaternions x, y, z, w; positions in metres; field of view left, right, up,
// down in radians). 1 done, 0 refused with the outputs untouched.
namespace vr {
// The rotation of a unit quaternion (squared norm 0.5-1.5, normalised first), row-major.
int matrix(const double q[4], double m[9]);
} // namespace vr
int vr_pose_to_view(const double q_first[4], const double p_first[3], const double q_second[4],
                    const double p_second[3], const double fov_lrud[4], double units_per_metre, s32 width, s32 height,
                    ZUDIvaRenderView* out);
int vr_pose_to_transform(const double q_first[4], const double p_first[3], const double q_second[4],
                         const double p_second[3], double units_per_metre, double rotation[9], double position[3]);
