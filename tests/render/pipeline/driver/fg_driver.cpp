// Runs frame generation's maths on one job file written by the Python reference
// (fg_model.py) and writes what came out: fg_driver JOB OUT.json OUT.bin. The JSON holds the
// fit record and the per-phase counts; the binary file the marks, then x and y of every vertex
// for each phase (and for the HUD job the moved flags).
#include "render/pipeline/fg_math.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Records are copied byte for byte, so a change of size would shift everything read after them;
// the build stops instead. Two fields swapped without a change of size would still pass.
static_assert(sizeof(FgPrim) == 112, "job files carry FgPrim records as they are");
// Fixes where the vertices start in the binary file: 10 primitives have 30 marks, so x begins at
// byte 480.
static_assert(sizeof(FgVertexMark) == 16, "marks are written as they are");
static_assert(sizeof(FgCamParams) == 36, "job files carry FgCamParams as it is");

namespace {

struct Reader {
    const std::vector<char>& buf;
    size_t at = 0;
    // Exits the process on a short file, so callers need no error path and never see a half-filled
    // value.
    void take(void* out, size_t n)
    {
        if (at + n > buf.size()) {
            std::fprintf(stderr, "fg_driver: job file too short\n");
            std::exit(2);
        }
        std::memcpy(out, buf.data() + at, n);
        at += n;
    }
    // Copies instead of casting the buffer pointer, because a value may start at any byte offset.
    // T must be trivially copyable.
    template <class T> T get()
    {
        T v;
        take(&v, sizeof v);
        return v;
    }
};

// The list only points into store, so store must outlive it and must not be resized afterwards.
void read_list(Reader& r, std::vector<FgPrim>& store, FgPrimList* list)
{
    uint32_t n = r.get<uint32_t>();
    store.resize(n);
    if (n)
        r.take(store.data(), (size_t)n * sizeof(FgPrim));
    *list = {store.data(), n, n};
}

// Passing a null pointer to %s is undefined, so a missing reason is written as an empty string.
const char* text(const char* s) { return s ? s : ""; }

// Writes the member without a trailing comma; the caller adds the separator. Nine significant
// digits bring a float back exactly, seventeen a double.
void print_fit(FILE* f, const FgCamFit& fit)
{
    std::fprintf(f, "\"fit\": {\"ok\": %d, \"reason\": \"%s\", \"view_count\": %u, \"prim_count\": %u, ", fit.ok,
                 text(fit.reason), fit.view_count, fit.prim_count);
    std::fprintf(f, "\"marked\": [%u, %u, %u, %u], \"views\": [", fit.marked_unchanged, fit.marked_camera,
                 fit.marked_object, fit.marked_neighbour);
    for (uint32_t v = 0; v < fit.view_count && v < 4; v++) {
        const FgCamView& w = fit.views[v];
        std::fprintf(f, "%s{\"key\": %u, \"sources\": %u, \"pairs\": %u, \"inliers\": %u, \"ok\": %d, ", v ? ", " : "",
                     w.key, w.sources, w.pairs, w.inliers, w.ok);
        std::fprintf(f, "\"area\": [%.9g, %.9g, %.9g, %.9g], ", w.area[0], w.area[1], w.area[2], w.area[3]);
        std::fprintf(f, "\"q\": [%.17g, %.17g, %.17g, %.17g], \"t\": [%.17g, %.17g, %.17g], \"reason\": \"%s\"}",
                     w.q[0], w.q[1], w.q[2], w.q[3], w.t[0], w.t[1], w.t[2], text(w.reason));
    }
    std::fprintf(f, "]}");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fg_driver JOB OUT.json OUT.bin\n");
        return 2;
    }
    std::vector<char> buf;
    if (FILE* f = std::fopen(argv[1], "rb")) {
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            buf.insert(buf.end(), chunk, chunk + n);
        std::fclose(f);
    } else {
        std::perror(argv[1]);
        return 2;
    }
    Reader r{buf};
    if (r.get<uint32_t>() != 0x314A4746u) {
        std::fprintf(stderr, "fg_driver: not a job file\n");
        return 2;
    }
    uint32_t mode = r.get<uint32_t>();
    FgCamParams prm = r.get<FgCamParams>();
    // Declarators are initialised from left to right, so fail_fit is the first of the two in the
    // file. The order of all these reads is the file format.
    int32_t fail_fit = r.get<int32_t>(), fail_place = r.get<int32_t>();
    FgPairJob job = {};
    job.depth_reproject = r.get<int32_t>();
    job.older_wide = r.get<int32_t>();
    job.newer_wide = r.get<int32_t>();
    job.frame_width = r.get<float>();
    job.wide_margin = r.get<float>();
    job.n = r.get<int32_t>();
    float limit = r.get<float>();
    std::vector<double> phases(r.get<uint32_t>());
    for (double& t : phases)
        t = r.get<double>();
    std::vector<FgPrim> a_store, b_store;
    FgPrimList a, b;
    read_list(r, a_store, &a);
    read_list(r, b_store, &b);

