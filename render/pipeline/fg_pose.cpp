// Poses of a fitted view: the rotation matrix of a quaternion, the partial pose at a phase
// (the rotation's angle scaled about its axis, the translation scaled), and the view-space
// affine map the depth reprojection passes apply. Callers: the fit, the placement and the
// reprojection passes.
#include "render/pipeline/fg_internal.h"

#include <algorithm>

void fg_quat_matrix(const double q[4], double r[9])
{
    double w = q[0], x = q[1], y = q[2], z = q[3];
    r[0] = 1 - 2 * (y * y + z * z);
    r[1] = 2 * (x * y - w * z);
    r[2] = 2 * (x * z + w * y);
    r[3] = 2 * (x * y + w * z);
    r[4] = 1 - 2 * (x * x + z * z);
    r[5] = 2 * (y * z - w * x);
    r[6] = 2 * (x * z - w * y);
    r[7] = 2 * (y * z + w * x);
    r[8] = 1 - 2 * (x * x + y * y);
}

void fg_view_pose(const FgCamView* view, double t, FgPose* pose)
{
    const double* q = view->q;
    fg_quat_matrix(q, pose->r);
    double w = q[0];
    double theta = 2 * std::acos(std::min(std::fabs(w), 1.0));
    double s = std::sqrt(std::max(1 - w * w, 0.0));
    double qt[4] = {1, 0, 0, 0};
    if (s > 1e-9) {
        double sign = w < 0 ? -1 : 1;
        double half = theta * t / 2;
        double k = std::sin(half) * sign / s;
        qt[0] = std::cos(half);
        qt[1] = q[1] * k;
        qt[2] = q[2] * k;
        qt[3] = q[3] * k;
    }
    fg_quat_matrix(qt, pose->rt);
    for (int i = 0; i < 3; i++)
        pose->tt[i] = t * view->t[i];
}

int fg_view_affine(const FgCamFit* fit, int view, double t, float m[9], float b[3])
{
    if (!fit || view < 0 || (uint32_t)view >= fit->view_count || view >= 4)
        return 0;
    const FgCamView* v = &fit->views[view];
    FgPose pose;
    fg_view_pose(v, t, &pose);
    // M = R_t R^T, b = t T - M T
    double md[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double sum = 0;
            for (int k = 0; k < 3; k++)
                sum += pose.rt[i * 3 + k] * pose.r[j * 3 + k];
            md[i * 3 + j] = sum;
        }
    for (int i = 0; i < 3; i++) {
        double mt = md[i * 3] * v->t[0] + md[i * 3 + 1] * v->t[1] + md[i * 3 + 2] * v->t[2];
        b[i] = (float)(pose.tt[i] - mt);
    }
    for (int i = 0; i < 9; i++)
        m[i] = (float)md[i];
    return 1;
}
