// Output side of recomp: one C++ translation unit holding a function per guest function
// (prologue with the resume switch, blocks with their fetch and cycle steps, exits that
// leave the next address in pc, the epilogue), then the dispatch tables; stubs for the
// entries listed but not translated. Game flavour: func_XXXXXXXX keyed by KSEG0 address,
// alias bodies with a wrapper per alias entry, the game's index, rows and code ranges, and
// after each instruction the PGXP notification the interpreter makes for it; the mod
// runtime's hooks at the entry of the functions and before the instructions the site list
// names.
// BIOS flavour: <prefix>func_KEY keyed by physical address, resume wrappers, alignment and
// overflow checks, the escape at a register-state restore (longjmp), and a sorted
// dispatch table with the stubs. Code that runs where it lies only.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <optional>

#include <zlib.h>

#include "runtime/dispatch/mips_decode.h"
#include "tools/recomp/recomp.h"

namespace recomp {

namespace {

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
// Whole, however long: an emitted line cut short would not compile (or worse, would).
std::string fmt(const char* f, ...)
{
    va_list ap, again;
    va_start(ap, f);
    va_copy(again, ap);
    const int n = vsnprintf(nullptr, 0, f, ap);
    va_end(ap);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0)
        vsnprintf(&out[0], size_t(n) + 1, f, again);
    va_end(again);
    return out;
}

struct Emitter {
    const Options& opt;
    const Image& img;
    const std::vector<Function>& fns;
    const std::set<u32> stubs;
    const WsSites& ws;
    bool bios;
    std::string out;
    std::set<u32> starts;

    // Per function being emitted.
    const Function* f = nullptr;
    bool uses_jr = false;

    // The run being collected: plain instructions whose steps, from the quiet state, are
    // one issue cycle each (see emit_run).
    struct RunInsn {
        u32 pc;
        u32 mask;
        std::string effect; // with its PGXP notification (the stepping path)
        std::string quiet;  // without (the quiet path, taken only while PGXP is off)
        const char* name;
    };
    std::vector<RunInsn> pending_run;
    u32 last_load = 0;       // address of the last timed load since the state was last read
    bool requalify = false;  // a run after it may find the state quiet again
    // The load scoreboard as the translator follows it from a load that reports its quiet
    // path (ld): while ld holds at run time the state is this one, so the runs, loads and
    // store steps after it charge constants and leave constants (their other paths keep
    // the state exact too, or clear ld). Index 32 is the sink, which right after that load
    // still holds the latency of the state before it, unknown here, until a promotion into
    // the sink sets it. The latency is a RAM load's throughout.
    // From a block's entry with the scoreboard quiet (the block's quiet version) the latency
    // and the active register are not known either until the first load: the sink then
    // holds the latency, and every credit is 0.
    struct Sb {
        u8 credit[33] = {};
        bool sink_known = false;
        u8 active = 0, last = k_none, pending = k_none;
        bool latency_known = true, active_known = true;
    };
    static constexpr u8 k_none = 32;    // PSX_LOAD_NONE
    static constexpr u8 k_latency = 5;  // PSX_RAM_LOAD_LATENCY
    std::optional<Sb> sb;
    u32 sb_cycles = 0; // charged on the followed paths since that load
    // The scoreboards the entries of a block may bring where the code before them ends with
    // a load's credit left: a branch's target and the block after it, the block a block falls
    // into, a function's start (its callers' states after the call's delay slot) and the
    // point a call returns to (the callee's after its returns' delay slots), the first
    // k_guesses different ones. Guesses, each followed from the quiet state over the
    // block that ends there: a block's keyed version runs only when the state is exactly its.
    std::map<u32, std::vector<Sb>> entry_guess;
    static constexpr size_t k_guesses = 2; // keyed versions a block gets at most

    void add_guess(u32 a, const Sb& s)
    {
        std::vector<Sb>& g = entry_guess[a];
        for (const Sb& o : g)
            if (sb_same(o, s))
                return;
        if (g.size() < k_guesses)
            g.push_back(s);
    }
    static bool sb_same(const Sb& x, const Sb& y)
    {
        return std::equal(x.credit, x.credit + 33, y.credit) && x.active == y.active && x.last == y.last &&
               x.pending == y.pending;
    }
    // The block being emitted only waits (spin_block), and the cycles of its run after the
    // load on the quiet paths once that run has been emitted with them (0 if not).
    u32 spin_at = 0;
    bool spin_run = false;
    u32 spin_cycles = 0;
    u32 block_at = 0; // the start of the block being emitted
    // The points of the general code the quiet versions go on at (block, address), and
    // whether one leaves through the function's end.
    std::set<std::pair<u32, u32>> want_before, want_after, want_exit;
    bool want_fall = false;
    // The block's quiet version while it is emitted: the state after the instructions so
    // far, the state in memory, the cycles not yet in lb and all its cycles so far; and the
    // cycles of a waiting block's quiet pass (0 if none).
    Sb qnow, qmem;
    u32 qpend = 0, qcycles = 0;
    u32 quiet_spin = 0;
    static constexpr u32 PSX_QUIET_LOAD = 1 + k_latency + 2; // PSX_UNIT_QUIET_LOAD
    bool held = false; // it is a one-block loop whose passes may run held (held_loop)

    Emitter(const Options& o, const Image& i, const Discovery& d, const WsSites& w)
        : opt(o), img(i), fns(d.fns), stubs(d.stubs.begin(), d.stubs.end()), ws(w), bios(o.flavour == Flavour::Bios)
    {
        for (const Function& fn : fns)
            starts.insert(fn.start);
        if (!bios && !opt.full_block_starts)
            guess_entries();
    }

    void guess_entries()
    {
        std::map<u32, const Function*> by_start;
        for (const Function& fn : fns)
            by_start[fn.start] = &fn;
        for (const Function& fn : fns) {
            const auto block_at = [&](u32 t) { return t == fn.start || fn.labels.count(t) != 0; };
            for (u32 p = fn.start; p + 4 < fn.end; p += 4) {
                const MipsInsn in = mips_decode(word_at(p));
                if (!mips_has_delay_slot(in)) {
                    // Falling into the next block.
                    if (block_at(p + 4) && !(p >= fn.start + 4 && mips_has_delay_slot(mips_decode(word_at(p - 4)))))
                        if (const std::optional<Sb> at = follow_to(fn, p))
                            add_guess(p + 4, *at);
                    continue;
                }
                if (in.op == MIPS_JAL) {
                    guess_call(by_start, fn, p, in);
                    continue;
                }
                if (in.kind == MIPS_KIND_JUMP_REG || in.op == MIPS_BLTZAL || in.op == MIPS_BGEZAL)
                    continue;
                const std::optional<Sb> at = follow_to(fn, p + 4);
                if (!at)
                    continue;
                const u32 t = mips_branch_target(in, p);
                if (t >= fn.start && t < fn.end && block_at(t))
                    add_guess(t, *at);
                if (in.kind == MIPS_KIND_BRANCH && p + 8 < fn.end)
                    add_guess(p + 8, *at);
            }
        }
        f = nullptr;
    }

    // A call: the callee's start gets the state after the call's delay slot, the point it
    // returns to the callee's states after its returns'.
    void guess_call(const std::map<u32, const Function*>& by_start, const Function& fn, u32 p, const MipsInsn& in)
    {
        const auto callee = by_start.find(mips_branch_target(in, p));
        if (callee == by_start.end())
            return;
        if (const std::optional<Sb> at = follow_to(fn, p + 4))
            add_guess(callee->first, *at);
        if (!fn.labels.count(p + 8))
            return;
        const Function& c = *callee->second;
        for (u32 r = c.start; r + 4 < c.end; r += 4) {
            const MipsInsn ret = mips_decode(word_at(r));
            if (ret.op == MIPS_JR && ret.rs == 31)
                if (const std::optional<Sb> at = follow_to(c, r + 4))
                    add_guess(p + 8, *at);
        }
    }

    // The state after the instruction at last (a block's end: a transfer's delay slot or the
    // instruction before a label), followed from the quiet state at the start of the block
    // that holds it; none when it is quiet or the block holds what the quiet versions do not
    // follow.
    std::optional<Sb> follow_to(const Function& fn, u32 last)
    {
        f = &fn;
        u32 x = last;
        while (x > fn.start && !fn.labels.count(x) && last - x < 64 &&
               !(x - 8 >= fn.start && mips_has_delay_slot(mips_decode(word_at(x - 8)))))
            x -= 4;
        Sb s;
        s.sink_known = true;
        s.credit[32] = k_latency;
        for (u32 p = x; p <= last; p += 4) {
            const MipsInsn in = mips_decode(word_at(p));
            if (in.kind == MIPS_KIND_INVALID || (p + 4 < last && mips_has_delay_slot(in)))
                return std::nullopt;
            switch (shape(in)) {
            case Shape::Load: sb_load(s, in.reg_mask, in.rt); break;
            case Shape::Run: case Shape::Single: case Shape::Store: sb_step(s, in.reg_mask); break;
            default: return std::nullopt;
            }
        }
        if (sb_quiet(s) == 1)
            return std::nullopt;
        return s;
    }

    void line(const std::string& s) { out += s + "\n"; }

    u32 word_at(u32 a) const
    {
        u32 w = 0;
        img.word(a, &w);
        return w;
    }

    std::string fn_name(u32 start) const
    {
        return bios ? fmt("%sfunc_%08X", opt.prefix.c_str(), start & 0x1FFFFFFFu) : fmt("func_%08X", start);
    }

    static std::string alias_body_name(u32 start) { return fmt("psx_alias_body_%08X", start); }

    bool is_label(u32 a) const { return f->labels.count(a) != 0; }

    // The end of a register-state restore in this function (the BIOS's longjmp).
    bool restore_site(u32 a) const
    {
        const MipsWordReader read = [](const void* ctx, u32 addr, u32* w) {
            const Emitter& e = *static_cast<const Emitter*>(ctx);
            return addr >= e.f->start && addr < e.f->end && e.img.word(addr, w);
        };
        return mips_state_restore_site(a, read, this);
    }

    std::string to_target(u32 t) const
    {
        if (is_label(t))
            return fmt("goto L_%08X;", t);
        return fmt("{ cpu->pc = 0x%08Xu; goto epilogue; }", t);
    }

    static std::string step(const MipsInsn& in) { return fmt("psx_cyc_step_k<0x%Xu>(cpu, lb, fast);", in.reg_mask); }

    static std::string set_reg(unsigned r, const std::string& expr)
    {
        return r == 0 ? std::string() : fmt("R[%u] = %s;", r, expr.c_str());
    }

    std::string addr_expr(const MipsInsn& in) const { return fmt("R[%u] + 0x%08Xu", in.rs, u32(in.simm)); }

    // PGXP's notification after an instruction's effect, with the values the interpreter
    // gives it, behind a test of the switch as the block began (game code only: the BIOS moves
    // no vertices). Runs of plain instructions carry them on their stepping path only, which
    // they take while the switch is on, so the quiet path pays one test per run.
    std::string pgxp_if(const std::string& call) const
    {
        return bios ? std::string() : " if (__builtin_expect(pg, 0)) " + call + ";";
    }

