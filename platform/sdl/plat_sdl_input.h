// The input side of the thin SDL layer: game controllers in SDL3's gamepad shape (joystick
// ids, GUID text, names, buttons 0-20 and axes 0-5 as SDL3 numbers them, rumble, gyro), the
// keyboard state with scancode and key names, the mouse buttons and relative mode, the focus
// window, and the input fields of a drained event. Callers: host input mapping, bindings and
// the local mouse policy (runtime/ports), the hotkey map (host) and, later, the host frame's
// event drain.
//
// SDL2 numbers its joystick instances from 0 where SDL3 never uses 0, so ids here are
// SDL2's plus one: 0 is never a device, as callers of SDL3 expect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Gamepad;
struct SDL_Window;
union SDL_Event;

// The joystick hints the runtime wants before the first gamepad opens (background events,
// HIDAPI on, RAWINPUT off, HIDAPI for Xbox pads), then the gamepad subsystem (the keyboard and
// mouse state follow the windows of plat_sdl_video_init). SDL3's enhanced-reports hint has no
// SDL2 counterpart and is not set. SDL counts the starts, as for video. 1 on success.
int plat_sdl_input_init(void);
void plat_sdl_input_quit(void);

// Every attached joystick's id, in SDL's order.
void plat_sdl_joysticks(std::vector<int32_t>* out);
bool plat_sdl_is_gamepad(int32_t id);
// The device's GUID as 32 hex digits ("" when id is no device); out holds 33 bytes.
void plat_sdl_joystick_guid_text(int32_t id, char out[33]);

SDL_Gamepad* plat_sdl_gamepad_open(int32_t id); // null on failure
// The open handle of a device, or null when nobody opened it.
SDL_Gamepad* plat_sdl_gamepad_from_id(int32_t id);
void plat_sdl_gamepad_close(SDL_Gamepad* pad); // null is ignored
bool plat_sdl_gamepad_connected(SDL_Gamepad* pad);
int32_t plat_sdl_gamepad_id(SDL_Gamepad* pad); // -1 for null
void plat_sdl_gamepad_guid_text(SDL_Gamepad* pad, char out[33]);
const char* plat_sdl_gamepad_name(SDL_Gamepad* pad); // null when it has none
bool plat_sdl_gamepad_button(SDL_Gamepad* pad, int button);
int16_t plat_sdl_gamepad_axis(SDL_Gamepad* pad, int axis); // triggers 0..32767
bool plat_sdl_gamepad_has_axis(SDL_Gamepad* pad, int axis);
int plat_sdl_gamepad_rumble(SDL_Gamepad* pad, uint16_t low, uint16_t high, uint32_t ms); // 1 when accepted
// The pad's gyro: whether it has one, turning its reports on or off (1 when SDL accepted),
// and the latest three values (1 when read).
bool plat_sdl_gamepad_has_gyro(SDL_Gamepad* pad);
int plat_sdl_gamepad_set_gyro(SDL_Gamepad* pad, bool on);
int plat_sdl_gamepad_gyro(SDL_Gamepad* pad, float out[3]);
// The pad's mapping text ("" when it has none).
std::string plat_sdl_gamepad_mapping(SDL_Gamepad* pad);
// The connected game controllers' ids, in SDL's order (joysticks without a mapping left out).
void plat_sdl_gamepads(std::vector<int32_t>* out);
// A device's name and GUID text before it is opened (null when SDL has no name).
const char* plat_sdl_gamepad_name_for_id(int32_t id);
// Reads the devices now (between event pumps), as SDL_UpdateGamepads does.
void plat_sdl_gamepads_update(void);
// An axis by SDL's gamepad name ("leftx", "lefttrigger"); -1 for a name it does not know.
// Buttons by name are plat_sdl.h's plat_sdl_gamepad_button_from_string.
int plat_sdl_gamepad_axis_from_string(const char* name);
// SDL's gamepad names of a button and an axis ("a", "dpup", "leftx"); "" for a number it does
// not name.
const char* plat_sdl_gamepad_button_name(int button);
const char* plat_sdl_gamepad_axis_name(int axis);

// Gamepad hot-plug, as the event drain sees it: the next added or removed gamepad event
// (other events stay queued). 1 with *added and *id set, 0 when none is waiting.
int plat_sdl_next_gamepad_event(int* added, int32_t* id);

// The keyboard state indexed by scancode (512 entries, non-zero = held), valid for the run.
const uint8_t* plat_sdl_keyboard_state(void);
int plat_sdl_scancode_from_name(const char* name); // 0 when SDL knows no such key
const char* plat_sdl_scancode_name(int scancode);  // "" when SDL has no name
// The held mouse buttons, bit (n - 1) for SDL button n (1 left, 2 middle, 3 right, 4-5 side).
uint32_t plat_sdl_mouse_buttons(void);

// Key names: SDL's keycode of a name (0 when it knows none) and the name of a keycode (""
// when it has none).
int32_t plat_sdl_key_from_name(const char* name);
const char* plat_sdl_key_name(int32_t keycode);

