// The Features view of the Mods page (see launcher_mods.h): the tool row, the list of features
// grouped and sorted, rebuilt from the provider every frame, and the selected feature's details
// with its files, findings and options.
#include <imgui.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/core/launcher_mod_listing.h"
#include "launcher/core/launcher_mod_prep.h"
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_mods.h"
#include "launcher/ui/launcher_netplay.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/plat_spawn_detached.h"

namespace {

constexpr float k_list_w = 330, k_row_h = 44, k_search_w = 300;

const char* tr(const char* s) { return launcher_i18n_text(s); }
// Null and the empty string count as the same.
bool empty(const char* s) { return !s || !*s; }
ImVec4 col(const LauncherThemeColor& c) { return launcher_col(c); }

const char* k_exp_text = "Works, but has not been validated on this game. Expect rough edges, and turn it off if "
                         "something looks wrong.";
const char* k_dev_text = "A work-in-progress instrument rather than a player feature. Released builds do not include "
                         "it -- you are seeing it because this is a local build.";

// Belongs to the item drawn just before it. The text goes through "%s", so percent signs in a
// mod's own text are not read as format codes.
void tooltip(const char* text)
{
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", text);
}

// Packages without a display name are shown by their id.
const char* package_label(const SkiffLauncherCModFeature& f) { return f.package_name[0] ? f.package_name : f.package_id; }

// Channel 1 is experimental and 2 is developer; any other value draws nothing and leaves the line
// position untouched.
void channel_tag(const SkiffLauncherCModFeature& f, const LauncherTheme& th)
{
    if (f.channel != 1 && f.channel != 2)
        return;
    const bool exp = f.channel == 1;
    ImGui::SameLine();
    ImGui::TextColored(col(exp ? th.warn : th.link), "%s", tr(exp ? "EXP" : "DEV"));
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s\n%s", tr(exp ? "EXPERIMENTAL" : "DEVELOPER"), tr(exp ? k_exp_text : k_dev_text));
}

// Expects items sorted by group, because a header is drawn whenever the group differs from the row
// before. listed is the number of features before the search filter and only picks the message for
// an empty list.
void list_pane(LauncherModel* m, const LauncherTheme& th, const std::vector<ModFeatureListItem>& items, int listed)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    const bool searching = m->mod_search[0] != 0;
    ImGui::BeginChild("##mod_feature_list", ImVec2(k_list_w, 0), true);
    bool open = false;
    const char* group = nullptr;
    for (const ModFeatureListItem& it : items) {
        const SkiffLauncherCModFeature& f = it.feature;
        // The null start makes the first row draw a header even when its group is empty. Groups
        // "", "", "Video" give two headers, General and Video.
        if (!group || std::strcmp(group, f.group) != 0) {
            group = f.group;
            ImGui::PushID(f.group[0] ? f.group : "##general");
            // Forced open under an id of its own, so the state the user left stays stored.
            if (searching) {
                ImGui::PushID("##searching");
                ImGui::SetNextItemOpen(true);
            }
            open = ImGui::CollapsingHeader(f.group[0] ? f.group : tr("General"), ImGuiTreeNodeFlags_DefaultOpen);
            if (searching)
                ImGui::PopID();
            ImGui::PopID();
        }
        // open keeps the header's state for all rows of its group, so a closed group skips its
        // rows without drawing them.
        if (!open)
            continue;
        // Both ids are pushed because every row uses the same "##enabled" label and two packages
        // may give a feature the same id.
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        bool on = f.enabled != 0;
        // on is only a local copy. The box is drawn from the provider's state again next frame, so
        // a refused change falls back by itself while the error is noted. Only a successful enable
        // asks for missing files.
        if (ImGui::Checkbox("##enabled", &on)) {
            m->mod_feature_selected = it.index;
            if (!p->feature_enable(p->user, f.package_id, f.id, on ? 1 : 0))
                mod_note_error(m);
            else if (on)
                prompt_missing_mod_resources(m, f.package_id, f.id, 0);
        }
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s %s", tr(on ? "Disable" : "Enable"), f.name);
        if (f.has_diagnostic) {
            ImGui::SameLine();
            ImGui::TextColored(col(th.warn), "!");
            if (f.diagnostic[0])
                tooltip(f.diagnostic);
        }
        channel_tag(f, th);
        ImGui::SameLine();
        char label[320];
        // Two lines in one label: the name, then the package with its version two spaces after it,
        // or the package alone when there is no version.
        std::snprintf(label, sizeof label, "%s\n%s%s%s", f.name, package_label(f), f.package_version[0] ? "  " : "",
                      f.package_version);
        // The selection is the provider's index, not the position in this sorted and filtered
        // list.
        if (ImGui::Selectable(label, it.index == m->mod_feature_selected, 0, ImVec2(0, k_row_h)))
            m->mod_feature_selected = it.index;
        ImGui::PopID();
        ImGui::PopID();
    }
    if (items.empty())
        ImGui::TextColored(col(th.text_dim), "%s", tr(listed ? "No matching features." : "No mod features installed."));
    ImGui::EndChild();
}