    // An ALU, shift, hi/lo or multiply/divide effect followed by its notification; an operand
    // the effect overwrites is read before it.
    std::string with_pgxp(const MipsInsn& in, const std::string& effect) const
    {
        if (bios || effect.empty())
            return effect;
        const std::string w = fmt("0x%08Xu", in.word);
        unsigned dst = 0;
        int a = -1, b = -1; // operand registers (-1: the constant in ka/kb)
        std::string ka = "0u", kb = "0u";
        switch (in.op) {
        case MIPS_SLL: case MIPS_SRL: case MIPS_SRA: dst = in.rd, a = int(in.rt), kb = fmt("%uu", in.sa); break;
        case MIPS_SLLV: case MIPS_SRLV: case MIPS_SRAV: dst = in.rd, a = int(in.rt), b = int(in.rs); break;
        case MIPS_ADD: case MIPS_ADDU: case MIPS_SUB: case MIPS_SUBU: case MIPS_AND: case MIPS_OR: case MIPS_XOR:
        case MIPS_NOR:
            dst = in.rd, a = int(in.rs), b = int(in.rt);
            break;
        case MIPS_SLT: case MIPS_SLTU: dst = in.rd; break;
        case MIPS_ADDI: case MIPS_ADDIU: dst = in.rt, a = int(in.rs), kb = fmt("0x%08Xu", u32(in.simm)); break;
        case MIPS_ANDI: case MIPS_ORI: case MIPS_XORI: dst = in.rt, a = int(in.rs), kb = fmt("0x%04Xu", in.imm); break;
        case MIPS_SLTI: case MIPS_SLTIU: case MIPS_LUI: dst = in.rt; break;
        case MIPS_MFHI: case MIPS_MFLO:
            return in.rd ? effect + pgxp_if(fmt("psx_pgxp_alu(cpu, %s, R[%u], R[%u], 0u)", w.c_str(), in.rd, in.rd))
                         : effect;
        case MIPS_MTHI: case MIPS_MTLO:
            return effect + pgxp_if(fmt("psx_pgxp_alu(cpu, %s, R[%u], R[%u], 0u)", w.c_str(), in.rs, in.rs));
        case MIPS_MULT: case MIPS_MULTU: case MIPS_DIV: case MIPS_DIVU:
            return effect + pgxp_if(fmt("psx_pgxp_muldiv(cpu, %s, cpu->hi, cpu->lo, R[%u], R[%u])", w.c_str(), in.rs,
                                        in.rt));
        case MIPS_MFC2: case MIPS_CFC2: case MIPS_MTC2: case MIPS_CTC2:
            return effect + pgxp_if(fmt("psx_pgxp_cop2(cpu, %s, R[%u], 0u)", w.c_str(), in.rt));
        default: return effect;
        }
        if (dst == 0)
            return effect; // the hook keeps nothing for register 0
        const bool keep_a = a == int(dst), keep_b = b == int(dst);
        const std::string va = a < 0 ? ka : keep_a ? "pa" : fmt("R[%d]", a);
        const std::string vb = b < 0 ? kb : keep_b ? "pb" : fmt("R[%d]", b);
        const std::string note = pgxp_if(fmt("psx_pgxp_alu(cpu, %s, R[%u], %s, %s)", w.c_str(), dst, va.c_str(),
                                             vb.c_str()));
        if (!keep_a && !keep_b)
            return effect + note;
        std::string saved = "{ const u32";
        if (keep_a)
            saved += fmt(" pa = R[%d]", a);
        if (keep_b)
            saved += fmt("%s pb = R[%d]", keep_a ? "," : "", b);
        return saved + "; " + effect + note + " }";
    }

    std::string align_check(u32 pc, u32 mask) const
    {
        if (!bios || mask == 0)
            return "";
        return fmt(" if (a & %uu) { psx_unaligned_access(cpu, a, 0x%08Xu); goto epilogue; }", mask, pc);
    }

    std::string overflow_sum(u32 pc, const MipsInsn& in, unsigned dst, const std::string& y, bool sub) const
    {
        const char* op = sub ? "-" : "+";
        if (!bios)
            return set_reg(dst, fmt("R[%u] %s %s", in.rs, op, y.c_str()));
        const char* test = sub ? "(x ^ y) & (x ^ s)" : "~(x ^ y) & (x ^ s)";
        return fmt("{ const u32 x = R[%u], y = %s, s = x %s y; if ((%s) & 0x80000000u) { cpu->pc = 0x%08Xu; "
                   "psx_arith_overflow(cpu); goto epilogue; } %s }",
                   in.rs, y.c_str(), op, test, pc, set_reg(dst, "s").c_str());
    }

    // The loads that keep a followed state followed (the partial-word ones end it).
    static bool followed_load(const MipsInsn& in)
    {
        return in.op == MIPS_LW || in.op == MIPS_LH || in.op == MIPS_LHU || in.op == MIPS_LB || in.op == MIPS_LBU;
    }

    // Timed loads do their own timing; everything else takes the cycle step first.
    std::string load(u32 pc, const MipsInsn& in) const
    {
        const unsigned rt = in.rt;
        std::string call;
        u32 align = 0;
        const bool followed = sb && followed_load(in);
        if (followed) {
            // From the followed state: its charge and the state after it as constants.
            Sb now = *sb;
            u32 access = 0;
            const u32 cost = sb_load(now, in.reg_mask, rt, &access);
            const std::string known = sb_write(*sb, now);
            if (in.op == MIPS_LB || in.op == MIPS_LBU)
                call = fmt("psx_cyc_load_bn<0x%Xu, %uu, %uu>(cpu, a, %u, lb, fast, q, ld, [&]() PSX_INLINE_LAMBDA {%s })",
                           in.reg_mask, cost - access, access, rt, known.c_str());
            else
                call = fmt("psx_cyc_load_kn<0x%Xu, %u, %uu>(cpu, a, %u, lb, fast, q, ld, [&]() PSX_INLINE_LAMBDA {%s })",
                           in.reg_mask, in.op == MIPS_LW ? 4 : 2, cost, rt, known.c_str());
            if (in.op == MIPS_LH)
                call = "u32(s32(s16(" + call + ")))";
            else if (in.op == MIPS_LB)
                call = "u32(s32(s8(" + call + ")))";
            align = in.op == MIPS_LW ? 3 : in.op == MIPS_LB || in.op == MIPS_LBU ? 0 : 1;
        }
        switch (followed ? MIPS_INVALID : in.op) {
        case MIPS_LW: call = fmt("psx_cyc_load_kl<0x%Xu, 4>(cpu, a, %u, lb, fast, q, ld)", in.reg_mask, rt); align = 3; break;
        case MIPS_LH: call = fmt("u32(s32(s16(psx_cyc_load_kl<0x%Xu, 2>(cpu, a, %u, lb, fast, q, ld))))", in.reg_mask, rt); align = 1; break;
        case MIPS_LHU: call = fmt("psx_cyc_load_kl<0x%Xu, 2>(cpu, a, %u, lb, fast, q, ld)", in.reg_mask, rt); align = 1; break;
        case MIPS_LB: call = fmt("u32(s32(s8(psx_cyc_load_bl<0x%Xu>(cpu, a, %u, lb, fast, q, ld))))", in.reg_mask, rt); break;
        case MIPS_LBU: call = fmt("psx_cyc_load_bl<0x%Xu>(cpu, a, %u, lb, fast, q, ld)", in.reg_mask, rt); break;
        case MIPS_LWL: call = fmt("psx_lwl<0x%Xu>(cpu, a, R[%u], %u, lb, fast, q)", in.reg_mask, rt, rt); break;
        case MIPS_LWR: call = fmt("psx_lwr<0x%Xu>(cpu, a, R[%u], %u, lb, fast, q)", in.reg_mask, rt, rt); break;
        default: break;
        }
        const std::string use = rt ? fmt("R[%u] = %s;", rt, ws.loaded(pc, in, "v").c_str()) : "(void)v;";
        const std::string note =
            pgxp_if(fmt("psx_pgxp_load(cpu, 0x%08Xu, a, %s)", in.word, rt ? fmt("R[%u]", rt).c_str() : "v"));
        return fmt("{ const u32 a = %s;%s const u32 v = %s; %s%s }", addr_expr(in).c_str(),
                   align_check(pc, align).c_str(), call.c_str(), use.c_str(), note.c_str());
    }

    std::string store(u32 pc, const MipsInsn& in) const
    {
        std::string body;
        u32 align = 0;
        const unsigned rt = in.rt;
        // A call out from a followed state ends it (ld).
        const char* const sl = sb ? "_l" : "";
        const char* const sl_ld = sb ? ", ld" : "";
        switch (in.op) {
        case MIPS_SW: body = fmt("psx_unit_store%s<4>(cpu, a, R[%u], lb, fast, q%s);", sl, rt, sl_ld); align = 3; break;
        case MIPS_SH:
            body = fmt("psx_unit_store%s<2>(cpu, a, %s & 0xFFFFu, lb, fast, q%s);", sl, ws.stored_half(pc, in, fmt("R[%u]", rt)).c_str(), sl_ld);
            align = 1;
            break;
        case MIPS_SB: body = fmt("psx_unit_store%s<1>(cpu, a, R[%u] & 0xFFu, lb, fast, q%s);", sl, rt, sl_ld); break;
        // The bus takes these without the state read again: the next store tests it again.
        case MIPS_SWL: body = fmt("psx_swl(cpu, a, R[%u]); fast &= 1;", rt); break;
        case MIPS_SWR: body = fmt("psx_swr(cpu, a, R[%u]); fast &= 1;", rt); break;
        case MIPS_SWC2:
            body = fmt("psx_gte_stall(cpu); g_debug_last_store_pc = 0x%08Xu; cpu->write_word(a, gte_read_data(cpu, "
                       "%u)); gte_precision_store_word(a, %u); fast &= 1;",
                       pc, rt, rt);
            body += pgxp_if(fmt("psx_pgxp_cop2(cpu, 0x%08Xu, gte_read_data(cpu, %u), a)", in.word, rt));
            return fmt("{ const u32 a = %s; %s }", addr_expr(in).c_str(), body.c_str());
        default: break;
        }
        body += pgxp_if(fmt("psx_pgxp_store(cpu, 0x%08Xu, a, R[%u])", in.word, rt));
        return fmt("{ const u32 a = %s;%s g_debug_last_store_pc = 0x%08Xu; %s }", addr_expr(in).c_str(),
                   align_check(pc, align).c_str(), pc, body.c_str());
    }

