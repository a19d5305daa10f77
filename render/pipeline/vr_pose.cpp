// Headset poses to the GTE's view of a stereo eye. The headset's y and z point the other way
// from the GTE's, so every transform is conjugated with S = diag(1, -1, -1): matrix entries
// take the sign s_i s_j, translations are multiplied by S. Rotations are stored as 4.12
// fixed point, the projection as Q16, both rounded half away from zero.
#include <cmath>

#include "render/pipeline/fg_internal.h"
#include "render/pipeline/openxr_host.h"

namespace {

const double k_sign[3] = {1, -1, -1};

int finite_all(const double* v, int n)
{
    for (int i = 0; i < n; i++)
        if (!std::isfinite(v[i]))
            return 0;
    return 1;
}

// S (X^T Y) S as row-major doubles.
void relative(const double x[9], const double y[9], double out[9])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double sum = 0;
            for (int k = 0; k < 3; k++)
                sum += x[k * 3 + i] * y[k * 3 + j];
            out[i * 3 + j] = k_sign[i] * k_sign[j] * sum;
        }
}

// S (units x X^T d).
void offset(const double x[9], const double d[3], double units, double out[3])
{
    for (int i = 0; i < 3; i++) {
        double sum = 0;
        for (int k = 0; k < 3; k++)
            sum += x[k * 3 + i] * d[k];
        out[i] = k_sign[i] * units * sum;
    }
}

// Both quaternions to matrices and the common argument checks.
int poses(const double q1[4], const double p1[3], const double q2[4], const double p2[3], double units,
          double a[9], double b[9])
{
    if (!vr::matrix(q1, a) || !vr::matrix(q2, b))
        return 0;
    if (!std::isfinite(units) || units < 1 || units > 65536)
        return 0;
    return finite_all(p1, 3) && finite_all(p2, 3);
}

s32 round_away(double v) { return s32(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

} // namespace

int vr::matrix(const double q[4], double m[9])
{
    if (!q || !m || !finite_all(q, 4))
        return 0;
    const double n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (!(n >= 0.5 && n <= 1.5))
        return 0;
    const double r = std::sqrt(n);
    const double wxyz[4] = {q[3] / r, q[0] / r, q[1] / r, q[2] / r};
    fg_quat_matrix(wxyz, m);
    return 1;
}

int vr_pose_to_view(const double q1[4], const double p1[3], const double q2[4], const double p2[3],
                    const double fov[4], double units, s32 width, s32 height, ZUDIvaRenderView* out)
{
    double a[9], b[9];
    if (!out || !fov || !poses(q1, p1, q2, p2, units, a, b) || width < 1 || width > 1024 || height < 1 ||
        height > 512)
        return 0;
    for (int i = 0; i < 4; i++)
        if (!std::isfinite(fov[i]) || std::fabs(fov[i]) >= 1.56)
            return 0;
    const double tl = std::tan(fov[0]), tr = std::tan(fov[1]), tu = std::tan(fov[2]), td = std::tan(fov[3]);
    if (tr - tl <= 0.05 || tu - td <= 0.05)
        return 0;
    double r[9], t[3];
    relative(a, b, r);
    const double d[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    offset(a, d, units, t);
    for (double v : t)
        if (std::fabs(v) > 65536)
            return 0;
    const double w = width, h = height;
    const double xs = w / (tr - tl), ys = h / (tu - td);
    const double proj[4] = {xs, ys, -tl * xs - w / 2, tu * ys - h / 2};
    for (double v : proj)
        if (!std::isfinite(v) || std::fabs(v) > 32767)
            return 0;
    ZUDIvaRenderView v = {};
    v.struct_size = sizeof(ZUDIvaRenderView);
    for (int i = 0; i < 9; i++)
        v.rotation[i] = round_away(4096 * r[i]);
    for (int i = 0; i < 3; i++)
        v.translation[i] = round_away(t[i]);
    v.mode = 1;
    v.reference_distance = 0;
    v.x_scale = round_away(proj[0] * 65536);
    v.y_scale = round_away(proj[1] * 65536);
    v.x_offset = round_away(proj[2] * 65536);
    v.y_offset = round_away(proj[3] * 65536);
    *out = v;
    return 1;
}

int vr_pose_to_transform(const double q1[4], const double p1[3], const double q2[4], const double p2[3],
                         double units, double rotation[9], double position[3])
{
    double a[9], b[9];
    if (!rotation || !position || !poses(q1, p1, q2, p2, units, a, b))
        return 0;
    double r[9], t[3];
    relative(b, a, r);
    const double d[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
    offset(b, d, units, t);
    for (double v : t)
        if (!std::isfinite(v) || std::fabs(v) > 65536)
            return 0;
    for (int i = 0; i < 9; i++)
        rotation[i] = r[i];
    for (int i = 0; i < 3; i++)
        position[i] = t[i];
    return 1;
}
