// The session decision start-up makes once per boot: which precision features run, from the
// settings, a mod's request for PGXP and four environment variables, applied through the
// owners' setters in a fixed order. The reset withdraws the mod's request.
#include <cmath>

#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

namespace {

// -1 unset, 1 set and not empty and not beginning with "0", else 0.
int env_decision(PsxSwitchName<PSX_SWITCH_KIND_FLAG> name)
{
    if (!psx_switch_set(name))
        return -1;
    return psx_switch_on(name) == 1 ? 1 : 0;
}

} // namespace

void psx_pgxp_session_arm(PgxpSessionResult* result, const PgxpSessionSettings* settings, PgxpSessionReport* report)
{
    const PgxpSessionSettings st = settings ? *settings : PgxpSessionSettings{0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 0};
    int mc = 0, mk = 0;
    const int m = pgxp_mod_request_take(&mc, &mk);
    const int e_geom = env_decision("PSX_GEOMETRY_CORRECTION");
    const int e_persp = env_decision("PSX_PERSPECTIVE_TEXTURING");
    const int e_cpu = env_decision("PSX_PGXP_CPU_MODE");
    const int e_cull = env_decision("PSX_PGXP_CULLING");

    const int geometry = e_geom >= 0 ? e_geom : ((st.geometry_correction && !st.mod_only) || m);
    const int perspective = e_persp >= 0 ? e_persp : st.mod_only ? m : (st.perspective_texturing || m);
    const int cpu = e_cpu >= 0 ? e_cpu : ((m && mc) || (st.cpu_mode && !st.mod_only));
    const int culling = st.netplay || !geometry ? 0 : e_cull >= 0 ? e_cull : (m && mk);

    pgxp_set_tolerance(st.tolerance_set ? st.tolerance : 0.5f);
    pgxp_set_position_fallback(st.position_fallback_set ? st.position_fallback : 1);
    pgxp_set_preserve_projection(st.preserve_projection);
    pgxp_set_culling(culling);
    gte_geometry_correction_set(geometry);
    gpu_texture_correction_set(perspective);
    pgxp_set_cpu_mode(cpu);

    if (result)
        *result = {geometry != 0, perspective != 0, cpu != 0, culling != 0};
    if (report)
        *report = {st.geometry_correction != 0, st.perspective_texturing != 0, st.cpu_mode != 0, e_geom, e_persp,
                   e_cpu, e_cull, m, mc, mk, st.mod_only != 0, st.netplay != 0};
}

void psx_pgxp_session_reset() { pgxp_mod_request(0, 0, 0); }