    // Opened only once the whole job has been read, so a bad job leaves earlier outputs untouched.
    FILE* js = std::fopen(argv[2], "w");
    FILE* bin = std::fopen(argv[3], "wb");
    if (!js || !bin) {
        std::perror("fg_driver: output");
        return 2;
    }
    std::fprintf(js, "{");
    if (mode == 2) {  // screen-space matching of a toward b at each phase, then the flags
        std::vector<float> px(a.count * 3), py(a.count * 3);
        for (double t : phases) {
            // Starts again from a's own positions, since fg_hud_lerp gets the arrays to write to
            // and one phase must not feed the next. Vertex 7 is corner 1 of primitive 2.
            for (uint32_t i = 0; i < a.count * 3; i++) {
                px[i] = a.items[i / 3].sx[i % 3];
                py[i] = a.items[i / 3].sy[i % 3];
            }
            fg_hud_lerp(&a, &b, t, px.data(), py.data(), limit);
            std::fwrite(px.data(), sizeof(float), px.size(), bin);
            std::fwrite(py.data(), sizeof(float), py.size(), bin);
        }
        std::vector<uint8_t> moved(a.count);
        // The failure is armed for the matching alone; -1 disarms it. The flags start at zero and
        // are written whatever the call returns.
        fg_alloc_fail_nth(fail_place);
        fg_hud_match(&a, &b, limit, moved.data());
        fg_alloc_fail_nth(-1);
        std::fwrite(moved.data(), 1, moved.size(), bin);
        std::fprintf(js, "\"mode\": 2}\n");
        // A single | closes both files even when the first close fails; || would skip the second.
        return std::fclose(js) | std::fclose(bin);
    }

    // mode 0: a is the other frame, b the source; mode 1: a is older, b newer, fitted as a pair
    uint32_t most = a.count > b.count ? a.count : b.count;
    // Sized for the longer list because a pair fit picks its source later. The extra element keeps
    // data() usable when both lists are empty.
    std::vector<FgVertexMark> marks((size_t)most * 3 + 1);
    FgCamFit fit;
    unsigned long before = fg_alloc_count();
    fg_alloc_fail_nth(fail_fit);
    int usable;
    // Stays 0 outside mode 1, which leaves b as the source.
    int32_t src_older = 0;
    const FgPrimList* source = &b;
    if (mode == 1) {
        job.older = &a;
        job.newer = &b;
        usable = fg_fit_pair(&job, &fit, marks.data(), &src_older, nullptr);
        if (src_older)
            source = &a;
    } else {
        usable = fg_cam_fit(&a, &b, &prm, &fit, marks.data());
    }
    fg_alloc_fail_nth(-1);
    // An unusable fit is only recorded here; the phases below still run with it.
    std::fprintf(js, "\"usable\": %d, \"src_older\": %d, \"fit_allocs\": %lu, ", usable, src_older,
                 fg_alloc_count() - before);
    print_fit(js, fit);
    std::fwrite(marks.data(), sizeof(FgVertexMark), (size_t)source->count * 3, bin);

    std::fprintf(js, ", \"phases\": [");
    std::vector<float> px(source->count * 3 + 1), py(source->count * 3 + 1), margins(16);
    for (size_t i = 0; i < phases.size(); i++) {
        before = fg_alloc_count();
        // Armed anew for each phase, so every placement meets the same failure and its allocations
        // are counted separately.
        fg_alloc_fail_nth(fail_place);
        fg_cam_place(source, &fit, marks.data(), phases[i], px.data(), py.data(), margins.data());
        fg_alloc_fail_nth(-1);
        std::fwrite(px.data(), sizeof(float), source->count * 3, bin);
        std::fwrite(py.data(), sizeof(float), source->count * 3, bin);
        std::fprintf(js, "%s{\"clamped\": %u, \"guessed\": %u, \"allocs\": %lu, \"margins\": [", i ? ", " : "",
                     fit.clamped, fit.guessed, fg_alloc_count() - before);
        // Four margins a view, so two views give eight; the second bound is the size of the array.
        for (uint32_t v = 0; v < fit.view_count * 4 && v < 16; v++)
            std::fprintf(js, "%s%.9g", v ? ", " : "", margins[v]);
        std::fprintf(js, "], \"affine\": [");
        // Runs one past the views, so two views give three entries. A refused one becomes null,
        // which keeps each entry's index equal to v.
        for (int v = 0; v <= (int)fit.view_count; v++) {
            float m[9], bb[3];
            int got = fg_view_affine(&fit, v, phases[i], m, bb);
            std::fprintf(js, "%s", v ? ", " : "");
            if (!got) {
                std::fprintf(js, "null");
                continue;
            }
            std::fprintf(js, "[");
            // Nine numbers of m, then three of bb: k = 10 prints bb[1].
            for (int k = 0; k < 12; k++)
                std::fprintf(js, "%s%.9g", k ? ", " : "", k < 9 ? m[k] : bb[k - 9]);
            std::fprintf(js, "]");
        }
        std::fprintf(js, "]}");
    }
    std::fprintf(js, "]}\n");
    return std::fclose(js) | std::fclose(bin);
}
