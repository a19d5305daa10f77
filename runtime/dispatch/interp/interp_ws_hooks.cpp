// The widescreen hooks of interpreted code: at an instruction the decoder marked as a
// possible widescreen site (psx_ws_maybe_site), the value the site's predicate gives in
// place of the instruction's own result, as translated code calls the same predicates at
// the same sites. Also the two classifiers the interpreter carries itself, cached per pc:
// the automatic screen-cull test and the background-scroll (backdrop) classification.
// Called by interp_exec.cpp only.
#include <cstring>

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/dispatch/interp/interp_exec_state.h"
#include "runtime/dispatch/interp/interp_ws_hooks.h"
#include "runtime/gpu/ws/gpu_ws.h"

namespace {

// A power of two, since the slot index is masked with k_cache - 1. Slots go by pc >> 2, so two
// sites 8192 words (32 KB) apart, such as 0x80010000 and 0x80018000, share one and evict each
// other.
constexpr u32 k_cache = 8192;
constexpr u32 k_window_bytes = 512;

// A verdict rests on pc, the code generation and the instruction word together; a mismatch in one
// of them makes cached() miss and the site is classified again.
struct CullVerdict {
    u32 pc, gen, word;
    u8 verdict;
};
// Two caches, because the same pc, generation and word can have a different answer to the plain
// question and to the BLTZ one.
CullVerdict s_cull_cache[k_cache], s_cull_bltz_cache[k_cache];
u32 s_cull_words[256], s_cull_bltz_words[256];

// kind is 0 for an ordinary instruction, 1 for the site with the lower of a pair's two addends and
// 2 for the higher; magnitude is the distance between the addends.
struct BackdropVerdict {
    u32 pc, gen, word;
    s8 kind;
    s16 magnitude;
};
struct BackdropSite {
    u32 pc, kind, magnitude;
};

// The backdrop classifier's cache, its window (n words) and the sites found in it.
struct WsBackdropSiteKind {
    BackdropVerdict cache[k_cache];
    // 128 words before the pc, the pc's own and 128 after it. The backward traces read this array
    // and n directly, so both must be filled before classify_backdrops runs.
    u32 words[257];
    int n;
    BackdropSite sites[32];
    int nsites;
} ws_backdrop_site_kind;

u32 ram_word(u32 phys)
{
    u32 w;
    std::memcpy(&w, g_psx_ram + phys, 4);
    return w;
}

// Copies RAM words from phys - 512 up to (not past) phys + span_end into buf; returns the
// count, and the index of phys in *at. False for a pc outside RAM: it has no window.
bool copy_window(u32 pc, u32 span_end, u32* buf, u32 cap, int* count, int* at)
{
    const u32 phys = pc & 0x1FFFFFFFu;
    if (phys >= g_psx_ram_size || (phys & 3))
        return false;
    // Near the start of RAM the window is cut short in front, so the pc's index is not a constant:
    // at phys 0x100 it is 64, where 512 bytes in or further it is 128.
    const u32 start = phys > k_window_bytes ? phys - k_window_bytes : 0;
    u32 end = phys + span_end;
    end = end > g_psx_ram_size ? g_psx_ram_size : end;
    u32 n = (end - start) / 4;
    n = n > cap ? cap : n;
    for (u32 i = 0; i < n; i++)
        buf[i] = ram_word(start + 4 * i);
    *count = int(n);
    *at = int((phys - start) / 4);
    return true;
}

template <class Entry>
Entry* cached(Entry* cache, u32 pc, u32 word)
{
    // Direct mapped: one slot to look at and no probing.
    Entry& e = cache[(pc >> 2) & (k_cache - 1)];
    return e.pc == pc && e.gen == g_dirty_ram_code_gen && e.word == word ? &e : nullptr;
}

template <class Entry>
Entry& fill(Entry* cache, u32 pc, u32 word)
{
    // Stamps the key only. The slot may still hold the payload of the site it evicts, so the
    // caller must write the verdict itself.
    Entry& e = cache[(pc >> 2) & (k_cache - 1)];
    e.pc = pc;
    e.gen = g_dirty_ram_code_gen;
    e.word = word;
    return e;
}

// ---- Instruction fields --------------------------------------------------------------------

u32 op_of(u32 w) { return w >> 26; }
u32 rs_of(u32 w) { return (w >> 21) & 31; }
u32 rt_of(u32 w) { return (w >> 16) & 31; }
u32 rd_of(u32 w) { return (w >> 11) & 31; }
u32 fn_of(u32 w) { return w & 0x3F; }
// Sign-extends the immediate: 0xFFFF gives -1. Branch offsets come out in instructions, not bytes.
s32 simm_of(u32 w) { return s16(w & 0xFFFF); }
bool is_special(u32 w, u32 fn) { return op_of(w) == 0 && fn_of(w) == fn; }
bool is_jr(u32 w) { return is_special(w, 8); }
bool is_jalr(u32 w) { return is_special(w, 9); }
// Opcodes 1 to 7 are the REGIMM branches, J, JAL, BEQ, BNE, BLEZ and BGTZ; the register jumps sit
// under SPECIAL and need their own tests.
bool is_branch_or_jump(u32 w) { return (op_of(w) >= 1 && op_of(w) <= 7) || is_jr(w) || is_jalr(w); }
// Leaves out opcodes 2 and 3, J and JAL, whose targets are not relative to the pc.
bool is_cond_branch(u32 w) { return op_of(w) == 1 || (op_of(w) >= 4 && op_of(w) <= 7); }
bool is_addi(u32 w) { return op_of(w) == 8 || op_of(w) == 9; }
// ADDU or OR with exactly one non-zero source: the source, else -1.
int move_source(u32 w)
{
    if (!is_special(w, 0x21) && !is_special(w, 0x25))
        return -1;
    const u32 s = rs_of(w), t = rt_of(w);
    // With both sources zero the instruction clears its destination, and with both non-zero it
    // combines two values; neither is a move, so both give -1.
    return s != 0 && t == 0 ? int(s) : s == 0 && t != 0 ? int(t) : -1;
}
// s0 to s7, which the MIPS calling convention has a callee preserve. The traces rely on that to
// walk back over calls.
bool is_s_reg(u32 reg) { return reg >= 16 && reg <= 23; }

// The register an instruction writes as the backward traces see it (-1: none).
int written_reg(u32 w)
{
    const u32 op = op_of(w);
    if (op == 0) {
        const u32 fn = fn_of(w);
        // Shifts, MFHI, MFLO, JALR and the three-register arithmetic, logic and compare group
        // write rd. MULT, DIV, MTHI and MTLO do not, and fall to -1.
        if (fn <= 7 || fn == 0x10 || fn == 0x12 || fn == 9 || (fn >= 32 && fn <= 43))
            return int(rd_of(w));
        return -1;
    }
    if ((op >= 8 && op <= 15) || (op >= 32 && op <= 38))
        return int(rt_of(w));
    // MFC and CFC moves out of coprocessor 0 or 2; the other coprocessor forms leave the general
    // registers alone.
    if ((op == 16 || op == 18) && (rs_of(w) == 0 || rs_of(w) == 2))
        return int(rt_of(w));
    if (op == 3)
        return 31;
    return -1;
}

// The one branch in words[0, n) that lands at index target; -1 for none or two.
int sole_branch_to(const u32* words, int n, int target)
{
    int found = -1;
    for (int b = 0; b < n; b++)
        if (is_cond_branch(words[b]) && b + 1 + simm_of(words[b]) == target) {
            // With two ways in, the register could come from either path, so the trace must not
            // pick one.
            if (found >= 0)
                return -1;
            found = b;
        }
    return found;
}

// The instruction before index i that last writes reg, walking back past a block entered
// only by a branch; -1 when the trace fails. Calls spend depth as the rules say.
int last_writer(const u32* words, int n, int index, int low, u32 reg, int* depth)
{
    int i = index;
    for (;;) {
        // Depth also bounds the loop: a branch found by the hop below may lie after i, so the walk
        // does not always move toward low.
        if (*depth <= 0)
            return -1;
        // A J two words back has its delay slot just before i, so nothing falls through into i.
        // The walk resumes at the one branch that lands here and pays one depth for the hop.
        if (i - 2 >= 0 && op_of(words[i - 2]) == 2) {
            const int b = sole_branch_to(words, n, i);
            if (b < 0)
                return -1;
            i = b;
            --*depth;
            continue;
        }
        // The word at low itself is not examined; reaching it ends the trace.
        if (--i <= low)
            return -1;
        const u32 w = words[i];
        // A call may change a register that is not callee-saved, so its value before the call says
        // nothing about the one after. An s register is taken to survive, and the walk steps over
        // the call.
        if ((is_jalr(w) || op_of(w) == 3) && !is_s_reg(reg))
            return -1;
        if ((is_jalr(w) || op_of(w) == 3) && is_s_reg(reg))
            continue;
        if (written_reg(w) == int(reg))
            return i;
    }
}

} // namespace