    // Plain instructions (not branches), after their step.
    std::string plain(u32 pc, const MipsInsn& in) const
    {
        const unsigned rs = in.rs, rt = in.rt, rd = in.rd;
        const std::string imm = fmt("0x%08Xu", u32(in.simm));
        const std::string zimm = fmt("0x%04Xu", in.imm);
        switch (in.op) {
        case MIPS_SLL: return set_reg(rd, fmt("R[%u] << %u", rt, in.sa));
        case MIPS_SRL: return set_reg(rd, fmt("R[%u] >> %u", rt, in.sa));
        case MIPS_SRA: return set_reg(rd, fmt("u32(s32(R[%u]) >> %u)", rt, in.sa));
        case MIPS_SLLV: return set_reg(rd, fmt("R[%u] << (R[%u] & 31)", rt, rs));
        case MIPS_SRLV: return set_reg(rd, fmt("R[%u] >> (R[%u] & 31)", rt, rs));
        case MIPS_SRAV: return set_reg(rd, fmt("u32(s32(R[%u]) >> (R[%u] & 31))", rt, rs));
        case MIPS_MFHI: return set_reg(rd, "cpu->hi") + " psx_muldiv_stall_q(cpu, lb, fast, q);";
        case MIPS_MFLO: return set_reg(rd, "cpu->lo") + " psx_muldiv_stall_q(cpu, lb, fast, q);";
        case MIPS_MTHI: return fmt("cpu->hi = R[%u];", rs);
        case MIPS_MTLO: return fmt("cpu->lo = R[%u];", rs);
        case MIPS_MULT:
            return fmt("psx_mult_result(cpu, R[%u], R[%u]); psx_muldiv_set_q(cpu, psx_mult_latency_s_inl(R[%u]), lb, fast, q);",
                       rs, rt, rs);
        case MIPS_MULTU:
            return fmt("psx_multu_result(cpu, R[%u], R[%u]); psx_muldiv_set_q(cpu, psx_mult_latency_u_inl(R[%u]), lb, fast, q);",
                       rs, rt, rs);
        case MIPS_DIV: return fmt("psx_div_result(cpu, R[%u], R[%u]); psx_muldiv_set_q(cpu, PSX_DIV_LATENCY, lb, fast, q);", rs, rt);
        case MIPS_DIVU: return fmt("psx_divu_result(cpu, R[%u], R[%u]); psx_muldiv_set_q(cpu, PSX_DIV_LATENCY, lb, fast, q);", rs, rt);
        case MIPS_ADD: return overflow_sum(pc, in, rd, fmt("R[%u]", rt), false);
        case MIPS_SUB: return overflow_sum(pc, in, rd, fmt("R[%u]", rt), true);
        case MIPS_ADDI: return overflow_sum(pc, in, rt, imm, false);
        case MIPS_ADDU: return set_reg(rd, fmt("R[%u] + R[%u]", rs, rt));
        case MIPS_SUBU: return set_reg(rd, fmt("R[%u] - R[%u]", rs, rt));
        case MIPS_AND: return set_reg(rd, fmt("R[%u] & R[%u]", rs, rt));
        case MIPS_OR: return set_reg(rd, fmt("R[%u] | R[%u]", rs, rt));
        case MIPS_XOR: return set_reg(rd, fmt("R[%u] ^ R[%u]", rs, rt));
        case MIPS_NOR: return set_reg(rd, fmt("~(R[%u] | R[%u])", rs, rt));
        case MIPS_SLT: return set_reg(rd, fmt("u32(s32(R[%u]) < s32(R[%u]))", rs, rt));
        case MIPS_SLTU: return set_reg(rd, fmt("u32(R[%u] < R[%u])", rs, rt));
        case MIPS_ADDIU: return set_reg(rt, fmt("R[%u] + %s", rs, imm.c_str()));
        case MIPS_SLTI: return set_reg(rt, fmt("u32(s32(R[%u]) < %d)", rs, in.simm));
        case MIPS_SLTIU: return set_reg(rt, fmt("u32(R[%u] < %s)", rs, imm.c_str()));
        case MIPS_ANDI: return set_reg(rt, fmt("R[%u] & %s", rs, zimm.c_str()));
        case MIPS_ORI: return set_reg(rt, fmt("R[%u] | %s", rs, zimm.c_str()));
        case MIPS_XORI: return set_reg(rt, fmt("R[%u] ^ %s", rs, zimm.c_str()));
        case MIPS_LUI: return set_reg(rt, fmt("0x%08Xu", u32(in.imm) << 16));
        case MIPS_MFC0: case MIPS_CFC0:
            return set_reg(rt, fmt("cpu->cop0[%u]", rd)) + fmt(" cpu->load_latency = 0; cpu->load_pending = %u; q = false;", rt);
        case MIPS_MTC0: case MIPS_CTC0: return fmt("cpu->cop0[%u] = R[%u]; psx_unit_sr_written(q, fast);", rd, rt);
        case MIPS_RFE: return "psx_rfe(cpu); psx_rfe_mark_escape();";
        case MIPS_COP2: return fmt("gte_execute(cpu, 0x%07Xu);", in.word & 0x1FFFFFFu);
        case MIPS_MFC2: {
            static const u32 k_plain = 0x4FF07055u; // data registers read as stored
            const std::string v = (k_plain >> rd) & 1 ? fmt("cpu->gte_data[%u]", rd) : fmt("gte_read_data(cpu, %u)", rd);
            return fmt("psx_gte_read(cpu, %u); ", rt) + (rt ? set_reg(rt, v) : fmt("(void)%s;", v.c_str()));
        }
        case MIPS_CFC2: return fmt("psx_gte_read(cpu, %u); ", rt) + set_reg(rt, fmt("cpu->gte_ctrl[%u]", rd));
        case MIPS_MTC2: return fmt("psx_gte_stall(cpu); gte_write_data(cpu, %u, R[%u]);", rd, rt);
        case MIPS_CTC2: return fmt("psx_gte_stall(cpu); gte_write_ctrl(cpu, %u, R[%u]);", rd, rt);
        case MIPS_LWC2:
            return fmt("{ const u32 a = %s; psx_gte_stall(cpu); gte_write_data(cpu, %u, psx_cyc_lwc2_read(cpu, a));%s }",
                       addr_expr(in).c_str(), rt,
                       pgxp_if(fmt("psx_pgxp_cop2(cpu, 0x%08Xu, gte_read_data(cpu, %u), a)", in.word, rt)).c_str());
        case MIPS_SYSCALL: {
            const std::string arg = bios ? "R[2]" : fmt("0x%05Xu", in.code);
            return fmt("cpu->pc = 0x%08Xu; if (psx_syscall(cpu, %s)) goto epilogue; cpu->pc = 0;", pc, arg.c_str());
        }
        case MIPS_BREAK: return fmt("psx_break(cpu, 0x%05Xu, 0x%08Xu); goto epilogue;", in.code, pc);
        default: return "";
        }
    }

    // How an instruction meets the rest of the translation.
    enum class Shape {
        Run,     // registers only, cannot leave: joins the current run
        Single,  // its own step; calls out only to end the function, or does its own timing inline
        CallOut, // calls out of the translation: the cycles so far go to the batch first
        Load,    // timed load: no step, its routine does the timing
        Store,   // plain store: its step, then a call out only when the bus must take it
    };

    Shape shape(const MipsInsn& in) const
    {
        switch (in.op) {
        case MIPS_MULT: case MIPS_MULTU: case MIPS_DIV: case MIPS_DIVU: case MIPS_MFHI: case MIPS_MFLO:
        case MIPS_MFC0: case MIPS_CFC0:
            return Shape::Single;
        case MIPS_ADD: case MIPS_ADDI: case MIPS_SUB:
            return bios ? Shape::Single : Shape::Run; // the overflow report ends the function mid-run
        case MIPS_LW: case MIPS_LH: case MIPS_LHU: case MIPS_LWL: case MIPS_LWR: case MIPS_LB: case MIPS_LBU:
            return Shape::Load;
        case MIPS_SW: case MIPS_SH: case MIPS_SB:
            return Shape::Store;
        case MIPS_SYSCALL: case MIPS_BREAK: case MIPS_RFE: case MIPS_COP2: case MIPS_MFC2: case MIPS_CFC2:
        case MIPS_MTC2: case MIPS_CTC2: case MIPS_LWC2: case MIPS_INVALID:
            return Shape::CallOut;
        default:
            return in.kind == MIPS_KIND_PLAIN || mips_has_delay_slot(in) ? Shape::Run : Shape::CallOut;
        }
    }

    // The runtime's step rules on the followed state (psx_issue_with, psx_promote_inl,
    // psx_load_access_with), returning the cycles charged.
    static u32 sb_issue(Sb& s, u32 mask, u8& a)
    {
        a = s.active;
        u32 c = 0;
        if (s.credit[a])
            s.credit[a]--;
        else
            c = 1;
        for (u32 m = mask & ~1u; m; m &= m - 1)
            s.credit[__builtin_ctz(m)] = 0;
        return c;
    }
    static void sb_promote(Sb& s, u8 a, u8 p)
    {
        if (!s.latency_known) {
            // Nothing loaded yet: no load is pending and the sink keeps the latency it holds.
            if (p < 32)
                throw Error("recomp: a pending load with its latency unknown");
            s.last = p;
            return;
        }
        s.credit[p < 32 ? p : 32] = k_latency;
        if (p >= 32)
            s.sink_known = true;
        s.last = p;
        s.active = u8(a | (p & 0x1F));
        s.pending = k_none;
    }
    static u32 sb_step(Sb& s, u32 mask)
    {
        u8 a;
        const u32 c = sb_issue(s, mask, a);
        sb_promote(s, a, s.pending);
        return c;
    }
    // A RAM load's issue and access; *access gets the access's part of the cycles.
    static u32 sb_load(Sb& s, u32 mask, unsigned rt, u32* access = nullptr)
    {
        u8 a;
        const u32 c = sb_issue(s, mask, a);
        const u8 p = s.pending;
        sb_promote(s, a, p == rt ? 0 : p);
        s.credit[s.active] = 0; // all 0 while the active register is unknown
        s.active = 0;
        s.active_known = s.latency_known = true;
        const u32 n = s.last == k_none ? k_latency + 2 : k_latency;
        s.pending = u8(rt);
        if (access)
            *access = n;
        return c + n;
    }
    // 1 quiet (psx_scoreboard_quiet_inl), 0 not, -1 unknown (only the sink's value decides).
    static int sb_quiet(const Sb& s)
    {
        for (int i = 0; i < 32; i++)
            if (s.credit[i])
                return 0;
        if (s.last != k_none || s.pending != k_none)
            return 0;
        if (!s.latency_known)
            return 1;
        return !s.sink_known ? -1 : s.credit[32] == k_latency;
    }
    // The stores that take the state from was to now, and q after them.
    static std::string sb_write(const Sb& was, const Sb& now) { return sb_stores(was, now) + fmt(" q = %d;", sb_quiet(now) == 1); }
    static std::string sb_stores(const Sb& was, const Sb& now)
    {
        std::string w;
        if (now.latency_known && !was.latency_known)
            w += fmt(" cpu->load_latency = %u;", k_latency);
        for (int i = 0; i < 32; i++)
            if (was.credit[i] != now.credit[i])
                w += fmt(" cpu->load_credits[%d] = %u;", i, now.credit[i]);
        if (now.sink_known && (!was.sink_known || was.credit[32] != now.credit[32]))
            w += fmt(" cpu->load_sink = %u;", now.credit[32]);
        if (now.active_known && (!was.active_known || was.active != now.active))
            w += fmt(" cpu->load_active = %u;", now.active);
        if (was.last != now.last)
            w += fmt(" cpu->load_last = %u;", now.last);
        if (was.pending != now.pending)
            w += fmt(" cpu->load_pending = %u;", now.pending);
        return w;
    }

