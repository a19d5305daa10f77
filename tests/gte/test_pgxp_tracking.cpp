// PGXP tracking through interpreted code: hand-assembled sequences (constants built with
// LUI/ORI, loads and stores of words and halves, ADDU/ADDIU, shifts, DIV/MULTU, GTE moves
// and MVMVA) run by the interpreter, and the shadows they leave in registers, memory and
// the GTE registers, as the tracking rules give them.
#include <cmath>

#include "runtime/gte/gte.h"
#include "runtime/gte/pgxp.h"
#include "tests/dispatch/interp/interp_fixture.h"

namespace {

using namespace mips;

constexpr u32 D = 0x80180000u; // data word, addressed through s0
// Passed as the first argument of pgxp_debug_shadow, so the values must agree with the stores it
// selects.
constexpr int MEM = 0, GPR = 1, GTE = 2;
constexpr u32 k_any = 0xDEADBEEFu; // a value the case does not fix

// The value is put straight into the register file, which PGXP does not see, so the register has
// no current shadow. The SW case that expects a reset depends on this.
struct Seed {
    u32 reg, value;
};
struct Want {
    int kind;
    u32 index; // register number or guest address
    u32 value, flags;
    // 16.16 values of the low and high half. They are compared only when the matching flag is set,
    // so an entry with flags 2 has an x that is not checked.
    s32 x, y;
};
struct Case {
    const char* name;
    bool cpu_mode;
    std::vector<u32> code;
    std::vector<Seed> init;
    std::vector<Want> want;
    u32 poke = 0; // when set: RAM at D is changed behind PGXP's back to this after word poke_after
    // Counts instruction words, and K fills two of them. In the case that uses it, 3 is the point
    // after LUI, ORI and SW and before the LW.
    int poke_after = -1;
};

// A precise 16-bit constant in t0..: LUI then ORI makes both halves exact.
#define K(r, v) lui(r, (v) >> 16), ori(r, r, (v) & 0xFFFF)

// -15 / 2: lo = -7 with the real quotient -7.5, whose floor differs from -7 (derived).
const std::vector<u32> k_div_fraction = {K(t0, 0xFFFFFFF1u), addiu(t1, zero, 2), div_(t0, t1), mflo(t2),
                                         sw(t2, 0, s0)};

// MVMVA sf=1, RT x V0 with the given translation: RT11 = 0.5, V0 = (3, 0, 0) precise.
std::vector<u32> mvmva_code(u32 cv)
{
    // 0x800 is 0.5 in 4.12, so IR1 is really 0.5 * 3 = 1.5: the register gets 1 and the shadow
    // 0x18000. cv goes to bits 13 and 14, where 3 selects no translation and 2 the far colour.
    // That colour is set to 0 here, yet the command must still give no precise scalar.
    return {addiu(t1, zero, 0x800), ctc2(t1, 0), ctc2(zero, 1), ctc2(zero, 2), ctc2(zero, 3), ctc2(zero, 4),
            ctc2(zero, 21), ctc2(zero, 22), ctc2(zero, 23), K(t0, 3u), mtc2(t0, 0), mtc2(zero, 1),
            cop2(0x0080012u | cv << 13), mfc2(t2, 9), nop(), sw(t2, 0, s0)};
}

// With exact halves, 0x00120034 has x = 0x34 << 16 and y = 0x12 << 16. ADDU adds them separately,
// 0x34 + 0x02 and 0x12 + 0x01, which stops being right once the low half carries, as in 0xFFFF +
// 1; hence the reset. DIV keeps what the integer result loses: 7 / 2 leaves 3 in the register and
// 3.5 = 0x38000 in the shadow. For -15 / 2, -7.5 * 65536 = -491520. Flags 0 mean that no precise
// value is left.
const Case k_cases[] = {
    {"LUI then ORI gives both halves exact", true, {K(t0, 0x00120034u)}, {},
     {{GPR, t0, 0x00120034u, 0x03, 0x340000, 0x120000}}},
    {"LW and SW carry a word's shadow", false, {K(t0, 0x00120034u), sw(t0, 0, s0), lw(t1, 0, s0), nop()}, {},
     {{MEM, D, 0x00120034u, 0x03, 0x340000, 0x120000}, {GPR, t1, 0x00120034u, 0x03, 0x340000, 0x120000}}},
    {"LH of a derived low half gives flags 0x13", true,
     [] { auto c = k_div_fraction; c.push_back(lh(t3, 0, s0)); c.push_back(nop()); return c; }(), {},
     {{MEM, D, 0xFFFFFFF9u, 0x13, -491520, s32(0xFFFF0000u)}, {GPR, t3, 0xFFFFFFF9u, 0x13, -491520, s32(0xFFFF0000u)}}},
    {"LH of the high half takes its precision", false, {K(t0, 0x00120034u), sw(t0, 0, s0), lh(t1, 2, s0), nop()}, {},
     {{GPR, t1, 0x12, 0x03, 0x120000, 0}}},
    {"SW of a register without a current shadow resets the memory shadow", false,
     {K(t1, 0x00120034u), sw(t1, 0, s0), sw(t0, 0, s0)}, {{t0, 0x5678}}, {{MEM, D, 0x5678, 0, 0, 0}}},
    {"a load that finds the low half changed keeps y, drops x, in memory too", false,
     {K(t1, 0x00120034u), sw(t1, 0, s0), lw(t2, 0, s0), nop()}, {},
     {{MEM, D, 0x00120099u, 0x02, 0x340000, 0x120000}, {GPR, t2, 0x00120099u, 0x02, 0x340000, 0x120000}},
     0x00120099u, 3},
    {"ADDU of two registers without CPU mode resets rd", false, {K(t0, 0x00120034u), K(t1, 0x00010002u),
     addu(t2, t0, t1)}, {}, {{GPR, t2, 0x00130036u, 0, 0, 0}}},
    {"ADDU in CPU mode adds the halves", true, {K(t0, 0x00120034u), K(t1, 0x00010002u), addu(t2, t0, t1)}, {},
     {{GPR, t2, 0x00130036u, 0x03, 0x360000, 0x130000}}},
    {"ADDU in CPU mode with a carry out of the low half resets rd", true,
     {K(t0, 0x0012FFFFu), ori(t1, zero, 1), addu(t2, t0, t1)}, {}, {{GPR, t2, 0x00130000u, 0, 0, 0}}},
    {"ADDU with register 0 is a move", false, {K(t0, 0x00120034u), addu(t2, zero, t0)}, {},
     {{GPR, t2, 0x00120034u, 0x03, 0x340000, 0x120000}}},
    {"ADDIU in CPU mode moves x by the immediate", true, {K(t0, 0x00120034u), addiu(t1, t0, 5)}, {},
     {{GPR, t1, 0x00120039u, 0x03, 0x390000, 0x120000}}},
    {"SRL by 16 in CPU mode moves the high half's precision to x", true, {K(t0, 0x00120034u), srl(t1, t0, 16)}, {},
     {{GPR, t1, 0x12, 0x03, 0x120000, 0}}},
    {"SRL by 15 resets", true, {K(t0, 0x00120034u), srl(t1, t0, 15)}, {}, {{GPR, t1, 0x24, 0, 0, 0}}},
    {"SLL by 16 without CPU mode resets", false, {K(t0, 0x00120034u), sll(t1, t0, 16)}, {},
     {{GPR, t1, 0x00340000u, 0, 0, 0}}},
    {"DIV of precise operands gives a fractional quotient", true,
     {K(t0, 7u), addiu(t1, zero, 2), div_(t0, t1), mflo(t2), sw(t2, 0, s0)}, {},
     {{MEM, D, 3, 0x03, 0x38000, 0}}},
    {"DIV by zero gives none", true, {K(t0, 7u), div_(t0, zero), mflo(t2), sw(t2, 0, s0)}, {},
     {{MEM, D, 0xFFFFFFFFu, 0, 0, 0}}},
    {"MULT of a precise operand keeps the product", true,
     {K(t0, 7u), addiu(t1, zero, 3), mult(t0, t1), mflo(t2), sw(t2, 0, s0)}, {}, {{MEM, D, 21, 0x03, 21 << 16, 0}}},
    {"MULTU with an operand above 0x7FFFFFFF gives none", true,
     {K(t0, 0x80000000u), K(t1, 1u), multu(t0, t1), mflo(t2), sw(t2, 0, s0)}, {},
     {{MEM, D, 0x80000000u, 0, 0, 0}}},
    {"MTC2 to SXYP shifts the FIFO and mirrors SXY2", false,
     {K(t1, 0x00050006u), mtc2(t1, 14), K(t0, 0x00120034u), mtc2(t0, 15), nop()}, {},
     {{GTE, 13, 0x00050006u, 0x03, 0x60000, 0x50000}, {GTE, 14, 0x00120034u, 0x03, 0x340000, 0x120000},
      {GTE, 15, 0x00120034u, 0x03, 0x340000, 0x120000}}},
    {"SWC2 and LWC2 carry a GTE register's shadow", false,
     {K(t0, 0x00120034u), mtc2(t0, 14), nop(), swc2(14, 0, s0), lwc2(12, 0, s0), nop()}, {},
     {{MEM, D, 0x00120034u, 0x03, 0x340000, 0x120000}, {GTE, 12, 0x00120034u, 0x03, 0x340000, 0x120000}}},
    {"precise MVMVA gives IR1 its real value", true, mvmva_code(3), {}, {{MEM, D, 1, 0x03, 0x18000, 0}}},
    {"MVMVA with the far-colour translation gives no scalar", true, mvmva_code(2), {}, {{MEM, D, k_any, 0, 0, 0}}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PgxpTracking : public InterpTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        // The base fixture runs first so that PGXP is enabled on a machine already set up;
        // TearDown goes the other way round.
        InterpTest::SetUp();
        pgxp_set_enabled(1);
        // Makes shadows of an earlier case stale, since register and memory records are shared by
        // the whole process.
        pgxp_invalidate_all();
        // Bit 30 is CU2. Without it the GTE moves and commands would raise a coprocessor unusable
        // exception and the sequence would leave its path.
        cpu.cop0[PSX_COP0_SR] = 0x40000000u; // COP2 usable
    }
    void TearDown() override
    {
        pgxp_set_cpu_mode(0);
        pgxp_set_enabled(0);
        InterpTest::TearDown();
    }
};

TEST_P(PgxpTracking, LeavesTheExpectedShadows)
{
    const Case& c = GetParam();
    pgxp_set_cpu_mode(c.cpu_mode);
    // D starts from 0 so that a word left by the previous case cannot pass for a result. The
    // sequences reach it as offset 0 from s0.
    psx_write_word(D, 0);
    cpu.gpr[s0] = D;
    for (const Seed& s : c.init)
        cpu.gpr[s.reg] = s.value;
    for (size_t i = 0; i < c.code.size(); i++)
        psx_write_word(CODE + 4 * u32(i), c.code[i]);
    // The address just past the last word. run must return it, which shows that the sequence was
    // not left through an exception or a jump.
    const u32 stop = CODE + 4 * u32(c.code.size());
    u32 from = CODE;
    if (c.poke_after >= 0) {
        // Run up to the poke and change RAM with no store PGXP sees.
        from = CODE + 4 * u32(c.poke_after);
        ASSERT_EQ(run(CODE, from), from);
        // The mask turns D into the offset 0x180000 in the 2 MiB of RAM. Copying there bypasses
        // both the bus and the tracking, so the shadow still describes 0x00120034 when LW reads
        // 0x00120099: the high half agrees and keeps its y, the low half does not.
        std::memcpy(g_psx_ram + (D & 0x1FFFFFu), &c.poke, 4);
    }
    // Continues at the poke, or runs the whole sequence from CODE when there is none.
    ASSERT_EQ(run(from, stop), stop);
    for (const Want& w : c.want) {
        int current = 0;
        u32 value = 0, flags = 0;
        s32 x = 0, y = 0, z = 0;
        ASSERT_TRUE(pgxp_debug_shadow(w.kind, w.index, &current, &value, &flags, &x, &y, &z));
        SCOPED_TRACE(testing::Message() << "kind " << w.kind << " index 0x" << std::hex << w.index);
        // Holds for resets as well: they leave a current record with flags 0, not a stale one.
        EXPECT_TRUE(current);
        // The far-colour case fixes only the flags, so its word is left open.
        if (w.value != k_any) {
            EXPECT_EQ(value, w.value);
        }
        EXPECT_EQ(flags, w.flags);
        // The flags were compared just above, so a coordinate that should be precise but is not
        // has already failed there.
        if (flags & PGXP_FLAG_X) {
            EXPECT_EQ(x, w.x);
        }
        if (flags & PGXP_FLAG_Y) {
            EXPECT_EQ(y, w.y);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, PgxpTracking, ::testing::ValuesIn(k_cases), [](const auto& info) {
    // Turns the case name into a valid test name; names must remain distinct once punctuation and
    // spaces have become underscores.
    std::string n;
    for (const char* p = info.param.name; *p; p++)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

} // namespace
