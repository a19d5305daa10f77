// PGXP's five CPU hooks: loads, stores, ALU operations, multiply/divide and COP2 transfers
// carry precise shadows (and, in CPU mode, the scalar of a whole register) along as the
// guest moves and combines values. The interpreter calls them after each instruction of
// the matching kind; native overlay modules get them in pgxp_hooks_table. Each returns at
// once unless PGXP is active, and none allocates (the checkpoint log may grow).
#include <cmath>

#include "runtime/gte/pgxp_internal.h"

using namespace pgxp_internal;

namespace {

// Values of the top six bits of an instruction word. OP_SPECIAL makes the decoders below go on to
// the low six bits, which the FN_ values name.
enum : u32 {
    OP_SPECIAL = 0x00, OP_ADDI = 0x08, OP_ADDIU = 0x09, OP_ANDI = 0x0C, OP_ORI = 0x0D, OP_XORI = 0x0E,
    OP_LUI = 0x0F, OP_COP2 = 0x12, OP_LH = 0x21, OP_LWL = 0x22, OP_LW = 0x23, OP_LHU = 0x25, OP_LWR = 0x26,
    OP_SB = 0x28, OP_SH = 0x29, OP_SWL = 0x2A, OP_SW = 0x2B, OP_SWR = 0x2E, OP_LWC2 = 0x32, OP_SWC2 = 0x3A,
};
enum : u32 {
    FN_SLL = 0x00, FN_SRL = 0x02, FN_SRA = 0x03, FN_SLLV = 0x04, FN_SRLV = 0x06, FN_SRAV = 0x07,
    FN_MFHI = 0x10, FN_MTHI = 0x11, FN_MFLO = 0x12, FN_MTLO = 0x13, FN_MULT = 0x18, FN_MULTU = 0x19,
    FN_DIV = 0x1A, FN_DIVU = 0x1B, FN_ADD = 0x20, FN_ADDU = 0x21, FN_SUB = 0x22, FN_SUBU = 0x23,
    FN_AND = 0x24, FN_OR = 0x25, FN_XOR = 0x26, FN_NOR = 0x27,
};

inline u32 f_rs(u32 w) { return (w >> 21) & 31; }
inline u32 f_rt(u32 w) { return (w >> 16) & 31; }
inline u32 f_rd(u32 w) { return (w >> 11) & 31; }
inline u32 sext16(u32 v) { return u32(s32(s16(v))); }
// True when v is a sign-extended halfword: 0xFFFFFFF0 passes, 0x0000FFF0 does not, since its upper
// half is not a copy of bit 15.
inline bool is_sext16(u32 v) { return v == sext16(v); }
inline s64 s64_of(u32 v) { return s64(s32(v)); }

// A half (0 low, 1 high) of a shadow and of a value.
inline u32 half_of(u32 v, int h) { return h ? v >> 16 : v & 0xFFFFu; }
inline u16 valid_bit(int h) { return h ? PGXP_FLAG_Y : PGXP_FLAG_X; }
// Marks a half whose precise value need not floor to its native coordinate. store_half and
// store_word set it when the scalar's floor differs, and the later consistency checks then use a
// wider window.
inline u16 derived_bit(int h) { return h ? PGXP_FLAG_Y_DERIVED : PGXP_FLAG_X_DERIVED; }
inline s32& precise_half(PGXPValue& s, int h) { return h ? s.y : s.x; }
inline s32 precise_half(const PGXPValue& s, int h) { return h ? s.y : s.x; }
// Everything that stops being true when half h is overwritten: its own validity and derived bits,
// plus depth and projection, which describe the whole vertex and so go with either half.
inline u16 half_bits(int h)
{
    return h ? PGXP_FLAG_Y | PGXP_FLAG_Z | PGXP_FLAG_PROJ | PGXP_FLAG_Y_DERIVED
             : PGXP_FLAG_X | PGXP_FLAG_Z | PGXP_FLAG_PROJ | PGXP_FLAG_X_DERIVED;
}

// s holds a valid half h whose native half agrees with v's.
inline bool half_matches(const PGXPValue& s, int h, u32 v)
{
    // Only half h is compared, so a store that changed the other half of the word does not cost
    // this one its precision.
    return current(s) && (s.flags & valid_bit(h)) && half_of(s.value, h) == half_of(v, h);
}

inline bool usable_depth(const PGXPValue& s) { return current(s) && (s.flags & PGXP_FLAG_Z) && s.z != 0; }

// The precise value of register r holding v (CPU mode), when there is one.
bool scalar_of(u32 r, u32 v, double* out)
{
    if (r == 0)
        return false;
    if (scalar_current(s_gpr_s[r], v)) {
        *out = s_gpr_s[r].scalar;
        return true;
    }
    // Without a matching scalar the register may still hold a coordinate loaded as a halfword,
    // whose fraction lives in the shadow.
    return quantity16(s_gpr[r], v, out);
}

// A scalar operand: the register's precise value, else its integer value.
inline double operand(u32 r, u32 v, bool* precise)
{
    double s;
    if (scalar_of(r, v, &s)) {
        *precise = true;
        return s;
    }
    return double(s32(v));
}

// Ends each scalar path: d gets s tied to the native result, or loses its old scalar so that a
// stale one cannot outlive the write. Register 0 and indices past LO are ignored.
void set_or_drop(u32 d, bool has, double s, u32 result)
{
    if (d == 0 || d > k_reg_lo)
        return;
    if (has)
        set_scalar(s_gpr_s[d], s, result);
    else
        drop(s_gpr_s[d]);
}

// Carries half h of operand s (value v) into dst for result r; false when it cannot.
bool carry_half(PGXPValue& dst, const PGXPValue& s, u32 v, u32 r, int h)
{
    if (!half_matches(s, h, v))
        return false;
    const u32 vh = half_of(v, h), rh = half_of(r, h);
    const s64 n = s16(vh), p = precise_half(s, h);
    // The distance from the native coordinate in 16.16 units, where 65536 is one pixel. A derived
    // half may lie just under one pixel below to just under two above, and a projection-preserved
    // one just under four below to just under five above. Any other half must have the native
    // value as its integer part.
    const s64 d = p - n * 65536;
    bool close;
    if (s.flags & derived_bit(h))
        close = d >= -0xFFFF && d <= 0x1FFFF;
    else if (g_pgxp_preserve_projection && clean11(vh))
        close = d >= -0x3FFFF && d <= 0x4FFFF;
    else
        close = (p >> 16) == n;
    // The operation may change only bits 11 to 15 of the half. A change in the low 11 bits moves
    // the coordinate itself, and the old fraction would no longer belong to it.
    if (!close || ((rh ^ vh) & 0x7FFu))
        return false;
    // Shifts the precise value by the same whole pixels as the native half. Masking 0x0805 with
    // 0x07FF gives 0x0005, and a precise 0x08058000 (2053.5) becomes 0x00058000 (5.5). The sum is
    // unsigned so that it may wrap.
    precise_half(dst, h) = s32(((rh - vh) << 16) + u32(p));
    dst.flags |= valid_bit(h) | (s.flags & derived_bit(h));
    return true;
}

// The bitwise rule: halves carried from either operand across AND, OR, XOR, NOR and the
// immediate forms, changed only above their 11-bit coordinates.
PGXPValue bitwise(const PGXPValue* a, u32 av, const PGXPValue* b, u32 bv, u32 r)
{
    PGXPValue dst = reset_value(r);
    // Puts the operand that has depth first. Where both could supply a half, this one then
    // supplies it, which gives the depth test below its best chance.
    if (!usable_depth(*a) && usable_depth(*b)) {
        std::swap(a, b);
        std::swap(av, bv);
    }
    int from[2];
    for (int h = 0; h < 2; h++) {
        from[h] = carry_half(dst, *a, av, r, h) ? 0 : carry_half(dst, *b, bv, r, h) ? 1 : -1;
        // A result half of zero is an exact coordinate even if no operand supplied it. Its from
        // entry stays -1, so it does not help to carry depth.
        if (from[h] < 0 && half_of(r, h) == 0) {
            precise_half(dst, h) = 0;
            dst.flags |= valid_bit(h);
        }
    }
    // Depth belongs to a whole vertex, so it passes on only when both halves came from one operand
    // and the other has no usable depth. Packing X from one register with Y from another gives a
    // precise pair without depth.
    if (from[0] >= 0 && from[0] == from[1]) {
        const PGXPValue& src = from[0] == 0 ? *a : *b;
        const PGXPValue& other = from[0] == 0 ? *b : *a;
        if (usable_depth(src) && !usable_depth(other)) {
            dst.z = src.z;
            dst.flags |= PGXP_FLAG_Z;
        }
    }
    return dst;
}

// rd of ADD, ADDU, SUB, SUBU: a move, or in CPU mode a sum whose low halves neither carry
// nor borrow.
PGXPValue add_sub(u32 rs, u32 rt, u32 first, u32 second, u32 result, bool sub)
{
    // Adding or subtracting register 0 is a move, so the shadow is copied in both modes. The case
    // 0 - rt is a negation and goes on to the arithmetic below.
    if (rt == 0)
        return copy_validated(s_gpr[rs], result);
    if (rs == 0 && !sub)
        return copy_validated(s_gpr[rt], result);
    const PGXPValue& a = s_gpr[rs];
    const PGXPValue& b = s_gpr[rt];
    const s32 lo = sub ? s32(first & 0xFFFF) - s32(second & 0xFFFF) : s32(first & 0xFFFF) + s32(second & 0xFFFF);
    const u32 whole = sub ? first - second : first + second;
    const bool any = half_matches(a, 0, first) || half_matches(a, 1, first) || half_matches(b, 0, second) ||
                     half_matches(b, 1, second);
    // The halves can be added separately only if nothing crosses bit 16. With low halves 0xFFFF
    // and 1, lo is 0x10000 and the carry would change Y, so the result falls back to its plain
    // native value.
    if (!s_cpu_mode || lo < 0 || lo > 0xFFFF || u32(lo) != (result & 0xFFFF) || whole != result || !any)
        return reset_value(result);
    PGXPValue dst = reset_value(result);
    dst.flags = PGXP_FLAG_X | PGXP_FLAG_Y;
    u32 part[2][2];
    for (int h = 0; h < 2; h++) {
        const bool am = half_matches(a, h, first), bm = half_matches(b, h, second);
        // A half without precision enters as its native value in 16.16, so one precise operand is
        // enough. With X halves 0x00208000 (32.5) and a native 1, the sum is 0x00218000 (33.5).
        part[0][h] = am ? u32(precise_half(a, h)) : (h ? first & 0xFFFF0000u : first << 16);
        part[1][h] = bm ? u32(precise_half(b, h)) : (h ? second & 0xFFFF0000u : second << 16);
        dst.flags |= (am ? a.flags & derived_bit(h) : 0) | (bm ? b.flags & derived_bit(h) : 0);
        precise_half(dst, h) = s32(sub ? part[0][h] - part[1][h] : part[0][h] + part[1][h]);
    }
    const u16 full = PGXP_FLAG_X | PGXP_FLAG_Y;
    // Depth is kept when a vertex with both halves valid is offset by something that has no depth
    // of its own. In a subtraction only the first operand can be that vertex.
    const bool a_full = current(a) && (a.flags & full) == full && a.value == first;
    const bool b_full = current(b) && (b.flags & full) == full && b.value == second;
    if (a_full && usable_depth(a) && !usable_depth(b)) {
        dst.z = a.z;
        dst.flags |= PGXP_FLAG_Z;
    } else if (!sub && b_full && usable_depth(b) && !usable_depth(a)) {
        dst.z = b.z;
        dst.flags |= PGXP_FLAG_Z;
    }
    return dst;
}

// rt of ADDIU/ADDI with a nonzero immediate k (CPU mode).
PGXPValue add_immediate(u32 rs, u32 first, s32 k, u32 result)
{
    const PGXPValue& a = s_gpr[rs];
    // k may be negative as long as the low half does not borrow: 0x0064 with k = -4 gives 0x0060
    // and passes, 0x0002 with k = -4 gives -2 and is refused.
    const s32 lo = s32(first & 0xFFFF) + k;
    const bool xm = half_matches(a, 0, first), ym = half_matches(a, 1, first);
    if (!s_cpu_mode || lo < 0 || lo > 0xFFFF || u32(lo) != (result & 0xFFFF) || first + u32(k) != result ||
        !(xm || ym))
        return reset_value(result);
    PGXPValue dst = reset_value(result);
    // The immediate moves X by whole pixels and keeps the fraction: 0x00648000 (100.5) with k = -4
    // becomes 0x00608000 (96.5). Y is taken over unchanged, as no borrow or carry reaches it.
    dst.x = s32((xm ? u32(a.x) : first << 16) + (u32(k) << 16));
    dst.y = ym ? a.y : s32(first & 0xFFFF0000u);
    dst.flags = PGXP_FLAG_X | PGXP_FLAG_Y | (xm ? a.flags & PGXP_FLAG_X_DERIVED : 0) |
                (ym ? a.flags & PGXP_FLAG_Y_DERIVED : 0);
    const u16 full = PGXP_FLAG_X | PGXP_FLAG_Y | PGXP_FLAG_Z;
    if ((a.flags & full) == full && a.value == first && a.z != 0) {
        dst.z = a.z;
        dst.flags |= PGXP_FLAG_Z;
    }
    return dst;
}

// rd of a shift by exactly 16 in CPU mode: the precise half moves to the other side.
PGXPValue shift16(const PGXPValue& t, u32 first, u32 result, bool right)
{
    PGXPValue dst = reset_value(result);
    if (!current(t))
        return dst;
    const int from = right ? 1 : 0, to = right ? 0 : 1;
    // The vacated half is exact: zero after a left shift, the sign or zero fill after a right one.
    // It is valid even when the moved half is not.
    precise_half(dst, to ^ 1) = right ? s32(result & 0xFFFF0000u) : 0;
    dst.flags = valid_bit(to ^ 1);
    if (half_matches(t, from, first)) {
        // Shifting 0x00000032 left by 16 with X at 0x00328000 (50.5) gives 0x00320000 with Y at
        // 0x00328000. The derived mark moves along, but depth does not.
        precise_half(dst, to) = precise_half(t, from);
        dst.flags |= valid_bit(to) | ((t.flags & derived_bit(from)) ? derived_bit(to) : 0);
    }
    return dst;
}

bool is_shift(u32 fn) { return fn <= FN_SRAV && fn != 1 && fn != 5; }

// The ALU hook, first step: the CPU-mode scalar of the destination.
void alu_scalar(u32 word, u32 result, u32 first, u32 second)
{
    const u32 op = word >> 26, rs = f_rs(word), rt = f_rt(word), rd = f_rd(word);
    double s = 0;
    bool has = false;
    u32 d;
    if (op != OP_SPECIAL) {
        d = rt;
        // The sum is compared in 64 bits, so a result that wrapped past the signed 32-bit range
        // loses its scalar. The immediate arrives in second and must already be sign-extended.
        if ((op == OP_ADDI || op == OP_ADDIU) && rs != 0 && s64_of(first) + s64_of(second) == s64_of(result) &&
            scalar_of(rs, first, &s)) {
            s += double(s32(second));
            has = true;
        }
        set_or_drop(d, has, s, result);
        return;
    }
    const u32 fn = word & 0x3F;
    d = rd;
    if (is_shift(fn)) {
        // For shifts, first is the value of rt and second the shift amount, of which five bits
        // count.
        const u32 n = second & 31;
        const bool left = fn == FN_SLL || fn == FN_SLLV;
        const bool logical_right = fn == FN_SRL || fn == FN_SRLV;
        if (rt != 0 && scalar_of(rt, first, &s)) {
            // A left shift keeps the scalar only if no significant bit is lost: 0x40000000 shifted
            // by 1 reads as a negative number, not as twice the value. A logical right shift of a
            // negative value is refused too, because the zero fill changes its sign.
            if (left)
                has = s64_of(first) * (s64(1) << n) == s64_of(result);
            else
                has = !(logical_right && (first & 0x80000000u));
            // Scaling the scalar keeps what the integer shift drops: 5 shifted right by 1 is 2 in
            // the register and 2.5 here.
            s = std::ldexp(s, left ? int(n) : -int(n));
        }
    } else if (fn == FN_MFHI || fn == FN_MFLO) {
        const PgxpScalar& src = s_gpr_s[fn == FN_MFHI ? k_reg_hi : k_reg_lo];
        has = scalar_current(src, result);
        s = src.scalar;
    } else if (fn == FN_MTHI || fn == FN_MTLO) {
        d = fn == FN_MTHI ? k_reg_hi : k_reg_lo;
        has = rs != 0 && scalar_of(rs, result, &s);
    } else if (fn >= FN_ADD && fn <= FN_SUBU) {
        const bool sub = fn >= FN_SUB;
        bool pa = false, pb = false;
        const double a = rs ? operand(rs, first, &pa) : 0.0, b = rt ? operand(rt, second, &pb) : 0.0;
        const s64 whole = sub ? s64_of(first) - s64_of(second) : s64_of(first) + s64_of(second);
        // At least one operand must have been precise, or the scalar would only repeat the
        // integer. The 64-bit comparison again rejects sums that wrapped.
        has = (pa || pb) && whole == s64_of(result);
        s = sub ? a - b : a + b;
    } else if (fn == FN_OR && (rs == 0 || rt == 0)) {
        has = rs == 0 ? scalar_of(rt, second, &s) : scalar_of(rs, first, &s);
    }
    set_or_drop(d, has, s, result);
}

// The ALU hook, second step: the shadow of the destination.
void alu_shadow(u32 word, u32 result, u32 first, u32 second)
{
    const u32 op = word >> 26, rs = f_rs(word), rt = f_rt(word), rd = f_rd(word);
    if (op != OP_SPECIAL) {
        if (rt == 0)
            return;
        switch (op) {
        case OP_ANDI: case OP_ORI: case OP_XORI: {
            PGXPValue dst = bitwise(&s_gpr[rs], first, &kNoShadow, second, result);
            // Completes a constant built by LUI and ORI: when the low half was zero, the immediate
            // is X exactly. LUI 0x0064 then ORI 0x0032 gives Y 0x00640000 and X 0x00320000.
            if (op == OP_ORI && (first & 0xFFFF) == 0 && !(dst.flags & PGXP_FLAG_X)) {
                dst.x = s32(second << 16);
                dst.flags |= PGXP_FLAG_X;
            }
            s_gpr[rt] = dst;
            return;
        }
        case OP_LUI: {
            PGXPValue dst = reset_value(result);
            dst.y = s32(result & 0xFFFF0000u);
            dst.flags = PGXP_FLAG_X | PGXP_FLAG_Y;
            s_gpr[rt] = dst;
            return;
        }
        case OP_ADDI: case OP_ADDIU:
            // An immediate of zero is a move and keeps the shadow even outside CPU mode, where
            // add_immediate would reset it.
            s_gpr[rt] = second == 0 ? copy_validated(s_gpr[rs], result) : add_immediate(rs, first, s32(second), result);
            return;
        default:
            s_gpr[rt] = reset_value(result);
            return;
        }
    }
    const u32 fn = word & 0x3F;
    if (fn == FN_MTHI || fn == FN_MTLO) {
        PGXPValue& d = s_gpr[fn == FN_MTHI ? k_reg_hi : k_reg_lo];
        d = s_cpu_mode && rs != 0 ? copy_validated(s_gpr[rs], result) : reset_value(result);
        return;
    }
    if (rd == 0)
        return;
    if (is_shift(fn)) {
        const PGXPValue t = s_gpr[rt];
        const bool right = !(fn == FN_SLL || fn == FN_SLLV);
        s_gpr[rd] = s_cpu_mode && (second & 31) == 16 ? shift16(t, first, result, right) : reset_value(result);
        return;
    }
    switch (fn) {
    case FN_MFHI: case FN_MFLO:
        s_gpr[rd] = s_cpu_mode ? copy_validated(s_gpr[fn == FN_MFHI ? k_reg_hi : k_reg_lo], result) : reset_value(result);
        return;
    case FN_ADD: case FN_ADDU: case FN_SUB: case FN_SUBU:
        s_gpr[rd] = add_sub(rs, rt, first, second, result, fn >= FN_SUB);
        return;
    case FN_AND: case FN_OR: case FN_XOR: case FN_NOR:
        // OR with register 0 is also a move, so it takes the whole-shadow copy instead of the
        // half-by-half rule in bitwise.
        if (fn == FN_OR && (rs == 0 || rt == 0)) {
            s_gpr[rd] = rs == 0 ? copy_validated(s_gpr[rt], result) : copy_validated(s_gpr[rs], result);
            return;
        }
        s_gpr[rd] = bitwise(&s_gpr[rs], first, &s_gpr[rt], second, result);
        return;
    default:
        s_gpr[rd] = reset_value(result);
        return;
    }
}

// The memory shadow of a store: merge a halfword or byte into `value`, dropping what that
// part of the word carried.
void merge_part(PGXPValue& m, u32 address, u32 data, u32 bytes)
{
    // Bytes are little-endian within the word. A byte stored at offset 2 replaces bits 16 to 23
    // and invalidates Y, while X stays usable because value is kept up to date.
    const u32 shift = (address & 3) * 8;
    const u32 mask = (bytes == 2 ? 0xFFFFu : 0xFFu) << shift;
    m.value = (m.value & ~mask) | ((data << shift) & mask);
    m.z = 0;
    m.flags &= ~half_bits((address >> 1) & 1);
}

void store_half(PGXPValue& m, u32 address, u32 rt, u32 value)
{
    const int h = (address >> 1) & 1;
    const u32 half = value & 0xFFFF;
    // A shadow that is not current starts afresh with the stored half in place; the other half
    // reads as zero but has no valid bit.
    if (!current(m))
        m = reset_value(h ? half << 16 : half);
    merge_part(m, address, half, 2);
    if (s_cpu_mode && rt != 0) {
        const PgxpScalar& sc = s_gpr_s[rt];
        // Only the low half of the register is compared, as only that is stored. The distance test
        // below then rejects a register whose full value does not fit: 0x00010005 lies 65536 away
        // from its stored half.
        if (sc.generation == s_gen && (u32(sc.native) & 0xFFFF) == half) {
            const double d = sc.scalar - double(s16(half));
            if (d > -1.0 && d < 2.0) {
                const double f = std::floor(sc.scalar);
                precise_half(m, h) = s32(std::floor(sc.scalar * 65536.0));
                // A scalar of 99.75 behind a stored 100 is kept as 0x0063C000. Its floor is 99, so
                // the half is marked derived and later passes the wider window.
                m.flags |= valid_bit(h) | (f != double(s16(half)) ? derived_bit(h) : 0);
                return;
            }
        }
    }
    const PGXPValue& r = s_gpr[rt];
    if (rt != 0 && current(r) && (r.flags & PGXP_FLAG_X) && (r.value & 0xFFFF) == half) {
        precise_half(m, h) = r.x;
        m.flags |= valid_bit(h) | ((r.flags & PGXP_FLAG_X_DERIVED) ? derived_bit(h) : 0);
    }
}

void store_word(PGXPValue& m, u32 rt, u32 value)
{
    m = rt != 0 ? copy_validated(s_gpr[rt], value) : reset_value(value);
    // A word that is a sign-extended halfword is treated as one 16-bit quantity, for which the
    // scalar replaces the copy just made. Any other word, such as a packed XY pair, keeps the
    // copied shadow.
    if (!s_cpu_mode || rt == 0 || !scalar_current(s_gpr_s[rt], value) || !is_sext16(value))
        return;
    const double s = s_gpr_s[rt].scalar, d = s - double(s32(value));
    if (!(d > -1.0 && d < 2.0))
        return;
    PGXPValue r = reset_value(value);
    r.x = s32(std::floor(s * 65536.0));
    r.y = s32(value & 0xFFFF0000u);
    r.flags = PGXP_FLAG_X | PGXP_FLAG_Y | (std::floor(s) != double(s32(value)) ? PGXP_FLAG_X_DERIVED : 0);
    m = r;
}

// The SXY FIFO mirror after a write to SXY2 or SXYP.
void mirror_sxy(u32 rd)
{
    if (rd == 15)
        s_gte[14] = s_gte[15];
    else if (rd == 14)
        s_gte[15] = s_gte[14];
}

} // namespace

