// The launcher's palettes against a transcription of the colour table (one line per field,
// one column per palette, as the design lays it out) and the choice by console id.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/ui/launcher_theme.h"

namespace {

// Columns: default ps n64 nes gbc gb gba nds genesis.
const char* const k_table = R"(
bg 0.039 0.051 0.086 | 0.039 0.047 0.078 | 0.075 0.078 0.086 | 0.051 0.055 0.063 | 0.055 0.039 0.063 | 0.043 0.055 0.031 | 0.047 0.043 0.09 | 0.035 0.043 0.055 | 0.035 0.047 0.075
bg_glow 0.071 0.09 0.145 | 0.063 0.078 0.122 | 0.106 0.11 0.122 | 0.086 0.094 0.106 | 0.09 0.063 0.102 | 0.071 0.09 0.051 | 0.082 0.075 0.145 | 0.059 0.071 0.086 | 0.059 0.082 0.129
panel 0.078 0.102 0.157 | 0.071 0.094 0.149 | 0.098 0.102 0.114 | 0.098 0.106 0.118 | 0.102 0.071 0.114 | 0.082 0.102 0.059 | 0.094 0.086 0.165 | 0.075 0.086 0.102 | 0.067 0.094 0.149
panel_raised 0.125 0.165 0.243 | 0.11 0.153 0.251 | 0.145 0.153 0.169 | 0.149 0.161 0.18 | 0.157 0.106 0.176 | 0.122 0.153 0.086 | 0.145 0.133 0.247 | 0.114 0.133 0.157 | 0.106 0.153 0.235
frame 0.106 0.137 0.208 | 0.086 0.114 0.18 | 0.125 0.129 0.145 | 0.125 0.137 0.153 | 0.129 0.09 0.145 | 0.098 0.125 0.071 | 0.118 0.11 0.2 | 0.094 0.11 0.129 | 0.082 0.114 0.176
frame_hover 0.145 0.188 0.278 | 0.129 0.176 0.271 | 0.176 0.184 0.204 | 0.173 0.188 0.212 | 0.18 0.125 0.204 | 0.141 0.176 0.098 | 0.161 0.149 0.271 | 0.133 0.165 0.192 | 0.122 0.173 0.263
border 0.169 0.208 0.314 | 0.157 0.196 0.282 | 0.204 0.212 0.235 | 0.2 0.216 0.239 | 0.235 0.161 0.263 | 0.18 0.22 0.125 | 0.204 0.188 0.325 | 0.204 0.235 0.267 | 0.149 0.204 0.298
accent 0.604 0.361 1 | 0.18 0.49 1 | 0.878 0.227 0.184 | 0.898 0.196 0.153 | 0.859 0.239 0.616 | 0.545 0.675 0.059 | 0.463 0.427 0.945 | 0.078 0.788 0.886 | 0.09 0.635 0.902
accent_dim 0.431 0.247 0.812 | 0.102 0.353 0.839 | 0.686 0.145 0.114 | 0.659 0.118 0.09 | 0.643 0.157 0.451 | 0.376 0.51 0.098 | 0.325 0.29 0.741 | 0.047 0.553 0.667 | 0.055 0.451 0.702
on_accent 1 1 1 | 1 1 1 | 1 1 1 | 1 1 1 | 1 1 1 | 0.043 0.055 0.031 | 1 1 1 | 0.02 0.043 0.055 | 1 1 1
link 0.604 0.361 1 | 0.18 0.49 1 | 0.204 0.451 0.878 | 0.898 0.196 0.153 | 0.604 0.361 1 | 0.604 0.361 1 | 0.463 0.427 0.945 | 0.329 0.573 0.929 | 0.09 0.635 0.902
text 0.925 0.933 0.965 | 0.91 0.925 0.961 | 0.929 0.933 0.945 | 0.925 0.925 0.933 | 0.937 0.918 0.945 | 0.914 0.929 0.878 | 0.922 0.918 0.957 | 0.925 0.941 0.957 | 0.914 0.929 0.961
text_dim 0.529 0.565 0.659 | 0.494 0.541 0.639 | 0.541 0.557 0.596 | 0.541 0.557 0.588 | 0.596 0.541 0.62 | 0.545 0.573 0.475 | 0.525 0.51 0.647 | 0.557 0.596 0.639 | 0.498 0.545 0.643
scanlines yes | no | no | yes | no | no | no | no | yes
)";

