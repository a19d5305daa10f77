// Lighting and colour commands: NCS/NCT, NCCS/NCCT, NCDS/NCDT, CC, CDP and the depth-cue
// interpolations DPCS, DPCT, DPCL, INTPL, built from four blocks (light transform, light
// colour, colour output, depth cue). Called by the command dispatch (gte_exec.cpp).
// No enhancement hooks: these are the console's arithmetic only.
#include "runtime/gte/gte_math.h"
#include "runtime/gte/gte_regs_inline.h"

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
// What NCDS/NCDT read, from a record or straight from the backing words (with the unpack's
// truncations), and what they produce.
struct NcdRecordIn {
    const GTEState* s;
    s64 l(int k) const { return s->llm[k]; }
    s64 c(int k) const { return s->lcm[k]; }
    s64 b(int k) const { return s->bk[k]; }
    s64 f(int k) const { return s->fc[k]; }
    s64 v(int i, int j) const { return j == 0 ? s->v[i].x : j == 1 ? s->v[i].y : s->v[i].z; }
    s64 rgb(int j) const { return j == 0 ? s->rgbc.r : j == 1 ? s->rgbc.g : s->rgbc.b; }
    u32 code() const { return u32(s->rgbc.code) << 24; }
    s64 ir0() const { return s->ir[0]; }
    u32 fifo(int k) const { return s->rgb_fifo[k]; }
};

// Matrix words hold i16 pairs, first entry in the low half.
struct NcdWordsIn {
    const u32* d;
    const u32* w;
    static s64 entry(const u32* m, int k) { return k < 8 ? s16(m[k >> 1] >> (k & 1) * 16) : s16(m[4]); }
    s64 l(int k) const { return entry(w + 8, k); }
    s64 c(int k) const { return entry(w + 16, k); }
    s64 b(int k) const { return s32(w[13 + k]); }
    s64 f(int k) const { return s32(w[21 + k]); }
    s64 v(int i, int j) const { return j == 2 ? s16(d[2 * i + 1]) : s16(d[2 * i] >> j * 16); }
    s64 rgb(int j) const { return d[6] >> j * 8 & 0xFF; }
    u32 code() const { return d[6] & 0xFF000000u; }
    s64 ir0() const { return s16(d[8]); }
    u32 fifo(int k) const { return d[20 + k]; }
};

struct NcdOut {
    u32 rgb[3];
    s32 mac[3], ir[3];
    u32 flag;
};

template <int Count, int shift, s32 lo, class In> static GTE_INLINE void ncd_kernel(const In& in, NcdOut& out) {
    const s64 b1 = in.b(0) * 0x1000, b2 = in.b(1) * 0x1000, b3 = in.b(2) * 0x1000;
    const s64 f1 = in.f(0) * 0x1000, f2 = in.f(1) * 0x1000, f3 = in.f(2) * 0x1000;
    const s64 r = in.rgb(0), g = in.rgb(1), bl = in.rgb(2), i0 = in.ir0();
    u32 flag = 0;
    s64 j1[Count], j2[Count], j3[Count], p1[Count], p2[Count], p3[Count];
    s32 m1[Count], m2[Count], m3[Count];
    u32 rgb[Count];
    // Step by step over the vertices, so that their long dependency chains overlap.
#pragma GCC unroll 3
    for (int i = 0; i < Count; i++) { // light transform
        const s64 vx = in.v(i, 0), vy = in.v(i, 1), vz = in.v(i, 2);
        j1[i] = gte_saturate(s32((in.l(0) * vx + in.l(1) * vy + in.l(2) * vz) >> shift), lo, 0x7FFF, flag, 1u << 24);
        j2[i] = gte_saturate(s32((in.l(3) * vx + in.l(4) * vy + in.l(5) * vz) >> shift), lo, 0x7FFF, flag, 1u << 23);
        j3[i] = gte_saturate(s32((in.l(6) * vx + in.l(7) * vy + in.l(8) * vz) >> shift), lo, 0x7FFF, flag, 1u << 22);
    }
#pragma GCC unroll 3
    for (int i = 0; i < Count; i++) { // light colour
        const s64 a1 = j1[i], a2 = j2[i], a3 = j3[i];
        j1[i] = gte_saturate(s32((b1 + in.c(0) * a1 + in.c(1) * a2 + in.c(2) * a3) >> shift), lo, 0x7FFF, flag, 1u << 24);
        j2[i] = gte_saturate(s32((b2 + in.c(3) * a1 + in.c(4) * a2 + in.c(5) * a3) >> shift), lo, 0x7FFF, flag, 1u << 23);
        j3[i] = gte_saturate(s32((b3 + in.c(6) * a1 + in.c(7) * a2 + in.c(8) * a3) >> shift), lo, 0x7FFF, flag, 1u << 22);
    }
#pragma GCC unroll 3
    for (int i = 0; i < Count; i++) { // depth cue toward the far colour
        p1[i] = r * j1[i] * 16;
        p2[i] = g * j2[i] * 16;
        p3[i] = bl * j3[i] * 16;
        j1[i] = gte_saturate(s32((f1 - p1[i]) >> shift), -0x8000, 0x7FFF, flag, 1u << 24);
        j2[i] = gte_saturate(s32((f2 - p2[i]) >> shift), -0x8000, 0x7FFF, flag, 1u << 23);
        j3[i] = gte_saturate(s32((f3 - p3[i]) >> shift), -0x8000, 0x7FFF, flag, 1u << 22);
        m1[i] = s32((p1[i] + j1[i] * i0) >> shift);
        m2[i] = s32((p2[i] + j2[i] * i0) >> shift);
        m3[i] = s32((p3[i] + j3[i] * i0) >> shift);
    }
#pragma GCC unroll 3
    for (int i = 0; i < Count; i++) {
        j1[i] = gte_saturate(m1[i], lo, 0x7FFF, flag, 1u << 24);
        j2[i] = gte_saturate(m2[i], lo, 0x7FFF, flag, 1u << 23);
        j3[i] = gte_saturate(m3[i], lo, 0x7FFF, flag, 1u << 22);
        rgb[i] = colour_channel(m1[i], flag, 1u << 21) | colour_channel(m2[i], flag, 1u << 20) << 8 |
                 colour_channel(m3[i], flag, 1u << 19) << 16 | in.code();
    }
    // The colour FIFO after Count pushes.
    const u32 fifo[6] = {0, in.fifo(1), in.fifo(2), rgb[0], rgb[Count > 1 ? 1 : 0], rgb[Count - 1]};
    for (int k = 0; k < 3; k++)
        out.rgb[k] = fifo[k + Count];
    const int last = Count - 1;
    out.mac[0] = m1[last];
    out.mac[1] = m2[last];
    out.mac[2] = m3[last];
    out.ir[0] = s32(j1[last]);
    out.ir[1] = s32(j2[last]);
    out.ir[2] = s32(j3[last]);
    out.flag = flag & GTE_FLAG_ERROR_MASK ? flag | GTE_FLAG_ERROR : flag;
}

