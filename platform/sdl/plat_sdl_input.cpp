// The gamepad, keyboard and mouse calls of plat_sdl_input.h on SDL2's game controller API.
// Keeps no state: SDL owns the controllers it opens and its keyboard and mouse state.
#include "platform/sdl/plat_sdl_input.h"

#include <SDL2/SDL.h>


// Translates between SDL2's game controller, keyboard, mouse and event calls and the types of the
// header. A pad handle is SDL's own controller pointer under another type, so nothing is allocated
// for it here. SDL2 looks unopened devices up by index, and indices shift as devices come and go,
// so calls that take an id find the current index through device_index first. Events reach callers
// by plat_sdl_poll_event or plat_sdl_take_events, which both translate through
// plat_sdl_input_event, while plat_sdl_next_gamepad_event picks hot-plug events out by itself.
// plat_sdl_input_init has to run before the gamepad calls.
static SDL_GameController* controller(SDL_Gamepad* pad) { return reinterpret_cast<SDL_GameController*>(pad); }
// Null stays null through the cast, so a failed open or lookup reaches the caller as null.
static SDL_Gamepad* gamepad(SDL_GameController* c) { return reinterpret_cast<SDL_Gamepad*>(c); }

// The device index of an id, or -1.
static int device_index(int32_t id)
{
    // Id 0 would otherwise search for instance -1, which is also SDL's answer for an index that
    // has just gone away, and could match it.
    if (id < 1)
        return -1;
    const int n = SDL_NumJoysticks();
    // With instances 0 and 2 attached, id 3 looks for instance 2 and returns index 1. A negative
    // count, SDL's error answer, skips the loop.
    for (int i = 0; i < n; i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == id - 1)
            return i;
    return -1;
}

// 33 bytes hold the 32 hex digits and the terminating zero.
static void guid_text(SDL_JoystickGUID guid, char out[33])
{
    SDL_JoystickGetGUIDString(guid, out, 33);
}

int plat_sdl_input_init(void)
{
    // The hints come before the subsystem starts because SDL's joystick drivers consult them while
    // starting up.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_RAWINPUT, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_XBOX, "1");
    // SDL answers 0 for success; the comparison turns that into this layer's 1.
    return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

// Undoes one successful plat_sdl_input_init; the subsystem stops when the last start has been
// matched.
void plat_sdl_input_quit(void) { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }

void plat_sdl_joysticks(std::vector<int32_t>* out)
{
    out->clear();
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; i++) {
        const SDL_JoystickID sdl_id = SDL_JoystickGetDeviceInstanceID(i);
        // A device unplugged since the count gives -1, which would be stored as 0, the id that
        // means no device.
        if (sdl_id >= 0)
            out->push_back(sdl_id + 1);
    }
}

bool plat_sdl_is_gamepad(int32_t id)
{
    const int index = device_index(id);
    // The index is tested first so that -1 is not handed to SDL.
    return index >= 0 && SDL_IsGameController(index);
}

void plat_sdl_joystick_guid_text(int32_t id, char out[33])
{
    // Terminated up front, so an unknown id leaves an empty string and not the caller's old bytes.
    out[0] = 0;
    const int index = device_index(id);
    if (index >= 0)
        guid_text(SDL_JoystickGetDeviceGUID(index), out);
}

SDL_Gamepad* plat_sdl_gamepad_open(int32_t id)
{
    const int index = device_index(id);
    // Opening a controller that is already open returns the same handle with its count raised, so
    // each successful open needs its own close.
    return index < 0 ? nullptr : gamepad(SDL_GameControllerOpen(index));
}

SDL_Gamepad* plat_sdl_gamepad_from_id(int32_t id)
{
    // Finds only controllers that are already open and does not raise their count, so the result
    // is borrowed and needs no close of its own.
    return id < 1 ? nullptr : gamepad(SDL_GameControllerFromInstanceID(id - 1));
}