void psx_pgxp_load(CPUState*, u32 word, u32 address, u32 value)
{
    if (!g_pgxp_active)
        return;
    const u32 op = word >> 26, rt = f_rt(word);
    if (rt == 0)
        return;
    // The old scalar described the value that the load has just replaced. Loads bring back
    // precision through the shadow only.
    drop(s_gpr_s[rt]);
    // LWL at byte offset 3 and LWR at offset 0 transfer the full word, so they count as LW. At
    // other offsets they merge with the old register and end in the plain reset below.
    if (op == OP_LW || (op == OP_LWL && (address & 3) == 3) || (op == OP_LWR && (address & 3) == 0)) {
        PGXPValue* m = mem_logged(address);
        s_gpr[rt] = m ? copy_validated(*m, value) : reset_value(value);
        return;
    }
    if (op == OP_LH || op == OP_LHU) {
        // The upper half of a loaded halfword is just sign or zero fill and so exact. X gets the
        // fraction of whichever memory half was addressed, if that half still matches.
        PGXPValue r = reset_value(value);
        r.y = s32(value & 0xFFFF0000u);
        r.flags = PGXP_FLAG_Y;
        u32 bit;
        const PGXPValue* m = mem_shadow(address, &bit);
        const int h = (address >> 1) & 1;
        if (m && current(*m) && (m->flags & valid_bit(h)) && half_of(m->value, h) == (value & 0xFFFF)) {
            r.x = precise_half(*m, h);
            r.flags = PGXP_FLAG_X | PGXP_FLAG_Y | ((m->flags & derived_bit(h)) ? PGXP_FLAG_X_DERIVED : 0);
        }
        s_gpr[rt] = r;
        return;
    }
    s_gpr[rt] = reset_value(value);
}

