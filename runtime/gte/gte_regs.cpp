// The GTE register file: canonical backing words in CPUState, MFC2/MTC2/CFC2/CTC2 semantics,
// and the unpack/write-back between the backing words and the working GTEState.
// Called by the COP2 instruction paths (gte_cop2.cpp) and by every command (gte_exec.cpp).
// Canonical form is what lets snapshots and lockstep compare the raw words.
#include <cstring>
#include <initializer_list>

#include "runtime/gte/gte.h"
#include "runtime/gte/gte_regs_inline.h"
#include "runtime/gte/gte_state.h"
#include "runtime/gte/pgxp.h"

namespace Corvane::GTE {

// The register file exists in two forms, with a set of moves for each: gte_mtc2, gte_mfc2,
// gte_ctc2 and gte_cfc2 work on the unpacked GTEState, and gte_read_data, gte_write_data,
// gte_read_ctrl and gte_write_ctrl on the raw words in CPUState. Unpack and write-back convert
// between them. In canonical words the signed 16-bit registers are sign-extended, the unsigned
// ones zero-extended, and the derived registers 15, 28, 29 and 31 agree with their sources. Writes
// to the raw words restore that form before storing, and report screen positions to PGXP outside a
// replay sandbox.
static u32 sext16(u32 v) { return gte_sext16(v); }
static u32 pair(s16 lo, s16 hi) { return u32(u16(lo)) | u32(u16(hi)) << 16; }

static void pack_matrix(const s16* m, u32* w) {
    // Eight elements fill four words, the even one in the low half on a little-endian host; the
    // ninth has a word to itself and is sign-extended.
    memcpy(w, m, 16);
    w[4] = u32(s32(m[8]));
}

static GTEColor colour_of(u32 w) { return gte_colour_of(w); }
static u32 word_of(GTEColor c) { return gte_word_of(c); }

void gte_state_unpack(const CPUState* cpu, GTEState* s) { gte_unpack_groups<GTE_G_ALL>(cpu, s); }

void gte_state_write_back(CPUState* cpu, const GTEState* s) {
    u32* d = cpu->gte_data;
    u32* c = cpu->gte_ctrl;
    for (int i = 0; i < 3; i++) {
        // Copies x and y together as one word, so they must stay the first two adjacent 16-bit
        // members of the vector.
        memcpy(&d[2 * i], &s->v[i], 4);
        d[2 * i + 1] = u32(s32(s->v[i].z));
        d[12 + i] = s->sxy[i];
        d[20 + i] = s->rgb_fifo[i];
        c[5 + i] = u32(s->tr[i]);
        c[13 + i] = u32(s->bk[i]);
        c[21 + i] = u32(s->fc[i]);
    }
    d[6] = word_of(s->rgbc);
    d[7] = s->otz;
    d[15] = s->sxyp;
    for (int i = 0; i < 4; i++) {
        d[8 + i] = u32(s32(s->ir[i]));
        d[16 + i] = s->sz[i];
        d[24 + i] = u32(s->mac[i]);
    }
    d[23] = s->res1;
    // Both colour registers are rebuilt from IR1 to IR3, whichever of those a command changed.
    d[28] = d[29] = gte_packed_colour(s->ir[1], s->ir[2], s->ir[3]);
    d[30] = s->lzcs;
    d[31] = s->lzcr;
    pack_matrix(s->rt, c + 0);
    pack_matrix(s->llm, c + 8);
    pack_matrix(s->lcm, c + 16);
    c[24] = u32(s->ofx);
    c[25] = u32(s->ofy);
    // H is held unsigned but its register word is sign-extended, so 0x8000 is stored as
    // 0xFFFF8000. gte_cfc2 returns the same form.
    c[26] = u32(s32(s16(s->h)));
    c[27] = u32(s32(s->dqa));
    c[28] = u32(s->dqb);
    c[29] = u32(s32(s->zsf3));
    c[30] = u32(s32(s->zsf4));
    c[31] = s->flag;
}

// ---- bare moves -------------------------------------------------------------------------

void gte_mtc2(GTEState* s, u32 index, u32 value) {
    switch (index) {
    case 0: case 2: case 4:
        s->v[index / 2].x = s16(value);
        s->v[index / 2].y = s16(value >> 16);
        break;
    case 1: case 3: case 5: s->v[index / 2].z = s16(value); break;
    case 6: s->rgbc = colour_of(value); break;
    case 7: s->otz = u16(value); break;
    case 8: case 9: case 10: case 11: s->ir[index - 8] = s16(value); break;
    case 12: case 13: s->sxy[index - 12] = value; break;
    // Register 15 reads back from sxyp, so a write to SXY2 has to update both.
    case 14: s->sxy[2] = s->sxyp = value; break;
    case 15:
        // Writing register 15 pushes the FIFO: the oldest position drops out. The moves must run
        // from oldest to newest, or one value would be copied through all the slots.
        s->sxy[0] = s->sxy[1];
        s->sxy[1] = s->sxy[2];
        s->sxy[2] = s->sxyp = value;
        break;
    case 16: case 17: case 18: case 19: s->sz[index - 16] = u16(value); break;
    case 20: case 21: case 22: s->rgb_fifo[index - 20] = value; break;
    case 23: s->res1 = value; break;
    case 24: case 25: case 26: case 27: s->mac[index - 24] = s32(value); break;
    case 28:
        // Each 5-bit field is scaled by 0x80, so 0x1F becomes 0xF80; bit 15 of the value is
        // ignored.
        s->ir[1] = s16((value & 0x1F) * 0x80);
        s->ir[2] = s16(((value >> 5) & 0x1F) * 0x80);
        s->ir[3] = s16(((value >> 10) & 0x1F) * 0x80);
        break;
    case 30:
        s->lzcs = value;
        // Counted at the write, so that reading register 31 is a plain load.
        s->lzcr = gte_leading_count(value);
        break;
    default: break; // ORGB, LZCR and indexes past the file ignore writes
    }
}

u32 gte_mfc2(const GTEState* s, u32 index) {
    switch (index) {
    case 0: case 2: case 4: return pair(s->v[index / 2].x, s->v[index / 2].y);
    case 1: case 3: case 5: return u32(s32(s->v[index / 2].z));
    case 6: return word_of(s->rgbc);
    case 7: return s->otz;
    case 8: case 9: case 10: case 11: return u32(s32(s->ir[index - 8]));
    case 12: case 13: case 14: return s->sxy[index - 12];
    case 15: return s->sxyp;
    case 16: case 17: case 18: case 19: return s->sz[index - 16];
    case 20: case 21: case 22: return s->rgb_fifo[index - 20];
    case 23: return s->res1;
    case 24: case 25: case 26: case 27: return u32(s->mac[index - 24]);
    case 28: case 29: return gte_packed_colour(s->ir[1], s->ir[2], s->ir[3]);
    case 30: return s->lzcs;
    case 31: return s->lzcr;
    default: return 0;
    }
}

void gte_ctc2(GTEState* s, u32 index, u32 value) {
    // Stores two neighbouring matrix elements; control register 2, for example, passes i = 4 and
    // sets elements 4 and 5.
    auto set_pair = [value](s16* m, int i) {
        m[i] = s16(value);
        m[i + 1] = s16(value >> 16);
    };
    switch (index) {
    case 0: case 1: case 2: case 3: set_pair(s->rt, 2 * int(index)); break;
    case 4: s->rt[8] = s16(value); break;
    case 5: case 6: case 7: s->tr[index - 5] = s32(value); break;
    case 8: case 9: case 10: case 11: set_pair(s->llm, 2 * int(index - 8)); break;
    case 12: s->llm[8] = s16(value); break;
    case 13: case 14: case 15: s->bk[index - 13] = s32(value); break;
    case 16: case 17: case 18: case 19: set_pair(s->lcm, 2 * int(index - 16)); break;
    case 20: s->lcm[8] = s16(value); break;
    case 21: case 22: case 23: s->fc[index - 21] = s32(value); break;
    case 24: s->ofx = s32(value); break;
    case 25: s->ofy = s32(value); break;
    case 26: s->h = u16(value); break;
    case 27: s->dqa = s16(value); break;
    case 28: s->dqb = s32(value); break;
    case 29: s->zsf3 = s16(value); break;
    case 30: s->zsf4 = s16(value); break;
    // Bits 0 to 11 cannot be set, and bit 31 is not taken from the value but summarizes bits 30 to
    // 23 and 18 to 13. Writing 0x00002FFF gives 0x80002000, while 0x00001FFF gives 0x00001000.
    case 31: s->flag = (value & 0x7FFFF000u) | (value & 0x7F87E000u ? 0x80000000u : 0); break;
    default: break;
    }
}

u32 gte_cfc2(const GTEState* s, u32 index) {
    auto get_pair = [](const s16* m, int i) { return pair(m[i], m[i + 1]); };
    switch (index) {
    case 0: case 1: case 2: case 3: return get_pair(s->rt, 2 * int(index));
    case 4: return u32(s32(s->rt[8]));
    case 5: case 6: case 7: return u32(s->tr[index - 5]);
    case 8: case 9: case 10: case 11: return get_pair(s->llm, 2 * int(index - 8));
    case 12: return u32(s32(s->llm[8]));
    case 13: case 14: case 15: return u32(s->bk[index - 13]);
    case 16: case 17: case 18: case 19: return get_pair(s->lcm, 2 * int(index - 16));
    case 20: return u32(s32(s->lcm[8]));
    case 21: case 22: case 23: return u32(s->fc[index - 21]);
    case 24: return u32(s->ofx);
    case 25: return u32(s->ofy);
    case 26: return u32(s32(s16(s->h)));
    case 27: return u32(s32(s->dqa));
    case 28: return u32(s->dqb);
    case 29: return u32(s32(s->zsf3));
    case 30: return u32(s32(s->zsf4));
    case 31: return s->flag;
    default: return 0;
    }
}

} // namespace Corvane::GTE