// Looks a colour up by its row name in k_table. The reference points into t, so it is valid only
// as long as the theme passed in.
const LauncherThemeColor& field(const LauncherTheme& t, const std::string& name)
{
    // Paired by index with the names below: entry 3 here is panel_raised and so is entry 3 there.
    // A colour inserted in one list but not at the same place in the other would be checked
    // against the wrong row.
    const LauncherThemeColor* all[] = {&t.bg,     &t.bg_glow, &t.panel,      &t.panel_raised, &t.frame,
                                       &t.frame_hover, &t.border, &t.accent, &t.accent_dim,   &t.on_accent,
                                       &t.link,   &t.text,    &t.text_dim};
    const char* names[] = {"bg",     "bg_glow", "panel",      "panel_raised", "frame", "frame_hover", "border",
                           "accent", "accent_dim", "on_accent", "link",       "text",  "text_dim"};
    // 13 is the length of both lists; a colour added to them stays unfound until this bound grows
    // too.
    for (int i = 0; i < 13; i++)
        if (name == names[i])
            return *all[i];
    // An unknown name fails the test but does not stop it, so a valid reference still has to be
    // returned; bg merely fills that role.
    ADD_FAILURE() << name;
    return t.bg;
}

// The themes of the table's columns, each through the id that picks it and, where one
// exists, through its own filler.
std::vector<LauncherTheme> columns()
{
    // The order is that of k_table's columns, and both tests use positions in it as column
    // numbers. "snes" has no palette of its own and stands for the default, column 0.
    const char* ids[] = {"snes", "psx", "n64", "nes", "gbc", "gb", "gba", "nds", "genesis"};
    std::vector<LauncherTheme> themes;
    for (const char* id : ids) {
        // Zeroed first, so that bytes the call leaves alone are equal in two themes when the
        // prefix test compares whole structs.
        LauncherTheme t{};
        EXPECT_EQ(launcher_theme_by_name(&t, id), &t);
        themes.push_back(t);
    }
    return themes;
}

// Checks what the table leaves out because it is the same in each palette: the status colours, the
// scanline tint and the metrics. `which` only labels the failures.
void expect_common(const LauncherTheme& t, const std::string& which)
{
    const float good[] = {0.275f, 0.89f, 0.608f, 1}, warn[] = {0.961f, 0.698f, 0.235f, 1},
                focus[] = {0.22f, 0.882f, 0.902f, 1}, scan[] = {0, 0, 0, 0.18f};
    // Compares all four channels, alpha included, since the scanline colour is translucent at 0.18
    // and the other three are opaque.
    auto same = [&](const LauncherThemeColor& c, const float* v) {
        EXPECT_FLOAT_EQ(c.r, v[0]) << which;
        EXPECT_FLOAT_EQ(c.g, v[1]) << which;
        EXPECT_FLOAT_EQ(c.b, v[2]) << which;
        EXPECT_FLOAT_EQ(c.a, v[3]) << which;
    };
    same(t.good, good);
    same(t.warn, warn);
    same(t.focus, focus);
    same(t.scanline, scan);
    // Paired by index with want, and a failure prints only that index: "metric 6" is row_height,
    // expected to be 44.
    const float metrics[] = {t.space_xs, t.space_s, t.space_m, t.space_l, t.radius_s, t.radius_l,
                             t.row_height, t.font_px, t.reserved_34, t.reserved_13, t.focus_width};
    const float want[] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};
    for (int i = 0; i < 11; i++)
        EXPECT_FLOAT_EQ(metrics[i], want[i]) << which << " metric " << i;
}

