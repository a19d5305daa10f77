// The Mods page (see launcher_mods.h): the ROM patch box, the packages that failed to load, the
// choice between the Features view and the installed packages, and that view: the package
// list with its search, and the selected package's details, versions, removal and options.
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/core/launcher_mod_listing.h"
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_patches.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_mods.h"
#include "launcher/ui/launcher_netplay.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_theme.h"

namespace {

// Fixed pixel sizes. The two button widths and the gap also enter the sum that right-aligns the
// patch buttons, so a changed width moves them along.
constexpr float k_patch_box_h = 170, k_browse_w = 95, k_clear_w = 70, k_button_h = 28, k_gap = 8;
constexpr float k_list_w = 300, k_search_w = 300, k_row_h = 52, k_version_w = 170, k_modal_button_w = 110;

const char* tr(const char* s) { return launcher_i18n_text(s); }
bool empty(const char* s) { return !s || !*s; }
ImVec4 col(const LauncherThemeColor& c) { return launcher_col(c); }

// Draws nothing, not even the separator, when the provider lacks either entry or reports no
// failures. p must not be null.
void failed_packages(const SkiffLauncherCModProvider* p, const LauncherTheme& th)
{
    if (!p->failed_count || !p->failed_get)
        return;
    const int32_t n = p->failed_count(p->user);
    if (n < 1)
        return;
    char head[96];
    std::snprintf(head, sizeof head,
                  n == 1 ? tr("%d mod package could not be loaded") : tr("%d mod packages could not be loaded"), n);
    // Dear ImGui derives the header's ID from its text, which contains the count. When the count
    // changes it is a new header and starts open again.
    if (ImGui::CollapsingHeader(head, ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::PushStyleColor(ImGuiCol_Text, col(th.text_dim));
        ImGui::TextWrapped("%s",
                           tr("These are not installed. Fix the manifest and restart, or run: corvmod validate <path>"));
        ImGui::PopStyleColor();
        for (int32_t i = 0; i < n; i++) {
            SkiffLauncherCModDiagnostic d{};
            if (!p->failed_get(p->user, i, &d))
                continue;
            // The record's message names the package, its resource field gives the reason.
            ImGui::TextColored(col(th.warn), "%s", d.message);
            if (d.resource[0])
                ImGui::TextWrapped("%s", d.resource);
        }
        ImGui::Spacing();
    }
    ImGui::Separator();
    ImGui::Spacing();
}

void install_button(LauncherModel* m)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    char text[64];
    // The fallback has to stay the same as in mod_install_request, or the button would name
    // another extension than the picker filters for.
    std::snprintf(text, sizeof text, "%s %s", "Install", empty(p->package_extension) ? ".corvmod" : p->package_extension);
    if (ImGui::Button(text))
        mod_install_request(m);
}

// Selection is a provider index, not a row number, so gaps left by unlisted or filtered packages
// do not shift it. Needs package_count and package_get, which page_mods_draw checks.
void package_list(LauncherModel* m, const LauncherTheme& th, bool features)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    ImGui::BeginChild("##mod_list", ImVec2(k_list_w, 0), true);
    const int32_t n = p->package_count(p->user);
    int drawn = 0, first_listed = -1;
    bool selected_listed = false;
    for (int32_t i = 0; i < n; i++) {
        SkiffLauncherCModPackage pk{};
        if (!p->package_get(p->user, i, &pk) || !launcher_mod_package_listed(p, pk.id))
            continue;
        // Both notes are taken before the search filter. Typing a search that hides the selected
        // package therefore does not move the selection, and its details stay open.
        if (first_listed < 0)
            first_listed = i;
        selected_listed = selected_listed || i == m->mod_selected;
        if (!mod_text_matches(m->mod_search, pk))
            continue;
        char label[195];
        if (features)
            std::snprintf(label, sizeof label, "%s\n%s", pk.name, pk.version);
        else
            std::snprintf(label, sizeof label, "%s\n%s  %s", pk.name, pk.version,
                          pk.enabled ? "[enabled]" : "[disabled]");
        // Two packages may have the same name and version; the index keeps their rows apart.
        ImGui::PushID(i);
        if (ImGui::Selectable(label, i == m->mod_selected, 0, ImVec2(0, k_row_h)))
            m->mod_selected = i;
        if (pk.has_list_error)
            ImGui::TextColored(col(th.warn), "%s", pk.list_error);
        ImGui::PopID();
        drawn++;
    }
    if (!drawn)
        ImGui::TextColored(col(th.text_dim), "%s", tr("No matching packages."));
    // Repairs a selection that no longer points at a listed package: with 1, 2 and 4 listed and 3
    // selected, it becomes 1. When nothing is listed it stays as it is, and package_detail shows
    // its hint.
    if (first_listed >= 0 && !selected_listed)
        m->mod_selected = first_listed;
    ImGui::EndChild();
}

