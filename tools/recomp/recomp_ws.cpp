// Widescreen sites in translations: the site list (recomp --ws-sites, written by ws_sites
// from a game.toml) and, at each listed instruction, the effect that calls the widescreen
// predicates in place of the instruction's own result, in the order the interpreter asks
// them, so translated and interpreted runs of the same code widen alike. Four families only
// translations have: 16.16 screen bounds (a1: LUI, BLTZ), screen-x compares of the kind the
// interpreter finds by itself (screen_x: SLTI, SLTIU, BLTZ), and NCLIP backface branches
// (nclip_keep: the plugin's rescue table; nclip_exact: the precise sign). Two more families
// carry no predicate but the mod runtime's hooks (mod_function_entry, mod_instruction: an
// address alone each), which the emitter calls at those functions and instructions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/dispatch/mips_decode.h"
#include "tools/recomp/recomp.h"

namespace recomp {

namespace {

// Formats v as an unsigned C++ literal for the generated source, so 28 becomes 0x0000001Cu.
std::string hex(u32 v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08Xu", v);
    return b;
}

// These spellings must match the strings passed to has() below; a family missing here makes
// parse_ws_sites refuse the whole list.
const char* const k_families[] = {
    "bias", "bias_lower", "range", "slti", "slti_lower", "negsub", "vxrange", "depth", "plane_nx", "xclip_load", "bltz",
    "bgez", "branch_keep", "clip_edge_x_load", "backdrop_x", "keep", "scale", "masked_reject", "signed_x_bound",
    "angle", "aspect_cone", "a1", "screen_x", "nclip_keep", "nclip_exact",
};

bool known_family(const std::string& f)
{
    for (const char* k : k_families)
        if (f == k)
            return true;
    return false;
}

} // namespace

WsSites read_ws_sites(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("cannot open " + path);
    std::ostringstream all;
    all << in.rdbuf();
    return parse_ws_sites(all.str(), path);
}

// Each line is a family, an address and an optional expected instruction word. Blank lines are
// skipped, and the first malformed line throws with its number.
WsSites parse_ws_sites(const std::string& file, const std::string& path)
{
    std::istringstream in(file);
    WsSites sites;
    std::string text;
    int n = 0;
    while (std::getline(in, text)) {
        // Counted before the blank-line skip, so the number in an error is the line's real
        // position in the file.
        n++;
        std::istringstream ls(text);
        std::string family, a, w;
        ls >> family >> a >> w;
        if (family.empty())
            continue;
        char* end = nullptr;
        // Base 0 accepts both the decimal that ws_sites prints and 0x forms. An empty field would
        // also leave *end at 0, hence the separate a.empty() test below.
        const unsigned long addr = std::strtoul(a.c_str(), &end, 0);
        const bool mod = family == "mod_function_entry" || family == "mod_instruction";
        // A mod line takes an address alone, so a third field makes it invalid.
        bool ok = (known_family(family) || (mod && w.empty())) && !a.empty() && *end == 0 && addr <= 0xFFFFFFFFul;
        unsigned long word = 0;
        if (ok && !w.empty()) {
            word = std::strtoul(w.c_str(), &end, 0);
            ok = *end == 0 && word <= 0xFFFFFFFFul;
        }
        std::string rest;
        if (!ok || (ls >> rest))
            throw Error(path + ":" + std::to_string(n) + ": not a widescreen site line");
        // The mask drops the segment bits, so 0x80012340 and 0xA0012340 both become 0x00012340.
        // has() masks pc the same way, and the two must stay in step.
        if (mod) {
            (family == "mod_instruction" ? sites.mod_instructions : sites.mod_entries).insert(u32(addr) & 0x1FFFFFFFu);
            continue;
        }
        // One address may carry several families. The last field records whether a word was given
        // at all, which keeps an explicit 0 distinct from none.
        sites.at[u32(addr) & 0x1FFFFFFFu].push_back({family, u32(word), !w.empty()});
    }
    return sites;
}

// An entry with an expected word matches only if the instruction at pc still has that word, so a
// site does not fire on other code at the same address. For aspect_cone an expected 0 matches any
// word.
bool WsSites::has(u32 pc, const char* family, u32 word) const
{
    auto it = at.find(pc & 0x1FFFFFFFu);
    if (it == at.end())
        return false;
    for (const Entry& e : it->second)
        if (e.family == family && (!e.keyed || e.expected == word || (e.expected == 0 && e.family == "aspect_cone")))
            return true;
    return false;
}

// Returns a C++ block that replaces the instruction, or an empty string when no site applies. In
// the block g is the game's own result and o the value to be stored, which starts as g so that a
// hook may leave it alone.
std::string WsSites::alu_effect(u32 pc, const MipsInsn& in) const
{
    const unsigned rs = in.rs, rt = in.rt, rd = in.rd;
    const std::string P = hex(pc), W = hex(in.word), imm = std::to_string(in.simm);
    const auto site = [&](const char* f) { return has(pc, f, in.word); };
    std::string game, hooks;
    // Immediate forms write rt; the three-register cases below switch this to rd.
    unsigned dst = rt;
    switch (in.op) {
    case MIPS_ADDI:
    case MIPS_ADDIU:
        game = "R[" + std::to_string(rs) + "] + " + hex(u32(in.simm));
        // The first match wins, so one address never gets two adjustments. signed_x_bound needs rs
        // to be register 0, where the instruction just loads a constant that can be replaced by a
        // computed bound.
        if (site("angle"))
            hooks = "psx_ws_angle_site(" + P + ", " + W + ", &o);";
        else if (in.op == MIPS_ADDIU && rs == 0 && rt != 0 && site("signed_x_bound"))
            hooks = "o = u32(psx_ws_screen_x_bound(" + imm + "));";
        else if (site("bias_lower"))
            hooks = "o = g - u32(psx_ws_activation_margin());";
        else if (site("bias"))
            hooks = "o = g + u32(psx_ws_activation_margin());";
        break;
    case MIPS_SLTI:
    case MIPS_SLTIU: {
        const bool u = in.op == MIPS_SLTIU;
        const std::string r = "R[" + std::to_string(rs) + "]";
        // SLTIU sign-extends its immediate and then compares unsigned, so -1 must be printed as
        // 0xFFFFFFFFu; SLTI compares signed and can use the decimal form.
        game = u ? "u32(" + r + " < " + hex(u32(in.simm)) + ")" : "u32(s32(" + r + ") < " + imm + ")";
        // Builds a chain of calls joined by ||, each of which ends the chain by returning nonzero.
        // The closing "false" completes the last ||.
        std::string keyed;
        if (!u && site("aspect_cone"))
            keyed += "psx_ws_aspect_cone_site(R, " + P + ", " + W + ", g, &o) || ";
        if (site("keep"))
            keyed += "psx_ws_cull_keep_site(" + P + ", " + W + ", g, &o) || ";
        std::string rule;
        if (site("depth"))
            rule = u ? "o = u32(" + r + " < u32(psx_ws_depth_bound(" + imm + ")));"
                     : "o = u32(s32(" + r + ") < psx_ws_depth_bound(" + imm + "));";
        else if (!u && site("slti_lower"))
            rule = "o = psx_ws_cull_slti_lower(" + r + ", " + W + ");";
        else if (!u && (site("slti") || site("screen_x")))
            rule = "o = psx_ws_cull_slti(" + r + ", " + imm + ");";
        else if (u && site("vxrange"))
            rule = "o = psx_ws_cull_vxrange(" + r + ", " + W + ");";
        else if (u && site("range"))
            rule = "o = u32(" + r + " < u32(" + imm + " + 2 * psx_ws_activation_margin()));";
        else if (u && site("screen_x"))
            rule = "o = psx_ws_cull_sltiu(" + r + ", " + imm + ");";
        // The rule runs only if no keyed call claimed the site. With no rule the braces are empty
        // and o keeps g or what a call stored.
        if (!keyed.empty())
            hooks = "if (!(" + keyed + "false)) { " + rule + " }";
        else
            hooks = rule;
        break;
    }
    case MIPS_ORI:
        game = "R[" + std::to_string(rs) + "] | " + hex(in.imm);
        if (rs == 0 && rt != 0 && site("signed_x_bound"))
            hooks = "o = u32(psx_ws_screen_x_bound(" + std::to_string(in.imm) + "));";
        break;
    case MIPS_LUI:
        // For a 16.16 bound the immediate is the integer part: 0x0140 gives 0x01400000, which is
        // 320.0. The a1 hook gets the bare immediate, the signed_x_bound hook the shifted value.
        game = hex(u32(in.imm) << 16);
        if (site("signed_x_bound"))
            hooks = "o = psx_ws_player_x_bound(g);";
        else if (site("a1"))
            hooks = "o = psx_ws_cull_lui_hi(" + hex(in.imm) + ");";
        break;
    case MIPS_SUB:
    case MIPS_SUBU:
        dst = rd;
        game = "R[" + std::to_string(rs) + "] - R[" + std::to_string(rt) + "]";
        // Only a negation (rs is register 0) is widened: with R[rt] = 160 and a margin of 50 the
        // result is -210 instead of -160.
        if (rs == 0 && site("negsub"))
            hooks = "o = 0u - (R[" + std::to_string(rt) + "] + u32(psx_ws_x_margin()));";
        break;
    case MIPS_SLT:
    case MIPS_SLTU: {
        dst = rd;
        const std::string a = "R[" + std::to_string(rs) + "]", b = "R[" + std::to_string(rt) + "]";
        game = in.op == MIPS_SLT ? "u32(s32(" + a + ") < s32(" + b + "))" : "u32(" + a + " < " + b + ")";
        std::string keyed;
        if (site("scale"))
            keyed += "psx_ws_cull_scale_site(" + P + ", " + W + ", " + a + ", " + b + ", &o) || ";
        if (in.op == MIPS_SLT && site("aspect_cone"))
            keyed += "psx_ws_aspect_cone_site(R, " + P + ", " + W + ", g, &o) || ";
        if (site("keep"))
            keyed += "psx_ws_cull_keep_site(" + P + ", " + W + ", g, &o) || ";
        // There is no fallback rule here, so the chain is run just for what its calls store in o.
        if (!keyed.empty())
            hooks = "(void)(" + keyed + "false);";
        break;
    }
    default:
        break;
    }
    // Register 0 must stay zero, so an instruction that targets it gets no block.
    if (hooks.empty() || dst == 0)
        return "";
    // R[dst] is assigned last because the hooks may read the source registers, and dst can be one
    // of them, as in an ADDIU of a register to itself.
    return "{ const u32 g = " + game + "; u32 o = g; " + hooks + " R[" + std::to_string(dst) + "] = o; }";
}

// Returns statements that adjust a variable named taken, which the surrounding generated code must
// already have set from the game's own condition. They run in order, so each sees the result of
// the one before.
std::string WsSites::branch_effect(u32 pc, const MipsInsn& in) const
{
    const std::string r = "R[" + std::to_string(in.rs) + "]";
    std::string e;
    if (in.op == MIPS_BLTZ && (has(pc, "bltz", in.word) || has(pc, "screen_x", in.word)))
        e += " taken = psx_ws_cull_bltz(" + r + ") != 0;";
    else if (in.op == MIPS_BLTZ && has(pc, "a1", in.word))
        e += " taken = psx_ws_cull_bltz_hi(" + r + ") != 0;";
    else if (in.op == MIPS_BGEZ && has(pc, "bgez", in.word))
        e += " taken = psx_ws_cull_bgez(" + r + ") != 0;";
    // Applies to whatever branch is listed; with a margin of 0 the game's decision stands.
    if (has(pc, "branch_keep", in.word))
        e += " if (psx_ws_x_margin() > 0) taken = false;";
    if (in.op == MIPS_BNE && has(pc, "masked_reject", in.word))
        e += " taken = psx_ws_masked_reject_site(" + hex(pc) + ", " + hex(in.word) + ", " + r + ", taken) != 0;";
    // Backface tests of an NCLIP result: the plugin's native-wide rescue, or the sign the
    // precise vertices give (exact NCLIP) whatever the margin.
    const char* sign_rule = in.op == MIPS_BGTZ ? "s > 0" : in.op == MIPS_BLEZ ? "s <= 0"
                            : in.op == MIPS_BLTZ ? "s < 0" : in.op == MIPS_BGEZ ? "s >= 0" : nullptr;
    // sign_rule is null for branches that do not compare one register with zero, so the NCLIP
    // families have no effect on those.
    if (sign_rule && has(pc, "nclip_keep", in.word))
        e += " taken = psx_ws_nclip_branch(" + hex(pc) + ", " + hex(in.word) + ", " + r + ", taken) != 0;";
    // Comes last and ignores the earlier value of taken. The exact sign s is put through the
    // branch's own comparison: for BLEZ, s = 0 takes the branch.
    if (sign_rule && has(pc, "nclip_exact", in.word))
        e += " { const int s = gte_nclip_exact_sign(s32(" + r + "), " + hex(pc & 0x1FFFFFFFu) + "); taken = " +
             sign_rule + "; }";
    return e;
}

// v is the C++ expression for the loaded value. It comes back wrapped in at most one call, the
// first family that matches, or unchanged.
std::string WsSites::loaded(u32 pc, const MipsInsn& in, const std::string& v) const
{
    if (in.op == MIPS_LW && has(pc, "plane_nx", in.word))
        return "psx_ws_plane_nx(" + v + ")";
    if (in.op == MIPS_LW && has(pc, "xclip_load", in.word))
        return "psx_ws_xclip_bound(" + v + ")";
    if ((in.op == MIPS_LW || in.op == MIPS_LH || in.op == MIPS_LHU) && has(pc, "clip_edge_x_load", in.word))
        return "psx_ws_clip_edge_x(" + v + ", psx_ws_clip_edge_width())";
    return v;
}

// The hook works on a signed x, so v is cast to s32 going in and back to u32 for the store.
std::string WsSites::stored_half(u32 pc, const MipsInsn& in, const std::string& v) const
{
    return in.op == MIPS_SH && has(pc, "backdrop_x", in.word) ? "u32(psx_ws_backdrop_x(s32(" + v + ")))" : v;
}

} // namespace recomp
