// The mod widgets every mod view shares (see launcher_mods.h): the option editors, the author
// line, the package search, a feature's findings and the resource pickers.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_mods.h"
#include "launcher/ui/launcher_netplay.h"
#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_theme.h"

namespace {

// Pixel layout shared by the option rows: the field starts 260 into the row and is 230 wide, so a
// row ends at 490. The integer editor fits its field and both step buttons into the same 230.
constexpr float k_input_x = 260, k_input_w = 230, k_tooltip_wrap = 420;

const char* tr(const char* s) { return launcher_i18n_text(s); }
bool empty(const char* s) { return !s || !*s; }
ImVec4 col(const LauncherThemeColor& c) { return launcher_col(c); }

// An id being typed in keeps its own text until the field lets go, so that neither a value
// the provider changes meanwhile nor another field taking the keyboard on the same frame
// overwrites what the user typed.
std::unordered_map<ImGuiID, std::string>& text_edits()
{
    static std::unordered_map<ImGuiID, std::string> edits;
    return edits;
}

// The number being edited for one option. Entries stay after the field lets go, unlike the text
// edits, so seen is what tells a value still in step with the provider from one that has to be
// loaded again.
struct IntegerEdit {
    int64_t value = 0;
    std::string seen; // the stored value text this entry last followed
};
std::unordered_map<ImGuiID, IntegerEdit>& integer_edits()
{
    static std::unordered_map<ImGuiID, IntegerEdit> edits;
    return edits;
}

// Accepts only text that is a whole decimal number within 64 bits: "12" gives 12, while "", "12x"
// and "9223372036854775808" fail. On failure out is left as it was.
bool parse_i64(const char* text, int64_t* out)
{
    if (empty(text))
        return false;
    char* end = nullptr;
    // strtoll reports a range error only through errno and does not clear it on success, so an old
    // error would otherwise reject a good number.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno || !end || *end)
        return false;
    *out = v;
    return true;
}

// Starts a row: label on the left, then the cursor and width for the control that follows. The
// width holds for just the next item, which is why the integer editor can set a narrower one
// afterwards.
void option_label(const SkiffLauncherCModOption& o)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(o.label);
    ImGui::SameLine(k_input_x);
    ImGui::SetNextItemWidth(k_input_w);
}

// Lowers ASCII letters in copies of both strings and searches bytewise. Bytes of other letters in
// UTF-8 lie outside A to Z and must match exactly. An empty or null query is found in any text.
bool contains_folded(const std::string& haystack, const char* query)
{
    std::string h = haystack, q = query ? query : "";
    for (std::string* s : {&h, &q})
        for (char& c : *s)
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
    return h.find(q) != std::string::npos;
}

// The format goes to snprintf as it is, so it must hold exactly one %s, and a translation of it
// must keep that one. Text longer than mod_status is cut.
void status(LauncherModel* m, const char* format, const char* arg)
{
    std::snprintf(m->mod_status, sizeof m->mod_status, format, arg);
}

// Decides between the two pickers. The comparison is exact, so any other format, "Folder"
// included, asks for a file.
bool is_folder(const SkiffLauncherCModResource& r)
{
    return std::strcmp(r.format, "directory") == 0 || std::strcmp(r.format, "folder") == 0;
}

} // namespace

void mod_install_request(LauncherModel* m)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    if (!p)
        return;
    // The extension carries its own dot: ".corvmod" becomes the pattern "*.corvmod" below.
    const std::string ext = empty(p->package_extension) ? ".corvmod" : p->package_extension;
    const char* label = empty(p->package_description) ? "Corvane mod package (.corvmod)" : p->package_description;
    // The answer captures only the model and reads the provider from it again, so it works with
    // whichever provider is set when the answer comes. The model has to outlive the picker. A
    // cancel leaves mod_status as it was.
    ui_pick_file(m, "Install Mod Package", {"*" + ext}, label, [m](const char* path) {
        if (!path)
            return;
        const SkiffLauncherCModProvider* q = m->mod_provider;
        if (q && q->install && q->install(q->user, path))
            std::snprintf(m->mod_status, sizeof m->mod_status, "%s",
                          tr("Package installed. Changes apply when you press PLAY."));
        else
            mod_note_error(m);
    });
}

void mod_group_heading(const LauncherTheme& th, const char* text)
{
    ImGui::Spacing();
    ImGui::TextColored(col(th.accent), "%s", text);
    ImGui::Separator();
}