    // A run of plain instructions. From the quiet fast state (q) their steps change nothing
    // but the cycle count, so the run charges its length and does its effects; from a
    // followed state (ld) its cycles and the state after it are known here; otherwise
    // every instruction takes its full step before its effect.
    void emit_run()
    {
        if (pending_run.empty())
            return;
        if (requalify && pending_run.front().pc - last_load >= 8) {
            emit_requalify();
            requalify = false;
        }
        const char* const no_pg = bios ? "" : " && !pg";
        // The branch the state most likely takes goes first in the host code: the quiet
        // path, or the followed one while the scoreboard it follows is not yet quiet.
        const bool followed = sb && sb_quiet(*sb) != 1;
        line(fmt("    if (__builtin_expect(q%s, %d)) { lb += %zuu;", no_pg, followed ? 0 : 1, pending_run.size()));
        for (const RunInsn& r : pending_run)
            if (!r.quiet.empty())
                line(fmt("        %s // %08X %s", r.quiet.c_str(), r.pc, r.name));
        if (sb) {
            const Sb was = *sb;
            u32 cycles = 0;
            for (const RunInsn& r : pending_run)
                cycles += sb_step(*sb, r.mask);
            sb_cycles += cycles;
            line(fmt("    } else if (__builtin_expect(ld%s, %d)) { lb += %uu;", no_pg, followed ? 1 : 0, cycles));
            for (const RunInsn& r : pending_run)
                if (!r.quiet.empty())
                    line(fmt("        %s", r.quiet.c_str()));
            line("       " + sb_write(was, *sb));
            if (spin_run) {
                line("        spin = true;");
                spin_cycles = sb_cycles;
            }
        }
        line("    } else {");
        for (size_t i = 0; i < pending_run.size(); i++) {
            const RunInsn& r = pending_run[i];
            const std::string step = i == 0 ? fmt("psx_cyc_step_k<0x%Xu>", r.mask)
                                            : fmt("psx_cyc_step_k_next<0x%Xu, %zuu>", r.mask, i < 2 ? i : 2);
            line(fmt("        %s(cpu, lb, fast); %s", step.c_str(), r.effect.c_str()));
        }
        line("    }");
        pending_run.clear();
    }

    // After a load the state turns quiet again once the loaded register was read or its
    // credits ran out; from a followed state that is known here.
    void emit_requalify()
    {
        const int quiet = sb ? sb_quiet(*sb) : -1;
        if (quiet == 1)
            line("    if (ld) q = 1; else psx_unit_requalify(cpu, fast, q);");
        else if (quiet == 0)
            line("    if (!ld) psx_unit_requalify(cpu, fast, q);");
        else
            line("    psx_unit_requalify(cpu, fast, q);");
    }

    void state_read()
    {
        requalify = false;
        sb.reset();
    }

    // The step of a store, or of anything else that is not part of a run, with its mask.
    std::string single_step(u32 mask)
    {
        if (!sb)
            return fmt("psx_cyc_step_q<0x%Xu>(cpu, lb, fast, q);", mask);
        const Sb was = *sb;
        const u32 c = sb_step(*sb, mask);
        sb_cycles += c;
        return fmt("if (q) lb++; else if (ld) { lb += %uu;%s } else psx_cyc_step_k<0x%Xu>(cpu, lb, fast);", c,
                   sb_write(was, *sb).c_str(), mask);
    }

    // quiet: the effect without its PGXP notification, for the quiet path of a run.
    void emit_insn(u32 pc, const MipsInsn& in, const std::string& effect, const std::string& quiet)
    {
        const Shape sh = in.kind == MIPS_KIND_INVALID ? Shape::CallOut : shape(in);
        if (sh == Shape::Run) {
            pending_run.push_back({pc, in.reg_mask, effect, quiet, mips_op_name(in.op)});
            return;
        }
        emit_run();
        if (held && sh == Shape::Store)
            line(fmt("H_%08X:", pc)); // a held pass's store that the bus must take goes on here
        std::string s;
        if (in.kind == MIPS_KIND_INVALID) {
            // No translation: the changed-RAM path runs (and faults) the instruction.
            s = fmt("psx_unit_commit(lb); psx_cyc_batch_flush_inl(); cpu->pc = 0x%08Xu; goto epilogue; /* reserved 0x%08X */", pc,
                    in.word);
            sb.reset();
        } else if (sh == Shape::Load) {
            s = effect;
            last_load = pc;
            requalify = true;
            if (followed_load(in)) {
                line(fmt("    %s // %08X %s", s.c_str(), pc, mips_op_name(in.op)));
                // A followed load keeps the state followed; the others report the quiet one.
                if (sb) {
                    sb_cycles += sb_load(*sb, in.reg_mask, in.rt);
                } else {
                    sb = Sb{};
                    sb->pending = u8(in.rt);
                    sb_cycles = 0;
                }
                mark_after(pc);
                return;
            }
            sb.reset();
        } else {
            // Plain stores keep a followed state followed.
            if (sh != Shape::Store || (in.op != MIPS_SW && in.op != MIPS_SH && in.op != MIPS_SB))
                sb.reset();
            s = single_step(in.reg_mask) + " ";
            if (sh == Shape::CallOut)
                s += "psx_unit_commit(lb); " + effect + " psx_unit_resync(cpu, fast, q);";
            else
                s += effect;
            if (in.op == MIPS_MFC0 || in.op == MIPS_CFC0) {
                last_load = pc;
                requalify = true;
            } else if (sh == Shape::CallOut) {
                state_read();
            }
        }
        line(fmt("    %s // %08X %s", s.c_str(), pc, mips_op_name(in.op)));
        mark_after(pc);
    }

    bool want(const std::set<std::pair<u32, u32>>& set, u32 pc) const { return set.count({block_at, pc}) != 0; }

    // Where a quiet version goes on before everything the general code does for pc.
    void mark_before(u32 pc)
    {
        if (!want(want_before, pc))
            return;
        emit_run();
        line(fmt("B_%08X_%08X:", block_at, pc));
    }

    // Where it goes on after pc's effect (the instruction's code has just been emitted).
    void mark_after(u32 pc)
    {
        if (want(want_after, pc))
            line(fmt("A_%08X_%08X:", block_at, pc));
    }

    bool mod_site(u32 pc) const { return !bios && ws.mod_instruction(pc); }

    // Before a hooked instruction's step: the plugins' callbacks may read the clock, change
    // registers or call guest code, so the run so far is charged and the state read again.
    void mod_instruction_hook(u32 pc)
    {
        if (!mod_site(pc))
            return;
        emit_run();
        line(fmt("    psx_unit_commit(lb); psx_mod_instruction(cpu, 0x%08Xu, 0x%08Xu); psx_unit_resync(cpu, fast, q);",
                 pc, word_at(pc)));
        state_read();
    }

    void emit_simple(u32 pc, const MipsInsn& in)
    {
        mod_instruction_hook(pc);
        std::string e;
        if (in.kind == MIPS_KIND_LOAD) {
            emit_run(); // the load's charge follows from the state after the run
            e = load(pc, in);
        } else if (in.kind == MIPS_KIND_STORE)
            e = store(pc, in);
        else if (mips_has_delay_slot(in))
            e = "/* jump in a delay slot: not followed */";
        else if (in.kind != MIPS_KIND_INVALID) {
            e = ws.alu_effect(pc, in);
            if (e.empty())
                e = plain(pc, in);
            if (pc == opt.test_wrong_write && opt.have_test_wrong_write)
                e += wrong_write(in);
            emit_insn(pc, in, with_pgxp(in, e), e);
            return;
        }
        emit_insn(pc, in, e, e);
    }

    // The verifier's own test: the register this instruction writes gets bit 0 flipped.
    static std::string wrong_write(const MipsInsn& in)
    {
        const bool imm_form = in.op == MIPS_ADDIU || in.op == MIPS_ADDI || in.op == MIPS_SLTI || in.op == MIPS_SLTIU ||
                              in.op == MIPS_ANDI || in.op == MIPS_ORI || in.op == MIPS_XORI || in.op == MIPS_LUI;
        const unsigned r = imm_form ? in.rt : in.rd;
        return r ? fmt(" R[%u] ^= 1u;", r) : std::string();
    }

    static bool is_muldiv(const MipsInsn& in)
    {
        return in.op == MIPS_MULT || in.op == MIPS_MULTU || in.op == MIPS_DIV || in.op == MIPS_DIVU;
    }

    // A multiply's or divide's busy time and the routine of its result.
    static std::string muldiv_busy(const MipsInsn& in)
    {
        if (in.op == MIPS_MULT || in.op == MIPS_MULTU)
            return fmt("psx_mult_latency_%c_inl(R[%u])", in.op == MIPS_MULT ? 's' : 'u', in.rs);
        return "PSX_DIV_LATENCY";
    }
    static const char* muldiv_result(const MipsInsn& in)
    {
        return in.op == MIPS_MULT    ? "psx_mult_result"
               : in.op == MIPS_MULTU ? "psx_multu_result"
               : in.op == MIPS_DIV   ? "psx_div_result"
                                     : "psx_divu_result";
    }

    // A multiply or divide at a whose result the next instruction reads, with nothing
    // between them: no block start and no line fetch.
    bool pair_read(u32 a, const MipsInsn& in) const
    {
        if (!is_muldiv(in) || a + 4 >= f->end || is_label(a + 4) || ((a + 4) & 15) == 0 || mod_site(a) ||
            mod_site(a + 4))
            return false;
        const MipsInsn next = mips_decode(word_at(a + 4));
        return next.op == MIPS_MFLO || next.op == MIPS_MFHI;
    }

    // The pair in one clock update when the quiet state allows (psx_muldiv_pair_q), else
    // the two instructions as they are on their own.
    void emit_muldiv_pair(u32 a, const MipsInsn& in, const MipsInsn& mf)
    {
        emit_run();
        const std::string busy = muldiv_busy(in);
        const char* const result = muldiv_result(in);
        const std::string read = set_reg(mf.rd, mf.op == MIPS_MFLO ? "cpu->lo" : "cpu->hi");
        line(fmt("    if (%spsx_muldiv_pair_q(cpu, %s, lb, q)) { %s(cpu, R[%u], R[%u]); %s } else { // %08X %s, %s",
                 bios ? "" : "!pg && ", busy.c_str(), result, in.rs, in.rt, read.c_str(), a, mips_op_name(in.op),
                 mips_op_name(mf.op)));
        emit_simple(a, in);
        emit_simple(a + 4, mf);
        line("    }");
    }

