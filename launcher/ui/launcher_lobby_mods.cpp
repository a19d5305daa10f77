// The room's mod dialogs: "Lobby Mods" (the host picks the features everybody runs; a guest
// sees the host's plan, what is missing here and the download controls the back end offers)
// and "Mod files needed" (the game files the room's mods want from this player, reopening by
// itself only when that set grows).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <imgui.h>

#include "launcher/core/launcher_mod_listing.h"
#include "launcher/core/launcher_model.h"
#include "launcher/ui/launcher_lobby.h"
#include "launcher/ui/launcher_mods.h"
#include "launcher/ui/launcher_netplay.h"
#include "launcher/ui/launcher_np_widgets.h"
#include "launcher/ui/launcher_picker.h"

namespace {

std::string s_lobby_files_seen; // the missing files' keys last seen, each followed by ';'
bool s_lobby_files_open;

template <size_t N> void set(char (&field)[N], const char* text) { std::snprintf(field, N, "%s", text ? text : ""); }

void tooltip_text(const char* text)
{
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

void host_plan(LauncherModel* m, const SkiffLauncherCModProvider* p, const SkiffLauncherCNetplayCallbacks* np,
               const LauncherTheme& th)
{
    const int n = p->feature_count ? p->feature_count(p->user) : 0;
    ImGui::BeginChild("##lobby_mod_list", ImVec2(520, 300), true);
    int shown = 0;
    for (int i = 0; i < n && p->feature_get; i++) {
        SkiffLauncherCModFeature f{};
        if (!p->feature_get(p->user, i, &f) || !launcher_mod_feature_listed(p, &f))
            continue;
        f.id[sizeof f.id - 1] = f.package_id[sizeof f.package_id - 1] = f.name[sizeof f.name - 1] = 0;
        f.package_name[sizeof f.package_name - 1] = f.package_version[sizeof f.package_version - 1] = 0;
        f.diagnostic[sizeof f.diagnostic - 1] = 0;
        shown++;
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        bool on = f.enabled != 0;
        if (ImGui::Checkbox("##en", &on) && p->feature_enable) {
            if (p->feature_enable(p->user, f.package_id, f.id, on ? 1 : 0)) {
                if (np->push_match_caps)
                    np->push_match_caps(np->user);
                if (on)
                    prompt_missing_mod_resources(m, f.package_id, f.id, 0);
                f.enabled = on;
            } else
                mod_note_error(m);
        }
        if (f.has_diagnostic) {
            ImGui::SameLine();
            np_text(th.warn, "!");
            if (f.diagnostic[0])
                tooltip_text(f.diagnostic);
        }
        ImGui::SameLine();
        ImGui::TextUnformatted(f.name);
        if (f.package_name[0] || f.package_version[0]) {
            char line[300];
            std::snprintf(line, sizeof line, "(%s %s)", f.package_name[0] ? f.package_name : f.package_id,
                          f.package_version);
            ImGui::SameLine();
            np_text(th.text_dim, line);
        }
        if (f.enabled && f.option_count > 0 && p->feature_option_get) {
            ImGui::Indent(24);
            for (int o = 0; o < f.option_count; o++) {
                SkiffLauncherCModOption opt{};
                if (p->feature_option_get(p->user, f.package_id, f.id, o, &opt))
                    draw_mod_feature_option(m, f, opt);
            }
            ImGui::Unindent(24);
        }
        ImGui::Separator();
        ImGui::PopID();
        ImGui::PopID();
    }
    if (!shown)
        np_text(th.text_dim, np_tr(launcher_mod_listed_feature_count(p) ? "No mods enabled \xE2\x80\x94 vanilla match."
                                                                         : "No mod features installed."));
    ImGui::EndChild();
}

// The download arrow at the row's right edge: true when an active one is clicked.
bool download_arrow(bool active, const LauncherTheme& th)
{
    const float h = ImGui::GetTextLineHeight();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    bool clicked = false, hovered;
    if (active) {
        clicked = ImGui::InvisibleButton("##get", ImVec2(h, h));
        hovered = ImGui::IsItemHovered();
    } else {
        ImGui::Dummy(ImVec2(h, h));
        hovered = ImGui::IsItemHovered();
    }
    LauncherThemeColor c = active ? (hovered ? th.accent : th.text) : th.text_dim;
    if (!active)
        c.a *= 0.45f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (active && hovered) {
        LauncherThemeColor bg = c;
        bg.a = 0.14f;
        dl->AddRectFilled(at, ImVec2(at.x + h, at.y + h), np_u32(bg), 0.2f * h);
    }
    const ImU32 col = np_u32(c);
    const float lw = h * 0.09f < 1 ? 1 : h * 0.09f, cx = at.x + h * 0.5f;
    dl->AddLine(ImVec2(cx, at.y + h * 0.15f), ImVec2(cx, at.y + h * 0.6f), col, lw);
    dl->AddTriangleFilled(ImVec2(cx - h * 0.22f, at.y + h * 0.5f), ImVec2(cx + h * 0.22f, at.y + h * 0.5f),
                          ImVec2(cx, at.y + h * 0.72f), col);
    const float base = at.y + h * 0.85f;
    dl->AddLine(ImVec2(at.x + h * 0.2f, base), ImVec2(at.x + h * 0.8f, base), col, lw);
    dl->AddLine(ImVec2(at.x + h * 0.2f, base), ImVec2(at.x + h * 0.2f, base - h * 0.12f), col, lw);
    dl->AddLine(ImVec2(at.x + h * 0.8f, base), ImVec2(at.x + h * 0.8f, base - h * 0.12f), col, lw);
    return clicked;
}

void guest_row(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np, int i, SkiffLauncherCNetplayLobbyMod& r,
               bool can_download, const LauncherTheme& th)
{
    // Row state: a download's progress 0..99, -2 when it failed (the per-row slot is optional).
    const int state = np->lobby_mod_progress ? np->lobby_mod_progress(np->user, i) : -1;
    ImGui::PushID(i);
    np_text(r.installed ? th.good : th.warn, r.installed ? "OK" : "--");
    ImGui::SameLine();
    ImGui::TextUnformatted(r.name);
    const char* note = state == -2 ? "download failed" : r.local_note[0] ? r.local_note : r.installed ? "" : "not installed";
    char line[320];
    std::snprintf(line, sizeof line, "%s%s%s%s", r.version, note[0] ? "  \xE2\x80\x94 " : "", note,
                  r.builtin ? "  [built-in]" : "");
    ImGui::SameLine();
    np_text(th.text_dim, line);
    const float h = ImGui::GetTextLineHeight();
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - h);
    char tip[256];
    if (state < 0 || state > 99) {
        // The table has no per-row download call: a click says so.
        if (download_arrow(can_download, th))
            std::snprintf(m->mod_status, sizeof m->mod_status, np_tr("Could not start the download for %s."), r.name);
        if (can_download && r.installed)
            std::snprintf(tip, sizeof tip,
                          np_tr("Get %s %s from the host again (replaces your copy \xE2\x80\x94 use this if the mod is "
                                "not working)"),
                          r.name, r.version);
        else if (can_download)
            std::snprintf(tip, sizeof tip, np_tr("Download %s %s from the host"), r.name, r.version);
        else
            std::snprintf(tip, sizeof tip, np_tr("%s %s cannot be downloaded from the host in this build"), r.name,
                          r.version);
        tooltip_text(tip);
    } else {
        ImGui::ProgressBar(state / 100.0f, ImVec2(h, h), "");
        std::snprintf(tip, sizeof tip, np_tr("Downloading\xE2\x80\xA6 %d%%"), state);
        tooltip_text(tip);
    }
    if (r.features[0]) {
        ImGui::Indent(24);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460);
        for (const char *s = r.features, *e; *s; s = *e ? e + 1 : e) {
            e = std::strchr(s, '\n');
            if (!e)
                e = s + std::strlen(s);
            ImGui::PushStyleColor(ImGuiCol_Text, np_col(th.text_dim));
            ImGui::TextWrapped(np_tr("host runs: %.*s"), int(e - s), s);
            ImGui::PopStyleColor();
        }
        ImGui::PopTextWrapPos();
        ImGui::Unindent(24);
    }
    ImGui::Separator();
    ImGui::PopID();
}

