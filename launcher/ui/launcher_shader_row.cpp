// The shader presets (the GLSL files under assets/shaders beside the program, walked every time
// the row is drawn so the list is always current) and the display card's Shader row.
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_settings.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_settings.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/plat_spawn_detached.h"

namespace fs = std::filesystem;

// The list is replaced as a whole by each rescan, so a reference into it must not be kept across
// refresh_shader_presets().
std::vector<ShaderPresetEntry> g_shader_presets;

namespace {

const char* tr(const char* s) { return launcher_i18n_text(s); }

const fs::path& presets_root()
{
    // The path is worked out on the first call and kept for the rest of the run.
    static const fs::path root = asset("assets/shaders");
    return root;
}

// "crt/royale_fast" -> "Crt Royale Fast": separators become spaces, each word's first
// character upper-cased, the rest kept.
std::string display_name(std::string s)
{
    for (char& c : s)
        if (c == '_' || c == '-' || c == '/')
            c = ' ';
    // Starts true so that the very first character counts as the start of a word.
    bool after_space = true;
    for (char& c : s) {
        // The cast matters: the ctype functions are undefined for negative values, which bytes of
        // a UTF-8 name can be where char is signed.
        const bool space = std::isspace((unsigned char)c) != 0;
        if (!space && after_space)
            c = (char)std::toupper((unsigned char)c);
        after_space = space;
    }
    return s;
}

// Asks the file system whether both paths reach the same file, so different spellings and links
// match. A path that does not exist counts as no match, without throwing.
bool same_file(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

} // namespace

std::vector<ShaderPresetEntry> scan_shader_presets(const std::string& root_text)
{
    std::vector<ShaderPresetEntry> out;
    const fs::path root(root_text);
    std::error_code ec;
    if (!fs::exists(fs::status(root, ec)) || ec)
        return out;
    // If the root cannot be opened, ec is set and the loop never runs. An error while stepping
    // also ends the walk, and the presets gathered so far are still sorted and returned.
    fs::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // An error code of its own per entry: a file whose type cannot be read is skipped without
        // setting ec, which would end the loop.
        std::error_code fe;
        if (!it->is_regular_file(fe) || fe)
            continue;
        const fs::path& path = it->path();
        // The extension is compared in lower case, so "CRT.GLSLP" is accepted too.
        std::string ext = path.extension().string();
        for (char& c : ext)
            c = (char)std::tolower((unsigned char)c);
        if (ext != ".glsl" && ext != ".glslp")
            continue;
        const fs::path rel = path.lexically_relative(root);
        if (rel.empty())
            continue;
        bool hidden = false;
        // One component starting with '.' or '_' hides the entry, be it a folder or the file:
        // "_common/blur.glsl" and "crt/.draft.glslp" are both left out. Only the part below root
        // is tested, so a dotted folder above it hides nothing.
        for (const fs::path& part : rel) {
            const std::string p = part.string();
            hidden = hidden || (!p.empty() && (p[0] == '.' || p[0] == '_'));
        }
        if (hidden)
            continue;
        // Only the last extension goes: "scale.2x.glslp" is shown as "Scale.2x".
        fs::path stem = rel;
        stem.replace_extension();
        // Generic form: '/' between components; a backslash inside a POSIX file name is kept, so
        // the path still names the file.
        out.push_back({display_name(stem.generic_string()), path.generic_string()});
    }
    std::sort(out.begin(), out.end(),
              [](const ShaderPresetEntry& a, const ShaderPresetEntry& b) { return a.name < b.name; });
    return out;
}

void refresh_shader_presets() { g_shader_presets = scan_shader_presets(presets_root().string()); }

bool shader_path_matches(const std::string& preset_path, const char* setting)
{
    // An unset path matches no preset, and it must not reach asset() below.
    if (!setting || !*setting)
        return false;
    return same_file(preset_path, setting) || same_file(preset_path, asset(setting));
}

std::string shader_setting_for(const LauncherModel* m, const std::string& preset_path)
{
    // That console's runtime looks for its shaders beside the program, not in the working folder.
    const bool beside_program = m && m->console_name && std::strcmp(m->console_name, "SUPER NINTENDO") == 0;
    std::error_code ec;
    // Only current_path() can set ec here; without a working folder the full path is stored
    // instead.
    const fs::path base = beside_program ? presets_root() : fs::current_path(ec);
    if (ec)
        return preset_path;
    // For a working folder of /games, /games/assets/shaders/crt/a.glslp becomes
    // "assets/shaders/crt/a.glslp". With the presets' root as base the result is just
    // "crt/a.glslp", and the prefix is put back below. An empty result means no relative path
    // exists, so the full one is kept.
    fs::path rel = fs::relative(preset_path, base, ec);
    if (ec || rel.empty())
        return preset_path;
    if (beside_program)
        rel = fs::path("assets/shaders") / rel;
    return rel.generic_string();
}