void plat_sdl_gamepad_close(SDL_Gamepad* pad)
{
    if (pad)
        SDL_GameControllerClose(controller(pad));
}

bool plat_sdl_gamepad_connected(SDL_Gamepad* pad) { return pad && SDL_GameControllerGetAttached(controller(pad)); }

int32_t plat_sdl_gamepad_id(SDL_Gamepad* pad)
{
    SDL_Joystick* j = pad ? SDL_GameControllerGetJoystick(controller(pad)) : nullptr;
    const SDL_JoystickID sdl_id = j ? SDL_JoystickInstanceID(j) : -1;
    // Instance 0 becomes id 1. The -1 of a null pad or a failed lookup is kept, since adding one
    // would turn it into 0.
    return sdl_id < 0 ? -1 : sdl_id + 1;
}

// Reads the GUID from the open handle, so it needs no device index, unlike
// plat_sdl_joystick_guid_text.
void plat_sdl_gamepad_guid_text(SDL_Gamepad* pad, char out[33])
{
    out[0] = 0;
    SDL_Joystick* j = pad ? SDL_GameControllerGetJoystick(controller(pad)) : nullptr;
    if (j)
        guid_text(SDL_JoystickGetGUID(j), out);
}

const char* plat_sdl_gamepad_name(SDL_Gamepad* pad) { return pad ? SDL_GameControllerName(controller(pad)) : nullptr; }

// Reads the state SDL holds, which moves on only when events are pumped or
// plat_sdl_gamepads_update runs.
bool plat_sdl_gamepad_button(SDL_Gamepad* pad, int button)
{
    return SDL_GameControllerGetButton(controller(pad), SDL_GameControllerButton(button)) != 0;
}

int16_t plat_sdl_gamepad_axis(SDL_Gamepad* pad, int axis)
{
    return SDL_GameControllerGetAxis(controller(pad), SDL_GameControllerAxis(axis));
}

// Tells an axis the pad lacks from one resting at 0, which plat_sdl_gamepad_axis cannot.
bool plat_sdl_gamepad_has_axis(SDL_Gamepad* pad, int axis)
{
    return pad && SDL_GameControllerHasAxis(controller(pad), SDL_GameControllerAxis(axis));
}

int plat_sdl_gamepad_rumble(SDL_Gamepad* pad, uint16_t low, uint16_t high, uint32_t ms)
{
    // A new rumble replaces the one still running, and zero for both strengths stops it.
    return pad && SDL_GameControllerRumble(controller(pad), low, high, ms) == 0;
}

void plat_sdl_gamepads_update(void) { SDL_GameControllerUpdate(); }

int plat_sdl_gamepad_axis_from_string(const char* name)
{
    return name ? int(SDL_GameControllerGetAxisFromString(name)) : -1;
}

const char* plat_sdl_gamepad_button_name(int button)
{
    // The MAX value is a count, so the last valid number is one below it: 20 for the header's
    // buttons 0-20.
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX)
        return "";
    const char* name = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
    return name ? name : "";
}

const char* plat_sdl_gamepad_axis_name(int axis)
{
    if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX)
        return "";
    const char* name = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(axis));
    return name ? name : "";
}

int plat_sdl_next_gamepad_event(int* added, int32_t* id)
{
    SDL_Event e;
    // SDL_PeepEvents does not gather events itself, so without the pump a fresh hot-plug would be
    // missed.
    SDL_PumpEvents();
    // The added and removed types are neighbouring values, so the range matches just these two.
    // SDL_GETEVENT removes the event it returns; an empty queue (0) and an error (-1) both end
    // here with the outputs untouched.
    if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_CONTROLLERDEVICEADDED, SDL_CONTROLLERDEVICEREMOVED) != 1)
        return 0;
    *added = e.type == SDL_CONTROLLERDEVICEADDED;
    // The added event names a device index, the removed one an instance.
    *id = *added ? SDL_JoystickGetDeviceInstanceID(e.cdevice.which) + 1 : e.cdevice.which + 1;
    return 1;
}

