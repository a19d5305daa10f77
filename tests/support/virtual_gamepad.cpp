// SDL2 virtual joysticks as game controllers (virtual_gamepad.h).
#include "tests/support/virtual_gamepad.h"

#include "platform/sdl/plat_sdl_input.h"

#include <SDL2/SDL.h>

#include <vector>

// Stands in for gamepad hardware: the constructor attaches an SDL virtual joystick, makes sure it
// has a controller mapping and opens it, and the setters then write raw values and run an SDL
// update so they show. SDL's gamepad subsystem has to be running before a pad is made. id_ is the
// SDL instance plus one, so the lookups take one off again.
bool virtual_gamepads_init(std::string* error)
{
    static int s_ok = -1;
    if (s_ok < 0)
        s_ok = plat_sdl_input_init();
    if (!s_ok && error)
        *error = SDL_GetError();
    return s_ok == 1;
}

// Device indexes can shift as pads come and go, so the current one is found through the instance,
// which stays fixed.
static int device_index_of(SDL_JoystickID instance)
{
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == instance)
            return i;
    return -1;
}

static int SDLCALL record_rumble(void* userdata, Uint16 low, Uint16 high)
{
    auto* r = static_cast<VirtualGamepad::Rumble*>(userdata);
    r->calls++;
    r->low = low;
    r->high = high;
    // The request is recorded before this point, so refused ones count too.
    return r->refuse ? SDL_Unsupported() : 0;
}

VirtualGamepad::VirtualGamepad(const char* name, uint16_t vendor, uint16_t product, int axes) : axes_(axes)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = Uint16(axes);
    desc.nbuttons = 21;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.button_mask = 0x1FFFFF; // every SDL gamepad button, misc and paddles included
    // One bit per axis: 6 axes give 0x3F, 4 give 0x0F.
    desc.axis_mask = (1u << axes) - 1;
    desc.name = name;
    // SDL keeps this address for the rumble callback, so the object must stay where it is while
    // attached.
    desc.userdata = &rumble_;
    desc.Rumble = record_rumble;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0)
        return;
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    guid_ = guid;
    if (!SDL_IsGameController(index)) {
        std::string mapping = guid_ + "," + name +
                              ",a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,"
                              "leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,misc1:b15,"
                              "paddle1:b16,paddle2:b17,paddle3:b18,paddle4:b19,touchpad:b20,"
                              "leftx:a0,lefty:a1,rightx:a2,righty:a3";
        if (axes >= 6)
            mapping += ",lefttrigger:a4,righttrigger:a5";
        SDL_GameControllerAddMapping(mapping.c_str());
    } else if (char* own = SDL_GameControllerMappingForDeviceIndex(index)) {
        // SDL's own mapping of a virtual device leaves the touchpad button out.
        std::string mapping = own;
        // The mapping string is SDL's allocation, released once copied.
        SDL_free(own);
        if (mapping.find("touchpad:") == std::string::npos)
            SDL_GameControllerAddMapping((mapping + ",touchpad:b20").c_str());
    }
    index_ = index;
    id_ = instance + 1;
    // The joystick stays open here so its values can be set whether or not the runtime
    // opened it; SDL counts the opens.
    SDL_JoystickOpen(index);
    release_all();
}

VirtualGamepad::~VirtualGamepad() { detach(); }

static SDL_Joystick* joystick_of(int32_t id) { return id > 0 ? SDL_JoystickFromInstanceID(id - 1) : nullptr; }

void VirtualGamepad::button(int b, bool down)
{
    SDL_JoystickSetVirtualButton(joystick_of(id_), b, down ? 1 : 0);
    virtual_gamepads_update();
}

void VirtualGamepad::axis(int a, int16_t value)
{
    SDL_JoystickSetVirtualAxis(joystick_of(id_), a, value);
    virtual_gamepads_update();
}

void VirtualGamepad::trigger(int a, int16_t value)
{
    // SDL maps a trigger's raw -32768..32767 onto 0..32767 as (raw + 32768) * 32767 / 65535;
    // the smallest raw value giving value is sent.
    int raw = int(value) * 2 - 32768 - 2;
    // The division rounds down, so the search climbs from just below the answer: for value 1 it
    // starts at -32768 and stops at -32765, where 3 * 32767 / 65535 first gives 1.
    while ((raw + 32768) * 32767 / 65535 < value)
        raw++;
    // The clamp matters for value 0, where the search stops at once on -32770.
    SDL_JoystickSetVirtualAxis(joystick_of(id_), a, Sint16(raw < -32768 ? -32768 : raw > 32767 ? 32767 : raw));
    virtual_gamepads_update();
}

void VirtualGamepad::release_all()
{
    SDL_Joystick* j = joystick_of(id_);
    for (int b = 0; b < 21; b++)
        SDL_JoystickSetVirtualButton(j, b, 0);
    // Axes 4 and up are triggers, which rest at the raw minimum; a raw 0 would read as half
    // pressed, 16383.
    for (int a = 0; a < axes_; a++)
        SDL_JoystickSetVirtualAxis(j, a, a >= 4 ? -32768 : 0);
    virtual_gamepads_update();
}

void VirtualGamepad::detach()
{
    if (index_ < 0)
        return;
    const int index = device_index_of(id_ - 1);
    if (SDL_Joystick* j = joystick_of(id_))
        SDL_JoystickClose(j);
    if (index >= 0)
        SDL_JoystickDetachVirtual(index);
    // Marks the pad as gone, so the destructor does nothing after an explicit detach.
    index_ = -1;
    virtual_gamepads_update();
}

void virtual_gamepads_update(void)
{
    SDL_JoystickUpdate();
    SDL_GameControllerUpdate();
}