// Called on every frame the package is removable, since a Dear ImGui popup has to be submitted
// each frame to stay open. The title is also its ID and must match the one given to OpenPopup,
// under the same ID stack.
void remove_modal(LauncherModel* m, const SkiffLauncherCModPackage& pk)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    if (!ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28);
    ImGui::TextWrapped(tr("Remove %s %s from this installation?"), pk.name, pk.version);
    ImGui::PopTextWrapPos();
    if (ImGui::Button(tr("Cancel"), ImVec2(k_modal_button_w, 0)))
        ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ImGui::Button(tr("Remove"), ImVec2(k_modal_button_w, 0))) {
        // A missing remove entry is reported like a failed removal. The popup closes either way.
        if (p->remove && p->remove(p->user, pk.id, pk.version)) {
            // Stepping back keeps the index inside the list when the last package goes: 3 becomes
            // 2, and 0 stays 0. If the new index is not a listed package, package_list corrects it
            // on the next frame.
            if (m->mod_selected > 0)
                m->mod_selected--;
        } else
            mod_note_error(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// With features true, the enable box and the options are left out here, and versions and removal
// remain.
void package_detail(LauncherModel* m, const LauncherTheme& th, bool features)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    ImGui::BeginChild("##mod_detail", ImVec2(0, 0), true);
    SkiffLauncherCModPackage pk{};
    // The index may point past the end or at an unlisted package, for example when nothing is
    // installed, so it is checked again here.
    if (!p->package_get(p->user, m->mod_selected, &pk) || !launcher_mod_package_listed(p, pk.id)) {
        ImGui::TextColored(col(th.text_dim), "%s", tr("Install or select a package to configure it."));
        // EndChild has to be called on this early way out too; Dear ImGui requires it for every
        // BeginChild.
        ImGui::EndChild();
        return;
    }
    ImGui::TextColored(col(th.link), "%s", pk.name);
    ImGui::SameLine();
    ImGui::TextColored(col(th.text_dim), "%s", pk.version);
    if (pk.author[0])
        draw_linkified_mod_author(pk.author, pk.author_links, pk.author_link_count, th);
    if (pk.description[0])
        ImGui::TextWrapped("%s", pk.description);
    if (pk.source_url[0])
        draw_mod_source_link(pk.source_name, pk.source_url, th);
    if (pk.license[0])
        ImGui::TextColored(col(th.text_dim), tr("License: %s"), pk.license);
    ImGui::Spacing();

    if (!features) {
        bool on = pk.enabled != 0;
        // The box starts from the provider's state on each frame, so after a refused change it
        // shows the old state again.
        if (ImGui::Checkbox(tr("Enabled"), &on) && !(p->enable && p->enable(p->user, pk.id, on ? 1 : 0)))
            mod_note_error(m);
    }
    // The version list needs all three entries; if one is missing the count is 0 and the list is
    // not drawn.
    const int32_t versions = p->version_count && p->version_get && p->select ? p->version_count(p->user, pk.id) : 0;
    // With a single version there is nothing to choose, and the version is already shown beside
    // the name.
    if (versions >= 2) {
        if (!features)
            ImGui::SameLine();
        ImGui::SetNextItemWidth(k_version_w);
        if (ImGui::BeginCombo("##mod_version", pk.version)) {
            for (int32_t i = 0; i < versions; i++) {
                SkiffLauncherCModVersion v{};
                if (!p->version_get(p->user, pk.id, i, &v))
                    continue;
                ImGui::PushID(i);
                if (ImGui::Selectable(v.version, v.current != 0) && !p->select(p->user, pk.id, v.version))
                    mod_note_error(m);
                if (v.current)
                    ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", tr("Select an installed version (rollback)"));
    }
    if (pk.removable) {
        // Joins the line only when the enable box or the version list stands on it. Otherwise the
        // button would move up beside whatever was drawn last.
        if (!features || versions >= 2)
            ImGui::SameLine();
        if (ImGui::Button(tr("Remove")))
            ImGui::OpenPopup("Remove mod package?");
        remove_modal(m, pk);
    }
    ImGui::Separator();

    if (!features && pk.option_count >= 1 && p->option_get) {
        bool first = true;
        std::string group;
        for (int32_t i = 0; i < pk.option_count; i++) {
            SkiffLauncherCModOption o{};
            if (!p->option_get(p->user, pk.id, i, &o))
                continue;
            if (m->mod_search[0]) {
                // Lets mod_text_matches search options: a copy of the package takes the option's
                // label as its name, and the option's description and group as its description. Id
                // and author stay the package's, so a search that matches either of them keeps all
                // its options.
                SkiffLauncherCModPackage probe = pk;
                std::snprintf(probe.name, sizeof probe.name, "%s", o.label);
                std::snprintf(probe.description, sizeof probe.description, "%s %s", o.description, o.group);
                if (!mod_text_matches(m->mod_search, probe))
                    continue;
            }
            // A heading comes whenever the group differs from that of the option drawn before: "",
            // "Video", "Video", "" gives General, Video, General. The first flag is needed because
            // an empty group equals the initial empty string and would get no heading.
            if (first || group != o.group) {
                first = false;
                group = o.group;
                mod_group_heading(th, o.group[0] ? o.group : tr("General"));
            }
            draw_mod_package_option(m, pk, o);
        }
    }
    ImGui::EndChild();
}

} // namespace

void draw_rom_patch(LauncherModel* m, const LauncherTheme& th)
{
    if (launcher_card_begin_fixed("##rom_patch", 0, k_patch_box_h, true)) {
        eyebrow_tracked("ROM PATCH");
        const float x0 = ImGui::GetCursorPosX(), avail = ImGui::GetContentRegionAvail().x;
        // A copy for the checkbox; the setting itself is changed by the toggle call.
        bool on = m->settings.rom_patch_enabled != 0;
        if (ImGui::Checkbox(tr("Enable ROM patch"), &on))
            launcher_model_toggle_rom_patch(m);
        // Places both buttons at the right edge: with 600 available, Browse starts 600 - 95 - 70 -
        // 8 = 427 from the left, and Clear ends at the edge.
        ImGui::SameLine(x0 + avail - k_browse_w - k_clear_w - k_gap);
        if (ImGui::Button(tr("Browse..."), ImVec2(k_browse_w, k_button_h)))
            ui_pick_file(m, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches", [m](const char* path) {
                if (path)
                    launcher_model_set_rom_patch(m, path);
            });
        ImGui::SameLine(0, k_gap);
        // Read once before the Clear button, so the rest of this frame keeps the same answer even
        // if the path is cleared in between.
        const bool none = m->settings.rom_patch_path[0] == 0;
        ImGui::BeginDisabled(none);
        if (ImGui::Button(tr("Clear"), ImVec2(k_clear_w, k_button_h)))
            launcher_model_clear_rom_patch(m);
        ImGui::EndDisabled();
        char shown[384];
        // The path is fitted to the remaining width; the tooltip below shows it in full.
        elide_left(none ? tr("No patch selected") : m->settings.rom_patch_path, ImGui::GetContentRegionAvail().x, shown,
                   sizeof shown);
        ImGui::TextColored(col(th.text_dim), "%s", shown);
        if (!none && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", m->settings.rom_patch_path);
        if (!empty(m->rom_patch_note))
            ImGui::TextWrapped("%s", m->rom_patch_note);
        if (m->rom_patch_status[0])
            ImGui::TextColored(col(th.accent), "%s", m->rom_patch_status);
    }
    // Called whether or not the card's content was drawn, so it stays outside the if.
    launcher_card_end();
}

void draw_mod_packages(LauncherModel* m, const LauncherTheme& th, bool features)
{
    install_button(m);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(k_search_w);
    // One search text serves both panes: it filters the package rows and, where options are shown,
    // the selected package's options.
    ImGui::InputTextWithHint("##mod_search", tr("Search mods and options..."), m->mod_search, sizeof m->mod_search);
    if (m->mod_status[0]) {
        ImGui::SameLine();
        ImGui::TextColored(col(th.warn), "%s", m->mod_status);
    }
    ImGui::Spacing();
    // The list goes first because it repairs mod_selected, which package_detail reads on the same
    // frame.
    package_list(m, th, features);
    ImGui::SameLine();
    package_detail(m, th, features);
}

void page_mods_draw(LauncherModel* m, const LauncherTheme& th)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    // The patch box and the provider are independent: either is enough for a page, and with
    // neither nothing is drawn.
    if (!p && !m->has_rom_patch)
        return;
    if (m->has_rom_patch) {
        draw_rom_patch(m, th);
        if (!p)
            return;
        ImGui::Dummy(ImVec2(0, k_gap));
    }
    failed_packages(p, th);
    // Without the feature interface there is no view choice, and the flag is set to the package
    // view so that it agrees with what is drawn.
    const bool features = mod_has_feature_interface(p);
    if (features) {
        if (ImGui::RadioButton(tr("Features"), !m->mod_view_packages))
            m->mod_view_packages = false;
        ImGui::SameLine();
        if (ImGui::RadioButton(tr("Installed packages"), m->mod_view_packages))
            m->mod_view_packages = true;
        ImGui::Spacing();
        // Tested after the radio buttons, so a click changes the view on the same frame.
        if (!m->mod_view_packages) {
            draw_mod_features(m, th);
            return;
        }
    } else
        m->mod_view_packages = true;
    // package_list and package_detail call these two entries without a check of their own, so this
    // condition has to stay in front of them.
    if (p->package_count && p->package_get)
        draw_mod_packages(m, th, features);
}
