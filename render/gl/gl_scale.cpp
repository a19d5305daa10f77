// The internal scale: the GPU's size limit (or a lower one from PSX_GL_MAX_DIM), the memory
// budget of the scaled surface (PSX_GL_VRAM_BUDGET_MB), and the choice between a full-VRAM
// surface at the largest scale both allow and high-resolution-window mode (VRAM at 1x, the
// displayed columns at a window scale; PSX_GL_HIRES_WINDOW). Pure functions of their inputs;
// the context start (gl_context.cpp) reads the GPU and the switches and stores the result.
#include <cstdio>
#include <initializer_list>

#include "render/gl/gl_internal.h"

int s_req_scale = 1;
int s_hr_scale = 1;
int s_out_scale = 1;
int s_hiw;
int s_gl_max_dim;
u64 s_vram_budget;
u32 s_scale_clamp_reason;
int s_scale_alloc_retries;
int s_hr_alloc;
int s_alloc_scale;
float s_shift_hr, s_shift_hi;
int s_tex_filter;
int s_tex_aniso = 1;
int s_accurate_blend = 1;

namespace {

constexpr u64 k_mib = 1ull << 20;
constexpr u64 k_default_budget = 2048 * k_mib;

// Whether scale n of the full-VRAM surface (n x 1024 wide, 4 MiB per n squared) fits; the
// failing tests go into *why.
bool full_fits(int n, int limit, u64 budget, u32* why)
{
    u32 w = 0;
    if (limit > 0 && u64(n) * 1024 > u64(limit))
        w |= GL_CLAMP_TEXTURE_LIMIT;
    if (budget && u64(n) * u64(n) * 4 * k_mib > budget)
        w |= GL_CLAMP_MEMORY_BUDGET;
    *why = w;
    return w == 0;
}

// The window scale: the largest w from c down to 2 whose 512-row tiles fit the limit and
// whose w squared x 1.25 MiB fits the budget; 0 when none does.
int window_scale(int c, int limit, u64 budget)
{
    if (limit <= 0 && !budget)
        return c;
    for (int w = c; w >= 2; w--) {
        const bool by_limit = limit <= 0 || u64(w) * 512 <= u64(limit);
        const bool by_budget = !budget || u64(w) * u64(w) * 1310720 <= budget;
        if (by_limit && by_budget)
            return w;
    }
    return 0;
}

} // namespace

int gl_scale_reachable(int limit, u64 budget)
{
    const auto fits_budget = [budget](int m) { return !budget || u64(m) * u64(m) * 4 * k_mib <= budget; };
    int m = 1;
    if (limit <= 0) {
        if (!budget || budget >= 4096 * k_mib)
            return 32;
        for (int n = 1; n <= 32; n++)
            if (fits_budget(n))
                m = n;
        return m;
    }
    for (int n = 1; n <= 32; n++)
        if (u64(n) * 1024 <= u64(limit) && fits_budget(n))
            m = n;
    const int window = limit / 512 < 32 ? limit / 512 : 32;
    return m < limit / 512 ? window : m;
}

int gl_scale_limit(int max_texture, int max_renderbuffer, int max_viewport_w, int max_viewport_h, int max_dim)
{
    int limit = 0;
    for (int v : {max_texture, max_renderbuffer, max_viewport_w, max_viewport_h})
        if (v > 0 && (limit == 0 || v < limit))
            limit = v;
    if (max_dim > 0 && (limit == 0 || max_dim < limit))
        limit = max_dim;
    return limit;
}

u64 gl_scale_budget(const char* budget_env)
{
    if (!budget_env || !budget_env[0])
        return k_default_budget;
    u64 mib = 0;
    const char* p = budget_env;
    // Reading stops once the value passes 16,777,216 MiB; only a text ending there counts.
    while (*p >= '0' && *p <= '9' && mib <= 16777216)
        mib = mib * 10 + u64(*p++ - '0');
    if (*p)
        return k_default_budget;
    return mib << 20;
}

int gl_scale_hiw_policy(const char* hiw_env)
{
    if (hiw_env && hiw_env[0] == '1')
        return 1;
    if (hiw_env && hiw_env[0] == '0')
        return -1;
    return 0;
}

void gl_choose_scale(const GlScaleInput& in, GlScaleChoice* out)
{
    const int r = in.request;
    const int c = r < 1 ? 1 : r > 32 ? 32 : r;
    u32 reasons = r > 32 ? u32(GL_CLAMP_CEILING) : 0u;
    int n = c;
    if (r >= 2) {
        u32 why = 0;
        while (n > 1 && !full_fits(n, in.limit, in.budget, &why)) {
            reasons |= why;
            n--;
        }
    }
    out->hr_scale = n;
    out->out_scale = n;
    out->hiw = 0;
    out->reasons = reasons;
    out->message[0] = 0;
    const unsigned long long budget_mib = in.budget >> 20;
    const int w = window_scale(c, in.limit, in.budget);
    if (w > 1 && in.hiw_policy >= 0 && (in.hiw_policy > 0 || n < w)) {
        std::snprintf(out->message, sizeof out->message,
                      "corvane: GL internal scale %dx: the full-VRAM surface stops at %dx here (GPU max texture %d, "
                      "budget %llu MiB); keeping VRAM at 1x and the displayed area at %dx (high-resolution window)",
                      r, n, in.limit, budget_mib, w);
        out->hiw = 1;
        out->out_scale = w;
        out->hr_scale = 1;
        out->reasons = w < r ? u32(GL_CLAMP_TEXTURE_LIMIT) : 0u;
    } else if (n != (r < 1 ? 1 : r)) {
        // A request below 1 counts as 1 and is no clamp.
        std::snprintf(out->message, sizeof out->message,
                      "corvane: GL internal scale %dx clamped to %dx (%s%s%s; GPU max texture %d, budget %llu MiB)", r,
                      n, (reasons & GL_CLAMP_TEXTURE_LIMIT) ? "texture limit " : "",
                      (reasons & GL_CLAMP_MEMORY_BUDGET) ? "memory budget " : "",
                      (reasons & GL_CLAMP_CEILING) ? "ceiling " : "", in.limit, budget_mib);
    }
}