void guest_plan(LauncherModel* m, const SkiffLauncherCModProvider* p, const SkiffLauncherCNetplayCallbacks* np,
                const LauncherTheme& th)
{
    void* u = np->user;
    const int count = np->lobby_mods_count ? np->lobby_mods_count(u) : 0;
    const int missing = np->lobby_mods_missing ? np->lobby_mods_missing(u) : 0;
    const int progress = np->mod_xfer_progress ? np->mod_xfer_progress(u) : -1;
    const bool can_download = np->lobby_mods_can_download ? np->lobby_mods_can_download(u) != 0 : true;
    const bool downloading = progress >= 0 && progress <= 99;
    bool other_image = false;
    ImGui::BeginChild("##lobby_plan_list", ImVec2(520, 260), true);
    if (count > 0 && np->lobby_mods_get) {
        for (int i = 0; i < count; i++) {
            SkiffLauncherCNetplayLobbyMod r{};
            if (!np->lobby_mods_get(u, i, &r))
                continue;
            r.id[sizeof r.id - 1] = r.version[sizeof r.version - 1] = r.name[sizeof r.name - 1] = 0;
            r.local_note[sizeof r.local_note - 1] = r.features[sizeof r.features - 1] = 0;
            if (r.installed && !launcher_mod_package_listed(p, r.id))
                continue;
            if (!r.installed && std::strstr(r.local_note, "image"))
                other_image = true;
            guest_row(m, np, i, r, can_download, th);
        }
    }
    if (count <= 0)
        np_text(th.text_dim, np_tr("The host has not enabled any mods \xE2\x80\x94 vanilla match."));
    ImGui::EndChild();
    if (missing <= 0) {
        if (count > 0)
            np_text(th.good, np_tr("You have every mod this lobby needs."));
    } else {
        char line[512];
        std::snprintf(line, sizeof line, np_tr("%d mod(s) unavailable. The match cannot start until they are."),
                      missing);
        np_text_wrapped(th.warn, line, 520);
        if (other_image)
            np_text_wrapped(th.warn,
                            np_tr("One or more mods target a different dump of this game than yours. Downloading will "
                                  "not help \xE2\x80\x94 the host and you need the same disc image."),
                            520);
        if (can_download) {
            std::snprintf(line, sizeof line,
                          np_tr("Download All fetches the %d missing mod(s) one after another; the arrow beside a row "
                                "fetches just that one. Downloading runs the host's code on your machine \xE2\x80\x94 "
                                "only accept mods from a host you trust."),
                          missing);
            np_text_wrapped(th.text_dim, line, 520);
            if (!downloading) {
                if (ImGui::Button(np_tr(missing == 1 ? "Download" : "Download All"), ImVec2(200, 0))) {
                    if (!np->lobby_mods_download || np->lobby_mods_download(u) != 0)
                        set(m->mod_status, "The download did not start. Leave and re-join to be offered these mods, "
                                           "or install them yourself.");
                    else
                        m->mod_status[0] = 0;
                }
            } else {
                ImGui::ProgressBar(progress / 100.0f, ImVec2(320, 0));
                ImGui::SameLine();
                if (ImGui::Button(np_tr("Cancel"), ImVec2(100, 0)) && np->mod_xfer_cancel)
                    np->mod_xfer_cancel(u);
            }
        } else
            np_text_wrapped(th.text_dim,
                            np_tr("This build cannot download mods from the host yet. Install them yourself to play. "
                                  "You can stay in the lobby \xE2\x80\x94 the match simply will not start until every "
                                  "player has them."),
                            520);
    }
    char failed[256] = "";
    if (np->mod_xfer_failed && np->mod_xfer_failed(u, failed, sizeof failed)) {
        failed[sizeof failed - 1] = 0;
        if (failed[0]) {
            char line[300];
            std::snprintf(line, sizeof line, np_tr("Transfer failed: %s"), failed);
            np_text_wrapped(th.warn, line, 520);
        }
    }
}