// Returns false with the reason in error, either from building the directory URL or from starting
// the opener.
bool open_folder(const char* path, std::string& error)
{
    std::string url;
    if (!launcher_directory_url(path, url, error))
        return false;
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    if (plat_spawn_detached(argv))
        return true;
    // errno is read straight after the failed start, before another call can change it. Zero means
    // there is no system reason to show, so the general sentence is used.
    const char* e = errno ? std::strerror(errno) : nullptr;
    error = empty(e) ? "The system folder opener failed." : e;
    return false;
}

// A feature that brings live camera input points at the Controller page's camera bindings.
void camera_section(LauncherModel* m, const LauncherTheme& th, const SkiffLauncherCModFeature& f)
{
    ImGui::Separator();
    ImGui::Spacing();
    ImGui::TextColored(col(th.accent), "%s", tr("3D camera controls"));
    ImGui::TextWrapped("%s", tr(f.enabled ? "This mod adds live camera input. Review the current right-stick and "
                                            "keyboard bindings before playing."
                                          : "Enable this feature to expose its camera bindings on the Controller "
                                            "page."));
    // The button is not even drawn while the feature is off, because the test on enabled comes
    // first.
    if (f.enabled && ImGui::Button(tr("Review Camera Bindings")))
        launcher_model_open_config(m, 0);
    ImGui::Spacing();
}

void resource_row(LauncherModel* m, const LauncherTheme& th, const SkiffLauncherCModFeature& f,
                  const SkiffLauncherCModResource& r)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    ImGui::PushID(r.id);
    if (r.required)
        ImGui::TextUnformatted(r.label);
    else
        ImGui::Text("%s %s", r.label, tr("(optional)"));
    if (r.description[0])
        ImGui::TextWrapped("%s", r.description);
    const bool has_path = r.path[0] != 0;
    // A present resource gets the link colour. A missing one warns if it is required or if a path
    // was chosen, and an optional one with no path is merely dim.
    const LauncherThemeColor& c = r.present ? th.link : (r.required || has_path) ? th.warn : th.text_dim;
    ImGui::TextColored(col(c), "%s", r.status[0] ? r.status : tr("Not selected"));
    if (has_path) {
        // Shows only the part after the last slash or backslash, so "/data/pack.bin" appears as
        // "pack.bin"; the full path is in the tooltip.
        const char* base = r.path;
        for (const char* s = r.path; *s; s++)
            if (*s == '/' || *s == '\\')
                base = s + 1;
        ImGui::TextColored(col(th.text_dim), "%s", base);
        tooltip(r.path);
    }
    const bool folder = std::strcmp(r.format, "directory") == 0 || std::strcmp(r.format, "folder") == 0;
    const char* pick = folder ? (has_path ? "Change folder" : "Select folder") : (has_path ? "Change file" : "Select file");
    if (ImGui::Button(tr(pick)))
        pick_mod_feature_resource(m, f.package_id, f.id, r, nullptr);
    // Only optional resources can be cleared; a required one can be changed but not removed here.
    if (!r.required && has_path) {
        ImGui::SameLine();
        if (ImGui::Button(tr("Clear selection"))) {
            if (p->feature_resource_set_path(p->user, f.package_id, f.id, r.id, ""))
                std::snprintf(m->mod_status, sizeof m->mod_status, tr("%s selection cleared. Changes apply on PLAY."),
                              r.label);
            else
                mod_note_error(m);
        }
    }
    if (folder && has_path) {
        ImGui::SameLine();
        if (ImGui::Button(tr("Open folder"))) {
            std::string error;
            if (open_folder(r.path, error))
                std::snprintf(m->mod_status, sizeof m->mod_status, tr("%s opened."), r.label);
            else
                std::snprintf(m->mod_status, sizeof m->mod_status, tr("Could not open folder: %s"), error.c_str());
        }
    }
    ImGui::Spacing();
    ImGui::PopID();
}

