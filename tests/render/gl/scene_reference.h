// The GP0 scenes of gl_scenes.py and their reference files (NAME.gp0, .vram, .cls, .lid, .alt
// in GL_FIXTURE_DIR), and the comparison of a VRAM picture with them by the pixel classes
// the model gives: exact, within one 5-bit step, line pixel (a neighbour's value allowed),
// not compared; with the other values the model allows near a boundary. Shared by the GPU
// renderers' scene tests.
#pragma once

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/cpu/cpu_state.h"
#include "tests/support/files.h"

struct GlScene {
    std::string name;
    bool lines;
};

inline void PrintTo(const GlScene& s, std::ostream* os) { *os << s.name; }

inline std::string scene_file(const std::string& file) { return std::string(GL_FIXTURE_DIR) + "/" + file; }

inline std::vector<GlScene> load_scenes(void)
{
    std::vector<GlScene> out;
    std::ifstream in(scene_file("scenes.txt"));
    std::string name;
    int lines;
    while (in >> name >> lines)
        out.push_back({name, lines != 0});
    return out;
}

inline std::vector<GlScene> scenes_without_lines(void)
{
    std::vector<GlScene> out;
    for (const GlScene& s : load_scenes())
        if (!s.lines)
            out.push_back(s);
    return out;
}

template <class T> std::vector<T> load_scene_words(const std::string& file)
{
    const std::vector<u8> b = read_file_bytes(scene_file(file));
    std::vector<T> v(b.size() / sizeof(T));
    for (size_t k = 0; k < v.size(); k++) {
        T x = 0;
        for (size_t j = 0; j < sizeof(T); j++)
            x = T(x | T(b[sizeof(T) * k + j]) << (8 * j));
        v[k] = x;
    }
    return v;
}

inline bool within_steps(u16 a, u16 b, int steps)
{
    if ((a ^ b) & 0x8000)
        return false;
    for (int sh = 0; sh < 15; sh += 5) {
        const int d = int(a >> sh & 31) - int(b >> sh & 31);
        if (d < -steps || d > steps)
            return false;
    }
    return true;
}

enum { k_scene_exact, k_scene_step, k_scene_line = 3, k_scene_ignore };

// What a comparison found: pixels off in each class (lines per line number), pixels that
// matched only one of the listed alternatives, and the first pixel off.
struct SceneDiff {
    long exact_bad = 0, step_bad = 0, on_alternative = 0;
    size_t alternatives = 0;
    std::map<int, int> line_bad;
    std::string first;
};

// Compares the picture (1024 x 512 VRAM words) in columns [0, x_end) with the scene's
// reference; exact_steps widens the exact class (0: exact).
inline SceneDiff compare_scene(const std::string& name, const u16* got, size_t x_end = 1024, int exact_steps = 0)
{
    SceneDiff d;
    const std::vector<u16> want = load_scene_words<u16>(name + ".vram"), lid = load_scene_words<u16>(name + ".lid");
    const std::vector<u8> cls = load_scene_words<u8>(name + ".cls");
    const std::vector<u32> raw = load_scene_words<u32>(name + ".alt");
    std::multimap<u32, u16> alts;
    for (size_t k = 0; k + 1 < raw.size(); k += 2)
        alts.emplace(raw[k], u16(raw[k + 1]));
    d.alternatives = alts.size();
    if (want.size() != 1024u * 512u) {
        d.first = "no reference for " + name;
        d.exact_bad = 1;
        return d;
    }
    // A line pixel may show a neighbour's value, where the GPU's line steps a pixel apart.
    auto neighbour = [&](size_t i, u16 g) {
        const long x = long(i % 1024), y = long(i / 1024);
        for (long dy = -1; dy <= 1; dy++)
            for (long dx = -1; dx <= 1; dx++) {
                const long nx = x + dx, ny = y + dy;
                if (nx >= 0 && nx < 1024 && ny >= 0 && ny < 512 && within_steps(g, want[size_t(ny * 1024 + nx)], 2))
                    return true;
            }
        return false;
    };
    for (size_t i = 0; i < want.size(); i++) {
        if (i % 1024 >= x_end)
            continue;
        const u16 g = got[i], w = want[i];
        const int steps = cls[i] == k_scene_step ? 1 : exact_steps;
        bool ok = within_steps(g, w, steps), bad = false;
        for (auto [at, end] = alts.equal_range(u32(i)); !ok && at != end; ++at)
            if (within_steps(g, at->second, steps)) {
                ok = true;
                d.on_alternative++;
            }
        switch (cls[i]) {
        case k_scene_exact: bad = !ok, d.exact_bad += bad; break;
        case k_scene_step: bad = !ok, d.step_bad += bad; break;
        case k_scene_line:
            if (!within_steps(g, w, 2) && !neighbour(i, g))
                d.line_bad[lid[i]]++;
            break;
        default: break;
        }
        if (bad && d.first.empty()) {
            char b[96];
            std::snprintf(b, sizeof b, "first at (%zu, %zu): got %04x, want %04x, class %d", i % 1024, i / 1024, g, w,
                          cls[i]);
            d.first = b;
        }
    }
    return d;
}