void open_shader_folder()
{
    const std::string folder = asset("assets/shaders");
    std::error_code ec;
    // A folder that is already there is not an error.
    fs::create_directories(folder, ec);
    // The folder goes to the desktop's opener as one argument, whatever it holds.
    const char* argv[] = {"xdg-open", folder.c_str(), nullptr};
    if (!plat_spawn_detached(argv))
        std::fprintf(stderr, "launcher: could not start xdg-open for %s\n", folder.c_str());
}

void draw_shader_row(LauncherModel* m, const LauncherTheme& th)
{
    if (!m || !m->offers_shader)
        return;
    const char* setting = m->settings.shader_path;
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(launcher_col(th.text_dim), "%s", tr("Shader"));
    ImGui::SameLine(0, th.space_m);
    // Rescanned before the preview is chosen, so a deleted preset no longer lends its name to the
    // setting.
    refresh_shader_presets();
    const char* custom = tr("Custom");
    // A set path that matches no scanned preset stays "Custom". The name is copied into a string
    // because the open combo rescans and replaces the list.
    std::string preview = *setting ? custom : tr("None");
    for (const ShaderPresetEntry& p : g_shader_presets)
        if (shader_path_matches(p.path, setting)) {
            preview = p.name;
            break;
        }
    // Leaves room for the three buttons (78, 72 and 64 wide) and a gap before each: with 600
    // available and a gap of 8, the combo gets 600 - 214 - 24 = 362. It never gets less than 120.
    ImGui::SetNextItemWidth(std::max(120.0f, ImGui::GetContentRegionAvail().x - 78 - 72 - 64 - 3 * th.space_s));
    if (ImGui::BeginCombo("##shader_preset", preview.c_str())) {
        refresh_shader_presets();
        if (ImGui::Selectable(tr("None"), !*setting))
            launcher_model_clear_shader_path(m);
        for (size_t i = 0; i < g_shader_presets.size(); i++) {
            const ShaderPresetEntry& p = g_shader_presets[i];
            // Presets can share a name, as a.glsl and a.glslp do, so the index keeps their ImGui
            // IDs apart.
            ImGui::PushID(int(i));
            const bool picked = ImGui::Selectable(p.name.c_str(), shader_path_matches(p.path, setting));
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s", p.path.c_str());
            ImGui::PopID();
            if (picked)
                launcher_model_set_shader_path(m, shader_setting_for(m, p.path).c_str());
        }
        // Shows a path from outside the list as the current choice; it is disabled because there
        // is nothing to pick.
        if (*setting && preview == custom)
            ImGui::Selectable(custom, true, ImGuiSelectableFlags_Disabled);
        ImGui::EndCombo();
    }
    if (*setting && ImGui::IsItemHovered())
        launcher_tooltip_delayed(setting);
    ImGui::SameLine(0, th.space_s);
    // The text after "##" is not displayed but is part of the button's ID, which keeps it distinct
    // from other buttons with the same label.
    if (ImGui::Button((std::string(tr("Browse")) + "##shader").c_str(), ImVec2(78, 30)))
        ui_pick_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"}, "GLSL shader (.glsl .glslp)",
                     [m](const char* path) {
                         // A null path leaves the setting unchanged. A picked path is stored as
                         // given, without going through shader_setting_for().
                         if (path)
                             launcher_model_set_shader_path(m, path);
                     });
    ImGui::SameLine(0, th.space_s);
    if (ImGui::Button((std::string(tr("Folder")) + "##shader").c_str(), ImVec2(72, 30)))
        open_shader_folder();
    if (ImGui::IsItemHovered())
        launcher_tooltip_delayed("Open assets/shaders to add presets.");
    ImGui::SameLine(0, th.space_s);
    ImGui::BeginDisabled(!*setting);
    if (ImGui::Button((std::string(tr("Clear")) + "##shader").c_str(), ImVec2(64, 30)))
        launcher_model_clear_shader_path(m);
    ImGui::EndDisabled();
}