// Works out the constant in reg before index by going back through its LUI, ORI, ADDIU and plain
// moves, one depth per step. Returns 0 when the chain holds something else or depth runs out, and
// then leaves *out unwritten.
int psx_ws_bd_constant(int index, int low, int reg, int depth, u32* out)
{
    const u32* words = ws_backdrop_site_kind.words;
    const int n = ws_backdrop_site_kind.n;
    // Register 0 needs no writer and succeeds even with no depth left.
    if (reg == 0) {
        *out = 0;
        return 1;
    }
    if (depth <= 0)
        return 0;
    int d = depth;
    const int i = last_writer(words, n, index, low, u32(reg), &d);
    if (i < 0)
        return 0;
    const u32 w = words[i];
    u32 base = 0;
    switch (op_of(w)) {
    // The usual end of the chain. For LUI 0x6666 then ORI 0x6667, the ORI case recurses to here,
    // gets 0x66660000 and makes 0x66666667.
    case 15: *out = (w & 0xFFFF) << 16; return 1;
    case 13:
        if (!psx_ws_bd_constant(i, low, int(rs_of(w)), d - 1, &base))
            return 0;
        *out = base | (w & 0xFFFF);
        return 1;
    case 9:
        if (!psx_ws_bd_constant(i, low, int(rs_of(w)), d - 1, &base))
            return 0;
        *out = base + u32(simm_of(w));
        return 1;
    default: {
        const int src = move_source(w);
        return src >= 0 && psx_ws_bd_constant(i, low, src, d - 1, out);
    }
    }
}