using namespace Corvane::GTE;

// ---- backing words in CPUState -----------------------------------------------------------

static u32 backing_colour(const u32* d) { return gte_packed_colour(s16(d[9]), s16(d[10]), s16(d[11])); }

// The control registers that hold one signed-extended 16-bit value: the ninth element of each
// matrix, H, DQA, ZSF3 and ZSF4.
static bool ctrl_is_s16(u32 index) {
    return index == 4 || index == 12 || index == 20 || index == 26 || index == 27 || index == 29 ||
           index == 30;
}

// Brings raw words of any origin into the form gte_state_write_back produces for these registers,
// so equal states compare equal word by word. Running it again changes nothing. FLAG is left as it
// is.
void gte_cpu_canonicalize_backing(CPUState* cpu) {
    u32* d = cpu->gte_data;
    u32* c = cpu->gte_ctrl;
    d[7] &= 0xFFFF;
    for (int i = 16; i < 20; i++)
        d[i] &= 0xFFFF;
    d[1] = sext16(d[1]);
    d[3] = sext16(d[3]);
    d[5] = sext16(d[5]);
    for (int i = 8; i < 12; i++)
        d[i] = sext16(d[i]);
    // Register 14 is the source here; whatever stood in 15 is lost.
    d[15] = d[14];
    d[28] = d[29] = backing_colour(d);
    d[31] = gte_leading_count(d[30]);
    for (u32 i : {4u, 12u, 20u, 26u, 27u, 29u, 30u})
        c[i] = sext16(c[i]);
}

