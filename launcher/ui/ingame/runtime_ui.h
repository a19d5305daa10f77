/* The in-game settings menu a host can open over its running game: sections of items whose
 * values live in the host behind callbacks, seven input actions, press-twice confirmation,
 * a timed status line, a toast, the backdrop settings and text entry. Two renderers draw it
 * (a 32-bit software one and one into the host's Dear ImGui frame). Exported for hosts; no
 * caller in this program. Plain C so a C host can include it. Not thread-safe: input, changes
 * and rendering come from one thread.
 *
 * Words: a "section" is one distinct section name of the items (absent or empty is
 * "Settings"), in order of first appearance; the "cursor" is the current section and, inside
 * it, the current item (an index among that section's items). */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SKIFF_RUNTIME_UI_TOGGLE = 0,
    SKIFF_RUNTIME_UI_RANGE = 1,
    SKIFF_RUNTIME_UI_CHOICE = 2,
    SKIFF_RUNTIME_UI_ACTION = 3,
    SKIFF_RUNTIME_UI_TEXT = 4,
};

/* Input actions of skiff_runtime_ui_handle_input. */
enum {
    SKIFF_RUNTIME_UI_INPUT_MENU = 0,
    SKIFF_RUNTIME_UI_INPUT_BACK = 1,
    SKIFF_RUNTIME_UI_INPUT_UP = 2,
    SKIFF_RUNTIME_UI_INPUT_DOWN = 3,
    SKIFF_RUNTIME_UI_INPUT_LEFT = 4,
    SKIFF_RUNTIME_UI_INPUT_RIGHT = 5,
    SKIFF_RUNTIME_UI_INPUT_CONFIRM = 6,
};

/* flags bit 0: the Dear ImGui renderer's touch layout (set at creation from scale_to_screen). */
#define SKIFF_RUNTIME_UI_FLAG_TOUCH 1u

#define SKIFF_RUNTIME_UI_STATUS_BYTES 48
#define SKIFF_RUNTIME_UI_EDIT_BYTES 128
#define SKIFF_RUNTIME_UI_TOAST_TITLE_BYTES 96
#define SKIFF_RUNTIME_UI_TOAST_BODY_BYTES 320

typedef struct SkiffRuntimeUiItem {
    const char* id;      /* stable key, e.g. "display.fullscreen" */
    const char* section; /* absent or empty: "Settings" */
    const char* label;
    const char* help; /* footer text while selected, may be null */
    int32_t kind;
    int32_t min, max, step;          /* choice: first and last value */
    const char* const* choice_labels; /* or null */
    uint32_t choice_count;            /* 0: max - min + 1 */
    const int32_t* choice_values;     /* or null: choice i has value min + i */
} SkiffRuntimeUiItem;

typedef struct SkiffRuntimeUiDesc {
    const char* title;    /* absent: "Settings" */
    const char* subtitle; /* drawn at the right of the header */
    const SkiffRuntimeUiItem* items; /* kept by reference */
    uint32_t item_count;
    void* user; /* passed to every callback */
    bool (*get_value)(void* user, const SkiffRuntimeUiItem* item, int32_t* out);
    bool (*set_value)(void* user, const SkiffRuntimeUiItem* item, int32_t value);
    bool (*activate)(void* user, const SkiffRuntimeUiItem* item);
    bool (*is_enabled)(void* user, const SkiffRuntimeUiItem* item); /* null: always enabled */
    void (*on_changed)(void* user);                                  /* after a value was stored */
    void (*on_open)(void* user, bool open);
    bool (*get_text)(void* user, const SkiffRuntimeUiItem* item, char* buffer, size_t capacity);
    bool (*set_text)(void* user, const SkiffRuntimeUiItem* item, const char* text);
    const char* theme;        /* console id choosing the colours */
    const char* select_label; /* Dear ImGui pad hint: "Select" when absent */
    const char* back_label;   /* "Back" when absent */
    bool scale_to_screen;     /* Dear ImGui window sized by the screen (the touch layout) */
} SkiffRuntimeUiDesc;

/* The standard Display/Graphics/Audio/System item set: one item per feature bit. */
typedef struct SkiffRuntimeUiStandardDesc {
    SkiffRuntimeUiDesc base; /* its items are not used */
    uint64_t features;
    uint32_t view_mode_options;         /* bit 1: fixed widescreen offered, bit 2: adaptive */
    const char* view_mode_labels[3];    /* native, fixed, adaptive; absent: the defaults */
    int32_t max_window_scale;           /* below 1: 8 */
    int32_t max_resolution_scale;       /* below 1: 8 */
    const SkiffRuntimeUiItem* extra_items; /* appended after the standard ones */
    uint32_t extra_item_count;
    int32_t state_slot_count; /* below 1: 10 */
} SkiffRuntimeUiStandardDesc;

/* The menu: the copied descriptor, then the menu's own state. Renderers read it; a host may
 * set flags. */