// Whether reg derives from the halfword at 0x1F800176, seen through additions, subtractions and
// moves. *depth* limits the steps, and a load found on the last one still counts since it is
// tested before the limit.
int psx_ws_bd_camera(int index, int low, int reg, int depth)
{
    const u32* words = ws_backdrop_site_kind.words;
    int d = depth;
    const int i = last_writer(words, ws_backdrop_site_kind.n, index, low, u32(reg), &d);
    if (i < 0)
        return 0;
    const u32 w = words[i];
    const u32 op = op_of(w);
    // LH or LHU: the address must itself trace to a constant. A load from another address ends the
    // trace with 0 rather than being followed further.
    if (op == 33 || op == 37) {
        u32 base = 0;
        return psx_ws_bd_constant(i, low, int(rs_of(w)), 4, &base) && base + u32(simm_of(w)) == 0x1F800176u;
    }
    if (d - 1 <= 0)
        return 0;
    if (is_addi(w))
        return psx_ws_bd_camera(i, low, int(rs_of(w)), d - 1);
    // Either operand of a sum may carry the camera value, so both are tried.
    if (is_special(w, 0x21))
        return psx_ws_bd_camera(i, low, int(rs_of(w)), d - 1) || psx_ws_bd_camera(i, low, int(rt_of(w)), d - 1);
    // For SUBU only the minuend is followed; a camera value that is subtracted does not qualify.
    if (is_special(w, 0x23))
        return psx_ws_bd_camera(i, low, int(rs_of(w)), d - 1);
    const int src = move_source(w);
    return is_special(w, 0x25) && src >= 0 && psx_ws_bd_camera(i, low, src, d - 1);
}