void psx_pgxp_store(CPUState*, u32 word, u32 address, u32 value)
{
    if (!g_pgxp_active)
        return;
    PGXPValue* m = mem_logged(address);
    if (!m)
        return;
    const u32 op = word >> 26, rt = f_rt(word);
    if (op == OP_SW || (op == OP_SWL && (address & 3) == 3) || (op == OP_SWR && (address & 3) == 0)) {
        store_word(*m, rt, value);
        // Recorded after the shadow is written, because the record includes the resulting flags
        // and coordinates.
        note_store(address, value, OP_SW, rt, m);
    } else if (op == OP_SH) {
        store_half(*m, address, rt, value);
        note_store(address, value, OP_SH, rt, m);
    } else if (op == OP_SB) {
        if (current(*m))
            merge_part(*m, address, value & 0xFF, 1);
    } else {
        m->generation = 0; // a partial SWL/SWR
    }
}

void psx_pgxp_alu(CPUState*, u32 word, u32 result, u32 first, u32 second)
{
    if (!g_pgxp_active)
        return;
    // The scalar step must run first. It may read the source shadows through scalar_of, and
    // alu_shadow overwrites one of them when the destination is also a source, as in ADDU with rd
    // equal to rs.
    if (s_cpu_mode)
        alu_scalar(word, result, first, second);
    alu_shadow(word, result, first, second);
}