template <int Count, class In> static GTE_INLINE void ncd_kernel(const In& in, NcdOut& out, u32 cmd) {
    gte_with_shift_lo(cmd, [&]<int Shift, s32 Lo>() { ncd_kernel<Count, Shift, Lo>(in, out); });
}

template <int Count> static void ncd_small(GTEState* s, u32 cmd) {
    const NcdRecordIn in{s};
    NcdOut out;
    ncd_kernel<Count>(in, out, cmd);
    for (int k = 0; k < 3; k++) {
        s->rgb_fifo[k] = out.rgb[k];
        s->mac[k + 1] = out.mac[k];
        s->ir[k + 1] = s16(out.ir[k]);
    }
    s->flag = out.flag;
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

// NCDS/NCDT from and to the backing words. In range (background and far colours under 2^30)
// the kernel reads the words and writes its results back directly, with the same canonical
// fixups a write-back of its groups does; otherwise the command runs on a record.
static bool ncd_in_range(const u32* c) {
    return gte_fits30(s32(c[13])) && gte_fits30(s32(c[14])) && gte_fits30(s32(c[15])) && gte_fits30(s32(c[21])) &&
           gte_fits30(s32(c[22])) && gte_fits30(s32(c[23]));
}

template <int Count> static void ncd_on_cpu(CPUState* cpu, u32 cmd) {
    u32* d = cpu->gte_data;
    u32* c = cpu->gte_ctrl;
    if (!ncd_in_range(c)) {
        gte_run_on_cpu<GTE_USE_COLOUR | GTE_USE_LIGHT | GTE_G_FC, GTE_OUT_COLOUR>(cpu, cmd, [cmd](GTEState* s) {
            if (Count == 3)
                gte_ncdt(s, cmd);
            else
                gte_ncds(s, cmd);
        });
        return;
    }
    const NcdWordsIn in{d, c};
    NcdOut out;
    ncd_kernel<Count>(in, out, cmd);
    gte_note_op_end(cmd & 0x3F);
    GTEState s;
    s.ir[0] = s16(d[8]);
    memcpy(s.rgb_fifo, out.rgb, 12);
    s.res1 = d[23];
    s.mac[0] = s32(d[24]);
    for (int k = 0; k < 3; k++) {
        s.mac[k + 1] = out.mac[k];
        s.ir[k + 1] = s16(out.ir[k]);
    }
    s.flag = out.flag;
    gte_write_groups<GTE_OUT_COLOUR>(cpu, &s);
}

void gte_ncds_on_cpu(CPUState* cpu, u32 cmd) { ncd_on_cpu<1>(cpu, cmd); }
void gte_ncdt_on_cpu(CPUState* cpu, u32 cmd) { ncd_on_cpu<3>(cpu, cmd); }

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
