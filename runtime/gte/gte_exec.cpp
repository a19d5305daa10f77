// COP2 command execution: decode, unpack into a GTEState, run, write back, charge the busy
// time. Called by translated code and the interpreter (gte_execute) and by BIOS HLE
// (psx_hle_gte_execute). Owns the projection-command hook and the replay sandbox flag; an
// unknown command number is a fatal stop naming the command.
#include <cstdio>
#include <cstring>

#include "host/psx_fatal.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/cpu_timing_inline.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/gte_regs_inline.h"
#include "runtime/gte/gte_state.h"
#include "runtime/gte/pgxp.h"

using namespace Corvane::GTE;

psx_projection_command_fn g_psx_projection_command = nullptr;

u8 g_gte_replay_sandbox = 0;

int gte_replay_side_effects_begin() {
    if (g_gte_replay_sandbox)
        return 0;
    g_gte_replay_sandbox = 1;
    pgxp_suppress_begin();
    return 1;
}

void gte_replay_side_effects_end() {
    if (!g_gte_replay_sandbox)
        return;
    pgxp_suppress_end();
    g_gte_replay_sandbox = 0;
}

int gte_get_exec_count() { return 0; }

namespace Corvane::GTE {
}

[[noreturn]] static void gte_unknown_command(u32 cmd) {
    char msg[96];
    snprintf(msg, sizeof msg, "GTE unknown command 0x%02X (word 0x%08X)", cmd & 0x3F, cmd);
    psx_crash_note(msg);
    psx_fatal_halt(msg);
}

// Register groups each command reads or partly writes (Use) and writes (Out).
constexpr u32 LIGHT = GTE_USE_LIGHT;
constexpr u32 COLOUR = GTE_USE_COLOUR;
constexpr u32 COLOUR_OUT = GTE_OUT_COLOUR;
constexpr u32 VECTOR_OUT = GTE_G_IR | GTE_G_MAC;

// One command on a record that holds only its groups. The other words cannot change, so they
// only get their canonical fixup on the way out.
template <u32 Use, u32 Out, void (*Command)(GTEState*, u32)>
static void run_partial(CPUState* cpu, u32 cmd) {
    gte_run_on_cpu<Use, Out>(cpu, cmd, [cmd](GTEState* s) { Command(s, cmd); });
}

// RTPS/RTPT: the projection hook may rewrite the rotation first; the call site of the
// projection routine reaches the widescreen sites and the frame-generation sources.
static void run_projection(CPUState* cpu, u32 cmd, int charge) {
    // Every vertex sets MAC1-3 and IR1-3 before reading them and the last one sets MAC0/IR0,
    // so those two groups are only written.
    constexpr u32 use = GTE_G_V | GTE_G_SXY | GTE_G_SZ | GTE_G_RT | GTE_G_TR | GTE_G_PROJ;
    constexpr u32 out = GTE_G_IR | GTE_G_SXY | GTE_G_SZ | GTE_G_MAC;
    const u32 op = cmd & 0x3F;
    u32 saved_rt_tr[8];
    bool restore = false;
    if (g_psx_projection_command) {
        memcpy(saved_rt_tr, cpu->gte_ctrl, sizeof saved_rt_tr);
        restore = g_psx_projection_command(cpu, cmd, charge) != 0;
    }
    const bool sandbox = gte_replay_sandbox_active();
    if (!sandbox)
        psx_ws_note_gte_project(op == 0x01 ? 1 : 3);
    // The projection routine was called by a jal just before the return address; that call
    // instruction is the site configured dome sites name.
    const u32 ra = cpu->gpr[31];
    const bool fg = !sandbox && gte_fg_source_enabled();

    const u32 site = ra & 0x1FFFFFFF;
    if (!restore && gte_rtp_plain_on_cpu(cpu, cmd, fg, site))
        return;
    GTEState s;
    gte_unpack_groups<use>(cpu, &s);
    gte_rtp_command(&s, cmd, (ra - 8) & 0x1FFFFFFF);
    pgxp_gte_op_end(op);
    if (fg) {
        if (op == 0x30)
            for (int i = 0; i < 3; i++)
                fgsrc_note(&s, s.sxy[i], site, s.v[i]);
        else
            fgsrc_note(&s, s.sxy[2], site, s.v[0]);
    }
    gte_write_groups<out>(cpu, &s);
    if (restore)
        memcpy(cpu->gte_ctrl, saved_rt_tr, sizeof saved_rt_tr);
}