void psx_pgxp_muldiv(CPUState*, u32 word, u32 hi, u32 lo, u32 rs_value, u32 rt_value)
{
    if (!g_pgxp_active)
        return;
    // Both results lose their old precision before any early return, so HI and LO cannot keep a
    // value from an earlier operation.
    s_gpr[k_reg_hi] = reset_value(hi);
    s_gpr[k_reg_lo] = reset_value(lo);
    drop(s_gpr_s[k_reg_hi]);
    drop(s_gpr_s[k_reg_lo]);
    const u32 fn = word & 0x3F, rs = f_rs(word), rt = f_rt(word);
    const bool is_unsigned = fn == FN_MULTU || fn == FN_DIVU;
    // Scalars are signed. An unsigned operation on an operand with bit 31 set would read it as
    // negative, so it gets no precise result.
    if (!s_cpu_mode || (is_unsigned && ((rs_value | rt_value) & 0x80000000u)))
        return;
    double a, b;
    const bool ha = scalar_of(rs, rs_value, &a), hb = scalar_of(rt, rt_value, &b);
    if (!ha && !hb)
        return;
    if (!ha)
        a = double(s32(rs_value));
    if (!hb)
        b = double(s32(rt_value));
    if (fn == FN_MULT || fn == FN_MULTU) {
        // LO gets the product only if it holds all of it: 0x10000 times 0x10000 leaves LO at 0 and
        // is skipped.
        if (s64_of(rs_value) * s64_of(rt_value) == s64_of(lo))
            set_scalar(s_gpr_s[k_reg_lo], a * b, lo);
    } else if (fn == FN_DIV || fn == FN_DIVU) {
        // Excludes a zero divisor, native or precise, and the one signed quotient that overflows.
        // A precise 7.5 divided by 2 leaves 3 in LO and 3.75 as its scalar; HI, the remainder,
        // gets none.
        if (rt_value != 0 && b != 0.0 && !(rs_value == 0x80000000u && rt_value == 0xFFFFFFFFu))
            set_scalar(s_gpr_s[k_reg_lo], a / b, lo);
    }
}