// Fetches the selected feature again by its index instead of taking it from the list, since the
// search may have hidden it there while its details stay open.
void detail_pane(LauncherModel* m, const LauncherTheme& th, int listed)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0, 0), true);
    SkiffLauncherCModFeature f{};
    // With nothing listed the provider is not asked at all. A fetched feature must also pass the
    // listing test, so an index that points at an unlisted one shows the hint instead.
    if (!listed || !p->feature_get(p->user, m->mod_feature_selected, &f) || !launcher_mod_feature_listed(p, &f)) {
        ImGui::TextColored(col(th.text_dim), "%s", tr("Install or select a feature to configure it."));
        ImGui::EndChild();
        return;
    }
    ImGui::TextColored(col(th.link), "%s", f.name);
    const bool exp = f.channel == 1, dev = f.channel == 2;
    if (exp || dev) {
        ImGui::SameLine();
        ImGui::TextColored(col(exp ? th.warn : th.link), "%s", tr(exp ? "EXPERIMENTAL" : "DEVELOPER"));
    }
    if (f.group[0]) {
        ImGui::SameLine();
        ImGui::TextColored(col(th.text_dim), "%s", f.group);
    }
    ImGui::TextColored(col(th.text_dim), "%s %s%s%s", tr("From"), package_label(f), f.package_version[0] ? " " : "",
                       f.package_version);
    if (f.author[0])
        draw_linkified_mod_author(f.author, f.author_links, f.author_link_count, th);
    if (f.source_url[0])
        draw_mod_source_link(f.source_name, f.source_url, th);
    if (exp || dev) {
        ImGui::PushStyleColor(ImGuiCol_Text, col(exp ? th.warn : th.link));
        ImGui::TextWrapped("%s", tr(exp ? k_exp_text : k_dev_text));
        ImGui::PopStyleColor();
        ImGui::Spacing();
    }
    if (f.description[0])
        ImGui::TextWrapped("%s", f.description);
    ImGui::Spacing();
    if (f.camera_binds)
        camera_section(m, th, f);

    // These callbacks are optional and not part of mod_has_feature_interface. All three are
    // required here because resource_row calls the path setter without testing it.
    if (p->feature_resource_count && p->feature_resource_get && p->feature_resource_set_path) {
        const int32_t n = p->feature_resource_count(p->user, f.package_id, f.id);
        if (n > 0) {
            ImGui::Spacing();
            ImGui::Separator();
            ImGui::Spacing();
            ImGui::TextColored(col(th.accent), "%s", tr("Files"));
            for (int32_t i = 0; i < n; i++) {
                SkiffLauncherCModResource r{};
                if (p->feature_resource_get(p->user, f.package_id, f.id, i, &r))
                    resource_row(m, th, f, r);
            }
        }
    }
    draw_mod_feature_diagnostics(p, th, f);
    if (f.option_count > 0) {
        ImGui::Spacing();
        ImGui::Separator();
        // A copy, since each option is local to its pass of the loop. A heading is drawn when the
        // group differs from the option before, in the provider's order, so a group that comes
        // back later gets its heading again.
        std::string group;
        for (int32_t i = 0; i < f.option_count; i++) {
            SkiffLauncherCModOption o{};
            if (!p->feature_option_get(p->user, f.package_id, f.id, i, &o))
                continue;
            if (group != o.group) {
                group = o.group;
                mod_group_heading(th, o.group[0] ? o.group : tr("Configuration"));
            }
            draw_mod_feature_option(m, f, o);
        }
    }
    ImGui::EndChild();
}

} // namespace