TEST(LauncherTheme, EveryPaletteMatchesTheTable)
{
    const std::vector<LauncherTheme> themes = columns();
    std::istringstream table(k_table);
    std::string line;
    int rows = 0;
    while (std::getline(table, line)) {
        // The raw string opens with a newline, so the first line read is empty and must not count
        // as a row.
        if (line.empty())
            continue;
        // With the bars blanked, a row is one run of words: its name, then 9 x 3 = 27 numbers, or
        // 9 yes/no words for scanlines. The stream then stays in step with the column loop.
        for (char& c : line)
            if (c == '|')
                c = ' ';
        std::istringstream in(line);
        std::string name;
        in >> name;
        for (size_t col = 0; col < themes.size(); col++) {
            const std::string where = name + " column " + std::to_string(col);
            if (name == "scanlines") {
                std::string yes;
                in >> yes;
                EXPECT_EQ(themes[col].scanlines, yes == "yes") << where;
                continue;
            }
            float r, g, b;
            in >> r >> g >> b;
            const LauncherThemeColor& c = field(themes[col], name);
            EXPECT_FLOAT_EQ(c.r, r) << where;
            EXPECT_FLOAT_EQ(c.g, g) << where;
            EXPECT_FLOAT_EQ(c.b, b) << where;
            // The table has no alpha column; palette colours have to be opaque.
            EXPECT_FLOAT_EQ(c.a, 1.0f) << where;
        }
        rows++;
    }
    // 13 colours plus scanlines. Without this count, a row lost from the table would go unchecked
    // and the test would still pass.
    EXPECT_EQ(rows, 14);
    for (size_t i = 0; i < themes.size(); i++)
        expect_common(themes[i], "column " + std::to_string(i));

    // The palette fillers give exactly what the choice by id gives.
    struct Filler {
        void (*fill)(LauncherTheme*);
        int column;
    };
    // Columns 0, 1, 6 and 7 are not listed, so this test reaches them through their ids alone.
    const Filler fillers[] = {{launcher_theme_n64, 2}, {launcher_theme_nes, 3}, {launcher_theme_gbc, 4},
                              {launcher_theme_gb, 5},  {launcher_theme_genesis, 8}};
    for (const Filler& f : fillers) {
        LauncherTheme t;
        // A nonzero pattern, so that a colour the filler forgets differs from the expected theme
        // instead of passing by chance.
        std::memset(&t, 0xAB, sizeof t);
        f.fill(&t);
        LauncherTheme want = themes[f.column];
        // Compares bytes from bg up to scanlines. The length is counted from the start of the
        // struct, so it fits only while bg is the first member. Stopping there keeps any padding
        // after scanlines, which may still hold 0xAB, out of the comparison.
        EXPECT_EQ(std::memcmp(&t.bg, &want.bg, offsetof(LauncherTheme, scanlines)), 0) << f.column;
        EXPECT_EQ(t.scanlines, want.scanlines);
    }
}

// Case is ignored and text after a matched prefix does not matter: "NESx" gives column 3. Two
// letters are enough for "ps", "gb" and "ge", while "nd" and "nx" fall back to the default. "gba"
// and "gbc" have to win over the shorter "gb", which takes "gbx".
TEST(LauncherTheme, IdPrefixesPickThePalette)
{
    const std::vector<LauncherTheme> themes = columns();
    struct Case {
        const char* id;
        int column;
    };
    const Case cases[] = {
        {"psx", 1},   {"PSX", 1},    {"pS", 1},      {"ps2", 1},      {"gba", 6},   {"GBA", 6},     {"gbc", 4},
        {"GbC", 4},   {"gb", 5},     {"gbx", 5},     {"GB", 5},       {"ge", 8},    {"genesis", 8}, {"GEnius", 8},
        {"nds", 7},   {"NDS", 7},    {"n64", 2},     {"N64", 2},      {"nes", 3},   {"NESx", 3},    {"nx", 0},
        {"n", 0},     {"nd", 0},     {"snes", 0},    {"", 0},         {"p", 0},     {"g", 0},       {"vb", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) {
        LauncherTheme t{};
        launcher_theme_by_name(&t, c.id);
        // Bitwise over the whole struct, which works because both themes started zeroed and were
        // filled by the same function. The null id is replaced in the message, as it cannot be
        // printed as a string.
        EXPECT_EQ(std::memcmp(&t, &themes[c.column], sizeof t), 0) << (c.id ? c.id : "(null)");
    }
    // Without a theme to fill, the call has to return null even for an id that matches.
    EXPECT_EQ(launcher_theme_by_name(nullptr, "psx"), nullptr);
}

} // namespace
