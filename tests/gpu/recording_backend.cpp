// The recording renderer table and the common fixture of the GPU core tests.
#include "tests/gpu/recording_backend.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/gpu/gpu_frontend.h"

// Turns the GPU core's renderer calls into text that tests can compare. The functions in
// kRecordingBackend append a line to g_rec_log, except the pixel reads and writes, which work on
// the bound VRAM image, and a few queries that give fixed answers. GpuTest::SetUp puts the table
// in g_b, powers the GPU on and then empties the log. A test feeds GP0 words and looks at the log
// through rec_calls or GpuTest::draws.
std::vector<std::string> g_rec_log;
std::vector<u16> g_rec_last_transfer;
// False at start, so the wide calls leave no line. GpuTest::SetUp itself does not reset it: a test
// that turns it on must turn it off again.
bool g_rec_wide;

namespace {

// Borrowed from whoever calls r_init and not freed here; null until then, so pixel access needs
// r_init first.
u16* s_vram;
int s_area[4];

// Arguments are logged in decimal, so a colour of 0x7FFF reads 32767. The long long type holds
// both negative coordinates and full 32-bit words.
void rec(const char* name, std::initializer_list<long long> args)
{
    std::string s = name;
    // The longest value takes a space, 20 characters and the terminator, 22 bytes in all.
    char buf[24];
    for (long long a : args) {
        std::snprintf(buf, sizeof buf, " %lld", a);
        s += buf;
    }
    g_rec_log.push_back(s);
}

void r_init(u16* v) { s_vram = v, rec("init", {}); }
void r_set_scale(int n) { rec("set_scale", {n}); }
// Stays 1 whatever r_set_scale was given.
int r_scale(void) { return 1; }
void r_set_filter(unsigned m) { rec("set_filter", {m}); }
unsigned r_filter(void) { return 0; }
void r_semi(int e, int m) { rec("semi", {e, m}); }
void r_mask(int s, int c) { rec("mask", {s, c}); }
void r_window(u32 raw) { rec("window", {raw}); }
void r_mod(int r, int g, int b, int raw) { rec("mod", {r, g, b, raw}); }
void r_precise(int v, int a, int b, int c, int d, int e, int f) { rec("precise", {v, a, b, c, d, e, f}); }
// The three weights are left out of the log; only the first argument shows.
void r_persp(int v, float, float, float) { rec("persp", {v}); }
void r_fill(int x, int y, int w, int h, u16 c) { rec("fill", {x, y, w, h, c}); }
void r_copy(int a, int b, int c, int d, int w, int h) { rec("copy", {a, b, c, d, w, h}); }
void r_flat_tri(int a, int b, int c, int d, int e, int f, u16 col) { rec("flat_tri", {a, b, c, d, e, f, col}); }
void r_gouraud_tri(int a, int b, u16 c0, int c, int d, u16 c1, int e, int f, u16 c2)
{
    rec("gouraud_tri", {a, b, c0, c, d, c1, e, f, c2});
}
void r_tex_tri(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
               int u2, int v2, u16 cx, u16 cy, u16 tp)
{
    rec("tex_tri", {x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, tp});
}
void r_shaded_tex_tri(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1, int u1, int v1,
                      u32 c1, int x2, int y2, int u2, int v2, u32 c2, u16 cx, u16 cy, u16 tp,
                      int raw)
{
    rec("shaded_tex_tri",
        {x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, cx, cy, tp, raw});
}
void r_flat_rect(int x, int y, int w, int h, u16 c) { rec("flat_rect", {x, y, w, h, c}); }
void r_tex_rect(int x, int y, int w, int h, int u, int v, u16 cx, u16 cy, u16 tp)
{
    rec("tex_rect", {x, y, w, h, u, v, cx, cy, tp});
}
void r_tex_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, u16 cx,
                       u16 cy, u16 tp)
{
    rec("tex_rect_scaled", {x, y, w, h, u0, v0, u1, v1, cx, cy, tp});
}
void r_line(int a, int b, int c, int d, u16 col) { rec("line", {a, b, c, d, col}); }
void r_shaded_line(int a, int b, u16 c0, int c, int d, u16 c1) { rec("shaded_line", {a, b, c0, c, d, c1}); }
int r_render(u32*, int, int, int, int, int) { return 0; }
// Expects x and y already inside 1024 x 512, while r_vram_read wraps its own: x 1025 reads column
// 1.
void r_vram_write(int x, int y, u16 p) { s_vram[y * 1024 + x] = p; }
u16 r_vram_read(int x, int y) { return s_vram[(y & 511) * 1024 + (x & 1023)]; }
// The pixels are copied because p belongs to the caller, and each transfer replaces the last. The
// bound image is not changed here.
void r_in(int x, int y, int w, int h, const u16* p)
{
    g_rec_last_transfer.assign(p, p + (size_t)w * h);
    rec("transfer_in", {x, y, w, h});
}
void r_out(int, int, int, int, u16*) {}
void r_set_area(int a, int b, int c, int d)
{
    s_area[0] = a, s_area[1] = b, s_area[2] = c, s_area[3] = d;
    rec("area", {a, b, c, d});
}
void r_get_area(int* a, int* b, int* c, int* d) { *a = s_area[0], *b = s_area[1], *c = s_area[2], *d = s_area[3]; }
void r_offset(int x, int y) { rec("offset", {x, y}); }
void r_upload_open(int open) { rec("upload_open", {open}); }
void r_wide_target(int target)
{
    if (g_rec_wide)
        rec("wide_target", {target});
}
void r_wide_disable()
{
    if (g_rec_wide)
        rec("wide_disable", {});
}
void r_wide_clear_margins(int target, int y, int h, u16 c, int sides)
{
    if (g_rec_wide)
        rec("wide_clear_margins", {target, y, h, c, sides});
}

} // namespace

