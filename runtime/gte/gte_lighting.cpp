// Lighting and colour commands: NCS/NCT, NCCS/NCCT, NCDS/NCDT, CC, CDP and the depth-cue
// interpolations DPCS, DPCT, DPCL, INTPL, built from four blocks (light transform, light
// colour, colour output, depth cue). Called by the command dispatch (gte_exec.cpp).
// No enhancement hooks: these are the console's arithmetic only.
#include "runtime/gte/gte_math.h"

namespace Corvane::GTE {

static GTE_INLINE void light_transform_block(GTEState* s, const GTEVec& v, u32 cmd) {
    const int shift = gte_cmd_shift(cmd);
    const s32 lo = gte_cmd_lo(cmd);
    // No translation: three 16 x 16-bit products never leave the 44-bit range.
#pragma GCC unroll 3
    for (int k = 0; k < 3; k++)
        gte_store_mac_ir_small(s, k + 1, gte_row_small(0, &s->llm[3 * k], v.x, v.y, v.z), shift, lo);
}

static GTE_INLINE void light_color_block(GTEState* s, u32 cmd) {
    const int shift = gte_cmd_shift(cmd);
    const s32 lo = gte_cmd_lo(cmd);
    const s64 i1 = s->ir[1], i2 = s->ir[2], i3 = s->ir[3];
    s64 sum[3];
    if (gte_fits30(s->bk)) {
#pragma GCC unroll 3
        for (int k = 0; k < 3; k++)
            sum[k] = gte_row_small(s->bk[k], &s->lcm[3 * k], i1, i2, i3);
#pragma GCC unroll 3
        for (int k = 0; k < 3; k++)
            gte_store_mac_ir_small(s, k + 1, sum[k], shift, lo);
        return;
    }
#pragma GCC unroll 3
    for (int k = 0; k < 3; k++)
        sum[k] = gte_row(s, k + 1, s->bk[k], &s->lcm[3 * k], i1, i2, i3);
#pragma GCC unroll 3
    for (int k = 0; k < 3; k++)
        gte_store_mac_ir(s, k + 1, sum[k], shift, lo);
}

static GTE_INLINE void colour_products(const GTEState* s, s64 out[3]) {
    out[0] = s64(s->rgbc.r) * s->ir[1] * 16;
    out[1] = s64(s->rgbc.g) * s->ir[2] * 16;
    out[2] = s64(s->rgbc.b) * s->ir[3] * 16;
}

static GTE_INLINE void color_output_block(GTEState* s, u32 cmd) {
    const int shift = gte_cmd_shift(cmd);
    const s32 lo = gte_cmd_lo(cmd);
    s64 p[3];
    colour_products(s, p);
#pragma GCC unroll 3
    for (int k = 0; k < 3; k++) {
        s->mac[k + 1] = s32(p[k] >> shift);
        gte_set_ir(s, k + 1, s->mac[k + 1], lo);
    }
    gte_push_colour(s);
}

static GTE_INLINE void depth_cue_from_mac_block(GTEState* s, s64 in1, s64 in2, s64 in3, u32 cmd) {
    const int shift = gte_cmd_shift(cmd);
    const s32 lo = gte_cmd_lo(cmd);
    const s64 in[3] = {in1, in2, in3};
    // The inputs stay below 2^28 in magnitude, so only the far colour can leave the 44-bit range.
    if (gte_fits30(s->fc)) {
#pragma GCC unroll 3
        for (int k = 0; k < 3; k++)
            gte_store_mac_ir_small(s, k + 1, s64(s->fc[k]) * 0x1000 - in[k], shift, -0x8000);
    } else {
#pragma GCC unroll 3
        for (int k = 0; k < 3; k++)
            gte_store_mac_ir(s, k + 1, s64(s->fc[k]) * 0x1000 - in[k], shift, -0x8000);
    }
    const s64 i0 = s->ir[0];
#pragma GCC unroll 3
    for (int k = 0; k < 3; k++) {
        s->mac[k + 1] = s32(gte_wrap44(in[k] + s->ir[k + 1] * i0) >> shift);
        gte_set_ir(s, k + 1, s->mac[k + 1], lo);
    }
}

void light_transform(GTEState* s, const GTEVec& v, u32 cmd) { light_transform_block(s, v, cmd); }
void light_color(GTEState* s, u32 cmd) { light_color_block(s, cmd); }
void color_output(GTEState* s, u32 cmd) { color_output_block(s, cmd); }
void depth_cue_from_mac(GTEState* s, s64 in1, s64 in2, s64 in3, u32 cmd) { depth_cue_from_mac_block(s, in1, in2, in3, cmd); }

static GTE_INLINE void depth_cue_colour(GTEState* s, u32 cmd) {
    s64 p[3];
    colour_products(s, p);
    depth_cue_from_mac_block(s, p[0], p[1], p[2], cmd);
    gte_push_colour(s);
}

static GTE_INLINE void depth_cue_rgb(GTEState* s, u32 rgb, u32 cmd) {
    depth_cue_from_mac_block(s, s64(rgb & 0xFF) << 16, s64((rgb >> 8) & 0xFF) << 16, s64((rgb >> 16) & 0xFF) << 16, cmd);
    gte_push_colour(s);
}

void gte_ncs_internal(GTEState* s, const GTEVec& v, u32 cmd) {
    light_transform_block(s, v, cmd);
    light_color_block(s, cmd);
    gte_push_colour(s);
}

void gte_nccs_internal(GTEState* s, const GTEVec& v, u32 cmd) {
    light_transform_block(s, v, cmd);
    light_color_block(s, cmd);
    color_output_block(s, cmd);
}

void gte_ncds_internal(GTEState* s, const GTEVec& v, u32 cmd) {
    light_transform_block(s, v, cmd);
    light_color_block(s, cmd);
    depth_cue_colour(s, cmd);
}

// Runs one command body between the FLAG clear and the error summary.
template <typename F> static void command(GTEState* s, F body) {
    s->flag = 0;
    body();
    gte_finish_flag(s);
}

void gte_ncs(GTEState* s, u32 cmd) { command(s, [&] { gte_ncs_internal(s, s->v[0], cmd); }); }
void gte_nccs(GTEState* s, u32 cmd) { command(s, [&] { gte_nccs_internal(s, s->v[0], cmd); }); }

// Colour FIFO entry of one channel: MAC / 16 saturated to 0..0xFF.
static GTE_INLINE u32 colour_channel(s32 m, u32& flag, u32 bit) {
    if (__builtin_expect(u32(m) > 0xFFF, 0)) {
        flag |= bit;
        return m < 0 ? 0 : 0xFF;
    }
    return u32(m) >> 4;
}

// NCDS/NCDT for background and far colours under 2^30 in magnitude: then no sum can leave
// the 44-bit range (normals, IR and colours are 16 and 8 bits), so the steps need no range
// checks or wraps, and the whole command runs in registers. Same registers as the blocks.
template <int Count> static void ncd_small(GTEState* s, u32 cmd) {
    const int shift = gte_cmd_shift(cmd);
    const s32 lo = gte_cmd_lo(cmd);
    const s16* l = s->llm;
    const s16* c = s->lcm;
    const s64 b1 = s64(s->bk[0]) * 0x1000, b2 = s64(s->bk[1]) * 0x1000, b3 = s64(s->bk[2]) * 0x1000;
    const s64 f1 = s64(s->fc[0]) * 0x1000, f2 = s64(s->fc[1]) * 0x1000, f3 = s64(s->fc[2]) * 0x1000;
    const s64 r = s->rgbc.r, g = s->rgbc.g, b = s->rgbc.b;
    const s64 i0 = s->ir[0];
    const u32 code = u32(s->rgbc.code) << 24;
    u32 flag = 0;
    s32 m1 = 0, m2 = 0, m3 = 0, k1 = 0, k2 = 0, k3 = 0;
#pragma GCC unroll 3
    for (int i = 0; i < Count; i++) {
        const s64 vx = s->v[i].x, vy = s->v[i].y, vz = s->v[i].z;
        // Light transform.
        m1 = s32((l[0] * vx + l[1] * vy + l[2] * vz) >> shift);
        m2 = s32((l[3] * vx + l[4] * vy + l[5] * vz) >> shift);
        m3 = s32((l[6] * vx + l[7] * vy + l[8] * vz) >> shift);
        s64 j1 = gte_saturate(m1, lo, 0x7FFF, flag, 1u << 24);
        s64 j2 = gte_saturate(m2, lo, 0x7FFF, flag, 1u << 23);
        s64 j3 = gte_saturate(m3, lo, 0x7FFF, flag, 1u << 22);
        // Light colour.
        m1 = s32((b1 + c[0] * j1 + c[1] * j2 + c[2] * j3) >> shift);
        m2 = s32((b2 + c[3] * j1 + c[4] * j2 + c[5] * j3) >> shift);
        m3 = s32((b3 + c[6] * j1 + c[7] * j2 + c[8] * j3) >> shift);
        j1 = gte_saturate(m1, lo, 0x7FFF, flag, 1u << 24);
        j2 = gte_saturate(m2, lo, 0x7FFF, flag, 1u << 23);
        j3 = gte_saturate(m3, lo, 0x7FFF, flag, 1u << 22);
        // Depth cue toward the far colour.
        const s64 in1 = r * j1 * 16, in2 = g * j2 * 16, in3 = b * j3 * 16;
        j1 = gte_saturate(s32((f1 - in1) >> shift), -0x8000, 0x7FFF, flag, 1u << 24);
        j2 = gte_saturate(s32((f2 - in2) >> shift), -0x8000, 0x7FFF, flag, 1u << 23);
        j3 = gte_saturate(s32((f3 - in3) >> shift), -0x8000, 0x7FFF, flag, 1u << 22);
        m1 = s32((in1 + j1 * i0) >> shift);
        m2 = s32((in2 + j2 * i0) >> shift);
        m3 = s32((in3 + j3 * i0) >> shift);
        k1 = gte_saturate(m1, lo, 0x7FFF, flag, 1u << 24);
        k2 = gte_saturate(m2, lo, 0x7FFF, flag, 1u << 23);
        k3 = gte_saturate(m3, lo, 0x7FFF, flag, 1u << 22);
        const u32 entry = colour_channel(m1, flag, 1u << 21) | colour_channel(m2, flag, 1u << 20) << 8 |
                          colour_channel(m3, flag, 1u << 19) << 16 | code;
        s->rgb_fifo[0] = s->rgb_fifo[1];
        s->rgb_fifo[1] = s->rgb_fifo[2];
        s->rgb_fifo[2] = entry;
    }
    s->mac[1] = m1;
    s->mac[2] = m2;
    s->mac[3] = m3;
    s->ir[1] = s16(k1);
    s->ir[2] = s16(k2);
    s->ir[3] = s16(k3);
    s->flag = flag;
    gte_finish_flag(s);
}

void gte_ncds(GTEState* s, u32 cmd) {
    if (gte_fits30(s->bk) && gte_fits30(s->fc))
        ncd_small<1>(s, cmd);
    else
        command(s, [&] { gte_ncds_internal(s, s->v[0], cmd); });
}

// The triple forms: one worker per vertex, flags accumulated over all three.
template <typename Worker> static void each_vertex(GTEState* s, u32 cmd, Worker worker) {
    command(s, [&] {
        for (const GTEVec& v : s->v)
            worker(s, v, cmd);
    });
}

void gte_nct(GTEState* s, u32 cmd) { each_vertex(s, cmd, gte_ncs_internal); }
void gte_ncct(GTEState* s, u32 cmd) { each_vertex(s, cmd, gte_nccs_internal); }
void gte_ncdt(GTEState* s, u32 cmd) {
    if (gte_fits30(s->bk) && gte_fits30(s->fc))
        ncd_small<3>(s, cmd);
    else
        each_vertex(s, cmd, gte_ncds_internal);
}

void gte_cc(GTEState* s, u32 cmd) {
    command(s, [&] {
        light_color_block(s, cmd);
        color_output_block(s, cmd);
    });
}

void gte_cdp(GTEState* s, u32 cmd) {
    command(s, [&] {
        light_color_block(s, cmd);
        depth_cue_colour(s, cmd);
    });
}

void gte_dpcs(GTEState* s, u32 cmd) {
    command(s, [&] {
        const GTEColor c = s->rgbc;
        depth_cue_rgb(s, u32(c.r) | u32(c.g) << 8 | u32(c.b) << 16, cmd);
    });
}

void gte_dpct(GTEState* s, u32 cmd) {
    command(s, [&] {
        for (int i = 0; i < 3; i++)
            depth_cue_rgb(s, s->rgb_fifo[0], cmd);
    });
}

void gte_dpcl(GTEState* s, u32 cmd) { command(s, [&] { depth_cue_colour(s, cmd); }); }

void gte_intpl(GTEState* s, u32 cmd) {
    command(s, [&] {
        depth_cue_from_mac_block(s, s64(s->ir[1]) * 0x1000, s64(s->ir[2]) * 0x1000, s64(s->ir[3]) * 0x1000, cmd);
        gte_push_colour(s);
    });
}

} // namespace Corvane::GTE
