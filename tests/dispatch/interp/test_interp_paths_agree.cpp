// The interpreter's straight-line runs and its one-instruction-at-a-time path (taken
// everywhere while an instruction hook is announced) must leave the guest in the same
// state: registers, the load and multiply scoreboards, COP0, RAM, the instruction cache
// tags, the executed-pc notes, the cycle count, the instruction count, the final pc, the
// driver's interrupt pumps and the guest store count.
// Seeded random programs mix plain operations, loads and stores with their delay-slot
// hazards, multiply and divide, loops with every branch form, forward branches, jumps,
// calls, page crossings, cache-line conflicts, self-modifying stores, address errors, and
// reads of root counter 0, the interrupt status and CAUSE while the counter raises its
// interrupt (never delivered); each runs once per path on a freshly booted machine.
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mods/runtime/mod_runtime.h"
#include "tests/support/irq_fixture.h"
#include "tests/dispatch/interp/interp_fixture.h"

namespace {

using namespace mips;

// Register roles: s0 holds the data area, k1 the I/O page, gp the program's first word
// (for stores into the code), t8 jump targets, t9 the loop counter, fp the marks of
// rewritten instructions and ra the link; random operations write only the pool.
constexpr u32 r_data = 16, r_jump = 24, r_count = 25, r_io = 27, r_code = 28, r_mark = 30, r_link = 31;
constexpr u32 k_pool[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 23};
constexpr u32 k_pool_size = sizeof k_pool / sizeof k_pool[0];

// Data area: random words loads and stores use, then pointers into them that only loads
// read (so a pointer chase always lands in the area).
constexpr u32 k_data_words = 0x300 / 4, k_ptr_off = 0x300, k_ptr_words = 0x100 / 4;
// Stores into the code pages land at or past this offset from the program's first word.
constexpr u32 k_code_scratch = 0xC00;
// The fixture's code page and data area.
constexpr u32 k_code = 0x80100000u, k_data = 0x80180000u;
// Subroutines far away sit 4 KiB past a loop of the program, on the same cache lines.
constexpr u32 k_far = 0x1000;
// The I/O page: the interrupt status and root counter 0 (value, mode, target).
constexpr u32 k_io = 0x1F801000u, k_istat = 0x70, k_t0_value = 0x100, k_t0_mode = 0x104, k_t0_target = 0x108;
// Counter 0 on the system clock, reset at its target, a repeated interrupt there.
constexpr u32 k_t0_irq_mode = 0x58;

// A word list at a fixed address with labels resolved at the end.
class Asm {
public:
    enum class Fix { Branch, Jump, Hi, Lo, CodeOffset };

    explicit Asm(u32 base) : base_(base) {}
    u32 size() const { return u32(words_.size()); }
    void emit(u32 w) { words_.push_back(w); }
    void pad_to(u32 index) { words_.resize(index); }
    int label()
    {
        labels_.push_back(-1);
        return int(labels_.size()) - 1;
    }
    void bind(int l) { labels_[l] = int(words_.size()); }
    void emit(u32 w, int l, Fix kind)
    {
        fixes_.push_back({size(), l, kind});
        emit(w);
    }
    std::vector<u32> finish() const
    {
        std::vector<u32> out = words_;
        for (const Pending& f : fixes_) {
            const u32 target = base_ + 4 * u32(labels_[f.label]), at = base_ + 4 * f.at;
            u32& w = out[f.at];
            switch (f.kind) {
            case Fix::Branch: w |= ((target - at - 4) >> 2) & 0xFFFF; break;
            case Fix::Jump: w |= (target >> 2) & 0x03FFFFFF; break;
            case Fix::Hi: w |= target >> 16; break;
            case Fix::Lo: w |= target & 0xFFFF; break;
            case Fix::CodeOffset: w |= (target - base_) & 0xFFFF; break;
            }
        }
        return out;
    }

private:
    struct Pending {
        u32 at;
        int label;
        Fix kind;
    };
    u32 base_;
    std::vector<u32> words_;
    std::vector<int> labels_;
    std::vector<Pending> fixes_;
};

struct Program {
    u32 base = 0;
    std::vector<u32> code;
    u32 stop = 0;
    u32 far_base = 0;
    std::vector<u32> far; // subroutines past the program
    u32 marks = 0;        // fp at the stop address: the rewritten instructions ran their new words
    u32 regs[32] = {};    // registers at entry
    u32 hi = 0, lo = 0;
    u32 data[k_data_words + k_ptr_words] = {};
};

// Builds one random program from a seed.
class Generator {
public:
    explicit Generator(u32 seed) : rng_(seed) {}