    // Fetch before every instruction on a 16-byte line boundary after the block start. A hit
    // changes nothing, so a followed state stays followed; a miss ends it (ld).
    void fetch_if_line(u32 a, bool block_start)
    {
        if (!block_start && (a & 15) == 0) {
            emit_run();
            if (held)
                line(fmt("H_%08X_f:", a)); // a held pass's fetch that misses goes on here
            if (sb) {
                line(fmt("    psx_icache_fetch_kl(cpu, 0x%08Xu, lb, fast, q, ld);", a));
            } else {
                line(fmt("    psx_icache_fetch_k(cpu, 0x%08Xu, lb, fast, q);", a));
            }
        }
    }

    // What a plain register instruction of a waiting block reads and writes; false for any
    // other instruction.
    bool spin_regs(u32 pc, const MipsInsn& in, u32& reads, u32& writes) const
    {
        u32 r = 0, w = 0;
        switch (in.op) {
        case MIPS_SLL: case MIPS_SRL: case MIPS_SRA: r = 1u << in.rt; w = 1u << in.rd; break;
        case MIPS_SLLV: case MIPS_SRLV: case MIPS_SRAV: case MIPS_ADDU: case MIPS_SUBU: case MIPS_AND: case MIPS_OR:
        case MIPS_XOR: case MIPS_NOR: case MIPS_SLT: case MIPS_SLTU:
            r = 1u << in.rs | 1u << in.rt;
            w = 1u << in.rd;
            break;
        case MIPS_ADDIU: case MIPS_ANDI: case MIPS_ORI: case MIPS_XORI: case MIPS_SLTI: case MIPS_SLTIU:
            r = 1u << in.rs;
            w = 1u << in.rt;
            break;
        case MIPS_LUI: w = 1u << in.rt; break;
        default: return false;
        }
        if (shape(in) != Shape::Run || !ws.alu_effect(pc, in).empty() || (opt.have_test_wrong_write && pc == opt.test_wrong_write) ||
            mod_site(pc))
            return false;
        reads |= r & ~writes & ~1u;
        writes |= w & ~1u;
        return true;
    }

    // A block at a that only waits for memory to change: a word or halfword load, plain
    // register instructions, a conditional branch back to a and a plain delay slot, where
    // no register the block writes is read before the block writes it. With memory and the
    // state at its start the same, every pass does what the one before it did.
    bool spin_block(u32 a) const
    {
        if (bios)
            return false;
        const MipsInsn ld = mips_decode(word_at(a));
        if ((ld.op != MIPS_LW && ld.op != MIPS_LH && ld.op != MIPS_LHU) || mod_site(a))
            return false;
        u32 reads = 1u << ld.rs & ~1u, writes = 1u << ld.rt & ~1u;
        for (u32 p = a + 4; p + 4 < f->end && p < a + 64; p += 4) {
            if (is_label(p))
                return false;
            const MipsInsn in = mips_decode(word_at(p));
            if (in.kind != MIPS_KIND_BRANCH) {
                if (!spin_regs(p, in, reads, writes))
                    return false;
                continue;
            }
            if (in.op == MIPS_BEQ || in.op == MIPS_BNE)
                reads |= (1u << in.rs | 1u << in.rt) & ~writes & ~1u;
            else if (in.op == MIPS_BLEZ || in.op == MIPS_BGTZ || in.op == MIPS_BLTZ || in.op == MIPS_BGEZ)
                reads |= 1u << in.rs & ~writes & ~1u;
            else
                return false;
            if (mips_branch_target(in, p) != a || is_label(p + 4) || !ws.branch_effect(p, in).empty() || mod_site(p))
                return false;
            const MipsInsn slot = mips_decode(word_at(p + 4));
            return spin_regs(p + 4, slot, reads, writes) && (reads & writes) == 0;
        }
        return false;
    }

    u32 block_length(u32 a) const
    {
        u32 n = 0;
        for (u32 p = a; p < f->end; p += 4) {
            if (p != a && is_label(p))
                break;
            n++;
            if (mips_has_delay_slot(mips_decode(word_at(p))))
                return n + 1;
        }
        return n;
    }

    // A block that ends in a branch back to its own start (a one-block loop), outside the
    // waiting blocks, which have their own back edge.
    bool self_loop(u32 a) const
    {
        if (spin_at == a && spin_at)
            return false;
        for (u32 p = a; p < f->end; p += 4) {
            if (p != a && is_label(p))
                return false;
            const MipsInsn in = mips_decode(word_at(p));
            if (mips_has_delay_slot(in))
                return (in.kind == MIPS_KIND_BRANCH || in.op == MIPS_J) && mips_branch_target(in, p) == a &&
                       !is_label(p + 4) && p + 4 < f->end;
        }
        return false;
    }

    // A one-block loop whose passes may run held: a conditional branch (no link) back to its
    // start, register instructions and plain stores only (no load, multiply, divide or call
    // out), nothing a hook, predicate or the verifier's test touches.
    bool held_insn(u32 p, const MipsInsn& in) const
    {
        if (mod_site(p) || (opt.have_test_wrong_write && p == opt.test_wrong_write))
            return false;
        if (in.kind == MIPS_KIND_STORE)
            return in.op == MIPS_SB || in.op == MIPS_SW || (in.op == MIPS_SH && ws.stored_half(p, in, "v") == "v");
        return in.kind != MIPS_KIND_INVALID && !mips_has_delay_slot(in) && shape(in) == Shape::Run &&
               ws.alu_effect(p, in).empty();
    }

    bool held_loop(u32 a) const
    {
        if (opt.full_block_starts || bios || !self_loop(a))
            return false;
        for (u32 p = a;; p += 4) {
            const MipsInsn in = mips_decode(word_at(p));
            if (mips_has_delay_slot(in)) {
                const bool plain_branch = in.op == MIPS_BEQ || in.op == MIPS_BNE || in.op == MIPS_BLEZ ||
                                          in.op == MIPS_BGTZ || in.op == MIPS_BLTZ || in.op == MIPS_BGEZ;
                return plain_branch && !mod_site(p) && ws.branch_effect(p, in).empty() &&
                       held_insn(p + 4, mips_decode(word_at(p + 4)));
            }
            if (!held_insn(p, in))
                return false;
        }
    }

    // One held instruction of the copy: its quiet cycle and effect; a store the inline path
    // cannot take, or a fetch that misses, commits the held passes and goes on in the block's
    // own code at that point (its label), where the pass so far stands as it would there.
    void held_insn_line(u32 p, const MipsInsn& in, const std::string& cond)
    {
        const char* const commit = "psx_unit_held_commit(lp_c, lp_n, lp_path, lp_start);";
        if (p != block_at && (p & 15) == 0)
            line(fmt("        if (__builtin_expect(g_psx_icache_tv[(0x%08Xu & 0xFFCu) >> 2] != 0x%08Xu, 0)) { %s goto H_%08X_f; }",
                     p, p, commit, p));
        if (in.kind == MIPS_KIND_STORE) {
            const u32 n = in.op == MIPS_SW ? 4 : in.op == MIPS_SH ? 2 : 1;
            const std::string v = fmt(n == 4 ? "R[%u]" : n == 2 ? "R[%u] & 0xFFFFu" : "R[%u] & 0xFFu", in.rt);
            line(fmt("        { const u32 a = %s; g_debug_last_store_pc = 0x%08Xu; if (__builtin_expect(!psx_unit_store_quick<%u>(cpu, "
                     "a, %s, fast), 0)) { %s goto H_%08X; } } lb += 1u;",
                     addr_expr(in).c_str(), p, n, v.c_str(), commit, p));
        } else if (mips_has_delay_slot(in)) {
            line(fmt("        lb += 1u; taken = %s;", cond.c_str()));
        } else {
            line(fmt("        lb += 1u; %s // %08X", plain(p, in).c_str(), p));
        }
    }

    // The passes of a held loop (see psx_unit_held_pass): the block again with the quiet state
    // known, its exits back to the start summed in registers.
    void emit_held_copy(u32 b, const std::string& cond)
    {
        const u32 a = block_at;
        line(fmt("L_%08X_held: {", a));
        line("        const u64 lp_now = psx_cycle_count, lp_deadline = psx_next_service_cycle;");
        line("        const u64 lp_room = lp_deadline > lp_now ? lp_deadline - lp_now - 1 : 0; // short of the service");
        line("        const u32 lp_room_n = g_irq_fast.s_fast_poll_countdown - 1; // short of the host poll");
        line(fmt("        const u32 lp_path = u32(q >> 2), lp_start = 0x%08Xu;", a));
        line("        u64 lp_c = 0;");
        line("        u32 lp_n = 0;");
        line(fmt("    H_%08X_pass:", a));
        for (u32 p = a; p <= b + 4; p += 4)
            held_insn_line(p, mips_decode(word_at(p)), cond);
        line(fmt("        if (psx_unit_held_pass(lp_c, lp_n, lb, lp_room, lp_room_n, taken)) goto H_%08X_pass;", a));
        line("        psx_unit_held_commit(lp_c, lp_n, lp_path, lp_start);");
        line(fmt("        goto H_%08X_x;", b));
        line("    }");
    }

    // The block's quiet version, taken when the block is entered with the fast state, the
    // scoreboard quiet and PGXP off (one test): every step's charge and the state after it
    // are known here (qnow, from the quiet state with its latency and active register not
    // yet known), so a run is its effects, a load its inline access, and the charges reach
    // lb in sums. The state reaches memory (qmem) only before whatever may read it: a flush
    // that may serve the devices, the exit, or the general code. Wherever an inline path
    // does not hold at run time (a fetch miss, a load that is not RAM's, a store the bus must
    // take, a device service) or the instruction is not one it times, it brings lb and the
    // state up to date and goes on in the block's general code before the instruction
    // (B_ labels, with q and ld clear) or, after a service, after it (A_ labels, the states
    // read again). Off in the reference translation (--full-block-starts).
    void emit_quiet(u32 a)
    {
        quiet_spin = 0;
        if (bios || opt.full_block_starts || !quiet_worth(a))
            return;
        Sb quiet;
        quiet.latency_known = quiet.active_known = false;
        emit_version(a, quiet, "q && !pg", "", "the quiet version");
        // Entered with the state its predecessor mostly leaves: the same version, followed
        // from that state, with q set as a quiet entry has it (no check path known). Not for
        // the blocks whose passes run held or skip their wait, which key on q alone.
        const auto g = entry_guess.find(a);
        if (g != entry_guess.end() && !held && spin_at != a)
            for (const Sb& from : g->second)
                emit_version(a, from, "!q && (fast & 1) && !pg && " + sb_is(from), " q = 1;",
                             "a version keyed by a state its entries bring");
    }

    // The runtime test that the scoreboard is exactly s (psx_scoreboard_is_inl).
    static std::string sb_is(const Sb& s)
    {
        unsigned long long c[4] = {};
        for (int i = 0; i < 32; i++)
            c[i / 8] |= (unsigned long long)s.credit[i] << (8 * (i % 8));
        const u32 t = u32(s.credit[32]) | u32(s.active) << 8 | u32(s.last) << 16 | u32(s.pending) << 24;
        return fmt("psx_scoreboard_is_inl<0x%llXull, 0x%llXull, 0x%llXull, 0x%llXull, 0x%Xu>(cpu)", c[0], c[1], c[2], c[3], t);
    }