bool mod_text_matches(const char* query, const SkiffLauncherCModPackage& p)
{
    if (empty(query))
        return true;
    // The fields are joined with spaces so that the end of one and the start of the next do not
    // run together into a false match.
    return contains_folded(std::string(p.name) + " " + p.id + " " + p.author + " " + p.description, query);
}

bool draw_mod_text_option(const SkiffLauncherCModOption& o, char* out)
{
    option_label(o);
    // The ID hashes the current ID stack. Both option rows push the option's id before they come
    // here, which keeps the entries of two options in one view apart.
    const ImGuiID id = ImGui::GetID("##text");
    auto& edits = text_edits();
    auto it = edits.find(id);
    char buf[128];
    // While an edit is kept, its text wins over the stored value; otherwise the row shows what the
    // provider returned this frame. Text is held to 127 bytes and the terminator.
    std::snprintf(buf, sizeof buf, "%s", it != edits.end() ? it->second.c_str() : o.value);
    ImGui::InputText("##text", buf, sizeof buf);
    // This and the deactivation checks below ask about the last item drawn, so no other item may
    // come between them and the InputText.
    if (ImGui::IsItemActive())
        edits[id] = buf;
    bool changed = false;
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        std::snprintf(out, 128, "%s", buf);
        changed = true;
    }
    // Erased on every way out of the field, also when nothing was edited; a kept entry would go on
    // hiding the provider's value.
    if (ImGui::IsItemDeactivated())
        edits.erase(id);
    return changed;
}

int64_t mod_integer_snap(int64_t v, int64_t minimum, int64_t maximum, int64_t step)
{
    // An inverted range collapses to its minimum, so that every v then ends at minimum.
    if (maximum < minimum)
        maximum = minimum;
    if (v < minimum)
        v = minimum;
    if (v > maximum)
        v = maximum;
    // After the clamp v is at least minimum, so the remainder is never negative and taking it off
    // cannot go below minimum. With range 0 to 10 and step 3, 11 is clamped to 10 and snapped to
    // 9: a maximum off the grid is never returned. With minimum -5 and step 4, 0 becomes -1.
    const __int128 s = step < 2 ? 1 : step;
    // v - minimum spans up to 2^64 - 1: the remainder is taken where it cannot overflow.
    const __int128 r = ((__int128)v - (__int128)minimum) % s;
    return (int64_t)((__int128)v - r);
}

// Returns true with the new number as text in out once an edit is committed, and false with out
// untouched on other frames. The number being typed lives in the kept entry, not in the option.
bool draw_mod_integer_option(const SkiffLauncherCModOption& o, char* out)
{
    option_label(o);
    int64_t parsed = o.min;
    if (!parse_i64(o.value, &parsed))
        parsed = o.min;
    const ImGuiID id = ImGui::GetID("##integer");
    auto [it, fresh] = integer_edits().try_emplace(id);
    IntegerEdit& e = it->second;
    // Load the stored value when the entry is new or the provider's text is no longer the one last
    // followed. While the text stays the same, the number being typed survives from frame to
    // frame.
    if (fresh || e.seen != o.value) {
        const int64_t hi = o.max < o.min ? o.min : o.max;
        // The loaded value is clamped but not snapped, and nothing is written back: with range 0
        // to 20 a stored 50 shows as 20, and the provider keeps 50 until the user commits an edit.
        e.value = parsed < o.min ? o.min : parsed > hi ? hi : parsed;
        e.seen = o.value;
    }
    // The field, then its step buttons: a typed value goes out when the field lets go, a step
    // at once. (The buttons are drawn here rather than by InputScalar, whose grouped form
    // trips Dear ImGui's edit assertion when the typed value changes.)
    const ImGuiStyle& st = ImGui::GetStyle();
    const float button = ImGui::GetFrameHeight();
    // The field gives up room for two square buttons and their gaps: with 20 pixel buttons and 4
    // pixel gaps it is 230 - 48 = 182 wide. The floor of 1 matters because Dear ImGui reads a zero
    // or negative width as a different request.
    ImGui::SetNextItemWidth(std::max(1.0f, k_input_w - 2 * (button + st.ItemInnerSpacing.x)));
    ImGui::InputScalar("##integer", ImGuiDataType_S64, &e.value, nullptr, nullptr, "%" PRId64);
    // Has to be read before the buttons are drawn, since each of them becomes the last item.
    bool commit = ImGui::IsItemDeactivatedAfterEdit();
    const __int128 step = o.step < 2 ? 1 : o.step;
    // A held button keeps firing, and each firing is a commit of its own that goes out to the
    // provider.
    ImGui::PushButtonRepeat(true);
    for (int dir : {-1, 1}) {
        ImGui::SameLine(0, st.ItemInnerSpacing.x);
        if (ImGui::Button(dir < 0 ? "-" : "+", ImVec2(button, button))) {
            // The sum is made in 128 bits, so a step near either end of the 64-bit range cannot
            // wrap. The result is held within o.min and INT64_MAX here; mod_integer_snap applies
            // o.max below.
            const __int128 v = (__int128)e.value + dir * step;
            e.value = v < o.min ? o.min : v > INT64_MAX ? INT64_MAX : (int64_t)v;
            commit = true;
        }
    }
    ImGui::PopButtonRepeat();
    if (!commit)
        return false;
    // Typed and stepped values meet here and end on the grid. With range 0 to 10 and step 3, plus
    // on 9 gives 12, is clamped to 10 and snapped back to 9.
    e.value = mod_integer_snap(e.value, o.min, o.max, o.step);
    std::snprintf(out, 128, "%" PRId64, e.value);
    // The entry now follows the text it sends out. If the provider accepts it, the next frame
    // compares equal; if it refuses or stores another text, the comparison differs and the
    // provider's value is loaded again.
    e.seen = out;
    return true;
}