// SDL's tick clock in nanoseconds: the clock event times are on (plat_sdl_input_event). SDL2
// counts it in milliseconds, so both it and event times move in steps of 1,000,000.
uint64_t plat_sdl_ticks_ns(void);

// The window with keyboard focus (null when none), and whether a window is hidden or
// minimised.
SDL_Window* plat_sdl_keyboard_focus(void);
bool plat_sdl_window_hidden_or_minimised(SDL_Window* window);
// Relative mouse mode on the window (SDL2 has one switch for all windows). With no window
// switching off succeeds and switching on fails. 1 on success.
int plat_sdl_set_relative_mouse(SDL_Window* window, bool on);

// One drained event as the input modules read it; SDL_Event stays opaque to them.
enum : int {
    PLAT_SDL_EVENT_OTHER = 0,
    PLAT_SDL_EVENT_WINDOW_HIDDEN,
    PLAT_SDL_EVENT_WINDOW_MINIMISED,
    PLAT_SDL_EVENT_WINDOW_FOCUS_LOST,
    PLAT_SDL_EVENT_KEY_DOWN,
    PLAT_SDL_EVENT_KEY_UP,
    PLAT_SDL_EVENT_MOUSE_MOTION,
    PLAT_SDL_EVENT_MOUSE_BUTTON_DOWN,
    PLAT_SDL_EVENT_MOUSE_BUTTON_UP,
    PLAT_SDL_EVENT_QUIT,
    PLAT_SDL_EVENT_GAMEPAD_ADDED,
    PLAT_SDL_EVENT_GAMEPAD_REMOVED,
    PLAT_SDL_EVENT_GAMEPAD_BUTTON_DOWN,
    PLAT_SDL_EVENT_GAMEPAD_BUTTON_UP,
    PLAT_SDL_EVENT_GAMEPAD_AXIS,
};
// The mouse id of events that touch input synthesises (SDL has no pen id).
constexpr uint32_t PLAT_SDL_TOUCH_MOUSE_ID = 0xFFFFFFFFu;
struct PlatSdlInputEvent {
    int kind = PLAT_SDL_EVENT_OTHER;
    SDL_Window* window = nullptr; // the event's window, null when it names none
    uint64_t timestamp_ns = 0;
    int scancode = 0; // keys
    bool repeat = false;
    uint32_t mouse_id = 0; // motion and buttons
    int button = 0;        // 1 left .. 5 side 2
    double xrel = 0, yrel = 0;
    int32_t keycode = 0; // keys: SDL's keycode
    int mods = 0;        // keys: SDL's modifier mask
    int32_t gamepad_id = 0; // gamepad added, removed, button or axis (this layer's ids)
    int pad_button = 0;     // gamepad buttons, SDL's gamepad numbering
    int axis = 0;           // gamepad axis motion: the axis and its value
    int axis_value = 0;
};
// Reads an SDL_Event (null gives OTHER).
void plat_sdl_input_event(const union SDL_Event* event, PlatSdlInputEvent* out);
// Takes the window system's events into SDL's keyboard, mouse and gamepad state.
void plat_sdl_pump_events(void);
// Drops the quit requests waiting in the queue.
void plat_sdl_flush_quit_events(void);
// Takes the next pending event: 1 with *out read from it and, when raw is given, *raw at
// SDL's copy (valid until the next call on this thread); 0 when the queue is empty.
int plat_sdl_poll_event(PlatSdlInputEvent* out, const union SDL_Event** raw);
// Takes the waiting events that take(event, user) accepts out of the queue and leaves the others,
// in their order, for a later poll; take must not call into SDL. Returns how many were taken.
int plat_sdl_take_events(int (*take)(const PlatSdlInputEvent* event, void* user), void* user);
// The modifier mask held now, and waiting.
int plat_sdl_key_mods(void);
void plat_sdl_delay(uint32_t ms);

// The keycodes and scancodes the host frame's menus name (SDL's numbers).
enum : int32_t {
    PLAT_SDL_KEY_RETURN = '\r',
    PLAT_SDL_KEY_ESCAPE = 27,
    PLAT_SDL_KEY_BACKSPACE = 8,
    PLAT_SDL_KEY_SPACE = ' ',
    PLAT_SDL_KEY_RIGHT = 0x4000004F,
    PLAT_SDL_KEY_LEFT = 0x40000050,
    PLAT_SDL_KEY_DOWN = 0x40000051,
    PLAT_SDL_KEY_UP = 0x40000052,
};
enum : int {
    PLAT_SDL_SC_L = 15,
    PLAT_SDL_SC_RETURN = 40,
    PLAT_SDL_SC_ESCAPE = 41,
    PLAT_SDL_SC_BACKSPACE = 42,
    PLAT_SDL_SC_SPACE = 44,
    PLAT_SDL_SC_RIGHT = 79,
    PLAT_SDL_SC_LEFT = 80,
    PLAT_SDL_SC_DOWN = 81,
    PLAT_SDL_SC_UP = 82,
    PLAT_SDL_SC_KP_ENTER = 88,
};
enum : int { PLAT_SDL_MOD_SHIFT = 0x3, PLAT_SDL_MOD_CTRL = 0xC0, PLAT_SDL_MOD_ALT = 0x300 };