    void emit_version(u32 a, const Sb& from, const std::string& cond, const char* first, const char* what)
    {
        qnow = from;
        qmem = qnow;
        qpend = qcycles = 0;
        line(fmt("    if (__builtin_expect(%s, 1)) {%s // %s", cond.c_str(), first, what));
        for (u32 p = a;;) {
            if (p != a && (p >= f->end || is_label(p))) {
                // Into the next block, as the general code falls into it.
                if (p >= f->end)
                    want_fall = true;
                line(fmt("       %s goto %s;", q_leave().c_str(), p >= f->end ? "fall_through" : fmt("L_%08X", p).c_str()));
                break;
            }
            if (!q_fetch_and_hook(a, p))
                break;
            const MipsInsn in = mips_decode(word_at(p));
            if (mips_has_delay_slot(in)) {
                q_transfer(a, p, in);
                break;
            }
            if (pair_read(p, in)) {
                if (!q_pair(a, p, in, mips_decode(word_at(p + 4))))
                    break;
                p += 8;
                continue;
            }
            if (!q_insn(a, p, in, nullptr))
                break;
            p += 4;
        }
        line("    }");
    }

    // Worth a version: the block's first instruction is one the quiet version times.
    bool quiet_worth(u32 a) const
    {
        if (mod_site(a))
            return false;
        const MipsInsn in = mips_decode(word_at(a));
        if (in.kind == MIPS_KIND_INVALID)
            return false;
        if (mips_has_delay_slot(in) || pair_read(a, in))
            return true;
        return q_times(in);
    }

    // The instructions the quiet version times (others leave it for the general code).
    bool q_times(const MipsInsn& in) const
    {
        switch (shape(in)) {
        case Shape::Run: return true;
        case Shape::Load: return true;
        case Shape::Store: return in.op == MIPS_SW || in.op == MIPS_SH || in.op == MIPS_SB;
        case Shape::Single: return is_muldiv(in) || in.op == MIPS_MFHI || in.op == MIPS_MFLO;
        default: return false;
        }
    }

    // The general code before pc, from the state so far (nothing of it changes here).
    std::string q_escape(u32 a, u32 p)
    {
        want_before.insert({a, p});
        std::string s = "{";
        if (qpend)
            s += fmt(" lb += %uu;", qpend);
        s += sb_stores(qmem, qnow);
        return s + fmt(" q = 0; ld = false; goto B_%08X_%08X; }", a, p);
    }

    // lb and the state in memory brought up to date.
    std::string q_sync()
    {
        std::string s;
        if (qpend)
            s += fmt(" lb += %uu;", qpend);
        qpend = 0;
        s += sb_stores(qmem, qnow);
        qmem = qnow;
        return s;
    }

    // The state brought up to date at the exit, and q: it stays as the block found it
    // (nothing has called out) while the state is quiet; a sink not known here holds the
    // latency the block found, which decides.
    std::string q_leave()
    {
        std::string s = q_sync();
        const int quiet = sb_quiet(qnow);
        if (quiet == 0)
            s += " q = 0;";
        else if (quiet < 0)
            s += fmt(" if (cpu->load_sink != %u) q = 0;", k_latency);
        return s;
    }

    void q_charge(u32 c)
    {
        qpend += c;
        qcycles += c;
    }

    // The line fetch before p and the mod runtime's hook at it; false when the hook ends the
    // version.
    bool q_fetch_and_hook(u32 a, u32 p)
    {
        if (p != a && (p & 15) == 0)
            line(fmt("        if (__builtin_expect(g_psx_icache_tv[(0x%08Xu & 0xFFCu) >> 2] != 0x%08Xu, 0)) %s", p, p,
                     q_escape(a, p).c_str()));
        if (!mod_site(p))
            return true;
        line("       " + q_escape(a, p));
        return false;
    }

    // One instruction (effect: a transfer's own); false when it ends the version.
    bool q_insn(u32 a, u32 p, const MipsInsn& in, const std::string* effect)
    {
        if (in.kind == MIPS_KIND_INVALID || !q_times(in)) {
            line("       " + q_escape(a, p));
            return false;
        }
        const char* const name = mips_op_name(in.op);
        if (effect || shape(in) == Shape::Run) {
            std::string e;
            if (effect)
                e = *effect;
            else if (!mips_has_delay_slot(in)) {
                e = ws.alu_effect(p, in);
                if (e.empty())
                    e = plain(p, in);
                if (p == opt.test_wrong_write && opt.have_test_wrong_write)
                    e += wrong_write(in);
            }
            q_charge(sb_step(qnow, in.reg_mask));
            line(fmt("        %s // %08X %s", e.empty() ? ";" : e.c_str(), p, name));
            return true;
        }
        const unsigned rt = in.rt;
        if (shape(in) == Shape::Single) {
            // Multiply, divide, mfhi, mflo: the flush (and the wait) may serve the devices, so
            // the state goes first; a service goes on after the instruction in the general code.
            q_charge(sb_step(qnow, in.reg_mask));
            want_after.insert({a, p});
            const std::string after = fmt("{ ld = false; goto A_%08X_%08X; }", a, p);
            std::string head, tail;
            if (is_muldiv(in)) {
                const std::string busy = muldiv_busy(in);
                head = fmt("%s(cpu, R[%u], R[%u]);", muldiv_result(in), in.rs, in.rt);
                tail = fmt(" psx_unit_states(psx_muldiv_set_slow(cpu, %s, lb), lb, fast, q); %s } cpu->muldiv_ready = psx_cycle_count + %s;",
                           busy.c_str(), after.c_str(), busy.c_str());
            } else {
                head = set_reg(in.rd, in.op == MIPS_MFLO ? "cpu->lo" : "cpu->hi");
                const bool free = !qnow.active_known || qnow.credit[qnow.active] == 0;
                tail = fmt(" psx_unit_states(psx_muldiv_stall_slow(cpu, lb), lb, fast, q); %s } if (__builtin_expect(!psx_muldiv_wait_known<%s>(cpu, fast, q), 0)) %s",
                           after.c_str(), free ? "true" : "false", after.c_str());
            }
            line(fmt("        { %s%s if (__builtin_expect(psx_unit_flush_q(lb), 0)) {%s } // %08X %s", head.c_str(), q_sync().c_str(),
                     tail.c_str(), p, name));
            return true;
        }
        if (in.kind == MIPS_KIND_STORE) {
            const std::string v = in.op == MIPS_SW   ? fmt("R[%u]", rt)
                                  : in.op == MIPS_SH ? ws.stored_half(p, in, fmt("R[%u]", rt)) + " & 0xFFFFu"
                                                     : fmt("R[%u] & 0xFFu", rt);
            const u32 n = in.op == MIPS_SW ? 4 : in.op == MIPS_SH ? 2 : 1;
            line(fmt("        { const u32 a = %s; g_debug_last_store_pc = 0x%08Xu; if (__builtin_expect(!psx_unit_store_quick<%u>(cpu, a, "
                     "%s, fast), 0)) %s } // %08X %s",
                     addr_expr(in).c_str(), p, n, v.c_str(), q_escape(a, p).c_str(), p, name));
            q_charge(sb_step(qnow, in.reg_mask));
            return true;
        }
        // A load: its access inline from RAM, else the general code.
        const std::string esc = q_escape(a, p);
        std::string read;
        const bool byte = in.op == MIPS_LB || in.op == MIPS_LBU;
        const bool partial = in.op == MIPS_LWL || in.op == MIPS_LWR;
        const std::string at = partial ? "a & ~3u" : "a";
        if (!byte) {
            read = fmt("psx_unit_ram_read<%u>((%s) & 0x1FFFFFFFu)", in.op == MIPS_LW || partial ? 4 : 2, at.c_str());
            if (in.op == MIPS_LH)
                read = "u32(s32(s16(" + read + ")))";
            else if (partial)
                read = fmt("psx_%s_merge(%s, R[%u], a)", in.op == MIPS_LWL ? "lwl" : "lwr", read.c_str(), rt);
            u32 access = 0;
            q_charge(sb_load(qnow, in.reg_mask, rt, &access));
            line(fmt("        { const u32 a = %s; if (__builtin_expect(!psx_unit_ram_load_open(%s), 0)) %s const u32 v = %s; %s } // %08X %s",
                     addr_expr(in).c_str(), at.c_str(), esc.c_str(), read.c_str(),
                     rt ? fmt("R[%u] = %s;", rt, ws.loaded(p, in, "v").c_str()).c_str() : "(void)v;", p, name));
            return true;
        }
        // A byte's access reaches the clock at once, so the state goes first; a device
        // service there goes on after the load in the general code.
        u32 access = 0;
        const u32 open_at = qpend;
        const u32 cost = sb_load(qnow, in.reg_mask, rt, &access);
        qcycles += cost;
        qpend += cost - access;
        want_after.insert({a, p});
        read = fmt("psx_unit_byte_access(cpu, a, %uu, lb, fast, q, served)", access);
        if (in.op == MIPS_LB)
            read = "u32(s32(s8(" + read + ")))";
        const std::string open = fmt("psx_byte_load_quick_open(a, g_psx_cyc_batch, lb%s)", open_at ? fmt(" + %uu", open_at).c_str() : "");
        line(fmt("        { const u32 a = %s; if (__builtin_expect(!%s, 0)) %s%s bool served; const u32 v = %s; %s if "
                 "(__builtin_expect(served, 0)) { ld = false; goto A_%08X_%08X; } } // %08X %s",
                 addr_expr(in).c_str(), open.c_str(), esc.c_str(), q_sync().c_str(), read.c_str(),
                 rt ? fmt("R[%u] = %s;", rt, ws.loaded(p, in, "v").c_str()).c_str() : "(void)v;", a, p, p, name));
        return true;
    }

    // A multiply or divide and the read of its result (pair_read): one clock update from the
    // quiet state (psx_muldiv_pair_q), else the general code.
    bool q_pair(u32 a, u32 p, const MipsInsn& in, const MipsInsn& mf)
    {
        if (sb_quiet(qnow) != 1) {
            line("       " + q_escape(a, p));
            return false;
        }
        const std::string busy = muldiv_busy(in);
        const char* const result = muldiv_result(in);
        std::string lb_now;
        if (qpend)
            lb_now = fmt(" lb += %uu;", qpend);
        qpend = 0;
        const std::string esc = q_escape(a, p);
        line(fmt("       %s if (__builtin_expect(psx_muldiv_pair_q(cpu, %s, lb, 1), 1)) { %s(cpu, R[%u], R[%u]); %s } else %s // %08X %s, %s",
                 lb_now.c_str(), busy.c_str(), result, in.rs, in.rt,
                 set_reg(mf.rd, mf.op == MIPS_MFLO ? "cpu->lo" : "cpu->hi").c_str(), esc.c_str(), p, mips_op_name(in.op),
                 mips_op_name(mf.op)));
        return true;
    }