    Program build()
    {
        Program p;
        const bool crosses = chance(30);
        p.base = crosses ? k_code + 0x1000 - 4 * (1 + rnd(64)) : k_code + 4 * rnd(64);
        fault_ = chance(25);
        jump_fault_ = fault_ && chance(35);
        io_ = chance(50);
        Asm a(p.base);
        asm_ = &a;
        // Subroutines first, jumped over, so the program ends at its last word; the far
        // ones come after it.
        const int main_label = a.label();
        a.emit(i_type(O_J, 0, 0, 0), main_label, Asm::Fix::Jump);
        a.emit(slot());
        for (u32 n = rnd(3); n > 0; n--) {
            subs_.push_back(a.label());
            subroutine(subs_.back());
        }
        std::vector<int> far;
        if (chance(35))
            for (u32 n = 1 + rnd(2); n > 0; n--) {
                far.push_back(a.label());
                subs_.push_back(far.back());
            }
        a.bind(main_label);
        timer_ = io_ && chance(70);
        if (timer_) { // counter 0 interrupts every few hundred cycles
            const u32 t = reg();
            emit(i_type(O_ORI, 0, t, chance(60) ? 20 + rnd(200) : 30 + rnd(2000)));
            emit(i_type(O_SW, r_io, t, k_t0_target));
            emit(i_type(O_ORI, 0, t, k_t0_irq_mode));
            emit(i_type(O_SW, r_io, t, k_t0_mode));
        }
        const u32 pieces = 2 + rnd(5);
        fault_piece_ = fault_ ? rnd(pieces) : ~0u;
        for (piece_ = 0; piece_ < pieces; piece_++)
            top_piece();
        straight(1 + rnd(3), true);
        while (!rewrites_.empty()) // every rewritten word is reached once, after its store
            straight(1, true);
        const u32 size = a.size();
        EXPECT_LE(4 * size, k_code_scratch);
        const u32 far_at = k_far / 4 + (loop_tops_.empty() ? rnd(size) : loop_tops_[rnd(u32(loop_tops_.size()))]);
        a.pad_to(far_at);
        for (int l : far)
            subroutine(l);
        const std::vector<u32> words = a.finish();
        p.code.assign(words.begin(), words.begin() + size);
        p.stop = p.base + 4 * size;
        p.far.assign(words.begin() + far_at, words.end());
        p.far_base = p.base + 4 * far_at;
        p.marks = marks_;
        for (u32 i = 0; i < k_pool_size; i++)
            p.regs[k_pool[i]] = value();
        p.regs[r_data] = k_data;
        p.regs[r_code] = p.base;
        p.regs[r_io] = k_io;
        p.hi = value();
        p.lo = value();
        for (u32 i = 0; i < k_data_words; i++)
            p.data[i] = value();
        for (u32 i = 0; i < k_ptr_words; i++)
            p.data[k_data_words + i] = k_data + 16 * rnd(k_data_words / 4);
        return p;
    }

private:
    std::mt19937 rng_;
    Asm* asm_ = nullptr;
    std::vector<int> subs_;
    std::vector<u32> loop_tops_; // word indexes of the loops' first instructions
    struct Rewrite {
        int label;
        u32 original;
    };
    std::vector<Rewrite> rewrites_;
    u32 marks_ = 0, nrewrites_ = 0;
    bool fault_ = false, jump_fault_ = false, io_ = false, timer_ = false;
    u32 fault_piece_ = ~0u, piece_ = 0;
    u32 calm_pct_ = 0; // the share of items that are a single plain operation, beyond the mix

    u32 rnd(u32 n) { return rng_() % n; }
    bool chance(u32 pct) { return rnd(100) < pct; }
    u32 reg() { return k_pool[rnd(k_pool_size)]; }
    // Any register an operation may read.
    u32 src()
    {
        switch (rnd(12)) {
        case 0: return 0;
        case 1: return r_data;
        case 2: return r_count;
        default: return reg();
        }
    }
    // Register contents: small numbers, edge values and arbitrary words.
    u32 value()
    {
        static constexpr u32 edges[] = {0, 1, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0xFFFF, 0x8000};
        switch (rnd(4)) {
        case 0: return rnd(64);
        case 1: return edges[rnd(7)];
        default: return rng_();
        }
    }
    bool in_fault_piece() const { return piece_ == fault_piece_; }
    void emit(u32 w) { asm_->emit(w); }

    u32 plain_op(u32 rd)
    {
        const u32 rs = src(), rt = src(), sa = rnd(32), imm = rnd(4) ? rnd(0x10000) : rnd(64);
        switch (rnd(21)) {
        case 0: return r_type(0, rt, rd, sa, F_SLL);
        case 1: return r_type(0, rt, rd, sa, F_SRL);
        case 2: return r_type(0, rt, rd, sa, F_SRA);
        case 3: return r_type(rs, rt, rd, 0, F_SLLV);
        case 4: return r_type(rs, rt, rd, 0, F_SRLV);
        case 5: return r_type(rs, rt, rd, 0, F_SRAV);
        case 6: return r_type(rs, rt, rd, 0, F_ADDU);
        case 7: return r_type(rs, rt, rd, 0, F_SUBU);
        case 8: return r_type(rs, rt, rd, 0, F_AND);
        case 9: return r_type(rs, rt, rd, 0, F_OR);
        case 10: return r_type(rs, rt, rd, 0, F_XOR);
        case 11: return r_type(rs, rt, rd, 0, F_NOR);
        case 12: return r_type(rs, rt, rd, 0, F_SLT);
        case 13: return r_type(rs, rt, rd, 0, F_SLTU);
        case 14: return i_type(O_ADDIU, rs, rd, imm);
        case 15: return i_type(O_SLTI, rs, rd, imm);
        case 16: return i_type(O_SLTIU, rs, rd, imm);
        case 17: return i_type(O_ANDI, rs, rd, imm);
        case 18: return i_type(O_ORI, rs, rd, imm);
        case 19: return i_type(O_XORI, rs, rd, imm);
        default: return i_type(O_LUI, 0, rd, imm);
        }
    }
    u32 plain() { return plain_op(reg()); }

    // An aligned load from the data area (pointers included).
    u32 load(u32 rt, u32 base = r_data, u32 span = k_ptr_off + 4 * k_ptr_words)
    {
        static constexpr u32 ops[] = {O_LW, O_LW, O_LH, O_LHU, O_LB, O_LBU};
        const u32 op = ops[rnd(6)];
        const u32 align = op == O_LW ? 4 : op == O_LB || op == O_LBU ? 1 : 2;
        return i_type(op, base, rt, rnd(span / align) * align);
    }
    // An aligned store to the data words, now and then to the code pages past the program.
    u32 store()
    {
        static constexpr u32 ops[] = {O_SW, O_SW, O_SH, O_SB};
        const u32 op = ops[rnd(4)];
        const u32 align = op == O_SW ? 4 : op == O_SH ? 2 : 1;
        if (chance(8))
            return i_type(op, r_code, src(), k_code_scratch + rnd(0x400 / align) * align);
        return i_type(op, r_data, src(), rnd(4 * k_data_words / align) * align);
    }
    // A misaligned word or halfword access: an address error.
    u32 misaligned()
    {
        static constexpr u32 ops[] = {O_LW, O_LH, O_LHU, O_SW, O_SH};
        const u32 op = ops[rnd(5)];
        const u32 off = op == O_LW || op == O_SW ? 4 * rnd(64) + 1 + rnd(3) : 2 * rnd(128) + 1;
        return i_type(op, r_data, op >= O_SB ? src() : reg(), off);
    }
    // A delay slot: nothing, a plain operation, a load or a store.
    u32 slot()
    {
        switch (rnd(8)) {
        case 0: return 0;
        case 1: case 2: return load(reg());
        case 3: return store();
        default: return plain();
        }
    }
    // A delay slot that may be the program's address error.
    u32 slot_or_fault()
    {
        if (in_fault_piece() && chance(50)) {
            fault_piece_ = ~0u;
            return misaligned();
        }
        return slot();
    }

