// Partial unpack and write-back between CPUState's backing words and a GTEState, by
// register group: a command unpacks only the groups it reads or writes and writes back
// only those it writes; every other word just gets its canonical fixup, so the backing
// words end exactly as a full unpack and write-back would leave them.
// Used by gte_regs.cpp (the full forms) and the command dispatch (gte_exec.cpp).
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#include "runtime/gte/gte_math.h"
#include "runtime/gte/pgxp.h"

namespace Corvane::GTE {

// Register groups. Commands never write control registers other than FLAG, which every
// command sets afresh, so the control groups are only ever unpacked.
constexpr u32 GTE_G_V = 1u << 0;     // VXY0-2, VZ0-2 (data 0-5)
constexpr u32 GTE_G_RGBC = 1u << 1;  // data 6
constexpr u32 GTE_G_OTZ = 1u << 2;   // data 7
constexpr u32 GTE_G_IR = 1u << 3;    // IR0-3 (data 8-11; IRGB/ORGB follow them)
constexpr u32 GTE_G_SXY = 1u << 4;   // SXY0-2, SXYP (data 12-15)
constexpr u32 GTE_G_SZ = 1u << 5;    // SZ0-3 (data 16-19)
constexpr u32 GTE_G_RGB = 1u << 6;   // RGB0-2, RES1 (data 20-23)
constexpr u32 GTE_G_MAC = 1u << 7;   // MAC0-3 (data 24-27)
constexpr u32 GTE_G_LZC = 1u << 8;   // LZCS, LZCR (data 30-31)
constexpr u32 GTE_G_RT = 1u << 9;    // rotation (control 0-4)
constexpr u32 GTE_G_TR = 1u << 10;   // control 5-7
constexpr u32 GTE_G_LLM = 1u << 11;  // control 8-12
constexpr u32 GTE_G_BK = 1u << 12;   // control 13-15
constexpr u32 GTE_G_LCM = 1u << 13;  // control 16-20
constexpr u32 GTE_G_FC = 1u << 14;   // control 21-23
constexpr u32 GTE_G_PROJ = 1u << 15; // OFX, OFY, H, DQA, DQB (control 24-28)
constexpr u32 GTE_G_ZSF = 1u << 16;  // control 29-30
constexpr u32 GTE_G_FLAG = 1u << 17; // control 31
constexpr u32 GTE_G_ALL = (1u << 18) - 1;

GTE_INLINE u32 gte_sext16(u32 v) { return u32(s32(s16(v))); }

// Four words of i16 pairs (first entry low) are the first eight entries in memory order on a
// little-endian host, so a matrix moves as one block plus its ninth entry.
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(GTEState, sxyp) == offsetof(GTEState, sxy) + 12);
static_assert(offsetof(GTEState, res1) == offsetof(GTEState, rgb_fifo) + 12);
static_assert(offsetof(GTEState, ofy) == offsetof(GTEState, ofx) + 4);

GTE_INLINE void gte_unpack_matrix(const u32* w, s16* m) {
    memcpy(m, w, 16);
    m[8] = s16(w[4]);
}

GTE_INLINE GTEColor gte_colour_of(u32 w) { return GTEColor{u8(w), u8(w >> 8), u8(w >> 16), u8(w >> 24)}; }
GTE_INLINE u32 gte_word_of(GTEColor c) { return u32(c.r) | u32(c.g) << 8 | u32(c.b) << 16 | u32(c.code) << 24; }

