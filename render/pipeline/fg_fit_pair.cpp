// The real-frame plan's camera fit of one pair of frames: chooses which frame the generated
// frames are drawn from (the older one when the camera moved toward the scene, so vertices
// leave the view rather than enter it, and only when it lies where the newer one does), widens
// full-width views in the widescreen path, and rejects a fit whose first generated frame would
// put the camera through geometry.
// Caller: the real-frame plan on the render thread; the fit and the marks are its own.
#include "render/pipeline/fg_internal.h"

#include "platform/plat_clock.h"

namespace {

void params_for(const FgPairJob* job, FgCamParams* prm)
{
    fg_cam_defaults(prm);
    if (job->depth_reproject) {
        prm->min_share = 0.3f;
        prm->allow_partial = 1;
        prm->freeze_small_views = 1;
    }
}

// The translation's z of the view with the most source vertices (the lower index on ties).
double main_view_dz(const FgCamFit* fit)
{
    uint32_t best = 0;
    for (uint32_t v = 1; v < fit->view_count && v < 4; v++)
        if (fit->views[v].sources > fit->views[best].sources)
            best = v;
    return fit->views[best].t[2];
}

} // namespace

int fg_fit_pair(const FgPairJob* job, FgCamFit* fit, FgVertexMark* marks, int32_t* src_older, double* match_ms)
{
    uint64_t start = plat_mono_ns();
    FgCamParams prm;
    params_for(job, &prm);
    int usable = 0, older = 0;
    if (!job->depth_reproject && !job->older_elsewhere) {
        usable = fg_cam_fit(job->newer, job->older, &prm, fit, marks);
        older = usable && fit->view_count && main_view_dz(fit) > 0;
    }
    if (!older)
        usable = fg_cam_fit(job->older, job->newer, &prm, fit, marks);
    *src_older = older;
    if (older ? job->older_wide : job->newer_wide)
        for (uint32_t v = 0; v < fit->view_count && v < 4; v++) {
            float* a = fit->views[v].area;
            if (a[0] <= 0 && a[2] >= job->frame_width - 1) {
                a[0] -= job->wide_margin;
                a[2] += job->wide_margin;
            }
        }
    if (match_ms)
        *match_ms = (double)(plat_mono_ns() - start) / 1e6;
    if (!usable)
        return 0;

    const FgPrimList* source = older ? job->older : job->newer;
    uint32_t nv = source->count * 3;
    float* px = (float*)fg_alloc((size_t)nv * 2 * sizeof(float));
    if (!px) {
        fit->ok = 0;
        fit->reason = "out of memory";
        return 0;
    }
    int n = job->n < 1 ? 1 : job->n;
    fg_cam_place(source, fit, marks, 1.0 / (n + 1), px, px + nv, nullptr);
    fg_free(px);
    if (fit->clamped) {
        fit->ok = 0;
        fit->reason = "camera passes through geometry";
        return 0;
    }
    return 1;
}
