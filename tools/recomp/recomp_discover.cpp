// Function and label discovery for recomp. Function starts are the input's code symbols,
// its entry points and every jal target found in them; a function runs to the next start
// or data symbol (with a symbol table) or to the last return past its furthest forward
// branch (without one). With a symbol table and aliases asked for, a jal target inside a
// function's body is an alias entry of that function rather than a start. Listed entries
// that are not translated (data symbols inside code, entries outside it) become stubs.
// Labels are the resume points the contract needs: branch targets, the address after a
// branch or call, and code addresses stored in data (jump tables).
#include <algorithm>

#include "runtime/dispatch/mips_decode.h"
#include "tools/recomp/recomp.h"

namespace recomp {

namespace {

u32 region_code_end(const Image& img, u32 addr)
{
    for (const Region& r : img.regions)
        if (r.code && addr - r.addr < r.bytes.size())
            return r.end() & ~3u;
    return addr;
}

// Without symbols: the function ends after the first jump or return that no earlier
// forward branch reaches past.
u32 scan_end(const Image& img, u32 start, u32 limit)
{
    u32 furthest = start;
    for (u32 a = start; a < limit; a += 4) {
        u32 w;
        if (!img.word(a, &w))
            return a;
        const MipsInsn in = mips_decode(w);
        if (in.kind == MIPS_KIND_INVALID)
            return a;
        const u32 t = mips_branch_target(in, a);
        const bool forward = t > a && t < limit;
        if ((in.kind == MIPS_KIND_BRANCH || in.op == MIPS_J) && forward)
            furthest = std::max(furthest, t);
        const bool leaves = in.op == MIPS_JR || (in.op == MIPS_J && !forward);
        if (leaves && a + 8 > furthest)
            return std::min(a + 8, limit);
    }
    return limit;
}

// A function ends at the next start or data symbol (bounds), its region's end, or (without
// symbols) where its scan ends.
void compute_ends(const Image& img, const std::set<u32>& starts, const std::set<u32>& bounds, bool symbolic,
                  std::vector<Function>* out)
{
    out->clear();
    for (u32 start : starts) {
        Function f;
        f.start = start;
        u32 limit = region_code_end(img, f.start);
        auto next = bounds.upper_bound(start);
        if (next != bounds.end())
            limit = std::min(limit, *next);
        f.end = symbolic ? limit : scan_end(img, f.start, limit);
        if (f.end > f.start)
            out->push_back(f);
    }
}

// The function (sorted by start, not overlapping) whose extent holds addr, or null.
template <class Fns> auto containing(Fns& fns, u32 addr) -> decltype(&fns[0])
{
    auto it = std::upper_bound(fns.begin(), fns.end(), addr, [](u32 a, const Function& f) { return a < f.start; });
    if (it == fns.begin())
        return nullptr;
    --it;
    return addr < it->end ? &*it : nullptr;
}

void add_label(Function& f, u32 addr)
{
    if (addr >= f.start && addr < f.end)
        f.labels.insert(addr);
}

void find_labels(const Image& img, Function& f)
{
    for (u32 a = f.start; a < f.end; a += 4) {
        u32 w = 0;
        img.word(a, &w);
        const MipsInsn in = mips_decode(w);
        if (in.kind == MIPS_KIND_BRANCH) {
            add_label(f, mips_branch_target(in, a));
            add_label(f, a + 8);
        } else if (in.op == MIPS_J) {
            add_label(f, mips_branch_target(in, a));
        } else if (in.op == MIPS_JAL || in.op == MIPS_JALR) {
            add_label(f, a + 8);
        }
    }
    for (const Region& r : img.regions) {
        if (r.code)
            continue;
        for (u32 off = 0; off + 4 <= r.bytes.size(); off += 4) {
            u32 v;
            img.word(r.addr + off, &v);
            if ((v & 3) == 0 && v > f.start && v < f.end)
                f.labels.insert(v);
        }
    }
}

} // namespace

Discovery find_functions(const Image& img, bool aliases)
{
    std::set<u32> starts(img.symbols.begin(), img.symbols.end());
    starts.insert(img.entries.begin(), img.entries.end());
    const std::set<u32> data(img.data_in_code.begin(), img.data_in_code.end());
    for (u32 d : data)
        starts.erase(d);
    const bool symbolic = !img.symbols.empty();
    aliases = aliases && symbolic;
    std::set<u32> bounds, alias_targets;
    std::vector<Function> fns;
    for (;;) {
        bounds = starts;
        bounds.insert(data.begin(), data.end());
        compute_ends(img, starts, bounds, symbolic, &fns);
        const size_t before = starts.size();
        for (const Function& f : fns) {
            for (u32 a = f.start; a < f.end; a += 4) {
                u32 w = 0;
                img.word(a, &w);
                const MipsInsn in = mips_decode(w);
                if (in.op != MIPS_JAL)
                    continue;
                const u32 t = mips_branch_target(in, a);
                if (!img.is_code(t) || starts.count(t) || data.count(t))
                    continue;
                if (aliases && containing(fns, t))
                    alias_targets.insert(t); // symbol extents never move, so this stays true
                else
                    starts.insert(t);
            }
        }
        if (starts.size() == before)
            break;
    }
    if (fns.empty())
        throw Error("no code found at the entry points");
    Discovery out;
    for (u32 t : alias_targets)
        containing(fns, t)->aliases.insert(t);
    for (Function& f : fns)
        find_labels(img, f);
    for (u32 b : bounds)
        if (!containing(fns, b))
            out.stubs.push_back(b);
    out.fns = std::move(fns);
    return out;
}

} // namespace recomp