// The array belongs to SDL and changes in place as events are pumped, so callers can keep the
// pointer but must not free it.
const uint8_t* plat_sdl_keyboard_state(void) { return SDL_GetKeyboardState(nullptr); }

int plat_sdl_scancode_from_name(const char* name)
{
    const SDL_Scancode s = name ? SDL_GetScancodeFromName(name) : SDL_SCANCODE_UNKNOWN;
    return s == SDL_SCANCODE_UNKNOWN ? 0 : int(s);
}

const char* plat_sdl_scancode_name(int scancode)
{
    if (scancode < 1 || scancode >= SDL_NUM_SCANCODES)
        return "";
    // SDL gives an empty string, not null, for a scancode without a name, so the result needs no
    // null check.
    return SDL_GetScancodeName(SDL_Scancode(scancode));
}

// The mask is as of the last pump; the two nulls skip the cursor position.
uint32_t plat_sdl_mouse_buttons(void) { return SDL_GetMouseState(nullptr, nullptr); }

void plat_sdl_pump_events(void) { SDL_PumpEvents(); }
void plat_sdl_flush_quit_events(void) { SDL_FlushEvent(SDL_QUIT); }

int32_t plat_sdl_key_from_name(const char* name) { return name ? int32_t(SDL_GetKeyFromName(name)) : 0; }

const char* plat_sdl_key_name(int32_t keycode)
{
    // SDL may build the name in a buffer it reuses, so copy the text before asking for another
    // key.
    const char* name = keycode ? SDL_GetKeyName(SDL_Keycode(keycode)) : "";
    return name ? name : "";
}

uint64_t plat_sdl_ticks_ns(void) { return SDL_GetTicks64() * 1000000ull; }

SDL_Window* plat_sdl_keyboard_focus(void) { return SDL_GetKeyboardFocus(); }

