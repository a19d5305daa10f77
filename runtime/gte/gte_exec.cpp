// COP2 command execution: decode, unpack into a GTEState, run, write back, charge the busy
// time. Called by translated code and the interpreter (gte_execute) and by BIOS HLE
// (psx_hle_gte_execute). Owns the projection-command hook and the replay sandbox flag; an
// unknown command number is a fatal stop naming the command.
#include <cstdio>
#include <cstring>

#include "host/psx_fatal.h"
#include "runtime/gte/gte.h"
#include "runtime/core/core_imports.h"
#include "runtime/core/cpu_timing.h"
#include "runtime/gte/gte_services.h"
#include "runtime/gte/gte_state.h"

using namespace Corvane::GTE;

psx_projection_command_fn g_psx_projection_command = nullptr;

static u8 s_gte_replay_sandbox = 0;

int gte_replay_side_effects_begin() {
    if (s_gte_replay_sandbox)
        return 0;
    s_gte_replay_sandbox = 1;
    pgxp_suppress_begin();
    return 1;
}

void gte_replay_side_effects_end() {
    if (!s_gte_replay_sandbox)
        return;
    pgxp_suppress_end();
    s_gte_replay_sandbox = 0;
}

int gte_replay_sandbox_active() { return s_gte_replay_sandbox; }

int gte_get_exec_count() { return 0; }

[[noreturn]] static void gte_unknown_command(u32 cmd) {
    char msg[96];
    snprintf(msg, sizeof msg, "GTE unknown command 0x%02X (word 0x%08X)", cmd & 0x3F, cmd);
    psx_crash_note(msg);
    psx_fatal_halt(msg);
}

static void run_command(GTEState* s, u32 cmd, u32 site) {
    switch (cmd & 0x3F) {
    case 0x01:
    case 0x30: gte_rtp_command(s, cmd, site); return;
    case 0x06: gte_nclip(s, cmd); return;
    case 0x0C: gte_op(s, cmd); return;
    case 0x10: gte_dpcs(s, cmd); return;
    case 0x11: gte_intpl(s, cmd); return;
    case 0x12: gte_mvmva(s, cmd); return;
    case 0x13: gte_ncds(s, cmd); return;
    case 0x14: gte_cdp(s, cmd); return;
    case 0x16: gte_ncdt(s, cmd); return;
    case 0x1B: gte_nccs(s, cmd); return;
    case 0x1C: gte_cc(s, cmd); return;
    case 0x1E: gte_ncs(s, cmd); return;
    case 0x20: gte_nct(s, cmd); return;
    case 0x28: gte_sqr(s, cmd); return;
    case 0x29: gte_dpcl(s, cmd); return;
    case 0x2A: gte_dpct(s, cmd); return;
    case 0x2D: gte_avsz3(s, cmd); return;
    case 0x2E: gte_avsz4(s, cmd); return;
    case 0x3D: gte_gpf(s, cmd); return;
    case 0x3E: gte_gpl(s, cmd); return;
    case 0x3F: gte_ncct(s, cmd); return;
    default: gte_unknown_command(cmd);
    }
}

u64 gte_execute_impl(CPUState* cpu, u32 cmd, int charge) {
    const u32 op = cmd & 0x3F;
    const bool projection = op == 0x01 || op == 0x30;
    u32 saved_rt_tr[8];
    bool restore = false;
    if (g_psx_projection_command && projection) {
        memcpy(saved_rt_tr, cpu->gte_ctrl, sizeof saved_rt_tr);
        restore = g_psx_projection_command(cpu, cmd, charge) != 0;
    }

    GTEState s;
    gte_state_unpack(cpu, &s);
    const bool sandbox = gte_replay_sandbox_active();
    if (!sandbox && projection)
        psx_ws_note_gte_project(op == 0x01 ? 1 : 3);
    // The projection routine was called by a jal just before the return address; that call
    // instruction is the site configured dome sites name.
    const u32 ra = cpu->gpr[31];
    run_command(&s, cmd, (ra - 8) & 0x1FFFFFFF);
    pgxp_gte_op_end(op);
    if (projection && !sandbox && gte_fg_source_enabled()) {
        const u32 site = ra & 0x1FFFFFFF;
        if (op == 0x30)
            for (int i = 0; i < 3; i++)
                fgsrc_note(&s, s.sxy[i], site, s.v[i]);
        else
            fgsrc_note(&s, s.sxy[2], site, s.v[0]);
    }
    gte_state_write_results(cpu, &s);
    if (restore)
        memcpy(cpu->gte_ctrl, saved_rt_tr, sizeof saved_rt_tr);

    if (!(charge & 0xFF))
        return 0;
    psx_gte_set(cpu, psx_gte_cmd_latency(cmd));
    return cpu->gte_ready;
}

void gte_execute(CPUState* cpu, u32 cmd, u32 flags) { gte_execute_impl(cpu, cmd, int((flags & ~0xFFu) | 1)); }

void psx_hle_gte_execute(CPUState* cpu, u32 cmd) { gte_execute_impl(cpu, cmd, 0); }

void gte_canonicalize_cpu_state(CPUState* cpu) {
    gte_cpu_canonicalize_backing(cpu);
    pgxp_invalidate_all();
    gte_precision_timeline_invalidate();
}
