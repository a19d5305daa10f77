// Function and label discovery for recomp. Function starts are the input's code symbols,
// its entry points and every jal target found in them; a function runs to the next start
// (with a symbol table) or to the last return past its furthest forward branch (without
// one). Labels are the resume points the contract needs: branch targets, the address
// after a branch or call, and code addresses stored in data (jump tables).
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

void compute_ends(const Image& img, const std::set<u32>& starts, bool symbolic, std::vector<Function>* out)
{
    out->clear();
    for (auto it = starts.begin(); it != starts.end(); ++it) {
        Function f;
        f.start = *it;
        u32 limit = region_code_end(img, f.start);
        auto next = std::next(it);
        if (next != starts.end())
            limit = std::min(limit, *next);
        f.end = symbolic ? limit : scan_end(img, f.start, limit);
        if (f.end > f.start)
            out->push_back(f);
    }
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

std::vector<Function> find_functions(const Image& img)
{
    std::set<u32> starts(img.symbols.begin(), img.symbols.end());
    starts.insert(img.entries.begin(), img.entries.end());
    const bool symbolic = !img.symbols.empty();
    std::vector<Function> fns;
    for (;;) {
        compute_ends(img, starts, symbolic, &fns);
        const size_t before = starts.size();
        for (const Function& f : fns) {
            for (u32 a = f.start; a < f.end; a += 4) {
                u32 w = 0;
                img.word(a, &w);
                const MipsInsn in = mips_decode(w);
                if (in.op == MIPS_JAL) {
                    const u32 t = mips_branch_target(in, a);
                    if (img.is_code(t))
                        starts.insert(t);
                }
            }
        }
        if (starts.size() == before)
            break;
    }
    if (fns.empty())
        throw Error("no code found at the entry points");
    for (Function& f : fns)
        find_labels(img, f);
    return fns;
}

} // namespace recomp
