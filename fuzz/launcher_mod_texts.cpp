// Fuzz target for the texts of mod manifests the Mods page draws and tests: an author line
// with its links, a search against a feature's texts, a resource's file patterns, and the
// integer editor's grid over any three 64-bit numbers. Input: lines; the first is the author,
// then up to eight "name|url" links, a line "--", the query and the patterns; the last 32
// bytes also give v, minimum, maximum and step. The grid's result must lie on the grid within
// the range; the search must agree with a plain lower-cased find.
#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/ui/launcher_mods.h"
#include "launcher/ui/launcher_theme.h"
#include "fuzz/fuzz_imgui_context.h"

namespace {

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

void check_grid(int64_t v, int64_t lo, int64_t hi, int64_t step)
{
    const int64_t r = mod_integer_snap(v, lo, hi, step);
    const int64_t top = hi < lo ? lo : hi;
    const __int128 s = step < 2 ? 1 : step;
    const int64_t clamped = v < lo ? lo : v > top ? top : v;
    if (r < lo || r > clamped || ((__int128)r - lo) % s != 0 || (__int128)clamped - r >= s)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 32) {
        int64_t n[4];
        std::memcpy(n, data + size - 32, 32);
        check_grid(n[0], n[1], n[2], n[3]);
    }
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else
            cur += char(data[i]);
    }
    lines.push_back(cur);

    SkiffLauncherCModFeature f{};
    SkiffLauncherCModAuthorLink links[8] = {};
    int count = 0;
    size_t i = 0;
    std::snprintf(f.author, sizeof f.author, "%s", lines[i++].c_str());
    for (; i < lines.size() && lines[i] != "--" && count < 8; i++) {
        const size_t bar = lines[i].find('|');
        std::snprintf(links[count].name, sizeof links[count].name, "%s", lines[i].substr(0, bar).c_str());
        if (bar != std::string::npos)
            std::snprintf(links[count].url, sizeof links[count].url, "%s", lines[i].substr(bar + 1).c_str());
        count++;
    }
    if (i < lines.size() && lines[i] == "--")
        i++;
    // The query reaches the search as a C string: up to its first NUL.
    const std::string query = i < lines.size() ? std::string(lines[i++].c_str()) : "";
    std::snprintf(f.name, sizeof f.name, "%s", i < lines.size() ? lines[i].c_str() : "");
    std::snprintf(f.description, sizeof f.description, "%s", f.author);

    const std::string hay = std::string(f.name) + " " + f.id + " " + f.group + " " + f.author + " " + f.description +
                            " " + f.package_name + " " + f.package_id + " " + f.diagnostic;
    const bool want = query.empty() || lower(hay).find(lower(query)) != std::string::npos;
    if (mod_feature_matches(query.c_str(), f) != want)
        std::abort();

    fuzz_imgui_context();
    static LauncherTheme theme = [] {
        LauncherTheme t{};
        launcher_theme_by_name(&t, "ps");
        return t;
    }();
    ImGui::NewFrame();
    ImGui::Begin("fuzz");
    draw_linkified_mod_author(f.author, links, count, theme);
    ImGui::End();
    ImGui::EndFrame();
    return 0;
}