u32 gte_read_data(CPUState* cpu, u32 index) {
    const u32* d = cpu->gte_data;
    // The derived registers are computed from their sources at each read, so a stale stored copy
    // is never returned. The others come back as stored.
    switch (index) {
    case 15: return d[14];
    case 28: case 29: return backing_colour(d);
    case 31: return gte_leading_count(d[30]);
    default: return index < 32 ? d[index] : 0;
    }
}

void gte_write_data(CPUState* cpu, u32 index, u32 value) {
    // Done before the index is looked at, so even a write that is then ignored leaves the words
    // canonical.
    gte_cpu_canonicalize_backing(cpu);
    u32* d = cpu->gte_data;
    switch (index) {
    case 1: case 3: case 5: case 8: d[index] = sext16(value); break;
    case 9: case 10: case 11:
        d[index] = sext16(value);
        // IR1 to IR3 feed the packed colour, so its two words must follow at once; IR0 above does
        // not take part.
        d[28] = d[29] = backing_colour(d);
        break;
    case 7: case 16: case 17: case 18: case 19: d[index] = value & 0xFFFF; break;
    case 12: case 13:
        d[index] = value;
        if (!gte_replay_sandbox_active())
            pgxp_gte_reg_written(index, value);
        break;
    case 14:
        d[14] = d[15] = value;
        if (!gte_replay_sandbox_active())
            pgxp_gte_reg_written(14, value);
        break;
    case 15:
        // The shift must come before the store. PGXP is given index 15 rather than 14, which tells
        // a push from an overwrite of SXY2.
        d[12] = d[13];
        d[13] = d[14];
        d[14] = d[15] = value;
        if (!gte_replay_sandbox_active())
            pgxp_gte_reg_written(15, value);
        break;
    case 28:
        d[9] = (value & 0x1F) * 0x80;
        d[10] = ((value >> 5) & 0x1F) * 0x80;
        d[11] = ((value >> 10) & 0x1F) * 0x80;
        // The colour words can be set directly, since the IR values just written pack back into
        // the same 15 bits.
        d[28] = d[29] = value & 0x7FFF;
        break;
    case 29: break; // ORGB is read-only; the canonical pass above already recomputed it
    case 30:
        d[30] = value;
        d[31] = gte_leading_count(value);
        break;
    case 31: break; // LZCR follows LZCS
    default:
        // Plain 32-bit registers are stored unchanged; the test keeps larger indexes out of the
        // array.
        if (index < 32)
            d[index] = value;
        break;
    }
}

u32 gte_read_ctrl(CPUState* cpu, u32 index) {
    if (index >= 32)
        return 0;
    u32 w = cpu->gte_ctrl[index];
    return ctrl_is_s16(index) ? sext16(w) : w;
}

void gte_write_ctrl(CPUState* cpu, u32 index, u32 value) {
    gte_cpu_canonicalize_backing(cpu);
    if (index >= 32)
        return;
    // The same FLAG rule as in gte_ctc2, so both forms of the register agree after equal writes.
    if (index == 31)
        value = (value & 0x7FFFF000u) | (value & 0x7F87E000u ? 0x80000000u : 0);
    else if (ctrl_is_s16(index))
        value = sext16(value);
    cpu->gte_ctrl[index] = value;
}