namespace {

using ChoiceGet = std::function<int32_t(int32_t index, SkiffLauncherCModChoice* out)>;

// The option's control on a copy of its value in buf; true when buf holds a new value.
bool draw_option_control(const SkiffLauncherCModOption& o, int32_t kind, const ChoiceGet& choice, char* buf)
{
    // Kind 0 is a checkbox, 1 a choice list and 3 a text field; 2 and every other number get the
    // integer editor.
    switch (kind) {
    case 3: return draw_mod_text_option(o, buf);
    case 1: {
        option_label(o);
        // The raw value is the preview when no choice matches it, so a stored value missing from
        // the list stays visible.
        std::string preview = o.value;
        for (int32_t i = 0; i < o.choice_count; i++) {
            SkiffLauncherCModChoice c{};
            if (choice(i, &c) && std::strcmp(c.value, o.value) == 0) {
                preview = c.label[0] ? c.label : c.value;
                break;
            }
        }
        bool changed = false;
        if (ImGui::BeginCombo("##choice", preview.c_str())) {
            for (int32_t i = 0; i < o.choice_count; i++) {
                SkiffLauncherCModChoice c{};
                if (!choice(i, &c))
                    continue;
                ImGui::PushID(i);
                const bool current = std::strcmp(c.value, o.value) == 0;
                // Picking the current choice again also counts as a change and sends the same
                // value once more.
                if (ImGui::Selectable(c.label, current)) {
                    std::snprintf(buf, 128, "%s", c.value);
                    changed = true;
                }
                if (current)
                    ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        return changed;
    }
    case 0: {
        // Only the exact text "true" is on; "1" or "True" shows as off. A click writes "true" or
        // "false". The checkbox draws the label itself, so option_label is not used here.
        bool on = std::strcmp(o.value, "true") == 0;
        if (!ImGui::Checkbox(o.label, &on))
            return false;
        std::snprintf(buf, 128, "%s", on ? "true" : "false");
        return true;
    }
    default: return draw_mod_integer_option(o, buf);
    }
}

// Asks whether the last item drawn is hovered, so it has to follow the option's control directly.
void option_tooltip(const SkiffLauncherCModOption& o)
{
    if (empty(o.description) || !ImGui::IsItemHovered())
        return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(k_tooltip_wrap);
    ImGui::TextUnformatted(o.description);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

} // namespace

// Needs a provider in the model. The control works on a copy of the value, and the provider's own
// state is read again on the next frame, so a refused change does not stay on screen as if it were
// stored.
void draw_mod_feature_option(LauncherModel* m, const SkiffLauncherCModFeature& f, const SkiffLauncherCModOption& o)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    ImGui::PushID(o.id);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s", o.value);
    if (o.disabled)
        ImGui::BeginDisabled();
    // Adapts the feature's choice entry to the form draw_option_control takes, so that feature and
    // package options share one set of editors. Without the entry every choice fails and the list
    // is empty.
    const ChoiceGet choice = [&](int32_t i, SkiffLauncherCModChoice* out) {
        return p->feature_choice_get ? p->feature_choice_get(p->user, f.package_id, f.id, o.id, i, out) : 0;
    };
    const bool changed = draw_option_control(o, o.kind, choice, buf);
    option_tooltip(o); // a disabled item is never hovered, so a disabled option shows none
    if (o.disabled)
        ImGui::EndDisabled();
    // A provider without the set entry counts as a refusal, just like a call that returns 0.
    if (changed && !o.disabled &&
        !(p->feature_set_option && p->feature_set_option(p->user, f.package_id, f.id, o.id, buf)))
        mod_note_error(m);
    ImGui::PopID();
}

// The package view's option row (declared with the page, which is its one caller).
void draw_mod_package_option(LauncherModel* m, const SkiffLauncherCModPackage& pkg, const SkiffLauncherCModOption& o)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    ImGui::PushID(o.id);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s", o.value);
    // Same adapter as for features, but a package option is found by package and option id alone.
    const ChoiceGet choice = [&](int32_t i, SkiffLauncherCModChoice* out) {
        return p->choice_get ? p->choice_get(p->user, pkg.id, o.id, i, out) : 0;
    };
    const bool changed = draw_option_control(o, o.kind, choice, buf);
    option_tooltip(o);
    if (changed && !(p->set_option && p->set_option(p->user, pkg.id, o.id, buf)))
        mod_note_error(m);
    ImGui::PopID();
}

namespace {

// A link where the address may be opened, else the label as plain text.
void link_or_text(const char* label, const char* url, const LauncherTheme& th)
{
    // The address test decides on its own; a label with an address that may not be opened is still
    // shown.
    if (launcher_url_openable(url))
        setup_url_link(label, url);
    else
        ImGui::TextColored(col(th.text_dim), "%s", label);
}

} // namespace

void draw_linkified_mod_author(const char* author, const SkiffLauncherCModAuthorLink* links, int32_t count,
                               const LauncherTheme& th)
{
    if (empty(author))
        return;
    // At most the first 8 links are read, whatever count says.
    if (count > 8)
        count = 8;
    ImGui::TextColored(col(th.text_dim), "%s", "by: ");
    const char* rest = author;
    // Each pass finds the link name that occurs first in the remaining text, draws the text before
    // it, then the link, and goes on behind it. "Foo and Bar" with the links Bar, Foo gives link
    // Foo, plain " and ", link Bar: the text sets the order, not the list.
    while (*rest) {
        ImGui::SameLine(0, 0);
        const char* at = nullptr;
        const SkiffLauncherCModAuthorLink* best = nullptr;
        for (int32_t i = 0; links && i < count; i++) {
            const SkiffLauncherCModAuthorLink& l = links[i];
            // An empty name would match at once with length 0, and rest would never move forward.
            // A link without an address is skipped as well, so its name stays plain text.
            if (!l.name[0] || !l.url[0])
                continue;
            const char* hit = std::strstr(rest, l.name);
            // The comparison is strict, so of two names found at the same place the earlier link
            // wins: with Foo listed before Foobar, "Foobar" becomes link Foo and plain "bar".
            if (hit && (!at || hit < at)) {
                at = hit;
                best = &l;
            }
        }
        if (!best) {
            ImGui::TextColored(col(th.text_dim), "%s", rest);
            return;
        }
        if (at > rest) {
            ImGui::TextColored(col(th.text_dim), "%.*s", int(at - rest), rest);
            ImGui::SameLine(0, 0);
        }
        link_or_text(best->name, best->url, th);
        rest = at + std::strlen(best->name);
    }
}

void draw_mod_source_link(const char* label, const char* url, const LauncherTheme& th)
{
    ImGui::TextColored(col(th.text_dim), "%s", tr("Source: "));
    ImGui::SameLine(0, 0);
    link_or_text(empty(label) ? tr("Project page") : label, url, th);
}

void draw_mod_feature_diagnostics(const SkiffLauncherCModProvider* p, const LauncherTheme& th,
                                  const SkiffLauncherCModFeature& f)
{
    // The feature's own text needs no provider, so it is drawn before the provider's entries are
    // checked.
    if (f.diagnostic[0]) {
        ImGui::Spacing();
        ImGui::PushStyleColor(ImGuiCol_Text, col(f.has_diagnostic ? th.warn : th.text_dim));
        ImGui::TextWrapped("%s", f.diagnostic);
        ImGui::PopStyleColor();
    }
    if (!p || !p->diagnostic_count || !p->diagnostic_get)
        return;
    const int32_t n = p->diagnostic_count(p->user, f.package_id, f.id);
    if (n < 1)
        return;
    ImGui::Spacing();
    ImGui::TextColored(col(th.accent), "%s", tr("Validation"));
    ImGui::Separator();
    for (int32_t i = 0; i < n; i++) {
        SkiffLauncherCModDiagnostic d{};
        if (!p->diagnostic_get(p->user, f.package_id, f.id, i, &d))
            continue;
        ImGui::PushID(i);
        // Severity 2 gets the warning colour, every other severity the dim one.
        ImGui::PushStyleColor(ImGuiCol_Text, col(d.severity == 2 ? th.warn : th.text_dim));
        ImGui::TextWrapped("%s", d.message);
        ImGui::PopStyleColor();
        if (d.resource[0])
            ImGui::TextColored(col(th.text_dim), tr("Resource: %s"), d.resource);
        // The slash appears only with a package: "pack" and "feat" give "pack / feat", without a
        // package just "feat". A translation has to keep all three %s in this order.
        if (d.other_feature[0])
            ImGui::TextColored(col(th.text_dim), tr("Also involved: %s%s%s"), d.other_package,
                               d.other_package[0] ? " / " : "", d.other_feature);
        ImGui::PopID();
    }
}

void pick_mod_feature_resource(LauncherModel* m, const char* package_id, const char* feature_id,
                               const SkiffLauncherCModResource& r, ModResourceDone done)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    // Without this entry nothing is asked, and done is not called either.
    if (!p || !p->feature_resource_set_path)
        return;
    std::vector<std::string> patterns;
    // Splits the comma list and drops empty parts: "*.a,,*.b" gives two patterns. Spaces are kept
    // as part of a pattern.
    for (const char* s = r.file_patterns; *s;) {
        const char* comma = std::strchr(s, ',');
        const size_t n = comma ? size_t(comma - s) : std::strlen(s);
        if (n)
            patterns.emplace_back(s, n);
        s += n + (comma ? 1 : 0);
    }
    // The answer holds copies, because r and the id pointers belong to the caller and may be gone
    // when the user answers; prompt_missing_mod_resources passes a local r and returns right away.
    const std::string pkg = package_id, feat = feature_id, res = r.id, label = r.label;
    PickCallback answer = [m, pkg, feat, res, label, done](const char* path) {
        bool ok = false;
        if (path) {
            const SkiffLauncherCModProvider* q = m->mod_provider;
            ok = q && q->feature_resource_set_path &&
                 q->feature_resource_set_path(q->user, pkg.c_str(), feat.c_str(), res.c_str(), path);
            if (ok)
                status(m, tr("%s verified. Changes apply on PLAY."), label.c_str());
            else
                mod_note_error(m);
        }
        // Runs last, after the outcome is in mod_status, so that done may replace the message or
        // open the next picker. A cancel writes no message here.
        if (done)
            done(path, ok);
    };
    if (is_folder(r))
        ui_pick_folder(m, r.label, std::move(answer));
    else
        ui_pick_file(m, r.label, std::move(patterns), r.file_description[0] ? r.file_description : nullptr,
                     std::move(answer));
}