u64 gte_execute_impl(CPUState* cpu, u32 cmd, int charge) {
    switch (cmd & 0x3F) {
    case 0x01:
    case 0x30: run_projection(cpu, cmd, charge); break;
    case 0x06: run_partial<GTE_G_SXY | GTE_G_SZ | GTE_G_MAC | GTE_G_PROJ, GTE_G_MAC, gte_nclip>(cpu, cmd); break;
    case 0x0C: run_partial<GTE_G_IR | GTE_G_MAC | GTE_G_RT, VECTOR_OUT, gte_op>(cpu, cmd); break;
    case 0x10: run_partial<COLOUR | GTE_G_FC, COLOUR_OUT, gte_dpcs>(cpu, cmd); break;
    case 0x11: run_partial<COLOUR | GTE_G_FC, COLOUR_OUT, gte_intpl>(cpu, cmd); break;
    case 0x12:
        run_partial<GTE_G_V | COLOUR | GTE_G_RT | GTE_G_TR | LIGHT | GTE_G_FC, VECTOR_OUT, gte_mvmva>(cpu, cmd);
        break;
    case 0x13: gte_ncds_on_cpu(cpu, cmd); break;
    case 0x14: run_partial<COLOUR | LIGHT | GTE_G_FC, COLOUR_OUT, gte_cdp>(cpu, cmd); break;
    case 0x16: gte_ncdt_on_cpu(cpu, cmd); break;
    case 0x1B: run_partial<COLOUR | LIGHT, COLOUR_OUT, gte_nccs>(cpu, cmd); break;
    case 0x1C: run_partial<COLOUR | LIGHT, COLOUR_OUT, gte_cc>(cpu, cmd); break;
    case 0x1E: run_partial<COLOUR | LIGHT, COLOUR_OUT, gte_ncs>(cpu, cmd); break;
    case 0x20: run_partial<COLOUR | LIGHT, COLOUR_OUT, gte_nct>(cpu, cmd); break;
    case 0x28: run_partial<GTE_G_IR | GTE_G_MAC, VECTOR_OUT, gte_sqr>(cpu, cmd); break;
    case 0x29: run_partial<COLOUR | GTE_G_FC, COLOUR_OUT, gte_dpcl>(cpu, cmd); break;
    case 0x2A: run_partial<COLOUR | GTE_G_FC, COLOUR_OUT, gte_dpct>(cpu, cmd); break;
    case 0x2D: run_partial<GTE_G_SZ | GTE_G_MAC | GTE_G_OTZ | GTE_G_ZSF, GTE_G_MAC | GTE_G_OTZ, gte_avsz3>(cpu, cmd); break;
    case 0x2E: run_partial<GTE_G_SZ | GTE_G_MAC | GTE_G_OTZ | GTE_G_ZSF, GTE_G_MAC | GTE_G_OTZ, gte_avsz4>(cpu, cmd); break;
    case 0x3D: run_partial<COLOUR, COLOUR_OUT, gte_gpf>(cpu, cmd); break;
    case 0x3E: run_partial<COLOUR, COLOUR_OUT, gte_gpl>(cpu, cmd); break;
    case 0x3F: run_partial<COLOUR | LIGHT, COLOUR_OUT, gte_ncct>(cpu, cmd); break;
    default: gte_unknown_command(cmd);
    }
    if (!(charge & 0xFF))
        return 0;
    psx_gte_set_inl(cpu, PSX_GTE_LAT_M1[cmd & 0x3F]);
    return cpu->gte_ready;
}

void gte_execute(CPUState* cpu, u32 cmd, u32 flags) { gte_execute_impl(cpu, cmd, int((flags & ~0xFFu) | 1)); }

void psx_hle_gte_execute(CPUState* cpu, u32 cmd) { gte_execute_impl(cpu, cmd, 0); }

void gte_canonicalize_cpu_state(CPUState* cpu) {
    gte_cpu_canonicalize_backing(cpu);
    pgxp_invalidate_all();
    gte_precision_timeline_invalidate();
}
