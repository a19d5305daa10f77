// The built-in file browser's body for one frame (see launcher_picker.h): title, folder field,
// Up and Home, the listing rebuilt from the file system every frame, the name field and the
// confirm and Cancel buttons. Drawn in its modal popup or inside the set-up wizard.
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/plat_env.h"

namespace fs = std::filesystem;

namespace {

const char* tr(const char* s) { return launcher_i18n_text(s); }

// Also clears the name and the message, since both belong to the folder being left.
void set_folder(const std::string& f)
{
    std::snprintf(g_picker.folder, sizeof g_picker.folder, "%s", f.c_str());
    g_picker.name[0] = 0;
    g_picker.error[0] = 0;
}

// Runs when the name field is edited. Consent to overwrite was given for the earlier name, so an
// edit takes it back and the next confirm checks again.
int name_edited(ImGuiInputTextCallbackData*)
{
    g_picker.confirm_overwrite = false;
    return 0;
}

} // namespace

void draw_builtin_rom_picker_contents(LauncherModel*, const LauncherTheme& th, bool in_popup)
{
    BuiltinPickerState& p = g_picker;
    ImGui::TextColored(launcher_col(th.accent), "%s", p.title);
    ImGui::TextColored(launcher_col(th.text_dim), "%s", tr("Built-in browser (no desktop file-picker service required)"));
    if (!p.filter_label.empty())
        ImGui::TextColored(launcher_col(th.text_dim), tr("Showing: %s"), p.filter_label.c_str());
    ImGui::Dummy(ImVec2(0, 6));

    ImGui::TextUnformatted(tr("Folder"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(500);
    // The field edits p.folder in place and the listing below reads it on the same frame. Enter
    // only checks the folder and sets or clears the message.
    if (ImGui::InputText("##builtin_picker_directory", p.folder, sizeof p.folder, ImGuiInputTextFlags_EnterReturnsTrue)) {
        std::error_code ec;
        if (fs::is_directory(p.folder, ec))
            p.error[0] = 0;
        else
            std::snprintf(p.error, sizeof p.error, "%s", tr("That folder does not exist or cannot be opened."));
    }
    if (ImGui::Button(tr("Up"), ImVec2(82, 30))) {
        const std::string parent = fs::path(p.folder).parent_path().string();
        // The parent of "/games/psx" is "/games". The root is its own parent and a bare relative
        // name has an empty one; in both cases the button does nothing.
        if (!parent.empty() && parent != p.folder)
            set_folder(parent);
    }
    ImGui::SameLine();
    if (ImGui::Button(tr("Home"), ImVec2(82, 30))) {
        if (const char* home = plat_env_get("HOME"))
            set_folder(home);
    }

    std::vector<PickerEntry> entries;
    // An earlier message takes precedence, so the reason for a refused confirm is not replaced by
    // the listing's own.
    if (!builtin_picker_list(p.folder, p.kind, entries) && !p.error[0])
        std::snprintf(p.error, sizeof p.error, "%s", tr("Unable to open this folder."));

    ImGui::BeginChild("##builtin_picker_entries", ImVec2(0, 300), true);
    // Clicks are noted here and applied after the list is closed, so the folder and the selected
    // name stay fixed while the rows are drawn.
    std::string go_to, pick;
    // Only the rows in view are submitted; the others take their height.
    ImGuiListClipper clipper;
    clipper.Begin((int)entries.size());
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; i++) {
            const PickerEntry& e = entries[(size_t)i];
            const size_t slash = e.path.find_last_of('/');
            const char* file = e.path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
            // ImGui does not show the text from "##" on but includes it in the id. The full path
            // there gives each row an id of its own.
            const std::string label = std::string(e.is_dir ? "[Folder] " : "") + file + "##" + e.path;
            // Compared by full path, so typing the path of a listed file into the name field marks
            // its row too.
            const bool selected = !e.is_dir && e.path == p.name;
            if (ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) {
                if (e.is_dir)
                    go_to = e.path;
                else
                    pick = e.path;
            }
        }
    ImGui::EndChild();
    if (!go_to.empty())
        set_folder(go_to);
    else if (!pick.empty()) {
        std::snprintf(p.name, sizeof p.name, "%s", pick.c_str());
        p.error[0] = 0;
    }

    if (p.kind != 2) {
        ImGui::TextUnformatted(tr(p.kind == 0 ? "File" : "Save as"));
        ImGui::SetNextItemWidth(-1);
        // The focus call applies to the next widget, so it has to come before the field. The flag
        // is dropped at once; otherwise the name field would take the focus back on each frame and
        // the folder field could not be used.
        if (p.focus_name) {
            ImGui::SetKeyboardFocusHere();
            p.focus_name = false;
        }
        ImGui::InputText("##builtin_picker_selected", p.name, sizeof p.name, ImGuiInputTextFlags_CallbackEdit,
                         name_edited);
    }
    if (p.error[0])
        ImGui::TextColored(launcher_col(th.warn), "%s", p.error);
    ImGui::Dummy(ImVec2(0, 6));
    const char* confirm = p.kind == 0   ? "Use selected file"
                          : p.kind == 1 ? (p.confirm_overwrite ? "Overwrite" : "Save here")
                                        : "Use this folder";
    // With "###" the id comes only from the text after it, so the button stays the same one when
    // its label changes from "Save here" to "Overwrite".
    std::string confirm_id = std::string(tr(confirm)) + "###builtin_picker_confirm";
    if (ImGui::Button(confirm_id.c_str(), ImVec2(180, 34))) {
        builtin_picker_confirm(in_popup);
        // A successful confirm has reset g_picker, and its callback may have filled it with a new
        // request. p refers to that record, so nothing more is drawn from it on this frame.
        return;
    }
    ImGui::SameLine();
    if (ImGui::Button(tr("Cancel"), ImVec2(110, 34))) {
        // As with a confirmed pick, the popup is closed before the callback gets its null.
        if (in_popup)
            ImGui::CloseCurrentPopup();
        builtin_picker_finish(nullptr);
    }
}
