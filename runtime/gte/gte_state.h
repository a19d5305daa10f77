// The unpacked working record of the geometry coprocessor and the commands that run on it.
// gte_execute_impl unpacks the register groups a command uses from CPUState's backing words
// into a GTEState, runs the command and writes back what it changed, leaving every word in
// canonical form; the bare forms below also serve the tests. Owns nothing: a GTEState lives
// for one command.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

namespace Corvane::GTE {

struct GTEVec {
    s16 x, y, z;
};

struct GTEColor {
    u8 r, g, b, code;
};

struct GTEState {
    GTEVec v[3];
    u32 sxy[3];
    u32 sxyp;
    u16 sz[4];
    GTEColor rgbc;
    u32 rgb_fifo[3];
    u32 res1;
    s16 rt[9];
    s32 tr[3];
    s16 llm[9];
    s32 bk[3];
    s16 lcm[9];
    s32 fc[3];
    s32 ofx, ofy;
    u16 h;
    s16 dqa;
    s32 dqb;
    s16 zsf3, zsf4;
    s16 ir[4];
    s32 mac[4];
    u16 otz;
    u32 lzcs, lzcr;
    u32 flag;
};

// Command word fields.
inline u32 gte_cmd_op(u32 cmd) { return cmd & 0x3F; }
inline int gte_cmd_shift(u32 cmd) { return (cmd >> 19) & 1 ? 12 : 0; }
inline int gte_cmd_lo(u32 cmd) { return (cmd >> 10) & 1 ? 0 : -0x8000; }

// Register file <-> working record.
void gte_state_unpack(const CPUState* cpu, GTEState* s);
void gte_state_write_back(CPUState* cpu, const GTEState* s);
// Commands unpack and write back only their register groups (gte_regs_inline.h).

// Packed colour of IR1-IR3 (IRGB/ORGB): each part is the value clamped to 0..0xF80, >> 7.
inline u32 gte_packed_colour(s16 ir1, s16 ir2, s16 ir3) {
    auto part = [](s32 v) -> u32 { return u32(v < 0 ? 0 : v > 0xF80 ? 0xF80 : v) >> 7; };
    return part(ir1) | part(ir2) << 5 | part(ir3) << 10;
}

// LZCR: leading bits equal to bit 31 (32 for 0 and all ones).
inline u32 gte_leading_count(u32 x) {
    const u32 y = x ^ u32(s32(x) >> 31);
    return y ? u32(__builtin_clz(y)) : 32;
}

// Unsigned Newton-Raphson division of (scaled) H by SZ3; sets FLAG bit 17 on overflow.
u32 gte_divide(GTEState* s, u32 h, u32 sz3);

// Commands on a bare record (argument: the command word). Each clears FLAG first and ends
// with the error summary in bit 31.
void gte_rtps(GTEState* s, u32 cmd);
void gte_rtpt(GTEState* s, u32 cmd);
void gte_nclip(GTEState* s, u32 cmd);
void gte_avsz3(GTEState* s, u32 cmd);
void gte_avsz4(GTEState* s, u32 cmd);
void gte_ncs(GTEState* s, u32 cmd);
void gte_nct(GTEState* s, u32 cmd);
void gte_nccs(GTEState* s, u32 cmd);
void gte_ncct(GTEState* s, u32 cmd);
void gte_ncds(GTEState* s, u32 cmd);
void gte_ncdt(GTEState* s, u32 cmd);
void gte_cc(GTEState* s, u32 cmd);
void gte_cdp(GTEState* s, u32 cmd);
void gte_dpcs(GTEState* s, u32 cmd);
void gte_dpct(GTEState* s, u32 cmd);
void gte_dpcl(GTEState* s, u32 cmd);
void gte_intpl(GTEState* s, u32 cmd);
void gte_mvmva(GTEState* s, u32 cmd);
void gte_op(GTEState* s, u32 cmd);
void gte_sqr(GTEState* s, u32 cmd);
void gte_gpf(GTEState* s, u32 cmd);
void gte_gpl(GTEState* s, u32 cmd);

// Perspective transform of one vertex. site is the guest call site, the jal that called the
// projection routine ((return address - 8) & 0x1FFFFFFF): configured sky-dome sites and the
// dome probe name projections by it.
void gte_rtps_internal(GTEState* s, int vertex, bool last, u32 cmd, u32 site);
// RTPS (cmd & 0x3F = 0x01) or RTPT (0x30) with FLAG handling, from guest call site `site`.
void gte_rtp_command(GTEState* s, u32 cmd, u32 site);
// The same straight on CPUState's backing words, the precision services' notes, end-of-command
// note and write-back included, then with `sources` the frame-generation sources from call
// site `site`, when no setting changes the console arithmetic (no pose, scale, widescreen or
// custom projection; translation under 2^30); returns 0, having done nothing, otherwise.
int gte_rtp_plain_on_cpu(CPUState* cpu, u32 cmd, int sources, u32 site);

// Lighting building blocks and per-vertex workers.
void light_transform(GTEState* s, const GTEVec& v, u32 cmd);
void light_color(GTEState* s, u32 cmd);
void color_output(GTEState* s, u32 cmd);
void depth_cue_from_mac(GTEState* s, s64 in1, s64 in2, s64 in3, u32 cmd);
void gte_ncs_internal(GTEState* s, const GTEVec& v, u32 cmd);
// NCDS/NCDT straight from and to CPUState's backing words (the command dispatch's forms).
void gte_ncds_on_cpu(CPUState* cpu, u32 cmd);
void gte_ncdt_on_cpu(CPUState* cpu, u32 cmd);
void gte_nccs_internal(GTEState* s, const GTEVec& v, u32 cmd);
void gte_ncds_internal(GTEState* s, const GTEVec& v, u32 cmd);

// Register moves on a bare record: no PGXP notification, IRGB writes set IR1-IR3 only,
// writes to ORGB and LZCR are ignored.
void gte_mtc2(GTEState* s, u32 index, u32 value);
u32 gte_mfc2(const GTEState* s, u32 index);
void gte_ctc2(GTEState* s, u32 index, u32 value);
u32 gte_cfc2(const GTEState* s, u32 index);

} // namespace Corvane::GTE