// The entries are matched by position, so their order must follow GpuBackend's members. r_render
// fills two neighbouring slots.
const GpuBackend kRecordingBackend = {
    "recording", r_init, r_set_scale, r_scale, r_set_filter, r_filter, r_semi, r_mask, r_window,
    r_mod, r_precise, r_persp, r_fill, r_copy, r_flat_tri, r_gouraud_tri, r_tex_tri,
    r_shaded_tex_tri, r_flat_rect, r_tex_rect, r_tex_rect_scaled, r_line, r_shaded_line,
    r_render, r_render, r_vram_write, r_vram_read, r_in, r_out, r_set_area, r_get_area, r_offset,
    nullptr, nullptr, r_wide_target, r_wide_disable, nullptr, r_wide_clear_margins, nullptr, nullptr, nullptr,
    nullptr, r_upload_open,
};

// A plain prefix test: "tex_rect" also finds "tex_rect_scaled" lines, while "tex_rect " with a
// space does not.
std::vector<std::string> rec_calls(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& s : g_rec_log)
        if (s.compare(0, prefix.size(), prefix) == 0)
            out.push_back(s);
    return out;
}

void GpuTest::SetUp()
{
    MachineTest::SetUp();
    // Must come before gpu_init, so that the power-on calls reach this table; clearing the log
    // afterwards keeps them out of the test's results.
    g_b = &kRecordingBackend;
    gpu_init();
    g_rec_log.clear();
}

std::vector<std::string> GpuTest::draws(std::initializer_list<u32> words)
{
    // Lines logged before this call are lost; the state lines of this call stay in g_rec_log.
    g_rec_log.clear();
    gp0(words);
    std::vector<std::string> out;
    static const char* const kState[] = {"semi", "mod", "precise", "persp", "area", "offset",
                                         "mask", "window"};
    for (const auto& s : g_rec_log) {
        bool state = false;
        // A name counts only when a space follows it, so a longer name that begins the same way is
        // kept. Fills, copies and transfers are kept too.
        for (const char* k : kState)
            state |= s.compare(0, strlen(k), k) == 0 && s.size() > strlen(k) && s[strlen(k)] == ' ';
        if (!state)
            out.push_back(s);
    }
    return out;
}