    // One straight-line item: an operation or a short hazard sequence.
    void item(bool top)
    {
        if (in_fault_piece() && chance(15)) {
            fault_piece_ = ~0u;
            emit(misaligned());
            return;
        }
        if (top && !rewrites_.empty() && chance(30)) {
            const Rewrite rw = rewrites_.back();
            rewrites_.pop_back();
            asm_->bind(rw.label);
            emit(rw.original);
            return;
        }
        if (chance(calm_pct_))
            return emit(plain());
        const u32 x = reg(), y = reg();
        switch (rnd(40)) {
        case 0: case 1: case 2: case 3: // a load, its register read by the next instruction
            emit(load(x));
            emit(r_type(x, src(), reg(), 0, F_ADDU));
            break;
        case 4: case 5: // two loads in a row, the same register or two
            emit(load(x));
            emit(load(chance(50) ? x : y));
            emit(r_type(x, y, reg(), 0, rnd(2) ? F_XOR : F_SUBU));
            break;
        case 6: // a load whose register the next instruction writes
            emit(load(x));
            emit(i_type(O_ADDIU, x, x, rnd(16)));
            break;
        case 7: case 8: { // an unaligned word, lwr then lwl (the merge with the load in flight)
            const u32 off = rnd(4 * k_data_words - 4);
            if (chance(30))
                emit(load(x));
            emit(i_type(O_LWR, r_data, x, off));
            emit(i_type(O_LWL, r_data, x, off + 3));
            if (chance(50))
                emit(r_type(x, 0, reg(), 0, F_ADDU));
            break;
        }
        case 9: case 10: { // a pointer chase: the base is the register being loaded
            u32 z = y; // never the pointer, which must land
            while (z == x)
                z = reg();
            emit(i_type(O_ADDIU, r_data, x, 4 * rnd(16)));
            emit(i_type(O_LW, r_data, x, k_ptr_off + 4 * rnd(k_ptr_words)));
            if (rnd(3))
                emit(load(z, x, 16));
            else
                emit(rnd(2) ? i_type(O_SW, x, src(), 4 * rnd(4)) : i_type(O_SH, x, src(), 2 * rnd(8)));
            emit(load(reg(), x, 16));
            break;
        }
        case 11: case 12: case 13: { // multiply or divide, its result read soon or at once
            static constexpr u32 fns[] = {F_MULT, F_MULTU, F_DIV, F_DIVU};
            emit(r_type(src(), src(), 0, 0, fns[rnd(4)]));
            for (u32 n = rnd(4) ? rnd(3) : rnd(40); n > 0; n--)
                emit(plain());
            emit(r_type(0, 0, x, 0, rnd(2) ? F_MFLO : F_MFHI));
            if (chance(40))
                emit(r_type(0, 0, y, 0, rnd(2) ? F_MFLO : F_MFHI));
            break;
        }
        case 14:
            emit(r_type(src(), 0, 0, 0, rnd(2) ? F_MTHI : F_MTLO));
            break;
        case 15: case 16: case 17: case 18:
            emit(store());
            break;
        case 19: case 20: case 21:
            emit(load(x));
            break;
        case 22:
            emit(0);
            break;
        case 23: // a trapping add that does not overflow here: small operands
            emit(i_type(O_ANDI, src(), x, rnd(0x8000)));
            emit(r_type(x, x, y, 0, rnd(2) ? F_ADD : F_SUB));
            break;
        case 24: case 25: // a load read two instructions on, or written over there
            emit(load(x));
            emit(plain());
            emit(chance(70) ? r_type(x, src(), reg(), 0, F_OR) : plain_op(x));
            break;
        case 26: case 27: case 28:
            if (io_)
                return io();
            emit(plain());
            break;
        default:
            emit(plain());
        }
    }
    // The clock seen from the guest: counter 0, the interrupt status (read or acknowledged),
    // CAUSE with its pending-interrupt bit.
    void io()
    {
        const u32 x = reg();
        switch (rnd(7)) {
        case 0: emit(i_type(O_LW, r_io, x, k_t0_value)); break;
        case 1: emit(i_type(O_LHU, r_io, x, k_t0_value)); break;
        case 2: emit(i_type(O_LW, r_io, x, k_t0_mode)); break;
        case 3: emit(i_type(O_LW, r_io, x, k_istat)); break;
        case 4: emit(i_type(O_SW, r_io, chance(70) ? 0 : src(), k_istat)); break;
        default: emit(mips::mfc0(x, PSX_COP0_CAUSE)); break;
        }
        if (chance(50))
            emit(r_type(x, src(), reg(), 0, F_ADDU));
    }
    void straight(u32 n, bool top)
    {
        for (u32 i = 0; i < n; i++)
            item(top);
    }
    // Mostly plain operations: the scoreboard drains and the runs' calmest case takes over.
    void calm(u32 n, bool top)
    {
        calm_pct_ = 92;
        straight(n, top);
        calm_pct_ = 0;
    }

    // A store that rewrites a later instruction of the main sequence, reached once: the
    // new word sets a mark bit. A word store replaces a plain operation; a halfword or
    // byte store puts the bit into the immediate of ORI fp,fp,0.
    void rewrite()
    {
        if (nrewrites_ >= 8)
            return straight(1, true);
        const u32 bit = 1u << nrewrites_++;
        const u32 mark = i_type(O_ORI, r_mark, r_mark, bit), t = reg();
        const int l = asm_->label();
        u32 original;
        switch (rnd(3)) {
        case 0:
            original = plain();
            emit(i_type(O_LUI, 0, t, mark >> 16));
            emit(i_type(O_ORI, t, t, mark & 0xFFFF));
            asm_->emit(i_type(O_SW, r_code, t, 0), l, Asm::Fix::CodeOffset);
            break;
        case 1:
            original = i_type(O_ORI, r_mark, r_mark, 0);
            emit(i_type(O_ORI, 0, t, bit));
            asm_->emit(i_type(O_SH, r_code, t, 0), l, Asm::Fix::CodeOffset);
            break;
        default:
            original = i_type(O_ORI, r_mark, r_mark, 0);
            emit(i_type(O_ORI, 0, t, bit));
            asm_->emit(i_type(O_SB, r_code, t, 0), l, Asm::Fix::CodeOffset);
        }
        marks_ |= bit;
        rewrites_.push_back({l, original});
    }