namespace {

void add_site(u32 pc, u32 kind, u32 magnitude)
{
    WsBackdropSiteKind& k = ws_backdrop_site_kind;
    // One pc is listed once and the first finding stands. With 32 sites held, later ones are not
    // added.
    for (int i = 0; i < k.nsites; i++)
        if (k.sites[i].pc == pc)
            return;
    if (k.nsites < 32)
        k.sites[k.nsites++] = {pc, kind, magnitude};
}

// Matches the six words that hold a value at or above zero before adding to it: move d from s, SLL
// s by 16, BGEZ s, ADDIU s from d in the delay slot, clear d, the same ADDIU again. With s = -5
// and immediate 8 the first ADDIU gives 3, then d becomes 0 and s ends as 8; with s = 5 the branch
// is taken and s stays 13.
bool is_clamp_sequence(const u32* w, int i, u32 s, u32 d)
{
    const u32 sll = 0x00000000u | s << 16 | s << 11 | 16u << 6;
    // Offset 3 from the delay slot at i + 3 is i + 6, just past the sequence.
    const u32 bgez = 0x04010003u | s << 21;
    const u32 zero_d = 0x00000021u | d << 11;
    return w[i + 1] == sll && w[i + 2] == bgez && op_of(w[i + 3]) == 9 && rt_of(w[i + 3]) == s &&
           rs_of(w[i + 3]) == d && w[i + 4] == zero_d && w[i + 5] == w[i + 3];
}

// The uses of the scaled camera value S after its SRA at index k; adds the two sites.
void scan_uses(const u32* w, int n, int k, u32 first_pc, u32 s)
{
    int end = k + 8;
    bool have_a = false;
    u32 d = 0;
    s32 a = 0;
    int site_a = -1;
    for (int i = k + 1; i <= end && i < n; i++) {
        const u32 x = w[i];
        const int src = move_source(x);
        // Must come before the use test, which would take the sequence's opening move for the
        // first use. The i += 5 and the loop's own step resume at i + 6, s still holds the value,
        // and the scan gets a longer reach. The n - i test keeps the match inside the window.
        if (!have_a && src == int(s) && n - i >= 7 && is_clamp_sequence(w, i, s, rd_of(x))) {
            end = i + 14;
            i += 5;
            continue;
        }
        if (src == int(s) && rd_of(x) == s)
            return;
        const bool addi_use = is_addi(x) && rs_of(x) == s;
        // A move counts as a use with addend 0, so a pair may be one move and one add.
        if (addi_use || src == int(s)) {
            const u32 dest = addi_use ? rt_of(x) : rd_of(x);
            const s32 imm = addi_use ? simm_of(x) : 0;
            if (!have_a) {
                have_a = true;
                site_a = i;
                a = imm;
                d = dest;
                continue;
            }
            // A second add into the first use's destination makes no pair; it falls through to the
            // overwrite test below.
            if (!(addi_use && dest == d)) {
                if (a != imm) {
                    // The two uses are the two edges. With a = -16 and imm = 336 the first becomes
                    // kind 1, the second kind 2, both with magnitude 352. Equal addends give no
                    // sites.
                    const u32 mag = u32(imm > a ? imm - a : a - imm);
                    add_site(first_pc + 4 * u32(site_a), a < imm ? 1 : 2, mag);
                    add_site(first_pc + 4 * u32(i), imm <= a ? 1 : 2, mag);
                }
                return;
            }
        }
        const bool reads_s = rs_of(x) == s || rt_of(x) == s;
        // A sum or difference with another register carries the value on under a new name, so the
        // scan follows its destination; once a first use is found, this ends the scan instead.
        if ((is_special(x, 0x21) && rs_of(x) != 0 && rt_of(x) != 0 && reads_s) || (is_special(x, 0x23) && reads_s)) {
            if (have_a)
                return;
            s = rd_of(x);
            continue;
        }
        const u32 op = op_of(x);
        const bool alu = op == 0 || (op >= 8 && op <= 15);
        const int wr = written_reg(x);
        // Once s or the first use's result is overwritten, later reads of that register are about
        // another value.
        if (alu && wr > 0 && (u32(wr) == s || (have_a && u32(wr) == d)))
            return;
        if (op == 3 || is_cond_branch(x) || is_jr(x) || is_jalr(x))
            return;
        // The delay slot of a J still runs on this path, so the scan takes in one more instruction
        // and stops.
        if (op == 2)
            end = i + 1 < end ? i + 1 : end;
    }
}

// Finds the multiply, MFHI and SRA by 5 that divide a camera value by 80, then hands the
// quotient's register to scan_uses. For 800, the high word of 800 * 0x66666667 is 320, and 320 >>
// 5 is 10.
void classify_backdrops(u32 first_pc, int n)
{
    const u32* w = ws_backdrop_site_kind.words;
    ws_backdrop_site_kind.nsites = 0;
    for (int j = 0; j < n; j++) {
        const u32 x = w[j];
        if (!is_special(x, 0x18) || rs_of(x) == rt_of(x) || j + 1 >= n)
            continue;
        const int low = j > 48 ? j - 48 : 0;
        const u32 regs[2] = {rs_of(x), rt_of(x)};
        bool found = false;
        // MULT takes its operands in either order, so each register is tried as the constant with
        // the other as the camera value.
        for (int order = 0; order < 2 && !found; order++) {
            u32 c = 0;
            found = psx_ws_bd_constant(j, low, int(regs[order]), 4, &c) && c == 0x66666667u &&
                    psx_ws_bd_camera(j, low, int(regs[order ^ 1]), 8);
        }
        if (!found)
            continue;
        // No MFHI seen yet. Only an SRA of the latest MFHI's register is accepted, and an MFHI
        // into register 0 does not count.
        int hi = -1;
        for (int k = j + 1; k <= j + 16 && k < n; k++) {
            const u32 y = w[k];
            // The quotient must be formed in the multiply's own straight line; past a transfer, HI
            // and the register may belong to another path.
            if (is_branch_or_jump(y))
                break;
            if (is_special(y, 0x10))
                hi = int(rd_of(y));
            else if (hi > 0 && is_special(y, 3) && ((y >> 6) & 31) == 5 && rt_of(y) == u32(hi)) {
                scan_uses(w, n, k, first_pc, rd_of(y));
                break;
            }
        }
    }
}

// The backdrop kind and magnitude of the instruction at pc (kind 0: none).
BackdropVerdict& backdrop_verdict(u32 pc, u32 word)
{
    if (BackdropVerdict* e = cached(ws_backdrop_site_kind.cache, pc, word))
        return *e;
    // The slot is claimed and set to kind 0 before the work, so a pc with no window and a pc that
    // is no site are remembered too and not scanned again while the key holds.
    BackdropVerdict& e = fill(ws_backdrop_site_kind.cache, pc, word);
    e.kind = 0;
    e.magnitude = 0;
    int n = 0, at = 0;
    if (!copy_window(pc, k_window_bytes + 4, ws_backdrop_site_kind.words, 257, &n, &at))
        return e;
    ws_backdrop_site_kind.n = n;
    // Counted back from pc itself, not from its physical address, so the sites keep its segment
    // bits and compare equal to it: 0x80010000 with at = 128 gives 0x8000FE00.
    const u32 first = pc - 4 * u32(at);
    classify_backdrops(first, n);
    for (int i = 0; i < ws_backdrop_site_kind.nsites; i++)
        if (ws_backdrop_site_kind.sites[i].pc == pc) {
            e.kind = s8(ws_backdrop_site_kind.sites[i].kind);
            e.magnitude = s16(ws_backdrop_site_kind.sites[i].magnitude);
        }
    return e;
}

// A classified backdrop instruction: its value through the widescreen layer, noted in the
// decision ring with the background table the game is drawing.
u32 backdrop_value(CPUState* cpu, u32 pc, u32 base, const BackdropVerdict& v)
{
    const u32* r = cpu->gpr;
    // Set before the call below, so it is in place when the widescreen layer works out the value.
    g_ws_bd_from_interp = 1;
    const s32 value = psx_ws_backdrop_value(s32(base), v.kind == 2, v.magnitude);
    const u32 extent = r[23] & 0xFFFF;
    // The upper half of the little-endian word at 0x1F800174 is the halfword at 0x1F800176, the
    // one psx_ws_bd_camera looks for.
    const s32 camera = s16(psx_read_word(0x1F800174u) >> 16);
    const u32 s0 = r[16], s4 = r[20];
    // The byte at s0 + 3, taken from its aligned word: with s0 = 0x80100002 the byte is at
    // 0x80100005, so the word at 0x80100004 is shifted down by 8.
    const s32 count = s32((cpu->read_word((s0 + 3) & ~3u) >> (8 * ((s0 + 3) & 3))) & 0xFF);
    psx_ws_backdrop_ring_note(pc, v.kind, v.magnitude, s32(base), value, s32(extent), camera, count, s4, s0);
    // The extent indexes the table at s4, so the recorded bounds are left as they were when it is
    // 0 or above 256.
    if (extent >= 1 && extent <= 256) {
        g_ws_backdrop_lo = s4;
        g_ws_backdrop_hi = s4 + cpu->read_word(s4 + 4 * extent) + 1024;
    }
    return u32(value);
}

u32 clip_edge_load(u32 pc, u32 value)
{
    return psx_ws_is_cull_clip_edge_x_load_site(pc) ? psx_ws_clip_edge_x(value, psx_ws_clip_edge_width()) : value;
}

// A pc outside RAM or off a word boundary gives 0 before a cache or window is touched, which is
// also why copy_window's result needs no check below.
int cull_verdict(CullVerdict* cache, u32* buf, u32 pc, bool bltz)
{
    const u32 phys = pc & 0x1FFFFFFFu;
    if (phys >= g_psx_ram_size || (phys & 3))
        return 0;
    const u32 word = ram_word(phys);
    if (CullVerdict* e = cached(cache, pc, word))
        return e->verdict;
    int n = 0, at = 0;
    copy_window(pc, k_window_bytes, buf, 256, &n, &at);
    CullVerdict& e = fill(cache, pc, word);
    // The BLTZ question is the stricter one: the window must pass the screen-cull test and the
    // branch at index at must pass its own as well.
    e.verdict = u8(psx_ws_func_has_screen_cull(buf, n) && (!bltz || psx_ws_cull_bltz_at(buf, n, at)));
    return e.verdict;
}

} // namespace