void psx_pgxp_cop2(CPUState*, u32 word, u32 value, u32 address)
{
    if (!g_pgxp_active)
        return;
    const u32 op = word >> 26, rt = f_rt(word), rd = f_rd(word);
    if (op == OP_SWC2) {
        if (PGXPValue* m = mem_logged(address)) {
            *m = copy_validated(s_gte[rt], value);
            note_store(address, value, OP_SWC2, rt, m);
        }
        return;
    }
    if (op == OP_LWC2) {
        PGXPValue* m = mem_logged(address);
        s_gte[rt] = m ? copy_validated(*m, value) : reset_value(value);
        drop(s_gte_s[rt]);
        mirror_sxy(rt);
        return;
    }
    // GTE commands share this opcode but have the top bit of the rs field set, so they reach the
    // default case and change nothing.
    if (op != OP_COP2)
        return;
    switch (f_rs(word)) {
    case 0: // MFC2
    case 2: // CFC2
        if (rt == 0)
            return;
        if (f_rs(word) == 2 && !s_cpu_mode) {
            s_gpr[rt] = reset_value(value);
            drop(s_gpr_s[rt]);
            return;
        } else {
            PGXPValue* src = f_rs(word) == 0 ? s_gte : s_gtc;
            PgxpScalar* src_s = f_rs(word) == 0 ? s_gte_s : s_gtc_s;
            s_gpr[rt] = copy_validated(src[rd], value);
            if (s_cpu_mode && scalar_current(src_s[rd], value))
                s_gpr_s[rt] = src_s[rd];
            else
                drop(s_gpr_s[rt]);
        }
        return;
    case 4: // MTC2
        s_gte[rd] = rt != 0 ? copy_validated(s_gpr[rt], value) : reset_value(value);
        drop(s_gte_s[rd]);
        // IR0 to IR3 take a scalar only if the value fits in 16 bits, since a wider one would not
        // survive the transfer unchanged.
        if (s_cpu_mode && rd >= 8 && rd <= 11 && rt != 0 && scalar_current(s_gpr_s[rt], value) && is_sext16(value))
            s_gte_s[rd] = s_gpr_s[rt];
        mirror_sxy(rd);
        return;
    case 6: // CTC2
        if (s_cpu_mode && rt != 0) {
            s_gtc[rd] = copy_validated(s_gpr[rt], value);
            if (scalar_current(s_gpr_s[rt], value))
                s_gtc_s[rd] = s_gpr_s[rt];
            else
                drop(s_gtc_s[rd]);
        } else {
            s_gtc[rd] = reset_value(value);
            drop(s_gtc_s[rd]);
        }
        return;
    default:
        return;
    }
}

// Filled by position, so the order must follow the fields of PgxpHooks.
const PgxpHooks pgxp_hooks_table = {psx_pgxp_load, psx_pgxp_store, psx_pgxp_alu, psx_pgxp_muldiv, psx_pgxp_cop2};