void prompt_missing_mod_resources(LauncherModel* m, const char* package_id, const char* feature_id, int32_t first)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    if (!p || !p->feature_resource_count || !p->feature_resource_get || !p->feature_resource_set_path)
        return;
    const int32_t n = p->feature_resource_count(p->user, package_id, feature_id);
    // With resources 1 and 3 of 0 to 3 missing, the first call asks for 1, its answer starts again
    // at 2, and that call asks for 3.
    for (int32_t i = first < 0 ? 0 : first; i < n; i++) {
        SkiffLauncherCModResource r{};
        // Skips what cannot be read, is optional or already has a path.
        if (!p->feature_resource_get(p->user, package_id, feature_id, i, &r) || !r.required || r.path[0])
            continue;
        const std::string pkg = package_id, feat = feature_id, label = r.label;
        // Going on at i + 1 means no resource is asked for twice in one chain. A path the provider
        // refuses ends the chain too, with the error from pick_mod_feature_resource left in
        // mod_status.
        pick_mod_feature_resource(m, package_id, feature_id, r, [m, pkg, feat, label, i](const char* path, bool ok) {
            if (!path)
                status(m, tr("%s not selected. Select it under Files before PLAY."), label.c_str());
            else if (ok)
                prompt_missing_mod_resources(m, pkg.c_str(), feat.c_str(), i + 1);
        });
        // One picker per call: the rest of the list is left to the answer. Without this return the
        // loop would ask for every missing resource at once.
        return;
    }
}