    // A transfer, its delay slot and the exit, which the general code's exit makes.
    void q_transfer(u32 a, u32 p, const MipsInsn& in)
    {
        std::string cond;
        const std::string e = transfer_effect(p, in, cond);
        if (!q_insn(a, p, in, &e) || !q_fetch_and_hook(a, p + 4) || !q_insn(a, p + 4, mips_decode(word_at(p + 4)), nullptr))
            return;
        const bool spin = spin_at == a && spin_edge(mips_branch_target(in, p));
        if (spin)
            quiet_spin = qcycles;
        want_exit.insert({a, p});
        line(fmt("       %s%s goto X_%08X_%08X;", q_leave().c_str(), spin ? " spin = true;" : "", a, p));
    }

    void block_start(u32 a)
    {
        emit_run();
        state_read();
        block_at = a;
        held = false;
        line("    psx_unit_commit_q(lb, q);");
        if (!bios)
            line(fmt("    if (%s && psx_unit_slice(cpu, 0x%08Xu, %u, q)) goto epilogue;",
                     opt.full_block_starts ? "g_psx_precise_slice" : "slice", a, block_length(a)));
        line(fmt("    psx_unit_block_fetch(cpu, 0x%08Xu, q);", a));
        line("    psx_unit_block_state(cpu, fast, q);");
        if (!bios)
            line("    pg = g_pgxp_active != 0;");
        spin_at = spin_block(a) ? a : 0;
        if (spin_at)
            line("    spin = false;");
        // The back edge of a one-block loop re-enters here, past the start's steps, when the
        // pass and its exit called nothing out (q above 1 from the exit's start to its end)
        // and no slicing runs: the local count is then empty, the state quiet, PGXP's switch
        // as it was, and the fetch of the block's address a hit. It was valid as the pass
        // began, and nothing since could change a tag: a miss (also where another line of
        // the loop evicts it), a call out (an isolated store among them) or an exit that
        // polled or delivered clears q.
        if (!opt.full_block_starts && !bios && self_loop(a))
            line(fmt("L_%08X_again:", a));
        held = held_loop(a);
        emit_quiet(a);
        mark_before(a);
        // The general code is mostly entered with a load's credit left, which the block's
        // first instructions use up or clear: a run two instructions in tests again.
        if (!bios && !opt.full_block_starts) {
            requalify = true;
            last_load = a;
        }
    }

    // A branch or jump with its delay slot and its exit sequence.
    // A transfer's own effect: its condition into taken (cond), its target register into
    // jr_target, the link.
    std::string transfer_effect(u32 a, const MipsInsn& in, std::string& cond) const
    {
        const u32 next = a + 8;
        cond.clear();
        switch (in.op) {
        case MIPS_BEQ: cond = in.rs == in.rt ? "true" : fmt("R[%u] == R[%u]", in.rs, in.rt); break;
        case MIPS_BNE: cond = in.rs == in.rt ? "false" : fmt("R[%u] != R[%u]", in.rs, in.rt); break;
        case MIPS_BLEZ: cond = fmt("s32(R[%u]) <= 0", in.rs); break;
        case MIPS_BGTZ: cond = fmt("s32(R[%u]) > 0", in.rs); break;
        case MIPS_BLTZ: case MIPS_BLTZAL: cond = fmt("s32(R[%u]) < 0", in.rs); break;
        case MIPS_BGEZ: case MIPS_BGEZAL: cond = fmt("s32(R[%u]) >= 0", in.rs); break;
        default: break;
        }
        std::string e;
        if (!cond.empty())
            e += fmt("taken = %s;%s ", cond.c_str(), ws.branch_effect(a, in).c_str());
        if (in.kind == MIPS_KIND_JUMP_REG)
            e += fmt("jr_target = R[%u]; ", in.rs);
        if (in.op == MIPS_JAL || in.op == MIPS_BLTZAL || in.op == MIPS_BGEZAL)
            e += fmt("R[31] = 0x%08Xu; ", next);
        if (in.op == MIPS_JALR && in.rd != 0)
            e += fmt("R[%u] = 0x%08Xu; ", in.rd, next);
        if (!e.empty())
            e.pop_back();
        return e;
    }

    // A waiting block's pass back to its start (spin_block), whose cycles may be skipped.
    bool spin_edge(u32 t) const { return spin_at != 0 && t == spin_at && is_label(t); }

    void emit_transfer(u32 a, const MipsInsn& in)
    {
        const u32 t = mips_branch_target(in, a);
        const u32 next = a + 8;
        std::string cond;
        const std::string e = transfer_effect(a, in, cond);
        mod_instruction_hook(a); // before the operands are read
        emit_insn(a, in, e, e);
        mark_before(a + 4);
        fetch_if_line(a + 4, false);
        emit_simple(a + 4, mips_decode(word_at(a + 4)));
        spin_run = spin_edge(t);
        spin_cycles = 0;
        emit_run();
        spin_run = false;
        if (spin_cycles && quiet_spin && quiet_spin != PSX_QUIET_LOAD + spin_cycles)
            throw Error(fmt("recomp: the quiet version of the waiting block at 0x%08X takes %u cycles, not %u", block_at,
                            quiet_spin, PSX_QUIET_LOAD + spin_cycles));
        if (want(want_exit, a))
            line(fmt("X_%08X_%08X:", block_at, a)); // the quiet version's exit
        const bool again = !opt.full_block_starts && !bios && t == block_at && is_label(t) && self_loop(t);
        // While slicing every block start asks the slicer, which leaves q clear: the full start.
        // A loop that may run held does so from here (not while PGXP notes).
        const std::string again_at =
            held ? fmt(" if (again && q > 1 && !slice) { if (!pg) goto L_%08X_held; goto L_%08X_again; }", t, t)
                 : fmt(" if (again && q > 1 && !slice) goto L_%08X_again;", t);
        if (held)
            line(fmt("H_%08X_x:", a)); // a held pass's exit that leaves, serves or polls goes on here
        if (again)
            line("    again = q > 1;");
        if (!cond.empty()) {
            line(fmt("    psx_unit_exit(cpu, taken ? 0x%08Xu : 0x%08Xu, lb, q);", t, next));
            if (again)
                line(fmt("    if (__builtin_expect(taken, 1)) {%s goto L_%08X; }", again_at.c_str(), t));
            else if (spin_cycles)
                line(fmt("    if (taken) { if (spin) psx_unit_spin_skip<PSX_UNIT_QUIET_LOAD + %uu>(cpu, q); goto L_%08X; }",
                         spin_cycles, t));
            else if (t <= a) // a loop's branch back: mostly taken, so its target goes first
                line(fmt("    if (__builtin_expect(taken, 1)) %s", to_target(t).c_str()));
            else
                line(fmt("    if (taken) %s", to_target(t).c_str()));
            line(fmt("    %s", to_target(next).c_str()));
            if (held)
                emit_held_copy(a, cond);
        } else if (in.op == MIPS_J) {
            line(fmt("    psx_unit_exit(cpu, 0x%08Xu, lb, q);", t));
            if (again)
                line("   " + again_at);
            line(fmt("    %s", to_target(t).c_str()));
        } else if (in.op == MIPS_JAL) {
            line(fmt("    psx_unit_exit(cpu, 0x%08Xu, lb, q);", t));
            line(fmt("    cpu->pc = 0x%08Xu; goto epilogue;", t));
        } else if (in.op == MIPS_JALR) {
            line("    psx_unit_exit(cpu, jr_target, lb, q);");
            line("    cpu->pc = jr_target; goto epilogue;");
        } else if (bios && restore_site(a)) {
            // A guest longjmp: leaving an exception handler this way ends the delivery.
            line("    psx_unit_exit(cpu, jr_target, lb, q);");
            line("    cpu->pc = jr_target; psx_restore_state_escape(); goto epilogue;");
        } else {
            uses_jr = true;
            line("    psx_unit_exit(cpu, jr_target, lb, q);");
            line("    goto jr_dispatch;");
        }
    }

    void emit_fall_through()
    {
        const u32 n = f->end;
        emit_run();
        if (want_fall)
            line("fall_through:");
        line("    // falls through into the next function");
        line("    psx_unit_commit(lb);");
        if (bios) {
            line(fmt("    cpu->pc = 0x%08Xu;", n));
        } else if (starts.count(n) || stubs.count(n)) {
            line(fmt("    if (psx_game_text_native_ok(0x%08Xu)) %s(cpu); else cpu->pc = 0x%08Xu;", n,
                     fn_name(n).c_str(), n));
        } else {
            line(fmt("    if (psx_game_text_native_ok(0x%08Xu)) psx_unknown_dispatch(cpu, 0x%08Xu, 0x%08Xu); "
                     "else cpu->pc = 0x%08Xu;",
                     n, n, n & 0x1FFFFFFFu, n));
        }
        line("    goto epilogue;");
    }

    // Jumps to the label keyed by var, if this function has one.
    void label_switch(const char* var, const std::string& ind)
    {
        line(ind + "switch (" + var + ") {");
        for (u32 l : f->labels)
            line(ind + fmt("case 0x%08Xu: goto L_%08X;", l, l));
        line(ind + "default: break;");
        line(ind + "}");
    }

    // The function's translation or (alias) its alias body: the same code with its alias
    // entries as labels, entered at the one given, outside the activation count.
    void emit_function(const Function& fn, bool alias = false)
    {
        Function body = fn;
        if (alias)
            body.labels.insert(fn.aliases.begin(), fn.aliases.end());
        f = &body;
        uses_jr = false;
        want_before.clear();
        want_after.clear();
        want_exit.clear();
        want_fall = false;
        if (alias)
            line(fmt("void %s(CPUState* cpu, u32 entry)", alias_body_name(fn.start).c_str()));
        else
            line(fmt("void %s(CPUState* cpu)", fn_name(fn.start).c_str()));
        line("{");
        line("    u32* const R = cpu->gpr;");
        line("    u32 jr_target = 0;");
        line("    bool taken = false;");
        line("    u32 lb = 0; // cycles of plain instructions not yet in the batch");
        line("    PsxUnitFast fast = 0; // read at block starts unless q still holds");
        line("    PsxUnitQ q = 0;");
        if (!bios) {
            line("    bool pg = false; // PGXP active: read at block starts");
            // Set once at start-up and never changed: read as the function is entered.
            line("    [[maybe_unused]] const bool slice = g_psx_precise_slice != 0;");
        }
        line("    [[maybe_unused]] bool ld = false; // the last load took the quiet path");
        line("    [[maybe_unused]] bool spin = false; // this pass of a waiting block took the quiet paths");
        line("    [[maybe_unused]] bool again = false; // a one-block loop's pass called nothing out so far");
        if (bios)
            line(fmt("    g_psx_last_fn_entry = 0x%08Xu;", fn.start & 0x1FFFFFFFu));
        if (!alias)
            line("    g_psx_cyc_bb_defer++;");
        line("    if (cpu->pc != 0) {");
        line("        const u32 key = cpu->pc;");
        line("        cpu->pc = 0;");
        label_switch("key", "        ");
        line("    }");
        if (alias) {
            line("    switch (entry) {");
            for (u32 a : fn.aliases)
                line(fmt("    case 0x%08Xu: goto L_%08X;", a, a));
            line("    default: return;");
            line("    }");
        } else if (!bios) {
            line(fmt("    g_psx_last_fn_entry = 0x%08Xu;", fn.start));
            // A plugin that takes the call has left pc at the continuation; nothing is charged.
            if (ws.mod_entry(fn.start))
                line(fmt("    if (psx_mod_function_entry(cpu, 0x%08Xu)) goto epilogue;", fn.start));
            // Function checks record from here; one flag test while nothing is armed.
            line(fmt("    if (__builtin_expect(g_ls_leader_wanted, 0)) ls_at_leader(0x%08Xu, cpu);", fn.start));
        }
        bool at_block_start = true;
        for (u32 a = fn.start; a < fn.end;) {
            if (is_label(a)) {
                emit_run();
                line(fmt("L_%08X:", a));
                at_block_start = true;
            }
            if (at_block_start) {
                block_start(a);
            } else {
                mark_before(a);
                fetch_if_line(a, false);
            }
            at_block_start = false;
            const MipsInsn in = mips_decode(word_at(a));
            if (mips_has_delay_slot(in)) {
                emit_transfer(a, in);
                at_block_start = true;
                a += is_label(a + 4) ? 4 : 8; // a label on the delay slot gets its own block
                continue;
            }
            if (pair_read(a, in)) {
                emit_muldiv_pair(a, in, mips_decode(word_at(a + 4)));
                a += 8;
                continue;
            }
            emit_simple(a, in);
            a += 4;
        }
        emit_fall_through();
        if (uses_jr) {
            line("jr_dispatch:");
            label_switch("jr_target", "    ");
            line("    cpu->pc = jr_target;");
        }
        line("epilogue:");
        line("    psx_unit_commit(lb);");
        if (!alias)
            line("    psx_fn_epilogue();");
        line("}");
        line("");
        f = nullptr;
    }