// The least a provider must offer for this view. draw_mod_features stops without it, which is why
// the panes call these functions without testing them.
bool mod_has_feature_interface(const SkiffLauncherCModProvider* p)
{
    return p && p->feature_count && p->feature_get && p->feature_option_get && p->feature_enable &&
           p->feature_set_option;
}

// Group must stay the first key, as list_pane draws its headers from neighbouring rows. strcmp
// compares bytes, so an empty group comes first and "Zoom" sorts before "audio". The package and
// feature ids settle equal names, keeping rows from changing places between frames.
bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b)
{
    const SkiffLauncherCModFeature &x = a.feature, &y = b.feature;
    if (int c = std::strcmp(x.group, y.group))
        return c < 0;
    if (int c = std::strcmp(x.name, y.name))
        return c < 0;
    if (int c = std::strcmp(x.package_id, y.package_id))
        return c < 0;
    return std::strcmp(x.id, y.id) < 0;
}

// Joins the feature's texts with spaces and looks for the query as one unbroken piece, not word by
// word. A match can cross two neighbouring fields: name "Wide" and id "view" are found by "wide
// view". An empty query matches everything.
bool mod_feature_matches(const char* query, const SkiffLauncherCModFeature& f)
{
    if (empty(query))
        return true;
    std::string h;
    h.reserve(2048);
    for (const char* s : {f.name, f.id, f.group, f.author, f.description, f.package_name, f.package_id, f.diagnostic}) {
        // Compares addresses, not text: it only recognises the first field, which needs no space
        // before it.
        if (s != f.name)
            h += ' ';
        h += s;
    }
    // Adds the channel's translated word, so typing it finds the features of that channel.
    if (f.channel == 1 || f.channel == 2) {
        h += ' ';
        h += tr(f.channel == 1 ? "EXPERIMENTAL" : "DEVELOPER");
    }
    std::string q = query;
    // Lowers ASCII letters only, in both texts ('A', 65, becomes 97). Other bytes stay as they
    // are, so accented letters match only in the same case.
    for (std::string* s : {&h, &q})
        for (char& c : *s)
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
    return h.find(q) != std::string::npos;
}

// Works as all or nothing: it reads every feature first, then switches off the enabled ones, and
// if one refuses it asks the provider to restore those already switched off.
void mod_disable_all_features(LauncherModel* m)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    if (!p || !p->feature_count || !p->feature_get || !p->feature_enable)
        return;
    const int32_t n = p->feature_count(p->user);
    std::vector<SkiffLauncherCModFeature> all(size_t(n > 0 ? n : 0));
    for (int32_t i = 0; i < n; i++)
        if (!p->feature_get(p->user, i, &all[size_t(i)])) {
            mod_note_error(m);
            return;
        }
    std::vector<size_t> off;
    for (size_t i = 0; i < all.size(); i++) {
        const SkiffLauncherCModFeature& f = all[i];
        // Concealed features keep their state, as do those already off; neither enters the list to
        // undo.
        if (launcher_mod_feature_concealed(p, &f) || !f.enabled)
            continue;
        if (p->feature_enable(p->user, f.package_id, f.id, 0)) {
            off.push_back(i);
            continue;
        }
        const char* e = p->error ? p->error(p->user) : nullptr;
        // The message is copied before the undo, since the further calls to the provider could
        // replace it.
        const std::string kept = empty(e) ? "" : e;
        // Undone in reverse order with the state read at the start. If features 0 and 1 went off
        // and 2 refuses, 1 is restored first, then 0.
        for (auto it = off.rbegin(); it != off.rend(); ++it)
            p->feature_enable(p->user, all[*it].package_id, all[*it].id, all[*it].enabled);
        if (kept.empty())
            mod_note_error(m);
        else
            std::snprintf(m->mod_status, sizeof m->mod_status, "%s", kept.c_str());
        return;
    }
    // Also shown when no feature was enabled to begin with.
    std::snprintf(m->mod_status, sizeof m->mod_status, "%s", tr("All mod features disabled. Changes apply on PLAY."));
}