void lobby_mods_dialog(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np, bool is_host,
                       const LauncherTheme& th)
{
    const char* title = "Lobby Mods";
    const SkiffLauncherCModProvider* p = m->mod_provider;
    bool& open = m->lobby_dialogs[1];
    if (!p)
        return;
    if (open && !g_picker.open && !ImGui::IsPopupOpen(title))
        ImGui::OpenPopup(title);
    if (!np_begin_flag_modal(title, &open))
        return;
    np_text_wrapped(th.text_dim,
                    np_tr(is_host ? "Everyone in this lobby runs the mods you pick here."
                                  : "The host picks this lobby's mods. You will run this set when the match starts."),
                    520);
    ImGui::Spacing();
    if (is_host)
        host_plan(m, p, np, th);
    else
        guest_plan(m, p, np, th);
    if (m->mod_status[0])
        np_text_wrapped(th.warn, m->mod_status, 520);
    ImGui::Spacing();
    if (ImGui::Button(np_tr("Close"), ImVec2(120, 0))) {
        open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void files_needed_dialog(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np, bool is_host,
                         const LauncherTheme& th)
{
    const char* title = "Mod files needed";
    const std::vector<LobbyMissingFile> files = lobby_local_missing_files(m, np);
    std::string sig;
    for (const LobbyMissingFile& f : files)
        sig += lobby_missing_file_key(f) + ";";
    if (sig != s_lobby_files_seen) {
        if (sig.size() > s_lobby_files_seen.size())
            s_lobby_files_open = true;
        s_lobby_files_seen = sig;
    }
    if (files.empty())
        s_lobby_files_open = false;
    else if (s_lobby_files_open && !g_picker.open && !ImGui::IsPopupOpen(title))
        ImGui::OpenPopup(title);
    if (!np_begin_flag_modal(title, &s_lobby_files_open))
        return;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520);
    ImGui::TextUnformatted(np_tr(is_host ? "Mods enabled for this lobby use files from your own copy of other games. "
                                           "Select them before you start the match."
                                         : "The host enabled mods that use files from your own copy of other games. "
                                           "Select them so the match can start."));
    ImGui::Spacing();
    for (const LobbyMissingFile& f : files) {
        const SkiffLauncherCModResource& r = f.request;
        ImGui::PushID(lobby_missing_file_key(f).c_str());
        ImGui::Separator();
        ImGui::Text("%.*s", int(strnlen(r.label, sizeof r.label)), r.label);
        ImGui::SameLine();
        char line[160];
        std::snprintf(line, sizeof line, "(%s)", f.mod_name.c_str());
        np_text(th.text_dim, line);
        if (r.description[0]) {
            ImGui::PushStyleColor(ImGuiCol_Text, np_col(th.text_dim));
            ImGui::TextWrapped("%.*s", int(strnlen(r.description, sizeof r.description)), r.description);
            ImGui::PopStyleColor();
        }
        ImGui::PushStyleColor(ImGuiCol_Text, np_col(th.warn));
        if (r.status[0])
            ImGui::TextWrapped("%.*s", int(strnlen(r.status, sizeof r.status)), r.status);
        else
            ImGui::TextUnformatted(np_tr("Not selected"));
        ImGui::PopStyleColor();
        if (ImGui::Button(np_tr(r.path[0] ? "Change file" : "Select file")))
            pick_mod_feature_resource(m, f.mod_id.c_str(), f.feature_id.c_str(), r, nullptr);
        ImGui::PopID();
    }
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    ImGui::Spacing();
    if (ImGui::Button(np_tr("Later"), ImVec2(120, 0))) {
        s_lobby_files_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

} // namespace

std::string lobby_missing_file_key(const LobbyMissingFile& f)
{
    return f.mod_id + "/" + f.feature_id + "/" + std::string(f.request.id, strnlen(f.request.id, sizeof f.request.id));
}

void lobby_mod_dialogs_draw(LauncherModel* m, const LobbySnapshot& s, const LauncherTheme& th)
{
    const SkiffLauncherCNetplayCallbacks* np = m && m->netplay_enabled ? m->netplay : nullptr;
    if (!np)
        return;
    lobby_mods_dialog(m, np, s.is_host, th);
    if (ImGui::IsPopupOpen("Lobby Mods") || m->lobby_dialogs[1] || s.needs_game_image)
        return;
    files_needed_dialog(m, np, s.is_host, th);
}