    // A subroutine here: a few operations, JR ra and its delay slot.
    void subroutine(int label)
    {
        asm_->bind(label);
        straight(1 + rnd(6), false);
        emit(r_type(r_link, 0, 0, 0, F_JR));
        emit(slot());
    }

    // A conditional branch on random registers over a few instructions.
    void forward_branch()
    {
        const int l = asm_->label();
        const u32 a = src(), b = chance(25) ? a : src();
        static constexpr u32 forms[][2] = {{O_BEQ, 0}, {O_BNE, 0}, {O_BLEZ, 0}, {O_BGTZ, 0}, {O_REGIMM, 0}, {O_REGIMM, 1}};
        const u32* f = forms[rnd(6)];
        const u32 rt = f[0] == O_BEQ || f[0] == O_BNE ? b : f[1];
        asm_->emit(i_type(f[0], a, rt, 0), l, Asm::Fix::Branch);
        emit(slot_or_fault());
        straight(rnd(5), false);
        asm_->bind(l);
    }
    // t8 = the address of label l, plus add.
    void load_address(int l, u32 add = 0)
    {
        asm_->emit(i_type(O_LUI, 0, r_jump, 0), l, Asm::Fix::Hi);
        asm_->emit(i_type(O_ORI, r_jump, r_jump, 0), l, Asm::Fix::Lo);
        if (add)
            emit(i_type(O_ADDIU, r_jump, r_jump, add));
    }
    // J or JR over a few instructions. JR may read t8 while a load of it is in flight,
    // from its delay slot (the old target) or one instruction on (the loaded one).
    void forward_jump()
    {
        const int near = asm_->label(), far = asm_->label();
        const bool fault = in_fault_piece() && (jump_fault_ || chance(50));
        if (fault)
            fault_piece_ = ~0u;
        if (!fault && chance(40)) {
            asm_->emit(i_type(O_J, 0, 0, 0), near, Asm::Fix::Jump);
        } else if (chance(50)) {
            load_address(near, fault ? 2 : 0); // misaligned: address error at the JR
            emit(r_type(r_jump, 0, 0, 0, F_JR));
        } else {
            const u32 off = 4 * rnd(k_data_words);
            const bool late = fault || chance(50);
            load_address(far, fault ? 2 : 0);
            emit(i_type(O_SW, r_data, r_jump, off));
            load_address(near);
            emit(i_type(O_LW, r_data, r_jump, off));
            if (late)
                emit(plain());
            emit(r_type(r_jump, 0, 0, 0, F_JR));
        }
        emit(slot_or_fault());
        straight(rnd(4), false);
        asm_->bind(near);
        straight(rnd(3), false);
        asm_->bind(far);
    }
    // JAL, or JALR through t8, to a subroutine.
    void call()
    {
        if (subs_.empty())
            return forward_jump();
        const int s = subs_[rnd(u32(subs_.size()))];
        if (chance(60)) {
            asm_->emit(i_type(O_JAL, 0, 0, 0), s, Asm::Fix::Jump);
        } else {
            asm_->emit(i_type(O_LUI, 0, r_jump, 0), s, Asm::Fix::Hi);
            asm_->emit(i_type(O_ORI, r_jump, r_jump, 0), s, Asm::Fix::Lo);
            emit(r_type(r_jump, 0, r_link, 0, F_JALR));
        }
        emit(slot());
    }

    // A counted loop closed by one of the branch forms; long ones cross device deadlines
    // and the driver's periodic checks.
    void loop(bool long_run, bool poll = false)
    {
        const u32 n = long_run ? 2000 + rnd(4000) : poll ? 20 + rnd(300) : 2 + (rnd(4) ? rnd(30) : rnd(300));
        const u32 form = rnd(7);
        const s32 init[] = {s32(n), s32(n), s32(n - 1), -s32(n), -s32(n - 1), s32(n), s32(n - 1)};
        emit(i_type(O_ADDIU, 0, r_count, u32(init[form])));
        const int top = asm_->label(), out = asm_->label();
        asm_->bind(top);
        loop_tops_.push_back(asm_->size());
        const u32 body = long_run ? 1 + rnd(4) : 1 + rnd(12);
        calm_pct_ = chance(40) ? 92 : 0;
        for (u32 i = 0; i < body; i++) {
            const u32 k = rnd(20);
            if (k == 0)
                forward_branch();
            else if (k <= 2 && !long_run)
                call();
            else
                item(false);
        }
        calm_pct_ = 0;
        if (poll) { // count the iterations that saw the interrupt pending in CAUSE
            const u32 x = reg(), y = reg(), off = 4 * rnd(k_data_words);
            if (chance(50))
                emit(load(reg())); // its cycles batched right up to the check
            emit(mips::mfc0(x, PSX_COP0_CAUSE));
            emit(i_type(O_LW, r_data, y, off));
            emit(r_type(0, x, x, 10, F_SRL));
            emit(i_type(O_ANDI, x, x, 1));
            emit(r_type(y, x, y, 0, F_ADDU));
            emit(i_type(O_SW, r_data, y, off));
            if (chance(70))
                emit(i_type(O_SW, r_io, 0, k_istat)); // acknowledged: the next one raises it again
        }
        const u32 dec = i_type(O_ADDIU, r_count, r_count, 0xFFFF), inc = i_type(O_ADDIU, r_count, r_count, 1);
        // Forms 0-4: the counter steps, then the branch back tests it.
        struct Back {
            u32 op, rt;
            bool up;
        };
        static constexpr Back k_back[] = {
            {O_BGTZ, 0, false},   // count down, bgtz
            {O_BNE, 0, false},    // count down, bne
            {O_REGIMM, 1, false}, // count down past zero, bgez
            {O_REGIMM, 0, true},  // count up to zero, bltz
            {O_BLEZ, 0, true},    // count up past zero, blez
        };
        switch (form) {
        case 0: case 1: case 2: case 3: case 4:
            emit(k_back[form].up ? inc : dec);
            asm_->emit(i_type(k_back[form].op, r_count, k_back[form].rt, 0), top, Asm::Fix::Branch);
            break;
        case 5: // beq leaves, an unconditional beq goes back
            emit(dec);
            asm_->emit(i_type(O_BEQ, r_count, 0, 0), out, Asm::Fix::Branch);
            emit(slot());
            asm_->emit(i_type(O_BEQ, 0, 0, 0), top, Asm::Fix::Branch);
            break;
        default: // the counter steps in the delay slot, after the test
            asm_->emit(i_type(O_BNE, r_count, 0, 0), top, Asm::Fix::Branch);
            emit(dec);
            asm_->bind(out);
            return;
        }
        emit(slot_or_fault());
        asm_->bind(out);
    }

