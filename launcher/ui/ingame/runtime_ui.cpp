// The in-game menu's model (see runtime_ui.h): creation with its sections, opening and
// closing, the seven input actions, value changes, press-twice confirmation, status, toast,
// backdrop and text entry. The standard item set is runtime_ui_standard.cpp; the renderers
// only read this state and call these functions.
#include "launcher/ui/ingame/runtime_ui.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "launcher/ui/ingame/runtime_ui_alloc.h"
#include "launcher/ui/ingame/runtime_ui_values.h"

namespace {

// Moves a cursor over sections and their items and turns input into calls on the host. Values are
// never cached: each change reads the host's value, computes the next one and writes it back.
// Input goes through skiff_runtime_ui_handle_input, which opens, closes or moves the cursor itself
// and leaves item changes to skiff_runtime_ui_adjust_current. Results and prompts share one status
// line, and a confirmation is valid only while its prompt holds that line. Items and descriptor
// strings are kept by pointer, so they must outlive the menu.
const char k_default_section[] = "Settings";
const int k_status_short = 90; // "Saved", "Done"
const int k_status_long = 180; // prompts and host status

// Null text becomes an empty string and long text is cut at a byte, not a character, boundary.
// capacity must be at least 1: the 48-byte status line holds 47 bytes of text.
void copy_text(char* out, size_t capacity, const char* text)
{
    size_t n = text ? std::strlen(text) : 0;
    if (n >= capacity)
        n = capacity - 1;
    if (n)
        std::memcpy(out, text, n);
    out[n] = 0;
}

const char* section_of(const SkiffRuntimeUiItem& item)
{
    return item.section && item.section[0] ? item.section : k_default_section;
}

// Equal ids match even at different addresses, so a host may pass a copy of an item. Distinct
// items without ids never match.
bool same_id(const SkiffRuntimeUiItem* a, const SkiffRuntimeUiItem* b)
{
    if (a == b)
        return true;
    if (!a || !b || !a->id || !b->id)
        return false;
    return std::strcmp(a->id, b->id) == 0;
}

void show_status(SkiffRuntimeUi* ui, const char* text, int frames)
{
    copy_text(ui->status_message, sizeof ui->status_message, text);
    ui->status_frames = ui->status_message[0] ? frames : 0;
    // A new message replaces the prompt on screen, so the waiting confirmation is dropped with it.
    // Callers that show a prompt must therefore set pending after this call.
    ui->pending = nullptr;
}

const char* prompt_of(const SkiffRuntimeUi* ui, const SkiffRuntimeUiItem* item)
{
    // prompts runs parallel to items, so an item from outside that array has no index into it.
    if (!ui->prompts || item < ui->items || item >= ui->items + ui->item_count)
        return nullptr;
    return ui->prompts[item - ui->items];
}

int64_t floor_mod(int64_t a, int64_t n)
{
    // The remainder takes the sign of a: -1 % 5 is -1, which becomes 4, so stepping back from the
    // first entry lands on the last.
    int64_t r = a % n;
    return r < 0 ? r + n : r;
}

// The value after one step of a toggle, range or choice; false when the kind has none.
bool stepped_value(const SkiffRuntimeUiItem& it, int32_t v, int s, bool repeat, int32_t* out)
{
    switch (it.kind) {
    case SKIFF_RUNTIME_UI_CHOICE: {
        // Widened before subtracting, because the full int32 range has more entries than 32 signed
        // bits can count.
        int64_t n = it.choice_count ? int64_t(it.choice_count) : int64_t(it.max) - it.min + 1;
        if (n < 1)
            return false;
        // Both forms wrap around. A value not in the list counts as position 0: with values 1, 2,
        // 4 and a current 3, forward gives 2 and back gives 4. Without a list, min 1 and max 4
        // turn 4 into 1.
        if (it.choice_values) {
            int64_t p = 0;
            for (int64_t i = 0; i < n; ++i)
                if (it.choice_values[i] == v) {
                    p = i;
                    break;
                }
            *out = it.choice_values[floor_mod(p + s, n)];
        } else {
            *out = int32_t(it.min + floor_mod(int64_t(v) - it.min + s, n));
        }
        return true;
    }
    case SKIFF_RUNTIME_UI_RANGE: {
        int64_t step = it.step < 2 ? 1 : it.step;
        // 64 bits keep the sum from overflowing before it is clamped. Ranges stop at their ends
        // instead of wrapping: 95 with step 10 and max 100 gives 100, and the next step changes
        // nothing.
        int64_t nv = int64_t(v) + s * step;
        if (nv > it.max)
            nv = it.max;
        if (nv < it.min)
            nv = it.min;
        *out = int32_t(nv);
        return true;
    }
    case SKIFF_RUNTIME_UI_TOGGLE:
        // A held key would otherwise flip the toggle on each repeat. The direction is ignored, so
        // left and right both flip it.
        if (repeat)
            return false;
        *out = v == 0 ? 1 : 0;
        return true;
    default:
        return false;
    }
}

} // namespace