int ws_cull_site(u32 pc) { return cull_verdict(s_cull_cache, s_cull_words, pc, false); }
int ws_cull_bltz_site(u32 pc) { return cull_verdict(s_cull_bltz_cache, s_cull_bltz_words, pc, true); }
u32 ws_clip_edge_load(u32 pc, u32 value) { return clip_edge_load(pc, value); }

namespace interp_internal {

// Each case asks its predicates in a fixed order and the first that claims the site decides, so
// moving a test changes which one wins where two could match. An instruction no predicate claims
// gets plain back.
u32 ws_alu(CPUState* cpu, u32 pc, u32 word, MipsOp op, u32 vs, u32 vt, u32 plain)
{
    const u32 rs = rs_of(word), rt = rt_of(word);
    const s32 imm = simm_of(word);
    u32 out = plain;
    switch (op) {
    case MIPS_ADDI:
    case MIPS_ADDIU:
    case MIPS_ADDU:
    case MIPS_OR:
        // Comes ahead of the other tests and also keeps the window scan from running when the
        // preload is off. A classified add passes on its computed sum, a classified move its one
        // non-zero source.
        if (psx_ws_backdrop_preload()) {
            const BackdropVerdict& v = backdrop_verdict(pc, word);
            if (v.kind != 0) {
                const int src = move_source(word);
                if (op == MIPS_ADDI || op == MIPS_ADDIU)
                    return backdrop_value(cpu, pc, vs + u32(imm), v);
                if (src >= 0)
                    return backdrop_value(cpu, pc, cpu->gpr[src], v);
            }
        }
        // The tests below are about immediates, so the register forms are done here.
        if (op == MIPS_ADDU || op == MIPS_OR)
            return plain;
        if (psx_ws_angle_site(pc, word, &out))
            return out;
        // With rs zero the ADDIU just loads its immediate, so the bound is computed from imm
        // alone.
        if (op == MIPS_ADDIU && rs == 0 && rt != 0 && psx_ws_is_signed_x_bound_site(pc, word))
            return u32(psx_ws_screen_x_bound(imm));
        if (psx_ws_is_cull_bias_lower_site(pc))
            return plain - u32(psx_ws_activation_margin());
        if (psx_ws_is_cull_bias_site(pc))
            return plain + u32(psx_ws_activation_margin());
        return plain;
    case MIPS_SLTI:
        if (psx_ws_aspect_cone_site(cpu->gpr, pc, word, plain, &out) || psx_ws_cull_keep_site(pc, word, plain, &out))
            return out;
        // Signed here and unsigned in the SLTIU case, each keeping the comparison its instruction
        // makes.
        if (psx_ws_is_cull_depth_site(pc))
            return s32(vs) < psx_ws_depth_bound(imm);
        if (psx_ws_is_cull_slti_lower_site(pc))
            return psx_ws_cull_slti_lower(vs, word);
        // The listed sites are asked first; ws_cull_site, which may have to copy and scan a
        // window, is reached only with automatic culling on and an immediate that qualifies.
        if (psx_ws_is_cull_slti_site(pc) || (psx_ws_auto_cull_on() && psx_ws_is_cull_w_imm(imm) && ws_cull_site(pc)))
            return psx_ws_cull_slti(vs, imm);
        return plain;
    case MIPS_SLTIU:
        if (psx_ws_cull_keep_site(pc, word, plain, &out))
            return out;
        if (psx_ws_is_cull_depth_site(pc))
            return vs < u32(psx_ws_depth_bound(imm));
        if (psx_ws_is_cull_vxrange_site(pc))
            return psx_ws_cull_vxrange(vs, word);
        if (psx_ws_is_cull_range_site(pc))
            return vs < u32(imm + 2 * psx_ws_activation_margin());
        if (psx_ws_auto_cull_on() && psx_ws_is_cull_w_imm(imm) && ws_cull_site(pc))
            return psx_ws_cull_sltiu(vs, imm);
        return plain;
    case MIPS_ORI:
        if (rs == 0 && rt != 0 && psx_ws_is_signed_x_bound_site(pc, word))
            return u32(psx_ws_screen_x_bound(s32(word & 0xFFFF)));
        return plain;
    case MIPS_LUI:
        return psx_ws_is_signed_x_bound_site(pc, word) ? psx_ws_player_x_bound(plain) : plain;
    case MIPS_SUB:
    case MIPS_SUBU:
        // With rs zero this is a negation, and the margin pushes the result further down: vt = 160
        // with a margin of 40 gives -200.
        return rs == 0 && psx_ws_is_cull_negsub_site(pc) ? u32(0) - (vt + u32(psx_ws_x_margin())) : plain;
    case MIPS_SLT:
        if (psx_ws_cull_scale_site(pc, word, vs, vt, &out) || psx_ws_aspect_cone_site(cpu->gpr, pc, word, plain, &out) ||
            psx_ws_cull_keep_site(pc, word, plain, &out))
            return out;
        return plain;
    case MIPS_SLTU:
        if (psx_ws_cull_scale_site(pc, word, vs, vt, &out) || psx_ws_cull_keep_site(pc, word, plain, &out))
            return out;
        return plain;
    default:
        return plain;
    }
}

// Takes the outcome already worked out and returns the one to use. The steps are ordered: a sign
// test may replace taken, keep then forces it false, and the nclip or masked-reject step sees the
// result last.
bool ws_branch(u32 pc, u32 word, MipsOp op, u32 vs, bool taken)
{
    // Without a horizontal margin, keep is off and the listed branches behave as the program wrote
    // them.
    const bool keep = psx_ws_is_cull_branch_keep_site(pc) && psx_ws_x_margin() > 0;
    switch (op) {
    case MIPS_BLTZ:
    case MIPS_BGEZ:
    case MIPS_BLTZAL:
    case MIPS_BGEZAL:
    case MIPS_BLEZ:
    case MIPS_BGTZ:
        if (op == MIPS_BLTZ && (psx_ws_is_cull_bltz_site(pc) || (psx_ws_auto_cull_on() && ws_cull_bltz_site(pc))))
            taken = psx_ws_cull_bltz(vs);
        else if (op == MIPS_BGEZ && psx_ws_is_cull_bgez_site(pc))
            taken = psx_ws_cull_bgez(vs);
        if (keep)
            taken = false;
        return psx_ws_nclip_branch(pc, word, vs, taken);
    case MIPS_BEQ:
        return keep ? false : taken;
    case MIPS_BNE:
        return psx_ws_masked_reject_site(pc, word, vs, keep ? false : taken);
    default:
        return taken;
    }
}

u32 ws_load(u32 pc, MipsOp op, u32 value)
{
    // Halfword loads can only be clip edges, and byte loads pass through unchanged. A word load is
    // checked against the sites below in turn, with the clip edge as the last resort.
    if (op != MIPS_LW)
        return op == MIPS_LH || op == MIPS_LHU ? clip_edge_load(pc, value) : value;
    if (psx_ws_is_local_viewport_width_site(pc))
        return psx_ws_local_viewport_width(value);
    if (psx_ws_is_cull_plane_nx_site(pc))
        return psx_ws_plane_nx(value);
    if (psx_ws_is_cull_xclip_load_site(pc))
        return psx_ws_xclip_bound(value);
    return clip_edge_load(pc, value);
}

u32 ws_store_half(u32 pc, u32 value)
{
    return psx_ws_is_backdrop_site(pc) ? u32(psx_ws_backdrop_x(s32(value))) : value;
}

} // namespace interp_internal