    void top_piece()
    {
        if (in_fault_piece() && jump_fault_)
            return forward_jump();
        switch (rnd(16)) {
        case 0: case 1: case 2:
            return straight(5 + rnd(36), true);
        case 3: case 4:
            return calm(5 + rnd(36), true);
        case 5: case 6: case 7: case 8:
            return loop(false, timer_ && chance(50));
        case 9:
            return loop(chance(40), timer_ && chance(50));
        case 10: case 11:
            return forward_branch();
        case 12:
            return forward_jump();
        case 13:
            return call();
        default:
            rewrite();
            return straight(rnd(6), true);
        }
    }
};

// The machine around a program: the cache switch, SR and the interrupt mask (no
// interrupt is ever delivered: SR or the mask holds every line back).
struct Machine {
    const char* name;
    u32 first_seed, seeds;
    bool icache;
    u32 sr, i_mask;
    bool vblank_pending;
};

void PrintTo(const Machine& m, std::ostream* os) { *os << m.name; }

const Machine k_machines[] = {
    {"cache_on", 1, 200, true, 0, 0x10, false},
    {"cache_off", 1001, 60, false, 0, 0x10, false},
    {"irq_enabled_lines_masked", 2001, 40, true, 0x401, 0, false},
    {"irq_pending_iec_clear", 3001, 40, true, 0x400, 0x11, true},
};

// What a run leaves behind.
struct Outcome {
    u32 end;
    CPUState cpu;
    u64 cycles, insns;
    std::vector<u8> ram;
    std::vector<u32> icache;
    std::vector<bool> noted; // the executed-pc notes of the program's words
    PsxIrqFastState irq;     // the quiet interrupt checks' counts
    u64 pump_gap, pumps, stores; // the widest gap between interrupt pumps, the driver's pumps, guest stores
    u64 last_pump;               // instructions run when the last interrupt pump was made
    u32 last_store_pc;
};

// A hand-written loop and its subroutine (empty: none), which ends at its last word or, when
// it faults, at the exception vector.
struct HandLoop {
    const char* what;
    std::vector<u32> code, sub;
    bool faults = false;
};
constexpr u32 k_hand_base = k_code + 0x40, k_hand_far = k_code + 0x200;

class InterpPathsAgree : public InterpTest, public ::testing::WithParamInterface<Machine> {
protected:
    static_assert(CODE == k_code && DATA == k_data);

    void TearDown() override
    {
        g_psx_mod_instruction_hooks = 0;
        InterpTest::TearDown();
    }

    void place_words(const std::vector<u32>& words, u32 at)
    {
        for (u32 w : words) {
            psx_write_word(at, w);
            at += 4;
        }
    }

    // Runs p on a freshly booted machine, one instruction at a time or not.
    Outcome run_path(const Program& p, bool one_at_a_time)
    {
        TearDown();
        SetUp();
        const Machine& m = GetParam();
        if (!m.icache)
            g_psx_icache_active = 0;
        g_idle_skip_enabled = 0;
        cpu.cop0[PSX_COP0_SR] = m.sr;
        i_mask = m.i_mask;
        if (m.vblank_pending)
            psx_irq_raise(0, 0);
        for (u32 i = 0; i < sizeof p.data / 4; i++)
            psx_write_word(DATA + 4 * i, p.data[i]);
        place_words(p.code, p.base);
        place_words(p.far, p.far_base);
        std::memcpy(cpu.gpr, p.regs, sizeof cpu.gpr);
        cpu.hi = p.hi;
        cpu.lo = p.lo;
        g_psx_mod_instruction_hooks = one_at_a_time;
        const u64 insns0 = g_dirty_ram_insns_run, stores0 = g_guest_store_count, pumps0 = g_dirty_pump_count;
        g_dirty_pump_max_gap_insns = 0;
        g_debug_last_store_pc = 0;
        Outcome o;
        o.end = run(p.base, p.stop, 1 << 20);
        g_psx_mod_instruction_hooks = 0;
        o.cpu = cpu;
        o.cycles = psx_get_cycle_count();
        o.insns = g_dirty_ram_insns_run - insns0;
        o.irq = g_irq_fast;
        o.pump_gap = g_dirty_pump_max_gap_insns;
        o.pumps = g_dirty_pump_count - pumps0;
        o.stores = g_guest_store_count - stores0;
        o.last_pump = g_dirty_ram_last_pump_insns - insns0;
        o.last_store_pc = g_debug_last_store_pc;
        const u8* ram = memory_get_ram_ptr();
        o.ram.assign(ram, ram + 0x200000);
        o.icache.assign(g_psx_icache_tv, g_psx_icache_tv + 1024);
        for (u32 a = p.base; a < p.far_base + 4 * u32(p.far.size()); a += 4)
            o.noted.push_back(dirty_ram_exec_pc_known(a & 0x1FFFFFFFu));
        return o;
    }