    // Alias entry wrappers, one per entry, into the function's alias body.
    void emit_alias_wrappers(const Function& fn)
    {
        for (u32 a : fn.aliases)
            line(fmt("void %s(CPUState* cpu) { g_psx_last_fn_entry = 0x%08Xu; %s(cpu, 0x%08Xu); }", fn_name(a).c_str(), a,
                     alias_body_name(fn.start).c_str(), a));
        line("");
    }

    // An entry listed but not translated: the runtime decides what runs there.
    void emit_stub(u32 a)
    {
        line(fmt("void %s(CPUState* cpu) { psx_unknown_dispatch(cpu, 0x%08Xu, 0x%08Xu); }", fn_name(a).c_str(), a,
                 a & 0x1FFFFFFFu));
    }

    // Start rows (function starts and alias entries, each with its own code range, the span
    // of the function holding it, listed in the order of the rows), then resume rows, which
    // enter a function with alias entries through its first wrapper.
    void emit_game_tables()
    {
        struct Row {
            u32 pc, resume, range;
            u32 fn; // the translation or wrapper named after this address
        };
        std::map<u32, Row> rows;
        std::map<u32, const Function*> start_rows;
        for (const Function& fn : fns) {
            start_rows[fn.start] = &fn;
            for (u32 a : fn.aliases)
                start_rows[a] = &fn;
        }
        std::map<const Function*, u32> own_range;
        u32 range = 0;
        for (const auto& [pc, fn] : start_rows) {
            rows[pc] = {pc, 0, range, pc};
            if (pc == fn->start)
                own_range[fn] = range;
            range++;
        }
        for (const Function& fn : fns) {
            const u32 entered = fn.aliases.empty() ? fn.start : *fn.aliases.begin();
            for (u32 l : fn.labels)
                if (!rows.count(l))
                    rows[l] = {l, l, own_range[&fn], entered};
        }
        if (rows.size() > 0xFFFF)
            throw Error("too many dispatch rows for a 16-bit index");
        const u32 first = fns.front().start, last = fns.back().end - 4;
        line("extern const PsxCodeRange k_psx_game_code_ranges[] = {");
        for (const auto& [pc, fn] : start_rows)
            line(fmt("    {0x%08Xu, 0x%Xu},", fn->start, fn->end - fn->start));
        line("};");
        line("extern const PsxGameDispatchRow k_psx_game_dispatch[] = {");
        std::map<u32, u32> number;
        for (const auto& [pc, r] : rows) {
            number[pc] = u32(number.size()) + 1;
            line(fmt("    {0x%08Xu, 0x%08Xu, %u, 1, %s},", r.pc, r.resume, r.range, fn_name(r.fn).c_str()));
        }
        line("};");
        line(fmt("extern const u16 k_psx_game_dispatch_index[%u] = {", (last - first) / 4 + 1));
        std::string chunk;
        for (u32 a = first, k = 0; a <= last; a += 4, k++) {
            auto it = number.find(a);
            chunk += fmt("%u,", it == number.end() ? 0u : it->second);
            if (k % 24 == 23) {
                line("    " + chunk);
                chunk.clear();
            }
        }
        if (!chunk.empty())
            line("    " + chunk);
        line("};");
        // What the runtime checks an executable against before it lets the translation run.
        uLong crc = crc32(0, Z_NULL, 0);
        for (const auto& [pc, fn] : start_rows)
            for (u32 a = fn->start; a < fn->end; a += 4) {
                const u32 w = word_at(a);
                const Bytef b[4] = {Bytef(w), Bytef(w >> 8), Bytef(w >> 16), Bytef(w >> 24)};
                crc = crc32(crc, b, 4);
            }
        const u32 area_lo = img.load_base & 0x1FFFF800u;
        const u32 area_hi = ((fns.back().end & 0x1FFFFFFFu) + 0x7FFu) & ~0x7FFu;
        line("extern const PsxGameTables k_psx_game_tables = {");
        line(fmt("    0x%08Xu, 0x%08Xu, 0x%08Xu, 0x%08Xu,", first, last, area_lo, area_hi));
        line(fmt("    k_psx_game_dispatch_index, k_psx_game_dispatch, %zuu, k_psx_game_code_ranges, %zuu,",
                 rows.size(), start_rows.size()));
        line(fmt("    \"%s\", 0x%08Xu,", source_name().c_str(), u32(crc)));
        line("};");
    }

    // The input file's name as a C string literal's text: anything but letters, digits,
    // '.', '-' and '_' becomes '_'.
    std::string source_name() const
    {
        const size_t slash = opt.input.find_last_of('/');
        std::string name = slash == std::string::npos ? opt.input : opt.input.substr(slash + 1);
        for (char& c : name)
            if (!std::isalnum((unsigned char)c) && c != '.' && c != '-' && c != '_')
                c = '_';
        return name;
    }

    std::string cont_name(u32 start, u32 label) const { return fmt("%s_cont_%08X", fn_name(start).c_str(), label); }

    void emit_bios_tables()
    {
        std::map<u32, std::string> rows;
        for (const Function& fn : fns)
            rows[fn.start & 0x1FFFFFFFu] = fn_name(fn.start);
        for (u32 a : stubs)
            rows[a & 0x1FFFFFFFu] = fn_name(a);
        for (const Function& fn : fns)
            for (u32 l : fn.labels)
                if (!rows.count(l & 0x1FFFFFFFu)) {
                    line(fmt("void %s(CPUState* cpu) { cpu->pc = 0x%08Xu; %s(cpu); }", cont_name(fn.start, l).c_str(), l,
                             fn_name(fn.start).c_str()));
                    rows[l & 0x1FFFFFFFu] = cont_name(fn.start, l);
                }
        line("extern const PsxBiosDispatchRow dispatch_table[] = {");
        for (const auto& [key, name] : rows)
            line(fmt("    {0x%08Xu, 0, %s},", key, name.c_str()));
        line("};");
        line(fmt("extern const u32 dispatch_table_rows = %zuu;", rows.size()));
    }

    // A hook the list names where this translation has no function start or instruction
    // would never fire translated: said, as the interpreted paths still run it.
    void warn_unplaced_mod_sites() const
    {
        if (bios)
            return;
        std::set<u32> physical;
        for (u32 st : starts)
            physical.insert(st & 0x1FFFFFFFu);
        for (u32 e : ws.mod_entries)
            if (!physical.count(e))
                std::fprintf(stderr, "recomp: mod function entry 0x%08X is no function start here\n", e);
        for (u32 p : ws.mod_instructions) {
            bool in_code = false;
            for (const Function& fn : fns)
                in_code |= p >= (fn.start & 0x1FFFFFFFu) && p < (fn.end & 0x1FFFFFFFu);
            if (!in_code)
                std::fprintf(stderr, "recomp: mod instruction site 0x%08X is in no translated function\n", p);
        }
    }

    std::string run()
    {
        warn_unplaced_mod_sites();
        line("// Generated by tools/recomp; do not edit.");
        line("#include \"runtime/dispatch/recomp_support.h\"");
        line("#include \"runtime/dispatch/psx_dispatch_tables.h\"");
        if (!ws.at.empty()) {
            line("#include \"runtime/gpu/ws/gpu_ws.h\"");
            line("#include \"runtime/gte/gte_nclip.h\"");
        }
        line("static_assert(PSX_LOAD_NONE == 32 && PSX_RAM_LOAD_LATENCY == 5, \"the scoreboard as recomp follows it\");");
        line("");
        if (!opt.ns.empty())
            line("namespace " + opt.ns + " {");
        line("");
        for (const Function& fn : fns) {
            line(fmt("void %s(CPUState* cpu);", fn_name(fn.start).c_str()));
            if (!fn.aliases.empty())
                line(fmt("void %s(CPUState* cpu, u32 entry);", alias_body_name(fn.start).c_str()));
            for (u32 a : fn.aliases)
                line(fmt("void %s(CPUState* cpu);", fn_name(a).c_str()));
        }
        for (u32 a : stubs)
            line(fmt("void %s(CPUState* cpu);", fn_name(a).c_str()));
        line("");
        for (const Function& fn : fns) {
            emit_function(fn);
            if (!fn.aliases.empty()) {
                emit_function(fn, true);
                emit_alias_wrappers(fn);
            }
        }
        for (u32 a : stubs)
            emit_stub(a);
        if (!stubs.empty())
            line("");
        if (bios)
            emit_bios_tables();
        else
            emit_game_tables();
        line("");
        line("namespace {");
        line("struct CpsMark {");
        if (bios)
            line("    CpsMark() { psx_cps_mark_bios_ctor(); }");
        else if (opt.ns.empty())
            line("    CpsMark() { psx_cps_mark_game_ctor(); psx_game_tables_install(&k_psx_game_tables); }");
        else
            line("    CpsMark() { psx_cps_mark_game_ctor(); }");
        line("} s_cps_mark;");
        line("} // namespace");
        if (!opt.ns.empty())
            line("} // namespace " + opt.ns);
        return out;
    }
};

} // namespace

std::string emit_unit(const Options& opt, const Image& img, const Discovery& found, const WsSites& ws)
{
    Emitter e(opt, img, found, ws);
    return e.run();
}

} // namespace recomp