template <u32 G> GTE_INLINE void gte_unpack_groups(const CPUState* cpu, GTEState* s) {
    const u32* d = cpu->gte_data;
    const u32* c = cpu->gte_ctrl;
    if (G & GTE_G_V)
        for (int i = 0; i < 3; i++) {
            memcpy(&s->v[i], &d[2 * i], 4);
            s->v[i].z = s16(d[2 * i + 1]);
        }
    if (G & GTE_G_RGBC)
        s->rgbc = gte_colour_of(d[6]);
    if (G & GTE_G_OTZ)
        s->otz = u16(d[7]);
    if (G & GTE_G_IR)
        for (int i = 0; i < 4; i++)
            s->ir[i] = s16(d[8 + i]);
    if (G & GTE_G_SXY)
        memcpy(s->sxy, &d[12], 16);
    if (G & GTE_G_SZ)
        for (int i = 0; i < 4; i++)
            s->sz[i] = u16(d[16 + i]);
    if (G & GTE_G_RGB)
        memcpy(s->rgb_fifo, &d[20], 16);
    if (G & GTE_G_MAC)
        memcpy(s->mac, &d[24], 16);
    if (G & GTE_G_LZC) {
        s->lzcs = d[30];
        s->lzcr = gte_leading_count(d[30]);
    }
    if (G & GTE_G_RT)
        gte_unpack_matrix(c + 0, s->rt);
    if (G & GTE_G_TR)
        memcpy(s->tr, &c[5], 12);
    if (G & GTE_G_LLM)
        gte_unpack_matrix(c + 8, s->llm);
    if (G & GTE_G_BK)
        memcpy(s->bk, &c[13], 12);
    if (G & GTE_G_LCM)
        gte_unpack_matrix(c + 16, s->lcm);
    if (G & GTE_G_FC)
        memcpy(s->fc, &c[21], 12);
    if (G & GTE_G_PROJ) {
        memcpy(&s->ofx, &c[24], 8);
        s->h = u16(c[26]);
        s->dqa = s16(c[27]);
        s->dqb = s32(c[28]);
    }
    if (G & GTE_G_ZSF) {
        s->zsf3 = s16(c[29]);
        s->zsf4 = s16(c[30]);
    }
    if (G & GTE_G_FLAG)
        s->flag = c[31] & 0x7FFFF000u;
}

// Writes the data groups W from the record and FLAG; brings every other word into canonical
// form in place. Groups the commands never write (vectors, RGBC, LZCS, the control words) are
// only fixed up: a command cannot change them.
template <u32 W> GTE_INLINE void gte_write_groups(CPUState* cpu, const GTEState* s) {
    u32* d = cpu->gte_data;
    u32* c = cpu->gte_ctrl;
    d[1] = gte_sext16(d[1]);
    d[3] = gte_sext16(d[3]);
    d[5] = gte_sext16(d[5]);
    d[7] = W & GTE_G_OTZ ? s->otz : d[7] & 0xFFFF;
    if (W & GTE_G_IR) {
        for (int i = 0; i < 4; i++)
            d[8 + i] = u32(s32(s->ir[i]));
        d[28] = d[29] = gte_packed_colour(s->ir[1], s->ir[2], s->ir[3]);
    } else {
        for (int i = 8; i < 12; i++)
            d[i] = gte_sext16(d[i]);
        d[28] = d[29] = gte_packed_colour(s16(d[9]), s16(d[10]), s16(d[11]));
    }
    if (W & GTE_G_SXY)
        memcpy(&d[12], s->sxy, 16);
    for (int i = 0; i < 4; i++)
        d[16 + i] = W & GTE_G_SZ ? s->sz[i] : d[16 + i] & 0xFFFF;
    if (W & GTE_G_RGB)
        memcpy(&d[20], s->rgb_fifo, 16);
    if (W & GTE_G_MAC)
        memcpy(&d[24], s->mac, 16);
    d[31] = gte_leading_count(d[30]);
    c[4] = gte_sext16(c[4]);
    c[12] = gte_sext16(c[12]);
    c[20] = gte_sext16(c[20]);
    c[26] = gte_sext16(c[26]);
    c[27] = gte_sext16(c[27]);
    c[29] = gte_sext16(c[29]);
    c[30] = gte_sext16(c[30]);
    c[31] = s->flag;
}

// One command on a local record holding only the groups Use, then the PGXP end-of-command
// note and the write-back of the groups Out. Inlined with its body, the record never has to
// exist in memory: its fields become the body's registers.
// PGXP's note, called only while PGXP is on (it does nothing otherwise).
GTE_INLINE void gte_note_op_end(u32 op) {
    if (pgxp_active())
        pgxp_gte_op_end(op);
}
template <u32 Use, u32 Out, typename Body> GTE_INLINE void gte_run_on_cpu(CPUState* cpu, u32 cmd, Body body) {
    GTEState s;
    gte_unpack_groups<Use>(cpu, &s);
    body(&s);
    gte_note_op_end(cmd & 0x3F);
    gte_write_groups<Out>(cpu, &s);
}

// Groups of the lighting and colour commands.
constexpr u32 GTE_USE_LIGHT = GTE_G_V | GTE_G_LLM | GTE_G_BK | GTE_G_LCM;
constexpr u32 GTE_USE_COLOUR = GTE_G_RGBC | GTE_G_IR | GTE_G_MAC | GTE_G_RGB;
constexpr u32 GTE_OUT_COLOUR = GTE_G_IR | GTE_G_MAC | GTE_G_RGB;

} // namespace Corvane::GTE