    // A hand-written loop at k_hand_base, with its subroutine (if any) at k_hand_far, runs
    // to its end on both paths and leaves the same machine.
    void expect_loop_agrees(const HandLoop& l);
};

// The first difference between two outcomes, empty when there is none.
std::string first_difference(const Outcome& a, const Outcome& b)
{
    std::ostringstream s;
    s << std::hex;
    auto differ = [&](const char* what, u64 x, u64 y, int index = -1) {
        if (x == y)
            return false;
        s << what;
        if (index >= 0)
            s << "[" << std::dec << index << std::hex << "]";
        s << ": runs 0x" << x << ", one at a time 0x" << y;
        return true;
    };
    if (differ("end pc", a.end, b.end) || differ("pc", a.cpu.pc, b.cpu.pc) || differ("cycles", a.cycles, b.cycles) ||
        differ("instructions", a.insns, b.insns) || differ("hi", a.cpu.hi, b.cpu.hi) || differ("lo", a.cpu.lo, b.cpu.lo))
        return s.str();
    for (int i = 0; i < 32; i++)
        if (differ("gpr", a.cpu.gpr[i], b.cpu.gpr[i], i) || differ("cop0", a.cpu.cop0[i], b.cpu.cop0[i], i))
            return s.str();
    if (differ("muldiv_ready", a.cpu.muldiv_ready, b.cpu.muldiv_ready) ||
        differ("gte_ready", a.cpu.gte_ready, b.cpu.gte_ready) ||
        differ("load_sink", a.cpu.load_sink, b.cpu.load_sink) ||
        differ("load_active", a.cpu.load_active, b.cpu.load_active) ||
        differ("load_last", a.cpu.load_last, b.cpu.load_last) ||
        differ("load_pending", a.cpu.load_pending, b.cpu.load_pending) ||
        differ("load_latency", a.cpu.load_latency, b.cpu.load_latency))
        return s.str();
    if (differ("widest pump gap", a.pump_gap, b.pump_gap) || differ("driver pumps", a.pumps, b.pumps) ||
        differ("guest stores", a.stores, b.stores) || differ("last pump", a.last_pump, b.last_pump) ||
        differ("last store pc", a.last_store_pc, b.last_store_pc))
        return s.str();
    for (int i = 0; i < 32; i++)
        if (differ("load_credits", a.cpu.load_credits[i], b.cpu.load_credits[i], i))
            return s.str();
    for (int i = 0; i < 1024; i++)
        if (differ("icache tag", a.icache[i], b.icache[i], i))
            return s.str();
    for (size_t i = 0; i < a.noted.size(); i++)
        if (differ("executed-pc note of word", a.noted[i], b.noted[i], int(i)))
            return s.str();
    if (a.ram != b.ram)
        for (u32 i = 0; i < a.ram.size(); i++)
            if (a.ram[i] != b.ram[i]) {
                s << "RAM byte 0x" << i << ": runs 0x" << u32(a.ram[i]) << ", one at a time 0x" << u32(b.ram[i]);
                return s.str();
            }
    return {};
}

std::string listing(const Program& p)
{
    std::ostringstream s;
    s << std::hex;
    for (size_t i = 0; i < p.code.size(); i++)
        s << "  " << p.base + 4 * i << ": " << p.code[i] << "\n";
    for (size_t i = 0; i < p.far.size(); i++)
        s << "  " << p.far_base + 4 * i << ": " << p.far[i] << "\n";
    return s.str();
}

void InterpPathsAgree::expect_loop_agrees(const HandLoop& l)
{
    Program p;
    p.base = k_hand_base;
    p.code = l.code;
    p.stop = p.base + 4 * u32(p.code.size());
    p.far_base = l.sub.empty() ? p.stop : k_hand_far;
    p.far = l.sub;
    for (u32 i = 0; i < 4; i++)
        p.data[i] = 0x01010101u * (i + 3);
    const Outcome runs = run_path(p, false);
    const Outcome single = run_path(p, true);
    EXPECT_EQ(first_difference(runs, single), "") << l.what;
    EXPECT_EQ(runs.end, l.faults ? VECTOR : p.stop) << l.what;
}

// A loop whose loop-backs go on inside the run with nothing called out between them
// makes every one of the quiet interrupt checks the one-at-a-time path makes.
TEST_P(InterpPathsAgree, LoopsMakeEveryQuietInterruptCheck)
{
    Program p;
    p.base = k_code + 0x40;
    p.code = {
        0x3C088018u, // lui t0, 0x8018 (the data)
        0x240900C8u, // addiu t1, zero, 200
        0x8D0A0000u, // loop: lw t2, 0(t0)
        0x2529FFFFu, // addiu t1, t1, -1
        0xAD0A0004u, // sw t2, 4(t0)
        0x016A5821u, // addu t3, t3, t2
        0x1520FFFBu, // bne t1, zero, loop
        0x00000000u, // nop
    };
    p.stop = p.far_base = p.base + 4 * u32(p.code.size());
    const Outcome runs = run_path(p, false);
    const Outcome single = run_path(p, true);
    EXPECT_EQ(first_difference(runs, single), "");
    EXPECT_EQ(runs.end, p.stop);
    const u64 checks = runs.irq.s_irq_path_fast[PSX_IRQ_FAST_SR] + runs.irq.s_irq_path_fast[PSX_IRQ_FAST_NONE];
    EXPECT_GE(checks, 199u);
    EXPECT_EQ(runs.irq.s_irq_path_fast[PSX_IRQ_FAST_SR], single.irq.s_irq_path_fast[PSX_IRQ_FAST_SR]);
    EXPECT_EQ(runs.irq.s_irq_path_fast[PSX_IRQ_FAST_NONE], single.irq.s_irq_path_fast[PSX_IRQ_FAST_NONE]);
    EXPECT_EQ(runs.irq.s_irq_path_entry, single.irq.s_irq_path_entry);
    EXPECT_EQ(psx_irq_fast_maintenance(runs.irq), psx_irq_fast_maintenance(single.irq));
}

// Loops whose blocks run many times over with loads in flight at their ends: a load just
// before a branch whose delay slot reads it, a store (xor t5, t5, t7 switches its page)
// into the loop's own code page on every other pass that forgets the notes of the
// instructions after it, and a call and return whose delay slots read loads made just
// before them.
TEST_P(InterpPathsAgree, LoopsWithLoadsInFlightLeaveTheSameMachine)
{
    using namespace mips;
    constexpr u32 t4 = 12, t5 = 13, t6 = 14, t7 = 15;
    const HandLoop loops[] = {
        {"slot reads the load before its branch",
         {lui(t0, 0x8018), addiu(t1, zero, 60),
          lw(t2, 0, t0), addiu(t1, t1, -1), lw(t3, 4, t0), bne(t1, zero, -4), addu(t4, t4, t3),
          addu(t5, t4, t2)},
         {}},
        {"store into its own code page every other pass",
         {lui(t0, 0x8018), lui(t5, 0x8010), ori(t5, t5, 0xC00), xor_(t7, t5, t0), addu(t5, t0, zero),
          addiu(t1, zero, 40),
          lw(t2, 0, t0), sw(t2, 0x10, t5), xor_(t5, t5, t7), addiu(t1, t1, -1), addu(t3, t3, t2),
          lw(t4, 8, t0), bne(t1, zero, -7), addu(t6, t6, t4), addu(t6, t6, t3)},
         {}},
        {"call and return with loads in flight",
         {lui(t0, 0x8018), addiu(t1, zero, 30),
          lw(t2, 4, t0), jal(k_hand_far), addu(t3, t3, t2), bne(t1, zero, -4), nop(), addu(t5, t3, t4)},
         {lw(t6, 0, t0), addiu(t1, t1, -1), lw(t7, 8, t0), jr(ra), addu(t4, t4, t7)}},
    };
    for (const HandLoop& l : loops)
        expect_loop_agrees(l);
}

// Loops whose blocks run one after another inside a run with the state carried from block
// to block: calls whose delay slots store the link the call has just written or store
// through it, a load that leaves RAM on every other pass (at the block's first op and
// after others), a store into the loop's own code page, between loads, that forgets the
// notes of the instructions before it on one pass and not on the next, a block that runs
// unnoted with a store the inline path refuses on every other pass, a subroutine entered
// from two states whose code changes between visits, a store just after a load that
// forgets the notes every other pass, a load or the store after one that faults on the
// last pass, an op that writes the register of the load just before it, and blocks whose
// own store changes their branch's delay slot or one of their later ops for the next pass.
TEST_P(InterpPathsAgree, LoopsOfChainedBlocksLeaveTheSameMachine)
{
    using namespace mips;
    constexpr u32 t4 = 12, t5 = 13, t6 = 14, t7 = 15, t8 = 24, t9 = 25;
    // The last loop rewrites its third op, x, on every pass (between two words of the same
    // effect) from its sixth.
    const u32 x = k_hand_base + 4 * 10, w1 = addu(t4, t4, t2), w2 = addu(t4, t2, t4);
    // The subroutine the last loop but one rewrites between its two loops: its third op, y,
    // turns from a load into a plain operation.
    const u32 y = k_hand_far + 8, wy = addu(t7, t3, t3);
    // The last loop but one rewrites its branch's delay slot, z, just before the branch on
    // every other pass (between two words of the same effect), entering it noted for the
    // pass that does; its store goes to the data on the passes between.
    const u32 z = k_hand_base + 4 * 16, v1 = addu(t4, t4, t1), v2 = addu(t4, t1, t4);
    // A block whose loads land at once, with a store into its own code page on every other
    // of its passes.
    auto forgetting_loop = [&](s32 passes) {
        return std::vector<u32>{lui(t0, 0x8018), lui(t5, 0x8010), ori(t5, t5, 0xC00), xor_(t7, t5, t0),
                                addu(t5, t0, zero), addiu(t1, zero, passes),
                                lw(zero, 4, t0), addu(t9, t9, zero), lw(t2, 0, t0), sw(t1, 0x10, t5), addiu(t1, t1, -1),
                                lw(t4, 8, t0), xor_(t5, t5, t7), addu(t3, t3, t2), bne(t1, zero, -9), addu(t6, t6, t4),
                                addu(t8, t6, t3)};
    };
    const HandLoop loops[] = {
        {"a call whose slot stores the new link",
         {lui(t0, 0x8018), addiu(t1, zero, 50),
          addiu(t1, t1, -1), sw(t1, 8, t0), jal(k_hand_far), sw(ra, 0, t0), bne(t1, zero, -5), nop(), addu(t3, t4, zero)},
         {addiu(t4, t4, 3), addu(t6, ra, zero), jr(t6), addiu(ra, ra, 4)}},
        {"a call whose slot stores through the new link",
         {lui(t0, 0x8018), addiu(t1, zero, 50),
          addiu(t1, t1, -1), sw(t1, 8, t0), jal(k_hand_far), sw(t1, 0x1800, ra), bne(t1, zero, -5), nop(), addu(t3, t4, zero)},
         {addiu(t4, t4, 3), addu(t6, ra, zero), jr(t6), addiu(ra, ra, 4)}},
        {"a register call whose slot stores its link register",
         {lui(t0, 0x8018), lui(t8, k_hand_far >> 16), ori(t8, t8, k_hand_far & 0xFFFF), addiu(t1, zero, 50),
          addiu(t1, t1, -1), jalr(t9, t8), sw(t9, 4, t0), bne(t1, zero, -4), nop(), addu(t3, t4, zero)},
         {addiu(t4, t4, 3), addu(t6, t9, zero), jr(t6), addiu(t9, t9, 4)}},
        {"a first load that leaves RAM every other pass",
         {lui(t0, 0x8018), lui(t5, 0x1F80), ori(t5, t5, 0x1100), xor_(t7, t5, t0), addu(t5, t0, zero),
          addiu(t1, zero, 60),
          lw(t2, 0, t5), xor_(t5, t5, t7), addiu(t1, t1, -1), addu(t3, t3, t2), bne(t1, zero, -5), nop(),
          addu(t4, t3, zero)},
         {}},
        {"a later load that leaves RAM every other pass",
         {lui(t0, 0x8018), lui(t5, 0x1F80), ori(t5, t5, 0x1100), xor_(t7, t5, t0), addu(t5, t0, zero),
          addiu(t1, zero, 60),
          lw(t4, 8, t0), addiu(t1, t1, -1), addu(t6, t6, t4), lw(t2, 0, t5), xor_(t5, t5, t7), addu(t3, t3, t2),
          bne(t1, zero, -7), nop(), addu(t7, t3, t6)},
         {}},
        {"a store between loads into its own code page every other pass",
         {lui(t0, 0x8018), lui(t5, 0x8010), ori(t5, t5, 0xC00), xor_(t7, t5, t0), addu(t5, t0, zero),
          addiu(t1, zero, 41),
          lw(t2, 0, t0), addu(t3, t3, t2), sw(t2, 0x10, t5), lw(t4, 8, t0), xor_(t5, t5, t7), addiu(t1, t1, -1),
          bne(t1, zero, -7), addu(t6, t6, t4), addu(t7, t6, t3)},
         {}},
        {"an unnoted timed block whose store leaves the inline path every other pass (the last too)",
         {lui(t0, 0x8018), lui(t9, 0x8010), ori(t9, t9, 0xC00), lui(t5, 0x8000), ori(t5, t5, 0x1000),
          xor_(t7, t5, t0), addu(t5, t0, zero), addiu(t1, zero, 12),
          sw(t2, 0x10, t9), addiu(t1, t1, -1), beq(zero, zero, 1), nop(),
          lw(t2, 0, t0), addu(t3, t3, t2), sw(t3, 0x20, t5), xor_(t5, t5, t7), bne(t1, zero, -9), nop(),
          addu(t8, t3, zero)},
         {}},
        {"a subroutine entered from two states, rewritten, then entered from both again",
         {lui(t0, 0x8018), lui(t5, y >> 16), ori(t5, t5, y & 0xFFFF), lui(t6, wy >> 16), ori(t6, t6, wy & 0xFFFF),
          addiu(t1, zero, 8),
          lw(t2, 0, t0), jal(k_hand_far), nop(), jal(k_hand_far), nop(), addiu(t1, t1, -1), bne(t1, zero, -7), nop(),
          sw(t6, 0, t5), addiu(t1, zero, 8),
          lw(t2, 0, t0), jal(k_hand_far), nop(), jal(k_hand_far), nop(), addiu(t1, t1, -1), bne(t1, zero, -7), nop(),
          addu(t8, t3, t4)},
         {lw(t3, 4, t0), addu(t4, t4, t3), lw(t7, 8, t0), addu(t4, t4, t7), jr(ra), nop()}},
        {"a store just after a load faults on the last pass, the load still in flight",
         {lui(t0, 0x8018), addiu(t1, zero, 30), addu(t5, t0, zero),
          addu(t2, zero, zero), lw(t2, 0, t0), sw(t3, 0x20, t5), addiu(t1, t1, -1), addu(t3, t3, t2), sltiu(t6, t1, 2),
          sll(t6, t6, 1), addu(t5, t0, t6), bne(t1, zero, -9), nop(), addu(t4, t3, zero)},
         {},
         true},
        {"a load of r0, then a store just after a load into its own code page every other pass, the last too",
         forgetting_loop(40),
         {}},
        {"a load of r0, then a store just after a load into its own code page every other pass, not the last",
         forgetting_loop(41),
         {}},
        {"a load faults on the last pass",
         {lui(t0, 0x8018), addiu(t1, zero, 30), addu(t5, t0, zero),
          lw(t2, 0, t5), addiu(t1, t1, -1), addu(t3, t3, t2), sltiu(t6, t1, 2), sll(t6, t6, 1), addu(t5, t0, t6),
          bne(t1, zero, -7), nop(), addu(t4, t3, zero)},
         {},
         true},
        {"the op just after a load writes the load's register",
         {lui(t0, 0x8018), addiu(t1, zero, 30),
          lw(t2, 0, t0), addu(t2, t1, t3), addiu(t1, t1, -1), addu(t3, t3, t2), bne(t1, zero, -5), nop(),
          addu(t4, t3, zero)},
         {}},
        {"a block whose own store changes its branch's delay slot",
         {lui(t0, 0x8018), lui(t9, (v1 ^ v2) >> 16), ori(t9, t9, (v1 ^ v2) & 0xFFFF), lui(t8, z >> 16),
          ori(t8, t8, z & 0xFFFF), xor_(t8, t8, t0), addu(t5, t0, zero), lui(t7, v1 >> 16), ori(t7, t7, v1 & 0xFFFF),
          addiu(t1, zero, 40),
          addiu(t1, t1, -1), xor_(t6, t6, t9), xor_(t7, t7, t6), xor_(t5, t5, t8), sw(t7, 0, t5), bne(t1, zero, -6),
          v1, addu(t3, t4, zero)},
         {}},
        {"a timed block whose own store changes a later op of it",
         {lui(t0, 0x8018), lui(t5, x >> 16), ori(t5, t5, x & 0xFFFF), lui(t6, (w1 ^ w2) >> 16),
          ori(t6, t6, (w1 ^ w2) & 0xFFFF), lui(t7, w1 >> 16), ori(t7, t7, w1 & 0xFFFF), addiu(t1, zero, 40),
          lw(t2, 0, t0), addu(t3, t3, t2), w1, addiu(t1, t1, -1), xor_(t7, t7, t6), sw(t7, 0, t5),
          bne(t1, zero, -7), nop(), addu(t8, t3, t4)},
         {}},
    };
    for (const HandLoop& l : loops)
        expect_loop_agrees(l);
}

TEST_P(InterpPathsAgree, RandomProgramsLeaveTheSameMachine)
{
    const Machine& m = GetParam();
    u32 stopped = 0, faulted = 0;
    for (u32 seed = m.first_seed; seed < m.first_seed + m.seeds; seed++) {
        const Program p = Generator(seed).build();
        const Outcome runs = run_path(p, false);
        const Outcome single = run_path(p, true);
        const std::string diff = first_difference(runs, single);
        EXPECT_EQ(diff, "") << "seed " << seed << ", program at 0x" << std::hex << p.base << ", stop 0x" << p.stop
                            << ":\n"
                            << listing(p);
        // Each program ends at its stop address or at the exception vector.
        ASSERT_TRUE(runs.end == p.stop || runs.end == VECTOR) << "seed " << seed << std::hex << " ended at 0x" << runs.end;
        if (runs.end == p.stop) {
            stopped++;
            EXPECT_EQ(runs.cpu.gpr[r_mark], p.marks) << "seed " << seed << ": a rewritten instruction ran its old word";
        } else {
            faulted++;
        }
    }
    // Both kinds of ending occur.
    EXPECT_GT(stopped, m.seeds / 2);
    EXPECT_GT(faulted, 0u);
}

INSTANTIATE_TEST_SUITE_P(Machines, InterpPathsAgree, ::testing::ValuesIn(k_machines),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