// Draws the tool row, then builds, filters and sorts the list, settles the selection, and only
// then draws the two panes that depend on it.
void draw_mod_features(LauncherModel* m, const LauncherTheme& th)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    if (!mod_has_feature_interface(p))
        return;
    const int32_t count = p->feature_count(p->user);

    char install[64];
    std::snprintf(install, sizeof install, "Install %s", empty(p->package_extension) ? ".corvmod" : p->package_extension);
    if (ImGui::Button(install))
        mod_install_request(m);
    ImGui::SameLine();
    if (ImGui::Button(tr("Disable all")))
        mod_disable_all_features(m);
    tooltip(tr("Disable every installed mod feature"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(k_search_w);
    ImGui::InputTextWithHint("##mod_search", tr("Search features, groups, packages..."), m->mod_search,
                             sizeof m->mod_search);
    // Drawn before the panes, so a message set by a click in one of them appears in the next
    // frame.
    if (m->mod_status[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, col(th.warn));
        ImGui::TextWrapped("%s", m->mod_status);
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();

    // The list, rebuilt from the provider: one fetch per feature, kept by value for the frame.
    static std::vector<ModFeatureListItem> items;
    // The vector is static and clear keeps its memory, which saves a new allocation in every
    // frame.
    items.clear();
    int listed = 0, first_listed = -1;
    bool selected_listed = false;
    if (count < 1)
        m->mod_feature_selected = 0;
    else {
        // Pulls the selection back when features have gone: with 3 left, an index of 5 becomes 2.
        if (m->mod_feature_selected > count - 1)
            m->mod_feature_selected = count - 1;
        items.reserve(size_t(count));
        ModFeatureListItem it;
        for (int32_t i = 0; i < count; i++) {
            // The same item is reused for each feature, so it is zeroed to keep texts of the one
            // before from showing through where the provider fills in only part.
            std::memset(&it.feature, 0, sizeof it.feature);
            if (!p->feature_get(p->user, i, &it.feature) || !launcher_mod_feature_listed(p, &it.feature))
                continue;
            // Counted before the search test, as are first_listed and selected_listed, so typing a
            // search does not by itself move the selection.
            listed++;
            if (first_listed < 0)
                first_listed = i;
            selected_listed = selected_listed || i == m->mod_feature_selected;
            if (m->mod_search[0] && !mod_feature_matches(m->mod_search, it.feature))
                continue;
            // Stored because sorting moves the items, while the provider is still addressed by
            // this index.
            it.index = i;
            items.push_back(it);
        }
    }
    std::stable_sort(items.begin(), items.end(), mod_feature_less);
    // Moves the selection only when its feature is not listed. The first row drawn takes over, or
    // the first listed feature if the search hides them all: with 1 and 2 listed and sorted as 2,
    // 1, feature 2 is chosen.
    if (listed && !selected_listed)
        m->mod_feature_selected = items.empty() ? first_listed : items.front().index;

    // The list comes first so a click in it changes the details in the same frame.
    list_pane(m, th, items, listed);
    ImGui::SameLine();
    detail_pane(m, th, listed);
}