// With choice_values the label is found by searching for the value; without them its index is v -
// min, so min 1 and value 3 give label 2. Values outside the choices give null.
const char* rui_choice_label(const SkiffRuntimeUiItem* it, int32_t v)
{
    if (!it || !it->choice_labels)
        return nullptr;
    int64_t n = it->choice_count ? int64_t(it->choice_count) : int64_t(it->max) - it->min + 1;
    if (it->choice_values) {
        for (int64_t i = 0; i < n; ++i)
            if (it->choice_values[i] == v)
                return it->choice_labels[i];
        return nullptr;
    }
    int64_t at = int64_t(v) - it->min;
    return at >= 0 && at < n ? it->choice_labels[at] : nullptr;
}

void rui_value_text(const SkiffRuntimeUi* ui, const SkiffRuntimeUiItem* it, const char* missing, char* out,
                    size_t cap)
{
    int32_t v = 0;
    const char* label = nullptr;
    if (!skiff_runtime_ui_current_value(ui, it, &v))
        label = missing;
    else if (it->kind == SKIFF_RUNTIME_UI_TOGGLE)
        label = v ? "On" : "Off";
    else if (it->kind == SKIFF_RUNTIME_UI_CHOICE && it->choice_labels && !(label = rui_choice_label(it, v)))
        label = missing;
    // Ranges, choices without labels and a null missing text arrive here without a label and print
    // the number.
    if (label)
        std::snprintf(out, cap, "%s", label);
    else
        std::snprintf(out, cap, "%d", int(v));
}

extern "C" {

SkiffRuntimeUi* skiff_runtime_ui_create(const SkiffRuntimeUiDesc* desc)
{
    if (!desc || !desc->items || desc->item_count == 0)
        return nullptr;
    SkiffRuntimeUi* ui = static_cast<SkiffRuntimeUi*>(rui_alloc(1, sizeof(SkiffRuntimeUi)));
    if (!ui)
        return nullptr;
    // One slot per item covers the worst case, where every item names its own section.
    ui->section_names = static_cast<const char**>(rui_alloc(desc->item_count, sizeof(const char*)));
    if (!ui->section_names) {
        rui_free(ui);
        return nullptr;
    }
    ui->menu_title = desc->title;
    ui->menu_subtitle = desc->subtitle;
    ui->items = desc->items;
    ui->item_count = desc->item_count;
    ui->user = desc->user;
    ui->get_value = desc->get_value;
    ui->set_value = desc->set_value;
    ui->activate = desc->activate;
    ui->is_enabled = desc->is_enabled;
    ui->on_changed = desc->on_changed;
    ui->on_open = desc->on_open;
    ui->get_text = desc->get_text;
    ui->set_text = desc->set_text;
    ui->theme_name = desc->theme;
    ui->select_label = desc->select_label;
    ui->back_label = desc->back_label;
    ui->scale_to_screen = desc->scale_to_screen;
    ui->flags = desc->scale_to_screen ? SKIFF_RUNTIME_UI_FLAG_TOUCH : 0;
    // section_count and the cursor are not set above, so this relies on rui_alloc returning zeroed
    // memory. Names are compared as text, so a section's items need not be adjacent: A, B, A gives
    // two sections.
    for (uint32_t i = 0; i < ui->item_count; ++i) {
        const char* name = section_of(ui->items[i]);
        uint32_t s = 0;
        while (s < ui->section_count && std::strcmp(ui->section_names[s], name) != 0)
            ++s;
        if (s == ui->section_count)
            ui->section_names[ui->section_count++] = name;
    }
    ui->backdrop_dim = 150.0f / 255.0f;
    ui->panel_opacity = 1.0f;
    return ui;
}

void skiff_runtime_ui_destroy(SkiffRuntimeUi* ui)
{
    if (!ui)
        return;
    // The host is told while the menu's memory is still valid.
    if (ui->open && ui->on_open)
        ui->on_open(ui->user, false);
    rui_free(ui->owned_items);
    rui_free(ui->owned_view_labels);
    rui_free(ui->owned_view_values);
    rui_free(ui->owned_prompts);
    rui_free(ui->section_names);
    rui_free(ui);
}

bool skiff_runtime_ui_is_open(const SkiffRuntimeUi* ui)
{
    return ui && ui->open;
}

void skiff_runtime_ui_open(SkiffRuntimeUi* ui)
{
    if (!ui)
        return;
    // The section is kept, so reopening returns to the section list at the same place. Opening an
    // already open menu only moves the cursor back; on_open is not called again.
    ui->item = 0;
    ui->in_section = false;
    if (!ui->open) {
        // Set before the callback, so a host asking skiff_runtime_ui_is_open inside it gets true.
        ui->open = true;
        if (ui->on_open)
            ui->on_open(ui->user, true);
    }
}

void skiff_runtime_ui_close(SkiffRuntimeUi* ui)
{
    if (!ui)
        return;
    ui->text_active = false;
    // An unanswered prompt is withdrawn so that a press after reopening cannot count as its second
    // one. Other messages, such as "Saved", stay.
    if (ui->pending) {
        ui->status_message[0] = 0;
        ui->status_frames = 0;
        ui->pending = nullptr;
    }
    if (ui->open) {
        ui->open = false;
        ui->in_section = false;
        if (ui->on_open)
            ui->on_open(ui->user, false);
    }
}

uint32_t skiff_runtime_ui_section_item_count(const SkiffRuntimeUi* ui, uint32_t section)
{
    if (!ui || section >= ui->section_count)
        return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < ui->item_count; ++i)
        if (std::strcmp(section_of(ui->items[i]), ui->section_names[section]) == 0)
            ++n;
    return n;
}

const SkiffRuntimeUiItem* skiff_runtime_ui_section_item(const SkiffRuntimeUi* ui, uint32_t section, uint32_t n)
{
    if (!ui || section >= ui->section_count)
        return nullptr;
    // n is decremented only on items of this section, because && skips it for others. With
    // sections A, B, A, asking for n = 1 of A returns the third item.
    for (uint32_t i = 0; i < ui->item_count; ++i)
        if (std::strcmp(section_of(ui->items[i]), ui->section_names[section]) == 0 && n-- == 0)
            return &ui->items[i];
    return nullptr;
}

bool skiff_runtime_ui_item_enabled(const SkiffRuntimeUi* ui, const SkiffRuntimeUiItem* item)
{
    if (!ui || !item)
        return false;
    return !ui->is_enabled || ui->is_enabled(ui->user, item);
}

bool skiff_runtime_ui_current_value(const SkiffRuntimeUi* ui, const SkiffRuntimeUiItem* item, int32_t* out)
{
    // Also false when the host gave no get_value, in which case out is not written.
    return ui && item && out && ui->get_value && ui->get_value(ui->user, item, out);
}

// Text items open the editor, actions run, and the other kinds step their value. The first two
// react only to a fresh confirm press, never to left, right or a held key.
void skiff_runtime_ui_adjust_current(SkiffRuntimeUi* ui, int direction, bool confirm, bool repeat)
{
    if (!ui)
        return;
    const SkiffRuntimeUiItem* it = skiff_runtime_ui_section_item(ui, ui->section, ui->item);
    if (!it || !skiff_runtime_ui_item_enabled(ui, it))
        return;
    if (it->kind == SKIFF_RUNTIME_UI_TEXT) {
        if (!confirm || repeat)
            return;
        ui->edit_text[0] = 0;
        // A failed read may leave partial text, so it is discarded. The last byte is then forced
        // to zero in case the callback filled the whole buffer.
        if (ui->get_text && !ui->get_text(ui->user, it, ui->edit_text, sizeof ui->edit_text))
            ui->edit_text[0] = 0;
        ui->edit_text[sizeof ui->edit_text - 1] = 0;
        ui->text_active = true;
        return;
    }
    if (it->kind == SKIFF_RUNTIME_UI_ACTION) {
        if (!confirm || repeat || !ui->activate)
            return;
        const char* prompt = prompt_of(ui, it);
        // The first press shows the prompt and stops. A second press gets past this test only
        // while the status still shows and pending names the same item; after a timeout or another
        // message it prompts again.
        if (prompt && !(ui->status_frames > 0 && same_id(ui->pending, it))) {
            show_status(ui, prompt, k_status_long);
            // Must follow show_status, which clears pending.
            ui->pending = it;
            return;
        }
        ui->pending = nullptr;
        if (ui->activate(ui->user, it))
            show_status(ui, "Done", k_status_short);
        return;
    }
    int32_t v = 0, nv = 0;
    if (!ui->set_value || !ui->get_value || !ui->get_value(ui->user, it, &v))
        return;
    // An unchanged value, such as a range at its end or a choice with one entry, is neither
    // written nor reported as saved. Direction 0 steps forward.
    if (!stepped_value(*it, v, direction >= 0 ? 1 : -1, repeat, &nv) || nv == v)
        return;
    // If the host refuses the value, the status line stays as it was and on_changed is not called.
    if (!ui->set_value(ui->user, it, nv))
        return;
    show_status(ui, "Saved", k_status_short);
    if (ui->on_changed)
        ui->on_changed(ui->user);
}

bool skiff_runtime_ui_handle_input(SkiffRuntimeUi* ui, int action, bool pressed, bool repeat)
{
    if (!ui)
        return false;
    // While closed, only a fresh press of the menu action is consumed; everything else is left to
    // the game.
    if (!ui->open) {
        if (action != SKIFF_RUNTIME_UI_INPUT_MENU || !pressed || repeat)
            return false;
        skiff_runtime_ui_open(ui);
        return true;
    }
    // Releases do nothing but are still consumed, so the game does not see them under the open
    // menu.
    if (!pressed)
        return true;
    switch (action) {
    case SKIFF_RUNTIME_UI_INPUT_MENU:
        if (!repeat)
            skiff_runtime_ui_close(ui);
        break;
    case SKIFF_RUNTIME_UI_INPUT_BACK:
        // Without this, holding back would leave the section and then close the whole menu.
        if (repeat)
            break;
        if (ui->in_section)
            skiff_runtime_ui_leave_section(ui);
        else
            skiff_runtime_ui_close(ui);
        break;
    case SKIFF_RUNTIME_UI_INPUT_UP:
    case SKIFF_RUNTIME_UI_INPUT_DOWN: {
        int64_t d = action == SKIFF_RUNTIME_UI_INPUT_UP ? -1 : 1;
        if (ui->in_section) {
            uint32_t n = skiff_runtime_ui_section_item_count(ui, ui->section);
            // Wraps at both ends: up from item 0 of 4 gives 3. An index past the end goes to 0
            // instead of being stepped.
            ui->item = n && ui->item < n ? uint32_t(floor_mod(int64_t(ui->item) + d, n)) : 0;
        } else if (ui->section_count) {
            uint32_t n = ui->section_count;
            ui->section = ui->section < n ? uint32_t(floor_mod(int64_t(ui->section) + d, n)) : 0;
        }
        break;
    }
    case SKIFF_RUNTIME_UI_INPUT_LEFT:
    case SKIFF_RUNTIME_UI_INPUT_RIGHT:
        if (ui->in_section)
            skiff_runtime_ui_adjust_current(ui, action == SKIFF_RUNTIME_UI_INPUT_LEFT ? -1 : 1, false, repeat);
        break;
    case SKIFF_RUNTIME_UI_INPUT_CONFIRM:
        // The repeat flag is passed on, so holding confirm keeps stepping ranges and choices while
        // toggles, actions and text ignore it.
        if (ui->in_section)
            skiff_runtime_ui_adjust_current(ui, 1, true, repeat);
        else if (!repeat)
            skiff_runtime_ui_enter_section(ui, ui->section);
        break;
    default:
        break;
    }
    return true;
}

bool skiff_runtime_ui_confirm(SkiffRuntimeUi* ui, const SkiffRuntimeUiItem* item, const char* prompt)
{
    if (!ui || !item)
        return false;
    // Needs both a running status and the same item, so asking about a different item starts over
    // with its own prompt.
    if (ui->status_frames > 0 && same_id(ui->pending, item)) {
        ui->pending = nullptr;
        return true;
    }
    show_status(ui, prompt ? prompt : "Press again to confirm", k_status_long);
    ui->pending = item;
    return false;
}

void skiff_runtime_ui_current_text(const SkiffRuntimeUi* ui, const SkiffRuntimeUiItem* item, char* buffer,
                                   size_t capacity)
{
    if (!buffer || capacity == 0)
        return;
    buffer[0] = 0;
    // A false return empties the buffer, whatever the callback had written to it.
    if (ui && item && ui->get_text && !ui->get_text(ui->user, item, buffer, capacity))
        buffer[0] = 0;
    buffer[capacity - 1] = 0;
}

bool skiff_runtime_ui_commit_text(SkiffRuntimeUi* ui, const SkiffRuntimeUiItem* item, const char* text)
{
    // Null text is stored as an empty string. A refusal by the host changes neither the status nor
    // anything else here.
    if (!ui || !item || !ui->set_text || !ui->set_text(ui->user, item, text ? text : ""))
        return false;
    show_status(ui, "Saved", k_status_short);
    if (ui->on_changed)
        ui->on_changed(ui->user);
    return true;
}

bool skiff_runtime_ui_wants_text_input(const SkiffRuntimeUi* ui)
{
    return ui && ui->open && ui->text_active;
}

static float clamp01(float v)
{
    // NaN compares false both ways and ends at 0.
    return v > 1.0f ? 1.0f : v >= 0.0f ? v : 0.0f;
}

void skiff_runtime_ui_set_backdrop(SkiffRuntimeUi* ui, float dim, float opacity)
{
    if (!ui)
        return;
    ui->backdrop_dim = clamp01(dim);
    ui->panel_opacity = clamp01(opacity);
}

void skiff_runtime_ui_set_status(SkiffRuntimeUi* ui, const char* text)
{
    // Null or empty text clears the line. Either way, a confirmation waiting for its second press
    // is cancelled.
    if (ui)
        show_status(ui, text, k_status_long);
}

void skiff_runtime_ui_set_toast(SkiffRuntimeUi* ui, const char* title, const char* body)
{
    if (!ui)
        return;
    // No frame count is set, unlike for the status line; passing null or empty text for both parts
    // hides the toast.
    copy_text(ui->toast_title, sizeof ui->toast_title, title);
    copy_text(ui->toast_text, sizeof ui->toast_text, body);
}

bool skiff_runtime_ui_toast_visible(const SkiffRuntimeUi* ui)
{
    return ui && (ui->toast_title[0] || ui->toast_text[0]);
}

void skiff_runtime_ui_enter_section(SkiffRuntimeUi* ui, uint32_t index)
{
    // An index out of range leaves the cursor where it was.
    if (!ui || index >= ui->section_count)
        return;
    ui->section = index;
    ui->item = 0;
    ui->in_section = true;
}

void skiff_runtime_ui_leave_section(SkiffRuntimeUi* ui)
{
    if (!ui)
        return;
    // The section index stays, so the list still points at the section just left.
    ui->in_section = false;
    ui->item = 0;
}

} // extern "C"