typedef struct SkiffRuntimeUi {
    const char* menu_title;
    const char* menu_subtitle;
    const SkiffRuntimeUiItem* items;
    uint32_t item_count;
    void* user;
    bool (*get_value)(void* user, const SkiffRuntimeUiItem* item, int32_t* out);
    bool (*set_value)(void* user, const SkiffRuntimeUiItem* item, int32_t value);
    bool (*activate)(void* user, const SkiffRuntimeUiItem* item);
    bool (*is_enabled)(void* user, const SkiffRuntimeUiItem* item);
    void (*on_changed)(void* user);
    void (*on_open)(void* user, bool open);
    bool (*get_text)(void* user, const SkiffRuntimeUiItem* item, char* buffer, size_t capacity);
    bool (*set_text)(void* user, const SkiffRuntimeUiItem* item, const char* text);
    const char* theme_name;
    const char* select_label;
    const char* back_label;
    bool scale_to_screen;
    uint32_t flags;

    const char** section_names;
    uint32_t section_count;
    uint32_t section; /* current section */
    uint32_t item;    /* current item within the section */
    bool open, in_section;
    int32_t status_frames;
    char status_message[SKIFF_RUNTIME_UI_STATUS_BYTES];

    /* Made by skiff_runtime_ui_create_standard, freed with the menu. */
    SkiffRuntimeUiItem* owned_items;
    const char** owned_view_labels;
    int32_t* owned_view_values;
    const char** owned_prompts;
    const char* const* prompts; /* per item, or null: the confirmation prompt of an action */

    const SkiffRuntimeUiItem* pending; /* the action waiting for its second press */
    bool text_active;
    char edit_text[SKIFF_RUNTIME_UI_EDIT_BYTES];
    float backdrop_dim;  /* 0-1, initially 150/255 */
    float panel_opacity; /* 0-1, initially 1 */
    char toast_title[SKIFF_RUNTIME_UI_TOAST_TITLE_BYTES];
    char toast_text[SKIFF_RUNTIME_UI_TOAST_BODY_BYTES];
} SkiffRuntimeUi;

/* Null without a descriptor or items, or when memory runs out; the menu starts closed. */
SkiffRuntimeUi* skiff_runtime_ui_create(const SkiffRuntimeUiDesc* desc);
/* Null when no feature bit and no extra item give an item, or when memory runs out. */
SkiffRuntimeUi* skiff_runtime_ui_create_standard(const SkiffRuntimeUiStandardDesc* desc);
/* Tells the host the menu closed when it was open; frees what the menu owns. */
void skiff_runtime_ui_destroy(SkiffRuntimeUi* ui);

bool skiff_runtime_ui_is_open(const SkiffRuntimeUi* ui);
void skiff_runtime_ui_open(SkiffRuntimeUi* ui);
void skiff_runtime_ui_close(SkiffRuntimeUi* ui);
/* True when the menu consumed the input (always while open). */
bool skiff_runtime_ui_handle_input(SkiffRuntimeUi* ui, int action, bool pressed, bool repeat);

uint32_t skiff_runtime_ui_section_item_count(const SkiffRuntimeUi* ui, uint32_t section);
const SkiffRuntimeUiItem* skiff_runtime_ui_section_item(const SkiffRuntimeUi* ui, uint32_t section, uint32_t n);
bool skiff_runtime_ui_item_enabled(const SkiffRuntimeUi* ui, const SkiffRuntimeUiItem* item);
bool skiff_runtime_ui_current_value(const SkiffRuntimeUi* ui, const SkiffRuntimeUiItem* item, int32_t* out);
/* Changes the selected item: direction below 0 steps back; confirm is a press of the confirm
 * action, repeat a held one. */
void skiff_runtime_ui_adjust_current(SkiffRuntimeUi* ui, int direction, bool confirm, bool repeat);
/* True on the second press of item while its prompt still shows; else shows the prompt. */
bool skiff_runtime_ui_confirm(SkiffRuntimeUi* ui, const SkiffRuntimeUiItem* item, const char* prompt);
void skiff_runtime_ui_current_text(const SkiffRuntimeUi* ui, const SkiffRuntimeUiItem* item, char* buffer,
                                   size_t capacity);
bool skiff_runtime_ui_commit_text(SkiffRuntimeUi* ui, const SkiffRuntimeUiItem* item, const char* text);
bool skiff_runtime_ui_wants_text_input(const SkiffRuntimeUi* ui);
void skiff_runtime_ui_set_backdrop(SkiffRuntimeUi* ui, float dim, float opacity);
void skiff_runtime_ui_set_status(SkiffRuntimeUi* ui, const char* text);
void skiff_runtime_ui_set_toast(SkiffRuntimeUi* ui, const char* title, const char* body);
bool skiff_runtime_ui_toast_visible(const SkiffRuntimeUi* ui);
void skiff_runtime_ui_enter_section(SkiffRuntimeUi* ui, uint32_t index);
void skiff_runtime_ui_leave_section(SkiffRuntimeUi* ui);

/* Draws the open menu (or, closed, only its toast) into 0xAARRGGBB pixels; nothing unless
 * the sizes are positive, the stride is at least 4 x width and the pixel count fits 32 bits.
 * Counts the status timer down while it is drawn. */
void skiff_runtime_ui_render_argb8888(SkiffRuntimeUi* ui, uint32_t* pixels, int width, int height, int stride);
/* Draws the open menu and/or the toast into the current Dear ImGui frame (between the host's
 * new-frame and render calls); nothing without a menu or an ImGui context. */
void skiff_runtime_ui_render_imgui(SkiffRuntimeUi* ui);

#ifdef __cplusplus
}
#endif