bool plat_sdl_window_hidden_or_minimised(SDL_Window* window)
{
    return window && (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}

int plat_sdl_set_relative_mouse(SDL_Window* window, bool on)
{
    // Without a window SDL's switch is left alone: off counts as done, on as refused.
    if (!window)
        return on ? 0 : 1;
    return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
}

// Resets every field first, so those that do not belong to the event's kind read as their
// defaults. Types not handled below stay OTHER and carry only the time.
void plat_sdl_input_event(const SDL_Event* e, PlatSdlInputEvent* out)
{
    *out = PlatSdlInputEvent{};
    if (!e)
        return;
    // SDL2 stamps events with the low 32 bits of its millisecond tick; counted back from now
    // they stay on the 64-bit clock past the 49-day wrap.
    const uint64_t now_ms = SDL_GetTicks64();
    // Unsigned subtraction survives the wrap: with now at 2^32 + 100 and a stamp of 2^32 - 6, the
    // low half 100 minus the stamp gives 106, and now minus 106 is the stamp's true time.
    const uint32_t behind = uint32_t(now_ms) - e->common.timestamp;
    out->timestamp_ns = (now_ms - behind) * 1000000ull;
    switch (e->type) {
    case SDL_WINDOWEVENT:
        out->window = SDL_GetWindowFromID(e->window.windowID);
        // Other window events keep the kind OTHER but still carry their window.
        if (e->window.event == SDL_WINDOWEVENT_HIDDEN)
            out->kind = PLAT_SDL_EVENT_WINDOW_HIDDEN;
        else if (e->window.event == SDL_WINDOWEVENT_MINIMIZED)
            out->kind = PLAT_SDL_EVENT_WINDOW_MINIMISED;
        else if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            out->kind = PLAT_SDL_EVENT_WINDOW_FOCUS_LOST;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out->kind = e->type == SDL_KEYDOWN ? PLAT_SDL_EVENT_KEY_DOWN : PLAT_SDL_EVENT_KEY_UP;
        out->window = SDL_GetWindowFromID(e->key.windowID);
        // The scancode names the key's position, the keycode below what the current layout puts
        // there.
        out->scancode = int(e->key.keysym.scancode);
        // Auto-repeat arrives as further key-down events; this flag is what tells them from the
        // first press.
        out->repeat = e->key.repeat != 0;
        out->keycode = e->key.keysym.sym;
        out->mods = e->key.keysym.mod;
        break;
    case SDL_QUIT:
        out->kind = PLAT_SDL_EVENT_QUIT;
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // The added event names a device index; everything else here names instance ids.
        out->kind = PLAT_SDL_EVENT_GAMEPAD_ADDED;
        // Resolved at once because the index may mean another device later. A device already gone
        // gives -1 and so id 0, no device.
        out->gamepad_id = SDL_JoystickGetDeviceInstanceID(e->cdevice.which) + 1;
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        out->kind = PLAT_SDL_EVENT_GAMEPAD_REMOVED;
        // The removed device has left SDL's list, so no index lookup could find it; the event
        // carries the instance itself.
        out->gamepad_id = e->cdevice.which + 1;
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        out->kind = e->type == SDL_CONTROLLERBUTTONDOWN ? PLAT_SDL_EVENT_GAMEPAD_BUTTON_DOWN
                                                        : PLAT_SDL_EVENT_GAMEPAD_BUTTON_UP;
        out->gamepad_id = e->cbutton.which + 1;
        out->pad_button = e->cbutton.button;
        break;
    case SDL_CONTROLLERAXISMOTION:
        out->kind = PLAT_SDL_EVENT_GAMEPAD_AXIS;
        out->gamepad_id = e->caxis.which + 1;
        out->axis = e->caxis.axis;
        out->axis_value = e->caxis.value;
        break;
    case SDL_MOUSEMOTION:
        out->kind = PLAT_SDL_EVENT_MOUSE_MOTION;
        out->window = SDL_GetWindowFromID(e->motion.windowID);
        out->mouse_id = e->motion.which;
        out->xrel = e->motion.xrel;
        out->yrel = e->motion.yrel;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out->kind = e->type == SDL_MOUSEBUTTONDOWN ? PLAT_SDL_EVENT_MOUSE_BUTTON_DOWN : PLAT_SDL_EVENT_MOUSE_BUTTON_UP;
        out->window = SDL_GetWindowFromID(e->button.windowID);
        out->mouse_id = e->button.which;
        out->button = e->button.button;
        break;
    default:
        break;
    }
}

int plat_sdl_poll_event(PlatSdlInputEvent* out, const SDL_Event** raw)
{
    // Static because *raw points at it after the return, and per thread so that pollers on
    // different threads do not overwrite each other's event.
    static thread_local SDL_Event e;
    if (SDL_PollEvent(&e) != 1)
        return 0;
    plat_sdl_input_event(&e, out);
    if (raw)
        *raw = &e;
    return 1;
}

int plat_sdl_take_events(int (*take)(const PlatSdlInputEvent* event, void* user), void* user)
{
    // SDL hands its filter a single pointer, and a lambda passed as a C callback cannot capture,
    // so the callback, its argument and the count travel in one struct.
    struct Taker {
        int (*take)(const PlatSdlInputEvent*, void*);
        void* user;
        int taken;
    } taker{take, user, 0};
    SDL_PumpEvents();
    // SDL_FilterEvents drops the events its filter answers 0 for and keeps the rest in place.
    SDL_FilterEvents(
        [](void* data, SDL_Event* e) -> int {
            auto* t = static_cast<Taker*>(data);
            PlatSdlInputEvent event;
            plat_sdl_input_event(e, &event);
            // With a key down, a mouse motion and a key up waiting and a take that accepts keys,
            // the motion stays queued and the result is 2.
            if (!t->take(&event, t->user))
                return 1;
            t->taken++;
            return 0;
        },
        &taker);
    return taker.taken;
}

int plat_sdl_key_mods(void) { return int(SDL_GetModState()); }
void plat_sdl_delay(uint32_t ms) { SDL_Delay(ms); }

// The header spells these numbers out so that its users need no SDL header; a mismatch with SDL
// stops the build here.
static_assert(PLAT_SDL_KEY_RETURN == SDLK_RETURN && PLAT_SDL_KEY_ESCAPE == SDLK_ESCAPE
    && PLAT_SDL_KEY_BACKSPACE == SDLK_BACKSPACE && PLAT_SDL_KEY_SPACE == SDLK_SPACE
    && PLAT_SDL_KEY_RIGHT == SDLK_RIGHT && PLAT_SDL_KEY_LEFT == SDLK_LEFT && PLAT_SDL_KEY_DOWN == SDLK_DOWN
    && PLAT_SDL_KEY_UP == SDLK_UP);
static_assert(PLAT_SDL_SC_ESCAPE == SDL_SCANCODE_ESCAPE && PLAT_SDL_SC_BACKSPACE == SDL_SCANCODE_BACKSPACE);
static_assert(PLAT_SDL_SC_L == SDL_SCANCODE_L && PLAT_SDL_SC_RETURN == SDL_SCANCODE_RETURN
    && PLAT_SDL_SC_SPACE == SDL_SCANCODE_SPACE && PLAT_SDL_SC_RIGHT == SDL_SCANCODE_RIGHT
    && PLAT_SDL_SC_LEFT == SDL_SCANCODE_LEFT && PLAT_SDL_SC_DOWN == SDL_SCANCODE_DOWN
    && PLAT_SDL_SC_UP == SDL_SCANCODE_UP && PLAT_SDL_SC_KP_ENTER == SDL_SCANCODE_KP_ENTER);
// Each mask joins the left and right key's bits (shift is 0x1 | 0x2 = 0x3), so test with & and not
// for equality.
static_assert(PLAT_SDL_MOD_SHIFT == KMOD_SHIFT && PLAT_SDL_MOD_CTRL == KMOD_CTRL && PLAT_SDL_MOD_ALT == KMOD_ALT);

bool plat_sdl_gamepad_has_gyro(SDL_Gamepad* pad)
{
    return pad && SDL_GameControllerHasSensor(controller(pad), SDL_SENSOR_GYRO) == SDL_TRUE;
}

// Sensors start switched off, so turn the gyro on before expecting plat_sdl_gamepad_gyro to return
// fresh values.
int plat_sdl_gamepad_set_gyro(SDL_Gamepad* pad, bool on)
{
    return pad && SDL_GameControllerSetSensorEnabled(controller(pad), SDL_SENSOR_GYRO, on ? SDL_TRUE : SDL_FALSE) == 0;
}

int plat_sdl_gamepad_gyro(SDL_Gamepad* pad, float out[3])
{
    // The 3 is the room in out: turning speeds about x, y and z in radians per second.
    return pad && SDL_GameControllerGetSensorData(controller(pad), SDL_SENSOR_GYRO, out, 3) == 0;
}

std::string plat_sdl_gamepad_mapping(SDL_Gamepad* pad)
{
    char* m = pad ? SDL_GameControllerMapping(controller(pad)) : nullptr;
    if (!m)
        return std::string();
    std::string s(m);
    // SDL allocated the text, so it goes back through SDL_free, and only after the string has
    // copied it.
    SDL_free(m);
    return s;
}

void plat_sdl_gamepads(std::vector<int32_t>* out)
{
    out->clear();
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; i++) {
        const SDL_JoystickID sdl_id = SDL_JoystickGetDeviceInstanceID(i);
        // Asks by index within the same pass, which saves a device_index scan for each id.
        if (sdl_id >= 0 && SDL_IsGameController(i))
            out->push_back(sdl_id + 1);
    }
}

const char* plat_sdl_gamepad_name_for_id(int32_t id)
{
    const int index = device_index(id);
    return index < 0 ? nullptr : SDL_GameControllerNameForIndex(index);
}
