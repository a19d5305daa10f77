// What the files of frame generation's maths share among themselves: the allocation seam
// (every temporary array goes through it, so tests can fail any one allocation) and the
// quaternion helpers. Not for callers outside render/pipeline/.
#pragma once

#include "render/pipeline/fg_math.h"

#include <cmath>

// malloc, or null when the test hook made this allocation fail.
void* fg_alloc(size_t bytes);
void fg_free(void* p);

// Row-major rotation matrix of the quaternion (w, x, y, z).
void fg_quat_matrix(const double q[4], double r[9]);

// Interpolated pose of a view at phase t: r is R(q), rt is R(q_t) for the partial rotation of
// angle t x theta about q's axis, tt is t x T.
struct FgPose {
    double r[9];
    double rt[9];
    double tt[3];
};
void fg_view_pose(const FgCamView* view, double t, FgPose* pose);

// Nearest integer, halves away from zero, for values known to be in int range.
static inline int32_t fg_round_key(double v) { return (int32_t)(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }
